#include "simulator/genome/qtl.h"

#include <cmath>

namespace genome {

namespace {

constexpr int kTraits = 4;

// The lower Cholesky factor L of the symmetric `a` (lower triangle read), with std::sqrt alone:
// a pivot at or below `tolerance` times its diagonal gives a zero column. Returns whether every
// pivot was above it.
bool cholesky(const rnd::Mat4& a, rnd::Mat4& l, double tolerance) {
  l = rnd::Mat4{};
  bool full = true;
  for (int i = 1; i <= kTraits; ++i) {
    double d = a[i][i];
    for (int k = 1; k < i; ++k) d -= l[i][k] * l[i][k];
    if (!(d > tolerance * a[i][i]) || !(d > 0.0)) {
      full = false;
      continue;
    }
    l[i][i] = std::sqrt(d);
    for (int j = i + 1; j <= kTraits; ++j) {
      double s = a[j][i];
      for (int k = 1; k < i; ++k) s -= l[j][k] * l[i][k];
      l[j][i] = s / l[i][i];
    }
  }
  return full;
}

// L x for a lower triangular L.
rnd::Vec4 lower_times(const rnd::Mat4& l, const rnd::Vec4& x) {
  rnd::Vec4 y{};
  for (int i = 1; i <= kTraits; ++i) {
    double s = 0.0;
    for (int j = 1; j <= i; ++j) s += l[i][j] * x[j];
    y[i] = s;
  }
  return y;
}

// L^-1 x by forward substitution.
rnd::Vec4 lower_solve(const rnd::Mat4& l, const rnd::Vec4& x) {
  rnd::Vec4 y{};
  for (int i = 1; i <= kTraits; ++i) {
    double s = x[i];
    for (int j = 1; j < i; ++j) s -= l[i][j] * y[j];
    y[i] = s / l[i][i];
  }
  return y;
}

// The sums over the QTL of counts x effects, founder by founder, without the center.
std::vector<rnd::Vec4> founder_sums(const std::vector<rnd::Vec4>& effect,
                                    std::span<const std::uint8_t> counts) {
  const std::size_t q = effect.size();
  const std::size_t n = q == 0 ? 0 : counts.size() / q;
  std::vector<rnd::Vec4> sums(n);
  QtlEffects raw{effect, {}};
  for (std::size_t f = 0; f < n; ++f) sums[f] = raw.value(counts.subspan(f * q, q));
  return sums;
}

rnd::Vec4 mean_of(const std::vector<rnd::Vec4>& v) {
  rnd::Vec4 m{};
  for (int t = 1; t <= kTraits; ++t) {
    double s = 0.0;
    for (const rnd::Vec4& x : v) s += x[t];
    m[t] = s / static_cast<double>(v.size());
  }
  return m;
}

rnd::Mat4 covariance_of(const std::vector<rnd::Vec4>& v, const rnd::Vec4& mean) {
  rnd::Mat4 c{};
  for (int i = 1; i <= kTraits; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (const rnd::Vec4& x : v) s += (x[i] - mean[i]) * (x[j] - mean[j]);
      c[i][j] = c[j][i] = s / static_cast<double>(v.size());
    }
  return c;
}

// Relative size of a pivot below which the founders' QTL values are taken not to vary
// independently in four directions.
constexpr double kSingularPivot = 1e-10;

}  // namespace

rnd::Vec4 QtlEffects::value(std::span<const std::uint8_t> counts) const {
  rnd::Vec4 v{};
  for (int t = 1; t <= kTraits; ++t) {
    double s = 0.0;
    for (std::size_t k = 0; k < effect.size(); ++k) s += counts[k] * effect[k][t];
    v[t] = s - center[t];
  }
  return v;
}

std::vector<rnd::Vec4> draw_effects(const rnd::Mat4& vg, int qtl, Stream& stream) {
  rnd::Mat4 l{};
  cholesky(vg, l, 0.0);
  std::vector<rnd::Vec4> effects(static_cast<std::size_t>(qtl));
  for (rnd::Vec4& e : effects) {
    rnd::Vec4 z{};
    for (int t = 1; t <= kTraits; ++t) z[t] = stream.normal();
    e = lower_times(l, z);
  }
  return effects;
}

std::optional<QtlEffects> scale_effects(const std::vector<rnd::Vec4>& drawn,
                                        std::span<const std::uint8_t> counts,
                                        const rnd::Mat4& target) {
  const std::vector<rnd::Vec4> sums = founder_sums(drawn, counts);
  if (sums.empty()) return std::nullopt;
  const rnd::Mat4 c = covariance_of(sums, mean_of(sums));
  rnd::Mat4 lc{}, ls{};
  if (!cholesky(c, lc, kSingularPivot)) return std::nullopt;
  cholesky(target, ls, 0.0);
  QtlEffects scaled;
  for (const rnd::Vec4& b : drawn) scaled.effect.push_back(lower_times(ls, lower_solve(lc, b)));
  scaled.center = mean_of(founder_sums(scaled.effect, counts));
  return scaled;
}

rnd::Mat4 founder_covariance(const QtlEffects& effects, std::span<const std::uint8_t> counts) {
  const std::vector<rnd::Vec4> sums = founder_sums(effects.effect, counts);
  return covariance_of(sums, effects.center);
}

}  // namespace genome
