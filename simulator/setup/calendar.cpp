// Calendar arithmetic on day numbers.
//
// Inside a run every date is a day number counted from 1 January 1980 (day 1), so that ages,
// days open and intervals between calvings are plain differences. Every fourth year from 1980
// is a leap year, which is the civil calendar from 1980 to 2099. The reports print a day number
// as MM/DD/YY; the base herd of the first run needs random birth dates in a given year.
#include "simulator/setup/calendar.h"

#include "simulator/random/random.h"

namespace setup {

namespace {

constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A value of 0 to 99 as its tens and units digits.
void put_two_digits(int value, int& tens, int& units) {
  if (value <= 9) {
    tens = 0;
    units = value;
  } else {
    tens = value / 10;
    units = value % 10;
  }
}

}  // namespace

DateDigits agefor(int n) {
  DateDigits digits{};
  // Day numbers before 1 January 1980 are no date of the simulation: they print as 00/00/00.
  if (n < 1) return digits;

  int year = 1980;
  int total = 0;
  int leap = 1;
  for (;;) {
    const int length = leap == 1 ? 366 : 365;
    if (n <= total + length) break;
    total += length;
    leap = leap == 4 ? 1 : leap + 1;
    ++year;
  }
  n -= total;

  int month_days[13];
  for (int m = 0; m <= 12; ++m) month_days[m] = kMonthDays[m];
  if ((year - 1980) % 4 == 0) month_days[2] = 29;
  int month = 1;
  total = 0;
  while (month < 12 && n > total + month_days[month]) {
    total += month_days[month];
    ++month;
  }
  const int day = n - total;
  const int yy = year <= 1999 ? year - 1900 : year - 2000;

  put_two_digits(month, digits[0], digits[1]);
  put_two_digits(day, digits[2], digits[3]);
  put_two_digits(yy, digits[4], digits[5]);
  return digits;
}

VirtualDate virtual_date(int acyear, int iyear, int month, int day) {
  const int c = acyear + iyear - 1;  // calendar year of this run
  const int base = (c - 1980) * 365 + (c - 1981) / 4 + 2;
  int vdoy = 0;
  for (int m = 1; m < month && m <= 12; ++m) vdoy += kMonthDays[m];
  if (month > 2 && c % 4 == 0) vdoy += 1;
  vdoy += day - 1;

  VirtualDate v;
  v.vdoy = vdoy;
  v.vdate = base + vdoy;
  // Recomputed from the day number, so a day beyond the end of its month rolls into the next.
  v.digits = agefor(v.vdate);
  return v;
}

int ageint(int year, int run, int age, double& seed) {
  const int k = year + run - 1981;
  int b = k * 365 + k / 4 + 1 - age * 365 - (year - age - 1980) / 4 + 1;
  const double u = rnd::unif(seed);
  b += static_cast<int>(u * (k % 4 == 0 ? 366 : 365));
  return b;
}

}  // namespace setup
