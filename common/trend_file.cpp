/*
 * Holds the one layout of an EVOL.SYS line and its three uses. trend_text formats a line as text,
 * write_trend_line writes it through a LineWriter, and read_trend_line reads 21 reals and checks
 * each against its field. All three take the layout from trend_layout, so the reader and the
 * writer agree on every field.
 */
#include "common/trend_file.h"

#include <span>
#include <vector>

#include "common/checks.h"
#include "common/format.h"

namespace common {

// The names are in the order of TrendColumn, so column c's name sits at [c - 1].
const std::array<const char*, kTrendColumns> kTrendColumnNames = {"herd",
                                                                  "cows",
                                                                  "milk_kg",
                                                                  "fat_pct",
                                                                  "fat_kg",
                                                                  "protein_pct",
                                                                  "protein_kg",
                                                                  "sc",
                                                                  "pta_milk_kg",
                                                                  "pta_fat_pct",
                                                                  "pta_protein_pct",
                                                                  "pta_sc",
                                                                  "level_milk_kg",
                                                                  "level_fat_pct",
                                                                  "level_protein_pct",
                                                                  "level_sc",
                                                                  "kcn_allele1_pct",
                                                                  "kcn_allele2_pct",
                                                                  "blg_allele1_pct",
                                                                  "blg_allele2_pct",
                                                                  "inbreeding_pct"};

const StateLayout& trend_layout() {
  // The function-local static is built on the first call, safely even across threads, and shared
  // by every later caller.
  static const StateLayout layout(kEvolFile, "(21F15.2)");
  return layout;
}

namespace {

// Converts each of the 21 doubles to the Value type that the layout's format and write take.
std::array<Value, kTrendColumns> trend_values(const TrendLine& line) {
  std::array<Value, kTrendColumns> values;
  for (std::size_t k = 0; k < line.value.size(); ++k) values[k] = line.value[k];
  return values;
}

}  // namespace

std::string trend_text(const TrendLine& line) {
  return trend_layout().format()(trend_values(line));
}

void write_trend_line(LineWriter& out, const TrendLine& line) {
  trend_layout().write(out, trend_values(line));
}

TrendLine read_trend_line(Reader& in) {
  const StateLayout& layout = trend_layout();
  // All 21 values are read before any is checked.
  const std::vector<double> v = in.read_reals(kTrendColumns);
  const LineCheck f(in);
  TrendLine line;
  // k counts from 1 because layout.field and trend_column number columns as the file does, while v
  // is indexed from 0.
  for (int k = 1; k <= kTrendColumns; ++k) {
    const double x = v[static_cast<std::size_t>(k - 1)];
    // A value its 15-character field cannot hold stops here, so every line that is read can be
    // written back as it was.
    f.in(k, "a value of the trend", x, layout.field(k));
    line[trend_column(k)] = x;
  }
  return line;
}

}  // namespace common
