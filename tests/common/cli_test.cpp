/*
 * Tests common::read_command_line through one declared program, kTool, which has two options and
 * takes one or two operands. The helper read puts the program name in front of the arguments,
 * captures both output streams and returns them with the status. Help and version answer on
 * standard output with status 0, and refusals answer on standard error with status 2. An empty
 * status means the line was accepted and parsed into a CommandLine.
 */
#include "common/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The option flags say whether each takes a value, and the last two numbers bound the operands:
// zero operands are refused as too few and three as too many.
const common::Program kTool{"kalvo-tool",
                            "Usage: kalvo-tool [--force] [--weights W] DIR...\n",
                            {{"--force", false}, {"--weights", true}},
                            1,
                            2};

struct Outcome {
  std::optional<int> status;
  common::CommandLine line;
  std::string out, err;
};

Outcome read(std::vector<const char*> args) {
  args.insert(args.begin(), "kalvo-tool");
  Outcome o;
  std::ostringstream out, err;
  o.status = common::read_command_line(kTool, static_cast<int>(args.size()), args.data(), o.line,
                                       out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Help wins even after an unknown option or too many operands, so it is answered before anything
// else on the line is judged.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWhateverElseIsGiven) {
  for (auto args : std::vector<std::vector<const char*>>{
           {"--help"}, {"-h"}, {"--bogus", "--help"}, {"a", "b", "c", "--help"}}) {
    const Outcome o = read(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, kTool.usage);
    EXPECT_EQ(o.err, "");
  }
  const Outcome v = read({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "kalvo-tool " + std::string(common::version()) + "\n");
  EXPECT_FALSE(common::version().empty());
}

TEST(CommandLine, RefusalsGiveTheReasonAndTheUsageOnStandardErrorAndStatusTwo) {
  struct Case {
    std::vector<const char*> args;
    std::string reason;
  } cases[] = {
      {{"--bogus", "d"}, "unknown option --bogus"},
      {{"-x", "d"}, "unknown option -x"},
      {{"d", "--weights"}, "the option --weights needs a value"},
      {{"--force=1", "d"}, "the option --force takes no value"},
      {{}, "too few arguments"},
      {{"a", "b", "c"}, "too many arguments"},
  };
  // Every refusal has the same shape: the program name, the reason, a blank line and then the
  // whole usage text.
  for (const Case& c : cases) {
    const Outcome o = read(c.args);
    EXPECT_EQ(o.status, 2) << c.reason;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kalvo-tool: " + c.reason + "\n\n" + kTool.usage);
  }
}

TEST(CommandLine, OptionsAndOperandsAreTakenInEitherSpelling) {
  const Outcome a = read({"--weights", "1,0,0,0", "d1", "--force", "d2"});
  ASSERT_FALSE(a.status);
  EXPECT_EQ(a.line.value("--weights"), "1,0,0,0");
  EXPECT_TRUE(a.line.has("--force"));
  EXPECT_EQ(a.line.operands, (std::vector<std::string>{"d1", "d2"}));
  // The "--" ends the options, so the "--force" after it is taken as an operand; the option is
  // absent and value() falls back to the default given.
  const Outcome b = read({"--weights=2,1,1,0", "--", "--force"});
  ASSERT_FALSE(b.status);
  EXPECT_EQ(b.line.value("--weights"), "2,1,1,0");
  EXPECT_FALSE(b.line.has("--force"));
  EXPECT_EQ(b.line.operands, (std::vector<std::string>{"--force"}));
  EXPECT_EQ(b.line.value("--missing", "x"), "x");
}

}  // namespace
