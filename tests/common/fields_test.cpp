// The ranges of fixed-column fields read back in free form, worked out by hand from the widths;
// a state layout's writer that meets a value outside its field's range is an internal error
// that writes nothing and leaves the directory as it was, and the programs' main turns it into
// exit status 70.
#include "common/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "common/cli.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/format.h"
#include "tests/support/files.h"

namespace common {
namespace {

struct Width {
  FieldRange range;
  double lo, hi;
};

TEST(FieldRanges, LeaveABlankInFront) {
  const Width cases[] = {
      // I8: seven digits, or six and a minus sign.
      {int_field(8), -999'999, 9'999'999},
      {int_field(10), -99'999'999, 999'999'999},
      {int_field(15), -9'999'999'999'999, 99'999'999'999'999},
      // F10.2: "999999.00" and "-99999.00" take 9 columns; a real field keeps to whole units.
      {real_field(10, 2), -99'999, 999'999},
      {real_field(15, 2), -9'999'999'999, 99'999'999'999},
      // F20.5: "9999999999999.00000" and "-999999999999.00000" take 19.
      {real_field(20, 5), -999'999'999'999, 9'999'999'999'999},
      // Read by columns: the field may be filled.
      {int_columns(3), -99, 999},
      {real_columns(10, 2), -999'999, 9'999'999},
  };
  for (const Width& c : cases) {
    EXPECT_DOUBLE_EQ(c.range.lo, c.lo);
    EXPECT_DOUBLE_EQ(c.range.hi, c.hi);
  }
  // The limits as the formats write them: a blank in front, and none one step beyond.
  EXPECT_EQ(format_i(999'999'999, 10), " 999999999");
  EXPECT_EQ(format_i(-99'999'999, 10), " -99999999");
  EXPECT_EQ(format_f(-99'999.0, 10, 2), " -99999.00");
  EXPECT_EQ(format_f(-100'000.0, 10, 2), "-100000.00");
  EXPECT_EQ(format_f(-999'999'999'999.0, 20, 5), " -999999999999.00000");
  EXPECT_EQ(format_f(9'999'999'999'999.0, 20, 5), " 9999999999999.00000");
  // Near 10^12 a double holds no 5 decimals: the last one below is already a whole 10^12.
  EXPECT_EQ(format_f(-999'999'999'999.99999, 20, 5), "-1000000000000.00000");
}

TEST(StateLayout, DeclaresEachFieldFromItsColumns) {
  StateLayout layout("SIRES.SYS", "(6I8,4F10.2)");
  ASSERT_EQ(layout.fields(), 10);
  EXPECT_DOUBLE_EQ(layout.field(2).hi, 9'999'999);
  EXPECT_DOUBLE_EQ(layout.field(7).lo, -99'999);
  layout.narrow(7, 10, symmetric(500));
  EXPECT_DOUBLE_EQ(layout.field(10).hi, 500);
  EXPECT_DOUBLE_EQ(layout.field(6).hi, 9'999'999);
  // Texts between the fields are no fields.
  EXPECT_EQ(StateLayout("CENSUS.SYS", "(I3,3H F ,I8)", StateLayout::Reading::kColumns).fields(), 2);
}

TEST(StateLayout, AValueOutsideItsRangeIsAnInternalErrorAndNothingIsCommitted) {
  const testing_support::TempDir dir("fields-test");
  testing_support::write_file(dir.path() / "RECORDS.SYS", "as it was\r\n");
  StateLayout layout("RECORDS.SYS", "(9I10)");
  layout.narrow(6, symmetric(999'999));
  try {
    Staging staging(dir.path());
    LineWriter& out = staging.create("RECORDS.SYS");
    layout.write(out, {std::int64_t{1}, std::int64_t{1}, std::int64_t{2}, std::int64_t{9000},
                       std::int64_t{365}, std::int64_t{310}, std::int64_t{300}, std::int64_t{1}});
    layout.write(
        out, {std::int64_t{2}, std::int64_t{1}, std::int64_t{2}, std::int64_t{9000},
              std::int64_t{365}, std::int64_t{1'073'742'117}, std::int64_t{300}, std::int64_t{1}});
    ADD_FAILURE() << "the value was written";
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "internal error: the value 1073742117 computed for field 6 of line 2 of "
              "RECORDS.SYS lies outside -999999 .. 999999, what the next run reads back; no file "
              "was changed");
  }
  EXPECT_EQ(testing_support::read_file(dir.path() / "RECORDS.SYS"), "as it was\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(StateLayout, NotANumberIsOutsideEveryRange) {
  const StateLayout layout("EFFECTS.SYS", "(4F20.5)");
  const Value values[] = {0.0, std::nan("")};
  EXPECT_THROW(layout.check(1, values), InternalError);
}

TEST(StateLayout, AnUncheckedFieldTakesAnyValue) {
  const StateLayout layout =
      StateLayout("CENSUS.SYS", "(I3,I8)", StateLayout::Reading::kColumns).unchecked(1);
  const Value wide_cohort[] = {std::int64_t{-891}, std::int64_t{99'999'999}};
  EXPECT_NO_THROW(layout.check(1, wide_cohort));
  const Value wide_number[] = {std::int64_t{1}, std::int64_t{100'000'000}};
  EXPECT_THROW(layout.check(1, wide_number), InternalError);
}

TEST(RunMain, AnInternalErrorExitsWithStatus70) {
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  const int status = run_main("kalvo", []() -> int { internal_error("a value out of range"); });
  std::cerr.rdbuf(old);
  EXPECT_EQ(status, 70);
  EXPECT_EQ(err.str(), "kalvo: internal error: a value out of range\n");
}

}  // namespace
}  // namespace common
