/*
 * Checks the sires report and the trend file written with it. A fixture extends the shared
 * pedigree with bull 902001 above nanim0, so he is treated as promoted in this run, and gives AI
 * sires 900001 and 900002 progeny counts either side of ndpro. Rows from sire_summary and sire_row
 * are compared with rows built from a column table. A full write_sires_and_trend run first loads
 * last year's EVOL.SYS through load_trend, then writes the report, the census lines and the trend
 * file through staging. A last test uses a table whose only animal is numbered 9000.
 */
#include "simulator/report/sires_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/trend_file.h"
#include "simulator/herd/state_files.h"
#include "simulator/report/reports.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::Columns;

// The pedigree of report_fixture.h, with bull 902001 (row 10, herd 1, by 901001 out of 201)
// promoted in this run: it lies above nanim0 = 9.
struct SiresFixture {
  herd::Database db = reporttest::pedigree();
  setup::Context ctx = reporttest::context(2);

  SiresFixture() {
    // Row 10 names sire row 4 (bull 901001) and dam row 7 (cow 201). animal() raises nanim to 10.
    reporttest::animal(db, 10, 1, 902001, 4, 7);
    // nanim0 is set back to 9 after animal() so row 10 lies beyond the base table.
    db.nanim0 = 9;
    // Sire 900001: 21 recorded daughters with 50 records (ndpro is 20).
    db.rr(1, herd::kRecordedProgeny) = 21;
    db.rr(1, herd::kProgenyRecords) = 50;
    db.sol(1, setup::kMilk) = 301;
    db.sol(1, setup::kFat) = 7;
    db.rel(1, herd::kReliability) = 0.9;
    db.dat(1, herd::kGene1) = 1;
    db.dat(1, herd::kGene2) = 2;
    // Sire 900002: exactly ndpro daughters, 30 records.
    db.rr(2, herd::kRecordedProgeny) = 20;
    db.rr(2, herd::kProgenyRecords) = 30;
    // The promoted bull: its parents' EBV give the row, its own the census line.
    db.sol(4, setup::kMilk) = 300;
    db.sol(7, setup::kMilk) = -101;
    db.sol(4, setup::kFat) = 8;
    db.sol(7, setup::kFat) = 4;
    // Only the census uses the bull's own milk solution: 500 halves to 250. Reliability 0.5 shows
    // as 50 and diagonal 1.25 as inbreeding 25.0 in the row.
    db.sol(10, setup::kMilk) = 500;
    db.rel(10, herd::kReliability) = 0.5;
    db.sim(10, herd::kDiagA) = 1.25;
    db.dat(10, herd::kGene1) = 1;
    db.dat(10, herd::kGene2) = 1;
  }
};

// Rows built from the sires report's field table.
std::string proven_sire_row() {
  Columns c;
  c.at(2, 7, "900001").at(8, 10, " D ").at(11, 16, "0").at(18, 21, "0").at(23, 26, "0");
  // The four grandparent slots each hold a six-column number and a four-column herd. Base sires
  // show zeros in all of them.
  for (int first : {28, 39, 51, 62}) c.at(first, first + 5, "0").at(first + 6, first + 9, "0");
  return c.at(74, 77, "21")
      .at(79, 82, "2.4")  // 50 / 21
      .at(85, 89, "150")
      .at(90, 92, "90")
      .at(93, 99, "0.035")
      .at(100, 106, "0.000")
      .at(107, 113, "0.000")
      .at(116, 116, "1")
      .at(118, 118, "1")
      .at(120, 120, "1")
      .at(122, 122, "2")
      .at(125, 128, "0.0")
      .str();
}

std::string unflagged_sire_row() {
  Columns c;
  c.at(2, 7, "900002").at(11, 16, "0").at(18, 21, "0").at(23, 26, "0");
  for (int first : {28, 39, 51, 62}) c.at(first, first + 5, "0").at(first + 6, first + 9, "0");
  return c.at(74, 77, "20")
      .at(79, 82, "1.5")
      .at(85, 89, "0")
      .at(90, 92, "0")
      .at(93, 99, "0.000")
      .at(100, 106, "0.000")
      .at(107, 113, "0.000")
      .at(116, 116, "2")
      .at(118, 118, "2")
      .at(120, 120, "2")
      .at(122, 122, "2")
      .at(125, 128, "0.0")
      .str();
}

