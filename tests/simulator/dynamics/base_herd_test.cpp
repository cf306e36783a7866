#include "simulator/dynamics/base_herd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/dynamics/calving.h"
#include "simulator/dynamics/reproduction.h"
#include "simulator/setup/traits.h"
#include "tests/simulator/dynamics/fixture.h"

namespace {

using dyntest::advanced;
using namespace herd;

int hw_literal(double f, double& seed) {
  const double u = rnd::unif(seed);
  if (f * f > u) return 1;
  if (1 - (1 - f) * (1 - f) > u) return 2;
  return 3;
}

// The generation step by step as the design states it, with plain arrays and the literal
// exchange passes; the breeding cycle and the calving are the routines tested on their own.
void generate_literally(Database& db, setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  const int nherds = p.nherds, nsire0 = p.nsire0, ncowh = p.ncowh, nheifh = p.nheifh;
  db.nsire = nsire0;
  for (int h = 1; h <= nherds; ++h) {
    rnd::Vec4 x = rnd::mvn(p.vph, ctx.seed);
    for (int t = 1; t <= setup::kTraits; ++t) db.sist(h, setup::trait(t)) = x[t];
  }
  for (int k = 1; k <= 2 * nherds; ++k) {
    rnd::Vec4 x = rnd::mvn(p.vth, ctx.seed);
    for (int t = 1; t <= setup::kTraits; ++t) db.sist(nherds + k, setup::trait(t)) = x[t];
  }
  for (int i = 1; i <= nsire0; ++i) {
    rnd::Vec4 x = rnd::mvn(p.vg, ctx.seed);
    for (int t = 1; t <= setup::kTraits; ++t) db.sim(i, tbv(t)) = x[t];
    db.dat(i, kHerd) = 0;
    db.dat(i, kId) = 900000 + i;
    db.dat(i, kIdCopy) = 900000 + i;
    db.dat(i, kGene1) = hw_literal(p.fkcn, ctx.seed);
    db.dat(i, kGene2) = hw_literal(p.fblg, ctx.seed);
    const int bu[] = {0, 0, db.dat(i, kId), i, 0, db.dat(i, kGene1), db.dat(i, kGene2)};
    for (int c = 1; c <= 6; ++c) db.bu(i, db.bu.column(c)) = bu[c];
  }
  db.nanim = nsire0;
  int k = 1;
  for (int h = 1; h <= nherds; ++h) {
    int r[101], s[101], b[101];
    for (int i = 1; i <= ncowh; ++i) {
      do {
        rnd::surv(p.wrho, p.wlam, r[i], s[i], ctx.seed);
        if (r[i] == s[i]) {
          rnd::surv1(p.wrho, p.wlam, 0, s[i], ctx.seed);
          r[i] = -1;
        }
      } while (s[i] - r[i] == 1);
      b[i] = setup::ageint(p.acyear, ctx.iyear, r[i] + 4, ctx.seed) + ctx.vdoy;
    }
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int i = 2; i <= ncowh; ++i)
        if (b[i] < b[i - 1]) {
          std::swap(r[i], r[i - 1]);
          std::swap(s[i], s[i - 1]);
          std::swap(b[i], b[i - 1]);
          exchanged = true;
        }
    }
    for (int i = 1; i <= ncowh; ++i) {
      db.nanim = db.nanim + 1;
      const int n = db.nanim;
      if (i <= ncowh - nheifh && i <= nheifh) {
        const double u = rnd::unif(ctx.seed);
        db.dat(n + ncowh - nheifh, kSire) = static_cast<int>(nsire0 * u) + 1;
        db.dat(n + ncowh - nheifh, kDam) = n;
      }
      if (i <= ncowh - nheifh) {
        rnd::Vec4 x = rnd::mvn(p.vg, ctx.seed);
        for (int t = 1; t <= setup::kTraits; ++t) db.sim(n, tbv(t)) = x[t];
        const bool positive = x[1] > 0 && x[2] > 0 && x[3] > 0 && x[4] > 0;
        if (positive && k <= nsire0 / 2) {
          for (int t = 1; t <= setup::kTraits; ++t) std::swap(db.sim(k, tbv(t)), db.sim(n, tbv(t)));
          k = k + 1;
        } else if (k > nsire0 / 3 && positive && x[1] > std::pow(p.vg[1][1], 0.5) / 2 &&
                   x[1] > db.sim(1, tbv(setup::kMilk))) {
          for (int t = 1; t <= setup::kTraits; ++t) std::swap(db.sim(1, tbv(t)), db.sim(n, tbv(t)));
        }
      } else {
        if (i <= ncowh - 2) {
          const double u = rnd::unif(ctx.seed);
          if (u > 0.5) std::swap(db.dat(n, kDam), db.dat(n + 2, kDam));
        }
        rnd::Mat4 m{};
        for (int a = 1; a <= 4; ++a)
          for (int c = 1; c <= 4; ++c) m[a][c] = 0.5 * p.vg[a][c];
        rnd::Vec4 x = rnd::mvn(m, ctx.seed);
        const int sire = db.dat(n, kSire), dam = db.dat(n, kDam);
        for (int t = 1; t <= setup::kTraits; ++t)
          db.sim(n, tbv(t)) = x[t] + (db.sim(sire, tbv(t)) + db.sim(dam, tbv(t))) / 2;
      }
      rnd::Vec4 pe = rnd::mvn(p.vpc, ctx.seed);
      for (int t = 1; t <= setup::kTraits; ++t) db.sim(n, herd::pe(t)) = pe[t];
      db.dat(n, kHerd) = h;
      db.dat(n, kId) = i;
      db.dat(n, kIdCopy) = i;
      db.dat(n, kParity) = r[i];
      db.dat(n, kExitParity) = s[i];
      if (i <= ncowh - nheifh) {
        db.dat(n, kSire) = 0;
        db.dat(n, kDam) = 0;
        db.dat(n, kGene1) = hw_literal(p.fkcn, ctx.seed);
        db.dat(n, kGene2) = hw_literal(p.fblg, ctx.seed);
      } else {
        const int sire = db.dat(n, kSire), dam = db.dat(n, kDam);
        db.dat(n, kGene1) = rnd::marker(db.dat(sire, kGene1), db.dat(dam, kGene1), ctx.seed);
        db.dat(n, kGene2) = rnd::marker(db.dat(sire, kGene2), db.dat(dam, kGene2), ctx.seed);
      }
      db.dat(n, kPeLevel) = 0;
      db.dat(n, kBirth) = b[i];
      db.dat(n, kLastEvent) = b[i] + 365;
      while (dynamics::first_run_cycle(db, ctx, n)) dynamics::calve(db, ctx, n, h);
      db.cow(1, herd_column(h)) = db.cow(1, herd_column(h)) + 1;
      db.cow(db.cow(1, herd_column(h)) + 2, herd_column(h)) = n;
      db.dat(n, kParity) = db.dat(n, kParity) + 1;
    }
  }
  db.nanim0 = db.nanim;
}

