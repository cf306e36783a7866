// Reliabilities by the usual approximation of a breeding organisation that does not invert its
// mixed-model equations: the own records of an animal count as n repeated measurements of a
// trait with heritability h2 and repeatability r, its recorded daughters as a progeny test of
// nd daughters with m records each, and the two are combined with the parent average, from
// which the animal's own contribution to its parents' reliabilities is first taken out.
//
// The approximation credits an AI sire with recorded daughters with 10 own records on top of
// his progeny test, which counts his daughters' information twice: with many daughters and a
// high heritability the formula exceeds 1. Each stored reliability is therefore held at 0.99
// at most, before the animal's progeny use it or the reports print it.
//
// The own-record and progeny terms are the classical squared accuracies of selection on the mean
// of n repeated records, n h2 / (1 + (n - 1) r), and of a progeny test of nd offspring, each
// with the heritability of the mean of its m records, h2m = m h2 / (1 + (m - 1) r):
// nd h2m / (4 + (nd - 1) h2m). See Falconer, D. S. and Mackay, T. F. C. (1996). Introduction to
// Quantitative Genetics, 4th ed. Longman, Harlow. Their combination with each other and with the
// parent average is the approximation described above; no published source is cited for it.
#include "simulator/genetics/reliability.h"

#include <algorithm>

#include "simulator/setup/traits.h"

namespace genetics {

double reliability(int own, int progeny, int progeny_records, std::optional<double> rel_sire,
                   std::optional<double> rel_dam, double h2milk, double repmilk) {
  const double n = own;
  const double r_own = own > 0 ? n * h2milk / (1.0 + (n - 1.0) * repmilk) : 0.0;

  double m = 1.0;  // complete records per recorded daughter
  if (progeny > 0 && progeny_records > 0) m = static_cast<double>(progeny_records) / progeny;
  if (m < 1.0) m = 1.0;
  const double nd = progeny;
  const double r_prog =
      progeny > 0 ? m * h2milk * nd / (4.0 + 4.0 * (m - 1.0) * repmilk + (nd - 1.0) * m * h2milk)
                  : 0.0;

  const double r_c = (r_own + 0.5 * r_prog - 0.25 * r_own * r_prog) / (1.0 - 0.25 * r_own * r_prog);

  double r_pa = 0.0;
  if (rel_sire) {
    auto g = [r_c](double x) { return (x - 0.25 * r_c) / (1.0 + 0.25 * x * r_c - 0.5 * r_c); };
    r_pa = 0.25 * (g(*rel_sire) + (rel_dam ? g(*rel_dam) : 0.0));
  }
  return (r_c + r_pa - 2.0 * r_c * r_pa) / (1.0 - r_c * r_pa);
}

void compute_reliabilities(herd::Database& db, const setup::Params& par) {
  const int nanim = db.nanim;
  db.rr.zero_rows(1, nanim);

  // Complete records of each animal, of its recorded progeny, and the number of those progeny;
  // the records are sorted by cow, so each recorded daughter counts once per parent. A cow
  // without a known sire adds only to her own count.
  int prev = 0;
  for (int r = 1; r <= db.nrec; ++r) {
    if (db.rec.get(r, herd::kRecComplete) == 0) continue;
    const int c = db.rec.get(r, herd::kRecCow);
    ++db.rr(c, herd::kOwnRecords);
    const int s = db.dat.get(c, herd::kSire);
    if (s == 0) continue;
    const int d = db.dat.get(c, herd::kDam);
    ++db.rr(s, herd::kProgenyRecords);
    if (d > 0) ++db.rr(d, herd::kProgenyRecords);
    if (c != prev) {
      ++db.rr(s, herd::kRecordedProgeny);
      if (d > 0) ++db.rr(d, herd::kRecordedProgeny);
      prev = c;
    }
  }

  if (nanim > 0) db.rel.reserve_rows(nanim);
  for (int i = 1; i <= nanim; ++i) {
    // An AI sire (no permanent environment of his own) with recorded daughters.
    if (db.rr.get(i, herd::kRecordedProgeny) > 0 && db.sim.get(i, herd::pe(setup::kMilk)) == 0.0)
      db.rr(i, herd::kOwnRecords) = 10;
    const int s = db.dat.get(i, herd::kSire);
    const int d = db.dat.get(i, herd::kDam);
    std::optional<double> rel_sire, rel_dam;
    if (s > 0) rel_sire = db.rel.get(s, herd::kReliability);
    if (d > 0) rel_dam = db.rel.get(d, herd::kReliability);
    db.rel(i, herd::kReliability) =
        std::min(reliability(db.rr.get(i, herd::kOwnRecords), db.rr.get(i, herd::kRecordedProgeny),
                             db.rr.get(i, herd::kProgenyRecords), rel_sire, rel_dam, par.h2milk,
                             par.repmilk),
                 kMaxReliability);
  }
}

}  // namespace genetics
