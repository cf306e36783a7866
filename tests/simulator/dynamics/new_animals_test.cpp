// True genetic values of the animals entered by the decision intake: parent average plus a
// Mendelian-sampling deviate shrunk by the animal's inbreeding; a heifer's permanent
// environment drawn after it.
#include "simulator/dynamics/new_animals.h"

#include <gtest/gtest.h>

#include "simulator/random/random.h"

namespace {

using herd::Database;

rnd::Mat4 matrix(double scale) {
  rnd::Mat4 m{};
  const double v[4][4] = {
      {400000, 300, 200, -100}, {300, 900, 400, 10}, {200, 400, 400, 5}, {-100, 10, 5, 2500}};
  for (int i = 1; i <= setup::kTraits; ++i)
    for (int j = 1; j <= setup::kTraits; ++j) m[i][j] = v[i - 1][j - 1] * scale;
  return m;
}

// Rows 1..4 are parents with distinct values (100 a + t + 0.25 in column t of row a); rows 5..
// are new: `nprom` promoted bulls, then heifers.
struct Fixture {
  Database db;
  setup::Context ctx;
  Fixture(int nnew, int nprom) {
    ctx.par.vg = matrix(1.0);
    ctx.par.vpc = matrix(0.3);
    ctx.seed = 987654.0;
    for (int a = 1; a <= 4; ++a)
      for (int t = 1; t <= 8; ++t) db.sim(a, herd::tbv(t)) = 100.0 * a + t + 0.25;
    db.nanim0 = 4;
    db.nprom = nprom;
    db.nanim = 4 + nnew;
  }
  void set_new(int row, int sire, int dam, double one_plus_f) {
    db.dat(row, herd::kSire) = sire;
    db.dat(row, herd::kDam) = dam;
    db.sim(row, herd::kDiagA) = one_plus_f;
    for (int t = 5; t <= 8; ++t) db.sim(row, herd::tbv(t)) = 77.0;  // must be replaced
  }
};

TEST(NewAnimalValues, ParentAveragePlusMendelianSamplingThenHeiferPermanentEnvironment) {
  // Row 5 a promoted bull of unrelated parents (F = 0), row 6 a heifer with F = 0.25 (as an
  // offspring of full sibs), row 7 a heifer without recorded parents and F = 0.3 (1 + F not a
  // round number).
  Fixture f(3, 1);
  f.set_new(5, 1, 2, 1.0);
  f.set_new(6, 3, 4, 1.25);
  f.set_new(7, 0, 0, 1.3);
  dynamics::draw_new_animal_values(f.db, f.ctx);

  // The expected values, drawn from a replay of the stream with the matrices built here.
  double seed = 987654.0;
  struct Want {
    int row, sire, dam;
    double f;
    bool heifer;
  };
  const Want wants[] = {{5, 1, 2, 0.0, false}, {6, 3, 4, 0.25, true}, {7, 0, 0, 1.3 - 1.0, true}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.row);
    rnd::Mat4 m{};
    for (int i = 1; i <= setup::kTraits; ++i)
      for (int j = 1; j <= setup::kTraits; ++j) m[i][j] = f.ctx.par.vg[i][j] * 0.5 * (1.0 - w.f);
    const rnd::Vec4 x = rnd::mvn(m, seed);
    for (int t = 1; t <= setup::kTraits; ++t) {
      const double pa =
          w.sire == 0 ? 0.0 : (100.0 * w.sire + t + 0.25 + 100.0 * w.dam + t + 0.25) / 2.0;
      EXPECT_EQ(f.db.sim(w.row, herd::tbv(t)), x[t] + pa) << t;
    }
    rnd::Vec4 pe{};
    if (w.heifer) pe = rnd::mvn(f.ctx.par.vpc, seed);
    for (int t = 1; t <= setup::kTraits; ++t) EXPECT_EQ(f.db.sim(w.row, herd::pe(t)), pe[t]) << t;
  }
  EXPECT_EQ(f.ctx.seed, seed);
  // Parents untouched.
  EXPECT_EQ(f.db.sim(1, herd::tbv(setup::kMilk)), 101.25);
}

TEST(NewAnimalValues, DrawCounts) {
  // A promoted bull draws 8 uniforms, a heifer 16, no new animal none.
  struct Case {
    int nnew, nprom, uniforms;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 8}, {1, 0, 16}, {3, 1, 8 + 16 + 16}, {2, 2, 16}};
  for (const Case& c : cases) {
    Fixture f(c.nnew, c.nprom);
    for (int r = 5; r <= 4 + c.nnew; ++r) f.set_new(r, 1, 2, 1.0);
    dynamics::draw_new_animal_values(f.db, f.ctx);
    double seed = 987654.0;
    for (int i = 0; i < c.uniforms; ++i) rnd::unif(seed);
    EXPECT_EQ(f.ctx.seed, seed) << c.nnew << " new, " << c.nprom << " promoted";
  }
}

}  // namespace
