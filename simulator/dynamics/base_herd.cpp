// Base herd generation. Every herd gets a permanent effect and two years of herd-year effects;
// the AI sires and the base cows get breeding values from the additive genetic covariance. A
// herd's females have the ages of a herd in equilibrium under the productive-life curve and
// are born on random days of their birth years. The youngest females are daughters of the
// herd's oldest cows by random AI sires: parent average plus Mendelian sampling with half the
// genetic covariance. The first half of the AI sires take the values of base cows that are
// above zero in all four traits, and sire 1 keeps the best such milk value afterwards, so the
// AI sires are a selected group. Each female then lives her reproductive past from one year
// of age to the virtual date: breeding cycles, and a calving with its record and calf for
// every pregnancy that ended before that date; every base female ends pregnant.
#include "simulator/dynamics/base_herd.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/layouts.h"
#include "simulator/dynamics/calving.h"
#include "simulator/dynamics/reproduction.h"
#include "simulator/dynamics/true_values.h"
#include "simulator/random/random.h"
#include "simulator/setup/limits.h"
#include "simulator/setup/traits.h"

namespace dynamics {

namespace {

using namespace herd;

// A female's age class, exit age class and birth date before the herd is put in birth order.
struct Female {
  int r = 0;
  int s = 0;
  int birth = 0;
};

bool all_positive(const rnd::Vec4& x) {
  return x[1] > 0 && x[2] > 0 && x[3] > 0 && x[4] > 0;
}

// Age classes of a herd in equilibrium: a pair whose exit class follows the age class at once
// is drawn again; a female leaving in her own class is made a heifer born three years before
// the current calendar year, with a fresh exit class.
std::vector<Female> herd_ages(setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  std::vector<Female> females(p.ncowh);
  for (Female& f : females) {
    int r = 0;
    int s = 0;
    int draws = 0;
    do {
      if (++draws > setup::kMaxLifeDraws)
        common::stop(
            std::string(common::kParamFile) + ", lines 34-35: no productive life was kept in " +
            std::to_string(setup::kMaxLifeDraws) +
            " draws for a female of the base herd; the Weibull scale and shape of productive life "
            "leave almost every female in the herd for one productive year only");
      rnd::surv(p.wrho, p.wlam, r, s, ctx.seed);
      if (r == s) {
        rnd::surv1(p.wrho, p.wlam, 0, s, ctx.seed);
        r = -1;
      }
    } while (s - r == 1);
    f.r = r;
    f.s = s;
    f.birth = setup::ageint(p.acyear, ctx.iyear, r + 4, ctx.seed) + ctx.vdoy;
  }
  // Oldest first; females born on the same day keep their order.
  std::stable_sort(females.begin(), females.end(),
                   [](const Female& a, const Female& b) { return a.birth < b.birth; });
  return females;
}

// The animal rows of the base population are known in advance: allocate them at once. The
// limits of PARAM.TXT keep them far within the table, so more is a fault of the program.
void reserve_base_rows(Database& db, const setup::Params& p) {
  const long long rows =
      static_cast<long long>(p.nsire0) + static_cast<long long>(p.nherds) * p.ncowh;
  if (rows > db.dat.capacity())
    common::internal_error("the " + db.dat.name() + " would need " + std::to_string(rows) +
                           " rows for the base population, beyond its capacity of " +
                           std::to_string(db.dat.capacity()) + " rows");
  db.dat.reserve_rows(static_cast<int>(rows));
  db.sim.reserve_rows(static_cast<int>(rows));
}

// The herd effects, then the herd-years of the first run's two years.
void draw_herd_effects(Database& db, setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  const herd::EffectRows effects{p.nherds};
  for (int h = 1; h <= p.nherds; ++h) {
    const rnd::Vec4 x = rnd::mvn(p.vph, ctx.seed);
    for (int t = 1; t <= setup::kTraits; ++t) db.sist(effects.herd(h), setup::trait(t)) = x[t];
  }
  for (int y = 1; y <= 2; ++y)
    for (int h = 1; h <= p.nherds; ++h) {
      const rnd::Vec4 x = rnd::mvn(p.vth, ctx.seed);
      for (int t = 1; t <= setup::kTraits; ++t)
        db.sist(effects.herd_year(y, h), setup::trait(t)) = x[t];
    }
}

// The nsire0 AI sires of the base population: animal rows 1 to nsire0 and the sire list.
void make_ai_sires(Database& db, setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  const rnd::Mat4 vg = drawn_matrix(db, p);
  for (int i = 1; i <= p.nsire0; ++i) {
    if (db.genome) db.genome->set_animal(i, db.genome->take_founder(), {});
    set_true_values(db, i, rnd::mvn(vg, ctx.seed));
    db.dat(i, kHerd) = 0;
    db.dat(i, kId) = common::base_ai_sire_id(i);
    db.dat(i, kIdCopy) = common::base_ai_sire_id(i);
    db.dat(i, kGene1) = hardy_weinberg(p.fkcn, ctx.seed);
    db.dat(i, kGene2) = hardy_weinberg(p.fblg, ctx.seed);
    db.bu(i, kBuHerd) = 0;
    db.bu(i, kBuId) = db.dat(i, kId);
    db.bu(i, kBuRow) = i;
    db.bu(i, kBuDam) = 0;
    db.bu(i, kBuGene1) = db.dat(i, kGene1);
    db.bu(i, kBuGene2) = db.dat(i, kGene2);
  }
}

// What the making of the females shares across the herds.
struct BaseFemales {
  int base_cows = 0;    // the first base_cows females of a herd; the others are young daughters
  int next_sire = 1;    // the next AI sire to take a base cow's values; runs across all herds
  rnd::Mat4 vg{};       // the breeding values' (a genomic class: polygenic values') covariance
  rnd::Mat4 half_vg{};  // Mendelian sampling: half of it
  double sd_milk_half = 0.0;  // half the genetic standard deviation of milk
};

// Base cow n (place i of her herd): for the first nheifh cows, a random AI sire for the daughter
// whose dam she is; her breeding values, which the first half of the AI sires take when they are
// above zero in all four traits, and sire 1 afterwards when they beat its milk value.
void base_cow_values(Database& db, setup::Context& ctx, int n, int i, BaseFemales& s) {
  const setup::Params& p = ctx.par;
  const int nsire0 = p.nsire0;
  // The first nheifh cows are the dams of the last nheifh females, in the same order.
  if (i <= p.nheifh) {
    const double u = rnd::unif(ctx.seed);
    db.dat(n + s.base_cows, kSire) = static_cast<int>(nsire0 * u) + 1;
    db.dat(n + s.base_cows, kDam) = n;
  }
  if (db.genome) db.genome->set_animal(n, db.genome->take_founder(), {});
  set_true_values(db, n, rnd::mvn(s.vg, ctx.seed));
  const rnd::Vec4 x = true_values(db, n);
  if (all_positive(x) && s.next_sire <= nsire0 / 2) {
    exchange_true_values(db, s.next_sire, n);
    ++s.next_sire;
  } else if (s.next_sire > nsire0 / 3 && all_positive(x) && x[1] > s.sd_milk_half &&
             x[1] > db.sim.get(1, tbv(setup::kMilk))) {
    exchange_true_values(db, 1, n);
  }
}

// Young daughter n (place i of her herd): half of them exchange dams with the female two places
// further; her breeding values are her parents' average plus Mendelian sampling.
void daughter_values(Database& db, setup::Context& ctx, int n, int i, const BaseFemales& s) {
  if (i <= ctx.par.ncowh - 2) {
    const double u = rnd::unif(ctx.seed);
    if (u > 0.5) {
      // This female and the one two positions further exchange dams.
      const int dam = db.dat.get(n, kDam);
      db.dat(n, kDam) = db.dat.get(n + 2, kDam);
      db.dat(n + 2, kDam) = dam;
    }
  }
  const rnd::Vec4 x = rnd::mvn(s.half_vg, ctx.seed);
  const int sire = db.dat.get(n, kSire);
  const int dam = db.dat.get(n, kDam);
  if (db.genome)
    db.genome->set_animal(
        n, db.genome->offspring(db.genome->animal_genome(sire), db.genome->animal_genome(dam)), {});
  const rnd::Vec4 ps = drawn_values(db, sire), pd = drawn_values(db, dam);
  rnd::Vec4 v{};
  for (int t = 1; t <= setup::kTraits; ++t) v[t] = x[t] + (ps[t] + pd[t]) / 2;
  set_true_values(db, n, v);
}

// The marker genotypes of female n: drawn from the allele frequencies for a base cow,
// inherited from her parents for a young daughter.
void female_genes(Database& db, setup::Context& ctx, int n, bool base_cow) {
  const setup::Params& p = ctx.par;
  if (base_cow) {
    db.dat(n, kSire) = 0;
    db.dat(n, kDam) = 0;
    db.dat(n, kGene1) = hardy_weinberg(p.fkcn, ctx.seed);
    db.dat(n, kGene2) = hardy_weinberg(p.fblg, ctx.seed);
  } else {
    const int sire = db.dat.get(n, kSire);
    const int dam = db.dat.get(n, kDam);
    db.dat(n, kGene1) = rnd::marker(db.dat.get(sire, kGene1), db.dat.get(dam, kGene1), ctx.seed);
    db.dat(n, kGene2) = rnd::marker(db.dat.get(sire, kGene2), db.dat.get(dam, kGene2), ctx.seed);
  }
}

// Female i of herd h, the next animal row, with age f: her genetic values, her permanent
// environment, her genes, then her reproductive past up to the virtual date; she joins the
// herd's cow index.
void make_female(Database& db, setup::Context& ctx, int h, int i, const Female& f, BaseFemales& s) {
  const int n = ++db.nanim;
  const bool base_cow = i <= s.base_cows;
  if (base_cow) {
    base_cow_values(db, ctx, n, i, s);
  } else {
    daughter_values(db, ctx, n, i, s);
  }
  const rnd::Vec4 pe = rnd::mvn(ctx.par.vpc, ctx.seed);
  for (int t = 1; t <= setup::kTraits; ++t) db.sim(n, herd::pe(t)) = pe[t];

  db.dat(n, kHerd) = h;
  db.dat(n, kId) = i;
  db.dat(n, kIdCopy) = i;
  db.dat(n, kParity) = f.r;
  db.dat(n, kExitParity) = f.s;
  female_genes(db, ctx, n, base_cow);
  db.dat(n, kPeLevel) = 0;
  db.dat(n, kBirth) = f.birth;
  db.dat(n, kLastEvent) = f.birth + kBreedingAgeDays;

  while (first_run_cycle(db, ctx, n)) calve(db, ctx, n, h);

  herd::HerdCows::list(db, h, n);
  db.dat(n, kParity) += 1;
}

}  // namespace

int hardy_weinberg(double f, double& seed) {
  const double u = rnd::unif(seed);
  if (f * f > u) return 1;
  if (1 - (1 - f) * (1 - f) > u) return 2;
  return 3;
}

void generate_base_population(Database& db, setup::Context& ctx) {
  const setup::Params& p = ctx.par;
  db.nsire = p.nsire0;
  reserve_base_rows(db, p);
  // A genomic class's genome: its founders are the AI sires and the base cows.
  if (ctx.genome)
    db.genome = genome::ClassGenome::build(*ctx.genome, p.vg,
                                           p.nsire0 + p.nherds * (p.ncowh - p.nheifh), p.seed0);
  draw_herd_effects(db, ctx);
  make_ai_sires(db, ctx);

  db.nanim = p.nsire0;
  db.calf1_appended = 0;
  db.calf2_appended = 0;
  BaseFemales s;
  s.base_cows = p.ncowh - p.nheifh;
  s.vg = drawn_matrix(db, p);
  for (int i = 1; i <= setup::kTraits; ++i)
    for (int j = 1; j <= setup::kTraits; ++j) s.half_vg[i][j] = 0.5 * s.vg[i][j];
  s.sd_milk_half = std::pow(p.vg[1][1], 0.5) / 2;
  for (int h = 1; h <= p.nherds; ++h) {
    const std::vector<Female> females = herd_ages(ctx);
    for (int i = 1; i <= p.ncowh; ++i) make_female(db, ctx, h, i, females[i - 1], s);
  }
  db.nanim0 = db.nanim;
}

}  // namespace dynamics
