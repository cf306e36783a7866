// Staged output: files appear only at commit, a run that does not commit leaves the directory
// exactly as it was, and write failures stop with the file's name.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/format.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace common {
namespace {

using testing_support::read_file;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

using testing_support::stop_message;

TEST(Staging, CommitPutsFilesInPlaceAndDeletesTheListed) {
  TempDir dir;
  write_file(dir / "OLD.SYS", "old\r\n");
  write_file(dir / "MATINGS.TXT", "decisions\r\n");
  {
    Staging staging(dir.path());
    LineWriter& a = staging.create("OLD.SYS");
    a.line("first");
    a.line(Format("(I3,F5.1)"), {std::int64_t{7}, 2.25});
    LineWriter& b = staging.create("NEW.SYS");
    b.raw("x");
    b.line("y");
    staging.remove_at_commit("MATINGS.TXT");
    staging.remove_at_commit("YEARLINGS.TXT");  // missing: no failure
    // Before the commit the old files are untouched.
    EXPECT_EQ(read_file(dir / "OLD.SYS"), "old\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.SYS"));
    staging.commit();
  }
  // 2.25 rounds half away from zero to 2.3.
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"OLD.SYS", "first\r\n  7  2.3\r\n"},
                                      {"NEW.SYS", "xy\r\n"},
                                  }));
}

TEST(Staging, WithoutCommitTheDirectoryIsUnchanged) {
  TempDir dir;
  write_file(dir / "OLD.SYS", "old\r\n");
  write_file(dir / "MATINGS.TXT", "decisions\r\n");
  const auto before = snapshot(dir.path());
  {
    Staging staging(dir.path());
    staging.create("OLD.SYS").line("new");
    LineWriter& big = staging.create("BIG.SYS");
    for (int i = 0; i < 200000; ++i) big.line("a line long enough to pass the writer's buffer");
    staging.remove_at_commit("MATINGS.TXT");
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Stagings on several threads at once, as in the server, each in a directory of its own: each
// ends with its last committed files and no temporary file, and (under the address sanitizer)
// no thread touches a temporary name that another thread's Staging noted and gave back.
TEST(Staging, ManyAtOnceOnThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<TempDir> dirs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&dir = dirs[static_cast<std::size_t>(t)]] {
      for (int round = 0; round < kRounds; ++round) {
        Staging staging(dir.path());
        staging.create("A.SYS").line(std::to_string(round));
        staging.create("B.SYS").line("b");
        if (round % 3 == 1) staging.remove_at_commit("B.SYS");
        if (round % 2 == 0) staging.commit();
      }
    });
  for (std::thread& t : threads) t.join();
  // The last committed round is 298 (even), which also removes B.SYS (298 % 3 == 1).
  for (const TempDir& dir : dirs)
    EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"A.SYS", "298\r\n"}}));
}

TEST(Staging, CreateAgainRestartsTheFile) {
  TempDir dir;
  Staging staging(dir.path());
  staging.create("RUN.SYS").line("first attempt, longer than the second");
  staging.create("RUN.SYS").line("second");
  staging.commit();
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"RUN.SYS", "second\r\n"}}));
}

TEST(Staging, LastWordBetweenCreateAndRemove) {
  TempDir dir;
  write_file(dir / "A.TXT", "a\r\n");
  write_file(dir / "B.TXT", "b\r\n");
  Staging staging(dir.path());
  staging.create("A.TXT").line("staged, then removed");
  staging.remove_at_commit("A.TXT");
  staging.remove_at_commit("B.TXT");
  staging.create("B.TXT").line("removed, then staged");
  staging.commit();
  EXPECT_EQ(snapshot(dir.path()),
            (std::map<std::string, std::string>{{"B.TXT", "removed, then staged\r\n"}}));
}

TEST(Staging, StagedContentCanBeReadBack) {
  TempDir dir;
  Staging staging(dir.path());
  EXPECT_TRUE(staging.staged_path("RECORDS.SYS").empty());
  staging.create("RECORDS.SYS").line("1 2");
  EXPECT_EQ(read_file(staging.staged_path("RECORDS.SYS")), "1 2\r\n");
}

TEST(Staging, UnwritableDirectoryStops) {
  TempDir dir;
  write_file(dir / "plain", "a file, not a directory");
  for (const std::filesystem::path& where : {dir / "missing", dir / "plain"}) {
    Staging staging(where);
    const std::string message = stop_message([&] { staging.create("COWS.CSV"); });
    EXPECT_EQ(message.rfind("COWS.CSV: cannot be created (", 0), 0u) << message;
  }
}

TEST(LineWriter, WriteFailureStopsNamingTheFile) {
  LineWriter out("/dev/full", "COWS.CSV");
  out.line("1,2,3");
  EXPECT_EQ(stop_message([&] { out.close(); }),
            "COWS.CSV: cannot be written (No space left on device)");
}

TEST(Staging, OneFileReplacesTheWholeFile) {
  TempDir dir;
  write_file(dir / "JOKER.TXT", "a much longer old content\r\n");
  {
    Staging staging(dir.path());
    staging.create("JOKER.TXT").raw("new\r\n");
    staging.commit();
  }
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"JOKER.TXT", "new\r\n"}}));
  Staging missing(dir / "missing");
  const std::string message = stop_message([&] { missing.create("JOKER.TXT").raw("x"); });
  EXPECT_EQ(message.rfind("JOKER.TXT: cannot be created (", 0), 0u) << message;
}

}  // namespace
}  // namespace common
