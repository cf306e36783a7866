// Mendelian sampling of the QTL part on large cohorts: the deviation of an offspring's QTL value
// from its parents' average has the (co)variance that meiosis under Haldane's map gives each
// family, computed here from the parents' haplotypes alone; on average over families it is
// 0.5 x (1 - F) x share x the additive genetic matrix, F the parents' inbreeding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/simulator/genome/genome_fixture.h"

namespace {

using genome::ClassGenome;
using genome_test::example_vg;

constexpr int kTraits = 4;

// The (co)variance of the QTL value of a gamete of genome p: with d_i = the allele on p's
// paternal haplotype less that on its maternal at QTL i, and strands that switch at Haldane's
// crossovers (two loci x Morgans apart on one chromosome come from the same strand with a
// correlation of e^(-2x) between their strand indicators, whose variance is 1/4), it is
// 1/4 sum_i sum_j d_i d_j e^(-2 |x_i - x_j|) b_i b_j' over pairs on one chromosome.
rnd::Mat4 gamete_covariance(const ClassGenome& g, int p) {
  const std::vector<int>& qtl = g.map().qtl();
  const std::vector<int> h0 = genome_test::haplotype_alleles(g, p, 0, qtl);
  const std::vector<int> h1 = genome_test::haplotype_alleles(g, p, 1, qtl);
  // The QTL of each chromosome are neighbours in locus order.
  std::vector<std::size_t> chromosome_end(qtl.size());
  for (std::size_t i = 0; i < qtl.size(); ++i) {
    std::size_t c = 0;
    while (qtl[i] >= g.map().chromosomes()[c].first + g.map().chromosomes()[c].loci) ++c;
    const int last = g.map().chromosomes()[c].first + g.map().chromosomes()[c].loci;
    std::size_t j = i;
    while (j < qtl.size() && qtl[j] < last) ++j;
    chromosome_end[i] = j;
  }
  rnd::Mat4 v{};
  for (std::size_t i = 0; i < qtl.size(); ++i) {
    const int di = h0[i] - h1[i];
    if (di == 0) continue;
    for (std::size_t j = i; j < chromosome_end[i]; ++j) {
      const int dj = h0[j] - h1[j];
      if (dj == 0) continue;
      const double rho =
          std::exp(-2.0 * std::abs(g.map().position(qtl[i]) - g.map().position(qtl[j])));
      const double w = (i == j ? 0.25 : 0.5) * di * dj * rho;  // the pair (j, i) counted here too
      for (int t = 1; t <= kTraits; ++t)
        for (int u = 1; u <= kTraits; ++u)
          v[t][u] += w * (i == j ? g.qtl().effect[i][t] * g.qtl().effect[j][u]
                                 : (g.qtl().effect[i][t] * g.qtl().effect[j][u] +
                                    g.qtl().effect[j][t] * g.qtl().effect[i][u]) /
                                       2);
    }
  }
  return v;
}

// A cohort: `offspring` offspring of each pair of parents. The mean of their Mendelian-sampling
// products (whose mean is 0 by construction) and its standard error from their spread; with
// `expect`, the mean of the families' expected covariances.
struct Cohort {
  rnd::Mat4 observed{}, se{}, expected{};
};

Cohort cohort(ClassGenome& g, const std::vector<std::pair<int, int>>& parents, int offspring,
              bool expect) {
  Cohort c;
  rnd::Mat4 squares{};
  int n = 0;
  for (const auto& [s, d] : parents) {
    rnd::Mat4 e{};
    if (expect) {
      const rnd::Mat4 vs = gamete_covariance(g, s), vd = gamete_covariance(g, d);
      for (int t = 1; t <= kTraits; ++t)
        for (int u = 1; u <= kTraits; ++u) e[t][u] = vs[t][u] + vd[t][u];
    }
    const rnd::Vec4 qs = g.qtl_value(s), qd = g.qtl_value(d);
    for (int k = 0; k < offspring; ++k) {
      const rnd::Vec4 q = g.qtl_value(g.offspring(s, d));
      rnd::Vec4 ms{};
      for (int t = 1; t <= kTraits; ++t) ms[t] = q[t] - (qs[t] + qd[t]) / 2;
      for (int t = 1; t <= kTraits; ++t)
        for (int u = 1; u <= kTraits; ++u) {
          c.observed[t][u] += ms[t] * ms[u];
          squares[t][u] += ms[t] * ms[u] * ms[t] * ms[u];
          c.expected[t][u] += e[t][u];
        }
      ++n;
    }
  }
  for (int t = 1; t <= kTraits; ++t)
    for (int u = 1; u <= kTraits; ++u) {
      c.observed[t][u] /= n;
      c.expected[t][u] /= n;
      c.se[t][u] = std::sqrt((squares[t][u] / n - c.observed[t][u] * c.observed[t][u]) / n);
    }
  return c;
}

// Pairs of distinct founders 1-2, 3-4, ...
std::vector<std::pair<int, int>> founder_pairs(int founders) {
  std::vector<std::pair<int, int>> pairs;
  for (int f = 1; f + 1 <= founders; f += 2) pairs.emplace_back(f, f + 1);
  return pairs;
}

// The (milk, milk), (fat %, fat %), (protein %, protein %), (SC, SC), (milk, fat %) and
// (milk, protein %) elements.
constexpr int kElements[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {1, 2}, {1, 3}};

// 8,000 offspring of 1,000 pairs of founders: every element within five standard errors of the
// meiosis expectation. A wrong map (centiMorgans, no crossovers) or a gamete of one parent
// taken for both changes it by far more.
TEST(MendelianSampling, MatchesWhatMeiosisGivesEachFamily) {
  ClassGenome g = genome_test::small_genome(2000);
  const Cohort c = cohort(g, founder_pairs(2000), 8, true);
  for (const auto& [t, u] : kElements)
    EXPECT_NEAR(c.observed[t][u], c.expected[t][u], 5 * c.se[t][u]) << t << ", " << u;
}

// Offspring of non-inbred founders: their variances are 0.5 x share x vg within five standard
// errors and 5%. Meiosis samples the founders' genic variance, which differs from their QTL
// variance by the disequilibrium between QTL; a historical population of 1,000 over 20
// generations keeps that to a few percent (at 200 over 50 it reaches 18% for some seeds).
// Offspring of parents that are themselves offspring of full sibs (F = 0.25): their variances
// are 1 - F = 0.75 times those, within five standard errors of the ratio.
TEST(MendelianSampling, IsHalfTheQtlVarianceLessTheParentsInbreeding) {
  constexpr double kShare = 0.8;
  ClassGenome g =
      ClassGenome::build(genome_test::small_params(kShare, 1000, 20), example_vg(), 2000, 4711);
  std::vector<std::pair<int, int>> inbred;
  int previous = 0;
  for (const auto& [a, b] : founder_pairs(2000)) {
    const int brother = g.offspring(a, b), sister = g.offspring(a, b);
    const int child = g.offspring(brother, sister);
    if (previous == 0) {
      previous = child;
    } else {
      inbred.emplace_back(previous, child);
      previous = 0;
    }
  }
  const Cohort outbred = cohort(g, founder_pairs(2000), 8, false);
  const Cohort of_inbred = cohort(g, inbred, 16, false);
  const rnd::Mat4 vg = example_vg();
  for (int t = 1; t <= kTraits; ++t) {
    const double want = 0.5 * kShare * vg[t][t];
    const double o = outbred.observed[t][t], i = of_inbred.observed[t][t];
    EXPECT_NEAR(o, want, 5 * outbred.se[t][t] + 0.05 * want) << "trait " << t;
    const double ratio_se = i / o * std::hypot(outbred.se[t][t] / o, of_inbred.se[t][t] / i);
    EXPECT_NEAR(i / o, 0.75, 5 * ratio_se) << "trait " << t;
  }
}

}  // namespace
