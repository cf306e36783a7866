#include "simulator/report/cows_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "simulator/report/report_lines.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::Columns;
using reporttest::date_text;
using reporttest::kVdate;

// Four cows of herd 1 (virtual date 09/01/16, day 13394), one of each kind of row:
//   row 3, cow 101: pregnant from her 2nd service after her 2nd calving on day 13294
//     (05/24/16): latest service 13294 + 21 x 2 + 39 = 13375; born 12217, so that
//     AI = ((13375 - 12642 - 2 x 275 - 2 x 60) / 3) / 21 + 1 = 2; one completed record
//     (9000 kg, 3.65 %, 3.10 %, SC 3.00) and one running;
//   row 4, cow 150: heifer born 12994 whose first service (day 13419) is still to come;
//   row 5, cow 7: left the herd on day 13364, last calved on 13194, two completed records
//     (8000, 3.85, 3.20, 2.50) and (10000, 3.45, 3.00, 3.50); born 12057;
//   row 6, cow 151: heifer born 12894, pregnant from her second service on 12894 + 446.
herd::Database production_herd() {
  herd::Database db;
  reporttest::animal(db, 1, 0, 900001, 0, 0);
  reporttest::animal(db, 2, 0, 900002, 0, 0);
  struct Cow {
    int row, id, parity, exit, birth, last_event, service, service_sire;
  };
  const Cow cows[] = {{3, 101, 2, 5, 12217, 13375, 2, 1},
                      {4, 150, 0, 3, 12994, 13419, 0, 2},
                      {5, 7, 4, 4, 12057, 13194, 0, 13364},
                      {6, 151, 0, 2, 12894, 13340, 2, 2}};
  int k = 0;
  for (const Cow& c : cows) {
    reporttest::animal(db, c.row, 1, c.id, 0, 0);
    db.dat(c.row, herd::kParity) = c.parity;
    db.dat(c.row, herd::kExitParity) = c.exit;
    db.dat(c.row, herd::kBirth) = c.birth;
    db.dat(c.row, herd::kLastEvent) = c.last_event;
    db.dat(c.row, herd::kService) = c.service;
    db.dat(c.row, herd::kServiceSire) = c.service_sire;
    db.dat(c.row, herd::kGene1) = 3;
    db.dat(c.row, herd::kGene2) = 3;
    db.cow(3 + k++, herd::herd_column(1)) = c.row;
  }
  db.cow(1, herd::herd_column(1)) = k;
  const int records[][8] = {{3, 1, 1, 9000, 365, 310, 300, 1},
                            {3, 1, 2, 9500, 350, 320, 280, 0},
                            {5, 1, 1, 8000, 385, 320, 250, 1},
                            {5, 1, 2, 10000, 345, 300, 350, 1}};
  for (const auto& r : records) {
    ++db.nrec;
    for (int c = 1; c <= 8; ++c) db.rec(db.nrec, db.rec.column(c)) = r[c - 1];
  }
  return db;
}

// Expected rows, built field by field from the column table of the cows' summary.
std::string pregnant_with_record() {
  return Columns()
      .at(2, 5, "101")
      .at(7, 14, date_text(12217))
      .at(16, 19, "3.2")  // 1177 days / 365.25
      .at(22, 23, "2")    // one completed record and the running lactation
      .at(24, 28, "2.00")
      .at(29, 34, "81.0")
      .at(36, 43, date_text(13294))
      .at(46, 50, "9000")
      .at(52, 55, "3.65")
      .at(57, 60, "328")  // 9000 x 365 / 10000 = 328.5, truncated
      .at(62, 66, "3.10")
      .at(68, 71, "279")
      .at(73, 76, "3.00")
      .at(79, 80, "1")
      .at(82, 86, "9000")
      .at(88, 91, "3.65")
      .at(93, 96, "328")
      .at(98, 102, "3.10")
      .at(104, 107, "279")
      .at(109, 112, "3.00")
      .at(115, 122, "PREGNANT")
      .at(124, 131, date_text(13375))
      .at(133, 138, "900001")
      .str();
}

// No record at all: zeros in the last-record and average fields.
Columns zero_records(Columns c) {
  return c.at(46, 50, "0")
      .at(52, 55, "0.00")
      .at(57, 60, "0")
      .at(62, 66, "0.00")
      .at(68, 71, "0")
      .at(73, 76, "0.00")
      .at(79, 80, "0")
      .at(82, 86, "0")
      .at(88, 91, "0.00")
      .at(93, 96, "0")
      .at(98, 102, "0.00")
      .at(104, 107, "0")
      .at(109, 112, "0.00");
}

