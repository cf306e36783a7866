/*
 * Sets up and drives a scratch class directory for whole-program tests. small_class derives a
 * reduced PARAM.TXT from the shipped example. ClassDir::run executes a built program inside the
 * directory through the shell and collects its status and output. snapshot and restore capture and
 * reinstate the directory's files. promote_first_yearling rewrites YEARLINGS.TXT and MATINGS.TXT
 * between runs, using an ID derived from RUN.SYS.
 */
#include "tests/support/class_dir.h"

#include <sys/wait.h>

#include <cstdlib>

#include "common/files.h"

namespace testing_support {

std::string small_class(int nherds, int ncowh, int nheifh, const std::string& seed) {
  auto l = lines_of(read_file(std::string(KALVO_SOURCE_DIR) + "/examples/PARAM.TXT"));
  // Elements are replaced by position in the example file, so its layout must stay fixed; each new
  // value gets a leading space.
  if (!seed.empty()) l[3] = " " + seed;
  l[28] = " " + std::to_string(nherds);
  l[30] = " " + std::to_string(ncowh) + " " + std::to_string(nheifh);
  // Keeps 37 fixed lines plus one per herd, e.g. nherds = 2 keeps 39 lines.
  l.resize(37 + nherds);
  return join_lines(l);
}

void ClassDir::use_example() const {
  std::filesystem::copy_file(std::filesystem::path(KALVO_SOURCE_DIR) / "examples/PARAM.TXT",
                             path() / "PARAM.TXT",
                             std::filesystem::copy_options::overwrite_existing);
}

Result ClassDir::run(const std::string& program, const std::string& args, const std::string& input,
                     const std::string& env) const {
  const auto in = path() / ".stdin", out = path() / ".stdout", err = path() / ".stderr";
  write_file(in, input);
  // The command first changes into the directory so the program's files land there; env comes
  // before the program as shell assignments.
  const std::string cmd = "cd '" + path().string() + "' && " + env + " '" +
                          std::string(KALVO_BINARY_DIR) + "/" + program + "' " + args +
                          " <.stdin >.stdout 2>.stderr";
  const int raw = std::system(cmd.c_str());
  Result r;
  // A normal exit gives its code, a kill by signal 9 gives 137, and anything else gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  // Removing the capture files keeps them out of later snapshots.
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

std::map<std::string, std::string> ClassDir::snapshot() const {
  return testing_support::snapshot(path(), common::kLockFile);
}

void ClassDir::restore(const std::map<std::string, std::string>& files) const {
  // Clears every entry first, subdirectories included, so files absent from the map do not
  // survive.
  for (const auto& e : std::filesystem::directory_iterator(path()))
    std::filesystem::remove_all(e.path());
  for (const auto& [name, text] : files) write_file(path() / name, text);
}

long promote_first_yearling(ClassDir& d) {
  const long next_run = numbers(lines_of(d.get("RUN.SYS"))[0])[0];
  long yearling = 0;
  for (const auto& line : lines_of(d.get("SIRES.SYS"))) {
    const auto f = numbers(line.substr(0, 48));
    // Only the first 48 characters are parsed; the first record in file order with herd 1 and an
    // ID below 900000 is taken as the yearling.
    if (f.size() >= 2 && f[0] == 1 && f[1] < 900000) {
      yearling = f[1];
      break;
    }
  }
  if (yearling == 0) return 0;
  // New IDs fall in the 900000 range keyed by run, e.g. next run 3 gives 902001.
  const long id = (next_run - 1) * 1000 + 900001;
  auto i10 = [](long v) {
    std::string t = std::to_string(v);
    return std::string(10 - t.size(), ' ') + t;
  };
  // One record right-aligned in 10-character fields, then an all-zero line, both ending in CRLF.
  d.put("YEARLINGS.TXT",
        i10(1) + i10(yearling) + i10(id) + "\r\n" + i10(0) + i10(0) + i10(0) + "\r\n");
  auto m = lines_of(d.get("MATINGS.TXT"));
  // Element 0 is skipped as a header; the first three-number line for herd 1 gets the new sire and
  // keeps its third field.
  for (std::size_t i = 1; i < m.size(); ++i) {
    auto f = numbers(m[i]);
    if (f.size() == 3 && f[0] == 1) {
      m[i] = " " + std::to_string(1) + " " + std::to_string(id) + " " + std::to_string(f[2]);
      break;
    }
  }
  std::string s;
  for (const auto& x : m) s += x + "\r\n";
  d.put("MATINGS.TXT", s);
  return id;
}

}  // namespace testing_support
