// The random stream of a run and the stochastic kernels built on it.
//
// One multiplicative congruential generator (multiplier 7^5, modulus 2^31) feeds every random
// decision of a run. Normal deviates come from the Box-Muller transform (cosine form);
// correlated four-trait effects from the Cholesky factor of their covariance matrix; the
// productive life of a female from a Weibull-type survival curve over whole years; the sex and
// survival of a calf from two uniforms; and marker genotypes from Mendelian segregation of the
// parents' alleles. The number and order of the draws fix the run, so each routine draws
// exactly what its comment says.
#include "simulator/random/random.h"

#include <cmath>

namespace rnd {

namespace {

constexpr double kModulus = 2147483648.0;  // 2^31
constexpr double kMultiplier = 16807.0;    // 7^5

// The single-precision constant the cosine is taken of, widened to double (6.283199787...,
// slightly above 2 pi).
constexpr double kTwoPi = static_cast<double>(6.2832f);

}  // namespace

double unif(double& seed) {
  const double a = seed * kMultiplier;
  // The quotient is truncated toward zero; for every state below 2^31 it is below 2^15, and
  // truncating in double gives the same whole number without overflow for larger states.
  const double k = std::trunc(a / kModulus);
  seed = a - k * kModulus;
  return seed / kModulus;
}

double box_muller(double u1, double u2) {
  const double r = std::pow(-2.0 * std::log(u1), 0.5);
  return r * std::cos(kTwoPi * u2);
}

double normal(double& seed) {
  const double u1 = unif(seed);
  const double u2 = unif(seed);
  return box_muller(u1, u2);
}

void choles(const Mat4& v, int n, Mat4& l) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) l[i][j] = 0.0;
  for (int i = 1; i <= n; ++i) {
    double d = v[i][i];
    for (int k = 1; k < i; ++k) d -= l[i][k] * l[i][k];
    // A trait without variance (or one left without variance by the traits before it) gets a
    // zero column: it contributes nothing to the draws instead of a division by zero.
    if (!(d > 0.0)) continue;
    l[i][i] = std::pow(d, 0.5);
    for (int j = i + 1; j <= n; ++j) {
      double s = v[j][i];
      for (int k = 1; k < i; ++k) s -= l[j][k] * l[i][k];
      l[j][i] = s / l[i][i];
    }
  }
}

Vec4 mvn(const Mat4& v, double& seed) {
  Mat4 l{};
  choles(v, 4, l);
  Vec4 z{};
  for (int i = 1; i <= 4; ++i) z[i] = normal(seed);
  Vec4 x{};
  for (int i = 1; i <= 4; ++i) {
    double s = 0.0;
    for (int j = 1; j <= i; ++j) s += l[i][j] * z[j];
    x[i] = s;
  }
  return x;
}

double survival(double wrho, double wlam, int i) {
  return std::exp(-std::pow(wlam * i * 365, wrho));
}

void surv(double wrho, double wlam, int& r, int& s, double& seed) {
  double total = 0.0;
  for (int i = 0; i <= kOldestClass; ++i) total += survival(wrho, wlam, i);
  const double u = unif(seed);
  r = 0;
  double cumulative = 0.0;
  for (;;) {
    cumulative += survival(wrho, wlam, r) / total;
    // Rounding can leave the sum over all classes just below 1; the oldest class then takes
    // what is left.
    if (u > cumulative && r < kOldestClass) {
      ++r;
    } else {
      break;
    }
  }
  surv1(wrho, wlam, r, s, seed);
}

void surv1(double wrho, double wlam, int r, int& s, double& seed) {
  const double sr = survival(wrho, wlam, r);
  const double v = unif(seed) * sr;
  s = r;
  while (s < kLastLeavingClass && survival(wrho, wlam, s + 1) > v) ++s;
}

void calf(double cmort, double& seed, int& sex, int& alive) {
  const double u1 = unif(seed);
  sex = u1 > 0.5 ? 1 : 2;
  const double u2 = unif(seed);
  alive = u2 > cmort ? 1 : 0;
}

int marker(int gs, int gd, double& seed) {
  // Homozygous parents pass their only allele; a code other than 1 or 3 is a heterozygote.
  const bool sire_het = gs != 1 && gs != 3;
  const bool dam_het = gd != 1 && gd != 3;
  if (!sire_het && !dam_het) return gs == gd ? gs : 2;
  const double u = unif(seed);
  if (sire_het && dam_het) {
    if (u <= 0.25) return 1;
    if (u <= 0.75) return 2;
    return 3;
  }
  // One heterozygous parent: the offspring is the other parent's homozygote or, with
  // probability one half, heterozygous.
  const int homozygote = sire_het ? gd : gs;
  return u > 0.5 ? 2 : homozygote;
}

void marker2(int g, int& a1, int& a2) {
  if (g == 1) {
    a1 = 1;
    a2 = 1;
  } else if (g == 2) {
    a1 = 1;
    a2 = 2;
  } else {
    a1 = 2;
    a2 = 2;
  }
}

}  // namespace rnd
