// A small hand-built herd for the state-file tests: two herds in run 3.
#pragma once

#include <cstdint>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace state_test {

// Two herds in run 3 (iyear = 3, so the calves of calf1 carry IDs 3xx):
//   animal rows 1-3 base AI sires 900001-900003, row 9 a sire promoted last run (902001);
//   herd 1 cows in rows 4, 5, 6 (row 5 at her exit class), herd 2 cows in rows 7, 8;
//   six records (row 2 and row 6 still running); yearlings in calf1 (herd 1: a live male, a
//   live female, a dead male; herd 2: a live female, a live male); this run's calves in calf2
//   (herd 1: two, herd 2: none); herd and herd-year effects of herd-years 1 to 4.
inline void build_two_herds(herd::Database& db, setup::Context& ctx) {
  ctx.par.nherds = 2;
  ctx.iyear = 3;
  // Run 4, which loads what run 3 saves, falls on 1 September 2021, day 15220: after every
  // birth date below.
  ctx.par.acyear = 2018;
  ctx.par.line6[1] = 0;
  ctx.par.line6[2] = 9;
  ctx.par.line6[4] = 0;
  ctx.par.line6[5] = 1;
  ctx.seed = 4711;
  ctx.par.vth = {};
  ctx.par.vth[1][1] = 90000;
  ctx.par.vth[2][2] = 25;
  ctx.par.vth[3][3] = 16;
  ctx.par.vth[4][4] = 900;
  ctx.par.vth[2][1] = ctx.par.vth[1][2] = 300;

  const std::int32_t dat[9][14] = {
      {0, 900001, 900001, 0, 0, 0, 0, 1, 2, 0, 12000, 0, 0, 0},
      {0, 900002, 900002, 0, 0, 0, 0, 2, 2, 0, 12100, 0, 0, 0},
      {0, 900003, 900003, 0, 0, 0, 0, 3, 1, 0, 12200, 0, 0, 0},
      {1, 7, 7, 2, 5, 1, 0, 2, 3, 0, 14000, 14300, 1, 2},
      {1, 8, 8, 3, 3, 2, 0, 1, 1, 0, 13800, 14250, 0, 14400},
      {1, 301, 301, 1, 4, 3, 4, 2, 2, 0, 14700, 15000, 2, 1},
      {2, 1, 1, 4, 6, 0, 0, 1, 2, 0, 13000, 14280, 0, 3},
      {2, 2, 2, -1, 2, 2, 7, 3, 3, 0, 14600, 0, 0, 0},
      {1, 902001, 902001, 0, 0, 2, 4, 2, 1, 0, 14650, 0, 0, 0},
  };
  db.nanim = 9;
  for (int a = 1; a <= 9; ++a) {
    for (int c = 1; c <= 14; ++c) db.dat(a, db.dat.column(c)) = dat[a - 1][c - 1];
    for (int c = 1; c <= 8; ++c)
      db.sim(a, db.sim.column(c)) = (a * 37 + c * 11) * 1.0123456789 - 40 * c;
    for (int t = 1; t <= setup::kTraits; ++t) db.sol(a, setup::trait(t)) = a * 10.0 + t;
  }
  const double sim4[8] = {1234.567891, -12.3456, 0.000004, 5.5, -0.000004, 0, 100, 2.5};
  for (int c = 1; c <= 8; ++c) db.sim(4, db.sim.column(c)) = sim4[c - 1];
  // Solutions chosen so that the PTAs are exact in binary (hand-checked in the tests).
  const double sol1[4] = {301.0, 12.5, -0.75, 2469.0};
  const double sol4[4] = {99.0, 7.5, -39.25, 131.0};
  for (int t = 1; t <= setup::kTraits; ++t) {
    db.sol(1, setup::trait(t)) = sol1[t - 1];
    db.sol(4, setup::trait(t)) = sol4[t - 1];
  }

  db.nsire = 4;
  const std::int32_t bu[4][6] = {{0, 900001, 1, 0, 1, 2},
                                 {0, 900002, 2, 0, 2, 2},
                                 {0, 900003, 3, 0, 3, 1},
                                 {0, 902001, 9, 0, 2, 1}};
  for (int i = 1; i <= 4; ++i)
    for (int c = 1; c <= 6; ++c) db.bu(i, db.bu.column(c)) = bu[i - 1][c - 1];

  const std::int32_t rec[6][8] = {
      {4, 1, 2, 6543, 365, 321, 250, 1}, {4, 1, 3, 7012, 358, 330, 240, 0},
      {5, 1, 1, 5980, 402, 310, 300, 1}, {5, 1, 2, 6120, 390, 315, 280, 1},
      {7, 2, 2, 8100, 341, 298, 199, 1}, {8, 2, 3, 4321, 377, 305, 410, 0},
  };
  db.nrec = 6;
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 8; ++c) db.rec(i, db.rec.column(c)) = rec[i - 1][c - 1];

  // calf1: this run's yearlings.
  db.calf1(1, herd::kHerdCalves) = 3;
  db.calf1(2, herd::kHerdCalves) = 2;
  const std::int32_t calf1[5][7] = {
      {1, 4, 1, 1, 2, 2, 14500},  // herd 1, k = 1: live male -> yearling bull 301
      {2, 5, 2, 1, 1, 3, 14520},  // herd 1, k = 2: live female -> heifer 302
      {9, 6, 1, 0, 2, 2, 14530},  // herd 1, k = 3: dead male
      {2, 7, 2, 1, 1, 1, 14510},  // herd 2, k = 1: live female -> heifer 301
      {1, 8, 1, 1, 3, 3, 14540},  // herd 2, k = 2: live male -> yearling bull 302
  };
  for (int r = 0; r < 5; ++r)
    for (int c = 1; c <= 7; ++c) db.calf1(3 + r, db.calf1.column(c)) = calf1[r][c - 1];

  // calf2: this run's calves, herd 2 has none.
  db.calf2(1, herd::kHerdCalves) = 2;
  db.calf2(2, herd::kHerdCalves) = 0;
  const std::int32_t calf2[2][7] = {{1, 4, 2, 1, 2, 3, 14890}, {9, 6, 1, 1, 1, 2, 14900}};
  for (int r = 0; r < 2; ++r)
    for (int c = 1; c <= 7; ++c) db.calf2(3 + r, db.calf2.column(c)) = calf2[r][c - 1];

  // The cow index.
  db.cow(1, herd::herd_column(1)) = 3;
  db.cow(3, herd::herd_column(1)) = 4;
  db.cow(4, herd::herd_column(1)) = 5;
  db.cow(5, herd::herd_column(1)) = 6;
  db.cow(1, herd::herd_column(2)) = 2;
  db.cow(3, herd::herd_column(2)) = 7;
  db.cow(4, herd::herd_column(2)) = 8;

  // Herd effects (rows 1-2) and herd-years 1 to 4 (rows 3-10).
  for (int r = 1; r <= 10; ++r)
    for (int t = 1; t <= setup::kTraits; ++t)
      db.sist(r, setup::trait(t)) = (r * 13 - t * 29) * 3.3333333;
  db.sist(3, setup::kFat) = 12.3456;
}

}  // namespace state_test
