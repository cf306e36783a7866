/*
 * Implements the header's fuzz helpers. A function-local static ScratchClass copies the stock
 * class once per process. with_file and with_files put the input in place through StockFile
 * guards, whose destructors write the saved stock text back as the scope unwinds; with_added_file
 * instead removes its file afterwards. run_expecting_stops resets and fills the shared refusal
 * string that last_refusal returns.
 */
#include "tests/fuzz/harness.h"

#include "common/errors.h"
#include "simulator/run/run_sequence.h"
#include "tests/support/files.h"

namespace fuzz {

namespace {

using testing_support::read_file;
using testing_support::write_file;

// A copy of tests/fuzz/class in a fresh directory.
class ScratchClass {
 public:
  ScratchClass() : dir_("kalvo-fuzz") {
    std::filesystem::copy(std::filesystem::path(KALVO_SOURCE_DIR) / "tests/fuzz/class", dir_);
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  testing_support::TempDir dir_;
};

// Restores a file of the scratch class when the input is done, whatever happened.
class StockFile {
 public:
  // stock_ is read from path_ in the initializer list, which works because path_ is declared
  // before stock_.
  explicit StockFile(const std::string& name)
      : path_(scratch_class() / name), stock_(read_file(path_)) {}
  ~StockFile() { write_file(path_, stock_); }
  StockFile(const StockFile&) = delete;
  StockFile& operator=(const StockFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string stock_;
};

std::string refusal;

void run_expecting_stops(const std::function<void()>& body) {
  // Cleared first so an input read through reports an empty refusal, not the previous input's.
  refusal.clear();
  try {
    body();
  } catch (const common::Stop& stop) {
    // The refusal a run ends with: one line on standard error, exit status 2.
    refusal = stop.what();
  }
}

}  // namespace

const std::filesystem::path& scratch_class() {
  // Made on the first call and destroyed at process exit, so every target shares one copy.
  static const ScratchClass scratch;
  return scratch.path();
}

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::pair<std::string_view, std::string_view> split_at_nul(std::string_view input) {
  const std::size_t nul = input.find('\0');
  // For example, "ab\0cd" gives "ab" and "cd", and "ab" gives "ab" and an empty view; only the
  // first NUL splits, so "a\0b\0c" gives "a" and "b\0c".
  if (nul == std::string_view::npos) return {input, {}};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

const std::string& last_refusal() {
  return refusal;
}

void with_file(const std::string& name, std::string_view text, const std::function<void()>& body) {
  const StockFile stock(name);
  write_file(stock.path(), text);
  run_expecting_stops(body);
}

void with_added_file(const std::string& name, std::string_view text,
                     const std::function<void()>& body) {
  const std::filesystem::path path = scratch_class() / name;
  write_file(path, text);
  run_expecting_stops(body);
  std::filesystem::remove(path);
}

void with_files(const std::string& name1, std::string_view text1, const std::string& name2,
                std::string_view text2, const std::function<void()>& body) {
  // Both guards save their stock text before either file is overwritten; they restore in reverse
  // order.
  const StockFile stock1(name1), stock2(name2);
  write_file(stock1.path(), text1);
  write_file(stock2.path(), text2);
  run_expecting_stops(body);
}

void read_later_run() {
  run::read_later_run(scratch_class());
}

}  // namespace fuzz
