// The optimal plan against a solver written here: every assignment of sires to dams is tried
// (up to 4^7), so that the best plan under the limits, the smallest share that covers the
// dams, and the order of ties are found without the flow.
#include "advice/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // -merit, F, places

struct Case {
  std::size_t dams = 0, sires = 0;
  std::vector<double> merit;  // per sire, two decimals
  std::vector<double> f;      // [dam * sires + sire], multiples of 0.0001
  double max_f = 0, max_share = 0;
};

struct Best {
  int capacity = 0;
  Key key{};
  std::vector<std::vector<std::size_t>> plans;  // every plan with the best key
};

std::int64_t units(double v, double scale) {
  return std::llround(v * scale);
}

// The sires each dam may take: those within max_f, or when there is none, those of her least
// inbred calf.
std::vector<std::vector<std::size_t>> allowed(const Case& c) {
  std::vector<std::vector<std::size_t>> a(c.dams);
  for (std::size_t d = 0; d < c.dams; ++d) {
    double least = 1e9;
    for (std::size_t s = 0; s < c.sires; ++s) least = std::min(least, c.f[d * c.sires + s]);
    for (std::size_t s = 0; s < c.sires; ++s) {
      const double f = c.f[d * c.sires + s];
      if (least > c.max_f + 1e-12 ? f <= least + 1e-12 : f <= c.max_f + 1e-12) a[d].push_back(s);
    }
  }
  return a;
}

Best brute_force(const Case& c) {
  const auto a = allowed(c);
  int capacity = static_cast<int>(std::ceil(c.max_share * static_cast<double>(c.dams) - 1e-9));
  capacity = std::max(capacity, 1);
  for (;; ++capacity) {
    Best best;
    best.capacity = capacity;
    std::optional<Key> top;
    std::vector<std::size_t> plan(c.dams, 0);
    const std::size_t total = static_cast<std::size_t>(std::pow(c.sires, c.dams));
    for (std::size_t code = 0; code < total; ++code) {
      std::size_t k = code;
      bool ok = true;
      std::vector<int> used(c.sires, 0);
      std::int64_t merit = 0, f = 0, places = 0;
      for (std::size_t d = 0; d < c.dams; ++d) {
        plan[d] = k % c.sires;
        k /= c.sires;
        if (std::find(a[d].begin(), a[d].end(), plan[d]) == a[d].end() ||
            ++used[plan[d]] > capacity) {
          ok = false;
          break;
        }
        merit += units(c.merit[plan[d]], 100);
        f += units(c.f[d * c.sires + plan[d]], 10000);
        places += static_cast<std::int64_t>(plan[d]);
      }
      if (!ok) continue;
      const Key key{-merit, f, places};
      if (!top || key < *top) {
        top = key;
        best.plans.clear();
      }
      if (key == *top) best.plans.push_back(plan);
    }
    if (top) {
      best.key = *top;
      return best;
    }
  }
}

Case random_case(std::mt19937& gen) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  Case c;
  c.dams = static_cast<std::size_t>(pick(1, 7));
  c.sires = static_cast<std::size_t>(pick(1, 4));
  const double merits[] = {-50.25, 0.0, 0.0, 80.5, 144.51, 144.51, 12.34};
  const double fs[] = {0.0, 0.0, 0.0125, 0.03, 0.0625, 0.07, 0.125, 0.25};
  for (std::size_t s = 0; s < c.sires; ++s) c.merit.push_back(merits[pick(0, 6)]);
  for (std::size_t i = 0; i < c.dams * c.sires; ++i) c.f.push_back(fs[pick(0, 7)]);
  const double limits[] = {0.0625, 0.03, 0.25};
  const double shares[] = {0.2, 0.34, 0.5, 1.0};
  c.max_f = limits[pick(0, 2)];
  c.max_share = shares[pick(0, 3)];
  return c;
}

advice::Plan solve(const Case& c) {
  advice::ClassData data;
  data.dams.resize(c.dams);
  advice::Offers offers;
  for (std::size_t s = 0; s < c.sires; ++s) {
    advice::Offer o;
    o.id = 900001 + static_cast<std::int32_t>(s);
    o.merit = c.merit[s];
    o.pta[0] = c.merit[s];
    offers.sires.push_back(o);
  }
  offers.calf_f = c.f;
  advice::PlanOptions options;
  options.max_f = c.max_f;
  options.max_share = c.max_share;
  return advice::optimal_plan(data, offers, options);
}

