#include "simulator/report/report_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::context;

// Built from the title block's description: two lines of one blank, an empty line, the three
// labelled lines with 20-character texts (trailing blanks kept), a blank line, Herd (7 blanks,
// I4, 2 blanks, 20 characters), Year (7 blanks, I4), the virtual date, two blank lines.
TEST(TitleBlock, HerdReport) {
  const std::vector<std::string> expected{
      " ",
      " ",
      "",
      " Course Number: ANSC 435            ",
      " Univ.-Campus:  State Univ.-Main    ",
      " Academic year: 2016",
      " ",
      " Herd:          1  Green Acres         ",
      " Year:          1",
      " Virtual date: 09/01/16",
      " ",
      " ",
  };
  EXPECT_EQ(report::title_block(context(1), 1), expected);
}

// The sires report's title block: no Herd line and one blank line after the virtual date.
TEST(TitleBlock, SiresReport) {
  setup::Context ctx = context(1);
  ctx.iyear = 105;
  ctx.par.course = "A course name longer than twenty";
  const std::vector<std::string> expected{
      " ",
      " ",
      "",
      " Course Number: A course name longer",
      " Univ.-Campus:  State Univ.-Main    ",
      " Academic year: 2016",
      " ",
      " Year:        105",
      " Virtual date: 09/01/16",
      " ",
  };
  EXPECT_EQ(report::title_block(ctx, 0), expected);
}

TEST(ReportLines, Rules) {
  EXPECT_EQ(report::herd_rule(), " " + std::string(137, '-'));
  EXPECT_EQ(report::sires_rule(), " " + std::string(127, '-'));
}

TEST(ReportLines, Alleles) {
  struct Case {
    int code;
    std::int64_t first, second;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}}) {
    const report::Alleles a = report::alleles(c.code);
    EXPECT_EQ(a.first, c.first) << c.code;
    EXPECT_EQ(a.second, c.second) << c.code;
  }
}

}  // namespace
