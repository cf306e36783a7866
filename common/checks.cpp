/*
 * Builds the stop messages of LineCheck. Each check returns quietly when the value fits; otherwise
 * it throws through stop_in_field, giving the reader's file name and the number of the line it
 * read last.
 */
#include "common/checks.h"

#include "common/errors.h"

namespace common {

namespace {

std::string with_note(std::string allowed, const std::string& note) {
  if (!note.empty()) allowed += " (" + note + ")";
  return allowed;
}

}  // namespace

void LineCheck::range(int field, const char* what, std::int64_t v, std::int64_t lo, std::int64_t hi,
                      const std::string& note) const {
  // When only one value is allowed, the message gives that value alone, so equals(3, "the sex", 2,
  // 1, "a cow") ends "is 2; it must be 1 (a cow)".
  if (v >= lo && v <= hi) return;
  stop_in_field(in_.name(), in_.line_number(), field, what, std::to_string(v),
                with_note(lo == hi ? std::to_string(lo)
                                   : "from " + std::to_string(lo) + " to " + std::to_string(hi),
                          note));
}

void LineCheck::equals(int field, const char* what, std::int64_t v, std::int64_t want,
                       const std::string& note) const {
  range(field, what, v, want, want, note);
}

void LineCheck::in(int field, const char* what, double v, const FieldRange& r,
                   const std::string& why) const {
  // Unlike range, the reason follows a comma instead of parentheses, and the value and both bounds
  // are printed by value_text, not as integers.
  if (r.holds(v)) return;
  stop_in_field(in_.name(), in_.line_number(), field, what, value_text(v),
                "from " + value_text(r.lo) + " to " + value_text(r.hi) + ", " + why);
}

}  // namespace common
