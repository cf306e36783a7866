// SIRES.SYS and DAMS.SYS as regenerated at the end of a run: which animals are listed, in which
// order, with which IDs, and the counts that RUN.SYS then carries.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "simulator/herd/state_files.h"
#include "tests/simulator/herd/state_fixture.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"

namespace {

using testing_support::read_lines;
using testing_support::TempDir;

struct Calf {
  int sire, dam, sex, alive, gene1, gene2, birth;
};

// Three herds in run 3.
//   herd 1 yearlings: k = 1 live male, 2 dead female, 3 dead male, 4 dead female, 5 live female,
//                     6 live male;
//   herd 2 yearlings: k = 1 live female, 2 live male;
//   herd 3 yearlings: two live females (no yearling bull);
//   cows: herd 1 rows 4 and 5 (row 5 at her exit class), herd 2 row 6, herd 3 row 7;
//   AI sires: base sire row 1 and the sire promoted last run, row 8.
void build_three_herds(herd::Database& db, setup::Context& ctx) {
  ctx.par.nherds = 3;
  ctx.iyear = 3;
  const std::vector<std::vector<Calf>> blocks = {
      {{1, 4, 1, 1, 2, 2, 14500},
       {1, 4, 2, 0, 1, 1, 14501},
       {8, 5, 1, 0, 3, 3, 14502},
       {8, 5, 2, 0, 2, 3, 14503},
       {1, 5, 2, 1, 1, 3, 14504},
       {8, 4, 1, 1, 2, 1, 14505}},
      {{1, 6, 2, 1, 3, 1, 14506}, {8, 6, 1, 1, 1, 2, 14507}},
      {{1, 7, 2, 1, 2, 2, 14508}, {8, 7, 2, 1, 3, 2, 14509}},
  };
  int r = 4;
  for (int h = 1; h <= 3; ++h) {
    db.calf1(h, herd::kHerdCalves) = static_cast<int>(blocks[h - 1].size());
    for (const Calf& c : blocks[h - 1]) {
      const int v[7] = {c.sire, c.dam, c.sex, c.alive, c.gene1, c.gene2, c.birth};
      for (int col = 1; col <= 7; ++col) db.calf1(r, db.calf1.column(col)) = v[col - 1];
      ++r;
    }
  }
  // Cows: ID, parity, exit parity.
  const int cows[4][4] = {{4, 11, 2, 5}, {5, 12, 3, 3}, {6, 13, 0, 4}, {7, 14, 1, 2}};
  for (const auto& c : cows) {
    db.dat(c[0], herd::kId) = c[1];
    db.dat(c[0], herd::kParity) = c[2];
    db.dat(c[0], herd::kExitParity) = c[3];
  }
  db.cow(1, herd::herd_column(1)) = 2;
  db.cow(3, herd::herd_column(1)) = 4;
  db.cow(4, herd::herd_column(1)) = 5;
  db.cow(1, herd::herd_column(2)) = 1;
  db.cow(3, herd::herd_column(2)) = 6;
  db.cow(1, herd::herd_column(3)) = 1;
  db.cow(3, herd::herd_column(3)) = 7;

  db.nanim = 8;
  db.nsire = 2;
  const int bu[2][6] = {{0, 900001, 1, 0, 1, 2}, {0, 902001, 8, 0, 2, 1}};
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 6; ++c) db.bu(i, db.bu.column(c)) = bu[i - 1][c - 1];
  const double sol[9][4] = {{0, 0, 0, 0}, {200, 10, 20, 30},  {0, 0, 0, 0},
                            {0, 0, 0, 0}, {100, 30, -20, 50}, {60, 2, 4, 6},
                            {0, 0, 0, 0}, {0, 0, 0, 0},       {250, 40, 60, -80}};
  for (int a = 1; a <= 8; ++a)
    for (int t = 1; t <= setup::kTraits; ++t) db.sol(a, setup::trait(t)) = sol[a][t - 1];
}

std::vector<std::vector<double>> read_fields(const std::filesystem::path& p, int n) {
  std::vector<std::vector<double>> rows;
  common::Reader in = common::Reader::open(p.string(), p.filename().string());
  while (!in.at_end()) rows.push_back(in.read_reals(n));
  return rows;
}

