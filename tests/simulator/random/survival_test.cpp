// Productive-life draws (the Weibull-type survival curve) and the calf draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "simulator/random/random.h"
#include "tests/simulator/random/stream_states.h"

namespace {

using rnd_test::kTwo31;

constexpr double kRho = 1.5;
constexpr double kLam = 0.0007;

// The leaving class by inverting the curve: the first s >= r with
// (365 wlam (s + 1))^wrho >= -ln u + (365 wlam r)^wrho. Fails when the bound is too close to a
// whole number to decide.
int leaving_class_by_inversion(double wrho, double wlam, int r, double u) {
  const double a = 365.0 * wlam;
  const double x = std::pow(-std::log(u) + std::pow(a * r, wrho), 1.0 / wrho) / a;
  EXPECT_GT(std::abs(x - std::round(x)), 1e-6) << "case too close to a class boundary";
  const int s = static_cast<int>(std::ceil(x)) - 1;
  return s > r ? s : r;
}

TEST(Survival, Curve) {
  // S(1) = exp(-0.2555^1.5) = 0.8788442341757424 and S(13) = 0.0023497929650271735, by Python.
  EXPECT_EQ(rnd::survival(kRho, kLam, 0), 1.0);
  EXPECT_NEAR(rnd::survival(kRho, kLam, 1), 0.8788442341757424, 1e-15);
  EXPECT_NEAR(rnd::survival(kRho, kLam, 13), 0.0023497929650271735, 1e-17);
  // The product is formed as wlam x i x 365, in that order.
  for (int i = 0; i <= 40; ++i)
    EXPECT_EQ(rnd::survival(kRho, kLam, i), std::exp(-std::pow(kLam * i * 365, kRho))) << i;
}

TEST(Surv, AgeClassFromTheFirstUniformLeavingClassFromTheSecond) {
  // Cumulative class probabilities for wlam 0.0007, wrho 1.5, computed in Python:
  // 0.24801, 0.46597, 0.63809, 0.76486, 0.85312, 0.91166, 0.94882, 0.97151, 0.98485, 0.99244,
  // 0.99661, 0.99884, 1 - 2e-16.
  struct Case {
    std::uint64_t t;  // first uniform = t / 2^31
    int r;
  };
  const Case cases[] = {
      {1, 0},
      {static_cast<std::uint64_t>(0.248 * kTwo31), 0},
      {static_cast<std::uint64_t>(0.2481 * kTwo31), 1},
      {kTwo31 / 2, 2},
      {static_cast<std::uint64_t>(0.9 * kTwo31), 5},
      {static_cast<std::uint64_t>(0.9988 * kTwo31), 11},
      {static_cast<std::uint64_t>(0.9989 * kTwo31), 12},
      {kTwo31 - 1, 12},
  };
  for (const Case& c : cases) {
    double seed = rnd_test::state_giving(c.t);
    int r = -5, s = -5;
    rnd::surv(kRho, kLam, r, s, seed);
    EXPECT_EQ(r, c.r) << c.t;
    const std::uint64_t second = rnd_test::next_state(c.t);
    EXPECT_EQ(s, leaving_class_by_inversion(kRho, kLam, c.r, second / 2147483648.0)) << c.t;
    EXPECT_EQ(seed, static_cast<double>(second)) << "two uniforms";
  }
}

TEST(Surv1, LeavingClassGivenTheCurrentOne) {
  struct Case {
    double wlam;
    int r;
    std::uint64_t t;  // uniform = t / 2^31
    int s;            // by hand from the curve, or -1 to take it from the inversion
  };
  const Case cases[] = {
      // S(3) = 0.511 > 0.5 >= S(4) = 0.356.
      {kLam, 0, kTwo31 / 2, 3},
      // A uniform near 1: S(r + 1) is already below u S(r), so she leaves in her current class.
      {kLam, 4, kTwo31 - 1, 4},
      {kLam, 0, 1, -1},
      {kLam, 7, 123456789, -1},
      // Long lives: the curve falls slowly and the leaving class runs far beyond 12.
      {1e-6, 2, kTwo31 / 3, -1},
  };
  for (const Case& c : cases) {
    double seed = rnd_test::state_giving(c.t);
    int s = -5;
    rnd::surv1(kRho, c.wlam, c.r, s, seed);
    const int expected =
        c.s >= 0 ? c.s : leaving_class_by_inversion(kRho, c.wlam, c.r, c.t / 2147483648.0);
    EXPECT_EQ(s, expected) << c.r << " " << c.t;
    EXPECT_GE(s, c.r);
    EXPECT_EQ(seed, static_cast<double>(c.t)) << "one uniform";
  }
}

// A curve that hardly falls (a tiny shape: S(i) = exp(-(0.2555 i)^0.0007) goes from 0.3679 at
// class 1 to 0.3652 at class 100,000) never drops to half its value at class r >= 1: the walk
// stops at the last leaving class instead of running on to the largest integer. PARAM.TXT
// refuses such a curve; the bound makes the loop finite whatever it is given.
TEST(Surv1, ACurveThatDoesNotFallStopsAtTheLastLeavingClass) {
  for (const int r : {1, 12}) {
    double seed = rnd_test::state_giving(kTwo31 / 2);
    int s = -5;
    rnd::surv1(0.0007, kLam, r, s, seed);
    EXPECT_EQ(s, 100000) << r;
    EXPECT_EQ(seed, static_cast<double>(kTwo31 / 2)) << "one uniform";
  }
}

TEST(Surv, LongLivesGiveNearlyUniformAgeClasses) {
  // With S close to 1 for every class, the thirteen classes are nearly equally likely.
  double seed = rnd_test::state_giving(kTwo31 / 2);
  int r = 0, s = 0;
  rnd::surv(kRho, 1e-7, r, s, seed);
  EXPECT_EQ(r, 6);  // 6/13 < 0.5 <= 7/13
  EXPECT_GT(s, 12);
}

TEST(Surv, ClassFrequenciesFollowTheCurve) {
  // P(r) = S(r) / sum S(0..12) and, given r, P(s >= j) = S(j) / S(r). Binomial proportions
  // from n draws within six standard errors (fails about once in 5e8 for another seed).
  const int n = 100000;
  double seed = 777.0;
  int count_r[13] = {};
  int count_r0 = 0, count_r0_past3 = 0;
  for (int k = 0; k < n; ++k) {
    int r = 0, s = 0;
    rnd::surv(kRho, kLam, r, s, seed);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 12);
    ASSERT_GE(s, r);
    ++count_r[r];
    if (r == 0) {
      ++count_r0;
      if (s >= 3) ++count_r0_past3;
    }
  }
  double total = 0.0;
  for (int i = 0; i <= 12; ++i) total += std::exp(-std::pow(0.2555 * i, 1.5));
  for (int i = 0; i <= 12; ++i) {
    const double p = std::exp(-std::pow(0.2555 * i, 1.5)) / total;
    EXPECT_NEAR(count_r[i] / double(n), p, 6.0 * std::sqrt(p * (1 - p) / n)) << i;
  }
  const double p3 = std::exp(-std::pow(0.2555 * 3, 1.5));
  EXPECT_NEAR(count_r0_past3 / double(count_r0), p3, 6.0 * std::sqrt(p3 * (1 - p3) / count_r0));
}

