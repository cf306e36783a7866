#include "simulator/genetics/evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/simulator/genetics/evaluation_reference.h"
#include "tests/simulator/genetics/random_population.h"

namespace {

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

int solution_rows(const herd::Database& db, const setup::Context& ctx) {
  int npe = 0;  // changes of cow among the complete records
  for (int r = 1, prev = 0; r <= db.nrec; ++r)
    if (db.rec.get(r, herd::kRecComplete) == 1 && db.rec.get(r, herd::kRecCow) != prev) {
      ++npe;
      prev = db.rec.get(r, herd::kRecCow);
    }
  return db.nanim + (ctx.iyear + 2) * ctx.par.nherds + 3 + npe;
}

void expect_same_solutions(const herd::Database& fast, const herd::Database& slow, int rows) {
  int mismatches = 0;
  for (int r = 1; r <= rows && mismatches < 5; ++r)
    for (int t = 1; t <= setup::kTraits; ++t)
      if (bits(fast.sol.get(r, setup::trait(t))) != bits(slow.sol.get(r, setup::trait(t)))) {
        ++mismatches;
        ADD_FAILURE() << "sol row " << r << " trait " << t << ": fast "
                      << fast.sol.get(r, setup::trait(t)) << ", literal "
                      << slow.sol.get(r, setup::trait(t));
      }
}

// The fast evaluation against the literal full-rescan iteration, on one thread and on two: the
// same iteration count and counter lines, every solution and every level in dat column 10 the
// same, to the bit. Records are held in 16 bytes when each trait's values span at most 65,535,
// in 24 otherwise: cases with negative values, and with a spread one beyond that.
TEST(Evaluation, MatchesTheLiteralIterationOnRandomPopulations) {
  struct Case {
    unsigned seed;
    int nanim, nherds, iyear;
    bool zero_permanent_fat;  // vpc(2,2) = 0
    bool cow_met_again;       // a complete record of the first cow again at the table's end
    int milk_shift;           // added to every milk value
    int milk_spread;          // the first complete record's milk set this far above the lowest
  };
  const Case cases[] = {
      {1, 700, 3, 1, false, false, 0, 0},
      {2, 600, 4, 3, false, false, 0, 0},
      {3, 500, 2, 5, true, false, 0, 0},
      {4, 600, 3, 2, false, true, 0, 0},
      {5, 500, 3, 2, false, false, -40'000, 65'535},  // narrow: negative, the widest span
      {6, 500, 3, 2, false, false, -40'000, 65'536},  // wide
  };
  for (const Case& c : cases)
    for (int threads : {1, 2}) {
      SCOPED_TRACE("seed " + std::to_string(c.seed) + ", threads " + std::to_string(threads));
      herd::Database db;
      fixture::random_population(db, c.nanim, c.nherds, c.iyear, c.seed);
      setup::Context ctx = fixture::evaluation_context(c.nherds, c.iyear);
      ctx.threads = threads;
      if (c.zero_permanent_fat) ctx.par.vpc[2][2] = 0.0;
      if (c.cow_met_again) {  // her first level and her last lie in different halves of the levels
        const int r = ++db.nrec;
        db.rec(r, herd::kRecCow) = db.rec.get(1, herd::kRecCow);
        db.rec(r, herd::kRecHerd) = 1;
        db.rec(r, herd::kRecYear) = c.iyear + 1;
        db.rec(r, herd::kRecMilk) = 9000;
        db.rec(r, herd::kRecFat) = 400;
        db.rec(r, herd::kRecProt) = 300;
        db.rec(r, herd::kRecScc) = 200;
        db.rec(r, herd::kRecComplete) = 1;
        db.rec(1, herd::kRecComplete) = 1;
      }
      if (c.milk_shift != 0 || c.milk_spread != 0) {
        int lowest = 0, first = 0;  // the lowest of the others
        for (int r = 1; r <= db.nrec; ++r) {
          if (db.rec.get(r, herd::kRecComplete) != 1) continue;
          db.rec(r, herd::kRecMilk) += c.milk_shift;
          const int v = db.rec.get(r, herd::kRecMilk);
          if (first != 0 && (lowest == 0 || v < lowest)) lowest = v;
          if (first == 0) first = r;
        }
        ASSERT_LT(lowest, 0);
        db.rec(first, herd::kRecMilk) = lowest + c.milk_spread;
      }
      herd::Database slow = db;
      std::ostringstream fast_console, slow_console;
      const int count = genetics::evaluate(db, ctx, fast_console);
      const int slow_count = reference::evaluate(slow, ctx, slow_console);
      EXPECT_EQ(count, slow_count);
      EXPECT_GT(count, 11);  // the stopping rule, not the floor, ended it
      EXPECT_EQ(fast_console.str(), slow_console.str());
      expect_same_solutions(db, slow, solution_rows(slow, ctx));
      for (int a = 1; a <= db.nanim; ++a)
        ASSERT_EQ(db.dat.get(a, herd::kPeLevel), slow.dat.get(a, herd::kPeLevel)) << "row " << a;

      // The first year's herd-year solutions are exactly +0.
      for (int h = 1; h <= c.nherds; ++h)
        for (int t = 1; t <= setup::kTraits; ++t)
          EXPECT_EQ(bits(db.sol.get(db.nanim + c.nherds + h, setup::trait(t))), 0u) << "herd " << h;
      if (c.zero_permanent_fat) {
        const int pe_base = db.nanim + (c.iyear + 2) * c.nherds + 3;
        for (int r = pe_base + 1; r <= solution_rows(db, ctx); ++r) {
          EXPECT_EQ(bits(db.sol.get(r, setup::kFat)), 0u) << "row " << r;
          EXPECT_NE(db.sol.get(r, setup::kMilk), 0.0) << "row " << r;
        }
        for (int r = 1; r <= solution_rows(db, ctx); ++r)
          for (int t = 1; t <= setup::kTraits; ++t)
            ASSERT_FALSE(std::isnan(db.sol.get(r, setup::trait(t)))) << "row " << r;
      }
    }
}

// The counter lines are the free-form integer: 12 columns, right-justified. On one thread and on
// two.
TEST(Evaluation, NoCompleteRecordStopsAfterElevenIterationsAtZero) {
  for (int threads : {1, 2}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    herd::Database db;
    fixture::random_population(db, 300, 3, 2, 9);
    for (int r = 1; r <= db.nrec; ++r) db.rec(r, herd::kRecComplete) = 0;
    const herd::Database before = db;
    setup::Context ctx = fixture::evaluation_context(3, 2);
    ctx.threads = threads;
    std::ostringstream console;
    EXPECT_EQ(genetics::evaluate(db, ctx, console), 11);
    std::string want;
    for (int i = 1; i <= 11; ++i)
      want += std::string(i < 10 ? 11 : 10, ' ') + std::to_string(i) + "\n";
    EXPECT_EQ(console.str(), want);
    const int fixed = db.nanim + 4 * 3;  // nhy = (iyear + 2) x nherds
    for (int r = 1; r <= fixed; ++r)
      for (int t = 1; t <= setup::kTraits; ++t)
        ASSERT_EQ(db.sol.get(r, setup::trait(t)), 0.0) << "row " << r;
    for (int t = 1; t <= setup::kTraits; ++t) {
      EXPECT_EQ(db.sol.get(fixed + 1, setup::trait(t)), ctx.par.inbdep[t]);
      EXPECT_EQ(db.sol.get(fixed + 2, setup::trait(t)), ctx.par.emk[1][t]);
      EXPECT_EQ(db.sol.get(fixed + 3, setup::trait(t)), ctx.par.emk[2][t]);
    }
    for (int a = 1; a <= db.nanim; ++a)  // no cow has a level: dat column 10 keeps its contents
      ASSERT_EQ(db.dat.get(a, herd::kPeLevel), before.dat.get(a, herd::kPeLevel));
  }
}

// An animal without progeny and records: its equation is alpha delta (s + d) / 2 over alpha
// delta, the mean of its parents' solutions after the last iteration (to rounding).
TEST(Evaluation, YoungBullGetsItsParentAverage) {
  herd::Database db;
  fixture::random_population(db, 600, 3, 2, 4);
  const int bull = db.nanim + 1;
  const int s = 5, d = db.nanim - 1;  // a much-used sire and a recent dam
  db.dat(bull, herd::kSire) = s;
  db.dat(bull, herd::kDam) = d;
  db.nanim = bull;
  genetics::relationship_pass(db, db.nanim);
  const setup::Context ctx = fixture::evaluation_context(3, 2);
  std::ostringstream console;
  genetics::evaluate(db, ctx, console);
  for (int t = 1; t <= setup::kTraits; ++t) {
    const double pa = (db.sol.get(s, setup::trait(t)) + db.sol.get(d, setup::trait(t))) / 2;
    EXPECT_NE(pa, 0.0);
    EXPECT_NEAR(db.sol.get(bull, setup::trait(t)), pa, 1e-12 * std::abs(pa)) << "trait " << t;
  }
}

// Levels left in dat column 10 by an earlier run (here pointing at fixed rows, herd rows or
// nowhere) change nothing; afterwards every cow with complete records holds this run's level.
TEST(Evaluation, LevelsLeftByAnEarlierRunAreNeverRead) {
  herd::Database stale;
  fixture::random_population(stale, 500, 2, 2, 11);
  herd::Database clean = stale;
  for (int a = 1; a <= clean.nanim; ++a) clean.dat(a, herd::kPeLevel) = 0;
  const herd::Database before = stale;
  const setup::Context ctx = fixture::evaluation_context(2, 2);
  std::ostringstream c1, c2;
  EXPECT_EQ(genetics::evaluate(stale, ctx, c1), genetics::evaluate(clean, ctx, c2));
  expect_same_solutions(stale, clean, solution_rows(clean, ctx));
  // Cows with complete records get 1, 2, ... in record order; others keep what they had.
  int p = 0, prev = 0;
  std::vector<int> want(stale.nanim + 1, -1);
  for (int r = 1; r <= stale.nrec; ++r) {
    if (stale.rec.get(r, herd::kRecComplete) != 1) continue;
    const int c = stale.rec.get(r, herd::kRecCow);
    if (c != prev) want[c] = ++p;
    prev = c;
  }
  ASSERT_GT(p, 100);
  for (int a = 1; a <= stale.nanim; ++a)
    ASSERT_EQ(stale.dat.get(a, herd::kPeLevel),
              want[a] > 0 ? want[a] : before.dat.get(a, herd::kPeLevel))
        << "row " << a;
}

// A state the run itself makes and its loaders check (a pedigree covering every animal row, the
// records' cows, herds and years within the tables) that does not hold is an internal error
// naming what broke, never a refusal of a file; nothing is printed.
TEST(Evaluation, ABrokenTableStateIsAnInternalError) {
  constexpr int kAnimals = 300, kHerds = 3, kYear = 2;
  struct Case {
    const char* name;
    int pedigree_rows;       // the pedigree handed to the evaluation
    herd::RecColumn column;  // of the first complete record, set to `value`
    int value;
    std::string message;  // after "internal error: the record table's row R names " for records
  };
  const Case cases[] = {
      {"short pedigree", kAnimals - 1, herd::kRecCow, 0,
       "the evaluation was given a pedigree of 299 rows for 300 animals"},
      {"long pedigree", kAnimals + 1, herd::kRecCow, 0,
       "the evaluation was given a pedigree of 301 rows for 300 animals"},
      {"no cow", kAnimals, herd::kRecCow, 0, "animal row 0, which is not in the animal table"},
      {"cow beyond the table", kAnimals, herd::kRecCow, kAnimals + 1,
       "animal row 301, which is not in the animal table"},
      {"herd 0", kAnimals, herd::kRecHerd, 0, "herd 0 in year "},
      {"herd beyond the class", kAnimals, herd::kRecHerd, kHerds + 1, "herd 4 in year "},
      // The evaluation's herd-years are those of years 1 .. iyear + 1.
      {"year beyond the run", kAnimals, herd::kRecYear, kYear + 2, " in year 4, outside this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    herd::Database db;
    fixture::random_population(db, kAnimals, kHerds, kYear, 7);
    const setup::Context ctx = fixture::evaluation_context(kHerds, kYear);
    int first = 1;
    while (db.rec.get(first, herd::kRecComplete) != 1) ++first;
    std::string expected = "internal error: " + c.message;
    if (c.pedigree_rows == kAnimals) {
      db.rec(first, c.column) = c.value;
      expected = "internal error: the record table's row " + std::to_string(first) + " names ";
    }
    // A longer pedigree: the animal table read one row further (a base animal's row).
    const genetics::Pedigree pedigree = genetics::read_pedigree(db, c.pedigree_rows);
    std::ostringstream console;
    try {
      genetics::evaluate(db, ctx, pedigree, console);
      ADD_FAILURE() << "no internal error";
    } catch (const common::InternalError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(expected, 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
    EXPECT_EQ(console.str(), "");
  }
}

TEST(Evaluation, SolutionTableBeyondItsCapacityStops) {
  herd::Database db;
  db.nanim = 999'000;
  const setup::Context ctx = fixture::evaluation_context(500, 1);  // 1,500 herd and herd-year rows
  std::ostringstream console;
  try {
    genetics::evaluate(db, ctx, console);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("solution table"), std::string::npos) << what;
    EXPECT_NE(what.find("1000000"), std::string::npos) << what;
  }
  EXPECT_EQ(console.str(), "");
}

}  // namespace

// Records simulated from the model itself (herd, herd-year, true breeding value down the
// pedigree, permanent and temporary environment, marker and inbreeding effects): the evaluation
// must recover the herds and rank the cows by their true values. A wrong sign or a misplaced
// effect (the marker effects here are larger than the genetic standard deviation) would pull the
// correlation far down.
TEST(Evaluation, RecoversSimulatedBreedingValuesAndHerds) {
  const int nherds = 5, iyear = 3;
  herd::Database db;
  fixture::random_pedigree(db, 3000, 60, 21, false);
  genetics::relationship_pass(db, db.nanim);
  setup::Context ctx = fixture::evaluation_context(nherds, iyear);
  ctx.par.emk[1][1] = 1500;
  ctx.par.emk[2][1] = -1000;
  ctx.par.inbdep[1] = -3000;
  const double vg = ctx.par.vg[1][1], vpc = ctx.par.vpc[1][1], vtc = ctx.par.vtc[1][1];
  const double mu = 6000, vh = 600 * 600, vhy = 300 * 300;

  std::mt19937 gen(77);
  std::normal_distribution<double> z(0.0, 1.0);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  std::vector<double> herd_eff(nherds + 1), hy_eff((iyear + 2) * nherds + 1, 0.0);
  for (int h = 1; h <= nherds; ++h) herd_eff[h] = std::sqrt(vh) * z(gen);
  for (int y = 2; y <= iyear + 1; ++y)
    for (int h = 1; h <= nherds; ++h) hy_eff[y * nherds + h] = std::sqrt(vhy) * z(gen);
  std::vector<double> tbv(db.nanim + 1, 0.0);
  std::vector<int> records_of(db.nanim + 1, 0);
  for (int a = 1; a <= db.nanim; ++a) {
    const int s = db.dat.get(a, herd::kSire), d = db.dat.get(a, herd::kDam);
    const double l = db.sim.get(a, herd::kMendelFactor);
    tbv[a] = (s > 0 ? (tbv[s] + tbv[d]) / 2 : 0.0) + l * std::sqrt(vg) * z(gen);
    db.dat(a, herd::kGene1) = pick(1, 3);
    db.dat(a, herd::kGene2) = pick(1, 3);
    if (pick(0, 9) < 6) {
      const int h = pick(1, nherds), n = pick(1, 4), y0 = pick(1, iyear + 1);
      const double pe = std::sqrt(vpc) * z(gen);
      const int g1 = db.dat.get(a, herd::kGene1), g2 = db.dat.get(a, herd::kGene2);
      const double markers = ctx.par.emk[1][1] * (g1 == 1   ? 2
                                                  : g1 == 2 ? 1
                                                            : 0) +
                             ctx.par.emk[2][1] * (g2 == 1   ? 2
                                                  : g2 == 2 ? 1
                                                            : 0);
      const double f = db.sim.get(a, herd::kDiagA) - 1;
      for (int j = 0; j < n; ++j) {
        const int y = std::min(y0 + j, iyear + 1);
        const double milk = mu + herd_eff[h] + hy_eff[y * nherds + h] + tbv[a] + pe +
                            std::sqrt(vtc) * z(gen) + markers - ctx.par.inbdep[1] * f;
        const int r = ++db.nrec;
        db.rec(r, herd::kRecCow) = a;
        db.rec(r, herd::kRecHerd) = h;
        db.rec(r, herd::kRecYear) = y;
        db.rec(r, herd::kRecMilk) = static_cast<int>(milk);
        db.rec(r, herd::kRecComplete) = 1;
        ++records_of[a];
      }
    }
  }
  std::ostringstream console;
  genetics::evaluate(db, ctx, console);

  // Correlation of estimated and true breeding values of the cows with records. Their expected
  // accuracy is about 0.7 (2.5 records each at a heritability of 0.27, plus relatives); with
  // some 1,800 cows the standard error of the correlation is about 0.012.
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int a = 1; a <= db.nanim; ++a) {
    if (records_of[a] == 0) continue;
    const double x = db.sol.get(a, setup::kMilk), y = tbv[a];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double corr = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
  EXPECT_GT(corr, 0.6);

  // The herd-years of later years absorb their records, so a herd's solution rests on its
  // first-year records: mean + herd effect + their mean of (true - estimated) breeding value,
  // up to the permanent and temporary environments: four standard errors of that mean.
  for (int h = 1; h <= nherds; ++h) {
    double gap = 0;
    int n1 = 0;
    for (int r = 1; r <= db.nrec; ++r)
      if (db.rec.get(r, herd::kRecHerd) == h && db.rec.get(r, herd::kRecYear) == 1) {
        const int c = db.rec.get(r, herd::kRecCow);
        gap += tbv[c] - db.sol.get(c, setup::kMilk);
        ++n1;
      }
    ASSERT_GT(n1, 30);
    const double se = std::sqrt((vtc + vpc) / n1);
    EXPECT_NEAR(db.sol.get(db.nanim + h, setup::kMilk), mu + herd_eff[h] + gap / n1, 4 * se)
        << "herd " << h;
  }
}