std::string open_heifer() {
  // Not pregnant (s = 0): her "last calving" is the date held in dat column 12.
  return zero_records(Columns()
                          .at(2, 5, "150")
                          .at(7, 14, date_text(12994))
                          .at(16, 19, "1.1")  // 400 days
                          .at(22, 23, "0")
                          .at(24, 28, "1.00")
                          .at(29, 34, "60.0")
                          .at(36, 43, date_text(13419)))
      .at(115, 122, "  OPEN  ")
      .at(124, 131, date_text(12994 + 425))
      .str();
}

std::string died() {
  return Columns()
      .at(2, 5, "7")
      .at(7, 14, date_text(12057))
      .at(16, 19, "3.7")  // 1337 days
      .at(22, 23, "2")
      .at(24, 28, "1.67")  // ((13194 - 12482 - 670) / 3) / 21 + 1 = 1 + 2/3
      .at(29, 34, "74.0")
      .at(36, 43, date_text(13194))
      .at(46, 50, "10000")
      .at(52, 55, "3.45")
      .at(57, 60, "345")
      .at(62, 66, "3.00")
      .at(68, 71, "300")
      .at(73, 76, "3.50")
      .at(79, 80, "2")
      .at(82, 86, "9000")
      .at(88, 91, "3.65")  // (3.85 + 3.45) / 2
      .at(93, 96, "328")   // 9000 x 3.65 / 100
      .at(98, 102, "3.10")
      .at(104, 107, "279")
      .at(109, 112, "3.00")
      .at(115, 122, "  DIED  ")
      .at(124, 131, date_text(13364))
      .str();
}

std::string no_calving_date() {
  // Pregnant heifer: x = 13340 - 42 - 39 lies within 425 days of her birth, so no last
  // calving date (columns 35-45 blank).
  return zero_records(Columns()
                          .at(2, 5, "151")
                          .at(7, 14, date_text(12894))
                          .at(16, 19, "1.4")  // 500 days
                          .at(22, 23, "0")
                          .at(24, 28, "2.00")
                          .at(29, 34, "81.0"))
      .at(115, 122, "PREGNANT")
      .at(124, 131, date_text(13340))
      .at(133, 138, "900002")
      .str();
}

TEST(CowsSummary, OneRowPerKind) {
  const herd::Database db = production_herd();
  const report::RecordIndex records(db);
  struct Case {
    int row;
    std::string expected;
  };
  const Case cases[] = {
      {3, pregnant_with_record()}, {4, open_heifer()}, {5, died()}, {6, no_calving_date()}};
  for (const Case& c : cases) {
    const report::CowProduction p = report::cow_production(db, kVdate, c.row, records.first(c.row));
    EXPECT_EQ(report::cow_production_row(p), c.expected) << "row " << c.row;
  }
}

TEST(CowsSummary, LastCompletedLactationStopsAtTheRunningOne) {
  const herd::Database db = production_herd();
  const report::RecordIndex records(db);
  const report::CowProduction a = report::cow_production(db, kVdate, 3, records.first(3));
  EXPECT_EQ(a.nr, 1);
  EXPECT_EQ(a.last, 1);
  const report::CowProduction c = report::cow_production(db, kVdate, 5, records.first(5));
  EXPECT_EQ(c.nr, 2);
  EXPECT_EQ(c.last, 4);
  EXPECT_EQ(records.first(4), 0);
}

class CowsSection : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  herd::Database db = production_herd();
  setup::Context ctx = reporttest::context(1);

  void SetUp() override {
    db.sol(3, setup::kMilk) = 200;
    db.sol(4, setup::kMilk) = 50;
    db.sol(5, setup::kMilk) = 100;
    db.sol(6, setup::kMilk) = -50;
    db.sol(3, setup::kFat) = 10;
    db.dat(3, herd::kGene1) = 1;
    db.dat(4, herd::kGene1) = 2;
    db.dat(6, herd::kGene1) = 1;
    db.sim(3, herd::kDiagA) = 1.125;
  }

  // Runs the section for herd 1, gives the report, COWS.CSV and CENSUS.SYS lines and returns
  // the herd's summary.
  report::HerdSummary run(std::vector<std::string>& report, std::vector<std::string>& cows,
                          std::vector<std::string>& census) {
    report::HerdSummary summary;
    {
      common::Staging out(dir.path());
      common::LineWriter& r = out.create("report.txt");
      report::Exports exports{out.create("CENSUS.SYS"), out.create("COWS.CSV")};
      summary = report::cows_summary(db, ctx, 1, report::RecordIndex(db), &r, exports);
      out.commit();
    }
    report = reporttest::crlf_lines(dir.path() / "report.txt");
    cows = reporttest::crlf_lines(dir.path() / "COWS.CSV");
    census = reporttest::crlf_lines(dir.path() / "CENSUS.SYS");
    return summary;
  }
};

