// The command line and the last word of every program of the project.
#include "common/cli.h"

#include <exception>
#include <iostream>

#include "common/errors.h"

#ifndef KALVO_VERSION
// A build that defines no KALVO_VERSION answers --version with "unknown".
#define KALVO_VERSION "unknown"
#endif

namespace common {

std::string_view version() {
  return KALVO_VERSION;
}

std::string CommandLine::value(const std::string& name, const std::string& otherwise) const {
  auto it = options.find(name);
  // An option given without a value returns "" here, not `otherwise`; only an option that is
  // absent falls back.
  return it == options.end() ? otherwise : it->second;
}

std::optional<int> read_command_line(const Program& program, int argc, const char* const* argv,
                                     CommandLine& line, std::ostream& out, std::ostream& err) {
  auto refuse = [&](const std::string& what) {
    err << program.name << ": " << what << "\n\n" << program.usage;
    return std::optional<int>(kStopStatus);
  };
  const auto declared = [&](const std::string& name) -> const Option* {
    for (const Option& o : program.options)
      if (o.name == name) return &o;
    return nullptr;
  };
  // --help and --version win over everything else on the line, so that asking for help never
  // runs anything.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The scan for --help and --version stops at "--", so in "prog -- --help" the "--help" is an
    // operand and no usage is printed.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      out << program.usage;
      return 0;
    }
    if (arg == "--version") {
      out << program.name << ' ' << version() << '\n';
      return 0;
    }
  }
  bool only_operands = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!only_operands && arg == "--") {
      only_operands = true;
      continue;
    }
    // A lone "-" and every argument not starting with '-' count as operands, as does everything
    // after the first "--".
    if (only_operands || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    std::string value;
    bool has_value = false;
    // Only long options split at '=': "--weights=1,0" gives the name "--weights" and the value
    // "1,0". "-w=1" is looked up whole and refused as unknown.
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const Option* option = declared(arg);
    if (!option) return refuse("unknown option " + arg);
    if (option->takes_value && !has_value) {
      if (i + 1 >= argc) return refuse("the option " + arg + " needs a value");
      // The next argument becomes the value even when it starts with '-'.
      value = argv[++i];
    } else if (!option->takes_value && has_value) {
      return refuse("the option " + arg + " takes no value");
    }
    // A repeated option keeps its last value.
    line.options[arg] = value;
  }
  const int n = static_cast<int>(line.operands.size());
  // Too many operands is checked before too few. A program that takes none names the first operand
  // it was given.
  if (n > program.max_operands)
    return refuse(program.max_operands == 0 ? "unexpected argument " + line.operands.front()
                                            : "too many arguments");
  if (n < program.min_operands) return refuse("too few arguments");
  return std::nullopt;
}

int run_main(const std::string& name, const std::function<int()>& body, int busy_status) {
  try {
    return body();
  } catch (const InternalError& e) {
    std::cout.flush();
    std::cerr << name << ": " << e.what() << '\n';
    return kInternalErrorStatus;
  } catch (const DirectoryBusy& e) {
    std::cout.flush();
    std::cerr << name << ": " << e.what() << '\n';
    return busy_status;
  } catch (const Stop& e) {
    std::cout.flush();
    std::cerr << name << ": " << e.what() << '\n';
  } catch (const std::exception& e) {
    // A fault of the program itself; what it staged is discarded all the same.
    std::cout.flush();
    std::cerr << name << ": internal error: " << e.what() << '\n';
  }
  // A Stop, a FileFault among them, and any other std::exception end here with kStopStatus.
  return kStopStatus;
}

}  // namespace common
