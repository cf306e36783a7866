// The values the fixed-column fields of the state files hold. Every file of a class directory
// is read back in free form, so a field must keep at least one blank in front of its value:
// a value that fills its columns runs into the field before ("3-12.50" is one token) and the
// next run cannot read the file. Each state file declares, with its layout, the range of every
// field: what its columns hold with that blank, or less where a value read back feeds values
// the run computes (a record from a true breeding value) that must fit their own fields. The
// loaders take no value outside its field's range, and the writers check every value before
// anything is committed: a computed value outside is an internal error and the directory
// stays as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "common/format.h"

namespace common {

// The values lo..hi (both included).
struct FieldRange {
  double lo = 0.0;
  double hi = 0.0;
  constexpr bool holds(double v) const { return v >= lo && v <= hi; }
};

constexpr double power_of_ten(int n) {
  double p = 1.0;
  for (int k = 0; k < n; ++k) p *= 10.0;
  return p;
}

// An Iw field with a blank in front: -(10^(w-2) - 1) .. 10^(w-1) - 1.
constexpr FieldRange int_field(int w) {
  return {-(power_of_ten(w - 2) - 1.0), power_of_ten(w - 1) - 1.0};
}

// An Fw.d field with a blank in front: whole units below the powers of ten whose text, with d
// decimals, would take w columns (a minus sign takes one). Whole units, because a double near
// 10^12 cannot tell 5 decimals apart.
constexpr FieldRange real_field(int w, int d) {
  return {-(power_of_ten(w - d - 3) - 1.0), power_of_ten(w - d - 2) - 1.0};
}

// Fields read by their columns, which need no blank: Iw and Fw.d filled to the last column.
constexpr FieldRange int_columns(int w) {
  return {-(power_of_ten(w - 1) - 1.0), power_of_ten(w) - 1.0};
}
constexpr FieldRange real_columns(int w, int d) {
  return {-(power_of_ten(w - d - 2) - 1.0), power_of_ten(w - d - 1) - 1.0};
}

// -limit .. limit.
constexpr FieldRange symmetric(double limit) {
  return {-limit, limit};
}

// The line layout of a state file: its format and the range of each data field.
class StateLayout {
 public:
  // How the file is read back: in free form (a blank in front of every field) or by columns.
  enum class Reading { kFreeForm, kColumns };

  // The fields' ranges are what their columns hold (with the blank in front when read in free
  // form); narrow() takes a field below that.
  StateLayout(std::string file, std::string_view notation, Reading reading = Reading::kFreeForm);

  // Field `field` (1-based) holds only `range`, which must lie within what its columns hold.
  StateLayout& narrow(int field, FieldRange range);
  StateLayout& narrow(int first, int last, FieldRange range);
  // Field `field` is not checked: its reader takes the asterisks of a value too wide.
  StateLayout& unchecked(int field);

  // The range of field `field` (1-based): what the loader takes and the writer writes.
  const FieldRange& field(int field) const {
    return ranges_.at(static_cast<std::size_t>(field - 1));
  }
  int fields() const { return static_cast<int>(ranges_.size()); }
  const std::string& file() const { return file_; }
  const Format& format() const { return format_; }

  // Writes one line of `values` to `out` after checking each against its field's range; a
  // value outside is an internal error naming the file, the line, the field and the value.
  void write(LineWriter& out, std::span<const Value> values) const;
  void write(LineWriter& out, std::initializer_list<Value> values) const {
    write(out, std::span<const Value>(values.begin(), values.size()));
  }
  // The same check for a line formatted elsewhere, as line `line` of the file.
  void check(long line, std::span<const Value> values) const;

 private:
  std::string file_;
  Format format_;
  std::vector<FieldRange> ranges_;
};

// A value as the messages show it: a whole number without decimals, a real in its shortest
// form.
std::string value_text(double v);

}  // namespace common
