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

// The grandparents through the sire and the dam of the fixture's pedigree, with a cow 40 of herd
// 1 (row 10) of unrecorded sire out of cow 5: the cows' and sires' rows show her recorded dam as
// a grandparent, the young stock's show neither of her parents.
TEST(ReportLines, Grandparents) {
  herd::Database db = reporttest::pedigree();
  reporttest::animal(db, 10, 1, 40, 0, 5);
  using Shown = report::GrandparentsShown;
  struct Case {
    int sire, dam;
    Shown shown;
    report::Grandparents expected;
  };
  const report::Relative none{0, 0};
  const report::Relative ai1{900001, 0}, cow12{12, 2}, bull901001{901001, 2}, cow104{104, 1},
      cow5{5, 1};
  const Case cases[] = {
      {0, 0, Shown::kOfRecordedParent, {none, none, none, none}},
      {0, 0, Shown::kOfParentWithRecordedSire, {none, none, none, none}},
      // By AI sire 900001 (no parents recorded) out of cow 201 (by 901001 out of 104).
      {1, 7, Shown::kOfRecordedParent, {none, none, bull901001, cow104}},
      {1, 7, Shown::kOfParentWithRecordedSire, {none, none, bull901001, cow104}},
      // By bull 901001 (by 900001 out of 12) out of cow 40 (unrecorded sire, out of 5).
      {4, 10, Shown::kOfRecordedParent, {ai1, cow12, none, cow5}},
      {4, 10, Shown::kOfParentWithRecordedSire, {ai1, cow12, none, none}},
  };
  for (const Case& c : cases) {
    const report::Grandparents g = report::grandparents(db, c.sire, c.dam, c.shown);
    const report::Relative got[] = {g.pgs, g.pgd, g.mgs, g.mgd};
    const report::Relative want[] = {c.expected.pgs, c.expected.pgd, c.expected.mgs,
                                     c.expected.mgd};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].number, want[i].number) << c.sire << " " << c.dam << " " << i;
      EXPECT_EQ(got[i].herd, want[i].herd) << c.sire << " " << c.dam << " " << i;
    }
  }
}

}  // namespace
