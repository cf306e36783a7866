// EVOL.SYS loaded with the saved state: the earlier years' lines, as many as the run number and
// the herds make, read in free form; a missing or short file, or a run number whose lines would
// not make a count, stops the load naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/herd/state_files.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace {

using testing_support::stop_message;
using testing_support::TempDir;
using testing_support::write_file;

setup::Context later_run(int nherds, int iyear) {
  setup::Context ctx;
  ctx.par.nherds = nherds;
  ctx.par.iyear = iyear;
  ctx.iyear = iyear;
  ctx.first_run = iyear == 1;
  return ctx;
}

// A line of 21 values of 15 columns each.
std::string line_of(const std::string& value) {
  std::string line;
  for (int k = 0; k < 21; ++k) line += std::string(15 - value.size(), ' ') + value;
  return line;
}

// Free-form records: a record may continue on the next line, values after the 21st are
// ignored, lines after the last record needed are not read.
TEST(TrendHistory, LoadReadsFreeFormRecords) {
  TempDir dir;
  write_file(dir.path() / "EVOL.SYS",
             "1 2 3 4 5 6 7 8 9 10\r\n11,12,13,14,15,16,17,18,19,20,21,99\r\n"
             "2.00 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -0.5\n"
             "not read\n");
  herd::Database db;
  herd::load_trend(dir.path(), db, later_run(2, 2));
  ASSERT_EQ(db.trend.size(), 2u);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(db.trend[0][common::trend_column(k)], k);
  EXPECT_EQ(db.trend[1][common::kTrendHerd], 2.0);
  EXPECT_EQ(db.trend[1][common::kTrendInbreeding], -0.5);
}

TEST(TrendHistory, MissingOrShortFileStops) {
  TempDir dir;
  herd::Database db;
  const setup::Context ctx = later_run(2, 3);  // four lines needed
  EXPECT_EQ(stop_message([&] { herd::load_trend(dir.path(), db, ctx); }),
            "EVOL.SYS: the file does not exist");
  write_file(dir.path() / "EVOL.SYS",
             line_of("1.00") + "\r\n" + line_of("2.00") + "\r\n" + line_of("1.00") + "\r\n");
  EXPECT_EQ(stop_message([&] { herd::load_trend(dir.path(), db, ctx); }),
            "EVOL.SYS, line 4: the file ends before all values were read");
}

// RUN.SYS's run number sets how many lines are read: one whose lines would not fit in a whole
// number is refused naming RUN.SYS, before EVOL.SYS is opened.
TEST(TrendHistory, RunNumberBeyondTheTrendTableStops) {
  TempDir dir;  // no EVOL.SYS: the run number alone is refused
  herd::Database db;
  EXPECT_EQ(stop_message([&] { herd::load_trend(dir.path(), db, later_run(3, 2'000'000'000)); }),
            "RUN.SYS, line 1: the run number 2000000000 would need 5999999997 lines of "
            "EVOL.SYS, beyond the trend table's capacity of 2000000000 rows");
}

TEST(TrendHistory, FirstRunReadsNothing) {
  TempDir dir;  // no EVOL.SYS at all
  herd::Database db;
  herd::load_trend(dir.path(), db, later_run(3, 1));
  EXPECT_TRUE(db.trend.empty());
}

}  // namespace