TEST(SireDamLists, ListsTheRightAnimalsInTheRightOrder) {
  TempDir d;
  herd::Database db;
  setup::Context ctx;
  build_three_herds(db, ctx);
  {
    common::Staging staging(d.path());
    herd::save_sire_dam_lists(staging, db, ctx);
    herd::save_run_state(staging, db, ctx);
    staging.commit();
  }
  // SIRES.SYS: the AI sires with their own PTAs (the promoted sire's from its own row 8:
  // 250/2, 40/200, 60/200, -80/200), then the live males with IDs 300 + k and parent-average
  // PTAs, e.g. herd 1 k = 6, sire row 8, dam row 4: (250 + 100)/4, (40 + 30)/400,
  // (60 - 20)/400, (-80 + 50)/400.
  const std::vector<std::vector<double>> sires = {
      {0, 900001, 1, 0, 1, 2, 100, 0.05, 0.10, 0.15},
      {0, 902001, 8, 0, 2, 1, 125, 0.20, 0.30, -0.40},
      {1, 301, 1, 4, 2, 2, 75, 0.10, 0, 0.20},
      {1, 306, 8, 4, 2, 1, 87.5, 0.175, 0.10, -0.075},
      {2, 302, 8, 6, 1, 2, 62.5, 0.10, 0.15, -0.20},
  };
  const std::vector<std::vector<double>> sires_read = read_fields(d.path() / "SIRES.SYS", 10);
  ASSERT_EQ(sires_read.size(), sires.size());
  for (std::size_t i = 0; i < sires.size(); ++i)
    for (int f = 0; f < 10; ++f)
      // Two decimals in the file: the PTAs agree to half a hundredth.
      EXPECT_NEAR(sires_read[i][f], sires[i][f], f < 6 ? 0 : 0.0050001) << i << "," << f;
  EXPECT_EQ(db.nyoung, 3);

  // DAMS.SYS: the cows of all herds (row 5, at her exit class, left out), then the live
  // female yearlings; herd 1's heifer is the fifth calf of the block: 3 x 100 + 5.
  const std::vector<std::vector<double>> dams = {
      {1, 4, 11, 0, 0, 0, 0, 0},        {2, 6, 13, 0, 0, 0, 0, 0},
      {3, 7, 14, 0, 0, 0, 0, 0},        {1, 305, 305, 1, 5, 1, 3, 14504},
      {2, 301, 301, 1, 6, 3, 1, 14506}, {3, 301, 301, 1, 7, 2, 2, 14508},
      {3, 302, 302, 8, 7, 3, 2, 14509},
  };
  EXPECT_EQ(read_fields(d.path() / "DAMS.SYS", 8), dams);
  EXPECT_EQ(db.ncow, 3);
  EXPECT_EQ(db.nheif, 4);

  // RUN.SYS carries the counts of the lines just written.
  const std::vector<std::string> run = read_lines(d.path() / "RUN.SYS");
  ASSERT_EQ(run.size(), 6u);
  EXPECT_EQ(run[3], common::FreeLine().add(2).add(3).str());
  EXPECT_EQ(run[4], common::FreeLine().add(3).add(4).str());
}

TEST(SireDamLists, CountsAreRecountedWhateverWasRead) {
  TempDir d;
  herd::Database db;
  setup::Context ctx;
  build_three_herds(db, ctx);
  db.nyoung = 40;  // as read from an earlier RUN.SYS
  db.ncow = 70;
  db.nheif = 9;
  // No yearlings and no cows listed this year: only the AI sires remain.
  db.calf1.clear();
  db.cow.clear();
  common::Staging staging(d.path());
  herd::save_sire_dam_lists(staging, db, ctx);
  staging.commit();
  EXPECT_EQ(db.nyoung, 0);
  EXPECT_EQ(db.ncow, 0);
  EXPECT_EQ(db.nheif, 0);
  EXPECT_EQ(read_lines(d.path() / "SIRES.SYS").size(), 2u);
  EXPECT_EQ(testing_support::read_file(d.path() / "DAMS.SYS"), "");
}

}  // namespace
