#include "common/file_names.h"

namespace common {

namespace {

// The last `n` decimal digits of `v` (v >= 0), with leading zeros.
std::string last_digits(std::int32_t v, int n) {
  std::string s(static_cast<std::size_t>(n), '0');
  for (int k = n - 1; k >= 0; --k, v /= 10)
    s[static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

std::string herd_report_name(std::int32_t herd, std::int32_t run) {
  return "h" + last_digits(herd, 3) + "yr" + last_digits(run, 2) + ".txt";
}

std::string sires_report_name(std::int32_t run) {
  return "Sires" + last_digits(run, 2) + ".txt";
}

}  // namespace common
