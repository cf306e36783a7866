// The example class over three years, compared byte for byte with the stored baseline.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::read_file;

const std::filesystem::path kBaseline =
    std::filesystem::path(KALVO_SOURCE_DIR) / "tests/integration/baseline/example";

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
  const auto a = lines_of(got), b = lines_of(want);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    if (x != y) return "line " + std::to_string(i + 1) + ":\n  got:  " + x + "\n  want: " + y;
  }
  return "line ends differ";
}

TEST(Baseline, ThreeYearsOfTheExampleClassGiveTheStoredFilesByteForByte) {
  ClassDir dir;
  dir.use_example();
  const char* steps[][2] = {{"kalvo", ""},
                            {"kalvo-decisions", "best"},
                            {"kalvo", ""},
                            {"kalvo-decisions", "random 7"},
                            {"kalvo", ""}};
  int year = 0;
  for (const auto& [program, args] : steps) {
    const auto r = dir.run(program, args);
    ASSERT_EQ(r.status, 0) << program << " " << args << ": " << r.err;
    if (std::string(program) == "kalvo")
      dir.put("console" + std::to_string(++year) + ".txt", r.out);
  }

  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kBaseline)) {
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(dir.has(name)) << name << " was not written";
    const std::string got = dir.get(name), want = read_file(entry.path());
    EXPECT_TRUE(got == want) << name << " differs from the baseline at "
                             << first_difference(got, want);
    ++compared;
  }
  // Every visible file of the directory is in the baseline, and the other way round.
  std::size_t visible = 0;
  for (const auto& [name, text] : dir.snapshot())
    if (name[0] != '.') ++visible;
  EXPECT_EQ(visible, compared);
}

}  // namespace
