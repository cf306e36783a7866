#include "simulator/report/trend_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/report/reports.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

// 21 fields of 15 columns from the texts given.
std::string fields(const std::vector<std::string>& texts) {
  std::string line;
  for (const std::string& t : texts) line += std::string(15 - t.size(), ' ') + t;
  return line;
}

TEST(TrendFile, HerdWithoutCows) {
  const herd::Database db;
  const setup::Context ctx = reporttest::context(2);
  std::vector<std::string> texts{"2.00"};
  texts.resize(21, "0.00");
  EXPECT_EQ(report::trend_text(report::trend_line(db, ctx.par, 2)), fields(texts));
}

// Three cows, all of genotype 1 at marker 1 (six allele-1 copies) and half the copies at
// marker 2; mean F 0.1. Values by hand, depressions and marker effects of traits 2-4 in
// hundredths:
//   level milk  = 100 - 0.1 x 1000 / 2 + 1 x (-50) / 2 + 0.5 x (-30) / 2 = 17.50
//   level fat   = 0.05 + 1 x 2 / 200 + 0.5 x 3 / 200                   = 0.0675 -> 0.07
//   level prot  = -0.02 + 1 x 5 / 200 + 0.5 x 2 / 200                  = 0.01
//   level SC    = 0.01 - 0.1 x (-40) / 200                             = 0.03
TEST(TrendFile, HerdWithAlleleFrequencyOne) {
  herd::Database db;
  setup::Context ctx = reporttest::context(1);
  ctx.par.inbdep = {0, 1000, 0, 0, -40};
  ctx.par.emk[1] = {0, -50, 2, 5, 0};
  ctx.par.emk[2] = {0, -30, 3, 2, 0};
  const double resum[14] = {0, 9000, 3.65, 3.1, 3.0, 3, 200, 0.1, -0.04, 0.02, 3, 6, 3, 0.3};
  double* row = db.resum.row(1);
  for (int c = 1; c <= 13; ++c) row[c - 1] = resum[c];
  EXPECT_EQ(report::trend_text(report::trend_line(db, ctx.par, 1)),
            fields({"1.00", "3.00",   "9000.00", "3.65",  "328.50", "3.10",  "279.00",
                    "3.00", "100.00", "0.05",    "-0.02", "0.01",   "17.50", "0.07",
                    "0.01", "0.03",   "100.00",  "0.00",  "50.00",  "50.00", "10.00"}));
}

// Free-form records: a record may continue on the next line, values after the 21st are
// ignored, lines after the last record needed are not read.
TEST(TrendFile, LoadReadsFreeFormRecords) {
  testing_support::TempDir dir;
  {
    std::ofstream f(dir.path() / "EVOL.SYS", std::ios::binary);
    f << "1 2 3 4 5 6 7 8 9 10\r\n11,12,13,14,15,16,17,18,19,20,21,99\r\n";
    f << "2.00 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -0.5\n";
    f << "not read\n";
  }
  herd::Database db;
  setup::Context ctx = reporttest::context(2);
  ctx.iyear = 2;
  report::load_trend_file(db, ctx, dir.path());
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(db.evol(1, db.evol.column(k)), k);
  EXPECT_EQ(db.evol(2, herd::kTrendHerd), 2.0);
  EXPECT_EQ(db.evol(2, herd::kTrendInbreeding), -0.5);
}

TEST(TrendFile, MissingOrShortFileStops) {
  testing_support::TempDir dir;
  herd::Database db;
  setup::Context ctx = reporttest::context(2);
  ctx.iyear = 3;  // four records needed
  try {
    report::load_trend_file(db, ctx, dir.path());
    ADD_FAILURE() << "a missing EVOL.SYS was read";
  } catch (const common::Stop& e) {
    EXPECT_NE(std::string(e.what()).find("EVOL.SYS"), std::string::npos) << e.what();
  }
  {
    std::ofstream f(dir.path() / "EVOL.SYS", std::ios::binary);
    for (int r = 0; r < 3; ++r) f << fields(std::vector<std::string>(21, "1.00")) << "\r\n";
  }
  try {
    report::load_trend_file(db, ctx, dir.path());
    ADD_FAILURE() << "a short EVOL.SYS was read";
  } catch (const common::Stop& e) {
    EXPECT_NE(std::string(e.what()).find("EVOL.SYS"), std::string::npos) << e.what();
  }
}

// RUN.SYS's run number sets how many lines are read: one whose lines would not fit in a whole
// number is refused naming RUN.SYS, before EVOL.SYS is opened.
TEST(TrendFile, RunNumberBeyondTheTrendTableStops) {
  testing_support::TempDir dir;  // no EVOL.SYS: the run number alone is refused
  herd::Database db;
  setup::Context ctx = reporttest::context(3);
  ctx.iyear = 2'000'000'000;  // (iyear - 1) x 3 lines
  try {
    report::load_trend_file(db, ctx, dir.path());
    ADD_FAILURE() << "the run number was taken";
  } catch (const common::Stop& e) {
    EXPECT_EQ(std::string(e.what()),
              "RUN.SYS, line 1: the run number 2000000000 would need 5999999997 lines of "
              "EVOL.SYS, beyond the trend table's capacity of 2000000000 rows");
  }
}

TEST(TrendFile, FirstRunReadsNothing) {
  testing_support::TempDir dir;  // no EVOL.SYS at all
  herd::Database db;
  report::load_trend_file(db, reporttest::context(3), dir.path());
  EXPECT_EQ(db.evol.get(1, herd::kTrendHerd), 0);
}

}  // namespace
