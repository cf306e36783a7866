// The genetic evaluation written the slow, obvious way: every herd, herd-year and
// permanent-environment equation rescans the whole record table, and every animal's progeny are
// found by scanning all later rows. The fast evaluation must give the same iterates bit for bit.
//
// Choices shared with the fast version: an unknown parent's solution is read as 0; a zero
// permanent-environment variance holds that trait's permanent solutions at exactly 0; a record
// whose cow has not been given her level in this run reads a permanent solution of 0.
#pragma once

#include <ostream>
#include <vector>

#include "common/freeform.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace reference {

// Solves the model by Gauss-Seidel: each pass updates herd, herd-year, permanent-environment and
// animal solutions in place, in that order. Each equation reads the newest values of the others.
// Returns the number of passes.
inline int evaluate(herd::Database& db, const setup::Context& ctx, std::ostream& console) {
  const setup::Params& par = ctx.par;
  const int nanim = db.nanim, nherds = par.nherds, nrec = db.nrec;
  // Herd rows and herd-year rows of years 1 .. iyear + 1 together. Example: nanim 700, nherds 3,
  // iyear 1 gives herds at 701..703, year 1 at 704..706, year 2 at 707..709, and fix 709.
  const int nhy = (ctx.iyear + 2) * nherds;
  const int fix = nanim + nhy;

  int npe = 0;
  // A cow whose complete records are split by another cow's records gets one level for each run.
  for (int r = 1, prev = 0; r <= nrec; ++r)
    if (db.rec.get(r, herd::kRecComplete) == 1 && db.rec.get(r, herd::kRecCow) != prev) {
      ++npe;
      prev = db.rec.get(r, herd::kRecCow);
    }
  for (int r = 1; r <= nanim + npe + nhy + 3; ++r)
    for (int t = 1; t <= setup::kTraits; ++t) db.sol(r, setup::trait(t)) = 0.0;
  // The inbreeding and two marker solutions are seeded from parameters and never re-solved by the
  // loop.
  for (int t = 1; t <= setup::kTraits; ++t) {
    db.sol(fix + 1, setup::trait(t)) = par.inbdep[t];
    db.sol(fix + 2, setup::trait(t)) = par.emk[1][t];
    db.sol(fix + 3, setup::trait(t)) = par.emk[2][t];
  }

  std::vector<int> level(nanim + 1, 0);  // given by the permanent-environment walk of this run
  // Maps a genotype code to a copy count: 1 gives 2, 2 gives 1, any other code gives 0.
  auto copies = [](int g) { return g == 1 ? 2 : g == 2 ? 1 : 0; };
  enum { kHerd, kYear, kPe, kAnimal };
  // A record's value with every solution taken off except the one named by `solving`. The
  // inbreeding term scales with diagonal minus 1, and each marker term with its copy count.
  auto adjusted = [&](int r, int t, int solving) {
    const int c = db.rec.get(r, herd::kRecCow), h = db.rec.get(r, herd::kRecHerd),
              y = db.rec.get(r, herd::kRecYear);
    double v = db.rec.get(r, herd::rec_trait(t));
    if (solving != kHerd) v -= db.sol(nanim + h, setup::trait(t));
    if (solving != kYear) v -= db.sol(nanim + nherds + (y - 1) * nherds + h, setup::trait(t));
    if (solving != kPe) v -= level[c] > 0 ? db.sol(fix + 3 + level[c], setup::trait(t)) : 0.0;
    if (solving != kAnimal) v -= db.sol(c, setup::trait(t));
    v += db.sol(fix + 1, setup::trait(t)) * (db.sim(c, herd::kDiagA) - 1);
    v -= db.sol(fix + 2, setup::trait(t)) * copies(db.dat(c, herd::kGene1));
    v -= db.sol(fix + 3, setup::trait(t)) * copies(db.dat(c, herd::kGene2));
    return v;
  };

  double conv = 10.0;
  int count = 0;
  // conv is reset to the largest twice (old minus new) milk solution of this pass.
  while (conv > 0.001f) {
    conv = 0;
    count = count + 1;
    console << common::FreeLine().add(count).str() << '\n';
    for (int h = 1; h <= nherds; ++h)
      for (int t = 1; t <= setup::kTraits; ++t) {
        double sum = 0;
        int n = 0;
        for (int r = 1; r <= nrec; ++r)
          if (db.rec.get(r, herd::kRecComplete) == 1 && db.rec.get(r, herd::kRecHerd) == h) {
            sum += adjusted(r, t, kHerd);
            ++n;
          }
        // A herd's solution is the plain mean of its adjusted complete records, or 0 with none.
        db.sol(nanim + h, setup::trait(t)) = n > 0 ? sum / n : 0.0;
      }
    for (int y = 1; y <= ctx.iyear + 1; ++y)
      for (int h = 1; h <= nherds; ++h)
        for (int t = 1; t <= setup::kTraits; ++t) {
          double sum = 0;
          int n = 0;
          for (int r = 1; r <= nrec; ++r)
            if (db.rec.get(r, herd::kRecComplete) == 1 && db.rec.get(r, herd::kRecYear) == y &&
                db.rec.get(r, herd::kRecHerd) == h) {
              sum += adjusted(r, t, kYear);
              ++n;
            }
          // Year 1 stays at 0 so the herd solutions absorb the first year.
          db.sol(nanim + nherds + (y - 1) * nherds + h, setup::trait(t)) =
              (y == 1 || n == 0) ? 0.0 : sum / n;
        }
    for (int p = 1; p <= npe; ++p) {
      double sum[5] = {0, 0, 0, 0, 0};
      int n = 0;
      for (int r = 1, seen = 0, prev = 0; r <= nrec; ++r) {
        if (db.rec.get(r, herd::kRecComplete) != 1) continue;
        const int c = db.rec.get(r, herd::kRecCow);
        if (c != prev) {
          ++seen;
          prev = c;
        }
        if (seen == p) {
          // If a cow has several runs, level[c] ends on her last run's level, and later records
          // read that.
          level[c] = p;
          db.dat(c, herd::kPeLevel) = p;
          for (int t = 1; t <= setup::kTraits; ++t) sum[t] += adjusted(r, t, kPe);
          ++n;
        }
      }
      for (int t = 1; t <= setup::kTraits; ++t) {
        const double vpc = par.vpc[t][t];
        // Shrunk mean. Example: sum 30 over n 3 with vtc/vpc 2 gives 30 / 5 = 6.
        db.sol(fix + 3 + p, setup::trait(t)) = vpc == 0 ? 0.0 : sum[t] / (n + par.vtc[t][t] / vpc);
      }
    }
    int ptr = 1;
    for (int a = 1; a <= nanim; ++a) {
      double s_[5] = {0, 0, 0, 0, 0}, rhs[5], lhs[5];
      int n = 0;
      // ptr moves only over rows whose cow is a. A record whose cow is below the current animal
      // therefore halts it, and every later animal gets no records.
      while (ptr <= nrec && db.rec.get(ptr, herd::kRecCow) == a) {
        if (db.rec.get(ptr, herd::kRecComplete) == 1) {
          for (int t = 1; t <= setup::kTraits; ++t) s_[t] += adjusted(ptr, t, kAnimal);
          ++n;
        }
        ++ptr;
      }
      // delta is 1/L² from the relationship pass's Mendelian factor, and alpha is the variance
      // ratio.
      const double delta = 1 / (db.sim(a, herd::kMendelFactor) * db.sim(a, herd::kMendelFactor));
      const int s = db.dat(a, herd::kSire), d = db.dat(a, herd::kDam);
      double alpha[5];
      for (int t = 1; t <= setup::kTraits; ++t) {
        alpha[t] = par.vtc[t][t] / par.vg[t][t];
        lhs[t] = n + alpha[t] * delta;
        rhs[t] = s_[t];
        if (s > 0 || d > 0)
          rhs[t] = rhs[t] + alpha[t] * delta * db.sol(s, setup::trait(t)) / 2 +
                   alpha[t] * delta * db.sol(d, setup::trait(t)) / 2;
      }
      // Progeny are found among later rows only. Each child adds its solution less half its other
      // parent's, weighted by the child's delta. Example: an animal with no records or progeny
      // gets lhs alpha·delta and rhs alpha·delta·(s + d)/2, its parent average.
      for (int k = a + 1; k <= nanim; ++k) {
        if (db.dat(k, herd::kSire) != a && db.dat(k, herd::kDam) != a) continue;
        const int m = db.dat(k, herd::kSire) == a ? db.dat(k, herd::kDam) : db.dat(k, herd::kSire);
        const double dk = 1 / (db.sim(k, herd::kMendelFactor) * db.sim(k, herd::kMendelFactor));
        for (int t = 1; t <= setup::kTraits; ++t) {
          rhs[t] = rhs[t] + alpha[t] * dk * db.sol(k, setup::trait(t)) / 2 -
                   alpha[t] * dk * db.sol(m, setup::trait(t)) / 4;
          lhs[t] = lhs[t] + alpha[t] * dk / 4;
        }
      }
      const double diff = 2 * (db.sol(a, setup::kMilk) - rhs[1] / lhs[1]);
      if (diff > conv) conv = diff;
      for (int t = 1; t <= setup::kTraits; ++t) db.sol(a, setup::trait(t)) = rhs[t] / lhs[t];
    }
    // Forces at least eleven passes whatever the change.
    if (count <= 10) conv = 10.0;
  }
  return count;
}

}  // namespace reference
