// tests/support holds the helpers that every test folder and the fuzz harness share (library
// kalvo_test_support). It may use common/ and the standard library, nothing of the simulator, so
// that a test program of any layer can link it.
//
// Files and scratch directories for the tests: a fresh directory per test, a file read or
// written whole, byte for byte, and a directory's files taken as a whole to compare before and
// after.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "kalvo-test");
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file, byte for byte ("" when it cannot be read).
std::string read_file(const std::filesystem::path& p);

// Writes `text` as the whole content of a file; a file that cannot be written throws.
void write_file(const std::filesystem::path& p, std::string_view text);

// Every entry of a directory by name, with its content (a subdirectory's is empty), but the
// one named `except` when one is named.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir,
                                            const std::string& except = "");

}  // namespace testing_support
