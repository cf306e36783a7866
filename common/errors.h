// The single failure path of both programs: a Stop carries one plain-words line for standard
// error. The program's main catches it, discards the run's staged outputs (so no file of the
// working directory changes) and exits with status 2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Exit status of every stop.
inline constexpr int kStopStatus = 2;

class Stop : public std::runtime_error {
 public:
  explicit Stop(const std::string& message) : std::runtime_error(message) {}
};

// "FILE, line N: what went wrong" (line 0 leaves the line out).
[[noreturn]] void stop_in_file(const std::string& file, long line, const std::string& what);

// A field of a line out of its range: "FILE, line N: field K, WHAT, is VALUE; it must be
// ALLOWED" ("... must be from 1 to 44", "... must be 0 (a cow line)").
[[noreturn]] void stop_in_field(const std::string& file, long line, int field,
                                const std::string& what, const std::string& value,
                                const std::string& allowed);

// A stop whose message is given whole.
[[noreturn]] void stop(const std::string& message);

// Text taken from a file, made fit for a one-line message: a byte outside printable ASCII is
// shown as \xHH (so a control byte, a byte-order mark or a UTF-16 NUL can be seen for what it
// is), and text beyond `width` characters is cut and ends in "...".
std::string printable(std::string_view text, std::size_t width = 40);

}  // namespace common
