#include "simulator/genetics/genomic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

genetics::Dense from(int n, std::vector<double> a) {
  genetics::Dense d;
  d.n = n;
  d.a = std::move(a);
  return d;
}

// Two animals, two loci, base frequencies 0.5 and 0.25; counts (2, 0) and (1, 1). By hand:
// Z = [1 -0.5; 0 0.5], 2 sum p(1-p) = 0.5 + 0.375 = 0.875, G = [1.25 -0.25; -0.25 0.25] / 0.875.
TEST(Genomic, RelationshipAfterVanRadenByHand) {
  genetics::Dense g = genetics::genomic_relationship({2, 0, 1, 1}, 2, 2, {0.5, 0.25});
  EXPECT_DOUBLE_EQ(g.at(0, 0), 10.0 / 7.0);
  EXPECT_DOUBLE_EQ(g.at(0, 1), -2.0 / 7.0);
  EXPECT_DOUBLE_EQ(g.at(1, 0), -2.0 / 7.0);
  EXPECT_DOUBLE_EQ(g.at(1, 1), 2.0 / 7.0);
}

// A sire and a dam, unrelated, and their calf: A and its inverse by Henderson's rules.
TEST(Genomic, InverseOfAPedigreeMatrixByHenderson) {
  genetics::Dense a = from(3, {1, 0, 0.5, 0, 1, 0.5, 0.5, 0.5, 1});
  auto inv = genetics::inverse_spd(a);
  ASSERT_TRUE(inv);
  const double want[] = {1.5, 0.5, -1, 0.5, 1.5, -1, -1, -1, 2};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(inv->a[k], want[k], 1e-15) << k;
  auto block = genetics::genomic_block(a, a);
  ASSERT_TRUE(block);
  for (double v : block->a) EXPECT_EQ(v, 0.0);
}

TEST(Genomic, RefusesAMatrixNotPositiveDefinite) {
  EXPECT_FALSE(genetics::inverse_spd(from(2, {1, 1, 1, 1})));
  EXPECT_FALSE(genetics::inverse_spd(from(2, {1, 2, 2, 1})));
}

// Forty animals, 300 loci, each count two draws of the base frequency (a fixed linear
// congruential stream): the scaled G has A22's mean diagonal and mean element, the blended G an
// element by hand, and its inverse times it is the identity.
TEST(Genomic, ScaledBlendedAndInverted) {
  const int n = 40, m = 300;
  std::vector<std::uint8_t> counts(n * m);
  std::vector<double> p(m);
  std::uint32_t x = 12345;
  auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
  for (int j = 0; j < m; ++j) p[j] = 0.05 + 0.9 * (next() % 1000) / 1000.0;
  for (int k = 0; k < n * m; ++k) {
    double pj = p[k % m];
    counts[k] =
        static_cast<std::uint8_t>((next() % 1000 < pj * 1000) + (next() % 1000 < pj * 1000));
  }
  genetics::Dense g = genetics::genomic_relationship(counts, n, m, p);
  // A22: half sibs in pairs (0.25) beside the identity, inbred a little.
  genetics::Dense a22 = genetics::dense(n);
  for (int i = 0; i < n; ++i) {
    a22.at(i, i) = 1.02;
    if (i % 2 == 1) a22.at(i, i - 1) = a22.at(i - 1, i) = 0.25;
  }
  genetics::Scaling s = genetics::scaling_to(g, a22);
  genetics::Dense gs = genetics::blended(g, a22, s, 1.0);
  double gd = 0, ga = 0, ad = 0, aa = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      ga += gs.at(i, j);
      aa += a22.at(i, j);
      if (i == j) gd += gs.at(i, j), ad += a22.at(i, j);
    }
  EXPECT_NEAR(gd, ad, 1e-10);
  EXPECT_NEAR(ga, aa, 1e-10);
  genetics::Dense gw = genetics::blended(g, a22, s, genetics::kGenomicWeight);
  EXPECT_DOUBLE_EQ(gw.at(1, 0), 0.95 * (s.a + s.b * g.at(1, 0)) + (1.0 - 0.95) * 0.25);
  auto inv = genetics::inverse_spd(gw);
  ASSERT_TRUE(inv);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += gw.at(i, k) * inv->at(k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-10) << i << "," << j;
    }
}

}  // namespace
