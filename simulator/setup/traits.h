// The four traits of the simulation and their units, and the genotype codes of the two marker
// genes: the vocabulary that the evaluation, the state files and every report share.
//
// Inside a run traits 2 to 4 (fat %, protein %, SC) are held in hundredths, so a solution of
// the evaluation becomes a predicted transmitting ability (PTA, half the breeding value) by
// dividing by 2 for milk and by 200 for the others. Halving is exact in binary floating point,
// so pta(s, t) / 2 gives the same bits as dividing the solution by 4 or 400 at once.
#pragma once

namespace setup {

inline constexpr int kTraits = 4;

// Trait numbers as the tables' columns count them.
enum Trait : int { kMilk = 1, kFat = 2, kProtein = 3, kScc = 4 };
// Trait number t (1..kTraits) as a Trait, for loops over the traits.
constexpr Trait trait(int t) {
  return static_cast<Trait>(t);
}

// An animal's PTA for `trait` in the reports' units (kg, %, SC) from its solution.
inline double pta(double solution, int trait) {
  return trait == kMilk ? solution / 2 : solution / 200;
}

// The PTA of a calf expected from its parents, from the sum of their solutions.
inline double parent_average_pta(double sire_solution, double dam_solution, int trait) {
  return pta(sire_solution + dam_solution, trait) / 2;
}

// Copies of allele 1 in a marker genotype code: 1 = two copies, 2 = one, 3 = none.
constexpr int allele1_copies(int genotype) {
  return genotype == 1 ? 2 : genotype == 2 ? 1 : 0;
}

}  // namespace setup