template <class T>
void expect_same_table(const T& a, const T& b, int rows, const std::string& name) {
  for (int r = 0; r <= rows; ++r)
    for (int c = 1; c <= T::columns; ++c)
      ASSERT_EQ(a.get(r, T::column(c)), b.get(r, T::column(c)))
          << name << " row " << r << " column " << c;
}

struct Shape {
  int nherds, nsire0, ncowh, nheifh;
  double cr;  // all three conception rates
};

TEST(BasePopulation, MatchesTheStepByStepGeneration) {
  const Shape shapes[] = {
      {3, 5, 30, 10, 0.5},   // daughters with dam exchanges; the first sires take cows' values
      {2, 1, 7, 0, 0.5},     // no daughters; sire 1 keeps the best cow's milk from the start
      {1, 2, 1, 0, 0.5},     // a herd of one female
      {2, 3, 10, 5, 0},      // half of the herd daughters; every conception at the fourth service
      {2, 4, 4, 2, 1},       // two daughters, neither with a female two positions further
      {3, 1, 100, 10, 0.5},  // full herds: females born on the same day, many exchanges
  };
  // Several streams per shape, so that the rarer branches (a base cow just above the milk
  // threshold of the second exchange rule, females born on the same day) are met.
  for (const Shape& sh : shapes)
    for (double seed : {4711.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}) {
      setup::Context fast_ctx = dyntest::class_context(sh.nherds, sh.nsire0, sh.ncowh, sh.nheifh);
      fast_ctx.par.cr1 = fast_ctx.par.cr2 = fast_ctx.par.cr3 = sh.cr;
      fast_ctx.seed = seed;
      setup::Context ref_ctx = fast_ctx;
      Database fast;
      Database ref;
      dynamics::generate_base_population(fast, fast_ctx);
      generate_literally(ref, ref_ctx);

      const std::string name = "shape " + std::to_string(sh.nherds) + "x" +
                               std::to_string(sh.ncowh) + " nheifh " + std::to_string(sh.nheifh);
      SCOPED_TRACE(name);
      EXPECT_EQ(fast_ctx.seed, ref_ctx.seed);
      EXPECT_EQ(fast.nanim, ref.nanim);
      EXPECT_EQ(fast.nanim0, ref.nanim0);
      EXPECT_EQ(fast.nrec, ref.nrec);
      EXPECT_EQ(fast.nsire, ref.nsire);
      expect_same_table(fast.dat, ref.dat, ref.nanim + 2, "dat");
      expect_same_table(fast.sim, ref.sim, ref.nanim + 2, "sim");
      expect_same_table(fast.sist, ref.sist, 3 * sh.nherds + 1, "sist");
      expect_same_table(fast.bu, ref.bu, sh.nsire0 + 1, "bu");
      expect_same_table(fast.rec, ref.rec, ref.nrec + 1, "rec");
      expect_same_table(fast.calf1, ref.calf1, ref.calf1.rows_allocated(), "calf1");
      expect_same_table(fast.calf2, ref.calf2, ref.calf2.rows_allocated(), "calf2");
      expect_same_table(fast.cow, ref.cow, kMaxCowsPerHerd + 2, "cow");
    }
}

