// EVOL.SYS's line: its columns as the file numbers them, its "(21F15.2)" text checked by hand,
// read back by the reader every program uses, and the values its fields cannot hold refused on
// both sides.
#include "common/trend_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "common/files.h"
#include "common/freeform.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace {

using testing_support::stop_message;

// 15 columns holding `text`, right-justified.
std::string field(const std::string& text) {
  return std::string(15 - text.size(), ' ') + text;
}

TEST(TrendFileLayout, ColumnsAsTheFileNumbersThem) {
  struct Case {
    common::TrendColumn column;
    int number;
    const char* name;
  } cases[] = {
      {common::kTrendCows, 2, "cows"},
      {common::kTrendProtYield, 7, "protein_kg"},
      {common::trend_pta(1), 9, "pta_milk_kg"},
      {common::trend_pta(4), 12, "pta_sc"},
      {common::trend_level(1), 13, "level_milk_kg"},
      {common::trend_level(4), 16, "level_sc"},
      {common::kTrendAllele1Gene2, 19, "blg_allele1_pct"},
      {common::kTrendInbreeding, 21, "inbreeding_pct"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.column), c.number) << c.name;
    EXPECT_STREQ(common::trend_column_name(c.column), c.name);
  }
}

// A line of herd 3 with 41 cows, milk 8123.456 kg and a PTA for milk of -12.5 kg: 21 fields of
// 15 columns with two decimals, read back as written.
TEST(TrendFileLayout, LineWrittenAndReadBack) {
  common::TrendLine line;
  line[common::kTrendHerd] = 3;
  line[common::kTrendCows] = 41;
  line[common::kTrendMilk] = 8123.456;
  line[common::kTrendPtaMilk] = -12.5;
  std::string expected = field("3.00") + field("41.00") + field("8123.46");
  for (int k = 4; k <= 8; ++k) expected += field("0.00");
  expected += field("-12.50");
  for (int k = 10; k <= 21; ++k) expected += field("0.00");
  ASSERT_EQ(expected.size(), 315u);
  EXPECT_EQ(common::trend_text(line), expected);

  common::Reader in = common::Reader::from_text(expected + "\r\n", "EVOL.SYS");
  const common::TrendLine back = common::read_trend_line(in);
  EXPECT_EQ(back[common::kTrendHerd], 3);
  EXPECT_EQ(back[common::kTrendCows], 41);
  EXPECT_EQ(back[common::kTrendMilk], 8123.46);
  EXPECT_EQ(back[common::kTrendPtaMilk], -12.5);
  EXPECT_EQ(back[common::kTrendInbreeding], 0);
}

// A field holds 11 digits before the point with the blank in front, 10 and a minus sign: a value
// beyond is refused where it is read, naming the line and the column, and is an internal error
// where it would be written.
TEST(TrendFileLayout, ValuesBeyondTheFieldsAreRefused) {
  std::string text = common::trend_text(common::TrendLine{}) + "\r\n";
  for (int k = 1; k <= 21; ++k) text += k == 3 ? " 1e11" : " 0";
  common::Reader in = common::Reader::from_text(text + "\r\n", "EVOL.SYS");
  common::read_trend_line(in);
  EXPECT_EQ(stop_message([&] { common::read_trend_line(in); })
                .rfind("EVOL.SYS, line 2: field 3, a value of the trend, is 100000000000; it must "
                       "be from ",
                       0),
            0u);

  // The lowest value a field holds with its blank, and one beyond it.
  common::TrendLine wide;
  wide[common::kTrendLevelMilk] = -9999999999;
  EXPECT_EQ(common::trend_text(wide).substr(12 * 15, 15), field("-9999999999.00"));
  testing_support::TempDir dir;
  common::LineWriter out(dir.path() / "EVOL.SYS", "EVOL.SYS");
  common::write_trend_line(out, wide);
  wide[common::kTrendLevelMilk] = -1e10;
  EXPECT_THROW(common::write_trend_line(out, wide), common::InternalError);
}

}  // namespace
