// What every section of the two report files shares: the title block, rule and separator
// lines, the small pedigree and marker look-ups that several sections print, and the
// grandparents and transmitting abilities that every animal row shows. The files' names are the
// common ones (common/file_names.h).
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

// What every animal row of the reports shows after its PTA milk: the reliability, the PTAs of
// the other three traits, the marker alleles and the inbreeding. Each row keeps its PTA milk
// itself, as the rows hold it differently: truncated in the cows' and the sires' rows, unrounded
// in the young stock's (their average adds it so).
struct TransmittingAbility {
  std::int64_t rel_pct = 0;  // reliability in percent, truncated
  double fat = 0;
  double prot = 0;
  double sc = 0;
  Alleles kcn, blg;
  double inbr = 0;  // percent
};

// A reliability (a fraction) in percent, truncated, as the rows show it.
inline std::int64_t reliability_pct(double reliability) {
  return trunc_i(100 * reliability);
}
// Inbreeding in percent from the relationship diagonal, 1 + F.
inline double inbreeding_pct(double diag) {
  return (diag - 1) * 100;
}

// Animal row a's own: the PTAs of its solutions, its reliability, its marker genotypes and its
// relationship diagonal.
TransmittingAbility own_transmitting_ability(const herd::Database& db, int a);
// Animal row a's own PTA milk, truncated, as the cows' and the sires' rows show it.
std::int64_t own_pta_milk(const herd::Database& db, int a);

}  // namespace report
