// The single failure path of both programs: a Stop carries one plain-words line for standard
// error. The program's main catches it, discards the run's staged outputs (so no file of the
// working directory changes) and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace common {

// Exit status of every stop.
inline constexpr int kStopStatus = 2;

class Stop : public std::runtime_error {
 public:
  explicit Stop(const std::string& message) : std::runtime_error(message) {}
};

// "FILE, line N: what went wrong" (line 0 leaves the line out).
[[noreturn]] void stop_in_file(const std::string& file, long line, const std::string& what);

// A stop whose message is given whole.
[[noreturn]] void stop(const std::string& message);

}  // namespace common
