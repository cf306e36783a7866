// The record table of a later run: the run's new records sorted and merged with the saved ones.
// The reference is the table's traditional procedure, kept here literally: the new records are
// filed from row 1,000,000 downwards, sorted there by passes of neighbour exchanges, and merged
// row by row while the saved records are read into the table from row 1.
#include "simulator/dynamics/record_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"

namespace {

using dynamics::RecordRow;
using herd::Database;
using Records = std::vector<RecordRow>;

constexpr int kTop = 1'000'000;

RecordRow record(int cow, int complete, int milk = 0) {
  RecordRow r{};
  r[1] = cow;
  r[2] = 1;
  r[3] = 5;
  r[4] = milk;
  r[8] = complete;
  return r;
}

// A source handing out `saved` in order.
dynamics::SavedRecordSource source(const Records& saved) {
  auto next = std::make_shared<std::size_t>(0);
  return [&saved, next](RecordRow& r) {
    if (*next == saved.size()) return false;
    r = saved[(*next)++];
    return true;
  };
}

Records merged_table(const Records& saved, const Records& produced) {
  Database db;
  db.newrec = produced;
  db.nrec = static_cast<int>(saved.size());
  dynamics::merge_records(db, source(saved));
  EXPECT_TRUE(db.newrec.empty());
  Records out(static_cast<std::size_t>(db.nrec));
  for (int k = 1; k <= db.nrec; ++k)
    for (int c = 1; c <= 8; ++c) out[k - 1][c] = db.rec(k, db.rec.column(c));
  return out;
}

// The literal procedure on a table of 1,000,000 rows (allocated once).
Records reference_table(const Records& saved, const Records& produced) {
  static std::vector<RecordRow> rec(kTop + 1);
  // Filing: the first record of the run at row 1,000,000, the next below it, ...
  int r0 = kTop + 1;
  for (const RecordRow& r : produced) rec[--r0] = r;
  // Sorting: passes of neighbour exchanges until one makes none.
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int r = r0 + 1; r <= kTop; ++r) {
      if (rec[r][1] < rec[r - 1][1] || (rec[r][1] == rec[r - 1][1] && rec[r - 1][8] == 0)) {
        std::swap(rec[r], rec[r - 1]);
        exchanged = true;
      }
    }
  }
  // Merging.
  int p = r0, k = 0;
  for (const RecordRow& s : saved) {
    ++k;
    rec[k] = s;
    while (p <= kTop && rec[p][1] < rec[k][1]) {
      rec[k + 1] = rec[k];
      rec[k] = rec[p];
      ++p;
      ++k;
    }
  }
  for (; p <= kTop; ++p) rec[++k] = rec[p];
  return Records(rec.begin() + 1, rec.begin() + 1 + k);
}

std::string show(const Records& t) {
  std::string s;
  for (const RecordRow& r : t)
    s +=
        "(" + std::to_string(r[1]) + "," + std::to_string(r[4]) + "," + std::to_string(r[8]) + ") ";
  return s;
}

