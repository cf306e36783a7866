// What every section of the two report files shares: the title block, rule and separator
// lines, the small pedigree and marker look-ups that several sections print, and the
// grandparents that every animal row shows. The files' names are the common ones
// (common/file_names.h).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace report {

// A line holding one blank, the separator between sections.
inline constexpr std::string_view kBlankLine = " ";
// Rule lines: one blank and 137 dashes in the herd report, 127 in the sires report.
std::string herd_rule();
std::string sires_rule();

// Title block of the herd report of herd `herd` (herd > 0), or of the sires report (herd = 0:
// no Herd line, one blank line after the virtual date instead of two).
std::vector<std::string> title_block(const setup::Context& ctx, int herd);

// Writes the lines in order.
void write_lines(common::LineWriter& out, const std::vector<std::string>& lines);

// A relative as the reports show it: its number and its herd, (0, 0) when unknown (row 0).
struct Relative {
  std::int64_t number = 0;
  std::int64_t herd = 0;
};
Relative relative(const herd::Database& db, int row);

// An animal's four grandparents: its sire's sire and dam, its dam's sire and dam.
struct Grandparents {
  Relative pgs, pgd, mgs, mgd;
};

// Through which parents the grandparents are shown. The cows' and the sires' rows show the sire
// and dam of every recorded parent; the young stock's show them only where that parent's own
// sire is recorded, so a parent of unrecorded sire shows neither, even with a recorded dam.
enum class GrandparentsShown { kOfRecordedParent, kOfParentWithRecordedSire };

// The grandparents of an animal whose sire and dam are animal rows `sire` and `dam` (0 unknown).
Grandparents grandparents(const herd::Database& db, int sire, int dam, GrandparentsShown shown);

// The two allele digits of a marker genotype code (1 -> 1 1, 2 -> 1 2, otherwise 2 2).
struct Alleles {
  std::int64_t first = 0;
  std::int64_t second = 0;
};
Alleles alleles(int code);

// Status of an animal that has left the herd or died, and of one still there.
inline constexpr std::string_view kDied = "  DIED  ";
inline constexpr std::string_view kPresent = "        ";

// A real shown in an integer field: truncated toward zero. A real beyond the range of a whole
// number, or NaN, gives the lowest whole number, which no report field is wide enough to show:
// it prints as asterisks, as the format prints such a real itself.
inline std::int64_t trunc_i(double x) {
  if (!(x > -9.2e18 && x < 9.2e18)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace report
