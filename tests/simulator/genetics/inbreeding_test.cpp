#include "simulator/genetics/inbreeding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "tests/simulator/genetics/inbreeding_reference.h"
#include "tests/simulator/genetics/parents.h"
#include "tests/simulator/genetics/random_pedigree.h"

namespace {

using fixture::animals_with_parents;
using fixture::Parents;

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// Expects sim columns 9 and 10 of rows 1..n of both tables to hold the same bits.
void expect_same_bits(const herd::Database& fast, const herd::Database& slow, int n) {
  int mismatches = 0;
  for (int k = 1; k <= n && mismatches < 5; ++k) {
    for (int c : {herd::kMendelFactor, herd::kDiagA}) {
      if (bits(fast.sim.get(k, fast.sim.column(c))) != bits(slow.sim.get(k, slow.sim.column(c)))) {
        ++mismatches;
        ADD_FAILURE() << "row " << k << " column " << c << ": fast "
                      << fast.sim.get(k, fast.sim.column(c)) << ", literal "
                      << slow.sim.get(k, slow.sim.column(c));
      }
    }
  }
}

// Worked pedigrees, values by hand: a full-sib or sire x daughter mating of non-inbred animals
// gives F = 1/4; parents with a = 1 each give L = sqrt(1 - (1 + 1) / 4) = sqrt(1/2); one known
// parent with a = 1 gives L = sqrt(1 - 1/4) and a = 1/4 + 3/4 = 1.
struct WorkedCase {
  const char* name;
  Parents parents;
  int row;
  double a;
  double l;
};

TEST(RelationshipPass, WorkedPedigrees) {
  const WorkedCase cases[] = {
      {"base animals only", {{0, 0}, {0, 0}, {0, 0}}, 3, 1.0, 1.0},
      {"full sibs themselves", {{0, 0}, {0, 0}, {1, 2}, {1, 2}}, 4, 1.0, std::sqrt(0.5)},
      {"offspring of full sibs", {{0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 4}}, 5, 1.25, std::sqrt(0.5)},
      {"sire x own daughter", {{0, 0}, {0, 0}, {1, 2}, {1, 3}}, 4, 1.25, std::sqrt(0.5)},
      {"only the sire known", {{0, 0}, {1, 0}}, 2, 1.0, std::sqrt(0.75)},
      {"only the dam known", {{0, 0}, {0, 1}}, 2, 1.0, std::sqrt(0.75)},
  };
  for (const auto& c : cases) {
    herd::Database db = animals_with_parents(c.parents);
    genetics::relationship_pass(db, db.nanim);
    EXPECT_NEAR(db.sim.get(c.row, herd::kDiagA), c.a, 1e-15) << c.name;
    EXPECT_NEAR(db.sim.get(c.row, herd::kMendelFactor), c.l, 1e-15) << c.name;
  }
  // Base rows are exactly 1 and 1.
  herd::Database db = animals_with_parents({{0, 0}, {0, 0}, {0, 0}});
  genetics::relationship_pass(db, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(db.sim.get(k, herd::kDiagA), 1.0);
    EXPECT_EQ(db.sim.get(k, herd::kMendelFactor), 1.0);
  }
}

// Young stock on a full-sib pedigree (rows 1..5 as above), two herds: calf1 holds one yearling in
// herd 1 (sire 1 x his daughter 3), calf2 two calves in herd 2 (full sibs 3 x 4, and 1 x 2). They
// follow the animal table in the pedigree, but not in the animal table itself.
TEST(RelationshipPass, YoungStockFollowTheAnimalTable) {
  herd::Database db = animals_with_parents({{0, 0}, {0, 0}, {1, 2}, {1, 2}, {3, 4}});
  genetics::relationship_pass(db, db.nanim);
  const herd::Database first = db;
  const int animal_rows = db.dat.rows_allocated();
  const int nherds = 2;
  db.calf1(1, herd::kHerdCalves) = 1;
  db.calf1(2, herd::kHerdCalves) = 0;
  db.calf1(3, herd::kCalfSire) = 1;
  db.calf1(3, herd::kCalfDam) = 3;
  db.calf2(1, herd::kHerdCalves) = 0;
  db.calf2(2, herd::kHerdCalves) = 2;
  db.calf2(3, herd::kCalfSire) = 3;
  db.calf2(3, herd::kCalfDam) = 4;
  db.calf2(4, herd::kCalfSire) = 1;
  db.calf2(4, herd::kCalfDam) = 2;
  for (int k = 1; k <= 5; ++k) db.sim(k, herd::kDiagA) = 7.0;  // stale values are replaced
  db.young_diag = {7.0, 7.0, 7.0, 7.0};

  genetics::Pedigree pedigree = genetics::read_pedigree(db, db.nanim);
  const genetics::YoungStockRows rows = genetics::append_young_stock(pedigree, db, nherds);
  EXPECT_EQ(rows.c1, 1);
  EXPECT_EQ(rows.c2, 2);
  EXPECT_EQ(db.nanim, 5);
  ASSERT_EQ(pedigree.size(), 8);
  const int want_parents[3][2] = {{1, 3}, {3, 4}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pedigree.sire(6 + k), want_parents[k][0]);
    EXPECT_EQ(pedigree.dam(6 + k), want_parents[k][1]);
  }
  genetics::relationship_pass(db, pedigree);
  expect_same_bits(db, first, 5);
  ASSERT_EQ(db.young_diag.size(), 3u);
  EXPECT_NEAR(db.young_diag[0], 1.25, 1e-15);
  EXPECT_NEAR(db.young_diag[1], 1.25, 1e-15);
  EXPECT_NEAR(db.young_diag[2], 1.0, 1e-15);
  EXPECT_EQ(db.dat.rows_allocated(), animal_rows);  // no rows of the animal table for them
  EXPECT_EQ(db.sim.rows_allocated(), animal_rows);
}

