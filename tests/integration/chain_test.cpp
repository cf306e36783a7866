// Several years of a small class in a row, with decision files written between the runs:
// every run succeeds, the saved files agree with RUN.SYS, the history files grow by one line
// per herd and year, and the whole chain is reproducible from its files.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::promote_first_yearling;
using testing_support::small_class;

namespace {

// Runs a class for `years` runs; returns the snapshot after every run.
std::vector<std::map<std::string, std::string>> run_chain(ClassDir& d, int nherds, int years,
                                                          long* promoted) {
  std::vector<std::map<std::string, std::string>> snaps;
  for (int year = 1; year <= years; ++year) {
    // The first run needs no decisions; every later run needs kalvo-decisions to write them first,
    // or kalvo stops as the test below expects.
    if (year > 1) {
      const auto m = d.run("kalvo-decisions", "cycle");
      EXPECT_EQ(m.status, 0) << m.err;
      // The promotion is written only before run 3, so the promoted bull must still be listed
      // after three more runs.
      if (year == 3) *promoted = promote_first_yearling(d);
    }
    const auto r = d.run("kalvo");
    EXPECT_EQ(r.status, 0) << "run " << year << ": " << r.err;
    // After a failed run the later checks would only repeat the failure, so the chain stops and
    // returns fewer snapshots.
    if (r.status != 0) break;
    const auto run = lines_of(d.get("RUN.SYS"));
    EXPECT_EQ(numbers(run[0])[0], year + 1);
    EXPECT_EQ(lines_of(d.get("RECORDS.SYS")).size(), std::size_t(numbers(run[1])[0]));
    EXPECT_EQ(lines_of(d.get("PEDIGREE.SYS")).size(), std::size_t(numbers(run[2])[0]));
    EXPECT_EQ(lines_of(d.get("SIMVAL.SYS")).size(), std::size_t(numbers(run[2])[0]));
    const auto s = numbers(run[3]), c = numbers(run[4]);
    EXPECT_EQ(lines_of(d.get("SIRES.SYS")).size(), std::size_t(s[0] + s[1]));
    EXPECT_EQ(lines_of(d.get("DAMS.SYS")).size(), std::size_t(c[0] + c[1]));
    EXPECT_EQ(lines_of(d.get("CALVES.SYS")).size(), std::size_t(numbers(run[5])[0]));
    // EFFECTS.SYS grows by one line per herd each year from three years' worth: with 3 herds it
    // has 9 lines after run 1 and 24 after run 6.
    EXPECT_EQ(lines_of(d.get("EFFECTS.SYS")).size(), std::size_t((year + 2) * nherds));
    EXPECT_EQ(lines_of(d.get("EVOL.SYS")).size(), std::size_t(year * nherds));
    // A successful run removes the decision files it used, so each year needs new ones.
    EXPECT_FALSE(d.has("MATINGS.TXT"));
    EXPECT_FALSE(d.has("YEARLINGS.TXT"));
    snaps.push_back(d.snapshot());
  }
  return snaps;
}

}  // namespace

// Two separate directories start from the same PARAM.TXT and go through six runs each, so equal
// snapshots after every run show that the chain depends only on its files.
TEST(Chain, FiveYearsRunAndRepeatByteForByte) {
  ClassDir a, b;
  a.put("PARAM.TXT", small_class(3, 30, 8));
  b.put("PARAM.TXT", small_class(3, 30, 8));
  long promoted_a = 0, promoted_b = 0;
  const auto sa = run_chain(a, 3, 6, &promoted_a);
  const auto sb = run_chain(b, 3, 6, &promoted_b);
  ASSERT_EQ(sa.size(), 6u);
  EXPECT_EQ(sa, sb);
  ASSERT_NE(promoted_a, 0) << "herd 1 had no yearling bull to promote";
  // The promoted bull is an AI sire from then on, listed in the sires report.
  EXPECT_NE(a.get("SIRES.SYS").find(std::to_string(promoted_a)), std::string::npos);
  // Sires06.txt is the sires report of the sixth run.
  EXPECT_NE(a.get("Sires06.txt").find(std::to_string(promoted_a)), std::string::npos);
}

TEST(Chain, ALaterRunWithoutDecisionFilesStopsAndChangesNothing) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  ASSERT_EQ(d.run("kalvo").status, 0);
  const auto before = d.snapshot();
  const auto r = d.run("kalvo");
  // Only the first run has gone before, so this second run finds neither YEARLINGS.TXT nor the
  // matings.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("YEARLINGS.TXT"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("matings"), std::string::npos) << r.err;
  EXPECT_EQ(d.snapshot(), before);
}

TEST(Chain, AMissingStateFileIsNamedAndNothingChanges) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  ASSERT_EQ(d.run("kalvo").status, 0);
  ASSERT_EQ(d.run("kalvo-decisions").status, 0);
  std::filesystem::remove(d.path() / "CALVES.SYS");
  const auto before = d.snapshot();
  const auto r = d.run("kalvo");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("CALVES.SYS"), std::string::npos) << r.err;
  EXPECT_EQ(d.snapshot(), before);
}

TEST(Chain, ACutStateFileStopsWithItsNameAndNothingChanges) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 20, 5));
  ASSERT_EQ(d.run("kalvo").status, 0);
  ASSERT_EQ(d.run("kalvo-decisions").status, 0);
  auto ped = lines_of(d.get("PEDIGREE.SYS"));
  // Three lines are cut and the rest are written back with CR LF ends, so only the shortness is at
  // fault.
  ped.resize(ped.size() - 3);
  std::string s;
  for (const auto& x : ped) s += x + "\r\n";
  d.put("PEDIGREE.SYS", s);
  const auto before = d.snapshot();
  const auto r = d.run("kalvo");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("PEDIGREE.SYS"), std::string::npos) << r.err;
  EXPECT_EQ(d.snapshot(), before);
}