TEST(RecordMerge, EdgeCases) {
  // Each record is (cow row, milk as a tag, complete flag); expected tables written by hand.
  struct Case {
    const char* name;
    Records saved, produced, merged;
  };
  const std::vector<Case> cases = {
      {"no new records: the saved table unchanged",
       {record(3, 1, 1), record(3, 1, 2), record(8, 1, 3)},
       {},
       {record(3, 1, 1), record(3, 1, 2), record(8, 1, 3)}},
      {"new records of cows after every saved cow follow them, sorted by cow",
       {record(3, 1, 1), record(5, 1, 2)},
       {record(9, 0, 10), record(7, 1, 11)},
       {record(3, 1, 1), record(5, 1, 2), record(7, 1, 11), record(9, 0, 10)}},
      {"a cow's saved records, then her earlier new record, then her later running one",
       {record(2, 1, 1), record(4, 1, 2), record(4, 1, 3), record(6, 1, 4)},
       {record(4, 1, 20), record(4, 0, 21)},
       {record(2, 1, 1), record(4, 1, 2), record(4, 1, 3), record(4, 1, 20), record(4, 0, 21),
        record(6, 1, 4)}},
      {"two complete new records of one cow: the later one first",
       {record(4, 1, 1)},
       {record(4, 1, 20), record(4, 1, 21)},
       {record(4, 1, 1), record(4, 1, 21), record(4, 1, 20)}},
      {"new records ahead of the saved records of higher cows, saved order kept",
       {record(5, 1, 1), record(2, 1, 2), record(9, 1, 3)},
       {record(8, 1, 20), record(1, 1, 21), record(5, 0, 22)},
       {record(1, 1, 21), record(5, 1, 1), record(2, 1, 2), record(5, 0, 22), record(8, 1, 20),
        record(9, 1, 3)}},
      {"no saved records",
       {},
       {record(3, 0, 1), record(2, 1, 2)},
       {record(2, 1, 2), record(3, 0, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(merged_table(c.saved, c.produced)), show(c.merged));
    EXPECT_EQ(show(reference_table(c.saved, c.produced)), show(c.merged));
  }
}

TEST(RecordMerge, EqualsTheLiteralProcedureOnRandomTables) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 400; ++trial) {
    const int ncows = 1 + static_cast<int>(gen() % 12);
    Records saved;
    const int nsaved = static_cast<int>(gen() % 15);
    for (int i = 0; i < nsaved; ++i)
      saved.push_back(record(1 + static_cast<int>(gen() % ncows), 1, i));
    if (trial % 4 != 0)  // mostly in cow order, as RECORDS.SYS holds them
      std::stable_sort(saved.begin(), saved.end(),
                       [](const RecordRow& a, const RecordRow& b) { return a[1] < b[1]; });
    // New records: at most one running record per cow, the last one produced for her.
    Records produced;
    const int nnew = static_cast<int>(gen() % 15);
    for (int i = 0; i < nnew; ++i)
      produced.push_back(record(1 + static_cast<int>(gen() % ncows), 1, 100 + i));
    std::vector<bool> seen(static_cast<std::size_t>(ncows) + 1, false);
    for (auto it = produced.rbegin(); it != produced.rend(); ++it) {
      if (!seen[static_cast<std::size_t>((*it)[1])] && gen() % 2 == 0) (*it)[8] = 0;
      seen[static_cast<std::size_t>((*it)[1])] = true;
    }
    ASSERT_EQ(show(merged_table(saved, produced)), show(reference_table(saved, produced)))
        << "trial " << trial;
  }
}

TEST(RecordMerge, SavedAndNewRecordsFillTheTableAtMost) {
  // A source of n saved records of cows 2, 3, ... (in cow order).
  auto many = [](int n) {
    auto given = std::make_shared<int>(0);
    return dynamics::SavedRecordSource([n, given](RecordRow& r) {
      if (*given == n) return false;
      r = record(2 + (*given)++, 1);
      return true;
    });
  };
  {
    Database db;
    db.newrec = {record(1, 0)};
    dynamics::merge_records(db, many(kTop - 1));
    EXPECT_EQ(db.nrec, kTop);
    EXPECT_EQ(db.rec(1, herd::kRecCow), 1);
    EXPECT_EQ(db.rec(kTop, herd::kRecCow), kTop);
  }
  {
    Database db;
    db.newrec = {record(1, 0), record(5, 1)};
    try {
      dynamics::merge_records(db, many(kTop - 1));
      ADD_FAILURE() << "no stop";
    } catch (const common::Stop& stop) {
      const std::string message = stop.what();
      EXPECT_NE(message.find("record table"), std::string::npos) << message;
      EXPECT_NE(message.find("1000000"), std::string::npos) << message;
    }
  }
}

}  // namespace