TEST(RelationshipPass, NoYoungStockReproducesTheFirstPass) {
  herd::Database db;
  fixture::random_pedigree(db, 500, 10, 7);
  genetics::relationship_pass(db, db.nanim);
  const herd::Database first = db;
  db.calf1(1, herd::kHerdCalves) = 0;
  db.calf2(1, herd::kHerdCalves) = 0;
  genetics::Pedigree pedigree = genetics::read_pedigree(db, db.nanim);
  const genetics::YoungStockRows rows = genetics::append_young_stock(pedigree, db, 1);
  EXPECT_EQ(rows.c1 + rows.c2, 0);
  EXPECT_EQ(pedigree.size(), db.nanim);
  genetics::relationship_pass(db, pedigree);
  expect_same_bits(db, first, db.nanim);
  EXPECT_TRUE(db.young_diag.empty());
}

// The fast pass against the literal sweep, bit for bit, on random pedigrees with young stock.
TEST(RelationshipPass, MatchesTheLiteralSweepOnRandomPedigrees) {
  for (unsigned seed : {1u, 2u, 3u}) {
    herd::Database db;
    fixture::random_pedigree(db, 3000, 30, seed);
    const int nherds = 4;
    std::mt19937 gen(seed + 100);
    std::uniform_int_distribution<int> parent(1, db.nanim), size(0, 60);
    for (auto* calves : {&db.calf1, &db.calf2}) {
      int row = nherds;
      for (int h = 1; h <= nherds; ++h) {
        const int count = h == 2 ? 0 : size(gen);  // herd 2 has no young stock
        (*calves)(h, herd::kHerdCalves) = count;
        for (int j = 0; j < count; ++j) {
          ++row;
          const int d = parent(gen);
          const int s = j % 3 == 0 ? db.dat.get(d, herd::kSire) : parent(gen);  // sire x daughter
          (*calves)(row, herd::kCalfSire) = s;
          (*calves)(row, herd::kCalfDam) = d;
        }
      }
    }
    herd::Database slow = db;
    const int n = reference::write_young_stock_rows(slow, nherds);
    genetics::Pedigree pedigree = genetics::read_pedigree(db, db.nanim);
    const genetics::YoungStockRows rows = genetics::append_young_stock(pedigree, db, nherds);
    ASSERT_EQ(db.nanim + rows.c1 + rows.c2, n);
    ASSERT_GT(n, db.nanim + 100);
    genetics::relationship_pass(db, pedigree);
    reference::relationship_pass(slow, n);
    expect_same_bits(db, slow, db.nanim);
    ASSERT_EQ(static_cast<int>(db.young_diag.size()), n - db.nanim);
    int young_mismatches = 0;
    for (int k = db.nanim + 1; k <= n; ++k)
      young_mismatches +=
          bits(db.young_diag[k - db.nanim - 1]) != bits(slow.sim.get(k, herd::kDiagA));
    EXPECT_EQ(young_mismatches, 0) << "seed " << seed;

    // The pedigree is inbred enough to exercise the pass.
    int inbred = 0;
    double fmax = 0;
    for (int k = 1; k <= n; ++k) {
      const double f = slow.sim.get(k, herd::kDiagA) - 1.0;
      if (f > 0) ++inbred;
      if (f > fmax) fmax = f;
    }
    EXPECT_GT(inbred, n / 4) << "seed " << seed;
    EXPECT_GT(fmax, 0.3) << "seed " << seed;
  }
}

TEST(RelationshipPass, YoungStockBeyondTheCapacityStops) {
  herd::Database db;
  db.nanim = herd::kAnimalRows - 1;
  db.calf1(1, herd::kHerdCalves) = 1;
  db.calf1(2, herd::kCalfSire) = 1;
  db.calf2(1, herd::kHerdCalves) = 1;
  db.calf2(2, herd::kCalfSire) = 1;
  genetics::Pedigree pedigree;
  try {
    genetics::append_young_stock(pedigree, db, 1);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("animal table"), std::string::npos) << what;
    EXPECT_NE(what.find("1000000"), std::string::npos) << what;
  }
  EXPECT_EQ(pedigree.size(), 0);  // nothing added
  EXPECT_EQ(db.dat.rows_allocated(), 0);
}

}  // namespace