TEST_F(CowsSection, LinesSummariesAndExports) {
  std::vector<std::string> report, cows, census;
  const report::HerdSummary s = run(report, cows, census);

  ASSERT_EQ(report.size(), 3u + 4u + 4u + 3u + 3u);
  const std::string rule = " " + std::string(137, '-');
  EXPECT_EQ(report[0], rule);
  EXPECT_EQ(report[1], " PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)");
  EXPECT_EQ(report[2], rule);
  const std::size_t heading_lengths[] = {133, 138, 137, 138};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(report[3 + i].size(), heading_lengths[i]) << i;
  EXPECT_EQ(report[7], pregnant_with_record());
  EXPECT_EQ(report[8], open_heifer());
  EXPECT_EQ(report[9], died());
  EXPECT_EQ(report[10], no_calving_date());
  EXPECT_EQ(report[11], rule);
  // Last records of cows 101 and 7: milk (9000 + 10000) / 2, fat % (3.65 + 3.45) / 2 = 3.55,
  // FAT = trunc(9500 x 0.0355) = 337, protein % 3.05 -> 289, SC 3.25.
  EXPECT_EQ(report[12], Columns()
                            .at(3, 5, "4")
                            .from(7, "OVERALL")
                            .at(46, 50, "9500")
                            .at(52, 55, "3.55")
                            .at(57, 60, "337")
                            .at(62, 66, "3.05")
                            .at(68, 71, "289")
                            .at(73, 76, "3.25")
                            .str());
  EXPECT_EQ(report[13], rule);
  for (int i = 14; i < 17; ++i) EXPECT_EQ(report[i], " ");

  // Calvings handed to the genetic summary, in the order of the cow index: cow 101 pregnant
  // after two calvings with her second lactation running, heifer 150, cow 7 with two, heifer
  // 151.
  EXPECT_EQ(s.calvings, (std::vector<std::int64_t>{2, 0, 2, 0}));

  // The herd's summary: all four cows, heifers 150 and 151, cows 101 and 7.
  EXPECT_EQ(s.all.cows, 4);
  EXPECT_EQ(s.all.recorded, 2);
  EXPECT_DOUBLE_EQ(s.all.records[1], 9500);
  EXPECT_DOUBLE_EQ(s.all.records[2], 3.55);
  EXPECT_DOUBLE_EQ(s.all.solutions[1], 75);  // (200 + 50 + 100 - 50) / 4
  EXPECT_DOUBLE_EQ(s.all.solutions[2], 0.025);
  EXPECT_EQ(s.gene1_copies, 5);  // codes 1, 2, 3, 1 at marker 1
  EXPECT_EQ(s.gene2_copies, 0);
  EXPECT_DOUBLE_EQ(s.inbreeding, 0.125);
  EXPECT_EQ(s.heifers.cows, 2);
  EXPECT_EQ(s.heifers.recorded, 0);
  EXPECT_EQ(s.heifers.records[1], 0);
  EXPECT_DOUBLE_EQ(s.heifers.solutions[1], 0);
  EXPECT_EQ(s.cows.cows, 2);
  EXPECT_DOUBLE_EQ(s.cows.solutions[1], 150);

  // Export lines of the cows still in the herd (cow 7 left it), COWS.CSV for run 2.
  EXPECT_EQ(cows, (std::vector<std::string>{"  1, 101,  2", "  1, 150,  2", "  1, 151,  2"}));
  ASSERT_EQ(census.size(), 3u);
  EXPECT_EQ(census[0].substr(0, 19), "  1    1     101 F ");
  EXPECT_EQ(census[0].substr(35, 8), "     100");  // PTA milk 200 / 2
}

TEST_F(CowsSection, OtherHerdsPrintNothing) {
  db.dat(3, herd::kHerd) = 2;
  db.cow(1, herd::herd_column(2)) = 1;
  db.cow(3, herd::herd_column(2)) = 3;
  common::Staging out(dir.path());
  report::Exports exports{out.create("CENSUS.SYS"), out.create("COWS.CSV")};
  const report::HerdSummary s =
      report::cows_summary(db, ctx, 2, report::RecordIndex(db), nullptr, exports);
  EXPECT_EQ(s.all.cows, 1);
  EXPECT_DOUBLE_EQ(s.all.records[1], 9000);
  EXPECT_EQ(s.calvings, std::vector<std::int64_t>{2});
  out.commit();
  EXPECT_EQ(reporttest::crlf_lines(dir.path() / "COWS.CSV"),
            std::vector<std::string>{"  2, 101,  2"});
}

}  // namespace
