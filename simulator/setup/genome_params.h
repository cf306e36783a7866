// The genome of a genomic class, as the instructor sets it up in GENOME.TXT: the chromosomes and
// their lengths, the SNP chip, the QTL and the share of the additive genetic variance they
// explain, and the historical population whose drift and recombination give the founders their
// linkage disequilibrium. A class is genomic when its directory holds GENOME.TXT at its first
// run; a class without it is the classic one.
#pragma once

#include <string>
#include <vector>

namespace setup {

// The limits of GENOME.TXT. A segment of a haplotype names its first locus on its chromosome and
// its root haplotype in 16 bits each (simulator/genome/ancestry.h): at most 65,535 loci on a
// chromosome and 65,535 root haplotypes, two for each individual of the historical population.
inline constexpr int kMaxChromosomes = 100;
inline constexpr double kMaxChromosomeMorgans = 5.0;
inline constexpr int kMaxChipSnps = 1'000'000;
inline constexpr int kMinQtl = 4;
inline constexpr int kMaxQtl = 100'000;
inline constexpr int kMaxLociPerChromosome = 65'535;
inline constexpr int kMinHistoricalSize = 2;
inline constexpr int kMaxHistoricalSize = 10'000;
inline constexpr int kMaxHistoricalGenerations = 10'000;
// The historical population is simulated haplotype by haplotype over every locus: the work of
// size x generations x loci individual-loci, and the memory of 2 x size x loci bits for its
// last generation, are bounded so that a first run takes seconds and megabytes, not hours.
inline constexpr double kMaxHistoryWork = 2e11;
inline constexpr double kMaxRootLoci = 1e9;

// The highest price of a genotype test GENOME.TXT takes, in the course's money.
inline constexpr double kMaxTestPrice = 100'000.0;
// The most heifers a herd's rule "best N" genotypes in a year: a herd's females.
inline constexpr int kMaxBestHeifers = 100;

// The lines of GENOME.TXT; the chromosomes' lengths follow the last, one line each, and then,
// optionally, the genotyping line.
enum GenomeLine : int {
  kChipLine = 1,
  kQtlLine = 2,
  kHistoryLine = 3,
  kChromosomesLine = 4,
  kFirstLengthLine = 5,
};

// Which of their yearling heifers the herds after herd 1 have genotyped each year, by the
// course's rule: none, all of them, or the `best` with the highest parent average for milk.
enum class OtherHerds { kNone, kHeifers, kBest };

// The genotyping of the class: the price of a test, and the rule of the herds after herd 1
// (herd 1 orders its own tests). Without the genotyping line: tests cost nothing and the other
// herds genotype none.
struct Genotyping {
  double price = 0.0;
  OtherHerds other_herds = OtherHerds::kNone;
  int best = 0;  // heifers per herd under kBest
  bool operator==(const Genotyping&) const = default;
};

struct GenomeParams {
  int chip_snps = 0;
  int qtl = 0;
  double share = 0.0;  // of the additive genetic (co)variance, explained by the QTL
  int ne = 0;          // effective size of the historical population
  int generations = 0;
  std::vector<double> lengths;  // Morgans, chromosome k at [k - 1]
  Genotyping genotyping;        // the optional line after the lengths; it may change any year

  int chromosomes() const { return static_cast<int>(lengths.size()); }
  bool operator==(const GenomeParams&) const = default;
};

// Reads GENOME.TXT from `path` and checks every value against what a run can work with: a Stop
// naming GENOME.TXT, the line, the value and what it must be.
GenomeParams read_genome_params(const std::string& path);

// The chip's SNPs on each chromosome: one on every chromosome, the others in proportion to the
// chromosomes' lengths, by largest remainders (ties to the earlier chromosome).
std::vector<int> snps_per_chromosome(const std::vector<double>& lengths, int chip_snps);

// Stops, naming the first line of GENOME.TXT that differs, when `now` (the file as read) is not
// what the class's genome was built from at its first run (`built`): the genome cannot change
// once the class has started. The genotyping line is not part of the genome: it may change.
void check_genome_unchanged(const GenomeParams& now, const GenomeParams& built);

}  // namespace setup
