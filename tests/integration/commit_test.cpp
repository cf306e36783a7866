// A run's files change all at once, seen through the real programs. A fault injector preloaded
// into them (tests/shim) kills a program just before each fsync, rename and unlink of its
// commits, or makes its writes fail as on a full disk; the program is then started again. Also:
// a run started while another holds the directory, and two runs started together.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::read_file;
using testing_support::Result;
using testing_support::small_class;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kShim = std::string("LD_PRELOAD='") + KALVO_FAULT_SHIM + "'";
const std::string kPutInPlace = "the files of an interrupted run were put in place";
constexpr int kKilled = 128 + SIGKILL;

std::string kill_at(int k) {
  return kShim + " KALVO_FAULT_KILL_AT=" + std::to_string(k);
}

std::string crc_hex(const std::string& text) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  return hex;
}

// Checks the journal that a killed run left against the layout of files.h, and that every file
// it puts in place holds what one clean run writes. Returns the numbers of puts and deletes.
std::pair<int, int> check_journal(const ClassDir& d, const Files& clean,
                                  const std::vector<std::string>& deletes) {
  const std::string text = d.get(".kalvo-journal");
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_GE(lines.size(), 2u);
  if (lines.size() < 2) return {0, 0};
  EXPECT_EQ(lines.front(), "kalvo journal 1");
  const std::string body = text.substr(0, text.rfind("end "));
  EXPECT_EQ(lines.back(), "end " + std::to_string(lines.size() - 2) + " " + crc_hex(body));
  int puts = 0;
  std::vector<std::string> deleted;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::smatch m;
    const std::regex put("put ([0-9]+) ([0-9a-f]{8}) (.+)");
    if (std::regex_match(lines[i], m, put)) {
      ++puts;
      const std::string name = m[3];
      const std::string staged =
          d.has("." + name + ".partial") ? d.get("." + name + ".partial") : d.get(name);
      EXPECT_EQ(staged, clean.at(name)) << name;
      EXPECT_EQ(m[1], std::to_string(staged.size())) << name;
      EXPECT_EQ(m[2], crc_hex(staged)) << name;
    } else if (lines[i].starts_with("delete ")) {
      deleted.push_back(lines[i].substr(7));
    } else {
      ADD_FAILURE() << "journal line " << lines[i];
    }
  }
  EXPECT_EQ(deleted, deletes);
  return {puts, static_cast<int>(deleted.size())};
}

// A class of two herds after its first run, with the decisions for the second.
Files later_run_start() {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  EXPECT_EQ(d.run("kalvo").status, 0);
  EXPECT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
  return d.snapshot();
}

// ---- kalvo killed at every point of its commit ----------------------------------------------

struct RunCase {
  const char* name;
  bool later;
};

class KalvoKilled : public testing::TestWithParam<RunCase> {};

