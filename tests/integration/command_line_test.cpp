// The programs' command lines, run in a class directory: asking for help or the version, or
// mistyping an argument, never runs a year or a dialogue and never changes a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/integration/class_dir.h"

namespace {

using testing_support::ClassDir;

TEST(CommandLine, NoArgumentButHelpOrVersionRunsAnythingOrChangesAFile) {
  ClassDir dir;
  dir.use_example();
  ASSERT_EQ(dir.run("kalvo").status, 0);
  const auto before = dir.snapshot();
  struct Case {
    const char* program;
    const char* args;
    int status;
    const char* out_starts;  // on standard output
    const char* err_starts;  // on standard error
  } cases[] = {
      {"kalvo", "--help", 0, "Usage: kalvo", ""},
      {"kalvo", "--version", 0, "kalvo 4.9.0\n", ""},
      {"kalvo", "-help", 2, "", "kalvo: unknown option -help\n\nUsage: kalvo"},
      {"kalvo", "run", 2, "", "kalvo: unexpected argument run\n\nUsage: kalvo"},
      {"matings", "--help", 0, "Usage: matings", ""},
      {"matings", "--version", 0, "matings 4.9.0\n", ""},
      {"matings", "--upload", 2, "", "matings: unknown option --upload\n\nUsage: matings"},
  };
  for (const Case& c : cases) {
    const auto r = dir.run(c.program, c.args, "y\n");
    EXPECT_EQ(r.status, c.status) << c.program << " " << c.args;
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << c.program << " " << c.args << ": " << r.out;
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << c.program << " " << c.args << ": " << r.err;
    EXPECT_EQ(dir.snapshot(), before) << c.program << " " << c.args;
  }
}

}  // namespace