// The animal rows, the pedigree of the daughters, the cow index, the records and calves, and
// every female pregnant at the virtual date.
TEST(BasePopulation, LayoutAndHistories) {
  const int nherds = 4, nsire0 = 6, ncowh = 25, nheifh = 8;
  setup::Context ctx = dyntest::class_context(nherds, nsire0, ncowh, nheifh);
  Database db;
  dynamics::generate_base_population(db, ctx);

  EXPECT_EQ(db.nsire, nsire0);
  EXPECT_EQ(db.nanim, nsire0 + nherds * ncowh);
  EXPECT_EQ(db.nanim0, db.nanim);
  for (int i = 1; i <= nsire0; ++i) {
    EXPECT_EQ(db.dat(i, kHerd), 0);
    EXPECT_EQ(db.dat(i, kId), 900000 + i);
    EXPECT_EQ(db.dat(i, kIdCopy), 900000 + i);
    EXPECT_EQ(db.bu(i, kBuId), 900000 + i);
    EXPECT_EQ(db.bu(i, kBuRow), i);
    EXPECT_EQ(db.bu(i, kBuGene1), db.dat(i, kGene1));
    EXPECT_EQ(db.bu(i, kBuGene2), db.dat(i, kGene2));
    for (int t = 1; t <= setup::kTraits; ++t) EXPECT_EQ(db.sim(i, pe(t)), 0.0);
  }

  std::vector<int> records_of(db.nanim + 1, 0);
  for (int r = 1; r <= db.nrec; ++r) {
    const int cow = db.rec(r, kRecCow);
    ASSERT_GT(cow, nsire0);
    ASSERT_LE(cow, db.nanim);
    if (r > 1) {
      EXPECT_LE(db.rec(r - 1, kRecCow), cow) << "records sorted by cow row";
    }
    EXPECT_EQ(db.rec(r, kRecHerd), db.dat(cow, kHerd));
    EXPECT_TRUE(db.rec(r, kRecYear) == 1 || db.rec(r, kRecYear) == 2);
    ++records_of[cow];
  }

  for (int h = 1; h <= nherds; ++h) {
    const int first = nsire0 + (h - 1) * ncowh + 1;
    EXPECT_EQ(db.cow(1, herd_column(h)), ncowh);
    std::set<int> dams;
    for (int i = 1; i <= ncowh; ++i) {
      const int n = first + i - 1;
      SCOPED_TRACE("herd " + std::to_string(h) + " female " + std::to_string(i));
      EXPECT_EQ(db.cow(i + 2, herd_column(h)), n);
      EXPECT_EQ(db.dat(n, kHerd), h);
      EXPECT_EQ(db.dat(n, kId), i);
      EXPECT_EQ(db.dat(n, kIdCopy), i);
      if (i > 1) {
        EXPECT_LE(db.dat(n - 1, kBirth), db.dat(n, kBirth)) << "oldest first";
      }
      EXPECT_GE(db.dat(n, kParity), 0);
      EXPECT_GT(db.dat(n, kExitParity), db.dat(n, kParity)) << "she leaves after this year";
      if (i <= ncowh - nheifh) {
        EXPECT_EQ(db.dat(n, kSire), 0);
        EXPECT_EQ(db.dat(n, kDam), 0);
      } else {
        EXPECT_GE(db.dat(n, kSire), 1);
        EXPECT_LE(db.dat(n, kSire), nsire0);
        // The dams are the herd's first nheifh cows, each dam of one daughter.
        EXPECT_GE(db.dat(n, kDam), first);
        EXPECT_LT(db.dat(n, kDam), first + nheifh);
        dams.insert(db.dat(n, kDam));
      }
      // Pregnant at the virtual date by a base AI sire.
      EXPECT_GE(db.dat(n, kService), 1);
      EXPECT_LE(db.dat(n, kService), 4);
      EXPECT_GE(db.dat(n, kLastEvent) + 275, ctx.vdate);
      EXPECT_GE(db.dat(n, kServiceSire), 1);
      EXPECT_LE(db.dat(n, kServiceSire), nsire0);
      // Her first service came 425 days after birth; each calving adds at least 335 days.
      const int span = db.dat(n, kLastEvent) - db.dat(n, kBirth);
      EXPECT_GE(span, 425 + 335 * records_of[n]);
      EXPECT_LE(span, 425 + 63 + 398 * records_of[n]);
    }
    EXPECT_EQ(static_cast<int>(dams.size()), nheifh);
  }

  for (auto* table : {&db.calf1, &db.calf2}) {
    int r = nherds;
    for (int h = 1; h <= nherds; ++h)
      for (int k = 0; k < table->get(h, kHerdCalves); ++k) {
        ++r;
        const int dam = table->get(r, kCalfDam);
        EXPECT_EQ(db.dat(dam, kHerd), h);
        EXPECT_GE(table->get(r, kCalfSire), 1);
        EXPECT_LE(table->get(r, kCalfSire), nsire0);
        const int age = ctx.vdate - table->get(r, kCalfBirth);
        const int sex = table->get(r, kCalfSex);
        if (table == &db.calf2)
          EXPECT_LE(age, sex == 1 ? 239 : 59);
        else
          EXPECT_TRUE(sex == 1 ? age > 239 && age <= 610 : age > 59 && age <= 425);
      }
    EXPECT_EQ(table->get(r + 1, kCalfDam), 0) << "no calf row beyond the counts";
  }
}

