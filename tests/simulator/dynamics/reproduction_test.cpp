#include "simulator/dynamics/reproduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/simulator/dynamics/fixture.h"

namespace {

using dyntest::advanced;
using dyntest::uniform_at;
using herd::kLastEvent;
using herd::kService;
using herd::kServiceSire;

struct RateCase {
  double cr1, cr2, cr3;
  int service;  // conceiving service
  int draws;    // uniforms of the services (the first run adds one for the sire)
};

// Rates 1 and 0 make every conception certain or impossible, so the outcome is known by hand:
// service k falls 60 + 21 (k - 1) days after the reference date.
const RateCase kRateCases[] = {
    {1, 0, 0, 1, 1},
    {0, 1, 0, 2, 2},
    {0, 0, 1, 3, 3},
    {0, 0, 0, 4, 3},  // the fourth service conceives without a draw, 123 days on
};

TEST(FirstRunCycle, CertainConceptionsGiveTheServiceAndTheDraws) {
  for (const RateCase& c : kRateCases) {
    setup::Context ctx = dyntest::small_context();
    ctx.par.cr1 = c.cr1;
    ctx.par.cr2 = c.cr2;
    ctx.par.cr3 = c.cr3;
    herd::Database db;
    // The reference date is the virtual date itself: every service lies in the future, and she
    // is pregnant at the virtual date.
    db.dat(7, kLastEvent) = ctx.vdate;
    const double seed0 = ctx.seed;
    EXPECT_FALSE(dynamics::first_run_cycle(db, ctx, 7));
    EXPECT_EQ(db.dat(7, kService), c.service);
    EXPECT_EQ(db.dat(7, kLastEvent), ctx.vdate + 60 + 21 * (c.service - 1));
    EXPECT_EQ(ctx.seed, advanced(seed0, 1 + c.draws)) << "service " << c.service;
    // The sire is trunc(nsire0 x u + 1) with the first uniform of the cycle.
    EXPECT_EQ(db.dat(7, kServiceSire), static_cast<int>(3 * uniform_at(seed0, 1) + 1));
  }
}

TEST(FirstRunCycle, CalvingOnTheVirtualDateLeavesHerPregnant) {
  struct Case {
    int days_before;  // reference date = vdate - days_before
    bool calves;
    int last_event;  // expected dat 12, relative to vdate
    int service;
  };
  // With cr1 = 1 she conceives 60 days after the reference and calves 335 days after it.
  const Case cases[] = {
      {335, false, -275, 1},  // calving due exactly on vdate: not simulated
      {336, true, -1, 0},     // calving the day before vdate
      {1000, true, -665, 0},
  };
  for (const Case& c : cases) {
    setup::Context ctx = dyntest::small_context();
    ctx.par.cr1 = 1;
    herd::Database db;
    db.dat(5, kLastEvent) = ctx.vdate - c.days_before;
    const double seed0 = ctx.seed;
    EXPECT_EQ(dynamics::first_run_cycle(db, ctx, 5), c.calves) << c.days_before;
    EXPECT_EQ(db.dat(5, kLastEvent), ctx.vdate + c.last_event) << c.days_before;
    EXPECT_EQ(db.dat(5, kService), c.service) << c.days_before;
    EXPECT_EQ(ctx.seed, advanced(seed0, 2)) << "cr1 = 1: the sire and one service";
  }
}

// With rates of one half the conceiving service is the first whose uniform lies below 0.5.
TEST(FirstRunCycle, ConceivesWhenTheRateExceedsTheUniform) {
  for (double seed = 1; seed <= 40; ++seed) {
    setup::Context ctx = dyntest::small_context();
    ctx.seed = seed;
    herd::Database db;
    db.dat(1, kLastEvent) = ctx.vdate;
    int expected = 4;
    for (int j = 1; j <= 3; ++j)
      if (0.5 > uniform_at(seed, 1 + j)) {
        expected = j;
        break;
      }
    dynamics::first_run_cycle(db, ctx, 1);
    EXPECT_EQ(db.dat(1, kService), expected);
    EXPECT_EQ(ctx.seed, advanced(seed, 1 + std::min(expected, 3)));
  }
}

TEST(Breed, CertainConceptionsGiveTheServiceAndTheDraws) {
  for (const RateCase& c : kRateCases) {
    setup::Context ctx = dyntest::small_context();
    ctx.first_run = false;
    ctx.par.cr1 = c.cr1;
    ctx.par.cr2 = c.cr2;
    ctx.par.cr3 = c.cr3;
    herd::Database db;
    db.dat(9, kLastEvent) = 12000;
    const double seed0 = ctx.seed;
    dynamics::breed(db, ctx, 9, 4);
    EXPECT_EQ(db.dat(9, kServiceSire), 4);
    EXPECT_EQ(db.dat(9, kService), c.service);
    EXPECT_EQ(db.dat(9, kLastEvent), 12000 + 60 + 21 * (c.service - 1));
    EXPECT_EQ(ctx.seed, advanced(seed0, c.draws));
  }
}

TEST(Breed, ConceivesWhenTheRateExceedsTheUniform) {
  for (double seed = 1; seed <= 40; ++seed) {
    setup::Context ctx = dyntest::small_context();
    ctx.first_run = false;
    ctx.par.cr1 = 0.3;
    ctx.par.cr2 = 0.6;
    ctx.par.cr3 = 0.4;
    ctx.seed = seed;
    const double rates[] = {0, 0.3, 0.6, 0.4};
    int expected = 4;
    for (int j = 1; j <= 3; ++j)
      if (rates[j] > uniform_at(seed, j)) {
        expected = j;
        break;
      }
    herd::Database db;
    db.dat(2, kLastEvent) = 12000;
    dynamics::breed(db, ctx, 2, 1);
    EXPECT_EQ(db.dat(2, kService), expected);
    EXPECT_EQ(db.dat(2, kLastEvent), 12000 + 60 + 21 * (expected - 1));
    EXPECT_EQ(ctx.seed, advanced(seed, std::min(expected, 3)));
  }
}

// Histories worked out by hand from the scheme, for a female born on day B = 1000: as a heifer
// she is served from day B + 425, 21 days apart; she calves 275 days after conceiving and is
// served again 60 days after calving.
struct HistoryCase {
  const char* what;
  int last_event, service;     // dat(kLastEvent), dat(kService)
  int vdate, completed;        // the virtual date, her completed lactations
  int start;                   // cycle_start
  std::optional<int> calving;  // last_calving
  int calvings;
  double services, open;  // per conception; days open (not checked when services < 0)
};
const HistoryCase kHistories[] = {
    // Conceived at her first service (B + 425), calved on B + 700, served on B + 760 and
    // conceived at the second service, B + 781; her first lactation still runs: one calving, 3
    // services for 2 conceptions, 60 + 21 x 0.5 days open.
    {"cow in her first lactation", 1781, 2, 1900, 0, 1700, 1700, 1, 1.5, 70.5},
    // The same 400 days after her calving: that lactation is complete and counted in her records.
    {"cow past her lactation", 1781, 2, 2100, 1, 1700, 1700, 1, 1.5, 70.5},
    // A heifer that conceived at her third service (B + 467): her cycle started at one year of
    // age, she has not calved.
    {"pregnant heifer", 1467, 3, 1600, 0, 1365, std::nullopt, 0, 3.0, 102.0},
    // Not pregnant: dat(kLastEvent) is her calving; her cycle's start is 39 days before it.
    {"cow not pregnant", 2035, 0, 2200, 2, 1996, 2035, 2, -1, 0},
};

TEST(BreedingCycle, ReadsBackTheHistoryItWrote) {
  for (const HistoryCase& c : kHistories) {
    herd::Database db;
    db.dat(4, herd::kBirth) = 1000;
    db.dat(4, kLastEvent) = c.last_event;
    db.dat(4, kService) = c.service;
    EXPECT_EQ(dynamics::cycle_start(db, 4), c.start) << c.what;
    EXPECT_EQ(dynamics::last_calving(db, 4), c.calving) << c.what;
    EXPECT_EQ(dynamics::calvings(db, 4, c.vdate, c.completed), c.calvings) << c.what;
    if (c.services < 0) continue;
    const double services = dynamics::services_per_conception(db, 4, c.calvings);
    EXPECT_DOUBLE_EQ(services, c.services) << c.what;
    EXPECT_DOUBLE_EQ(dynamics::days_open(services), c.open) << c.what;
  }
}

// breed writes a cycle that cycle_start reads back: the reference date it started from.
TEST(BreedingCycle, CycleStartUndoesBreed) {
  for (double seed = 1; seed <= 20; ++seed) {
    setup::Context ctx = dyntest::small_context();
    ctx.first_run = false;
    ctx.par.cr1 = 0.3;
    ctx.par.cr2 = 0.5;
    ctx.par.cr3 = 0.5;
    ctx.seed = seed;
    herd::Database db;
    db.dat(2, kLastEvent) = 12000;
    dynamics::breed(db, ctx, 2, 1);
    EXPECT_EQ(dynamics::cycle_start(db, 2), 12000) << "seed " << seed;
  }
}

// A cow that leaves on a day: the day takes the place of her service sire's row. A heifer that
// leaves at her first breeding: she keeps the sire's row and has no day.
TEST(LeavingTheHerd, DisposalDateReadsBackWhatWasRecorded) {
  herd::Database db;
  db.dat(3, kServiceSire) = 2;
  db.dat(4, kServiceSire) = 2;
  dynamics::record_disposal(db, 3, 13364);
  dynamics::record_disposal(db, 4, std::nullopt);
  EXPECT_EQ(db.dat(3, kServiceSire), 13364);
  EXPECT_EQ(dynamics::disposal_date(db, 3), std::optional<int>(13364));
  EXPECT_EQ(db.dat(4, kServiceSire), 2);
  EXPECT_EQ(dynamics::disposal_date(db, 4), std::nullopt);
  EXPECT_EQ(db.left_undated, std::vector<std::int32_t>{4});
}

}  // namespace
