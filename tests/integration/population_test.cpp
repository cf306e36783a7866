// Ten years of the example class, 10 herds of 50 females, with every cow and heifer of every herd
// mated each year: once to the AI sire with the highest PTA for milk ("best") and once to AI sires
// drawn at random ("random"). Over the ten years the herds keep a sensible size, inbreeding rises
// slowly under random use of the sires, selection on PTA gives a clearly steeper genetic trend for
// milk than random use, and the cows' evaluations follow their true breeding values.
//
// These are statistical checks of the whole model: they catch a wrong sign, a lost relationship or
// a misplaced effect that exact tests of single routines cannot. Each threshold sits several
// standard deviations of the between-class variation away from the model's expectation, so a
// correct simulator fails it extremely rarely whatever its random draws; the figures quoted for
// the spread come from 24 classes that differ only in their seed (10 years, both schemes).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

namespace {

constexpr int kHerds = 10;
constexpr int kCows = 50;   // females per herd in the first year
constexpr int kYoung = 12;  // of which young females with recorded parents
constexpr int kYears = 10;

// The example class (seed 12345) and a replicate that differs only in its seed. The selection
// response depends much on which sire happens to lead the PTA ranking; two independent classes
// halve the variance of that luck (run time: about 1.7 s per class and scheme).
const std::vector<std::string> kSeeds = {"12345", "54321"};

// What ten years of one class under one mating scheme leave behind.
struct Population {
  std::string failure;                    // why the chain stopped; empty when it ran through
  std::vector<std::vector<double>> evol;  // EVOL.SYS, one line per herd and year, year-major
  std::vector<double> pta_milk;           // last year's cows: CENSUS.SYS PTA for milk ...
  std::vector<double> true_milk;          // ... and true breeding value (SIMVAL.SYS column 1)

