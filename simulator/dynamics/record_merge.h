// Upkeep of the lactation record table in a later run: this run's new records are put in
// order and merged with the records saved by the previous run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// One lactation record, `rec` columns 1..8 at [1..8] ([0] unused).
using RecordRow = std::array<std::int32_t, 9>;

// Hands out the saved records one at a time, in file order: fills its argument and returns
// true, or returns false when none is left.
using SavedRecordSource = std::function<bool(RecordRow&)>;

// The new records of a run, given in production order, in the order the record table keeps
// them: by cow row; for one cow, complete records before the running one, and complete ones
// latest first.
std::vector<RecordRow> sorted_new_records(const std::vector<RecordRow>& produced);

// Merges the saved records, read from `next_saved`, with db.newrec into `rec` rows 1..db.nrec:
// a new record goes before the first saved record of a higher cow row, so a cow's saved records
// precede her new ones. Clears db.newrec. A Stop when the saved and the new records together
// exceed the record table's 1,000,000 rows.
void merge_records(herd::Database& db, const SavedRecordSource& next_saved);

// merge_records over the db.nrec saved records of RECORDS.SYS in `dir`, each checked as it is
// read (herd::SavedRecords).
void merge_saved_records(herd::Database& db, const setup::Context& ctx,
                         const std::filesystem::path& dir);

}  // namespace dynamics
