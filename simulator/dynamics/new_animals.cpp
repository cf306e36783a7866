// Genetic values of new animals. An animal's true breeding value is the average of its
// parents' plus a Mendelian-sampling deviate: the random half of each parent's genes that it
// received. The deviate's variance is half the additive genetic variance, reduced by the
// animal's own inbreeding F, since an inbred animal's two gene copies are partly identical.
// The values are drawn when the animal enters the animal table (a bull at promotion, a heifer
// at her first mating), not at its birth; a heifer also draws her permanent cow environment. In a
// genomic class the draw is the polygenic part, and the QTL value of the genome the animal got
// at birth completes its breeding values (true_values.h).
#include "simulator/dynamics/new_animals.h"

#include "simulator/dynamics/true_values.h"
#include "simulator/random/random.h"
#include "simulator/setup/traits.h"

namespace dynamics {

void draw_new_animal_values(herd::Database& db, setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  const rnd::Mat4 vg = drawn_matrix(db, p);
  const int first_heifer = db.nanim0 + db.nprom + 1;
  for (int t = db.nanim0 + 1; t <= db.nanim; ++t) {
    const double f = db.sim.get(t, herd::kDiagA) - 1.0;
    rnd::Mat4 m{};
    for (int i = 1; i <= setup::kTraits; ++i)
      for (int j = 1; j <= setup::kTraits; ++j) m[i][j] = vg[i][j] * 0.5 * (1.0 - f);
    const rnd::Vec4 x = rnd::mvn(m, ctx.seed);

    const int s = db.dat.get(t, herd::kSire), d = db.dat.get(t, herd::kDam);
    const rnd::Vec4 ps = drawn_values(db, s), pd = drawn_values(db, d);
    rnd::Vec4 v{};
    for (int j = 1; j <= setup::kTraits; ++j) {
      v[j] = x[j] + (ps[j] + pd[j]) / 2.0;
      db.sim(t, herd::pe(j)) = 0.0;
    }
    set_true_values(db, t, v);
    if (t >= first_heifer) {
      const rnd::Vec4 pe = rnd::mvn(p.vpc, ctx.seed);
      for (int j = 1; j <= setup::kTraits; ++j) db.sim(t, herd::pe(j)) = pe[j];
    }
  }
}

}  // namespace dynamics
