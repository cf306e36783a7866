// The lactation record table. The genetic evaluation reads the records cow by cow, so the table
// is kept in increasing order of the cow's animal row, a cow's completed lactations before the
// one still running. A later run produces its records in mating order; they are sorted by cow
// and merged, in one pass, with the saved records as these are read back from the previous run.
//
// The order is the one the table has always had: new records are filed from the top of the
// table downwards (so in reverse production order), sorted there by repeated exchanges of
// neighbours (a stable sort by cow row, a running record after the complete ones), and merged
// in by moving a new record ahead of a saved one only when its cow row is strictly smaller.
#include "simulator/dynamics/record_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/herd/state_files.h"

namespace dynamics {

namespace {

bool running(const RecordRow& r) {
  return r[herd::kRecComplete] == 0;
}

// Stores record r in `rec` row k (columns 1..8).
void store(herd::Database& db, int k, const RecordRow& r) {
  std::int32_t* row = db.rec.row(k);
  for (int c = 1; c <= 8; ++c) row[c - 1] = r[static_cast<std::size_t>(c)];
}

}  // namespace

std::vector<RecordRow> sorted_new_records(const std::vector<RecordRow>& produced) {
  std::vector<RecordRow> rows(produced.rbegin(), produced.rend());
  std::stable_sort(rows.begin(), rows.end(), [](const RecordRow& a, const RecordRow& b) {
    if (a[herd::kRecCow] != b[herd::kRecCow]) return a[herd::kRecCow] < b[herd::kRecCow];
    return !running(a) && running(b);
  });
  return rows;
}

void merge_records(herd::Database& db, const SavedRecordSource& next_saved) {
  const std::vector<RecordRow> fresh = sorted_new_records(db.newrec);
  const long capacity = db.rec.capacity();
  const long nfresh = static_cast<long>(fresh.size());
  auto check_capacity = [&](long nsaved) {
    if (nsaved + nfresh > capacity)
      common::stop("the " + db.rec.name() + " holds at most " + std::to_string(capacity) +
                   " lactation records; the saved records and this run's " +
                   std::to_string(nfresh) + " new ones need more");
  };
  check_capacity(0);
  std::size_t p = 0;  // next new record
  int k = 0;          // last row of the merged table
  long nsaved = 0;
  RecordRow saved{};
  while (next_saved(saved)) {
    check_capacity(++nsaved);
    while (p < fresh.size() && fresh[p][herd::kRecCow] < saved[herd::kRecCow])
      store(db, ++k, fresh[p++]);
    store(db, ++k, saved);
  }
  while (p < fresh.size()) store(db, ++k, fresh[p++]);
  db.nrec = k;
  std::vector<std::array<std::int32_t, 9>>().swap(db.newrec);  // merged: its memory goes back
}

void merge_saved_records(herd::Database& db, const setup::Context& ctx,
                         const std::filesystem::path& dir) {
  // The merged table's rows are made at once, so that it is not copied as it grows.
  const long rows = static_cast<long>(db.nrec) + static_cast<long>(db.newrec.size());
  if (rows > 0 && rows <= db.rec.capacity()) db.rec.reserve_rows(static_cast<int>(rows));
  herd::SavedRecords saved(dir, db, ctx);
  merge_records(db, [&saved](RecordRow& r) { return saved.next(r); });
}

}  // namespace dynamics
