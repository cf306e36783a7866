// The genetic trend file EVOL.SYS: one line per herd and simulated year, held in the trend table
// evol (row (year - 1) x nherds + herd) and carried from run to run.
#pragma once

#include <array>
#include <string>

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
// The "(21F15.2)" text of a line.
std::string trend_text(const TrendLine& line);

// Reads `count` records of 21 values into evol rows 1..count; each value must fit the 15
// columns it is written back in. Lines after the last record are not read.
void read_trend_records(herd::Database& db, common::Reader& in, int count);

}  // namespace report