TEST_P(KalvoKilled, AtEveryFileOperationAndStartedAgainEndsAsOneCleanRun) {
  ClassDir d;
  if (GetParam().later) {
    d.restore(later_run_start());
  } else {
    d.put("PARAM.TXT", small_class(2, 20, 5));
  }
  const Files start = d.snapshot();
  ASSERT_EQ(d.run("kalvo").status, 0);
  const Files clean = d.snapshot();

  int completed_at = 0, first_past_commit_point = 0, puts = 0, deletes = 0;
  for (int k = 1; k < 200 && completed_at == 0; ++k) {
    d.restore(start);
    const Result killed = d.run("kalvo", "", "", kill_at(k));
    if (killed.status == 0) {
      completed_at = k;
      break;
    }
    ASSERT_EQ(killed.status, kKilled) << k << ": " << killed.err;
    // Past the commit point exactly when the journal is there (written in one piece).
    const bool journal = d.has(".kalvo-journal");
    if (journal) {
      std::tie(puts, deletes) = check_journal(d, clean, {"MATINGS.TXT", "YEARLINGS.TXT"});
      if (first_past_commit_point == 0) first_past_commit_point = k;
    } else {
      EXPECT_EQ(first_past_commit_point, 0) << k << ": the journal came back";
    }
    const Result again = d.run("kalvo");
    EXPECT_EQ(again.err.find(kPutInPlace) != std::string::npos, journal) << k << ": " << again.err;
    if (journal) {
      // The run was done: the next one stops for want of decisions, changing nothing.
      EXPECT_EQ(again.status, 2) << k;
      EXPECT_NE(again.err.find("YEARLINGS.TXT"), std::string::npos) << k << ": " << again.err;
    } else {
      EXPECT_EQ(again.status, 0) << k << ": " << again.err;
    }
    EXPECT_EQ(d.snapshot(), clean) << "killed before file operation " << k;
  }
  // Each staged file's fsync comes before the commit point; then the journal's and the
  // directory's fsyncs, the renames, the deletions, the directory's fsync and the journal's
  // removal.
  EXPECT_EQ(puts, static_cast<int>(clean.size()) - (GetParam().later ? 2 : 0));  // reports
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(first_past_commit_point, puts + 1);
  EXPECT_EQ(completed_at, 2 * puts + deletes + 4 + 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, KalvoKilled,
                         testing::Values(RunCase{"first", false}, RunCase{"later", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- matings and kalvo-decisions killed at every point of their commits -----------------------

struct DialogueCase {
  const char* name;
  std::string program, args;
  // The input in steps; each step ends with a commit.
  std::vector<std::string> steps;
  int operations;  // fsync, rename and unlink of all the commits
};

class DecisionsKilled : public testing::TestWithParam<DialogueCase> {};

// Each time, a start of matings (which completes or discards the commit and then stops, its
// input ended) must leave the directory in one of the states that a clean run passes through,
// never before one that an earlier kill reached; started again, the program ends as one clean
// run.
TEST_P(DecisionsKilled, AtEveryFileOperationLeavesAStateOfACleanRun) {
  const DialogueCase& c = GetParam();
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  ASSERT_EQ(d.run("kalvo").status, 0);
  const Files start = d.snapshot();
  std::vector<Files> states = {start};
  std::string input;
  for (const std::string& step : c.steps) {
    input += step;
    d.restore(start);
    d.run(c.program, c.args, input);
    states.push_back(d.snapshot());
    ASSERT_NE(states.back(), states[states.size() - 2]) << "step " << states.size() - 1;
  }

  std::size_t reached = 0;
  int completed_at = 0;
  for (int k = 1; k < 100 && completed_at == 0; ++k) {
    d.restore(start);
    const Result killed = d.run(c.program, c.args, input, kill_at(k));
    if (killed.status == 0) {
      completed_at = k;
      break;
    }
    ASSERT_EQ(killed.status, kKilled) << k << ": " << killed.err;
    const Result recovered = d.run("matings");
    EXPECT_EQ(recovered.status, 2);
    const Files now = d.snapshot();
    std::size_t state = reached;
    while (state < states.size() && states[state] != now) ++state;
    ASSERT_LT(state, states.size())
        << "killed before file operation " << k << " left a state that no clean run passes through";
    reached = state;
    EXPECT_EQ(d.run(c.program, c.args, input).status, 0);
    EXPECT_EQ(d.snapshot(), states.back()) << k;
  }
  EXPECT_EQ(reached, states.size() - 1);
  EXPECT_EQ(completed_at, c.operations + 1);
}

// Herd 1's first two dams and the first AI sire of the class above.
std::vector<std::string> dialogue_steps() {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  d.run("kalvo");
  const long sire = numbers(lines_of(d.get("SIRES.SYS"))[0])[1];
  std::vector<long> cows;
  for (const std::string& line : lines_of(d.get("DAMS.SYS")))
    if (numbers(line)[0] == 1 && cows.size() < 2) cows.push_back(numbers(line)[2]);
  auto mating = [&](long cow) {
    return "Y\n" + std::to_string(cow) + "\n" + std::to_string(sire) + "\n";
  };
  // No upload, no bull and a mating (JOKER.TXT), another mating (JOKER.TXT), the end
  // (YEARLINGS.TXT and MATINGS.TXT together).
  return {"N\nN\n" + mating(cows[0]), mating(cows[1]), "N\n"};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DecisionsKilled,
    testing::Values(
        // Two commits of one file (its fsync, the journal's and the directory's, the rename,
        // the directory's fsync, the journal's removal), then one of two files.
        DialogueCase{"matings", "matings", "", dialogue_steps(), 2 * 6 + 2 * 2 + 4},
        // One commit of two files. Started again after a kill past the commit point, it finds
        // its own decision files in place: --force lets it replace them.
        DialogueCase{"kalvo_decisions", "kalvo-decisions", "--force cycle", {""}, 2 * 2 + 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A full disk -------------------------------------------------------------------------------

TEST(DiskFull, AtEveryWriteOfARunStopsNamingTheFileAndChangesNothing) {
  ClassDir d;
  d.restore(later_run_start());
  const Files start = d.snapshot();
  const std::string counts = d.path().string() + ".counts";
  ASSERT_EQ(d.run("kalvo", "", "", kShim + " KALVO_FAULT_COUNTS='" + counts + "'").status, 0);
  const std::vector<long> n = numbers(read_file(counts));
  std::remove(counts.c_str());
  ASSERT_EQ(n.size(), 2u);
  const long writes = n[1];
  // At least one write and one fsync per file, and the journal's.
  EXPECT_GE(writes, 2 * 14 + 2);
  const std::regex message("kalvo: [^ :]+: cannot be written \\(No space left on device\\)\n");
  for (long k = 1; k <= writes; ++k) {
    d.restore(start);
    const Result r = d.run("kalvo", "", "", kShim + " KALVO_FAULT_FULL_AT=" + std::to_string(k));
    EXPECT_EQ(r.status, 2) << k;
    EXPECT_TRUE(std::regex_match(r.err, message)) << k << ": " << r.err;
    EXPECT_EQ(d.snapshot(), start) << "disk full from write " << k;
  }
}

// ---- One run at a time -----------------------------------------------------------------------

TEST(OneRunAtATime, AProgramStartedWhileARunHoldsTheDirectoryStopsAndChangesNothing) {
  ClassDir d;
  d.restore(later_run_start());
  const Files start = d.snapshot();
  const common::DirectoryLock held(d.path());
  const std::string busy = "another run of kalvo or matings is in progress in " +
                           d.path().string() + "; try again when it has ended\n";
  for (const auto& [program, args, input] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"kalvo", "", ""},
           {"matings", "", "N\nN\nN\n"},
           {"kalvo-decisions", "best", ""},
           {"kalvo-advice", "", ""},
           {"kalvo-dashboard", "--csv .", ""}}) {
    const Result r = d.run(program, args, input);
    // kalvo says so by its status of its own, which a program running it can try again on.
    EXPECT_EQ(r.status, program == "kalvo" ? common::kBusyStatus : 2) << program;
    EXPECT_EQ(r.err, program + ": " + busy);
    EXPECT_EQ(r.out, "") << program;
    EXPECT_EQ(d.snapshot(), start) << program;
  }
}

TEST(OneRunAtATime, TwoRunsStartedTogetherEndAsOneCleanRun) {
  const std::string params = small_class(4, 40, 10);
  ClassDir reference;
  reference.put("PARAM.TXT", params);
  ASSERT_EQ(reference.run("kalvo").status, 0);
  const Files clean = reference.snapshot();
  const std::string kalvo = std::string(KALVO_BINARY_DIR) + "/kalvo";
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClassDir d;
    d.put("PARAM.TXT", params);
    const std::string cmd = "cd '" + d.path().string() + "' && { ('" + kalvo +
                            "' >/dev/null 2>.e1; echo $? >.s1) & ('" + kalvo +
                            "' >/dev/null 2>.e2; echo $? >.s2) & wait; }";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<std::string> status = {d.get(".s1"), d.get(".s2")};
    const std::vector<std::string> err = {d.get(".e1"), d.get(".e2")};
    for (const char* scratch : {".s1", ".s2", ".e1", ".e2"})
      std::remove((d.path() / scratch).c_str());
    // One run did the year; the other stopped, at the lock (status 75) or, when it started
    // after the first had ended, for want of decisions (status 2).
    EXPECT_EQ(std::count(status.begin(), status.end(), "0\n"), 1) << err[0] << err[1];
    for (std::size_t i = 0; i < 2; ++i) {
      if (status[i] == "0\n") continue;
      const bool at_lock = status[i] == std::to_string(common::kBusyStatus) + "\n" &&
                           err[i].find("in progress") != std::string::npos;
      const bool no_decisions =
          status[i] == "2\n" && err[i].find("YEARLINGS.TXT") != std::string::npos;
      EXPECT_TRUE(at_lock || no_decisions) << status[i] << err[i];
    }
    EXPECT_EQ(d.snapshot(), clean);
  }
}

}  // namespace

namespace {

// Ctrl-C (SIGINT) or SIGTERM while a run stages its files: the run removes its temporary files
// and ends by the signal, the directory as it was. During its commit: the commit is finished
// first, and the directory holds what a clean run writes.
TEST(Interrupted, BeforeTheCommitNoPartialFileStaysAndDuringItTheCommitEnds) {
  const std::string params = small_class(2, 20, 4);
  ClassDir reference;
  reference.put("PARAM.TXT", params);
  ASSERT_EQ(reference.run("kalvo").status, 0);
  const Files clean = reference.snapshot();
  const struct {
    int signal;
    std::string where;  // KALVO_FAULT_SIGNAL_AT_WRITE=k (staging) or KALVO_FAULT_SIGNAL_AT=k
    bool committed;
  } cases[] = {
      {SIGINT, "KALVO_FAULT_SIGNAL_AT_WRITE=1", false},
      {SIGTERM, "KALVO_FAULT_SIGNAL_AT_WRITE=5", false},
      {SIGINT, "KALVO_FAULT_SIGNAL_AT=1", true},  // the first fsync of the commit
      {SIGTERM, "KALVO_FAULT_SIGNAL_AT=3", true},
  };
  for (const auto& c : cases) {
    ClassDir d;
    d.put("PARAM.TXT", params);
    const Files start = d.snapshot();
    const Result r = d.run(
        "kalvo", "", "", kShim + " KALVO_FAULT_SIGNAL=" + std::to_string(c.signal) + " " + c.where);
    EXPECT_EQ(r.status, 128 + c.signal) << c.where << ": " << r.err;
    EXPECT_EQ(d.snapshot(), c.committed ? clean : start) << c.signal << " " << c.where;
  }
}

}  // namespace
