// The journaled commit seen from the directory: a journal cut or changed at any byte is
// discarded, a complete one is carried out whatever part of it was done, a temporary file that
// is missing after the commit point stops recovery without changing anything, a rename refused
// after the commit point is completed at the next start, and the directory lock admits one
// holder at a time. The journals here are laid out by hand, from the format in files.h.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;
using Files = std::map<std::string, std::string>;

using testing_support::stop_message;

// The zlib crc32 of the text as eight lowercase hex digits, zero-padded so every checksum has the
// same width in the journal.
std::string crc_hex(const std::string& text) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  return hex;
}

// Lays out a journal by hand: a header line, one put line per new file giving its size, CRC and
// name, then one delete line per name. It ends with a line holding the entry count and the CRC of
// all the text before it. For kJournal the count is 3 (two puts, one delete), and a cut or changed
// byte breaks the end line or its checksum.
std::string journal(const std::vector<std::pair<std::string, std::string>>& puts,
                    const std::vector<std::string>& deletes) {
  std::string body = "kalvo journal 1\r\n";
  for (const auto& [name, content] : puts)
    body += "put " + std::to_string(content.size()) + " " + crc_hex(content) + " " + name + "\r\n";
  for (const std::string& name : deletes) body += "delete " + name + "\r\n";
  return body + "end " + std::to_string(puts.size() + deletes.size()) + " " + crc_hex(body) +
         "\r\n";
}

// A directory whose commit was interrupted: the old files, the staged new ones (A.SYS replaced,
// C.SYS added) and MATINGS.TXT to delete.
const Files kBefore = {{"A.SYS", "old a\r\n"}, {"B.SYS", "old b\r\n"}, {"MATINGS.TXT", "x\r\n"}};
// The directory once the commit is complete: A.SYS replaced, B.SYS untouched, C.SYS added and
// MATINGS.TXT gone.
const Files kAfter = {{"A.SYS", "new a, longer\r\n"}, {"B.SYS", "old b\r\n"}, {"C.SYS", "c\r\n"}};
const std::string kJournal =
    journal({{"A.SYS", "new a, longer\r\n"}, {"C.SYS", "c\r\n"}}, {"MATINGS.TXT"});

// The state just past the commit point with no step done: the old files, each new file under its
// temporary name (a leading dot and ".partial"), and the journal.
void lay_interrupted(const TempDir& dir, const std::string& journal_text) {
  for (const auto& [name, text] : kBefore) write_file(dir / name, text);
  write_file(dir / ".A.SYS.partial", kAfter.at("A.SYS"));
  write_file(dir / ".C.SYS.partial", kAfter.at("C.SYS"));
  write_file(dir / kJournalFile, journal_text);
}

// What recovery says on standard error.
std::string recover(const TempDir& dir) {
  std::ostringstream err;
  recover_class_directory(dir.path(), err);
  return err.str();
}

// The counts follow kJournal: two puts written and one delete.
const std::string kPutInPlace =
    "the files of an interrupted run were put in place (2 written, 1 deleted)\n";

// Covers every proper prefix, from the empty journal up, and every single byte flipped by XOR with
// 0x21, which changes each byte. A discarded journal takes the temporary files with it: the
// directory returns to exactly kBefore and nothing is reported.
TEST(Recovery, AJournalCutOrChangedAtAnyByteIsDiscarded) {
  std::vector<std::string> spoilt;
  for (std::size_t cut = 0; cut < kJournal.size(); ++cut) spoilt.push_back(kJournal.substr(0, cut));
  for (std::size_t at = 0; at < kJournal.size(); ++at) {
    spoilt.push_back(kJournal);
    spoilt.back()[at] ^= 0x21;
  }
  for (const std::string& text : spoilt) {
    TempDir dir;
    lay_interrupted(dir, text);
    EXPECT_EQ(recover(dir), "") << text;
    EXPECT_EQ(snapshot(dir.path()), kBefore) << text;
  }
}

// The commit was interrupted after the commit point, after `done` of its steps.
struct Done {
  // The steps done by hand before recovery runs: the renames made and whether MATINGS.TXT was
  // already deleted.
  const char* what;
  std::vector<std::pair<std::string, std::string>> renamed;  // temporary -> final name
  bool deleted;
};

TEST(Recovery, ACompleteJournalIsCarriedOutWhateverWasDone) {
  const std::vector<Done> cases = {
      {"nothing done", {}, false},
      {"A renamed", {{".A.SYS.partial", "A.SYS"}}, false},
      {"A and C renamed", {{".A.SYS.partial", "A.SYS"}, {".C.SYS.partial", "C.SYS"}}, false},
      {"all done", {{".A.SYS.partial", "A.SYS"}, {".C.SYS.partial", "C.SYS"}}, true},
  };
  for (const Done& c : cases) {
    TempDir dir;
    lay_interrupted(dir, kJournal);
    for (const auto& [from, to] : c.renamed) fs::rename(dir / from, dir / to);
    if (c.deleted) fs::remove(dir / "MATINGS.TXT");
    EXPECT_EQ(recover(dir), kPutInPlace) << c.what;
    EXPECT_EQ(snapshot(dir.path()), kAfter) << c.what;
    // Recovery removes the journal, so a second start finds nothing to do and stays silent.
    EXPECT_EQ(recover(dir), "") << c.what;  // once only
    EXPECT_EQ(snapshot(dir.path()), kAfter) << c.what;
  }
}

