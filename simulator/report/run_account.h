// The account of a run that kalvo gives on standard error once its files are in place: what it
// wrote, and for herd 1 the cows, heifers and calves of the year and the dams that left the herd
// with the reason. Standard output keeps only the banner and the iteration counter.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace report {

// Notes in db.unmated_own_dams the dams of herd 1 offered after the last run (the dam list) that
// received no mating, neither chosen nor automatic (the matings table): called once the year's
// matings are played out, before those lists are let go.
void note_unmated_dams(herd::Database& db);

// Writes the account of the run that `db` and `ctx` hold (after the last phase) on `out`:
// `written` are the files put in place, in order.
void write_run_account(const herd::Database& db, const setup::Context& ctx,
                       const std::vector<std::string>& written, std::ostream& out);

}  // namespace report
