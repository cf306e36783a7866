// Linkage disequilibrium of the historical population: the mean r^2 of SNP pairs over bins of
// their recombination fraction c against Sved's (1971) expectation 1 / (1 + 4 Ne c), computed
// here from the pairs' distances by Haldane's map; at the start, linkage equilibrium.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulator/genome/genome_map.h"
#include "simulator/genome/history.h"
#include "simulator/genome/stream.h"

namespace {

using namespace genome;

constexpr int kChromosomes = 10;
constexpr int kSnps = 400;  // per chromosome of 1 Morgan: 0.25 cM apart
constexpr double kMinMaf = 0.05;

// For each chromosome and each bin [edges[b], edges[b + 1]) of c, the mean r^2 of the pairs of
// SNPs with both minor allele frequencies at least kMinMaf, and the mean of `expected(c)` over
// the same pairs.
struct BinMeans {
  std::vector<std::vector<double>> observed, expected;  // [bin][chromosome]
};

template <class Expected>
BinMeans ld_by_bin(const Map& map, const Haplotypes& h, const std::vector<double>& edges,
                   Expected expected) {
  const int n = h.count();
  const int words = (n + 63) / 64;
  // Each locus's alleles across the haplotypes, as bits.
  std::vector<std::uint64_t> column(static_cast<std::size_t>(map.loci()) * words, 0);
  std::vector<double> p(static_cast<std::size_t>(map.loci()));
  for (int l = 0; l < map.loci(); ++l) {
    int ones = 0;
    for (int k = 0; k < n; ++k)
      if (h.allele(k, l)) {
        column[static_cast<std::size_t>(l) * words + k / 64] |= std::uint64_t{1} << (k % 64);
        ++ones;
      }
    p[static_cast<std::size_t>(l)] = static_cast<double>(ones) / n;
  }
  const std::size_t bins = edges.size() - 1;
  BinMeans m{std::vector<std::vector<double>>(bins), std::vector<std::vector<double>>(bins)};
  for (const Chromosome& ch : map.chromosomes()) {
    std::vector<double> r2(bins, 0.0), e(bins, 0.0), count(bins, 0.0);
    for (int a = ch.first; a < ch.first + ch.loci; ++a)
      for (int b = a + 1; b < ch.first + ch.loci; ++b) {
        const double pa = p[static_cast<std::size_t>(a)], pb = p[static_cast<std::size_t>(b)];
        if (std::min(pa, 1 - pa) < kMinMaf || std::min(pb, 1 - pb) < kMinMaf) continue;
        const double c = (1.0 - std::exp(-2.0 * (map.position(b) - map.position(a)))) / 2.0;
        std::size_t bin = 0;
        while (bin < bins && !(c >= edges[bin] && c < edges[bin + 1])) ++bin;
        if (bin == bins) continue;
        int both = 0;
        for (int w = 0; w < words; ++w)
          both += std::popcount(column[static_cast<std::size_t>(a) * words + w] &
                                column[static_cast<std::size_t>(b) * words + w]);
        const double d = static_cast<double>(both) / n - pa * pb;
        r2[bin] += d * d / (pa * (1 - pa) * pb * (1 - pb));
        e[bin] += expected(c);
        count[bin] += 1;
      }
    for (std::size_t b = 0; b < bins; ++b) {
      m.observed[b].push_back(r2[b] / count[b]);
      m.expected[b].push_back(e[b] / count[b]);
    }
  }
  return m;
}

double mean(const std::vector<double>& v) {
  double s = 0.0;
  for (const double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The standard error of the mean of the chromosomes' values: each chromosome's drift and
// recombination are independent of the others', so they are replicates.
double standard_error(const std::vector<double>& v) {
  const double m = mean(v);
  double s = 0.0;
  for (const double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size() - 1) / static_cast<double>(v.size()));
}

Map test_map(Stream& s) {
  return make_map(std::vector<double>(kChromosomes, 1.0), std::vector<int>(kChromosomes, kSnps), 0,
                  s);
}

// Ne = 100 over 200 generations: pairs with c from 0.01 to 0.16 reach their equilibrium within
// a few dozen generations. Each bin's mean r^2 lies within four standard errors of Sved's
// expectation, and within 15% more: the expectation itself is an approximation (Ohta and
// Kimura's 1971 sigma^2_d for the same pairs is up to 18% lower in the first bin, and the
// population's 2 Ne haplotypes add about 1 / (2 Ne) of sampling in the last). Doubling or
// halving Ne, or a map in centiMorgans, misses every bin by far more.
TEST(HistoricalPopulation, LinkageDisequilibriumFallsWithDistanceAsSvedExpects) {
  Stream s(2024);
  const Map map = test_map(s);
  constexpr int kNe = 100;
  const Haplotypes h = simulate_history(map, kNe, 200, s);
  const std::vector<double> edges = {0.01, 0.02, 0.04, 0.08, 0.16};
  const BinMeans m = ld_by_bin(map, h, edges, [](double c) { return 1.0 / (1.0 + 4.0 * kNe * c); });
  double last = 1.0;
  for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
    const double observed = mean(m.observed[b]), expected = mean(m.expected[b]);
    EXPECT_NEAR(observed, expected, 4 * standard_error(m.observed[b]) + 0.15 * expected)
        << "c from " << edges[b] << " to " << edges[b + 1];
    EXPECT_LT(observed, last) << "bin " << b;
    last = observed;
  }
}

// Without historical generations the founders' roots are drawn in linkage equilibrium: r^2 is
// that of independent alleles in a sample of 2 Ne haplotypes, 1 / (2 Ne - 1), at every distance.
TEST(HistoricalPopulation, StartsInLinkageEquilibrium) {
  Stream s(7);
  const Map map = test_map(s);
  constexpr int kNe = 100;
  const Haplotypes h = simulate_history(map, kNe, 0, s);
  const std::vector<double> edges = {0.0, 0.01, 0.1, 0.5};
  const BinMeans m = ld_by_bin(map, h, edges, [](double) { return 1.0 / (2.0 * kNe - 1.0); });
  for (std::size_t b = 0; b + 1 < edges.size(); ++b)
    EXPECT_NEAR(mean(m.observed[b]), mean(m.expected[b]), 4 * standard_error(m.observed[b]))
        << "bin " << b;
}

// The start's allele frequencies lie from 0.05 to 0.95: with 2 Ne = 200 haplotypes a locus's
// frequency is within five binomial standard errors of that range.
TEST(HistoricalPopulation, StartFrequenciesAreCommon) {
  Stream s(8);
  const Map map = test_map(s);
  const Haplotypes h = simulate_history(map, 100, 0, s);
  const double se = std::sqrt(0.05 * 0.95 / 200);
  int below = 0, above = 0;
  for (int l = 0; l < map.loci(); ++l) {
    int ones = 0;
    for (int k = 0; k < h.count(); ++k) ones += h.allele(k, l) ? 1 : 0;
    const double p = ones / 200.0;
    below += p < 0.05 - 5 * se ? 1 : 0;
    above += p > 0.95 + 5 * se ? 1 : 0;
  }
  EXPECT_EQ(below + above, 0);
}

}  // namespace
