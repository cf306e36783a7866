// Genetic trend of each herd, year by year. Besides the cows' average production and average
// transmitting abilities, a line gives the herd's genetic level: the average PTA corrected for
// the expected inbreeding depression (mean F times the depression per unit of F) and for the
// two marker genes (allele-1 frequency times the effect of an allele), each halved like a PTA.
#include "simulator/report/trend_file.h"

#include "simulator/setup/traits.h"

namespace report {

common::TrendLine trend_line(const HerdSummary& s, const setup::Params& par, int h) {
  using namespace common;  // the line's columns
  TrendLine v;
  // The herd number goes through single precision, as the file has always held it.
  v[kTrendHerd] = static_cast<double>(static_cast<float>(h));
  const double n = s.all.cows;
  v[kTrendCows] = n;
  if (n <= 0) return v;

  const double milk = s.all.records[setup::kMilk];
  v[kTrendMilk] = milk;
  v[kTrendFat] = s.all.records[setup::kFat];
  v[kTrendFatYield] = s.all.records[setup::kFat] / 100 * milk;
  v[kTrendProt] = s.all.records[setup::kProtein];
  v[kTrendProtYield] = s.all.records[setup::kProtein] / 100 * milk;
  v[kTrendScc] = s.all.records[setup::kScc];
  const double fm = s.inbreeding / n;
  const double p1 = s.gene1_copies / (n + n);
  const double p2 = s.gene2_copies / (n + n);
  for (int t = 1; t <= setup::kTraits; ++t) {
    // The averages of the summary are already back from hundredths: half of them is the PTA.
    const double pta = s.all.solutions[t] / 2;
    // Depression and marker effects of traits 2-4 are held in hundredths.
    const double half = t == 1 ? 2 : 200;
    v[trend_pta(t)] = pta;
    v[trend_level(t)] =
        pta - fm * par.inbdep[t] / half + p1 * par.emk[1][t] / half + p2 * par.emk[2][t] / half;
  }
  v[kTrendAllele1Gene1] = p1 * 100;
  v[kTrendAllele2Gene1] = 100 - v[kTrendAllele1Gene1];
  v[kTrendAllele1Gene2] = p2 * 100;
  v[kTrendAllele2Gene2] = 100 - v[kTrendAllele1Gene2];
  v[kTrendInbreeding] = fm * 100;
  return v;
}

}  // namespace report