TEST(Recovery, AMissingOrChangedTemporaryFileStopsAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    std::string expect;
  };
  // The second case stops on C.SYS even though A.SYS is already in place; the snapshot taken after
  // spoiling shows that the stop leaves the journal and every file as they were.
  const std::vector<Case> cases = {
      {"temporary file deleted by hand", [](const TempDir& d) { fs::remove(d / ".A.SYS.partial"); },
       ".kalvo-journal: the files of an interrupted run cannot be put in place: .A.SYS.partial, "
       "the new A.SYS, is missing"},
      {"the second deleted after the first was put in place",
       [](const TempDir& d) {
         fs::rename(d / ".A.SYS.partial", d / "A.SYS");
         fs::remove(d / ".C.SYS.partial");
       },
       ".kalvo-journal: the files of an interrupted run cannot be put in place: .C.SYS.partial, "
       "the new C.SYS, is missing"},
      {"temporary file changed",
       [](const TempDir& d) { write_file(d / ".C.SYS.partial", "C\r\n"); },
       ".kalvo-journal: the files of an interrupted run cannot be put in place: .C.SYS.partial, "
       "the new C.SYS, is not as the journal recorded it"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    lay_interrupted(dir, kJournal);
    c.spoil(dir);
    const Files laid = snapshot(dir.path());
    EXPECT_EQ(stop_message([&] { recover(dir); }), c.expect) << c.what;
    EXPECT_EQ(snapshot(dir.path()), laid) << c.what;
  }
}

TEST(Recovery, WithoutAJournalOnlyStrayTemporaryFilesAreRemoved) {
  TempDir dir;
  // Only .RUN.SYS.partial, which both starts with a dot and ends in ".partial", counts as stray;
  // "notes.partial" and ".hidden" each match only one part and are kept.
  const Files kept = {{"A.SYS", "a\r\n"}, {"notes.partial", "mine\r\n"}, {".hidden", "mine\r\n"}};
  for (const auto& [name, text] : kept) write_file(dir / name, text);
  write_file(dir / ".RUN.SYS.partial", "a run killed before its commit\r\n");
  EXPECT_EQ(recover(dir), "");
  EXPECT_EQ(snapshot(dir.path()), kept);
}

TEST(Staging, ARenameRefusedAfterTheCommitPointIsCompletedAtTheNextStart) {
  TempDir dir;
  write_file(dir / "A.SYS", "old a\r\n");
  write_file(dir / "MATINGS.TXT", "x\r\n");
  // A non-empty directory named B.SYS makes the rename onto it fail ("Is a directory") after A.SYS
  // is already in place.
  fs::create_directories(dir / "B.SYS" / "in the way");
  {
    Staging staging(dir.path());
    staging.create("A.SYS").line("new a");
    staging.create("B.SYS").line("new b");
    staging.create("C.SYS").line("new c");
    staging.remove_at_commit("MATINGS.TXT");
    EXPECT_EQ(stop_message([&] { staging.commit(); }),
              "B.SYS: cannot be put in place (Is a directory); the run's files will be put in "
              "place when kalvo or matings is next started in this directory");
  }
  // Half done, but the journal and the files still to be put in place are kept.
  EXPECT_EQ(read_file(dir / "A.SYS"), "new a\r\n");
  EXPECT_TRUE(fs::exists(dir / kJournalFile));
  EXPECT_EQ(read_file(dir / ".C.SYS.partial"), "new c\r\n");
  fs::remove_all(dir / "B.SYS");
  std::ostringstream err;
  recover_class_directory(dir.path(), err);
  // "3 written" counts A.SYS too, although it was renamed before the stop: recovery reports every
  // put in the journal.
  EXPECT_EQ(err.str(),
            "the files of an interrupted run were put in place (3 written, 1 deleted)\n");
  EXPECT_EQ(snapshot(dir.path()),
            (Files{{"A.SYS", "new a\r\n"}, {"B.SYS", "new b\r\n"}, {"C.SYS", "new c\r\n"}}));
}

TEST(Staging, AnUnfinishedCommitIsNeverOverwritten) {
  TempDir dir;
  lay_interrupted(dir, kJournal);
  const Files laid = snapshot(dir.path());
  {
    // The pending journal from lay_interrupted makes this commit refuse before it changes
    // anything, and once the Staging leaves scope no trace of D.SYS remains.
    Staging staging(dir.path());
    staging.create("D.SYS").line("d");
    EXPECT_EQ(stop_message([&] { staging.commit(); }),
              ".kalvo-journal: an earlier run's files are still to be put in place in this "
              "directory; start kalvo or matings again to complete them first");
  }
  EXPECT_EQ(snapshot(dir.path()), laid);
}

TEST(DirectoryLock, OneHolderAtATime) {
  TempDir dir;
  const std::string busy = "another run of kalvo or matings is in progress in " +
                           dir.path().string() + "; try again when it has ended";
  {
    DirectoryLock held(dir.path());
    EXPECT_EQ(stop_message([&] { DirectoryLock second(dir.path()); }), busy);
    // The same directory spelled with a trailing "." is refused as well, so the lock does not
    // depend on how the path is written.
    EXPECT_EQ(stop_message([&] { DirectoryLock again(dir.path() / "."); }), busy);
  }
  // "(no stop)" is what stop_message gives when the call ends without a stop, so the lock is free
  // again once its holder is destroyed.
  EXPECT_EQ(stop_message([&] { DirectoryLock free_again(dir.path()); }), "(no stop)");
  // The lock file stays, empty.
  EXPECT_EQ(snapshot(dir.path()), (Files{{kLockFile, ""}}));
  // A lock in a directory that does not exist fails when creating its lock file.
  const std::string missing = stop_message([&] { DirectoryLock none(dir / "missing"); });
  EXPECT_EQ(missing, ".kalvo-lock: cannot be created (No such file or directory)");
}

}  // namespace
}  // namespace common