std::string promoted_bull_row() {
  // Paternal grandparents come from 901001 (by 900001 of herd 0, out of cow 12 of herd 2).
  // Maternal ones come from dam 201 (by 901001 of herd 2, out of cow 104 of herd 1).
  return Columns()
      .at(2, 7, "902001")
      .at(11, 16, "901001")
      .at(18, 21, "201")
      .at(23, 26, "1")
      .at(28, 33, "900001")
      .at(34, 37, "0")
      .at(39, 44, "12")
      .at(45, 48, "2")
      .at(51, 56, "901001")
      .at(57, 60, "2")
      .at(62, 67, "104")
      .at(68, 71, "1")
      .at(74, 77, "0")
      .at(79, 82, "0.0")
      .at(85, 89, "49")     // 300 / 4 - 101 / 4 = 49.75
      .at(90, 92, "50")     // its own reliability
      .at(93, 99, "0.030")  // 8 / 400 + 4 / 400
      .at(100, 106, "0.000")
      .at(107, 113, "0.000")
      .at(116, 116, "1")
      .at(118, 118, "1")
      .at(120, 120, "1")
      .at(122, 122, "1")
      .at(125, 128, "25.0")  // its own inbreeding
      .str();
}

TEST(SiresReport, Rows) {
  const SiresFixture f;
  const int ndpro = f.ctx.par.ndpro;
  EXPECT_EQ(report::sire_row(report::sire_summary(f.db, ndpro, 1)), proven_sire_row());
  EXPECT_EQ(report::sire_row(report::sire_summary(f.db, ndpro, 2)), unflagged_sire_row());
  EXPECT_EQ(report::sire_row(report::sire_summary(f.db, ndpro, 10)), promoted_bull_row());
  // The census keeps the promoted bull's own evaluation.
  EXPECT_EQ(report::sire_census(f.db, 10).milk, 250);
}

// The trend line written before this run: values in 15 columns with two decimals.
std::string old_trend_line(int h) {
  std::string line;
  // Value 9 (-12.35) is the one read back as kTrendPtaMilk after loading.
  const std::string values[21] = {std::to_string(h) + ".00",
                                  "12.00",
                                  "8123.45",
                                  "3.61",
                                  "293.26",
                                  "3.12",
                                  "253.45",
                                  "2.95",
                                  "-12.35",
                                  "0.01",
                                  "-0.03",
                                  "0.04",
                                  "-40.10",
                                  "0.02",
                                  "-0.01",
                                  "0.05",
                                  "35.71",
                                  "64.29",
                                  "50.00",
                                  "50.00",
                                  "1.23"};
  // Each value is right-justified to 15 characters, so the line is 315 characters long.
  for (const std::string& v : values) line += std::string(15 - v.size(), ' ') + v;
  return line;
}

