// A table of the herd database: 1-based rows and columns, zero wherever nothing was stored.
//
// Rows are claimed as they are first written, so memory follows what a run holds; the design
// capacity of the table stays its limit: writing a row beyond it is a Stop naming the table and
// its capacity (exit 2, nothing of the run saved).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "common/errors.h"
#include "simulator/herd/table_memory.h"

namespace herd {

// `Col` is the table's own column enum: indexing with a bare number or with another table's
// column does not compile.
template <class T, int NC, class Col = int>
class Table {
  static_assert(std::is_trivially_copyable_v<T>, "rows are moved as bytes");

 public:
  using Column = Col;

  Table(const char* name, int capacity) : name_(name), capacity_(capacity) {}

  // Element (r, c) for writing; grows the table to row r when needed. Row 0 exists (all zero)
  // so that reading "no animal" never indexes outside the table.
  T& operator()(int r, Col c) {
    if (static_cast<unsigned>(r) >= static_cast<unsigned>(rows_)) grow(r);
    return data()[static_cast<std::size_t>(r) * NC + (static_cast<int>(c) - 1)];
  }
  // Element (r, c) for reading: rows never written read as 0.
  T get(int r, Col c) const {
    return static_cast<unsigned>(r) < static_cast<unsigned>(rows_)
               ? data()[static_cast<std::size_t>(r) * NC + (static_cast<int>(c) - 1)]
               : T{};
  }
  // Pointer to row r (columns 1..NC at [0..NC-1]); grows like operator().
  T* row(int r) {
    if (static_cast<unsigned>(r) >= static_cast<unsigned>(rows_)) grow(r);
    return &data()[static_cast<std::size_t>(r) * NC];
  }

  // Makes rows 0..n available (zero-filled) at once; a Stop beyond the capacity.
  void reserve_rows(int n) {
    if (n >= rows_) grow(n);
  }
  // Stops as writing row n would when n is beyond the capacity, without claiming any row: a step
  // that fills the table only at its end checks before its work.
  void check_room(int n) const {
    if (n < 0)
      common::stop("the " + name_ + " was asked for row " + std::to_string(n) +
                   ": a saved file names a row that cannot exist");
    if (n > capacity_)
      common::stop("the " + name_ + " would need row " + std::to_string(n) +
                   ", beyond its capacity of " + std::to_string(capacity_) + " rows");
  }
  // Zeroes rows first..last (inclusive) that exist.
  void zero_rows(int first, int last) {
    for (int r = first; r <= last && r < rows_; ++r)
      for (int c = 0; c < NC; ++c) data()[static_cast<std::size_t>(r) * NC + c] = T{};
  }
  // Forgets every row (all read as zero again).
  void clear() {
    memory_.release();
    rows_ = 0;
  }
  // Keeps rows 0..last and forgets the rest (they read as zero again), giving their memory back.
  void keep_rows(int last) {
    if (last + 1 >= rows_) return;
    if (last < 0) return clear();
    TableMemory kept;
    kept.grow_to((static_cast<std::size_t>(last) + 1) * NC * sizeof(T));
    std::memcpy(kept.data(), data(), kept.size());
    memory_ = std::move(kept);
    rows_ = last + 1;
  }

  // Column c (1..NC) by its number, for code that copies whole rows.
  // Column c (1..NC) of a loop over the columns; a column beyond the table is a fault of the
  // caller, caught where assertions are on (the sanitizer build).
  static constexpr Col column(int c) {
    assert(c >= 1 && c <= NC);
    return static_cast<Col>(c);
  }

  int rows_allocated() const { return rows_; }
  int capacity() const { return capacity_; }
  const std::string& name() const { return name_; }
  static constexpr int columns = NC;

 private:
  T* data() const { return static_cast<T*>(memory_.data()); }

  // Rows 0..r exist from here on, the new ones zero.
  void grow(int r) {
    check_room(r);
    memory_.grow_to((static_cast<std::size_t>(r) + 1) * NC * sizeof(T));
    rows_ = r + 1;
  }

  std::string name_;
  int capacity_;
  int rows_ = 0;
  TableMemory memory_;
};

}  // namespace herd
