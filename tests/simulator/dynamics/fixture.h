// Small fixtures shared by the herd dynamics tests: a run context with plain parameters, and
// stream arithmetic to count the uniforms a routine draws.
#pragma once

#include <functional>

#include "simulator/herd/database.h"
#include "simulator/random/random.h"
#include "simulator/setup/context.h"

namespace dyntest {

// The stream state after `count` uniforms from `seed`.
inline double advanced(double seed, int count) {
  for (int i = 0; i < count; ++i) rnd::unif(seed);
  return seed;
}

// The uniform drawn at position `k` (1 = the next one) from `seed`.
inline double uniform_at(double seed, int k) {
  double u = 0;
  for (int i = 0; i < k; ++i) u = rnd::unif(seed);
  return u;
}

// The first stream state from 1 upward whose uniforms satisfy `ok`.
inline double find_seed(const std::function<bool(double)>& ok) {
  for (double s = 1;; ++s)
    if (ok(s)) return s;
}

inline rnd::Mat4 diagonal(double v1, double v2, double v3, double v4) {
  rnd::Mat4 m{};
  m[1][1] = v1;
  m[2][2] = v2;
  m[3][3] = v3;
  m[4][4] = v4;
  return m;
}

// A first-run context for two herds and three AI sires; the temporary environment is so small
// that records carry the model's fixed parts to well below one unit.
inline setup::Context small_context() {
  setup::Context ctx;
  setup::Params& p = ctx.par;
  p.acyear = 2016;
  p.iyear = 1;
  p.nherds = 2;
  p.nsire0 = 3;
  p.ncowh = 4;
  p.nheifh = 1;
  p.cr1 = 0.5;
  p.cr2 = 0.5;
  p.cr3 = 0.5;
  p.cmort = 0.1;
  p.wlam = 0.0005;
  p.wrho = 2.0;
  p.fkcn = 0.5;
  p.fblg = 0.5;
  p.bmean = {0, 7000, 400, 330, 250};
  p.vg = diagonal(1e-12, 1e-12, 1e-12, 1e-12);
  p.vpc = p.vg;
  p.vph = p.vg;
  p.vth = p.vg;
  p.vtc = p.vg;
  ctx.first_run = true;
  ctx.iyear = 1;
  ctx.vdate = 13394;  // 1 September 2016
  ctx.vdoy = 244;
  ctx.seed = 12345;
  return ctx;
}

// A covariance matrix from standard deviations and correlations (lower triangle given).
inline rnd::Mat4 covariance(const rnd::Vec4& sd, const rnd::Mat4& corr) {
  rnd::Mat4 m{};
  for (int i = 1; i <= setup::kTraits; ++i)
    for (int j = 1; j <= setup::kTraits; ++j) {
      const double r = i == j ? 1.0 : i > j ? corr[i][j] : corr[j][i];
      m[i][j] = r * sd[i] * sd[j];
    }
  return m;
}

// A first-run context with dairy-like parameters (traits 2 to 4 in hundredths).
inline setup::Context class_context(int nherds, int nsire0, int ncowh, int nheifh) {
  setup::Context ctx = small_context();
  setup::Params& p = ctx.par;
  p.nherds = nherds;
  p.nsire0 = nsire0;
  p.ncowh = ncowh;
  p.nheifh = nheifh;
  p.cr1 = 0.5;
  p.cr2 = 0.6;
  p.cr3 = 0.6;
  p.cmort = 0.08;
  p.wlam = 0.0005;
  p.wrho = 2.0;
  p.fkcn = 0.3;
  p.fblg = 0.6;
  p.bmean = {0, 7500, 400, 330, 300};
  rnd::Mat4 corr{};
  corr[2][1] = -0.3;
  corr[3][1] = -0.2;
  corr[4][1] = 0.1;
  corr[3][2] = 0.6;
  p.vg = covariance({0, 600, 18, 10, 40}, corr);
  p.vpc = diagonal(400.0 * 400, 8.0 * 8, 5.0 * 5, 30.0 * 30);
  p.vph = diagonal(500.0 * 500, 10.0 * 10, 6.0 * 6, 30.0 * 30);
  p.vth = diagonal(300.0 * 300, 6.0 * 6, 4.0 * 4, 20.0 * 20);
  p.vtc = diagonal(700.0 * 700, 25.0 * 25, 12.0 * 12, 80.0 * 80);
  p.emk[1] = {0, 100, 5, 3, 0};
  p.emk[2] = {0, -50, 2, 4, -10};
  ctx.seed = 4711;
  return ctx;
}

}  // namespace dyntest
