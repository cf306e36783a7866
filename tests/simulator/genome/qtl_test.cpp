// The QTL part of true values: the founders' QTL covariance is share x the additive genetic
// matrix exactly, their mean 0, and an animal's QTL value the sum of its allele copies times
// the effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/simulator/genome/genome_fixture.h"
#include "tests/support/stop.h"

namespace {

using genome_test::example_vg;
using genome_test::small_genome;

TEST(QtlValues, FoundersCovarianceIsTheShareOfTheAdditiveMatrixExactly) {
  constexpr int kFounders = 300;
  for (const double share : {1.0, 0.5, 0.2}) {
    const genome::ClassGenome g = small_genome(kFounders, share);
    // The founders' QTL values, their mean and covariance (divisor n), computed here.
    std::vector<rnd::Vec4> v;
    for (int f = 1; f <= kFounders; ++f) v.push_back(g.qtl_value(f));
    const rnd::Mat4 vg = example_vg();
    for (int i = 1; i <= 4; ++i) {
      double mean = 0.0;
      for (const rnd::Vec4& x : v) mean += x[i];
      mean /= kFounders;
      EXPECT_NEAR(mean, 0.0, 1e-9 * std::sqrt(vg[i][i])) << "share " << share << " trait " << i;
      for (int j = 1; j <= 4; ++j) {
        double c = 0.0;
        for (const rnd::Vec4& x : v) c += x[i] * x[j];
        c /= kFounders;
        EXPECT_NEAR(c, share * vg[i][j], 1e-9 * std::sqrt(vg[i][i] * vg[j][j]))
            << "share " << share << " traits " << i << ", " << j;
      }
    }
  }
}

// Without a share the QTL explain nothing: every QTL value is 0.
TEST(QtlValues, NoShareNoQtlValue) {
  const genome::ClassGenome g = small_genome(50, 0.0);
  for (int f = 1; f <= 50; ++f) EXPECT_EQ(g.qtl_value(f), rnd::Vec4{}) << f;
}

// An animal's QTL value: for each trait, the sum over the QTL of its copies of allele 1 (read
// here haplotype by haplotype) times the effect, less the founders' mean; the polygenic part
// is (1 - share) x the matrix.
TEST(QtlValues, SumOfAlleleCopiesTimesEffects) {
  genome::ClassGenome g = small_genome(40, 0.6);
  const int child = g.offspring(1, 2);
  for (const int a : {1, 17, child}) {
    const std::vector<int> h0 = genome_test::haplotype_alleles(g, a, 0, g.map().qtl());
    const std::vector<int> h1 = genome_test::haplotype_alleles(g, a, 1, g.map().qtl());
    rnd::Vec4 want{};
    for (int t = 1; t <= 4; ++t) {
      double s = 0.0;
      for (std::size_t k = 0; k < h0.size(); ++k) s += (h0[k] + h1[k]) * g.qtl().effect[k][t];
      want[t] = s - g.qtl().center[t];
    }
    EXPECT_EQ(g.qtl_value(a), want) << a;
  }
  const rnd::Mat4 rest = g.polygenic_matrix(example_vg());
  EXPECT_DOUBLE_EQ(rest[1][1], 0.4 * 450000.0);
  EXPECT_DOUBLE_EQ(rest[2][1], 0.4 * -5400.0);
}

// Three founders cannot give QTL values that vary independently in four traits: the class is
// refused, naming GENOME.TXT's line of the QTL.
TEST(QtlValues, TooFewFoundersAreRefused) {
  const std::string message = testing_support::stop_message([] { small_genome(3, 0.5); });
  EXPECT_EQ(message.rfind("GENOME.TXT, line 2: the QTL values of the 3 founders of the class do "
                          "not vary independently in the four traits",
                          0),
            0u)
      << message;
  EXPECT_EQ(testing_support::stop_message([] { small_genome(3, 0.0); }), "(no stop)");
}

}  // namespace