// With one AI sire the first exchange rule never applies (1 / 2 = 0) and the second one from
// the first base cow on: sire 1 ends with a milk value at least that of every base cow above
// zero in all four traits and above half the genetic standard deviation in milk.
TEST(BasePopulation, OneSireKeepsTheBestCowsMilk) {
  setup::Context ctx = dyntest::class_context(5, 1, 40, 0);
  Database db;
  dynamics::generate_base_population(db, ctx);
  const double half_sd = std::sqrt(ctx.par.vg[1][1]) / 2;
  int candidates = 0;
  for (int n = 2; n <= db.nanim; ++n) {
    bool positive = true;
    for (int t = 1; t <= setup::kTraits; ++t) positive = positive && db.sim(n, tbv(t)) > 0;
    if (positive && db.sim(n, tbv(setup::kMilk)) > half_sd) {
      ++candidates;
      EXPECT_LE(db.sim(n, tbv(setup::kMilk)), db.sim(1, tbv(setup::kMilk))) << "row " << n;
    }
  }
  EXPECT_GT(candidates, 0);
  for (int t = 1; t <= setup::kTraits; ++t) EXPECT_GT(db.sim(1, tbv(t)), 0);
}

// With four sires the first two take base cows' values (4 / 2 = 2); sires 3 and 4 keep their
// own draws, which come after the 24 uniforms per herd of the herd and herd-year effects and
// the ten of each earlier sire.
TEST(BasePopulation, FirstHalfOfTheSiresTakeCowsValues) {
  const int nherds = 3;
  setup::Context ctx = dyntest::class_context(nherds, 4, 40, 10);
  const double seed0 = ctx.seed;
  Database db;
  dynamics::generate_base_population(db, ctx);
  for (int i = 1; i <= 4; ++i) {
    double seed = advanced(seed0, 24 * nherds + 10 * (i - 1));
    const rnd::Vec4 own = rnd::mvn(ctx.par.vg, seed);
    bool kept = true;
    for (int t = 1; t <= setup::kTraits; ++t) kept = kept && db.sim(i, tbv(t)) == own[t];
    EXPECT_EQ(kept, i > 2) << "sire " << i;
    for (int t = 1; t <= setup::kTraits && i <= 2; ++t)
      EXPECT_GT(db.sim(i, tbv(t)), 0) << "sire " << i;
  }
}

