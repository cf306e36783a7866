// Random pedigrees for comparing the fast numeric passes with their slow references: base
// animals, then offspring of random and of recent parents, full sibs, full-sib matings, sire x
// daughter matings and a few rows with one parent known.
#pragma once

#include <algorithm>
#include <random>

#include "simulator/herd/database.h"

namespace fixture {

// Fills `dat` columns 6 and 7 of rows 1..n (the first `nbase` rows without parents) and sets
// nanim = n (nbase >= 2). With `one_parent` false every non-base row has both parents.
inline void random_pedigree(herd::Database& db, int n, int nbase, unsigned seed,
                            bool one_parent = true) {
  std::mt19937 gen(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  auto sire = [&](int k) { return db.dat.get(k, herd::kSire); };
  auto dam = [&](int k) { return db.dat.get(k, herd::kDam); };
  for (int k = 1; k <= n; ++k) {
    int s = 0, d = 0;
    if (k > nbase) {
      const int mode = pick(0, 99);
      const int x = pick(nbase + 1 > k - 1 ? 1 : nbase + 1, k - 1);  // a recent-ish animal
      const bool x_has_parents = sire(x) > 0 && dam(x) > 0;
      if (mode < 20 && x_has_parents) {  // full sib of x
        s = sire(x);
        d = dam(x);
      } else if (mode < 40 && x_has_parents) {  // x mated to a full sib, when it has one
        for (int y = k - 1; y >= 1; --y)
          if (y != x && sire(y) == sire(x) && dam(y) == dam(x)) {
            s = std::max(x, y);
            d = std::min(x, y);
            break;
          }
      } else if (mode < 50 && x_has_parents) {  // sire x his daughter
        s = sire(x);
        d = x;
      } else if (mode < 55 && one_parent) {  // one parent known
        (pick(0, 1) == 0 ? s : d) = x;
      } else if (mode < 75) {  // a much-used sire from the first rows, a recent dam
        s = pick(1, std::min(k - 1, 12));
        d = pick(std::max(1, k - 200), k - 1);
      }
      if (s == 0 && d == 0) {  // recent parents: long chains of generations
        s = pick(std::max(1, k - 300), k - 1);
        d = pick(std::max(1, k - 300), k - 1);
        if (d == s) d = s > 1 ? s - 1 : s + 1;  // s + 1 < k, as nbase >= 2
      }
    }
    db.dat(k, herd::kSire) = s;
    db.dat(k, herd::kDam) = d;
  }
  db.nanim = n;
}

}  // namespace fixture