TEST(OptimalPlan, AgainstEveryAssignmentOnRandomCases) {
  std::mt19937 gen(2023);
  int raised = 0, over = 0, tied = 0;
  for (int n = 0; n < 400; ++n) {
    const Case c = random_case(gen);
    const Best best = brute_force(c);
    const advice::Plan plan = solve(c);
    std::string shown = "case " + std::to_string(n) + ": max_f " + std::to_string(c.max_f) +
                        ", share " + std::to_string(c.max_share) + ", merit";
    for (double m : c.merit) shown += " " + std::to_string(m);
    shown += ", F";
    for (double f : c.f) shown += " " + std::to_string(f);
    SCOPED_TRACE(shown);
    ASSERT_EQ(plan.sire.size(), c.dams);

    // The limits: the smallest capacity that covers the dams, no sire above it, every calf
    // within max_f unless the dam has no such sire, and then her least inbred calf.
    EXPECT_EQ(plan.capacity, best.capacity);
    const int asked =
        std::max(1, static_cast<int>(std::ceil(c.max_share * static_cast<double>(c.dams) - 1e-9)));
    EXPECT_EQ(plan.share_raised, best.capacity > asked);
    raised += plan.share_raised;
    std::vector<int> used(c.sires, 0);
    const auto a = allowed(c);
    std::vector<std::size_t> over_limit;
    for (std::size_t d = 0; d < c.dams; ++d) {
      ++used[plan.sire[d]];
      EXPECT_NE(std::find(a[d].begin(), a[d].end(), plan.sire[d]), a[d].end()) << "dam " << d;
      bool none = true;
      for (std::size_t s = 0; s < c.sires; ++s) none = none && c.f[d * c.sires + s] > c.max_f;
      if (none) over_limit.push_back(d);
    }
    for (int u : used) EXPECT_LE(u, plan.capacity);
    EXPECT_EQ(plan.over_limit, over_limit);
    over += !over_limit.empty();

    // The same total merit as the best assignment, and the same order among equals.
    double merit = 0;
    std::int64_t f = 0, places = 0;
    for (std::size_t d = 0; d < c.dams; ++d) {
      merit += c.merit[plan.sire[d]];
      f += units(c.f[d * c.sires + plan.sire[d]], 10000);
      places += static_cast<std::int64_t>(plan.sire[d]);
    }
    EXPECT_NEAR(plan.total_merit, merit, 1e-9);
    EXPECT_NEAR(plan.total_merit, -static_cast<double>(std::get<0>(best.key)) / 100, 1e-9);
    EXPECT_EQ((Key{std::get<0>(best.key), f, places}), best.key);
    // What is still tied: no exchange between two dams in which the earlier takes the sire
    // listed earlier stays among the best plans.
    tied += best.plans.size() > 1;
    for (std::size_t i = 0; i < c.dams; ++i)
      for (std::size_t j = i + 1; j < c.dams; ++j) {
        if (plan.sire[j] >= plan.sire[i]) continue;
        std::vector<std::size_t> swapped = plan.sire;
        std::swap(swapped[i], swapped[j]);
        EXPECT_EQ(std::find(best.plans.begin(), best.plans.end(), swapped), best.plans.end())
            << "dams " << i << " and " << j;
      }
    EXPECT_EQ(solve(c).sire, plan.sire) << "the same plan twice";
  }
  // The cases reach every rule.
  EXPECT_GT(raised, 10);
  EXPECT_GT(over, 10);
  EXPECT_GT(tied, 10);
}

// Ties in merit go to the less inbred calves first, then to the sires listed first: two sires
// of equal merit, the second giving no inbreeding; then two equal in merit and inbreeding.
TEST(OptimalPlan, TiesInTheStatedOrder) {
  Case c;
  c.dams = 4;
  c.sires = 3;
  c.merit = {100, 100, 100};
  c.f = {0.03, 0.0,  0.0,  //
         0.0,  0.0,  0.0,  //
         0.0,  0.03, 0.0,  //
         0.0,  0.0,  0.0};
  c.max_f = 0.0625;
  c.max_share = 0.5;  // two dams per sire
  const advice::Plan plan = solve(c);
  // Dam 0 avoids sire 0, dam 2 sire 1; the first sires listed are filled first, the earlier dam
  // taking the earlier sire.
  EXPECT_EQ(plan.sire, (std::vector<std::size_t>{1, 0, 0, 1}));
}