TEST(Calf, SexThenSurvival) {
  // State 2^30 gives u1 = u2 = 0.5 (2^30 maps to itself). A state giving 3 x 2^29 gives
  // u1 = 0.75 and then 16807 x 3 x 2^29 mod 2^31 = 2^29, u2 = 0.25.
  struct Case {
    std::uint64_t t;
    double cmort;
    int sex, alive;
  };
  const Case cases[] = {
      {kTwo31 / 2, 0.5, 2, 0},       // u1 = 0.5 is female; u2 = cmort is dead
      {kTwo31 / 2, 0.4999, 2, 1},    // u2 > cmort lives
      {kTwo31 / 2, 0.0, 2, 1},       // cmort 0: every calf lives
      {3 * kTwo31 / 4, 0.25, 1, 0},  // u1 = 0.75 is male; u2 = 0.25 = cmort is dead
      {3 * kTwo31 / 4, 0.2, 1, 1},
      {kTwo31 / 2 + 1, 1.0, 1, 0},  // just above one half is male; cmort 1: every calf dies
  };
  for (const Case& c : cases) {
    double seed = rnd_test::state_giving(c.t);
    int sex = 0, alive = -1;
    rnd::calf(c.cmort, seed, sex, alive);
    EXPECT_EQ(sex, c.sex) << c.t << " " << c.cmort;
    EXPECT_EQ(alive, c.alive) << c.t << " " << c.cmort;
    EXPECT_EQ(seed, static_cast<double>(rnd_test::next_state(c.t))) << "two uniforms";
  }
}

}  // namespace
