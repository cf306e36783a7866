#include "simulator/genetics/relationship.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "simulator/herd/database.h"
#include "tests/simulator/genetics/random_pedigree.h"
#include "tests/simulator/genetics/relationship_reference.h"

namespace {

struct Pedigree {
  std::vector<int> sire{0};
  std::vector<int> dam{0};
};

Pedigree from_pairs(const std::vector<std::pair<int, int>>& parents) {
  Pedigree p;
  for (auto [s, d] : parents) {
    p.sire.push_back(s);
    p.dam.push_back(d);
  }
  return p;
}

// Worked pedigrees, values by hand. Rows 1-3 are base animals, 4 and 5
// full sibs of 1 x 2, 6 a half sib of 4 (1 x 3), 7 a daughter of 1 x 4 (sire x daughter, so
// F(7) = 1/4), 8 a son of 4 x 5 (full-sib mating, F(8) = 1/4).
const std::vector<std::pair<int, int>> kWorked = {{0, 0}, {0, 0}, {0, 0}, {1, 2},
                                                  {1, 2}, {1, 3}, {1, 4}, {4, 5}};

struct PairCase {
  const char* what;
  int dam;
  int sire;
  double a;
};

TEST(DamSireRelationships, WorkedPairs) {
  const PairCase cases[] = {
      {"unrelated base animals", 2, 3, 0.0},
      {"full sibs", 5, 4, 0.5},
      {"half sibs", 6, 4, 0.25},
      {"sire and daughter", 4, 1, 0.5},
      {"the sire with his daughter by his own daughter", 7, 1, 0.75},
      {"an inbred animal with itself: 1 + F", 8, 8, 1.25},
      {"a son with his dam", 5, 8, 0.75},
      {"half sibs whose dams are related: 6 and 7 share sire 1, dam 3 is unrelated to 4", 6, 7,
       0.375},
  };
  const Pedigree p = from_pairs(kWorked);
  for (const PairCase& c : cases) {
    const std::vector<double> a =
        genetics::dam_sire_relationships(p.sire, p.dam, {c.dam}, {c.sire});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_DOUBLE_EQ(a[0], c.a) << c.what;
  }
}

// Every dam with every sire on random pedigrees with full-sib, half-sib and sire x daughter
// matings and rows with one parent known, against the full tabular matrix.
TEST(DamSireRelationships, AgreeWithTheTabularMatrix) {
  for (unsigned seed : {1u, 2u, 3u}) {
    herd::Database db;
    fixture::random_pedigree(db, 600, 8, seed);
    Pedigree p;
    for (int k = 1; k <= db.nanim; ++k) {
      p.sire.push_back(db.dat.get(k, herd::kSire));
      p.dam.push_back(db.dat.get(k, herd::kDam));
    }
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> row(1, db.nanim);
    std::vector<int> dams, sires;
    for (int i = 0; i < 40; ++i) dams.push_back(row(gen));
    for (int j = 0; j < 25; ++j) sires.push_back(row(gen));
    sires.push_back(dams[0]);  // an animal with itself
    const reference::TabularRelationships table(p.sire, p.dam);
    const std::vector<double> a = genetics::dam_sire_relationships(p.sire, p.dam, dams, sires);
    ASSERT_EQ(a.size(), dams.size() * sires.size());
    int related = 0;
    for (std::size_t i = 0; i < dams.size(); ++i)
      for (std::size_t j = 0; j < sires.size(); ++j) {
        const double want = table.at(dams[i], sires[j]);
        EXPECT_NEAR(a[i * sires.size() + j], want, 1e-12)
            << "seed " << seed << ", dam row " << dams[i] << ", sire row " << sires[j];
        if (want > 0.1) ++related;
      }
    EXPECT_GT(related, 20) << "the pedigree should hold related pairs";
  }
}

}  // namespace
