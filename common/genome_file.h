// GENOME.SYS, the genomes of a genomic class: what the genome was built from (GENOME.TXT at the
// first run), the map of its loci, the root haplotypes of the historical population, the QTL
// effects, every animal's and every young animal's two haplotypes as ancestry segments, and the
// animals' polygenic values. Its reader and writer are declared here once.
//
// The file is binary, unlike every other file of a class: its root haplotypes are a bit per
// locus (2 Ne x 50,000 bits for a 50k chip) and its ancestry hundreds of thousands of segment
// lists in a large class. As text it would be many times larger and slower to read and write
// every run; no one edits it by hand. A version
// number leads it and a CRC-32 of every byte before it ends it, so a file cut short, changed or
// written by another version is refused as a whole.
//
// Layout, every number little-endian (u32, u64; f64 the IEEE-754 bits as a u64):
//
//   "KALVOGEN" (8 bytes), version u32 = 1
//   build:     chip SNPs u32, QTL u32, share f64, Ne u32, generations u32,
//              chromosomes u32, then each chromosome's length f64 (Morgans)
//   map:       each chromosome's loci u32; each locus's position f64 (Morgans from its
//              chromosome's start); each locus's kind u8 (0 a SNP of the chip, 1 a QTL)
//   roots:     root haplotypes u32; then each root's alleles, a bit per locus (1 = allele 1) in
//              u64 words, locus l at bit l mod 64 of word l / 64, unused bits 0
//   QTL:       each QTL's four effects f64 (milk, fat %, protein %, SC; in the run's units), then
//              the four centres f64
//   counts:    animals u32, yearling bulls u32, heifers u32, calves u32; segments u64 (of every
//              genome together)
//   genomes:   one per animal row (1, 2, ...), per yearling-bull line of SIRES.SYS, per heifer
//              line of DAMS.SYS and per calf line of CALVES.SYS, in those orders: the segments of
//              the paternal haplotype u32, of the maternal u32, then the segments u32 each (the
//              first locus on its chromosome x 65536 + the root); a calf that died has none (0 0)
//   polygenic: each animal's four polygenic values f64, rounded to five decimals as SIMVAL.SYS
//              holds true values
//   CRC-32 u32 of every byte before it
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/files.h"

namespace common {

inline constexpr std::uint32_t kGenomeFileVersion = 1;

// What the genome was built from.
struct GenomeBuild {
  std::int32_t chip_snps = 0;
  std::int32_t qtl = 0;
  double share = 0.0;
  std::int32_t ne = 0;
  std::int32_t generations = 0;
  std::vector<double> lengths;  // Morgans
};

// Everything before the genomes.
struct GenomeHead {
  GenomeBuild build;
  std::vector<std::int32_t> loci;        // per chromosome
  std::vector<double> positions;         // per locus
  std::vector<std::uint8_t> qtl_flags;   // per locus: 1 a QTL
  std::int32_t roots = 0;                // root haplotypes
  std::vector<std::uint64_t> root_bits;  // per root, (loci + 63) / 64 words
  std::vector<double> effects;           // per QTL, four
  std::array<double, 4> centers{};
  std::int32_t animals = 0;
  std::int32_t yearlings = 0;
  std::int32_t heifers = 0;
  std::int32_t calves = 0;
  std::uint64_t segments = 0;  // of every genome together

  std::int64_t total_loci() const { return static_cast<std::int64_t>(positions.size()); }
  std::int64_t genomes() const { return std::int64_t{animals} + yearlings + heifers + calves; }
};

// Writes GENOME.SYS into `staging`: the head at once, then the genomes one by one in the
// layout's order, then the polygenic values and the checksum.
class GenomeFileWriter {
 public:
  GenomeFileWriter(Staging& staging, const GenomeHead& head);
  ~GenomeFileWriter();
  GenomeFileWriter(const GenomeFileWriter&) = delete;
  GenomeFileWriter& operator=(const GenomeFileWriter&) = delete;
  // The next genome's haplotypes; two empty ones for a calf that died.
  void genome(std::span<const std::uint32_t> paternal, std::span<const std::uint32_t> maternal);
  // The animals' polygenic values (four each, in row order), the checksum; the file is closed.
  // An internal error when the genomes written are not those the head counts.
  void finish(std::span<const double> polygenic);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads GENOME.SYS of a directory: the head when opened, then the genomes one by one, then the
// polygenic values. Every part is checked as it is read (the sizes within the layout's limits,
// positions in order within their chromosomes, every haplotype a list of segments that covers
// each chromosome from its first locus with roots that exist); finish() checks the checksum and
// that the file ends there. A failure is a Stop naming GENOME.SYS.
class GenomeFileReader {
 public:
  explicit GenomeFileReader(const std::filesystem::path& dir);
  ~GenomeFileReader();
  GenomeFileReader(const GenomeFileReader&) = delete;
  GenomeFileReader& operator=(const GenomeFileReader&) = delete;
  const GenomeHead& head() const;
  // The next genome's haplotypes; `may_be_empty` for a calf, which may have none.
  void genome(std::vector<std::uint32_t>& paternal, std::vector<std::uint32_t>& maternal,
              bool may_be_empty);
  // The animals' polygenic values, then the checksum and the end of the file.
  std::vector<double> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace common
