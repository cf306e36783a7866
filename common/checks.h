// Checks of the values of one line just read, against the ranges the rest of a run relies on.
// Each failure is a Stop naming the file, the line, the field, the value and what it must be:
// "PEDIGREE.SYS, line 44: field 7, the dam's animal row, is 44; it must be from 0 to 43 (an
// earlier row, or 0 when unknown)".
#pragma once

#include <cstdint>
#include <string>

#include "common/fields.h"
#include "common/freeform.h"

namespace common {

class LineCheck {
 public:
  // Checks the line `in` read last.
  explicit LineCheck(const Reader& in) : in_(in) {}

  // Field `field` (`what`) lies from `lo` to `hi`; `note` says why, in a few words.
  void range(int field, const char* what, std::int64_t v, std::int64_t lo, std::int64_t hi,
             const std::string& note = "") const;
  // Field `field` holds exactly `want`.
  void equals(int field, const char* what, std::int64_t v, std::int64_t want,
              const std::string& note = "") const;

  // Field `field` (`what`) lies within `r`, the range its file's layout declares; `why` says
  // what the range keeps, in a few words.
  void in(int field, const char* what, double v, const FieldRange& r,
          const std::string& why = "what the file's columns hold when it is written back") const;

  long line() const { return in_.line_number(); }
  const std::string& file() const { return in_.name(); }

 private:
  const Reader& in_;
};

}  // namespace common
