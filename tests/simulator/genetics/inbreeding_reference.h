// The relationship-diagonal pass written the slow, obvious way: for every column i of the factor,
// a sweep over all later rows. Quadratic in the number of rows; the fast pass must give the same
// bits. A row with one parent known lets the unknown parent contribute a = 0, as the fast pass
// does.
#pragma once

#include <cmath>

#include "simulator/herd/database.h"

namespace reference {

inline void relationship_pass(herd::Database& db, int n) {
  for (int k = 1; k <= n; ++k) {
    db.sim(k, herd::kMendelFactor) = 0.0;
    db.sim(k, herd::kDiagA) = 0.0;
  }
  for (int i = 1; i <= n; ++i) {
    const int si = db.dat.get(i, herd::kSire);
    const int di = db.dat.get(i, herd::kDam);
    double l = 1.0;
    if (si != 0 || di != 0)
      l = std::sqrt(1.0 - 0.25 * (db.sim.get(si, herd::kDiagA) + db.sim.get(di, herd::kDiagA)));
    db.sim(i, herd::kMendelFactor) = l;
    db.sim(i, herd::kDiagA) += l * l;
    for (int k = i + 1; k <= n; ++k) {
      const int s = db.dat.get(k, herd::kSire);
      const int d = db.dat.get(k, herd::kDam);
      db.sim(k, herd::kMendelFactor) = s >= i ? 0.5 * db.sim(s, herd::kMendelFactor) : 0.0;
      if (d >= i) db.sim(k, herd::kMendelFactor) += 0.5 * db.sim(d, herd::kMendelFactor);
      const double v = db.sim(k, herd::kMendelFactor);
      db.sim(k, herd::kDiagA) += v * v;
    }
  }
}

// This year's young stock written as further rows of the animal table after nanim, the yearlings
// of calf1 then the calves of calf2, with their sires and dams, so that the literal pass over
// rows 1..nanim + young covers them; returns that last row.
inline int write_young_stock_rows(herd::Database& db, int nherds) {
  int row = db.nanim;
  for (const herd::CalfTable* calves : {&db.calf1, &db.calf2}) {
    int count = 0;
    for (int h = 1; h <= nherds; ++h) count += calves->get(h, herd::kHerdCalves);
    for (int j = 1; j <= count; ++j) {
      ++row;
      db.dat(row, herd::kSire) = calves->get(nherds + j, herd::kCalfSire);
      db.dat(row, herd::kDam) = calves->get(nherds + j, herd::kCalfDam);
    }
  }
  return row;
}

}  // namespace reference
