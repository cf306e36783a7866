/*
 * Checks the yearlings and calves sections of the herd report and the CENSUS.SYS and COWS.CSV
 * lines that these sections export. A fixture puts parent solutions, reliabilities, per-herd
 * counts and young-stock rows into a pedigree database. run_section then stages the three files in
 * a scratch directory, calls young_stock_summary for one herd and one section, commits the
 * staging, and reads each file back as CRLF lines. Expected report rows are built field by field
 * with Columns at 1-based column positions, so each field is checked in place. When run_section is
 * called with print false, the section gets no report writer, which covers a herd that is exported
 * but not printed.
 */
#include "simulator/report/young_stock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::Columns;
using reporttest::date_text;
using reporttest::day;

// Two herds on the pedigree of report_fixture.h (nanim = 9). Yearlings (calf1): herd 1 holds a
// bull by 901001 out of 104, a heifer by 900001 out of 5 and a dead bull by 900002 out of 202;
// herd 2 a heifer by 900001 out of 12. Calves (calf2): none in herd 1, one bull in herd 2.
// Parent-average milk: (100 - 103) / 4 = -0.75, (5 + 3) / 4 = 2, (2 + 2) / 4 = 1.
struct YoungStockFixture {
  // Each test builds its own fixture, so the constructor's edits start afresh every time.
  herd::Database db = reporttest::pedigree();
  setup::Context ctx = reporttest::context(2);

  YoungStockFixture() {
    // Parent solutions feed the parent averages. For fat, (20 - 4) / 4 = 4 hundredths prints 0.040
    // on the bull's row, and 4 / 3 over the three yearlings prints 0.013.
    db.sol(4, setup::kMilk) = 100;
    db.sol(6, setup::kMilk) = -103;
    db.sol(4, setup::kFat) = 20;
    db.sol(6, setup::kFat) = -4;
    db.sol(1, setup::kMilk) = 5;
    db.sol(5, setup::kMilk) = 3;
    db.sol(2, setup::kMilk) = 2;
    db.sol(8, setup::kMilk) = 2;
    // Reliabilities average the same way: (0.8 + 0.4) / 4 = 0.30 prints 30 for the bull, and (0 +
    // 0.2) / 4 = 0.05 prints 5 for the heifer.
    db.rel(4, herd::kReliability) = 0.8;
    db.rel(6, herd::kReliability) = 0.4;
    db.rel(5, herd::kReliability) = 0.2;
    // Rows 1 and 2 of calf1 hold each herd's yearling count, and the yearlings themselves follow
    // from row 3, herd 1's three before herd 2's one.
    db.calf1(1, herd::kHerdCalves) = 3;
    db.calf1(2, herd::kHerdCalves) = 1;
    const int yearlings[][7] = {{4, 6, 1, 1, 2, 1, day(2015, 10, 3)},
                                {1, 5, 2, 1, 1, 3, day(2015, 12, 20)},
                                {2, 8, 1, 0, 3, 3, day(2016, 1, 5)},
                                {1, 3, 2, 1, 1, 1, day(2015, 11, 11)}};
    // Each table row's seven fields go into calf1 row 3 + k through column(c), in table order.
    // That order numbers herd 1's yearlings 101, 102 and 103, while herd 2's yearling starts again
    // at 101.
    for (int k = 0; k < 4; ++k)
      for (int c = 1; c <= 7; ++c) db.calf1(3 + k, db.calf1.column(c)) = yearlings[k][c - 1];
    // Herd 1's calf count stays 0, which the empty calves section relies on; herd 2's one calf
    // sits in calf2 row 3.
    db.calf2(2, herd::kHerdCalves) = 1;
    const int calf[7] = {1, 7, 1, 1, 1, 1, day(2016, 6, 30)};
    for (int c = 1; c <= 7; ++c) db.calf2(3, db.calf2.column(c)) = calf[c - 1];
    // The young stock's 1 + F from the relationship pass: yearlings first, then the calf.
    db.young_diag = {1.25, 1.0, 1.0, 1.0, 1.5};
  }
};

// Rows built from the yearlings' field table.
std::string bull_row() {
  // The last field, 25.0, is (1.25 - 1) x 100, taken from the bull's entry in young_diag.
  return Columns()
      .at(2, 5, "101")
      .at(8, 13, "901001")
      .at(16, 19, "104")
      .at(23, 28, "900001")
      .at(30, 32, "0")
      .at(34, 39, "12")
      .at(41, 43, "2")
      .at(46, 51, "900002")
      .at(53, 55, "0")
      .at(57, 62, "5")
      .at(64, 66, "1")
      .at(69, 76, date_text(day(2015, 10, 3)))
      .at(94, 98, "0")    // -0.75 truncated toward zero
      .at(99, 101, "30")  // (0.8 + 0.4) / 4
      .at(103, 108, "0.040")
      .at(110, 115, "0.000")
      .at(117, 122, "0.000")
      .at(125, 125, "1")
      .at(127, 127, "2")
      .at(130, 130, "1")
      .at(132, 132, "1")
      .at(134, 138, "25.0")
      .str();
}

