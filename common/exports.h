// The two exports a run writes for the course, beside its reports: CENSUS.SYS, one fixed-column
// line per living cow, living yearling and AI sire, and COWS.CSV, one comma-separated line per
// female that stays in a herd for the next run. kalvo writes both through the writers here;
// the dashboard reads CENSUS.SYS through the reader here, by the same columns. COWS.CSV is
// handed to the students as it stands (the server sends its bytes), so it has no reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/fields.h"
#include "common/files.h"

namespace common {

// ---- CENSUS.SYS: "(I3,I5,I8,3H F ,I8,I8,I8,3F10.2,4I3)", " M " for a male -------------------

struct CensusLine {
  // The cohort of a sire's line is its ID / 1000 - 900; for an animal born in the herds (listed
  // with the sires from run 90 on) that is below -99, its 3 columns hold "***", and the reader
  // gives kNoCohort.
  static constexpr std::int64_t kNoCohort = std::numeric_limits<std::int64_t>::min();
  std::int64_t cohort = 0;
  std::int64_t herd = 0;
  std::int64_t number = 0;
  bool male = false;
  std::int64_t sire = 0;  // numbers of the parents, 0 when unknown
  std::int64_t dam = 0;
  std::int64_t milk = 0;  // PTA milk, kg, truncated
  double fat = 0;         // PTA fat %, protein %, SC
  double prot = 0;
  double sc = 0;
  std::array<std::int64_t, 4> alleles{};  // KCN, KCN, BLG, BLG
};

// The layout of a CENSUS.SYS line of a female or a male. The file is read by its columns, so
// a value may fill them.
const StateLayout& census_layout(bool male);
// The 85-character line of `c`.
std::string census_text(const CensusLine& c);
// Writes the line of `c` to `out`, each value checked against census_layout().
void write_census_line(LineWriter& out, const CensusLine& c);

// Reads every line of the CENSUS.SYS at `path` (messages call it `name`) by its columns: each
// line has 85 characters (trailing blanks and line ends aside), every field a number (blanks
// around it allowed), the sex " F " or " M ", each allele digit 1 or 2. Anything else is a
// Stop naming the file, the line and the field.
std::vector<CensusLine> read_census(const std::filesystem::path& path, const std::string& name);

// ---- COWS.CSV: "(I3,1H,,I4,1H,,I3)" ------------------------------------------------------------

// The line of herd `herd`, animal `number` and the next run `next_year`, comma-separated.
std::string cows_csv_text(std::int64_t herd, std::int64_t number, std::int64_t next_year);

}  // namespace common
