// The genetic trend file EVOL.SYS: one line per herd and simulated year, year after year, herds
// 1..nherds within a year, "(21F15.2)". kalvo appends this year's lines of every herd to the
// earlier years' and carries those forward as they were read; the dashboard draws them. The
// line's columns, their names, its layout, its reader and its writer are declared here once.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/fields.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/freeform.h"

namespace common {

inline constexpr int kTrendColumns = 21;

// The columns of a trend line, numbered as in the file. The yields are the average percentage
// times the average milk; the levels are the average PTAs corrected for the inbreeding
// depression and the marker genes' effects; the percentages are of the allele copies.
enum TrendColumn : int {
  kTrendHerd = 1,
  kTrendCows = 2,  // cows listed for the herd, those that left during the run included
  kTrendMilk = 3,  // averages of the cows' last complete records
  kTrendFat = 4,
  kTrendFatYield = 5,
  kTrendProt = 6,
  kTrendProtYield = 7,
  kTrendScc = 8,
  kTrendPtaMilk = 9,  // average PTAs of the cows
  kTrendPtaFat = 10,
  kTrendPtaProt = 11,
  kTrendPtaScc = 12,
  kTrendLevelMilk = 13,  // genetic levels
  kTrendLevelFat = 14,
  kTrendLevelProt = 15,
  kTrendLevelScc = 16,
  kTrendAllele1Gene1 = 17,  // percent of allele 1 of marker gene 1 (KCN)
  kTrendAllele2Gene1 = 18,
  kTrendAllele1Gene2 = 19,  // of marker gene 2 (BLG)
  kTrendAllele2Gene2 = 20,
  kTrendInbreeding = 21,  // mean inbreeding, percent
};
// Column k = 1..21, for walks over the line.
constexpr TrendColumn trend_column(int k) {
  return static_cast<TrendColumn>(k);
}
// Average PTA of trait t (1 milk, 2 fat %, 3 protein %, 4 SC) and the genetic level it gives.
constexpr TrendColumn trend_pta(int t) {
  return static_cast<TrendColumn>(kTrendPtaMilk - 1 + t);
}
constexpr TrendColumn trend_level(int t) {
  return static_cast<TrendColumn>(kTrendLevelMilk - 1 + t);
}

// Short names of the columns, for spreadsheet headers and labels: [column - 1].
extern const std::array<const char*, kTrendColumns> kTrendColumnNames;
inline const char* trend_column_name(TrendColumn c) {
  return kTrendColumnNames[static_cast<std::size_t>(c) - 1];
}

// The values of one trend line.
struct TrendLine {
  std::array<double, kTrendColumns> value{};  // column k at [k - 1]
  double& operator[](TrendColumn c) { return value[static_cast<std::size_t>(c) - 1]; }
  double operator[](TrendColumn c) const { return value[static_cast<std::size_t>(c) - 1]; }
};

// The layout of a line, "(21F15.2)", each value within what its 15 columns hold with a blank in
// front.
const StateLayout& trend_layout();
// The 315-character text of a line.
std::string trend_text(const TrendLine& line);
// Writes `line` to `out`, each value checked against trend_layout().
void write_trend_line(LineWriter& out, const TrendLine& line);

// One read statement of a line: 21 values, continued on the next line when the line holds fewer,
// values after the 21st ignored. A value outside what its field holds is a Stop naming the file,
// the line, the column and the value, so that every line read is written back as it was read.
TrendLine read_trend_line(Reader& in);

}  // namespace common