// A base population beyond the animal table (PARAM.TXT's limits allow at most 1,000 AI sires
// and 500 herds of 100) is an internal error, before anything is drawn: 960,000 AI sires and
// 500 x 100 females need 1,010,000 rows.
TEST(BasePopulation, BeyondTheAnimalTableIsAnInternalError) {
  setup::Context ctx = dyntest::class_context(500, 960000, 100, 0);
  const double seed0 = ctx.seed;
  Database db;
  try {
    dynamics::generate_base_population(db, ctx);
    FAIL() << "no internal error";
  } catch (const common::InternalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "internal error: the animal table would need 1010000 rows for the base population, "
              "beyond its capacity of 1000000 rows");
  }
  EXPECT_EQ(ctx.seed, seed0);
}

// Weibull settings that put every productive life in class 0 (S(1) = exp(-36.5^1.5), zero in
// double precision) make every pair of classes a redraw: the generation gives up after 10,000
// draws for the first female, naming the lines of PARAM.TXT, instead of looping for ever.
TEST(BasePopulation, AProductiveLifeThatIsNeverKeptStops) {
  setup::Context ctx = dyntest::class_context(1, 3, 5, 0);
  ctx.par.wlam = 0.1;
  Database db;
  try {
    dynamics::generate_base_population(db, ctx);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    EXPECT_EQ(std::string(e.what()).rfind("PARAM.TXT, lines 34-35: no productive life was kept "
                                          "in 10000 draws for a female of the base herd",
                                          0),
              0u)
        << e.what();
  }
}

struct Moments {
  double n = 0, sum = 0, sum2 = 0;
  void add(double x) {
    n += 1;
    sum += x;
    sum2 += x * x;
  }
  double mean() const { return sum / n; }
  double variance() const { return (sum2 - sum * sum / n) / (n - 1); }
};

// A large class (fixed seed). Tolerances are five standard errors of sampling theory, so the
// tests fail with a probability below one in a million for a correct model.
class LargeClass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ctx_ = new setup::Context(dyntest::class_context(200, 50, 100, 20));
    db_ = new Database;
    dynamics::generate_base_population(*db_, *ctx_);
  }
  static void TearDownTestSuite() {
    delete db_;
    delete ctx_;
  }
  static setup::Context* ctx_;
  static Database* db_;
};
setup::Context* LargeClass::ctx_ = nullptr;
Database* LargeClass::db_ = nullptr;

