// The genotyping of a genomic class: GENOTYPES.SYS, which animals are genotyped and what the
// genomic evaluation of the last run gave each, and GENOTYPING.TXT, the order of genotype tests
// that the manager of herd 1 places between two runs and the next run of kalvo uses up. Each has
// its one reader and its one writer here, so that kalvo, matings, kalvo-advice and the course
// server read and write them alike.
//
// GENOTYPES.SYS: its first line (free form) holds the file's version, then the scaling of the
// genomic relationships that the evaluation used, a and b of a + b G, and the weight w of the
// pedigree relationships blended into them, (1 - w)(a + b G) + w A. Then one line per genome
// of GENOME.SYS, in its order (each animal row; each yearling bull of SIRES.SYS; each heifer of
// DAMS.SYS; each calf of CALVES.SYS), "(I2,I5,I8,I6,F10.2,3F10.4,F8.4)": what the animal is in
// the last run's lists, its herd, its ID, the run whose evaluation first took its genotype (0:
// not genotyped), its four PTAs (milk in kg, fat %, protein %, SC) and the reliability of its
// PTA (0 to 1).
//
// GENOTYPING.TXT, free form like MATINGS.TXT: a header line, one line per animal to test (herd,
// ID, the ID as the last run's herd report shows it), then the line 0 0.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fields.h"
#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"

namespace common {

inline constexpr std::int32_t kGenotypesFileVersion = 1;

// What an animal of GENOTYPES.SYS is in the lists of the run that wrote it.
enum class GenotypeKind : std::int32_t {
  kFormer = 0,        // an animal row not listed any more: a cow that left the herd
  kAiSire = 1,        // an AI sire of SIRES.SYS
  kCow = 2,           // a cow of DAMS.SYS
  kYearlingBull = 3,  // a yearling bull of SIRES.SYS
  kHeifer = 4,        // a heifer of DAMS.SYS
  kCalf = 5,          // a live calf of CALVES.SYS
  kDeadCalf = 6,      // a calf of CALVES.SYS that died: it has no genome
};
inline constexpr std::int32_t kLastGenotypeKind = 6;

// The words the reports and messages use for a kind: "cow", "yearling bull", ...
const char* genotype_kind_name(GenotypeKind kind);

struct GenotypeLine {
  GenotypeKind kind = GenotypeKind::kFormer;
  std::int32_t herd = 0;
  std::int32_t id = 0;
  std::int32_t tested = 0;      // the run whose evaluation first took its genotype; 0 none
  std::array<double, 4> pta{};  // milk (kg), fat %, protein %, SC
  double rel = 0.0;             // reliability of the PTA, 0 to 1

  bool genotyped() const { return tested > 0; }
};

// The scaling of the genomic relationships to the pedigree's, as the evaluation used them.
struct GenomicScale {
  double a = 0.0;       // added to every genomic relationship
  double b = 1.0;       // times every genomic relationship
  double weight = 0.0;  // of the pedigree relationship blended in
};

struct GenotypesFile {
  GenomicScale scale;
  std::vector<GenotypeLine> lines;
};

// The layout of a line of GENOTYPES.SYS, with the range of every field.
const StateLayout& genotypes_layout();

// Writes GENOTYPES.SYS into `staging`, the one writer of the file.
void write_genotypes(Staging& staging, const GenotypesFile& file);

// Reads GENOTYPES.SYS of `dir`, the one reader of the file: its version (another one is a Stop),
// its scaling and its lines, `lines` of them when given (then the file must end there; messages
// say that `announced_by` announces them), else to the end of the file. A line out of its
// layout's range is a Stop naming the file, the line and the field.
GenotypesFile read_genotypes(const std::filesystem::path& dir, std::int64_t lines = -1,
                             const std::string& announced_by = "");

// ---- GENOTYPING.TXT ----------------------------------------------------------------------------

struct GenotypeOrder {
  std::int32_t herd = 0;
  std::int32_t id = 0;
};

// Writes GENOTYPING.TXT to `out`, the one writer of the file: the header, a line per order in
// the order given, and the line 0 0.
void write_genotyping(LineWriter& out, const std::vector<GenotypeOrder>& orders);

// Reads GENOTYPING.TXT of `dir`, the one reader of the file: after the header, a line of two
// whole numbers (a herd and an ID) per order up to the line 0 0, after which only blank lines
// may follow. A line with a value missing or too many, or a value that is not a whole number, is
// a Stop naming GENOTYPING.TXT and the line. Whether an order names an animal that can be tested
// is the caller's to check (check_genotype_order).
std::vector<NumberedLine<GenotypeOrder>> read_genotyping(const std::filesystem::path& dir);

// ---- Which animals can be genotyped -------------------------------------------------------------

// An animal of a herd that its manager can have genotyped, as the last run listed it: a cow, a
// yearling bull, a heifer or a live calf, with the PTAs and reliability the last run gave it.
struct GenotypingCandidate {
  GenotypeKind kind = GenotypeKind::kCow;
  std::int32_t id = 0;
  std::int32_t tested = 0;  // the run whose evaluation first took its genotype; 0 none
  std::array<double, 4> pta{};
  double rel = 0.0;

  bool genotyped() const { return tested > 0; }
};

// Herd `herd`'s cows, yearling bulls, heifers and live calves of GENOTYPES.SYS in `dir`, in the
// file's order (the cows, then the yearling bulls, the heifers and the calves): the animals a
// genotype order of the herd may name, those already genotyped included (marked).
std::vector<GenotypingCandidate> genotyping_candidates(const std::filesystem::path& dir,
                                                       std::int32_t herd);
std::vector<GenotypingCandidate> genotyping_candidates(const GenotypesFile& file,
                                                       std::int32_t herd);

// Why herd `herd` cannot order a test of animal `id`, given its `candidates`: "" when it can.
// ("animal 1205 is not a cow, heifer, yearling bull or live calf of herd 1 in the last run's
// lists", "cow 37 of herd 1 is genotyped already").
std::string genotype_order_fault(const std::vector<GenotypingCandidate>& candidates,
                                 std::int32_t herd, std::int32_t id);

}  // namespace common
