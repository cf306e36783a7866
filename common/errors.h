// The failure paths of the programs: a Stop carries one plain-words line for standard error
// about an input. The program's main catches it, discards the run's staged outputs (so no file
// of the working directory changes) and exits with status 2. An InternalError is the same for
// a fault of the program itself, with status 70.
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

// Exit status of a program that finds its class directory held by another run (the lock of
// common::DirectoryLock), for the programs that say so by their status (kalvo): EX_TEMPFAIL of
// sysexits.h, a temporary failure, try again later. Nothing was read or written.
inline constexpr int kBusyStatus = 75;

// The stop of a program whose class directory another run holds: a Stop like any other (exit
// status 2) unless the program's main asks for kBusyStatus (run_main).
class DirectoryBusy : public Stop {
 public:
  explicit DirectoryBusy(const std::string& message) : Stop(message) {}
};

// The stop of a program that cannot create, write, read, rename, delete or lock a file for a
// reason of the machine's, not of an input (a full disk, a failing or read-only file system, a
// permission): a Stop like any other for the programs, and for the course server the sign that
// the answer is "try again later", not "your input is wrong".
class FileFault : public Stop {
 public:
  explicit FileFault(const std::string& message) : Stop(message) {}
};

// Exit status of an internal error.
inline constexpr int kInternalErrorStatus = 70;

// A fault of the program itself, never of an input: a value it computed that its own checks
// should have kept out (one that its file's columns cannot hold). The message starts with
// "internal error"; the program's main discards what was staged, so no file of the directory
// changes, and exits with kInternalErrorStatus.
class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what) : std::logic_error("internal error: " + what) {}
};

[[noreturn]] void internal_error(const std::string& what);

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
