// The genome's stream: the generator against its published reference values, and the
// distributions built on it against their moments, with tolerances of a few standard errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulator/genome/portable_math.h"
#include "simulator/genome/stream.h"

namespace {

using genome::Stream;

// xoshiro256** from the state {1, 2, 3, 4}: the reference implementation's first outputs (the
// vector the generator's authors and its ports test against).
TEST(GenomeStream, XoshiroGivesTheReferenceOutputs) {
  Stream s = Stream::from_state({1, 2, 3, 4});
  const std::uint64_t expected[] = {11520u,
                                    0u,
                                    1509978240u,
                                    1215971899390074240u,
                                    1216172134540287360u,
                                    607988272756665600u,
                                    16172922978634559625u,
                                    8476171486693032832u};
  for (const std::uint64_t e : expected) EXPECT_EQ(s.next(), e);
}

// A stream keyed by k starts in the state of splitmix64's first four outputs from k; those of
// 1234567 are splitmix64's published test values.
TEST(GenomeStream, KeyedThroughSplitmix64) {
  Stream keyed(1234567);
  Stream reference = Stream::from_state(
      {6457827717110365317u, 3203168211198807973u, 9817491932198370423u, 4593380528125082431u});
  for (int k = 0; k < 100; ++k) ASSERT_EQ(keyed.next(), reference.next()) << k;
}

// Each run of a class and each seed have a stream of their own.
TEST(GenomeStream, RunsAndSeedsHaveStreamsOfTheirOwn) {
  std::vector<std::uint64_t> first;
  for (const double seed : {12345.0, 12346.0})
    for (const int run : {1, 2, 3}) first.push_back(Stream::for_run(seed, run).next());
  for (std::size_t a = 0; a < first.size(); ++a)
    for (std::size_t b = a + 1; b < first.size(); ++b) EXPECT_NE(first[a], first[b]) << a << b;
  EXPECT_EQ(Stream::for_run(12345.0, 2).next(), first[1]);
}

// Whole numbers below n: each equally likely (a chi-square of 6 degrees of freedom stays below
// 30 but with probability 4e-5), never n or more.
TEST(GenomeStream, BelowIsUniform) {
  Stream s(7);
  constexpr int kDraws = 70'000;
  std::array<int, 7> count{};
  for (int k = 0; k < kDraws; ++k) {
    const std::uint32_t v = s.below(7);
    ASSERT_LT(v, 7u);
    ++count[v];
  }
  double chi2 = 0.0;
  for (const int c : count) chi2 += (c - kDraws / 7.0) * (c - kDraws / 7.0) / (kDraws / 7.0);
  EXPECT_LT(chi2, 30.0);
  EXPECT_EQ(Stream(1).below(1), 0u);
}

// Poisson counts (lambda = 1.2, 100,000 draws): mean and variance within five standard errors,
// sqrt(lambda / n) and sqrt((lambda + 2 lambda^2) / n).
TEST(GenomeStream, PoissonMoments) {
  Stream s(11);
  const double lambda = 1.2;
  const double e = std::exp(-lambda);
  constexpr int kDraws = 100'000;
  double sum = 0.0, sum2 = 0.0;
  for (int k = 0; k < kDraws; ++k) {
    const double x = s.poisson(e);
    sum += x;
    sum2 += x * x;
  }
  const double mean = sum / kDraws;
  const double var = sum2 / kDraws - mean * mean;
  EXPECT_NEAR(mean, lambda, 5 * std::sqrt(lambda / kDraws));
  EXPECT_NEAR(var, lambda, 5 * std::sqrt((lambda + 2 * lambda * lambda) / kDraws));
}

// Normal deviates (100,000): mean 0, variance 1 and a two-sided 5% tail, each within five
// standard errors (1 / sqrt(n), sqrt(2 / n), sqrt(0.05 x 0.95 / n)); uniforms in [0, 1).
TEST(GenomeStream, NormalMoments) {
  Stream s(13);
  constexpr int kDraws = 100'000;
  double sum = 0.0, sum2 = 0.0;
  int tail = 0;
  for (int k = 0; k < kDraws; ++k) {
    const double z = s.normal();
    sum += z;
    sum2 += z * z;
    tail += std::abs(z) > 1.959963984540054 ? 1 : 0;
    const double u = s.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_NEAR(sum / kDraws, 0.0, 5 / std::sqrt(kDraws));
  EXPECT_NEAR(sum2 / kDraws, 1.0, 5 * std::sqrt(2.0 / kDraws));
  EXPECT_NEAR(static_cast<double>(tail) / kDraws, 0.05, 5 * std::sqrt(0.05 * 0.95 / kDraws));
}

// The portable exponential and logarithm agree with the C library's to a few units in the last
// place over the arguments the genome uses (a chromosome's length, a deviate's square).
TEST(PortableMath, AgreesWithTheLibrary) {
  for (double x = -12.0; x <= 12.0; x += 0.0137) {
    const double want = std::exp(x);
    EXPECT_NEAR(genome::portable_exp(x), want, 1e-15 * want) << x;
  }
  for (double x = 1e-9; x < 1.0; x *= 1.37) {
    const double want = std::log(x);
    EXPECT_NEAR(genome::portable_log(x), want, 1e-15 * std::abs(want)) << x;
  }
  EXPECT_EQ(genome::portable_exp(0.0), 1.0);
  EXPECT_EQ(genome::portable_log(1.0), 0.0);
}

}  // namespace