// Second run, two herds: the sires report with its census lines, EVOL.SYS with last year's
// lines carried as they were and this year's appended.
TEST(SiresReport, ReportAndTrendFile) {
  SiresFixture f;
  // Year 2 names the report Sires02.txt and prints "Year:          2".
  f.ctx.iyear = 2;
  testing_support::TempDir dir;
  {
    // The file is opened in binary so the CR LF pairs are written exactly.
    std::ofstream evol(dir.path() / "EVOL.SYS", std::ios::binary);
    evol << old_trend_line(1) << "\r\n" << old_trend_line(2) << "\r\n";
  }
  herd::load_trend(dir.path(), f.db, f.ctx);
  ASSERT_EQ(f.db.trend.size(), 2u);
  EXPECT_DOUBLE_EQ(f.db.trend[0][common::kTrendPtaMilk], -12.35);
  // This year's lines: herd 1 without cows, herd 2 with 7 cows.
  std::vector<common::TrendLine> this_year(2);
  this_year[0][common::kTrendHerd] = 1;
  this_year[1][common::kTrendHerd] = 2;
  this_year[1][common::kTrendCows] = 7;
  {
    common::Staging out(dir.path());
    report::Exports exports{out.create("CENSUS.SYS"), out.create("COWS.CSV")};
    report::write_sires_and_trend(f.db, f.ctx, this_year, out, exports);
    out.commit();
  }

  const std::vector<std::string> lines = reporttest::crlf_lines(dir.path() / "Sires02.txt");
  // The 21 lines are: a 10-line title block, section title and rule, 4 headings, 4 sire rows and a
  // closing rule.
  ASSERT_EQ(lines.size(), 10u + 2u + 4u + 4u + 1u);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[7], " Year:          2");
  EXPECT_EQ(lines[9], " ");
  EXPECT_EQ(lines[10], " SIRES SUMMARY");
  const std::string rule = " " + std::string(127, '-');
  EXPECT_EQ(lines[11], rule);
  // Headings from their blank and dash counts.
  const std::size_t heading_lengths[] = {122, 122, 128, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[12 + i].size(), heading_lengths[i]) << i;
  EXPECT_EQ(lines[12].substr(27, 21), "PATERNAL GRANDPARENTS");
  EXPECT_EQ(lines[14].substr(85, 7), "MILK %R");
  // Sires appear in table order: rows 1, 2, 4 and 10.
  EXPECT_EQ(lines[16], proven_sire_row());
  EXPECT_EQ(lines[17], unflagged_sire_row());
  // Only the number of bull 901001 is checked, since his fixture values are not set.
  EXPECT_EQ(lines[18].substr(1, 6), "901001");
  EXPECT_EQ(lines[19], promoted_bull_row());
  EXPECT_EQ(lines[20], rule);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 2) {
      EXPECT_EQ(lines[i].substr(0, 1), " ") << i;
    }
  }

  const std::vector<std::string> census = reporttest::crlf_lines(dir.path() / "CENSUS.SYS");
  // Four census lines, one per sire row, with the promoted bull last.
  ASSERT_EQ(census.size(), 4u);
  EXPECT_EQ(census[3].substr(0, 19), "  2    1  902001 M ");

  const std::vector<std::string> evol = reporttest::crlf_lines(dir.path() / "EVOL.SYS");
  // The two loaded lines are carried byte for byte, followed by this year's two.
  ASSERT_EQ(evol.size(), 4u);
  EXPECT_EQ(evol[0], old_trend_line(1));
  EXPECT_EQ(evol[1], old_trend_line(2));
  std::vector<std::string> zeros(21, std::string(11, ' ') + "0.00");
  zeros[0] = std::string(11, ' ') + "1.00";
  EXPECT_EQ(evol[2], std::accumulate(zeros.begin(), zeros.end(), std::string()));
  EXPECT_EQ(evol[3].substr(0, 30), std::string(11, ' ') + "2.00" + std::string(11, ' ') + "7.00");
}

}  // namespace

namespace {

// No number above 9000 in the animal table: title block, section title, rule, headings and
// the closing rule; no census line; EVOL.SYS holds this year's line of each herd.
TEST(SiresReport, NoSires) {
  herd::Database db;
  reporttest::animal(db, 1, 1, 9000, 0, 0);
  setup::Context ctx = reporttest::context(3);
  testing_support::TempDir dir;
  {
    common::Staging out(dir.path());
    report::Exports exports{out.create("CENSUS.SYS"), out.create("COWS.CSV")};
    report::write_sires_and_trend(db, ctx, std::vector<common::TrendLine>(3), out, exports);
    out.commit();
  }
  const std::vector<std::string> lines = reporttest::crlf_lines(dir.path() / "Sires01.txt");
  // With no sire row, the report is the title block, section title, rule, headings and closing
  // rule: 17 lines.
  ASSERT_EQ(lines.size(), 10u + 2u + 4u + 1u);
  EXPECT_EQ(lines.back(), " " + std::string(127, '-'));
  EXPECT_TRUE(reporttest::crlf_lines(dir.path() / "CENSUS.SYS").empty());
  // Nothing was loaded, so EVOL.SYS holds only the three lines passed in, one per herd.
  EXPECT_EQ(reporttest::crlf_lines(dir.path() / "EVOL.SYS").size(), 3u);
}

}  // namespace
