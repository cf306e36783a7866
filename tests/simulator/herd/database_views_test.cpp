// The named views over the herd database's shapes, checked against layouts worked out by hand:
// the cow index, the calf blocks with the IDs of the animals in them, the effect rows and the
// solution rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/layouts.h"
#include "simulator/herd/database.h"

namespace {

using herd::CalfBlocks;
using herd::Database;
using herd::HerdCows;

TEST(HerdCows, ListsCowsInOrderInTheirHerdsColumn) {
  Database db;
  HerdCows::list(db, 2, 40);
  HerdCows::list(db, 1, 7);
  HerdCows::list(db, 2, 41);
  HerdCows::list(db, 2, 9);

  const HerdCows herd2(db, 2);
  EXPECT_EQ(herd2.count(), 3);
  EXPECT_EQ(herd2[1], 40);
  EXPECT_EQ(herd2[3], 9);
  std::vector<int> rows;
  for (const int c : herd2) rows.push_back(c);
  EXPECT_EQ(rows, (std::vector<int>{40, 41, 9}));
  EXPECT_EQ(HerdCows(db, 1).count(), 1);
  EXPECT_EQ(HerdCows(db, 3).count(), 0);
  EXPECT_EQ(HerdCows(db, 3).begin() != HerdCows(db, 3).end(), false);

  // The saved layout: the count in row 1, the animal rows from row 3, row 2 unused.
  EXPECT_EQ(db.cow.get(1, herd::herd_column(2)), 3);
  EXPECT_EQ(db.cow.get(2, herd::herd_column(2)), 0);
  EXPECT_EQ(db.cow.get(3, herd::herd_column(2)), 40);
  EXPECT_EQ(db.cow.get(5, herd::herd_column(2)), 9);

  HerdCows::clear(db, 2);
  EXPECT_EQ(HerdCows(db, 2).count(), 0);
  HerdCows::list(db, 2, 5);
  EXPECT_EQ(HerdCows(db, 2)[1], 5);
}

TEST(HerdCows, AFullHerdRefusesAnotherCow) {
  Database db;
  for (int k = 1; k <= herd::kMaxCowsPerHerd; ++k) HerdCows::list(db, 4, k);
  EXPECT_EQ(HerdCows(db, 4).count(), herd::kMaxCowsPerHerd);
  try {
    HerdCows::list(db, 4, 999);
    ADD_FAILURE() << "no stop";
  } catch (const common::Stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("herd 4"), std::string::npos) << stop.what();
  }
  EXPECT_EQ(HerdCows(db, 4).count(), herd::kMaxCowsPerHerd);
}

// Three herds with 2, 0 and 3 calves: header rows 1-3, herd 1's calves in rows 4-5, herd 3's in
// rows 6-8.
TEST(CalfBlocks, NameEachHerdsRows) {
  Database db;
  const int counts[] = {0, 2, 0, 3};
  for (int h = 1; h <= 3; ++h) CalfBlocks::set_count(db.calf1, h, counts[h]);
  const CalfBlocks blocks(db.calf1, 3);
  EXPECT_EQ(db.calf1.get(3, herd::kHerdCalves), 3);
  EXPECT_EQ(blocks.total(), 5);
  EXPECT_EQ(blocks.last_row(), 8);
  EXPECT_EQ(blocks.row(1), 4);
  EXPECT_EQ(blocks.number(8), 5);

  const struct { int h, first, last; } cases[] = {{1, 4, 5}, {2, 6, 5}, {3, 6, 8}};
  for (const auto& c : cases) {
    const CalfBlocks::Block b = blocks.block(c.h);
    EXPECT_EQ(b.first(), c.first) << "herd " << c.h;
    EXPECT_EQ(b.last(), c.last) << "herd " << c.h;
    EXPECT_EQ(b.count, counts[c.h]) << "herd " << c.h;
  }
  EXPECT_EQ(blocks.block(3).row(2), 7);
  EXPECT_EQ(blocks.block(3).place(8), 3);

  std::vector<int> firsts;
  blocks.each_block([&](int h, const CalfBlocks::Block& b) {
    EXPECT_EQ(firsts.size() + 1, static_cast<std::size_t>(h));
    firsts.push_back(b.first());
  });
  EXPECT_EQ(firsts, (std::vector<int>{4, 6, 6}));
}

// An animal born in the simulation is numbered by the run and her place in her herd's block.
TEST(CalfBlocks, BornAnimalIdsAreRunTimesHundredPlusPlace) {
  EXPECT_EQ(common::born_animal_id(7, 12), 712);
  EXPECT_EQ(common::born_animal_id(2, 1), 201);
  EXPECT_EQ(common::born_animal_id(12, 100), 1300);
}

TEST(EffectRows, HerdsThenHerdYearsYearByYear) {
  const herd::EffectRows e{4};
  EXPECT_EQ(e.herd(3), 3);
  EXPECT_EQ(e.herd_year(1, 1), 5);
  EXPECT_EQ(e.herd_year(2, 4), 12);
  EXPECT_EQ(e.count(1), 12);  // the first run: the herds and two years
  EXPECT_EQ(e.count(3), 20);
}

// 10 animals, 2 herds, run 3: the herds in rows 11-12, herd-years of years 1-4 in rows 13-20,
// the covariates in 21-23, the permanent environments from 24.
TEST(SolutionRows, AnimalsEffectsCovariatesThenPermanentEnvironments) {
  const herd::SolutionRows s(10, 2, 3);
  const struct {
    const char* what;
    int row, want;
  } cases[] = {
      {"animal 10", s.animal(10), 10},
      {"herd 1", s.herd(1), 11},
      {"herd 2", s.herd(2), 12},
      {"year 1 herd 1", s.herd_year(1, 1), 13},
      {"year 4 herd 2", s.herd_year(4, 2), 20},
      {"covariate 1", s.covariate(1), 21},
      {"covariate 3", s.covariate(3), 23},
      {"level 1", s.permanent(1), 24},
      {"rows of 5 levels", s.count(5), 28},
  };
  for (const auto& c : cases) EXPECT_EQ(c.row, c.want) << c.what;
}

}  // namespace
