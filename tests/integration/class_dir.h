// A scratch working directory for whole runs of the programs, and helpers to run them there.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"

namespace testing_support {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The lines of a CR LF text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The whole numbers of a line, in order.
inline std::vector<long> numbers(const std::string& line) {
  std::vector<long> v;
  std::istringstream in(line);
  long x;
  while (in >> x) v.push_back(x);
  return v;
}

// The shipped example class cut down to `nherds` herds of `ncowh` females of which `nheifh`
// young, with another seed when one is given.
inline std::string small_class(int nherds, int ncowh, int nheifh, const std::string& seed = "") {
  auto l = lines_of(read_file(std::string(KALVO_SOURCE_DIR) + "/examples/PARAM.TXT"));
  if (!seed.empty()) l[3] = " " + seed;
  l[28] = " " + std::to_string(nherds);
  l[30] = " " + std::to_string(ncowh) + " " + std::to_string(nheifh);
  l.resize(37 + nherds);
  return join_lines(l);
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class ClassDir {
 public:
  ClassDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("kalvo-class-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ClassDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

  // Copies the shipped example class (or a given PARAM.TXT text) into the directory.
  void use_example() {
    std::filesystem::copy_file(std::filesystem::path(KALVO_SOURCE_DIR) / "examples/PARAM.TXT",
                               path_ / "PARAM.TXT",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void put(const std::string& name, const std::string& text) { write_file(path_ / name, text); }
  std::string get(const std::string& name) const { return read_file(path_ / name); }
  bool has(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  // Runs a program of the build in the directory, with `input` on standard input and `env`
  // ("NAME=value ...") in its environment. A program killed by signal S has the status 128 + S.
  Result run(const std::string& program, const std::string& args = "",
             const std::string& input = "", const std::string& env = "") const {
    const auto in = path_ / ".stdin", out = path_ / ".stdout", err = path_ / ".stderr";
    write_file(in, input);
    const std::string cmd = "cd '" + path_.string() + "' && " + env + " '" +
                            std::string(KALVO_BINARY_DIR) + "/" + program + "' " + args +
                            " <.stdin >.stdout 2>.stderr";
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
  }

  // Every file of the directory with its contents, but the lock file that every run leaves.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      if (e.path().filename() != common::kLockFile)
        files[e.path().filename().string()] = read_file(e.path());
    return files;
  }

  // Makes the directory hold exactly `files`.
  void restore(const std::map<std::string, std::string>& files) {
    for (const auto& e : std::filesystem::directory_iterator(path_))
      std::filesystem::remove_all(e.path());
    for (const auto& [name, text] : files) write_file(path_ / name, text);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
