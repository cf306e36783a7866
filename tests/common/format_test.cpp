// The fixed-column formatter. Every expected text was worked out by hand from the field rules;
// where rounding is involved, the comment gives the shortest decimal of the double and, for the
// half-way cases, its exact binary value (from Python's decimal.Decimal), which lies below the
// half and so would round the other way if the binary value were rounded.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "common/format.h"

namespace common {
namespace {

struct RealCase {
  double v;
  int w, d;
  const char* expected;
};

TEST(FormatF, RoundsTheShortestDecimalHalfAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RealCase cases[] = {
      // 0.355 is 0.35499999999999998224... in binary; its shortest decimal "0.355" rounds up.
      {0.355, 20, 2, "                0.36"},
      // 86.25 is exact; the half goes away from zero (a binary round-half-even gives 86.2).
      {86.25, 4, 1, "86.3"},
      // 2.675 is 2.67499999999999982236...
      {2.675, 5, 2, " 2.68"},
      {-2.675, 6, 2, " -2.68"},
      // 1.0005 is 1.00049999999999994493...
      {1.0005, 6, 3, " 1.001"},
      // 9.995 is 9.99499999999999921840...; the carry runs into a new leading digit.
      {9.995, 6, 2, " 10.00"},
      {9.995, 4, 2, "****"},
      {12345.678, 20, 5, "         12345.67800"},
      {-12.5, 8, 3, " -12.500"},
      {3.0, 7, 3, "  3.000"},
      {2.5, 5, 0, "   3."},
      {-2.5, 5, 0, "  -3."},
      {0.0, 6, 2, "  0.00"},
      // Leading zero only where the width leaves room.
      {0.5, 4, 2, "0.50"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 5, 2, "-0.50"},
      {0.5, 3, 2, ".50"},
      {0.4, 3, 0, " 0."},
      // Negative values that round to zero keep their minus sign.
      {-0.001, 5, 2, "-0.00"},
      {-0.001, 4, 2, "-.00"},
      {-4e-6, 10, 5, "  -0.00000"},
      {-0.0, 5, 2, "-0.00"},
      {1e-7, 10, 5, "   0.00000"},
      // 0.000005 rounds up to the last decimal from a digit string shorter than the field.
      {5e-6, 10, 5, "   0.00001"},
      // Too wide: asterisks, also for NaN and infinities.
      {12.0, 3, 1, "***"},
      {-10.0, 4, 1, "****"},
      {1e300, 8, 2, "********"},
      {nan, 6, 2, "******"},
      {inf, 6, 2, "******"},
      {-inf, 6, 2, "******"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(format_f(c.v, c.w, c.d), c.expected) << c.v << " in F" << c.w << "." << c.d;
}

// The rule spelled out on strings, as a slow and obvious reference: the shortest decimal in
// fixed notation, cut after d decimals, plus one in the last place when the next digit is 5 or
// more; then sign, leading zero where there is room, and asterisks when too wide.
std::string reference_f(double v, int w, int d) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
  std::string text(buf, r.ptr);
  const std::size_t dot = text.find('.');
  std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  frac.resize(d + 1, '0');
  const bool up = frac[d] >= '5';
  std::string digits = whole + frac.substr(0, d);  // the value times 10^d
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i];
  }
  std::string int_part = digits.substr(0, digits.size() - d);
  while (!int_part.empty() && int_part[0] == '0') int_part.erase(0, 1);
  std::string body = int_part + "." + digits.substr(digits.size() - d);
  if (std::signbit(v)) body = "-" + body;
  if (int_part.empty() && static_cast<int>(body.size()) < w) body.insert(body.find('.'), "0");
  if (static_cast<int>(body.size()) > w) return std::string(w, '*');
  return std::string(w - body.size(), ' ') + body;
}

TEST(FormatF, AgreesWithTheSlowReferenceOnManyValues) {
  std::mt19937_64 gen(20160901);
  std::uniform_real_distribution<double> exponent(-9.0, 13.0);
  std::uniform_int_distribution<long long> tail(0, 999999);
  for (int d : {0, 1, 2, 3, 5, 8}) {
    for (int i = 0; i < 20000; ++i) {
      // Any magnitude; and decimal half-way cases "k5" at decimal d+1 with their neighbours.
      const double any = std::pow(10.0, exponent(gen)) * (i % 2 ? -1 : 1);
      const std::string tie =
          std::to_string(tail(gen)) + "." + std::string(d, '1').substr(0, d) + "5";
      const double half = std::strtod(tie.c_str(), nullptr);
      for (double v : {any, half, -half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) {
        ASSERT_EQ(format_f(v, 30, d), reference_f(v, 30, d)) << v << " F30." << d;
      }
    }
  }
}

struct IntCase {
  Value v;
  int w;
  const char* expected;
};

TEST(FormatI, RightJustifiesIntegersAndTruncatesReals) {
  const IntCase cases[] = {
      {std::int64_t{42}, 5, "   42"},
      {std::int64_t{-42}, 5, "  -42"},
      {std::int64_t{0}, 1, "0"},
      {std::int64_t{1000}, 3, "***"},
      {std::int64_t{-100}, 3, "***"},
      {std::int64_t{-100}, 4, "-100"},
      {7.9, 5, "    7"},
      {-7.9, 5, "   -7"},
      {-0.5, 3, "  0"},
      {123456.0, 4, "****"},
      {std::nan(""), 2, "**"},
      {1e30, 5, "*****"},
  };
  for (const IntCase& c : cases) {
    const Format f("(I" + std::to_string(c.w) + ")");
    EXPECT_EQ(f({c.v}), c.expected) << "I" << c.w;
  }
}

struct LineCase {
  const char* format;
  std::vector<Value> values;
  const char* expected;
};

TEST(Format, LaysOutWholeLines) {
  const LineCase cases[] = {
      {"(14I10)", {std::int64_t{1}, std::int64_t{-2}}, "         1        -2"},
      {"(2I1)", {std::int64_t{1}, std::int64_t{2}}, "12"},
      {"(3F7.3)", {1.0, -0.25, 12.3456}, "  1.000 -0.250 12.346"},
      {"(2(I3,1X))", {std::int64_t{1}, std::int64_t{2}}, "  1   2 "},
      {"(1X,'Herd:',I4)", {std::int64_t{7}}, " Herd:   7"},
      {"(1x, 5HAb Cd, i2)", {std::int64_t{3}}, " Ab Cd 3"},
      {"('it''s',\"A\")", {}, "it'sA"},
      {"(A5,A2,A,1H|)", {"abc", "abc", "abc "}, "  abcababc |"},
      {"(I2/I2)", {std::int64_t{1}, std::int64_t{2}}, " 1\r\n 2"},
      {"(1X,2/,1H*)", {}, " \r\n\r\n*"},
      // An F field takes an integer as the same real.
      {"(F6.1)", {std::int64_t{-3}}, "  -3.0"},
      // Output stops at the first field without a value; the texts before it are written.
      {"(1X,'a',I2,'b',I2,'c')", {std::int64_t{5}}, " a 5b"},
      {"(I2,'end')", {std::int64_t{5}}, " 5end"},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(Format(c.format)(std::span<const Value>(c.values)), c.expected) << c.format;
}

TEST(Format, RepeatsAGroup) {
  EXPECT_EQ(Format("(1X,137(1H-))")({}), " " + std::string(137, '-'));
  EXPECT_EQ(Format("(2(1X,2(I1,1H.)))")(
                {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}}),
            " 1.2. 3.4.");
}

TEST(Format, AppendAddsToWhatIsThere) {
  const Format f("(I3,F6.2)");
  std::string out = "x";
  const Value v[] = {std::int64_t{12}, 0.125};
  f.append(out, v);
  f.append(out, v);
  // 0.125 is exact: the half goes away from zero, to 0.13.
  EXPECT_EQ(out, "x 12  0.13 12  0.13");
}

TEST(Format, ProgrammingErrorsThrow) {
  for (const char* bad : {"(I)", "(F5)", "(F5.)", "(Q3)", "(I2", "I2)", "(3H)", "('abc)", "(A0)"})
    EXPECT_THROW(Format{bad}, std::logic_error) << bad;
  EXPECT_THROW(Format("(I2)")({std::int64_t{1}, std::int64_t{2}}), std::logic_error);
  EXPECT_THROW(Format("(I2)")({"x"}), std::logic_error);
  EXPECT_THROW(Format("(A2)")({1.5}), std::logic_error);
}

}  // namespace
}  // namespace common
