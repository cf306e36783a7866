// The command line of every program of the project: --help and --version answered without
// touching any file, declared options and operands taken, anything else refused with the usage
// on standard error and exit status 2. Each program also stops the same way: one line on
// standard error, exit status 2 (run_main).
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace common {

// The project's version, one line's worth ("4.9.0"), set by the build.
std::string_view version();

struct Option {
  std::string name;          // "--weights"
  bool takes_value = false;  // "--weights 1,0,0,0" or "--weights=1,0,0,0"
};

struct CommandLine {
  std::map<std::string, std::string> options;  // given options; "" for one without a value
  std::vector<std::string> operands;           // the other arguments, in order
  bool has(const std::string& name) const { return options.count(name) != 0; }
  std::string value(const std::string& name, const std::string& otherwise = "") const;
};

struct Program {
  std::string name;   // "kalvo"
  std::string usage;  // the whole --help text; its first line is the synopsis
  std::vector<Option> options;
  int min_operands = 0;
  int max_operands = 0;
};

// Reads argv[1..argc-1] for `program`. --help prints the usage on `out`, --version prints
// "NAME VERSION" on `out`; both give exit status 0. An undeclared option, a missing option
// value, or too few or too many operands print "NAME: WHAT" and the usage on `err` and give
// exit status 2. Otherwise fills `line` and returns nothing: the program goes on.
std::optional<int> read_command_line(const Program& program, int argc, const char* const* argv,
                                     CommandLine& line, std::ostream& out, std::ostream& err);

// Runs `body` and turns a Stop into "NAME: message" on standard error and exit status 2 (a
// DirectoryBusy into `busy_status`), an InternalError into "NAME: internal error: ..." and
// status 70; any other exception is reported as an internal error with status 2. Standard
// output is flushed first so the message follows what was printed.
int run_main(const std::string& name, const std::function<int()>& body,
             int busy_status = kStopStatus);

}  // namespace common