  // EVOL.SYS column `col` of herd `h` in year `y`.
  double trend_line(int y, int h, int col) const { return evol[(y - 1) * kHerds + h - 1][col - 1]; }
};

std::vector<double> reals(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// Joins last year's cows in CENSUS.SYS to their animal rows (herd and ID, PEDIGREE.SYS columns 1
// and 2, are unique for a cow) and so to their true breeding values in SIMVAL.SYS. Yearling
// heifers (cohort = the last year) are not yet in the animal table and are left out.
void join_cows(const ClassDir& d, Population& p) {
  std::map<std::pair<long, long>, int> rows;  // (herd, ID) -> animal row; -1 when not unique
  const auto pedigree = lines_of(d.get("PEDIGREE.SYS"));
  for (std::size_t a = 0; a < pedigree.size(); ++a) {
    const auto f = numbers(pedigree[a]);
    auto [it, fresh] = rows.emplace(std::make_pair(f[0], f[1]), static_cast<int>(a));
    if (!fresh) it->second = -1;
  }
  const auto simval = lines_of(d.get("SIMVAL.SYS"));
  for (const auto& line : lines_of(d.get("CENSUS.SYS"))) {
    if (line.substr(16, 3) != " F ") continue;
    const long cohort = std::stol(line.substr(0, 3));
    const long herd = std::stol(line.substr(3, 5)), id = std::stol(line.substr(8, 8));
    if (cohort == kYears) continue;
    const auto it = rows.find({herd, id});
    if (it == rows.end() || it->second < 0) continue;
    p.pta_milk.push_back(std::stod(line.substr(35, 8)));
    p.true_milk.push_back(reals(simval[it->second])[0]);
  }
}

Population simulate(const std::string& scheme, const std::string& seed) {
  Population p;
  ClassDir d;
  d.put("PARAM.TXT", small_class(kHerds, kCows, kYoung, seed));
  for (int year = 1; year <= kYears; ++year) {
    if (year > 1) {
      const auto m = d.run("kalvo-decisions", scheme + " " + seed);
      if (m.status != 0) {
        p.failure = "kalvo-decisions, year " + std::to_string(year) + ": " + m.err;
        return p;
      }
    }
    const auto r = d.run("kalvo");
    if (r.status != 0) {
      p.failure = "kalvo, year " + std::to_string(year) + ": " + r.err;
      return p;
    }
  }
  for (const auto& line : lines_of(d.get("EVOL.SYS"))) p.evol.push_back(reals(line));
  join_cows(d, p);
  return p;
}

// Each class and scheme is simulated once per test program and shared by the tests.
const Population& population(const std::string& scheme, const std::string& seed) {
  static std::map<std::pair<std::string, std::string>, Population> done;
  auto it = done.find({scheme, seed});
  if (it == done.end())
    it = done.emplace(std::make_pair(scheme, seed), simulate(scheme, seed)).first;
  return it->second;
}

// Least-squares slope of y against the years 1, 2, ..., n.
double slope(const std::vector<double>& y) {
  const double n = static_cast<double>(y.size()), mean_x = (n + 1) / 2;
  double mean_y = 0;
  for (double v : y) mean_y += v / n;
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double dx = static_cast<double>(i + 1) - mean_x;
    sxy += dx * (y[i] - mean_y);
    sxx += dx * dx;
  }
  return sxy / sxx;
}

double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

// The herds' yearly average of an EVOL.SYS column.
std::vector<double> class_mean(const Population& p, int col) {
  std::vector<double> m(kYears, 0.0);
  for (int y = 1; y <= kYears; ++y)
    for (int h = 1; h <= kHerds; ++h) m[y - 1] += p.trend_line(y, h, col) / kHerds;
  return m;
}

// The genetic trend for milk: slope of the herd's average PTA for milk of its cows (EVOL.SYS
// column 9) over the ten years, in kg per year, averaged over the herds.
double milk_trend(const Population& p) {
  double sum = 0;
  for (int h = 1; h <= kHerds; ++h) {
    std::vector<double> y;
    for (int year = 1; year <= kYears; ++year) y.push_back(p.trend_line(year, h, 9));
    sum += slope(y);
  }
  return sum / kHerds;
}

void expect_ran_through(const Population& p) {
  ASSERT_EQ(p.failure, "");
  ASSERT_EQ(p.evol.size(), std::size_t(kHerds * kYears));
  for (const auto& line : p.evol) ASSERT_EQ(line.size(), 21u);
}

// Checks that hold under either scheme.
void expect_plausible(const Population& p, const std::string& what) {
  SCOPED_TRACE(what);
  expect_ran_through(p);
  if (testing::Test::HasFatalFailure()) return;

  // Herd size: the cows listed in the herd's cow index (EVOL.SYS column 2). The first year lists
  // every generated female. Afterwards every female is mated and every surviving heifer calf
  // joins: about 0.47 heifers per calving (half female, 6 % dying at birth) while about a quarter
  // of the females leave each year (the Weibull productive life keeps a female some four years on
  // average), so the herds grow until they meet the 99 matings a herd takes from the decision
  // file. A herd below 20 would have lost 60 % of its females without replacement (the smallest
  // herd in the 24 reference classes held 36); a herd above 99 would hold cows that no mating
  // listed.
  for (int h = 1; h <= kHerds; ++h) EXPECT_EQ(p.trend_line(1, h, 2), kCows) << "herd " << h;
  for (int y = 2; y <= kYears; ++y)
    for (int h = 1; h <= kHerds; ++h) {
      EXPECT_GE(p.trend_line(y, h, 2), 20) << "herd " << h << ", year " << y;
      EXPECT_LE(p.trend_line(y, h, 2), 99) << "herd " << h << ", year " << y;
    }

  // Inbreeding (EVOL.SYS column 21, in percent) never falls below 0 and does not fall over time.
  const auto f = class_mean(p, 21);
  for (int y = 1; y <= kYears; ++y) EXPECT_GE(f[y - 1], 0.0) << "year " << y;
  EXPECT_GE(slope(f), 0.0);

  // The evaluation tracks the truth: in the last year, the correlation over the cows between the
  // PTA for milk and the true breeding value. A cow's PTA rests on her own records (heritability
  // of milk 0.30, so one record alone has accuracy sqrt(0.30) = 0.55; repeatability 0.50) and on
  // her parents' evaluations, so a correlation of about 0.6 or more is expected (0.50 to 0.79 in
  // the reference classes; the sampling error of a correlation over some 650 cows is about 0.02). A
  // sign error or a misplaced effect in the evaluation brings it near 0 or below.
  ASSERT_GE(p.pta_milk.size(), 300u) << "too few cows joined to their true values";
  EXPECT_GT(correlation(p.pta_milk, p.true_milk), 0.35);
}

}  // namespace

