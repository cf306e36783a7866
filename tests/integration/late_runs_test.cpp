// A class of the calendar's first academic year run to its last year, run 104. From run 90 on
// the animals born in the herds carry IDs above 9000, which the sires report lists; every tool
// that reads SIRES.SYS must still take only the IDs from 900001 on as AI sires, or the
// decisions it writes name a yearling bull as a sire and the next run stops.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

namespace {

constexpr int kLastRun = 104;  // 1996 + 104 - 1 = 2099, the calendar's last year

// Runs a class of 1996 to run 104, writing each year's decisions with `decide`; returns the run
// that failed, or 0.
template <class Decide>
int run_to_the_last_year(ClassDir& d, Decide decide) {
  // One herd of five females and five AI sires: about a tenth of a second a run.
  auto l = lines_of(small_class(1, 5, 1));
  l[2] = "1996";
  l[29] = "         5        20";
  std::string text;
  for (const auto& x : l) text += x + "\r\n";
  d.put("PARAM.TXT", text);
  for (int run = 1; run <= kLastRun; ++run) {
    if (run > 1 && !decide(run)) return run;
    const auto r = d.run("kalvo");
    if (r.status != 0) {
      ADD_FAILURE() << "run " << run << ": " << r.err;
      return run;
    }
  }
  return 0;
}

// A herd-born animal above 9000 is in the sires report of the last run, and SIRES.SYS lists a
// yearling bull above 9000 after the AI sires.
void expect_late_ids(const ClassDir& d) {
  bool reported = false;
  for (const auto& line : lines_of(d.get("Sires04.txt"))) {
    const auto f = numbers(line);
    if (!f.empty() && f[0] > 9000 && f[0] <= 900000) reported = true;
  }
  EXPECT_TRUE(reported) << "no herd-born animal above 9000 in the sires report";
  EXPECT_EQ(numbers(lines_of(d.get("RUN.SYS"))[0])[0], kLastRun + 1);
}

class LateRuns : public ::testing::TestWithParam<std::string> {};

TEST_P(LateRuns, ClassOf1996RunsToTheLastYearWithKalvoDecisions) {
  ClassDir d;
  const int failed = run_to_the_last_year(d, [&](int run) {
    const auto m = d.run("kalvo-decisions", GetParam());
    EXPECT_EQ(m.status, 0) << "before run " << run << ": " << m.err;
    return m.status == 0;
  });
  EXPECT_EQ(failed, 0);
  expect_late_ids(d);
}

INSTANTIATE_TEST_SUITE_P(Choices, LateRuns, ::testing::Values("best", "random", "cycle"));

// Herd 1 decided by kalvo-advice's plan through matings --plan, the other herds mated
// automatically; the dashboard then draws the whole history.
TEST(LateRunsAdvice, ClassOf1996RunsToTheLastYearWithAdvicePlansAndTheDashboard) {
  ClassDir d;
  const int failed = run_to_the_last_year(d, [&](int run) {
    const auto a = d.run("kalvo-advice");
    EXPECT_EQ(a.status, 0) << "advice before run " << run << ": " << a.err;
    const auto m = d.run("matings", "--plan PLAN.CSV");
    EXPECT_EQ(m.status, 0) << "matings --plan before run " << run << ": " << m.err;
    return a.status == 0 && m.status == 0;
  });
  EXPECT_EQ(failed, 0);
  expect_late_ids(d);
  const auto csv = d.run("kalvo-dashboard", "--csv .");
  EXPECT_EQ(csv.status, 0) << csv.err;
  // The census lists herd-born animals with the sires; their cohort does not fit its columns.
  EXPECT_NE(d.get("CENSUS.SYS").find("\n***"), std::string::npos);
  EXPECT_NE(d.get("CENSUS.csv").find("\n,"), std::string::npos);
  const auto page = d.run("kalvo-dashboard", "-o dashboard.html .");
  EXPECT_EQ(page.status, 0) << page.err;
  // Every one of the 104 years is drawn.
  EXPECT_NE(d.get("dashboard.html").find(",103,104]"), std::string::npos);
}

}  // namespace
