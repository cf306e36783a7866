/*
 * Manages scratch directories and whole-file I/O for tests. TempDir makes a uniquely named
 * directory and removes it recursively when destroyed. read_file and write_file move bytes
 * unchanged, and snapshot maps a directory's entry names to their contents.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the trailing XXXXXX in place with a unique suffix and creates the
  // directory; on failure this throws before path_ is set.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;  // moved from
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
  // Clearing the source makes its destructor return early instead of deleting the directory now
  // owned here.
  other.path_.clear();
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing before the check catches errors from the final flush as well as from the write.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir,
                                            const std::string& except) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!except.empty() && name == except) continue;
    files[name] = read_file(e.path());
  }
  return files;
}

}  // namespace testing_support
