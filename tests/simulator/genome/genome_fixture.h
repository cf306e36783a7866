// A small genome for the genome's statistical tests: ten chromosomes of one Morgan, a chip of
// 1,000 SNPs, 200 QTL and a historical population (of 200 over 50 generations unless another is
// given), with the additive genetic matrix of the example class (traits 2 to 4 in hundredths, as
// a run holds them).
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/genome/class_genome.h"
#include "simulator/random/vec.h"
#include "simulator/setup/genome_params.h"

namespace genome_test {

inline setup::GenomeParams small_params(double share, int ne = 200, int generations = 50) {
  setup::GenomeParams p;
  p.chip_snps = 1000;
  p.qtl = 200;
  p.share = share;
  p.ne = ne;
  p.generations = generations;
  p.lengths.assign(10, 1.0);
  return p;
}

// The example class's additive genetic matrix (PARAM.TXT lines 8 to 11) in the run's units.
inline rnd::Mat4 example_vg() {
  rnd::Mat4 v{};
  const double rows[4][4] = {{450000.0, -5400.0, -3350.0, 2680.0},
                             {-5400.0, 400.0, 100.0, 0.0},
                             {-3350.0, 100.0, 200.0, 0.0},
                             {2680.0, 0.0, 0.0, 1600.0}};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) v[i][j] = rows[i - 1][j - 1];
  return v;
}

inline genome::ClassGenome small_genome(int founders, double share = 1.0, double seed = 4711) {
  return genome::ClassGenome::build(small_params(share), example_vg(), founders, seed);
}

// The alleles (0 or 1) of haplotype `which` of genome g at each of `loci`.
inline std::vector<int> haplotype_alleles(const genome::ClassGenome& g, int genome, int which,
                                          const std::vector<int>& loci) {
  const auto h = g.ancestry().haplotype(genome, which);
  std::vector<std::uint8_t> twice;
  genome::allele_counts(g.map(), g.roots(), h, h, loci, twice);
  std::vector<int> a;
  for (const std::uint8_t c : twice) a.push_back(c / 2);
  return a;
}

}  // namespace genome_test
