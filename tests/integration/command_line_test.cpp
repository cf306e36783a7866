// The programs' command lines, run in a class directory: asking for help or the version, or
// mistyping an argument, never runs a year or a dialogue and never changes a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/class_dir.h"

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
      // The check reports what a run would: here, that matings has not been run yet.
      {"kalvo", "--check", 2, "",
       "kalvo: YEARLINGS.TXT: the file does not exist; it is written by the matings program"},
      {"kalvo", "--check now", 2, "", "kalvo: unexpected argument now\n\nUsage: kalvo"},
      {"kalvo-decisions", "--help", 0, "Usage: kalvo-decisions", ""},
      {"kalvo-decisions", "--version", 0, "kalvo-decisions 4.9.0\n", ""},
      {"kalvo-decisions", "bets", 2, "",
       "kalvo-decisions: expected best, random or cycle, and a whole-number seed\n\nUsage: "
       "kalvo-decisions"},
      {"kalvo-decisions", "random 7x", 2, "", "kalvo-decisions: expected best, random or cycle"},
      {"kalvo-decisions", "random 7 8", 2, "",
       "kalvo-decisions: too many arguments\n\nUsage: kalvo-decisions"},
      {"kalvo-decisions", "--force=yes", 2, "",
       "kalvo-decisions: the option --force takes no value"},
  };
  for (const Case& c : cases) {
    const auto r = dir.run(c.program, c.args, "y\n");
    EXPECT_EQ(r.status, c.status) << c.program << " " << c.args;
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << c.program << " " << c.args << ": " << r.out;
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << c.program << " " << c.args << ": " << r.err;
    EXPECT_EQ(dir.snapshot(), before) << c.program << " " << c.args;
  }
}

// kalvo-decisions leaves the decision files of a student (written by matings) alone unless told
// to replace them.
TEST(CommandLine, DecisionFilesAreReplacedOnlyWithForce) {
  ClassDir dir;
  dir.use_example();
  ASSERT_EQ(dir.run("kalvo").status, 0);
  dir.put("MATINGS.TXT", " Herd   Bull No.   Cow No.\r\n 1 900001 3\r\n 0 0 0\r\n");
  const auto before = dir.snapshot();
  const auto kept = dir.run("kalvo-decisions", "best");
  EXPECT_EQ(kept.status, 2);
  EXPECT_EQ(kept.err,
            "kalvo-decisions: MATINGS.TXT: the file exists (decisions written by matings?) and "
            "is left as it is; give --force to replace it\n");
  EXPECT_EQ(dir.snapshot(), before);
  const auto replaced = dir.run("kalvo-decisions", "--force best");
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_NE(dir.get("MATINGS.TXT"), before.at("MATINGS.TXT"));
  EXPECT_TRUE(dir.has("YEARLINGS.TXT"));
}

}  // namespace

// A program started in a directory without PARAM.TXT stops with a message and leaves the
// directory as it found it: no lock file, no output.
TEST(NotAClassDirectory, EveryProgramStopsAndLeavesNoLock) {
  const struct {
    const char* program;
    const char* args;
  } cases[] = {{"kalvo", ""},
               {"kalvo", "--check"},
               {"matings", ""},
               {"matings", "--plan PLAN.CSV"},
               {"kalvo-decisions", "best"},
               {"kalvo-advice", ""},
               {"kalvo-dashboard", "--csv ."}};
  for (const auto& c : cases) {
    testing_support::ClassDir d;
    d.put("notes.txt", "not a class\n");
    const auto r = d.run(c.program, c.args, "N\nN\n");
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    EXPECT_NE(r.err.find("is not a class directory: it holds no PARAM.TXT"), std::string::npos)
        << c.program << " " << c.args << ": " << r.err;
    EXPECT_FALSE(d.has(".kalvo-lock")) << c.program << " " << c.args;
    EXPECT_EQ(d.snapshot().size(), 1u) << c.program << " " << c.args;
  }
}
