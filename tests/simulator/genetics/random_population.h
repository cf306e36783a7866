// A random population for the evaluation tests and benchmarks: a random pedigree with its
// relationship pass, marker genotypes, stale permanent-environment levels left in dat column 10,
// and lactation records sorted by cow (several herds and years, cows with several records,
// incomplete records among them), with run parameters in the internal units.
#pragma once

#include <algorithm>
#include <random>

#include "simulator/genetics/inbreeding.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"
#include "tests/simulator/genetics/random_pedigree.h"

namespace fixture {

// Variances and effects of a Holstein-like population, traits 2 to 4 in hundredths.
inline setup::Context evaluation_context(int nherds, int iyear) {
  setup::Context ctx;
  ctx.iyear = iyear;
  setup::Params& p = ctx.par;
  p.nherds = nherds;
  p.iyear = iyear;
  const double vg[5] = {0, 640000, 400, 100, 2500};
  const double vpc[5] = {0, 160000, 100, 25, 625};
  const double vtc[5] = {0, 1600000, 900, 200, 5000};
  for (int t = 1; t <= setup::kTraits; ++t) {
    p.vg[t][t] = vg[t];
    p.vpc[t][t] = vpc[t];
    p.vtc[t][t] = vtc[t];
  }
  p.inbdep = {0, -30, -2, -1, 5};
  p.emk[1] = {0, 100, 5, 3, -2};
  p.emk[2] = {0, -50, 2, 1, 0};
  p.h2milk = 0.25;
  p.repmilk = 0.5;
  return ctx;
}

// Pedigree of n rows, relationship pass, markers, stale dat column 10 and about `cow_share` of
// the animals as cows with 1 to 4 records in herds 1..nherds and years 1..iyear + 1.
inline void random_population(herd::Database& db, int n, int nherds, int iyear, unsigned seed,
                              double cow_share = 0.5) {
  random_pedigree(db, n, std::max(2, n / 50), seed);
  genetics::relationship_pass(db, n);
  std::mt19937 gen(seed + 1000);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  std::bernoulli_distribution is_cow(cow_share), complete(0.85);
  int nrec = 0;
  for (int a = 1; a <= n; ++a) {
    db.dat(a, herd::kGene1) = pick(1, 3);
    db.dat(a, herd::kGene2) = pick(1, 3);
    db.dat(a, herd::kPeLevel) = pick(0, 5) == 0 ? 0 : pick(-5, 100000);  // left by earlier runs
    if (!is_cow(gen)) continue;
    const int herd = pick(1, nherds);
    const int nlact = pick(1, 4);
    const int y0 = pick(1, iyear + 1);
    for (int j = 0; j < nlact; ++j) {
      ++nrec;
      db.rec(nrec, herd::kRecCow) = a;
      db.rec(nrec, herd::kRecHerd) = herd;
      db.rec(nrec, herd::kRecYear) = std::min(y0 + j, iyear + 1);
      db.rec(nrec, herd::kRecMilk) = pick(4000, 10000);
      db.rec(nrec, herd::kRecFat) = pick(300, 450);
      db.rec(nrec, herd::kRecProt) = pick(280, 380);
      db.rec(nrec, herd::kRecScc) = pick(100, 600);
      db.rec(nrec, herd::kRecComplete) = complete(gen) ? 1 : 0;
    }
  }
  db.nrec = nrec;
}

}  // namespace fixture
