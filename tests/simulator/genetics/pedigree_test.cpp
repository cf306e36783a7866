#include "simulator/genetics/pedigree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "tests/simulator/genetics/parents.h"

namespace {

using fixture::animals_with_parents;
using fixture::Parents;

std::vector<int> progeny(const genetics::Pedigree& p, int a) {
  const auto kids = p.progeny(a);
  return {kids.begin(), kids.end()};
}

// Rows 1-3 base animals; 4 = 1 x 2, 5 = 1 x 3, 6 = 4 x 5, 7 has 3 as sire and dam (a selfed
// row, listed once among 3's progeny), 8 = 1 with an unknown dam.
const Parents kFamily = {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 3}, {4, 5}, {3, 3}, {1, 0}};

TEST(Pedigree, ListsEachAnimalsProgenyInRowOrder) {
  const genetics::Pedigree p = genetics::read_pedigree(animals_with_parents(kFamily), 8);
  ASSERT_EQ(p.size(), 8);
  EXPECT_EQ(progeny(p, 1), (std::vector<int>{4, 5, 8}));
  EXPECT_EQ(progeny(p, 2), (std::vector<int>{4}));
  EXPECT_EQ(progeny(p, 3), (std::vector<int>{5, 7}));
  EXPECT_EQ(progeny(p, 4), (std::vector<int>{6}));
  EXPECT_EQ(progeny(p, 5), (std::vector<int>{6}));
  EXPECT_TRUE(progeny(p, 6).empty());
  EXPECT_TRUE(progeny(p, 8).empty());
  EXPECT_EQ(p.progeny_count(), 8);
  EXPECT_EQ(p.progeny_start(3), 4);  // after 1's three and 2's one
  EXPECT_EQ(p.sire(6), 4);
  EXPECT_EQ(p.dam(6), 5);
  EXPECT_EQ(p.dam(8), 0);
}

// Growing a pedigree by further rows (the young stock's) gives what reading them all at once
// gives.
TEST(Pedigree, GrownByLaterRowsEqualsReadWhole) {
  const herd::Database db = animals_with_parents(kFamily);
  genetics::Pedigree grown = genetics::read_pedigree(db, 5);
  EXPECT_EQ(progeny(grown, 4), std::vector<int>{});
  grown.add_rows({4, 3, 1}, {5, 3, 0});  // rows 6, 7, 8 of kFamily
  const genetics::Pedigree whole = genetics::read_pedigree(db, 8);
  ASSERT_EQ(grown.size(), whole.size());
  EXPECT_EQ(grown.sires(), whole.sires());
  EXPECT_EQ(grown.dams(), whole.dams());
  for (int a = 0; a <= 8; ++a) EXPECT_EQ(progeny(grown, a), progeny(whole, a)) << "animal " << a;
}

// A parent in the animal's own or a later row (or a negative row) is an internal error naming
// the row (the loaders and the run keep parents before their progeny), whether it is read at once
// or added later (then before anything is added).
TEST(Pedigree, ParentNotInAnEarlierRowIsAnInternalError) {
  const std::vector<std::pair<Parents, int>> cases = {
      {{{0, 0}, {2, 0}}, 2},          // own row as sire
      {{{0, 0}, {0, 3}, {0, 0}}, 2},  // later row as dam
      {{{0, 0}, {-1, 0}}, 2},         // negative row
  };
  for (const auto& [parents, row] : cases) {
    const herd::Database db = animals_with_parents(parents);
    const int n = static_cast<int>(parents.size());
    for (const bool grow : {false, true}) {
      try {
        if (grow) {
          genetics::Pedigree p = genetics::read_pedigree(db, 1);
          std::vector<int> sire, dam;
          for (int k = 2; k <= n; ++k) {
            sire.push_back(parents[k - 1].first);
            dam.push_back(parents[k - 1].second);
          }
          try {
            p.add_rows(sire, dam);
          } catch (const common::InternalError&) {
            EXPECT_EQ(p.size(), 1);
            throw;
          }
        } else {
          genetics::read_pedigree(db, n);
        }
        ADD_FAILURE() << "no internal error for row " << row;
      } catch (const common::InternalError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("internal error: ", 0), 0u) << what;
        EXPECT_NE(what.find("row " + std::to_string(row) + " "), std::string::npos) << what;
      }
    }
  }
}

}  // namespace
