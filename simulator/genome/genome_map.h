// The map of a genomic class: its chromosomes with their lengths in Morgans, and on them the
// loci, each a SNP of the chip or a QTL, in order of position. Recombination follows Haldane's
// (1919) map function: crossovers fall as a Poisson process of one per Morgan, independently of
// each other, so a meiosis draws a Poisson count of crossovers with the genome's length as its
// mean and places each uniformly along the chromosomes laid end to end (the same, chromosome by
// chromosome, as a Poisson count with each chromosome's length as its mean); each chromosome of
// the gamete starts on either of the parent's strands with a fair coin.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simulator/genome/stream.h"

namespace genome {

struct Chromosome {
  double length = 0.0;        // Morgans
  int first = 0;              // its first locus
  int loci = 0;               // its loci: first .. first + loci - 1
  double no_crossover = 0.0;  // e^-length, the chance of a meiosis without crossover on it
};

// The crossovers of one meiosis: for chromosome c, the strand it starts on (0 or 1) and the
// places where it switches strands, ascending, places[end[c - 1] .. end[c] - 1] (from 0 for the
// first chromosome); each place is one of Map::switch_place.
struct Crossovers {
  std::vector<int> start;
  std::vector<int> places;
  std::vector<int> end;
  std::vector<double> at;  // working memory: the crossovers' positions on the genome
};

class Map {
 public:
  Map() = default;
  // The map of chromosomes `lengths` (Morgans) with `loci[k]` loci on chromosome k at
  // `position` (Morgans from its start, ascending on each chromosome), `qtl_flag` 1 for a QTL.
  Map(std::vector<double> lengths, const std::vector<int>& loci, std::vector<double> position,
      std::vector<std::uint8_t> qtl_flag);

  const std::vector<Chromosome>& chromosomes() const { return chromosomes_; }
  int loci() const { return static_cast<int>(position_.size()); }
  double position(int locus) const { return position_[static_cast<std::size_t>(locus)]; }
  bool is_qtl(int locus) const { return qtl_flag_[static_cast<std::size_t>(locus)] != 0; }
  // The loci of the QTL and of the chip's SNPs, each in locus order.
  const std::vector<int>& qtl() const { return qtl_; }
  const std::vector<int>& snps() const { return snps_; }
  const std::vector<double>& positions() const { return position_; }
  const std::vector<std::uint8_t>& qtl_flags() const { return qtl_flag_; }

  // The place on chromosome c (0-based) where a crossover at `x` Morgans switches strands: the
  // number of its loci at or before x.
  int switch_place(int c, double x) const;

  // The crossovers of a meiosis, drawn from `stream` in this order: a 64-bit word of coins for
  // every 64 chromosomes (bit c mod 64 of word c / 64 for chromosome c's first strand), the
  // Poisson count of crossovers of the whole genome, then the position of each, uniform along
  // the genome.
  void draw_crossovers(Stream& stream, Crossovers& out) const;

 private:
  std::vector<Chromosome> chromosomes_;
  std::vector<double> position_;
  std::vector<std::uint8_t> qtl_flag_;
  std::vector<int> qtl_;
  std::vector<int> snps_;
  // The stretch of chromosome `ch` that position x falls in (0 .. loci - 1), and for each
  // chromosome c from bucket_begin_[c] on, the first locus of each stretch (switch_place()).
  static int bucket(const Chromosome& ch, double x);
  std::vector<int> bucket_begin_;
  std::vector<int> first_in_bucket_;
  // Where each chromosome starts on the genome laid end to end, and the genome's end; e^-length.
  std::vector<double> genome_start_;
  double no_crossover_ = 1.0;
};

// The map of a new genomic class: `snps[k]` SNPs of the chip evenly spaced on chromosome k, at
// the middles of equal stretches, and `qtl` QTL at positions drawn uniformly over the whole genome
// (one uniform each, in the order drawn); a QTL at the same position as a SNP follows it.
Map make_map(const std::vector<double>& lengths, const std::vector<int>& snps, int qtl,
             Stream& stream);

}  // namespace genome
