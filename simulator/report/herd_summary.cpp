// The averages of a group are over the cows added: the records' over the cows that have a
// complete record, the breeding values' over all of them. Traits 2 to 4 come back from the
// hundredths the run holds them in only once averaged.
#include "simulator/report/herd_summary.h"

namespace report {

void GroupSummary::add(const herd::Database& db, int c, int last) {
  for (int t = 1; t <= setup::kTraits; ++t) solutions[t] += db.sol.get(c, setup::trait(t));
  cows += 1;
  if (last > 0) {
    for (int t = 1; t <= setup::kTraits; ++t) records[t] += db.rec.get(last, herd::rec_trait(t));
    recorded += 1;
  }
}

void GroupSummary::average() {
  for (int t = 1; t <= setup::kTraits; ++t) {
    records[t] = recorded != 0 ? records[t] / recorded : 0;
    solutions[t] = cows != 0 ? solutions[t] / cows : 0;
    // Traits 2-4 back from hundredths.
    if (t >= setup::kFat) {
      records[t] = records[t] / 100;
      solutions[t] = solutions[t] / 100;
    }
  }
}

void HerdSummary::add(const herd::Database& db, int c, int last) {
  const int parity = db.dat.get(c, herd::kParity);
  all.add(db, c, last);
  if (parity == 0) heifers.add(db, c, last);
  if (parity > 0) cows.add(db, c, last);
  gene1_copies += setup::allele1_copies(db.dat.get(c, herd::kGene1));
  gene2_copies += setup::allele1_copies(db.dat.get(c, herd::kGene2));
  inbreeding += db.sim.get(c, herd::kDiagA) - 1;
}

void HerdSummary::average() {
  all.average();
  heifers.average();
  cows.average();
}

}  // namespace report
