// This year's line of a herd in the genetic trend file EVOL.SYS (common/trend_file.h), computed
// from the herd's summary.
#pragma once

#include "common/trend_file.h"
#include "simulator/report/herd_summary.h"
#include "simulator/setup/params.h"

namespace report {

// This year's trend line of herd h, from the summary that the cows' sections made of it.
common::TrendLine trend_line(const HerdSummary& s, const setup::Params& par, int h);

}  // namespace report
