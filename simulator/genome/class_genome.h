// The genome of a genomic class during a run: its map, the root haplotypes of its historical
// population, its QTL effects, and the ancestry of every animal's and young animal's genome,
// with the animals' polygenic values. An animal's true breeding value is its QTL value plus its
// polygenic part; the polygenic part is drawn from (1 - share) x the additive genetic matrix as
// a classic class draws the whole (parent average plus Mendelian sampling, on the run's own
// stream), and the QTL value follows from the genome, whose Mendelian sampling is its meiosis.
//
// The first run builds the genome (build()), and the base population takes the founders' genomes
// in order; every later run reads it from GENOME.SYS (read()) and saves it again (write()), with
// the young stock's genomes in the order of the lists SIRES.SYS, DAMS.SYS and CALVES.SYS hold.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/genome_file.h"
#include "simulator/genome/ancestry.h"
#include "simulator/genome/genome_map.h"
#include "simulator/genome/history.h"
#include "simulator/genome/qtl.h"
#include "simulator/genome/stream.h"
#include "simulator/random/vec.h"
#include "simulator/setup/genome_params.h"

namespace genome {

// Genome numbers of the young stock, in the order of their lines in the saved lists: the
// yearling bulls of SIRES.SYS, the heifers of DAMS.SYS and the calves of CALVES.SYS (0 for a
// calf that died, which has no genome).
struct YoungGenomes {
  std::vector<int> yearlings;
  std::vector<int> heifers;
  std::vector<int> calves;
};

class ClassGenome {
 public:
  // The genome of a new class at its first run, from GENOME.TXT's `params`, PARAM.TXT's additive
  // genetic matrix `vg` (in the run's units) and seed `seed0`, for `founders` founders (the base
  // population's animals without parents). Draws on the stream of run 1, in this order: the
  // QTL's places (make_map), the historical population (simulate_history), the QTL effects
  // (draw_effects), then each founder's two gametes, each of a random individual of the
  // historical population's last generation. A Stop naming GENOME.TXT when the founders' QTL
  // values cannot be scaled to the target covariance.
  static ClassGenome build(const setup::GenomeParams& params, const rnd::Mat4& vg, int founders,
                           double seed0);

  // The genome saved by the last run, from `reader` after its head (which the caller has checked
  // against GENOME.TXT's `params` and the run's counts); the genome stream of run `iyear`.
  static ClassGenome read(common::GenomeFileReader& reader, const setup::GenomeParams& params,
                          double seed0, int iyear);

  // Writes GENOME.SYS: the genomes of animal rows 1..nanim, then of `young`, and the animals'
  // polygenic values.
  void write(common::Staging& staging, int nanim, const YoungGenomes& young) const;

  const setup::GenomeParams& params() const { return params_; }
  const Map& map() const { return map_; }
  const Haplotypes& roots() const { return roots_; }
  const QtlEffects& qtl() const { return qtl_; }
  const Ancestry& ancestry() const { return ancestry_; }
  // The young stock's genomes as the last run saved them (a later run).
  const YoungGenomes& saved_young() const { return saved_young_; }

  // (1 - share) x vg: what the polygenic part is drawn from.
  rnd::Mat4 polygenic_matrix(const rnd::Mat4& vg) const;

  // The next founder's genome, in the order build() made them.
  int take_founder();
  // A new genome: a gamete of the sire's genome (paternal) and then one of the dam's (maternal),
  // drawn from the run's genome stream.
  int offspring(int sire_genome, int dam_genome);

  // The QTL value of genome g (each trait's sum over the QTL less the founders' mean).
  rnd::Vec4 qtl_value(int g) const;
  // The copies of allele 1 that genome g carries at each of `loci` (ascending), into `out`.
  void allele_counts(int g, const std::vector<int>& loci, std::vector<std::uint8_t>& out) const;

  // The copies of allele 1 that genome g carries at each SNP of the chip, in locus order, into
  // `out` (the chip's panel is built at the first call).
  void snp_counts(int g, std::vector<std::uint8_t>& out) const;
  int chip_snps() const { return static_cast<int>(map_.snps().size()); }

  // The run whose genomic evaluation first took genome g's genotype; 0 while it is not genotyped.
  int genotyped(int g) const {
    return g > 0 && static_cast<std::size_t>(g) < genotyped_.size()
               ? genotyped_[static_cast<std::size_t>(g)]
               : 0;
  }
  void set_genotyped(int g, int run);

  // The genome and the polygenic values of animal row a.
  int animal_genome(int a) const;
  const rnd::Vec4& polygenic(int a) const;
  void set_animal(int a, int genome, const rnd::Vec4& polygenic);
  // Animal rows a and b exchange genomes and polygenic values.
  void exchange_animals(int a, int b);

 private:
  setup::GenomeParams params_;
  Map map_;
  Haplotypes roots_;
  QtlEffects qtl_;
  Ancestry ancestry_;
  Stream stream_{0};
  Panel qtl_panel_;                   // the roots' alleles at the QTL
  std::vector<int> animal_genome_;    // by animal row
  std::vector<rnd::Vec4> polygenic_;  // by animal row
  YoungGenomes saved_young_;
  int founders_ = 0;
  int next_founder_ = 1;
  // Working memory of a meiosis and of a QTL value.
  std::vector<Segment> paternal_, maternal_;
  mutable std::vector<std::uint8_t> counts_;
  Crossovers crossovers_;
  mutable std::optional<Panel> chip_panel_;  // the roots' alleles at the chip's SNPs
  std::vector<int> genotyped_;               // by genome number: the run of its genotype, or 0
};

}  // namespace genome
