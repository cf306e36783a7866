#include "common/fields.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <variant>

#include "common/errors.h"

namespace common {

// Whole finite values below 1e18 print as integers (3.0 gives "3"); anything else uses to_chars'
// shortest round-trip form (2.5 gives "2.5").
std::string value_text(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e18)
    return std::to_string(static_cast<std::int64_t>(v));
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

StateLayout::StateLayout(std::string file, std::string_view notation, Reading reading)
    : file_(std::move(file)), format_(notation) {
  const bool free_form = reading == Reading::kFreeForm;
  // Text items add no range, so ranges_ counts data fields only. For example, I3 gives
  // int_field(3) = -9..99 in free form and int_columns(3) = -99..999 by columns.
  for (const Format::Item& item : format_.items()) {
    if (item.kind == Format::Item::Kind::kInt)
      ranges_.push_back(free_form ? int_field(item.w) : int_columns(item.w));
    else if (item.kind == Format::Item::Kind::kReal)
      ranges_.push_back(free_form ? real_field(item.w, item.d) : real_columns(item.w, item.d));
    else if (item.kind != Format::Item::Kind::kText)
      throw std::logic_error("a state file's layout holds numbers only: " + std::string(notation));
  }
}

// A range may only tighten the columns' range. The 1-based index goes through at(), so field 0 or
// one past the end throws.
StateLayout& StateLayout::narrow(int field, FieldRange range) {
  FieldRange& r = ranges_.at(static_cast<std::size_t>(field - 1));
  if (range.lo < r.lo || range.hi > r.hi)
    throw std::logic_error(file_ + ": field " + std::to_string(field) +
                           " narrowed beyond its columns");
  r = range;
  return *this;
}

// Both ends included.
StateLayout& StateLayout::narrow(int first, int last, FieldRange range) {
  for (int k = first; k <= last; ++k) narrow(k, range);
  return *this;
}

StateLayout& StateLayout::unchecked(int field) {
  const double inf = std::numeric_limits<double>::infinity();
  ranges_.at(static_cast<std::size_t>(field - 1)) = {-inf, inf};
  return *this;
}

void StateLayout::check(long line, std::span<const Value> values) const {
  // Values beyond the declared fields are not checked. A value that is neither integer nor real is
  // checked as 0.
  for (std::size_t k = 0; k < values.size() && k < ranges_.size(); ++k) {
    const double v = std::holds_alternative<std::int64_t>(values[k])
                         ? static_cast<double>(std::get<std::int64_t>(values[k]))
                     : std::holds_alternative<double>(values[k]) ? std::get<double>(values[k])
                                                                 : 0.0;
    if (ranges_[k].holds(v)) continue;
    internal_error("the value " + value_text(v) + " computed for field " + std::to_string(k + 1) +
                   " of line " + std::to_string(line) + " of " + file_ + " lies outside " +
                   value_text(ranges_[k].lo) + " .. " + value_text(ranges_[k].hi) +
                   ", what the next run reads back; no file was changed");
  }
}

void StateLayout::write(LineWriter& out, std::span<const Value> values) const {
  // The line number is the one this line will take once written.
  check(static_cast<long>(out.lines() + 1), values);
  out.line(format_, values);
}

}  // namespace common
