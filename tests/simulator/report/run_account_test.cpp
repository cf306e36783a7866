#include "simulator/report/run_account.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simulator/herd/database.h"

namespace {

// Herd 1's dams of the dam list that received no mating, in list order: a cow is mated when a
// mating names her animal row; a heifer only when she was also entered as a new animal row (rows
// beyond nanim0). Dams of other herds are never named.
TEST(RunAccount, NotesHerdOnesDamsLeftWithoutAMating) {
  herd::Database db;
  db.nanim0 = 40;
  auto dam = [&](int i, int herd, int row_or_id, int id, int dam_of_heifer) {
    db.co(i, herd::kCoHerd) = herd;
    db.co(i, herd::kCoRow) = row_or_id;
    db.co(i, herd::kCoId) = id;
    db.co(i, herd::kCoDam) = dam_of_heifer;
  };
  dam(1, 1, 11, 1, 0);      // cow, mated
  dam(2, 1, 12, 2, 0);      // cow, not mated
  dam(3, 2, 13, 3, 0);      // cow of herd 2, not mated
  dam(4, 1, 41, 305, 11);   // heifer entered as row 41 and mated
  dam(5, 1, 306, 306, 12);  // heifer never entered: her row field still holds her ID
  dam(6, 1, 14, 4, 0);      // cow mated in herd 2's matings: not herd 1's
  db.ndam = 6;
  auto mating = [&](int k, int herd, int dam_row) {
    db.mat(k, herd::kMatHerd) = herd;
    db.mat(k, herd::kMatSire) = 1;
    db.mat(k, herd::kMatDam) = dam_row;
  };
  mating(1, 1, 11);
  mating(2, 1, 41);
  mating(3, 2, 14);
  db.nmat = 3;
  report::note_unmated_dams(db);
  EXPECT_EQ(db.unmated_own_dams, (std::vector<std::int32_t>{2, 306, 4}));
}

}  // namespace
