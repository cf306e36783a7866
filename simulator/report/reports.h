// simulator/report holds the herd and sires reports, the trend file and the exports. It may use
// simulator/dynamics and genetics and every folder below them; only simulator/run uses it.
//
// The reports of a run: the herd report of herd 1, the sires report, the genetic trend file
// EVOL.SYS and the two exports COWS.CSV and CENSUS.SYS.
#pragma once

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace report {

// Opens CENSUS.SYS and COWS.CSV, walks the herds (cows, yearlings, calves: the herd report of
// herd 1 and the export lines of every herd), then writes the sires report with the rewrite of
// EVOL.SYS: the earlier years' lines of db.trend, then this year's line of every herd.
// Needs the evaluation's solutions, the ordered calf tables, the inbreeding pass over the
// animal table extended by the young stock, the reliabilities and db.nanim0; changes nothing in
// the database (the summaries are the report's own).
void write_reports(const herd::Database& db, const setup::Context& ctx, common::Staging& out);

}  // namespace report
