/*
 * Builds the one-line messages of the stops and throws them; none of these helpers returns.
 * printable makes file text fit for such a line.
 */
#include "common/errors.h"

namespace common {

void stop_in_file(const std::string& file, long line, const std::string& what) {
  // A line of 0 or below leaves the line out: ("X", 0, "empty") gives "X: empty".
  if (line > 0) throw Stop(file + ", line " + std::to_string(line) + ": " + what);
  throw Stop(file + ": " + what);
}

void stop_in_field(const std::string& file, long line, int field, const std::string& what,
                   const std::string& value, const std::string& allowed) {
  stop_in_file(
      file, line,
      "field " + std::to_string(field) + ", " + what + ", is " + value + "; it must be " + allowed);
}

void internal_error(const std::string& what) {
  throw InternalError(what);
}

void stop(const std::string& message) {
  throw Stop(message);
}

std::string printable(std::string_view text, std::size_t width) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t shown = 0;
  for (const char c : text) {
    // width counts input bytes. An escaped byte is shown as four characters but counts as one.
    // "..." is added only when a byte remains past width, so "abc" with width 3 stays "abc".
    if (shown == width) {
      out += "...";
      break;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
    ++shown;
  }
  return out;
}

}  // namespace common
