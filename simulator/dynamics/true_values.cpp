/*
 * Stores true breeding values in the sim tbv columns. With a genome, the drawn part is kept as the
 * animal's polygenic value and the column holds its QTL value plus that part, so drawn_values and
 * true_values then differ.
 */
#include "simulator/dynamics/true_values.h"

#include "simulator/setup/traits.h"

namespace dynamics {

rnd::Mat4 drawn_matrix(const herd::Database& db, const setup::Params& p) {
  return db.genome ? db.genome->polygenic_matrix(p.vg) : p.vg;
}

rnd::Vec4 drawn_values(const herd::Database& db, int a) {
  if (db.genome) return db.genome->polygenic(a);
  return true_values(db, a);
}

void set_true_values(herd::Database& db, int a, const rnd::Vec4& x) {
  if (!db.genome) {
    for (int t = 1; t <= setup::kTraits; ++t) db.sim(a, herd::tbv(t)) = x[t];
    return;
  }
  // The animal must already have a genome. Each trait adds its QTL value to x, for example QTL 3.0
  // plus x 1.5 stores 4.5.
  const int g = db.genome->animal_genome(a);
  db.genome->set_animal(a, g, x);
  const rnd::Vec4 q = db.genome->qtl_value(g);
  for (int t = 1; t <= setup::kTraits; ++t) db.sim(a, herd::tbv(t)) = q[t] + x[t];
}

rnd::Vec4 true_values(const herd::Database& db, int a) {
  rnd::Vec4 v{};
  for (int t = 1; t <= setup::kTraits; ++t) v[t] = db.sim.get(a, herd::tbv(t));
  return v;
}

void exchange_true_values(herd::Database& db, int a, int b) {
  for (int t = 1; t <= setup::kTraits; ++t) {
    const double va = db.sim.get(a, herd::tbv(t));
    db.sim(a, herd::tbv(t)) = db.sim.get(b, herd::tbv(t));
    db.sim(b, herd::tbv(t)) = va;
  }
  // The genomes are swapped as well, so that each column still equals its animal's QTL value plus
  // its polygenic value.
  if (db.genome) db.genome->exchange_animals(a, b);
}

}  // namespace dynamics
