// Day numbers, date digits, the virtual date of a run and random birth dates.
#include <gtest/gtest.h>

#include <chrono>

#include "simulator/setup/calendar.h"

namespace {

using setup::DateDigits;

TEST(Agefor, WorkedDates) {
  struct Case {
    int n;
    DateDigits mmddyy;
  };
  const Case cases[] = {
      {1, {0, 1, 0, 1, 8, 0}},      // 01/01/80
      {60, {0, 2, 2, 9, 8, 0}},     // 02/29/80
      {366, {1, 2, 3, 1, 8, 0}},    // 12/31/80
      {367, {0, 1, 0, 1, 8, 1}},    // 01/01/81
      {7306, {0, 1, 0, 1, 0, 0}},   // 01/01/00
      {13150, {0, 1, 0, 1, 1, 6}},  // 01/01/16
      {13209, {0, 2, 2, 9, 1, 6}},  // 02/29/16
      {13210, {0, 3, 0, 1, 1, 6}},  // 03/01/16
      {13394, {0, 9, 0, 1, 1, 6}},  // 09/01/16
      {43830, {1, 2, 3, 1, 9, 9}},  // 12/31/99 (2099)
  };
  for (const Case& c : cases) EXPECT_EQ(setup::agefor(c.n), c.mmddyy) << c.n;
}

TEST(Agefor, DayNumbersBelowOneGiveZeros) {
  const DateDigits zeros{};
  EXPECT_EQ(setup::agefor(0), zeros);
  EXPECT_EQ(setup::agefor(-400), zeros);
}

TEST(Agefor, AgreesWithTheCivilCalendarFrom1980To2099) {
  using namespace std::chrono;
  const sys_days day1 = sys_days{year{1980} / January / 1};
  const sys_days last = sys_days{year{2099} / December / 31};
  const int n_last = static_cast<int>((last - day1).count()) + 1;
  for (int n = 1; n <= n_last; ++n) {
    const year_month_day ymd{day1 + days{n - 1}};
    const int y = static_cast<int>(ymd.year()) % 100;
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const DateDigits expected{m / 10, m % 10, d / 10, d % 10, y / 10, y % 10};
    ASSERT_EQ(setup::agefor(n), expected) << "day " << n;
  }
}

TEST(VirtualDate, WorkedRuns) {
  struct Case {
    int acyear, iyear, month, day;
    int vdate, vdoy;
    DateDigits digits;
  };
  const Case cases[] = {
      {2016, 1, 9, 1, 13394, 244, {0, 9, 0, 1, 1, 6}},
      {2016, 2, 9, 1, 13759, 243, {0, 9, 0, 1, 1, 7}},
      // 29 February in a year not divisible by 4 rolls into 1 March; in 2016 it stays.
      {2016, 2, 2, 29, 13209 + 366, 59, {0, 3, 0, 1, 1, 7}},
      {2016, 1, 2, 29, 13209, 59, {0, 2, 2, 9, 1, 6}},
      // 31 April is 1 May.
      {2016, 1, 4, 31, 13150 + 121, 121, {0, 5, 0, 1, 1, 6}},
      // 1 January: day offset 0.
      {2020, 1, 1, 1, 14611, 0, {0, 1, 0, 1, 2, 0}},
      // A blank month and day read as 0: the day before 1 January.
      {2016, 1, 0, 0, 13149, -1, {1, 2, 3, 1, 1, 5}},
  };
  for (const Case& c : cases) {
    const setup::VirtualDate v = setup::virtual_date(c.acyear, c.iyear, c.month, c.day);
    EXPECT_EQ(v.vdate, c.vdate) << c.acyear << " " << c.iyear << " " << c.month << "/" << c.day;
    EXPECT_EQ(v.vdoy, c.vdoy) << c.acyear << " " << c.iyear << " " << c.month << "/" << c.day;
    EXPECT_EQ(v.digits, c.digits) << c.acyear << " " << c.iyear << " " << c.month << "/" << c.day;
  }
}

TEST(VirtualDate, AgreesWithTheCivilCalendarForEveryValidDay) {
  using namespace std::chrono;
  const sys_days day1 = sys_days{year{1980} / January / 1};
  for (int c = 1981; c <= 2099; c += 7) {
    for (unsigned m = 1; m <= 12; ++m) {
      for (unsigned d = 1; d <= 31; ++d) {
        const year_month_day ymd{year{c}, month{m}, day{d}};
        if (!ymd.ok()) continue;
        const int expected = static_cast<int>((sys_days{ymd} - day1).count()) + 1;
        const int jan1 = static_cast<int>((sys_days{year{c} / January / 1} - day1).count()) + 1;
        const setup::VirtualDate v = setup::virtual_date(c - 4, 5, int(m), int(d));
        ASSERT_EQ(v.vdate, expected) << c << "-" << m << "-" << d;
        ASSERT_EQ(v.vdoy, expected - jan1) << c << "-" << m << "-" << d;
      }
    }
  }
}

TEST(Ageint, BirthDatesFallInTheRightYear) {
  // Integer states: 1 gives the smallest uniform (7.8e-6, offset 0); a state whose next value is
  // 2^31 - 1 gives the largest (offset 365 in a leap year, 364 otherwise): that state is
  // 868985321, since 16807 x 868985321 mod 2^31 = 2^31 - 1 (checked in Python).
  const double smallest = 1.0;
  const double largest = 868985321.0;
  using namespace std::chrono;
  const sys_days day1 = sys_days{year{1980} / January / 1};
  struct Case {
    int age;
    int days_before;  // days before 1 January of 2016 - age, as stated for acyear 2016
  };
  const Case cases[] = {{0, 8}, {1, 7}, {2, 7}, {3, 7}, {13, 1}, {14, 1}, {15, 1}};
  for (const Case& c : cases) {
    const int jan1 =
        static_cast<int>((sys_days{year{2016 - c.age} / January / 1} - day1).count()) + 1;
    double seed = smallest;
    EXPECT_EQ(setup::ageint(2016, 1, c.age, seed), jan1 - c.days_before) << c.age;
    EXPECT_EQ(seed, 16807.0) << "one uniform";
    seed = largest;
    // Run 1 of 2016: k = 36 is divisible by 4, so the uniform is spread over 366 days.
    EXPECT_EQ(setup::ageint(2016, 1, c.age, seed), jan1 - c.days_before + 365) << c.age;
    EXPECT_EQ(seed, 2147483647.0);
  }
  // Academic year 2017, age 0, by hand: k = 37, b = 37 x 365 + 9 + 1 - 9 + 1 = 13507, 9 days
  // before 1 January 2017 (day 13516); k is not divisible by 4, so the largest uniform adds 364.
  double seed = smallest;
  EXPECT_EQ(setup::ageint(2017, 1, 0, seed), 13507);
  seed = largest;
  EXPECT_EQ(setup::ageint(2017, 1, 0, seed), 13507 + 364);
}

}  // namespace
