// The built matings program as a user meets it: each reply is typed only once its prompt has
// appeared, through a pipe and through a real terminal (a pseudo-terminal opened by `script`).
// A prompt left in an output buffer would never appear, and the conversation would fail.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/matings/fixture.h"

namespace matings_test {
namespace {

const std::string kBinary = KALVO_BINARY_DIR "/matings";

// A running program whose standard input and output are pipes held by the test; its standard
// error goes to a third pipe.
class Conversation {
 public:
  Conversation(const fs::path& dir, const std::vector<std::string>& argv) {
    signal(SIGPIPE, SIG_IGN);  // a program that has ended must fail the test, not kill it
    int in[2], out[2], err[2];
    if (!fs::exists(kBinary))
      throw std::runtime_error(kBinary + " is missing: build the matings target first");
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("no fork");
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    to_ = in[1];
    from_ = out[0];
    errors_ = err[0];
  }
  ~Conversation() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
  }

  // Reads the program's output until `text` appears after what earlier calls consumed. False
  // when the program ends first, or stays silent for a minute (a guard against a hung test,
  // not a measure of speed).
  bool expect(const std::string& text) {
    for (;;) {
      std::size_t at = output_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void type(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Ends the input, reads what remains and returns the exit status (-1: no normal exit).
  int wait() {
    if (to_ >= 0) close(to_);
    to_ = -1;
    char buffer[4096];
    ssize_t n;
    while ((n = read(from_, buffer, sizeof buffer)) > 0) output_.append(buffer, n);
    while ((n = read(errors_, buffer, sizeof buffer)) > 0) errors.append(buffer, n);
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    close(from_);
    close(errors_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }
  std::string errors;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, errors_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
  bool waited_ = false;
};

// The prompts of a dialogue that promotes yearling 205 (as 901001) and mates cow 7 to it, each
// with the reply typed after it.
const std::vector<std::pair<std::string, std::string>> kPromoteAndMate = {
    {kUpload, "n"},  {kBull, "y"},          {kTypeYearling, "205"}, {kMating, "y"},
    {kTypeCow, "7"}, {kTypeSire, "901001"}, {kMating, "n"}};

std::map<std::string, std::string> fixture() {
  // The program refuses a directory without PARAM.TXT; it reads nothing of it.
  return {{"PARAM.TXT", "a class directory\r\n"},
          {"RUN.SYS", run_file(2)},
          {"SIRES.SYS", sires_file()},
          {"DAMS.SYS", dam_line(1, 3) + dam_line(1, 7) + dam_line(1, 201, true)}};
}

void converse(Conversation& program,
              const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [prompt, reply] : steps) {
    ASSERT_TRUE(program.expect(prompt)) << "no prompt \"" << prompt << "\"; the output was:\n"
                                        << program.output();
    program.type(reply);
  }
}

const std::string kMated = kMatingsHeader + triple(1, 901001, 7) + triple(0, 0, 0);

TEST(Console, PromptsReachAPipeBeforeTheReplyIsRead) {
  const TempDir dir = make_dir(fixture());
  Conversation program(dir, {kBinary});
  converse(program, kPromoteAndMate);
  EXPECT_EQ(program.wait(), 0);
  // Cow 3 and heifer 201 are left without a sire: one line on standard error says so.
  EXPECT_EQ(program.errors,
            "matings: 2 of herd 1's 3 cows and heifers have no sire; they leave the herd at the "
            "next run\n");
  EXPECT_EQ(contents(dir / "MATINGS.TXT"), kMated);
}

TEST(Console, EndOfInputStopsWithStatusTwo) {
  const TempDir dir = make_dir(fixture());
  Conversation program(dir, {kBinary});
  converse(program, {{kUpload, "n"},
                     {kBull, "n"},
                     {kMating, "y"},
                     {kTypeCow, "3"},
                     {kTypeSire, "900001"},
                     {kMating, "y"}});
  ASSERT_TRUE(program.expect(kTypeCow));
  EXPECT_EQ(program.wait(), 2);
  EXPECT_EQ(program.errors.rfind("matings: standard input", 0), 0u) << program.errors;
  EXPECT_NE(program.errors.find("answer Y to the first question"), std::string::npos);
  EXPECT_EQ(contents(dir / "JOKER.TXT"),
            pair(0, 0) + pair(3, 900001) + pair(7, 0) + pair(201, 0) + pair(0, 0));
  EXPECT_EQ(contents(dir / "MATINGS.TXT"), "<missing>");
}

// `script` gives the program a pseudo-terminal for its standard input and output, as a user's
// console would; what the user types is echoed there too.
TEST(Console, PromptsReachATerminalBeforeTheReplyIsTyped) {
  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "script (util-linux) is not installed";
  const TempDir dir = make_dir(fixture());
  Conversation program(dir, {"script", "-qfec", "'" + kBinary + "'", "/dev/null"});
  converse(program, kPromoteAndMate);
  EXPECT_EQ(program.wait(), 0) << program.output();
  EXPECT_EQ(contents(dir / "MATINGS.TXT"), kMated);
}

}  // namespace
}  // namespace matings_test
