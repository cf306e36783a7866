// A scratch class directory for whole runs of the built programs: the shipped example class or
// a smaller one, the programs run there with their input, output and exit status, and the
// directory's files taken and put back as a whole.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/files.h"
#include "tests/support/lines.h"

namespace testing_support {

// The shipped example class cut down to `nherds` herds of `ncowh` females of which `nheifh`
// young, with another seed when one is given.
std::string small_class(int nherds, int ncowh, int nheifh, const std::string& seed = "");

// How a program ended: its exit status (128 + S when killed by signal S) and what it printed.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class ClassDir {
 public:
  ClassDir() : dir_("kalvo-class") {}
  const std::filesystem::path& path() const { return dir_.path(); }

  // Copies the shipped example class's PARAM.TXT into the directory.
  void use_example() const;
  void put(const std::string& name, const std::string& text) const {
    write_file(path() / name, text);
  }
  std::string get(const std::string& name) const { return read_file(path() / name); }
  bool has(const std::string& name) const { return std::filesystem::exists(path() / name); }

  // Runs a program of the build in the directory, with `input` on standard input and `env`
  // ("NAME=value ...") in its environment.
  Result run(const std::string& program, const std::string& args = "",
             const std::string& input = "", const std::string& env = "") const;

  // Every file of the directory with its contents, but the lock file that every run leaves.
  std::map<std::string, std::string> snapshot() const;

  // Makes the directory hold exactly `files`.
  void restore(const std::map<std::string, std::string>& files) const;

 private:
  TempDir dir_;
};

// Promotes herd 1's first yearling bull in YEARLINGS.TXT and uses the new sire for herd 1's
// first mating in MATINGS.TXT. Returns the new sire's ID, or 0 when herd 1 has no yearling bull.
long promote_first_yearling(ClassDir& d);

}  // namespace testing_support
