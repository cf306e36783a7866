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

  // Runs a program of the build in the directory, with `input` on standard input.
  Result run(const std::string& program, const std::string& args = "",
             const std::string& input = "") const {
    const auto in = path_ / ".stdin", out = path_ / ".stdout", err = path_ / ".stderr";
    write_file(in, input);
    const std::string cmd = "cd '" + path_.string() + "' && '" + std::string(KALVO_BINARY_DIR) +
                            "/" + program + "' " + args + " <.stdin >.stdout 2>.stderr";
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
  }

  // Every file of the directory with its contents.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      files[e.path().filename().string()] = read_file(e.path());
    return files;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
