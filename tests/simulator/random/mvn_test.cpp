// The Cholesky factor and the four-trait normal draw.
#include <gtest/gtest.h>

#include <cmath>

#include "simulator/random/random.h"
#include "tests/simulator/random/stream_states.h"

namespace {

rnd::Mat4 identity() {
  rnd::Mat4 m{};
  for (int i = 1; i <= 4; ++i) m[i][i] = 1.0;
  return m;
}

// V(1,1) = 4, V(2,1) = V(1,2) = 2, V(2,2) = 5, identity elsewhere: L(1,1) = 2, L(2,1) = 1,
// L(2,2) = sqrt(5 - 1) = 2 by hand.
rnd::Mat4 worked() {
  rnd::Mat4 m = identity();
  m[1][1] = 4.0;
  m[2][1] = m[1][2] = 2.0;
  m[2][2] = 5.0;
  return m;
}

TEST(Choles, WorkedFactors) {
  struct Case {
    const char* name;
    rnd::Mat4 v;
    rnd::Mat4 l;
  };
  rnd::Mat4 worked_l = identity();
  worked_l[1][1] = 2.0;
  worked_l[2][1] = 1.0;
  worked_l[2][2] = 2.0;

  // Full 4 x 4 case: L chosen by hand, V = L L' multiplied out by hand.
  // L rows (3), (1, 2), (-1, 0.5, 1), (2, -1, 0.25, 0.5).
  rnd::Mat4 full_l{};
  full_l[1] = {0, 3, 0, 0, 0};
  full_l[2] = {0, 1, 2, 0, 0};
  full_l[3] = {0, -1, 0.5, 1, 0};
  full_l[4] = {0, 2, -1, 0.25, 0.5};
  rnd::Mat4 full_v{};
  full_v[1] = {0, 9, 3, -3, 6};
  full_v[2] = {0, 3, 5, 0, 0};
  full_v[3] = {0, -3, 0, 2.25, -2.25};
  full_v[4] = {0, 6, 0, -2.25, 5.3125};

  // A zero variance for trait 2 (an effect switched off): its column is 0, the rest factors.
  rnd::Mat4 off_v = worked();
  off_v[2][2] = 0.0;
  off_v[2][1] = off_v[1][2] = 0.0;
  rnd::Mat4 off_l = identity();
  off_l[1][1] = 2.0;
  off_l[2][2] = 0.0;

  // A matrix of zeros: the factor is zero, no NaN.
  rnd::Mat4 zero{};

  const Case cases[] = {
      {"identity", identity(), identity()},
      {"worked", worked(), worked_l},
      {"full", full_v, full_l},
      {"trait 2 off", off_v, off_l},
      {"zero", zero, zero},
  };
  for (const Case& c : cases) {
    rnd::Mat4 l;
    for (auto& row : l) row.fill(99.0);  // every element of the block must be written
    rnd::choles(c.v, 4, l);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) EXPECT_EQ(l[i][j], c.l[i][j]) << c.name << " (" << i << j << ")";
  }
}

TEST(Choles, UpperTriangleIsIgnored) {
  rnd::Mat4 v = worked();
  rnd::Mat4 l1{}, l2{};
  rnd::choles(v, 4, l1);
  for (int i = 1; i <= 4; ++i)
    for (int j = i + 1; j <= 4; ++j) v[i][j] = 1000.0 * i - j;
  rnd::choles(v, 4, l2);
  EXPECT_EQ(l1, l2);
}

TEST(Choles, LeadingBlockOnly) {
  rnd::Mat4 l;
  for (auto& row : l) row.fill(7.0);
  rnd::choles(worked(), 2, l);
  EXPECT_EQ(l[1][1], 2.0);
  EXPECT_EQ(l[2][1], 1.0);
  EXPECT_EQ(l[2][2], 2.0);
  EXPECT_EQ(l[1][2], 0.0);
  EXPECT_EQ(l[3][3], 7.0);  // outside the block: untouched
}

TEST(Mvn, IdentityGivesTheFourNormalsInOrder) {
  double seed = 987654.0;
  double copy = seed;
  double z[5];
  for (int i = 1; i <= 4; ++i) z[i] = rnd::normal(copy);
  const rnd::Vec4 x = rnd::mvn(identity(), seed);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(x[i], z[i]) << i;
  // Eight uniforms: the state is the one eight integer steps on.
  EXPECT_EQ(seed, static_cast<double>(rnd_test::advance(987654, 8)));
}

TEST(Mvn, WorkedMatrixCombinesTheDeviates) {
  double seed = 55.0;
  double copy = seed;
  double z[5];
  for (int i = 1; i <= 4; ++i) z[i] = rnd::normal(copy);
  const rnd::Vec4 x = rnd::mvn(worked(), seed);
  EXPECT_EQ(x[1], 2.0 * z[1]);
  EXPECT_EQ(x[2], 1.0 * z[1] + 2.0 * z[2]);
  EXPECT_EQ(x[3], z[3]);
  EXPECT_EQ(x[4], z[4]);
  EXPECT_EQ(seed, copy);
}

TEST(Mvn, SameStateSameVectorAndUpperTriangleHasNoEffect) {
  rnd::Mat4 v = worked();
  double s1 = 31337.0, s2 = 31337.0;
  const rnd::Vec4 a = rnd::mvn(v, s1);
  v[1][3] = v[2][4] = v[1][2] = -50.0;
  const rnd::Vec4 b = rnd::mvn(v, s2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(s1, s2);
}

TEST(Mvn, SampleCovarianceMatchesTheMatrix) {
  // n draws: the sample covariance of traits i and j has standard error about
  // sqrt((V(i,i) V(j,j) + V(i,j)^2) / n); six standard errors fail about once in 5e8.
  rnd::Mat4 v{};
  v[1] = {0, 450000, -5400, -3350, 2680};
  v[2] = {0, -5400, 400, 100, 0};
  v[3] = {0, -3350, 100, 200, 0};
  v[4] = {0, 2680, 0, 0, 1600};
  const int n = 40000;
  double seed = 2024.0;
  double sum[5] = {}, cross[5][5] = {};
  for (int k = 0; k < n; ++k) {
    const rnd::Vec4 x = rnd::mvn(v, seed);
    for (int i = 1; i <= 4; ++i) {
      sum[i] += x[i];
      for (int j = 1; j <= 4; ++j) cross[i][j] += x[i] * x[j];
    }
  }
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(sum[i] / n, 0.0, 6.0 * std::sqrt(v[i][i] / n)) << i;
    for (int j = 1; j <= i; ++j) {
      const double cov = cross[i][j] / n - (sum[i] / n) * (sum[j] / n);
      const double se = std::sqrt((v[i][i] * v[j][j] + v[i][j] * v[i][j]) / n);
      EXPECT_NEAR(cov, v[i][j], 6.0 * se) << i << "," << j;
    }
  }
}

}  // namespace
