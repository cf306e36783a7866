// The memory under a table: whatever way it grows (on the heap, from the heap into a mapping of
// its own, a mapping moved to a larger one), what was written stays, and every byte not yet
// written reads zero. A table grown by its rows keeps its rows the same way.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/herd/table_memory.h"

namespace {

using herd::TableMemory;

// The byte that position i of a block is filled with.
unsigned char pattern(std::size_t i) {
  return static_cast<unsigned char>(1 + (i * 131 + i / 4096) % 251);
}

// Checks the block against a plain copy of what was written; bytes beyond `written` must be 0.
void expect_block(const TableMemory& m, std::size_t written) {
  const auto* p = static_cast<const unsigned char*>(m.data());
  std::size_t wrong = 0, first_wrong = 0;
  for (std::size_t i = 0; i < m.size(); ++i)
    if (p[i] != (i < written ? pattern(i) : 0) && wrong++ == 0) first_wrong = i;
  EXPECT_EQ(wrong, 0u) << "first wrong byte at " << first_wrong << " of " << m.size();
}

// Each case grows one block through these sizes, filling each new part before the next step.
TEST(TableMemory, KeepsWhatWasWrittenAndReadsZeroBeyondIt) {
  const std::vector<std::vector<std::size_t>> cases = {
      {1, 2, 3, 100, 4000},                          // on the heap throughout
      {1000, 200'000, 300'000},                      // from the heap into a mapping
      {300'000, 300'001, 600'000, 5'000'000},        // a mapping that moves as it grows
      {8, 1 << 20, (1 << 20) + 8, 3 << 20, 3 << 20}  // within the capacity, and no growth
  };
  for (const auto& sizes : cases) {
    TableMemory m;
    std::size_t written = 0;
    for (const std::size_t n : sizes) {
      m.grow_to(n);
      ASSERT_EQ(m.size(), n);
      ASSERT_GE(m.capacity(), n);
      expect_block(m, written);  // old bytes kept, new ones zero
      auto* p = static_cast<unsigned char*>(m.data());
      for (std::size_t i = written; i < n; ++i) p[i] = pattern(i);
      written = n;
    }
    expect_block(m, written);
#if defined(__linux__)
    EXPECT_EQ(m.mapped(), sizes.back() >= 256 * 1024);  // a large block is a mapping of its own
#endif

    TableMemory copy(m);  // a copy has its own bytes
    expect_block(copy, written);
    static_cast<unsigned char*>(copy.data())[0] = 0;
    EXPECT_EQ(static_cast<unsigned char*>(m.data())[0], pattern(0));

    TableMemory moved(std::move(m));
    expect_block(moved, written);
    EXPECT_EQ(m.size(), 0u);
    moved.release();
    EXPECT_EQ(moved.size(), 0u);
    EXPECT_EQ(moved.data(), nullptr);
    moved.grow_to(10);  // usable again, all zero
    expect_block(moved, 0);
  }
}

// A table filled row by row past the size where its memory becomes a mapping, then grown at once
// by many rows, keeps every value and reads the new rows as zero.
TEST(TableMemory, TableRowsSurviveGrowth) {
  herd::Database db;
  const int n = 20'000;  // 20,000 rows of 15 columns: past the mapping size
  for (int r = 1; r <= n; ++r) db.dat(r, herd::kSire) = r * 7;
  db.dat.reserve_rows(3 * n);
  int wrong = 0;
  for (int r = 1; r <= n; ++r) wrong += db.dat.get(r, herd::kSire) != r * 7;
  for (int r = n + 1; r <= 3 * n; ++r) wrong += db.dat.get(r, herd::kSire) != 0;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(db.dat.rows_allocated(), 3 * n + 1);
  db.dat.clear();
  EXPECT_EQ(db.dat.get(1, herd::kSire), 0);
  db.dat(2, herd::kDam) = 5;
  EXPECT_EQ(db.dat.get(2, herd::kDam), 5);
  EXPECT_EQ(db.dat.get(1, herd::kDam), 0);
}

}  // namespace

// A table cut back to its first rows keeps them and reads every later row as zero, whether the
// kept rows fit on the heap or still need a mapping; rows written again after the cut start
// from zero.
TEST(TableMemory, TableKeepsItsFirstRows) {
  for (const int keep : {0, 5, 15'000}) {
    herd::Database db;
    const int n = 20'000;
    for (int r = 1; r <= n; ++r) db.bu(r, herd::kBuId) = r * 3;
    db.bu.keep_rows(keep);
    EXPECT_EQ(db.bu.rows_allocated(), keep + 1);
    int wrong = 0;
    for (int r = 1; r <= n; ++r) wrong += db.bu.get(r, herd::kBuId) != (r <= keep ? r * 3 : 0);
    EXPECT_EQ(wrong, 0) << "keeping " << keep;
    db.bu(n, herd::kBuRow) = 1;  // grows again: the forgotten rows are zero
    EXPECT_EQ(db.bu.get(keep + 1, herd::kBuId), 0);
    EXPECT_EQ(db.bu.get(n, herd::kBuId), 0);
    db.bu.keep_rows(n + 5);  // nothing beyond the rows held: unchanged
    EXPECT_EQ(db.bu.rows_allocated(), n + 1);
  }
}
