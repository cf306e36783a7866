// simulator/report holds the herd and sires reports, the trend file and the exports. It may use
// simulator/dynamics and genetics and every folder below them; only simulator/run uses it.
//
// The reports of a run: the herd report of herd 1, the sires report, the genetic trend file
// EVOL.SYS and the two exports COWS.CSV and CENSUS.SYS, with the per-herd summary tables they
// share.
#pragma once

#include <filesystem>

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace report {

// Clears the per-herd summary tables resum, resum2 and resum3 of herds 1..nherds (start of a
// run, before any herd is summarised).
void zero_herd_summaries(herd::Database& db, int nherds);

// A later run reads the earlier years' trend lines, (iyear - 1) x nherds records of EVOL.SYS in
// `dir`, into evol rows 1, 2, ...; a missing or short file is a Stop naming EVOL.SYS.
void load_trend_file(herd::Database& db, const setup::Context& ctx,
                     const std::filesystem::path& dir);

// Opens CENSUS.SYS and COWS.CSV, walks the herds (cows, yearlings, calves: the herd report of
// herd 1 and the export lines of every herd), then writes the sires report with the rewrite of
// EVOL.SYS and reads EVOL.SYS back into evol.
// Needs the evaluation's solutions, the ordered calf tables, the inbreeding pass over the
// animal table extended by the young stock, the reliabilities and db.nanim0.
void write_reports(herd::Database& db, const setup::Context& ctx, common::Staging& out);

}  // namespace report
