// Fixed-column output in the format notation of the reports and state files:
//   Iw   integer right-justified in w columns (a real is first truncated toward zero)
//   Fw.d real rounded to d decimals in w columns: the shortest decimal that reads back as the
//        same double is rounded half away from zero (0.355 -> 0.36 in F20.2); a leading zero only
//        where the width leaves room; a negative value that rounds to zero keeps its minus sign
//        (so does minus zero)
//   Aw   w characters of a text (cut, or right-justified with blanks in front when shorter)
//   A    the whole text
//   nX   n blanks;  nHtext  the n characters after H;  'text'  a quoted text
//   n(...) or nI5 / n(1H-)  repeat counts;  /  ends the line
// A value too wide for its field prints as w asterisks.
//
// A Format is parsed once (keep it as a static const next to the code that fills it) and
// then formats any number of lines.
// An I field takes an integer or a real (truncated toward zero; NaN or out of range prints
// asterisks), an F field a real or an integer, an A field a text; any other pairing, and more
// values than the format has data items, is a programming error (std::logic_error).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace common {

// A value handed to a Format: an integer, a real, or a text.
using Value = std::variant<std::int64_t, double, std::string_view>;

class Format {
 public:
  // Parses a format such as "(1X,I4,2X,F6.3,3(1H-))". A malformed format is a programming
  // error and throws std::logic_error.
  explicit Format(std::string_view notation);

  // Formats the values; a "/" in the format gives "\r\n" inside the result. Output stops at the
  // first data item for which no value is left; texts and blanks before it are still written.
  // The result has no final line end.
  std::string operator()(std::initializer_list<Value> values) const;
  std::string operator()(std::span<const Value> values) const;

  // Appends to `out` instead of returning a new string (fast path for the big state files).
  void append(std::string& out, std::span<const Value> values) const;

  // One element of the parsed format, repeat counts already expanded and adjacent texts,
  // blanks and line ends merged into one text.
  struct Item {
    enum class Kind { kText, kInt, kReal, kChars, kAllChars };
    Kind kind = Kind::kText;
    int w = 0;
    int d = 0;
    std::string text;  // kText only
  };
  // The parsed items, in order.
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

// Single-field helpers used by the formats and by tests.
std::string format_i(std::int64_t v, int w);
std::string format_f(double v, int w, int d);
// The same, appended to `out`.
void append_i(std::string& out, std::int64_t v, int w);
void append_f(std::string& out, double v, int w, int d);

}  // namespace common