TEST(Population, TenYearsOfRandomSiresStayPlausible) {
  for (const auto& seed : kSeeds) {
    const auto& p = population("random", seed);
    expect_plausible(p, "random sires, seed " + seed);
    if (HasFatalFailure()) return;
    // Inbreeding under random use of the 30 base AI sires: a calf is inbred when its sire also
    // sired its dam (chance 1/30, F = 1/4), or her dam (1/30, F = 1/8), and so on back, which
    // tends to about (1/30) x (1/4 + 1/8 + ...) = 1.7 % once pedigrees are deep. After ten years,
    // some two generations in, the cows average about 1.1 % (0.7 to 1.4 % in the reference
    // classes). Between 0.3 % and 3 % rules out a pedigree whose relationships were lost and a
    // runaway of the relationship pass.
    const double final_f = class_mean(p, 21)[kYears - 1];
    EXPECT_GT(final_f, 0.3) << "seed " << seed;
    EXPECT_LT(final_f, 3.0) << "seed " << seed;
  }
}

TEST(Population, TheBestSireForMilkGivesAClearlySteeperGeneticTrend) {
  double gain = 0;
  std::ostringstream trends;
  for (const auto& seed : kSeeds) {
    const auto& best = population("best", seed);
    const auto& random = population("random", seed);
    expect_plausible(best, "best sire, seed " + seed);
    if (HasFatalFailure()) return;
    expect_ran_through(random);
    if (HasFatalFailure()) return;
    // Mating every female to one sire backcrosses his daughters to him: F of 1/4, then 3/8, 7/16
    // ..., never reaching 1/2. The class mean stays far below (4 to 16 % in the reference classes).
    EXPECT_LT(class_mean(best, 21)[kYears - 1], 50.0) << "seed " << seed;
    const double difference = milk_trend(best) - milk_trend(random);
    trends << " seed " << seed << ": " << milk_trend(best) << " kg/year with the best sire, "
           << milk_trend(random) << " with random sires;";
    gain += difference / static_cast<double>(kSeeds.size());
  }
  // Expected response. The genetic standard deviation of milk is sqrt(450000) = 671 kg. The best
  // of the 30 base AI sires by PTA exceeds the average sire by i x r x 671 kg in true breeding
  // value, with selection intensity i = 2.04 (best of 30) and an accuracy r of about 0.5 (a few
  // daughters with records in the base herd): some 700 kg. His daughters carry half of it,
  // 350 kg of breeding value or 175 kg of PTA. They join the herds as mated heifers from the
  // fourth year on and, with their own daughters, make most of the cows by the tenth, so the
  // herds' mean PTA for milk climbs some 175 to 200 kg between years 3 and 10 more than with
  // random sires: a least-squares slope over the ten years of about 20 kg/year more.
  // Observed over 24 classes: 21 kg/year more on average, standard deviation 6, smallest 10; the
  // mean of two classes has a standard deviation of 4.2, so requiring 5 kg/year more fails a
  // correct simulator with a chance below 1 in 10,000. Decision files left unapplied give both
  // schemes the same automatic matings and a difference of 0; a sign error in the PTA, which
  // picks the worst sire, makes it about -35 kg/year.
  EXPECT_GT(gain, 5.0) << "genetic trends for milk:" << trends.str();
}
