// The genetic trend file EVOL.SYS: one line per herd and simulated year, held in the trend table
// evol (row (year - 1) x nherds + herd) and carried from run to run.
#pragma once

#include <array>
#include <string>

#include "common/fields.h"
#include "common/files.h"
#include "common/freeform.h"
#include "simulator/herd/database.h"
#include "simulator/setup/params.h"

namespace report {

// The 21 values of a trend line, columns 1..21 at [0..20].
using TrendLine = std::array<double, 21>;

// This year's line of herd h, from the summary tables that the cows' sections filled.
TrendLine trend_line(const herd::Database& db, const setup::Params& par, int h);
// Row r of evol as a trend line.
TrendLine trend_row(const herd::Database& db, int r);
// The layout of an EVOL.SYS line, "(21F15.2)", each value within what its 15 columns hold
// with a blank in front.
const common::StateLayout& trend_layout();
// The "(21F15.2)" text of a line.
std::string trend_text(const TrendLine& line);
// Writes `line` to `out`, each value checked against trend_layout().
void write_trend_line(common::LineWriter& out, const TrendLine& line);

// Reads `count` records of 21 values into evol rows 1..count; each value must lie within its
// field's range, so that it is written back as read. Lines after the last record are not read.
void read_trend_records(herd::Database& db, common::Reader& in, int count);

}  // namespace report