// Base cows (no recorded dam) carry unselected draws from vg: mean 0 and variance vg(t,t).
// The few exchanged with the AI sires (25 of 16,000) move the mean by far less than the
// tolerance.
TEST_F(LargeClass, BaseCowBreedingValuesFollowTheGeneticCovariance) {
  const Database& db = *db_;
  for (int t = 1; t <= setup::kTraits; ++t) {
    Moments m;
    for (int n = ctx_->par.nsire0 + 1; n <= db.nanim; ++n)
      if (db.dat.get(n, kDam) == 0) m.add(db.sim.get(n, tbv(t)));
    ASSERT_EQ(m.n, 200 * 80);
    const double v = ctx_->par.vg[t][t];
    EXPECT_NEAR(m.mean(), 0.0, 5 * std::sqrt(v / m.n)) << "trait " << t;
    // The sample variance of n normal draws has relative standard error sqrt(2 / (n - 1)).
    EXPECT_NEAR(m.variance() / v, 1.0, 5 * std::sqrt(2 / (m.n - 1))) << "trait " << t;
  }
}

// A base cow's completed first lactation is the base mean plus her herd, herd-year and marker
// effects plus breeding value, permanent and temporary environment (mean 0, variance the sum
// of vg, vpc and vtc). The rest after taking off the fixed parts has mean 0, that variance, and
// no regression on the herd, herd-year or marker effect: a wrong sign, a missing or doubled
// effect, or a wrong herd-year row shows in one of them.
TEST_F(LargeClass, FirstLactationMilkCarriesTheModelsEffects) {
  const Database& db = *db_;
  const setup::Params& p = ctx_->par;
  const int nherds = p.nherds;
  for (int t : {1, 2}) {
    Moments e, herd, year, marker;
    double herd_e = 0, year_e = 0, marker_e = 0;
    std::vector<double> es, hs, ys, gs;
    int last_cow = 0;
    for (int r = 1; r <= db.nrec; ++r) {
      const int cow = db.rec.get(r, kRecCow);
      if (cow == last_cow) continue;  // not her first lactation
      last_cow = cow;
      if (db.dat.get(cow, kDam) != 0 || db.rec.get(r, kRecComplete) != 1) continue;
      const int h = db.rec.get(r, kRecHerd);
      const double hy = db.sist.get(db.rec.get(r, kRecYear) * nherds + h, setup::trait(t));
      const double g = setup::allele1_copies(db.dat.get(cow, kGene1)) * p.emk[1][t] +
                       setup::allele1_copies(db.dat.get(cow, kGene2)) * p.emk[2][t];
      // Truncation toward zero takes half a unit on average off a positive value.
      const double rest =
          db.rec.get(r, rec_trait(t)) + 0.5 - p.bmean[t] - db.sist.get(h, setup::trait(t)) - hy - g;
      e.add(rest);
      herd.add(db.sist.get(h, setup::trait(t)));
      year.add(hy);
      marker.add(g);
      es.push_back(rest);
      hs.push_back(db.sist.get(h, setup::trait(t)));
      ys.push_back(hy);
      gs.push_back(g);
    }
    ASSERT_GT(e.n, 10000);
    const double v = p.vg[t][t] + p.vpc[t][t] + p.vtc[t][t];
    EXPECT_NEAR(e.mean(), 0.0, 5 * std::sqrt(v / e.n)) << "trait " << t;
    EXPECT_NEAR(e.variance() / v, 1.0, 5 * std::sqrt(2 / (e.n - 1))) << "trait " << t;
    for (std::size_t k = 0; k < es.size(); ++k) {
      herd_e += (hs[k] - herd.mean()) * es[k];
      year_e += (ys[k] - year.mean()) * es[k];
      marker_e += (gs[k] - marker.mean()) * es[k];
    }
    // Slope of the rest on each effect; its standard error is sd(rest) / (sd(effect) sqrt(n)).
    auto check_slope = [&](double cross, const Moments& x, const char* what) {
      const double sxx = x.variance() * (x.n - 1);
      const double slope = cross / sxx;
      EXPECT_NEAR(slope, 0.0, 5 * std::sqrt(v / sxx)) << what << ", trait " << t;
    };
    check_slope(herd_e, herd, "herd effect");
    check_slope(year_e, year, "herd-year effect");
    check_slope(marker_e, marker, "marker effect");
  }
}

}  // namespace
