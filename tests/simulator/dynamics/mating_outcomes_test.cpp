// Mating outcomes: what one year does to each mated female (a pregnancy after the virtual date,
// calvings with records and calves, breedings, a heifer's first breeding, a disposal) and the
// cow lists rebuilt in mating order.
#include "simulator/dynamics/mating_outcomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "simulator/random/random.h"

namespace {

using herd::Database;

constexpr int V = 20000;  // the virtual date
constexpr int kIyear = 3;
constexpr int kBull = 2;     // the bull of this year's mating
constexpr int kOldSire = 3;  // the sire recorded by the previous run
constexpr double kSeed = 4242.0;

// Two herds, AI sires in rows 1..3, the females from row 4 on. Every marker genotype is
// homozygous for allele 1, so a calf's markers draw nothing: a calving draws 8 uniforms for
// the temporary environment and 2 for the calf. Every first service conceives (cr1 = 1), so a
// breeding draws one uniform.
struct Fixture {
  Database db;
  setup::Context ctx;
  Fixture() {
    ctx.par.nherds = 2;
    ctx.par.cr1 = 1.0;
    ctx.par.cr2 = 0.5;
    ctx.par.cr3 = 0.5;
    ctx.par.cmort = 0.05;
    for (int i = 1; i <= setup::kTraits; ++i) ctx.par.vtc[i][i] = 100.0 * i;
    ctx.par.bmean = {0, 8000, 400, 330, 300};
    ctx.first_run = false;
    ctx.iyear = kIyear;
    ctx.vdate = V;
    ctx.seed = kSeed;
    for (int r = 1; r <= 3; ++r) {
      db.dat(r, herd::kId) = 900000 + r;
      db.dat(r, herd::kGene1) = 1;
      db.dat(r, herd::kGene2) = 1;
    }
    db.nanim = 3;
    db.calf1(1, herd::kHerdCalves) = 0;
    db.calf1(2, herd::kHerdCalves) = 0;
    db.ncalfl = 2;
  }
  // A female of herd h: age class, exit class, last event, service, service sire, birth date.
  int add_female(int h, int parity, int exit, int last_event, int service, int sire, int birth) {
    const int r = ++db.nanim;
    const int v[14] = {h, r, r, parity, exit, 0, 0, 1, 1, 0, birth, last_event, service, sire};
    for (int c = 1; c <= 14; ++c) db.dat(r, db.dat.column(c)) = v[c - 1];
    db.sim(r, herd::kDiagA) = 1.0;
    return r;
  }
  void add_mating(int h, int bull, int dam) {
    ++db.nmat;
    db.mat(db.nmat, herd::kMatHerd) = h;
    db.mat(db.nmat, herd::kMatSire) = bull;
    db.mat(db.nmat, herd::kMatDam) = dam;
  }
  // (birth date, sire row) of every calf of dam c in calf1 and calf2, by birth date.
  std::vector<std::pair<int, int>> calves_of(int c) {
    std::vector<std::pair<int, int>> out;
    auto scan = [&](auto& table) {
      int rows = 0;
      for (int h = 1; h <= 2; ++h) rows += table.get(h, herd::kHerdCalves);
      for (int r = 3; r <= 2 + rows; ++r)
        if (table.get(r, herd::kCalfDam) == c)
          out.emplace_back(table.get(r, herd::kCalfBirth), table.get(r, herd::kCalfSire));
    };
    scan(db.calf1);
    scan(db.calf2);
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct Female {
  int parity, exit, last_event, service, sire, birth;
};
struct Outcome {
  int parity, last_event, service;
  int sire;          // dat column 14, unless she leaves
  int q = 0, e = 0;  // she leaves: first possible day - 1 and expected calving
  std::vector<std::pair<int, int>> records;  // (complete flag, herd-year code)
  std::vector<std::pair<int, int>> calves;   // (birth date, sire row)
  int uniforms = 0;
};

TEST(MatingOutcomes, OneMatingOfOneFemale) {
  // Expected values worked out by hand from the breeding cycle: first service 60 days after the
  // reference date (always conceiving here), calving 275 days after conception.
  struct Case {
    const char* name;
    Female f;
    Outcome o;
  };
  const int y0 = kIyear, y1 = kIyear + 1;  // previous and current herd-year codes
  const std::vector<Case> cases = {
      {"pregnancy calving after the virtual date only changes its sire",
       {2, 5, V - 250, 2, kOldSire, V - 3000},
       {2, V - 250, 2, kBull, 0, 0, {}, {}, 0}},
      {"pregnancy calving on the virtual date calves now",
       {2, 5, V - 275, 1, kOldSire, V - 3000},
       {3, V + 60, 1, kBull, 0, 0, {{0, y1}}, {{V, kBull}}, 11}},
      {"conception within the year: the new bull sires the calf",
       {1, 5, V - 350, 1, kOldSire, V - 3000},
       {2, V - 15, 1, kBull, 0, 0, {{0, y1}}, {{V - 75, kBull}}, 11}},
      {"older conception: last run's sire sires the calf",
       {1, 5, V - 400, 1, kOldSire, V - 3000},
       {2, V - 65, 1, kBull, 0, 0, {{0, y1}}, {{V - 125, kOldSire}}, 11}},
      {"two calvings in one run, age class raised once",
       {1, 9, V - 700, 1, kOldSire, V - 3000},
       {2, V - 30, 1, kBull, 0, 0, {{1, y0}, {0, y1}}, {{V - 425, kOldSire}, {V - 90, kBull}}, 22}},
      {"at her exit class she leaves before calving",
       {3, 4, V - 300, 2, kOldSire, V - 3000},
       {4, V - 300, 2, 0, V - 81, V - 25, {}, {}, 1}},  // q = V-300 - 21 + 240
      {"at her exit class, leaving not before the year began",
       {3, 4, V - 620, 4, kOldSire, V - 3000},
       {4, V - 620, 4, 0, V - 365, V - 345, {}, {}, 1}},  // V-620 - 63 + 240 < V-365
      {"heifer first bred at one year of age, calving after the virtual date",
       {-1, 3, 0, 0, 0, V - 500},
       {0, V - 75, 1, kBull, 0, 0, {}, {}, 1}},
      {"heifer calving in the same pass, bred again",
       {-1, 3, 0, 0, 0, V - 800},
       {0, V - 40, 1, kBull, 0, 0, {{0, y1}}, {{V - 100, kBull}}, 12}},
      {"heifer whose exit class is 0 leaves instead of her first calving",
       {-1, 0, 0, 0, 0, V - 800},
       {0, V - 375, 1, 0, V - 135, V - 100, {}, {}, 2}},  // q = V-375 + 240
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    const int r =
        fx.add_female(1, c.f.parity, c.f.exit, c.f.last_event, c.f.service, c.f.sire, c.f.birth);
    fx.add_mating(1, kBull, r);
    dynamics::process_matings(fx.db, fx.ctx);

    double seed = kSeed, u = 0;
    for (int i = 0; i < c.o.uniforms; ++i) u = rnd::unif(seed);
    EXPECT_EQ(fx.ctx.seed, seed) << "draws";
    EXPECT_EQ(fx.db.dat(r, herd::kParity), c.o.parity);
    EXPECT_EQ(fx.db.dat(r, herd::kLastEvent), c.o.last_event);
    EXPECT_EQ(fx.db.dat(r, herd::kService), c.o.service);
    if (c.o.e != 0) {
      // The disposal date: a day after q up to the expected calving, from the last uniform.
      const int date = fx.db.dat(r, herd::kServiceSire);
      EXPECT_GE(date, c.o.q + 1);
      EXPECT_LE(date, c.o.e);
      EXPECT_EQ(date, static_cast<int>(c.o.q + (c.o.e - c.o.q) * u + 1));
    } else {
      EXPECT_EQ(fx.db.dat(r, herd::kServiceSire), c.o.sire);
    }
    ASSERT_EQ(fx.db.newrec.size(), c.o.records.size());
    for (std::size_t i = 0; i < c.o.records.size(); ++i) {
      EXPECT_EQ(fx.db.newrec[i][herd::kRecCow], r);
      EXPECT_EQ(fx.db.newrec[i][herd::kRecHerd], 1);
      EXPECT_EQ(fx.db.newrec[i][herd::kRecComplete], c.o.records[i].first) << i;
      EXPECT_EQ(fx.db.newrec[i][herd::kRecYear], c.o.records[i].second) << i;
    }
    EXPECT_EQ(fx.calves_of(r), c.o.calves);
    // Listed in the cow index whatever happened to her.
    EXPECT_EQ(fx.db.cow(1, herd::herd_column(1)), 1);
    EXPECT_EQ(fx.db.cow(3, herd::herd_column(1)), r);
  }
}

TEST(MatingOutcomes, FemaleInTwoMatingRowsIsPlayedOutTwice) {
  // Her calving on V - 335 is followed by a conception on V - 275, whose calving falls on the
  // virtual date: the second mating row calves her again and raises her age class again.
  Fixture fx;
  const int r = fx.add_female(1, 1, 9, V - 610, 1, kOldSire, V - 3000);
  fx.add_mating(1, 1, r);
  fx.add_mating(1, kBull, r);
  dynamics::process_matings(fx.db, fx.ctx);
  EXPECT_EQ(fx.db.dat(r, herd::kParity), 3);
  EXPECT_EQ(fx.db.dat(r, herd::kLastEvent), V + 60);
  ASSERT_EQ(fx.db.newrec.size(), 2u);
  EXPECT_EQ(fx.db.newrec[0][herd::kRecComplete], 1);
  EXPECT_EQ(fx.db.newrec[1][herd::kRecComplete], 0);
  // The first calving's conception is older than a year: last run's sire; the second's was
  // made by the first row's bull and is given the second row's bull.
  const std::vector<std::pair<int, int>> calves = {{V - 335, kOldSire}, {V, kBull}};
  EXPECT_EQ(fx.calves_of(r), calves);
  EXPECT_EQ(fx.db.cow(1, herd::herd_column(1)), 2);
}

TEST(MatingOutcomes, CowListsHoldTheMatedFemalesInMatingOrder) {
  Fixture fx;
  // Left over from an earlier use: the lists and the young-calf counts start empty.
  fx.db.cow(1, herd::herd_column(1)) = 50;
  fx.db.cow(1, herd::herd_column(2)) = 50;
  fx.db.calf2(1, herd::kHerdCalves) = 9;
  fx.db.calf2(2, herd::kHerdCalves) = 9;
  const int a = fx.add_female(1, 1, 5, V - 250, 1, kOldSire, V - 3000);
  const int b = fx.add_female(2, 1, 5, V - 250, 1, kOldSire, V - 3000);
  const int c = fx.add_female(2, 1, 5, V - 250, 1, kOldSire, V - 3000);
  fx.add_mating(2, kBull, c);
  fx.add_mating(1, kBull, a);
  fx.add_mating(2, kBull, b);
  dynamics::process_matings(fx.db, fx.ctx);
  EXPECT_EQ(fx.db.cow(1, herd::herd_column(1)), 1);
  EXPECT_EQ(fx.db.cow(3, herd::herd_column(1)), a);
  EXPECT_EQ(fx.db.cow(1, herd::herd_column(2)), 2);
  EXPECT_EQ(fx.db.cow(3, herd::herd_column(2)), c);
  EXPECT_EQ(fx.db.cow(4, herd::herd_column(2)), b);
  EXPECT_EQ(fx.db.calf2(1, herd::kHerdCalves), 0);
  EXPECT_EQ(fx.db.calf2(2, herd::kHerdCalves), 0);
}

TEST(MatingOutcomes, MoreMatedFemalesThanTheCowListHoldsStop) {
  Fixture fx;
  for (int i = 0; i < 100; ++i)
    fx.add_mating(2, kBull, fx.add_female(2, 1, 5, V - 250, 1, kOldSire, V - 3000));
  dynamics::process_matings(fx.db, fx.ctx);  // 100 fit
  EXPECT_EQ(fx.db.cow(1, herd::herd_column(2)), 100);

  fx.add_mating(2, kBull, fx.add_female(2, 1, 5, V - 250, 1, kOldSire, V - 3000));
  try {
    dynamics::process_matings(fx.db, fx.ctx);
    ADD_FAILURE() << "no stop";
  } catch (const common::Stop& stop) {
    const std::string message = stop.what();
    EXPECT_NE(message.find("herd 2"), std::string::npos) << message;
    EXPECT_NE(message.find("100"), std::string::npos) << message;
  }
}

}  // namespace
