// The historical population of a genomic class, which gives its founders linkage disequilibrium
// as a real breed has it. It starts from haplotypes whose alleles are drawn independently at
// every locus (linkage equilibrium) with the frequency of allele 1 drawn uniformly from 0.05 to
// 0.95, as a chip's SNPs are chosen to be common (Matukumalli et al. 2009), and is then carried
// forward by random mating at its effective size Ne for the given generations: each individual
// of a new generation takes two parents drawn at random with replacement from the last one (the
// Wright-Fisher model, whose effective size is its census size) and a recombinant gamete of
// each, by Haldane's map. Drift and recombination then build the disequilibrium whose expected
// r^2 between loci c Morgans apart is about 1 / (1 + 4 Ne c) (Sved 1971).
//
// The last generation's 2 Ne haplotypes are the roots of the class: every haplotype of every
// animal is a mosaic of segments of them (ancestry.h). They are held as one bit per locus.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/genome/genome_map.h"
#include "simulator/genome/stream.h"

namespace genome {

// The alleles of a set of haplotypes at every locus of a map: bit l of haplotype h is 1 when it
// carries allele 1 at locus l.
class Haplotypes {
 public:
  Haplotypes() = default;
  Haplotypes(int count, int loci);
  // Takes the bits as saved: `words` 64-bit words per haplotype, haplotype after haplotype.
  Haplotypes(int count, int loci, std::vector<std::uint64_t> bits);

  int count() const { return count_; }
  int loci() const { return loci_; }
  int words_per_haplotype() const { return words_; }
  bool allele(int h, int locus) const { return ((row(h)[locus >> 6] >> (locus & 63)) & 1u) != 0; }
  void set_allele(int h, int locus, bool one);
  std::uint64_t* row(int h) { return &bits_[static_cast<std::size_t>(h) * words_]; }
  const std::uint64_t* row(int h) const { return &bits_[static_cast<std::size_t>(h) * words_]; }
  const std::vector<std::uint64_t>& bits() const { return bits_; }

 private:
  int count_ = 0;
  int loci_ = 0;
  int words_ = 0;
  std::vector<std::uint64_t> bits_;
};

// The 2 ne haplotypes of the last generation of the historical population on `map`, after
// `generations` generations of random mating from linkage equilibrium (individual i holds
// haplotypes 2i and 2i + 1). Draws, in this order: the frequency of allele 1 at each locus; the
// allele of each haplotype at each locus, haplotype by haplotype; then for each generation and
// each individual
// of it, twice: a parent drawn from the last generation and a gamete of it (gamete()).
Haplotypes simulate_history(const Map& map, int ne, int generations, Stream& stream);

// A recombinant gamete of a parent with haplotypes h0 and h1, written to `out` (bit rows of
// `map.loci()` loci), with the crossovers Map::draw_crossovers draws into `crossovers`.
void gamete(const Map& map, const std::uint64_t* h0, const std::uint64_t* h1, std::uint64_t* out,
            Stream& stream, Crossovers& crossovers);

}  // namespace genome