// One young sire far above the rest: with 4 sires, 20 % of 70 dams (14) cannot cover the
// herd, so each sire takes at most 18, the best sires first.
TEST(OptimalPlan, ShareOfTheBestSire) {
  Case c;
  c.dams = 70;
  c.sires = 4;
  c.merit = {144.0, 29.0, 80.0, -10.0};
  c.f.assign(c.dams * c.sires, 0.0);
  c.max_f = 0.0625;
  c.max_share = 0.2;
  const advice::Plan plan = solve(c);
  EXPECT_TRUE(plan.share_raised);  // 4 sires x 14 dams < 70: 18 dams each
  EXPECT_EQ(plan.capacity, 18);
  std::vector<int> used(4, 0);
  for (std::size_t s : plan.sire) ++used[s];
  EXPECT_EQ(used, (std::vector<int>{18, 18, 18, 16}));
  EXPECT_DOUBLE_EQ(plan.total_merit, 18 * 144.0 + 18 * 29.0 + 18 * 80.0 + 16 * -10.0);
  EXPECT_DOUBLE_EQ(plan.unconstrained_merit, 70 * 144.0);
}

}  // namespace

// The check of an edited plan, by hand: dam 10 has no sire within the limit, dam 11 is mated
// over it, sire 900001 takes four dams where the share allows three (50 % of 6), dam 14 is
// left out, and three lines name a dam not of the herd, a dam planned twice, a sire not on offer.
TEST(CheckPlan, EveryKindOfWarning) {
  advice::ClassData data;
  for (std::int32_t id = 10; id <= 15; ++id) data.dams.push_back({id, false, 0, 0});
  advice::Offers o;
  for (std::int32_t id : {900001, 900002}) {
    advice::Offer s;
    s.id = id;
    o.sires.push_back(s);
  }
  o.calf_f = {0.125, 0.25,  //
              0.25,  0.0,   //
              0.0,   0.0,   //
              0.0,   0.0,   //
              0.0,   0.0,   //
              0.0,   0.0};
  advice::PlanOptions options;
  options.max_share = 0.5;
  const std::vector<advice::PlannedMating> plan = {
      {2, 10, 900001}, {3, 11, 900001}, {4, 12, 900001}, {5, 99, 900001},
      {6, 12, 900002}, {7, 13, 123},    {8, 15, 900001}};
  const auto w = advice::check_plan(data, o, plan, options);
  using K = advice::Warning::Kind;
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[0].kind, K::kInbred);
  EXPECT_EQ(w[0].cow, 10);
  EXPECT_DOUBLE_EQ(w[0].calf_f, 0.125);
  EXPECT_TRUE(w[0].unavoidable);
  EXPECT_EQ(w[1].kind, K::kInbred);
  EXPECT_EQ(w[1].line, 3);
  EXPECT_DOUBLE_EQ(w[1].calf_f, 0.25);
  EXPECT_FALSE(w[1].unavoidable);
  EXPECT_EQ(w[2].kind, K::kUnknownDam);
  EXPECT_EQ(w[2].line, 5);
  EXPECT_EQ(w[3].kind, K::kRepeatedDam);
  EXPECT_EQ(w[3].line, 6);
  EXPECT_EQ(w[4].kind, K::kUnknownSire);
  EXPECT_EQ(w[4].sire, 123);
  EXPECT_EQ(w[5].kind, K::kOverShare);
  EXPECT_EQ(w[5].sire, 900001);
  EXPECT_EQ(w[5].dams, 4);
  EXPECT_EQ(w[5].capacity, 3);
  EXPECT_EQ(w[6].kind, K::kUnmated);  // her line names no sire on offer
  EXPECT_EQ(w[6].cow, 13);
  EXPECT_EQ(w[7].kind, K::kUnmated);
  EXPECT_EQ(w[7].cow, 14);
  EXPECT_EQ(advice::warning_text(w[0], "P.CSV"),
            "P.CSV, line 2: cow 10 x sire 900001 gives a calf inbred 12.50 %, above the limit (no "
            "sire on offer keeps her calf within it)");
}
