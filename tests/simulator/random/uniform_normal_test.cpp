// The generator and the normal deviate: exact values, draw counts, and the moments of many
// deviates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "simulator/random/random.h"
#include "tests/simulator/random/stream_states.h"

namespace {

using rnd_test::kTwo31;

TEST(Unif, WorkedSteps) {
  // Expected states by integer arithmetic: 16807 x state mod 2^31.
  struct Case {
    double state;
    double next_state;
    double u;
  };
  const Case cases[] = {
      {1.0, 16807.0, 7.826369255781174e-06},
      {16807.0, 282475249.0, 0.1315377880819142},
      {2147483647.0, 2147466841.0, 2147466841.0 / 2147483648.0},
      {1073741824.0, 1073741824.0, 0.5},  // 2^30 maps to itself: 16807 is odd
  };
  for (const Case& c : cases) {
    double seed = c.state;
    const double u = rnd::unif(seed);
    EXPECT_EQ(seed, c.next_state) << c.state;
    EXPECT_EQ(u, c.u) << c.state;
  }
}

TEST(Unif, FollowsTheIntegerRecurrenceOverALongStretch) {
  std::uint64_t ref = 12346;
  double seed = 12346.0;
  for (int i = 0; i < 100000; ++i) {
    ref = rnd_test::next_state(ref);
    const double u = rnd::unif(seed);
    ASSERT_EQ(seed, static_cast<double>(ref)) << "step " << i;
    ASSERT_EQ(u, static_cast<double>(ref) / 2147483648.0);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(Unif, FractionalStateIsUsedAsItStands) {
  // 0.5 x 16807 = 8403.5: below 2^31, so the new state is the product itself.
  double seed = 0.5;
  EXPECT_EQ(rnd::unif(seed), 8403.5 / 2147483648.0);
  EXPECT_EQ(seed, 8403.5);
}

TEST(Normal, CosineFormWithTheSinglePrecisionConstant) {
  // (-2 ln 0.5)^0.5 = 1.1774100225154747 and 6.2832f x 0.25 = 1.5707999467849731, whose cosine
  // is not 0 because the constant is not 2 pi (values checked with Python's math module).
  EXPECT_EQ(rnd::box_muller(0.5, 0.25), -4.2622125974981395e-06);
  // Half a turn: the cosine is -1 up to the constant's error of about 1.5e-5 radians.
  EXPECT_NEAR(rnd::box_muller(0.5, 0.5), -1.1774100225154747, 1e-9);
}

TEST(Normal, DrawsTwoUniformsInOrder) {
  double seed = 12345.0;
  double copy = seed;
  const double u1 = rnd::unif(copy);
  const double u2 = rnd::unif(copy);
  const double z = rnd::normal(seed);
  EXPECT_EQ(z, rnd::box_muller(u1, u2));
  EXPECT_EQ(seed, static_cast<double>(rnd_test::advance(12345, 2)));
}

TEST(Normal, MomentsOfManyDeviates) {
  // n standard normals: the mean has standard error 1/sqrt(n) and the variance sqrt(2/n);
  // six standard errors fail with probability about 2e-9 for another seed.
  const int n = 200000;
  double seed = 4711.0;
  double sum = 0.0, sum2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double z = rnd::normal(seed);
    sum += z;
    sum2 += z * z;
  }
  const double mean = sum / n;
  const double var = sum2 / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 6.0 / std::sqrt(n));
  EXPECT_NEAR(var, 1.0, 6.0 * std::sqrt(2.0 / n));
}

}  // namespace
