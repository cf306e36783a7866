// Day numbers (day 1 = 1 January 1980) and the conversions the reports and the base herd need.
#pragma once

#include <array>

namespace setup {

// Six date digits in the order month tens, month units, day tens, day units, year tens, year
// units, so that printing them in order gives MM/DD/YY.
using DateDigits = std::array<int, 6>;

// The calendar's range. Day numbers count from 1 January 1980 and the reports print two-digit
// years, so the runs of a class fall in the years 1981 to 2099. The base herd's oldest females
// are born 16 years before the academic year, so that year is 1996 at the earliest. A date of
// the saved state lies at most a few years after its run's date (an expected calving, a service
// after it): the last day a saved file may hold is 31 December 2102.
inline constexpr int kFirstAcademicYear = 1996;
inline constexpr int kLastRunYear = 2099;
inline constexpr int kLastDay = 44926;  // 123 years from 1980, 31 of them leap years (every 4th)

// agefor: the date digits of day number n (n >= 1).
DateDigits agefor(int n);

struct VirtualDate {
  int vdate = 0;  // day number
  int vdoy = 0;   // day offset in its calendar year (0 = 1 January)
  DateDigits digits{};
};

// The virtual date of run `iyear` from PARAM.TXT's academic year and line-6 month and day.
VirtualDate virtual_date(int acyear, int iyear, int month, int day);

// ageint: a random day in the calendar year `age` years before the current one (one uniform).
int ageint(int year, int run, int age, double& seed);

}  // namespace setup