std::string heifer_row() {
  Columns c;
  c.at(2, 5, "102").at(8, 13, "900001").at(16, 19, "5");
  // For this heifer the grandparent fields all print 0: the six-wide fields at 23, 34, 46 and 57,
  // and the three-wide field starting seven columns after each of them.
  for (int first : {23, 34, 46, 57}) c.at(first, first + 5, "0").at(first + 7, first + 9, "0");
  return c.at(69, 76, date_text(day(2015, 12, 20)))
      .at(94, 98, "2")
      .at(99, 101, "5")
      .at(103, 108, "0.000")
      .at(110, 115, "0.000")
      .at(117, 122, "0.000")
      .at(125, 125, "1")
      .at(127, 127, "1")
      .at(130, 130, "2")
      .at(132, 132, "2")
      .at(134, 138, "0.0")
      .str();
}

// The dead bull prints DIED in columns 82-89 and a milk average of (2 + 2) / 4 = 1; it gets no
// census line.
std::string dead_bull_row() {
  return Columns()
      .at(2, 5, "103")
      .at(8, 13, "900002")
      .at(16, 19, "202")
      .at(23, 28, "0")
      .at(30, 32, "0")
      .at(34, 39, "0")
      .at(41, 43, "0")
      .at(46, 51, "901001")
      .at(53, 55, "2")
      .at(57, 62, "104")
      .at(64, 66, "1")
      .at(69, 76, date_text(day(2016, 1, 5)))
      .at(82, 89, "  DIED  ")
      .at(94, 98, "1")
      .at(99, 101, "0")
      .at(103, 108, "0.000")
      .at(110, 115, "0.000")
      .at(117, 122, "0.000")
      .at(125, 125, "2")
      .at(127, 127, "2")
      .at(130, 130, "2")
      .at(132, 132, "2")
      .at(134, 138, "0.0")
      .str();
}

// The lines of the three files that one section writes, split on CRLF line ends.
struct Output {
  std::vector<std::string> report, census, cows;
};

// The inner block closes the Staging before the files are read back. commit is called only after
// the section has returned.
Output run_section(YoungStockFixture& f, int h, report::YoungStock kind, bool print) {
  testing_support::TempDir dir;
  {
    common::Staging out(dir.path());
    common::LineWriter& r = out.create("report.txt");
    report::Exports exports{out.create("CENSUS.SYS"), out.create("COWS.CSV")};
    report::young_stock_summary(f.db, f.ctx, h, kind, print ? &r : nullptr, exports);
    out.commit();
  }
  return {reporttest::crlf_lines(dir.path() / "report.txt"),
          reporttest::crlf_lines(dir.path() / "CENSUS.SYS"),
          reporttest::crlf_lines(dir.path() / "COWS.CSV")};
}

