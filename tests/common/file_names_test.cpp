#include "common/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// File names: the run's last two digits (run 105 shares its name with run 5).
TEST(ReportNames, FromTheRunDigits) {
  struct Case {
    int herd;
    int run;
    const char* herd_report;
    const char* sires_report;
  };
  const Case cases[] = {
      {1, 1, "h001yr01.txt", "Sires01.txt"},   {1, 10, "h001yr10.txt", "Sires10.txt"},
      {1, 100, "h001yr00.txt", "Sires00.txt"}, {1, 105, "h001yr05.txt", "Sires05.txt"},
      {12, 7, "h012yr07.txt", "Sires07.txt"},  {1001, 99, "h001yr99.txt", "Sires99.txt"}};
  for (const Case& c : cases) {
    EXPECT_EQ(common::herd_report_name(c.herd, c.run), c.herd_report) << c.run;
    EXPECT_EQ(common::sires_report_name(c.run), c.sires_report) << c.run;
  }
}

// The names against plain decimal arithmetic: the herd's last three digits, the run's last two.
TEST(ReportNames, LastDigits) {
  for (int y = 1; y <= 1000; ++y) {
    const std::string expected = {static_cast<char>('0' + y / 10 % 10),
                                  static_cast<char>('0' + y % 10)};
    ASSERT_EQ(common::sires_report_name(y), "Sires" + expected + ".txt") << y;
  }
  for (int h = 1; h <= 2100; ++h) {
    const int m = h % 1000;
    const std::string expected = {static_cast<char>('0' + m / 100),
                                  static_cast<char>('0' + m / 10 % 10),
                                  static_cast<char>('0' + m % 10)};
    ASSERT_EQ(common::herd_report_name(h, 3), "h" + expected + "yr03.txt") << h;
  }
}

}  // namespace
