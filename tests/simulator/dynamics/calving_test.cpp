#include "simulator/dynamics/calving.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "tests/simulator/dynamics/fixture.h"

namespace {

using dyntest::advanced;
using dyntest::find_seed;
using dyntest::uniform_at;
using namespace herd;

constexpr int kCow = 10;
constexpr int kHerd = 2;

// Cow 10 of herd 2 (of two herds) with known effects; the sire of her pregnancy is row 2.
// Row 1 has the opposite marker genotypes, so a calf drawn from the wrong sire shows it.
void set_up_cow(Database& db) {
  const double tbv[] = {0, 150.5, 10.25, -5.25, 20};
  const double pe[] = {0, 80.25, 5, 2.5, -289.7};
  const double herd_effect[] = {0, -200, 12, 6, 10};
  for (int t = 1; t <= setup::kTraits; ++t) {
    db.sim(kCow, herd::tbv(t)) = tbv[t];
    db.sim(kCow, herd::pe(t)) = pe[t];
    db.sist(kHerd, setup::trait(t)) = herd_effect[t];
    // Herd-year rows of herd 2: years 1 and 2 of the first run, years 3 and 4 of run 3; the
    // other years' rows hold values that no record may pick up.
    db.sist(1 * 2 + kHerd, setup::trait(t)) = 11 - 10 * (t > 1);
    db.sist(2 * 2 + kHerd, setup::trait(t)) = 22 - 20 * (t > 1);
    db.sist(3 * 2 + kHerd, setup::trait(t)) = 11 - 10 * (t > 1);
    db.sist(4 * 2 + kHerd, setup::trait(t)) = 22 - 20 * (t > 1);
  }
  db.sim(kCow, kDiagA) = 1.0;
  db.dat(kCow, kGene1) = 1;  // two copies of allele 1
  db.dat(kCow, kGene2) = 2;  // one copy
  db.dat(kCow, kServiceSire) = 2;
  db.dat(1, kGene1) = 3;
  db.dat(1, kGene2) = 3;
  db.dat(2, kGene1) = 1;
  db.dat(2, kGene2) = 1;
}

setup::Context record_context(bool first_run) {
  setup::Context ctx = dyntest::small_context();
  ctx.par.emk[1] = {0, 30, 2, 1, 0};
  ctx.par.emk[2] = {0, -10, 0, 3, -5};
  ctx.par.inbdep = {0, 40, 4, 2, -8};
  if (!first_run) {
    ctx.first_run = false;
    ctx.iyear = 3;
  }
  return ctx;
}

// Hand sums, trait by trait (breeding value + permanent environment + herd + base mean + marker
// effect 2 x emk1 + 1 x emk2 + herd-year), truncated toward zero; the temporary environment
// has a standard deviation of 1e-6:
//   milk 150.5 + 80.25 - 200 + 7000 + 50 + 22 = 7102.75;  with year effect 11: 7091.75
//   fat  10.25 + 5 + 12 + 400 + 4 + 2        = 433.25;   with 1: 432.25
//   prot -5.25 + 2.5 + 6 + 330 + 5 + 2       = 340.25;   with 1: 339.25
//   SC   20 - 289.7 + 10 + 250 - 5 + 2       = -12.7;    with 1: -13.7
const int kCurrentYear[] = {0, 7102, 433, 340, -12};
const int kPreviousYear[] = {0, 7091, 432, 339, -13};

struct RecordCase {
  bool first_run;
  int days_before;  // calving date = vdate - days_before
  int year;
  bool current;  // the current year's herd-year effect
  int complete;
};

const RecordCase kRecordCases[] = {
    {true, 300, 2, true, 1},  // 300 days: complete
    {true, 299, 2, true, 0},  // 299 days: still running
    {true, 365, 2, true, 1},
    {true, 366, 1, false, 1},  // boundary day: the previous year in the first run
    {true, 700, 1, false, 1},
    {false, 10, 4, true, 0},
    {false, 366, 4, true, 1},  // boundary day: the current year in later runs
    {false, 367, 3, false, 1},
};

TEST(Calve, RecordHoldsTheModelsEffectsAndTheHerdYear) {
  for (const RecordCase& c : kRecordCases) {
    setup::Context ctx = record_context(c.first_run);
    Database db;
    set_up_cow(db);
    if (c.first_run) {
      for (int t = 1; t <= setup::kTraits; ++t)
        db.sist(3 * 2 + kHerd, setup::trait(t)) = db.sist(4 * 2 + kHerd, setup::trait(t)) = 5000;
    } else {
      for (int t = 1; t <= setup::kTraits; ++t)
        db.sist(1 * 2 + kHerd, setup::trait(t)) = db.sist(2 * 2 + kHerd, setup::trait(t)) = 5000;
    }
    db.nrec = 5;
    db.dat(kCow, kLastEvent) = ctx.vdate - c.days_before;
    dynamics::calve(db, ctx, kCow, kHerd);

    std::array<std::int32_t, 9> r{};
    if (c.first_run) {
      ASSERT_EQ(db.nrec, 6);
      for (int col = 1; col <= 8; ++col) r[col] = db.rec(6, db.rec.column(col));
      EXPECT_TRUE(db.newrec.empty());
    } else {
      ASSERT_EQ(db.newrec.size(), 1u);
      EXPECT_EQ(db.nrec, 5);
      EXPECT_EQ(db.rec.get(6, kRecCow), 0);
      r = db.newrec[0];
    }
    const std::string where =
        std::string(c.first_run ? "first run, " : "later run, ") + std::to_string(c.days_before);
    EXPECT_EQ(r[kRecCow], kCow) << where;
    EXPECT_EQ(r[kRecHerd], kHerd) << where;
    EXPECT_EQ(r[kRecYear], c.year) << where;
    for (int t = 1; t <= setup::kTraits; ++t)
      EXPECT_EQ(r[rec_trait(t)], c.current ? kCurrentYear[t] : kPreviousYear[t])
          << where << " trait " << t;
    EXPECT_EQ(r[kRecComplete], c.complete) << where;
  }
}

// An inbred cow (F = 0.25) loses inbdep x 0.25 in later runs only:
//   milk 7102.75 - 10 = 7092.75, fat 433.25 - 1, prot 340.25 - 0.5, SC -12.7 + 2 = -10.7.
TEST(Calve, InbreedingDepressionOnlyInLaterRuns) {
  const int later[] = {0, 7092, 432, 339, -10};
  for (bool first_run : {true, false}) {
    setup::Context ctx = record_context(first_run);
    Database db;
    set_up_cow(db);
    db.sim(kCow, kDiagA) = 1.25;
    db.dat(kCow, kLastEvent) = ctx.vdate - 10;
    dynamics::calve(db, ctx, kCow, kHerd);
    for (int t = 1; t <= setup::kTraits; ++t) {
      if (first_run)
        EXPECT_EQ(db.rec(1, rec_trait(t)), kCurrentYear[t]) << t;
      else
        EXPECT_EQ(db.newrec[0][rec_trait(t)], later[t]) << t;
    }
  }
}

enum class Table { none, young, older };

struct CalfCase {
  bool first_run;
  int sex;
  int age;  // days at vdate
  Table table;
};

const CalfCase kCalfCases[] = {
    {true, 1, 239, Table::young},  {true, 1, 240, Table::older},  {true, 1, 610, Table::older},
    {true, 1, 611, Table::none},   {true, 2, 59, Table::young},   {true, 2, 60, Table::older},
    {true, 2, 239, Table::older},  {true, 2, 425, Table::older},  {true, 2, 426, Table::none},
    {false, 1, 239, Table::young}, {false, 1, 240, Table::older}, {false, 1, 611, Table::older},
    {false, 2, 59, Table::young},  {false, 2, 60, Table::older},  {false, 2, 426, Table::older},
};

// The calf table by sex and age, the calf's fields, and the uniforms drawn: eight for the
// temporary environment, two for the calf, one discarded for a young calf of the first run;
// homozygous parents of opposite alleles draw nothing for the markers.
TEST(Calve, CalfTableFieldsAndDraws) {
  for (const CalfCase& c : kCalfCases) {
    setup::Context ctx = record_context(c.first_run);
    ctx.par.cmort = 0;
    // The calf's sex comes from the ninth uniform: above one half a male.
    ctx.seed = find_seed([&](double s) { return (uniform_at(s, 9) > 0.5) == (c.sex == 1); });
    Database db;
    set_up_cow(db);
    db.dat(kCow, kGene1) = 3;  // sire row 2 carries 1 and 1: every calf is 2 and 2
    db.dat(kCow, kGene2) = 3;
    const int birth = ctx.vdate - c.age;
    db.dat(kCow, kLastEvent) = birth;
    const double seed0 = ctx.seed;
    dynamics::calve(db, ctx, kCow, kHerd);

    const std::string where = std::string(c.first_run ? "first run" : "later run") + " sex " +
                              std::to_string(c.sex) + " age " + std::to_string(c.age);
    int draws = 10;
    if (c.first_run && c.table == Table::young) draws = 11;
    EXPECT_EQ(ctx.seed, advanced(seed0, draws)) << where;

    std::array<std::int32_t, herd::kCalfColumns + 1> calf{};
    switch (c.table) {
      case Table::none:
        EXPECT_EQ(db.calf1.get(kHerd, kHerdCalves) + db.calf2.get(kHerd, kHerdCalves), 0) << where;
        EXPECT_TRUE(db.calf1_pending.empty()) << where;
        continue;
      case Table::young:
        EXPECT_EQ(db.calf2.get(kHerd, kHerdCalves), 1) << where;
        EXPECT_EQ(db.calf1.get(kHerd, kHerdCalves), 0) << where;
        for (int col = 1; col <= 7; ++col) calf[col] = db.calf2.get(3, db.calf2.column(col));
        break;
      case Table::older:
        EXPECT_EQ(db.calf2.get(kHerd, kHerdCalves), 0) << where;
        if (c.first_run) {
          EXPECT_EQ(db.calf1.get(kHerd, kHerdCalves), 1) << where;
          for (int col = 1; col <= 7; ++col) calf[col] = db.calf1.get(3, db.calf1.column(col));
        } else {
          // A later run's older calf waits for its insertion into calf1.
          EXPECT_EQ(db.calf1.get(kHerd, kHerdCalves), 0) << where;
          ASSERT_EQ(db.calf1_pending.size(), 3u) << where;
          ASSERT_EQ(db.calf1_pending[kHerd].size(), 1u) << where;
          calf = db.calf1_pending[kHerd][0];
        }
        break;
    }
    const std::array<std::int32_t, herd::kCalfColumns + 1> expected = {0, 2, kCow,  c.sex, 1,
                                                                       2, 2, birth, 0};
    EXPECT_EQ(calf, expected) << where;
  }
}

struct MarkerCase {
  int cow1, cow2;  // the cow's genotypes; the sire (row 2) is 1 and 1
  int sire1, sire2;
  int marker_draws;
};

// One first-run calving into calf2 draws 8 + 2 + 1 discarded + one per marker gene with a
// heterozygous parent, and the markers use the uniforms after the discarded one.
TEST(Calve, FirstRunYoungCalfMarkerDraws) {
  const MarkerCase cases[] = {
      {3, 1, 1, 3, 0},
      {2, 1, 1, 1, 1},
      {1, 2, 1, 1, 1},
      {2, 2, 2, 2, 2},
  };
  for (const MarkerCase& c : cases) {
    setup::Context ctx = record_context(true);
    ctx.seed = find_seed([](double s) { return uniform_at(s, 9) <= 0.5; });  // a female
    Database db;
    set_up_cow(db);
    db.dat(kCow, kGene1) = c.cow1;
    db.dat(kCow, kGene2) = c.cow2;
    db.dat(2, kGene1) = c.sire1;
    db.dat(2, kGene2) = c.sire2;
    db.dat(kCow, kLastEvent) = ctx.vdate - 30;
    const double seed0 = ctx.seed;
    dynamics::calve(db, ctx, kCow, kHerd);
    EXPECT_EQ(ctx.seed, advanced(seed0, 11 + c.marker_draws));
    if (c.cow1 == 2 && c.sire1 == 2) {
      // Heterozygous parents: 1 if u <= 0.25, 2 if u <= 0.75, else 3, with the twelfth uniform.
      const double u = uniform_at(seed0, 12);
      EXPECT_EQ(db.calf2.get(3, kCalfGene1), u <= 0.25 ? 1 : u <= 0.75 ? 2 : 3);
    }
  }
}

TEST(Calve, CalfNotKeptDrawsOnlyItsTwoUniforms) {
  setup::Context ctx = record_context(true);
  ctx.seed = find_seed([](double s) { return uniform_at(s, 9) <= 0.5; });  // a female
  Database db;
  set_up_cow(db);
  db.dat(kCow, kGene2) = 2;
  db.dat(2, kGene1) = 2;  // heterozygous parents would draw, were the calf kept
  db.dat(kCow, kLastEvent) = ctx.vdate - 500;
  const double seed0 = ctx.seed;
  dynamics::calve(db, ctx, kCow, kHerd);
  EXPECT_EQ(ctx.seed, advanced(seed0, 10));
  EXPECT_EQ(db.nrec, 1);
}

TEST(Calve, FirstRunCalvesAreAppendedHerdByHerd) {
  setup::Context ctx = record_context(true);
  ctx.par.cmort = 0;
  Database db;
  set_up_cow(db);
  db.dat(kCow, kGene1) = 3;
  db.dat(kCow, kGene2) = 3;
  for (int k = 0; k < 3; ++k) {
    // Born 20 days ago: a young calf of either sex.
    db.dat(kCow, kLastEvent) = ctx.vdate - 20 - k;
    dynamics::calve(db, ctx, kCow, k < 2 ? 1 : 2);
  }
  EXPECT_EQ(db.calf2.get(1, kHerdCalves), 2);
  EXPECT_EQ(db.calf2.get(2, kHerdCalves), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(db.calf2.get(3 + k, kCalfBirth), ctx.vdate - 20 - k);
  EXPECT_EQ(db.nrec, 3);
}

// A record value beyond what RECORDS.SYS holds (milk within +-99,999 kg) stops the run naming
// the files whose values lie far outside their meaning: here the cow's breeding value for milk
// (SIMVAL.SYS line 10), which makes the record 100,000 + 150.5 - 200 + 7000 + 50 + 22 kg.
TEST(Calve, RecordBeyondRecordsFileStops) {
  setup::Context ctx = record_context(false);
  Database db;
  set_up_cow(db);
  db.sim(kCow, herd::tbv(setup::kMilk)) += 100'000;
  db.dat(kCow, kLastEvent) = ctx.vdate - 20;
  try {
    dynamics::calve(db, ctx, kCow, kHerd);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("the milk yield of a lactation record of animal row 10 comes to 107", 0),
              0u)
        << what;
    const std::string tail =
        ", more than RECORDS.SYS can hold: the base means (PARAM.TXT line 7), the effects "
        "(EFFECTS.SYS) or the cow's values (SIMVAL.SYS line 10) lie far outside their meaning";
    ASSERT_GT(what.size(), tail.size());
    EXPECT_EQ(what.substr(what.size() - tail.size()), tail) << what;
  }
  EXPECT_TRUE(db.newrec.empty());
}

TEST(Calve, RecordTableCapacityStopsALaterRun) {
  setup::Context ctx = record_context(false);
  Database db;
  set_up_cow(db);
  db.dat(kCow, kLastEvent) = ctx.vdate - 20;
  db.nrec = kRecordRows - 1;
  dynamics::calve(db, ctx, kCow, kHerd);  // the last row
  ASSERT_EQ(db.newrec.size(), 1u);
  try {
    dynamics::calve(db, ctx, kCow, kHerd);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("record table"), std::string::npos) << what;
    EXPECT_NE(what.find("1000000"), std::string::npos) << what;
  }
}

TEST(Calve, CalfTableCapacityStops) {
  setup::Context ctx = record_context(false);
  Database db;
  set_up_cow(db);
  db.dat(kCow, kLastEvent) = ctx.vdate - 20;  // a young calf
  db.calf2_appended = kCalfRows - 2;          // the next calf would need row 100001
  try {
    dynamics::calve(db, ctx, kCow, kHerd);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("calf table"), std::string::npos) << what;
    EXPECT_NE(what.find("100000"), std::string::npos) << what;
  }
}

}  // namespace
