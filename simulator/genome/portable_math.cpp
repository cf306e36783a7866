// The exponential by range reduction to |r| <= ln 2 / 2 and its Taylor series; the logarithm by
// reduction of the mantissa to [sqrt(1/2), sqrt(2)) and the series of 2 atanh(s), s = (m-1)/(m+1).
// ln 2 is split into a part exact in 32 bits and a small rest (Cody and Waite 1980), so the
// reduction loses nothing for the exponents that occur.
#include "simulator/genome/portable_math.h"

#include <cmath>

namespace genome {

namespace {

// ln 2 = kLn2High + kLn2Low; kLn2High has its last 21 bits zero, so k x kLn2High is exact for
// |k| < 2^21.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrtHalf = 0.70710678118654752440;

}  // namespace

double portable_exp(double x) {
  // x = k ln 2 + r with k the nearest whole number to x / ln 2.
  const double kf = x / kLn2;
  const double k = kf >= 0.0 ? std::floor(kf + 0.5) : std::ceil(kf - 0.5);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  // Taylor series of e^r, |r| <= 0.35, in Horner's form from its 20th term (below 2^-80) down:
  // 1 + r (1 + r/2 (1 + r/3 (...))).
  double sum = 1.0;
  for (int n = 20; n >= 1; --n) sum = 1.0 + sum * r / n;
  return std::ldexp(sum, static_cast<int>(k));
}

double portable_log(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  if (m < kSqrtHalf) {
    m = m * 2.0;
    e = e - 1;
  }
  // ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), |s| <= 0.1716: 30 terms reach 2^-150.
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double power = s;
  double sum = 0.0;
  for (int n = 1; n <= 59; n += 2) {
    sum = sum + power / n;
    power = power * s2;
  }
  return (2.0 * sum + e * kLn2Low) + e * kLn2High;
}

}  // namespace genome