TEST(YoungStock, YearlingsOfHerdOne) {
  YoungStockFixture f;
  const Output out = run_section(f, 1, report::YoungStock::kYearlings, true);
  const std::string rule = " " + std::string(137, '-');
  // Fifteen lines: the title, a rule and four heading lines, then the bulls heading with two rows
  // and a two-space separator, the heifers heading with one row, and finally a rule, the average
  // line and a rule.
  ASSERT_EQ(out.report.size(), 15u);
  EXPECT_EQ(out.report[0], " YEARLINGS SUMMARY");
  EXPECT_EQ(out.report[1], rule);
  const std::size_t heading_lengths[] = {131, 132, 138, 138};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.report[2 + i].size(), heading_lengths[i]) << i;
  // Headings over their fields: BIRTH in 70-74, DATE 71-74, MILK 95-98, P T A 106-110.
  EXPECT_EQ(out.report[3].substr(69, 5), "BIRTH");
  EXPECT_EQ(out.report[4].substr(70, 4), "DATE");
  EXPECT_EQ(out.report[4].substr(94, 4), "MILK");
  EXPECT_EQ(out.report[2].substr(105, 5), "P T A");
  EXPECT_EQ(out.report[6], " BULLS (BETWEEN 8 AND 20 MONTHS)");
  // Bulls print before heifers, so 103, the dead bull, comes before 102.
  EXPECT_EQ(out.report[7], bull_row());
  EXPECT_EQ(out.report[8], dead_bull_row());
  EXPECT_EQ(out.report[9], "  ");
  EXPECT_EQ(out.report[10], " HEIFERS (BETWEEN 2 AND 14 MONTHS)");
  EXPECT_EQ(out.report[11], heifer_row());
  EXPECT_EQ(out.report[12], rule);
  // Milk (-0.75 + 2 + 1) / 3 = 0.75 prints 0; averaging the printed values would give 1.
  // Fat 0.04 / 3.
  EXPECT_EQ(out.report[13], Columns()
                                .at(3, 5, "3")
                                .from(7, "YEARLINGS AVERAGE")
                                .at(94, 98, "0")
                                .at(102, 108, "0.013")
                                .at(109, 115, "0.000")
                                .at(116, 122, "0.000")
                                .str());
  EXPECT_EQ(out.report[14], rule);

  // The living bull, then the heifer with her COWS.CSV line; the dead bull has none.
  ASSERT_EQ(out.census.size(), 2u);
  // The living bull's census line carries its parent averages with two decimals: milk 0 and fat
  // 0.04.
  EXPECT_EQ(out.census[0], Columns()
                               .at(1, 3, "1")
                               .at(4, 8, "1")
                               .at(9, 16, "101")
                               .at(17, 19, " M ")
                               .at(20, 27, "901001")
                               .at(28, 35, "104")
                               .at(36, 43, "0")
                               .at(44, 53, "0.04")
                               .at(54, 63, "0.00")
                               .at(64, 73, "0.00")
                               .at(74, 76, "1")
                               .at(77, 79, "2")
                               .at(80, 82, "1")
                               .at(83, 85, "1")
                               .str());
  EXPECT_EQ(out.census[1].substr(0, 19), "  1    1     102 F ");
  EXPECT_EQ(out.cows, std::vector<std::string>{"  1, 102,  2"});
}

TEST(YoungStock, OtherHerdsWriteOnlyTheirExports) {
  YoungStockFixture f;
  // Herd 2 runs without a report writer. It writes no report lines but still exports its heifer,
  // numbered 101 within its own herd.
  const Output out = run_section(f, 2, report::YoungStock::kYearlings, false);
  EXPECT_TRUE(out.report.empty());
  ASSERT_EQ(out.census.size(), 1u);
  EXPECT_EQ(out.census[0].substr(0, 19), "  1    2     101 F ");
  EXPECT_EQ(out.cows, std::vector<std::string>{"  2, 101,  2"});
}

TEST(YoungStock, EmptyCalvesSection) {
  YoungStockFixture f;
  const Output out = run_section(f, 1, report::YoungStock::kCalves, true);
  const std::string rule = " " + std::string(137, '-');
  // Sixteen lines: three single-space lines and a rule open the calves section before its title.
  ASSERT_EQ(out.report.size(), 16u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.report[i], " ");
  EXPECT_EQ(out.report[3], rule);
  EXPECT_EQ(out.report[4], " CALVES SUMMARY");
  EXPECT_EQ(out.report[5], rule);
  EXPECT_EQ(out.report[10], " MALES (LESS THAN 8 MONTHS)");
  EXPECT_EQ(out.report[11], "  ");
  EXPECT_EQ(out.report[12], " FEMALES (LESS THAN 2 MONTHS)");
  EXPECT_EQ(out.report[13], rule);
  // Zero calves still give an average line, with a count of 0 and every average 0.
  EXPECT_EQ(out.report[14], Columns()
                                .at(3, 5, "0")
                                .from(7, "CALVES AVERAGE")
                                .at(94, 98, "0")
                                .at(102, 108, "0.000")
                                .at(109, 115, "0.000")
                                .at(116, 122, "0.000")
                                .str());
  EXPECT_EQ(out.report[15], rule);
  EXPECT_TRUE(out.census.empty());
}

// A calf carries the next run's number, and its inbreeding lies after all the yearlings' in the
// young stock: 4 + 1 = the fifth.
TEST(YoungStock, CalfNumberAndYoungStockRow) {
  YoungStockFixture f;
  const Output out = run_section(f, 2, report::YoungStock::kCalves, true);
  ASSERT_EQ(out.report.size(), 17u);
  EXPECT_EQ(out.report[11].substr(1, 4), " 201");
  EXPECT_EQ(out.report[11].substr(133), " 50.0");
  // The calves section writes neither census nor COWS.CSV lines.
  EXPECT_TRUE(out.census.empty());
  EXPECT_TRUE(out.cows.empty());
}

}  // namespace
