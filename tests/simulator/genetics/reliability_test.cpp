#include "simulator/genetics/reliability.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr double kH2 = 0.25, kRep = 0.5;

// Values by hand (exact fractions). AI sire with 10 credited records, 20 daughters, 40 records:
// R_own = 2.5 / 5.5 = 5/11, m = 2, R_prog = 10 / 15.5 = 20/31, R_c = (5/11 + 10/31 - 25/341) /
// (1 - 25/341) = 240/316 = 60/79. Dam with one daughter of 2 records: R_prog = 0.5 / 6 = 1/12,
// R_c = 1/24. Cow with 3 records: 0.75 / 2 = 0.375.
struct FormulaCase {
  const char* name;
  int own, progeny, progeny_records;
  std::optional<double> rel_sire, rel_dam;
  double want;
};

TEST(Reliability, FormulaCases) {
  const FormulaCase cases[] = {
      {"AI sire with 20 recorded daughters", 10, 20, 40, {}, {}, 60.0 / 79.0},
      {"calf of parents 0.8 and 0.4", 0, 0, 0, 0.8, 0.4, 0.3},
      {"base animal without information", 0, 0, 0, {}, {}, 0.0},
      {"base cow with 3 records", 3, 0, 0, {}, {}, 0.375},
      {"base dam of one daughter with 2 records", 0, 1, 2, {}, {}, 1.0 / 24.0},
      {"only the sire known", 0, 0, 0, 0.8, {}, 0.2},
      {"only the dam known: no parent average", 0, 0, 0, {}, 0.8, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(genetics::reliability(c.own, c.progeny, c.progeny_records, c.rel_sire, c.rel_dam,
                                      kH2, kRep),
                c.want, 1e-15)
        << c.name;
}

// Row 1 an AI sire (no permanent environment), rows 2..21 base dams, rows 22..41 their daughters
// by the sire with 2 complete records each (row 22 also a running third), row 42 a calf of the
// sire and daughter 22, row 43 a base cow with 3 complete records and a running fourth, row 44
// a daughter of the sire and dam 2 whose only record is running.
TEST(Reliability, CountsAndReliabilitiesOfAPopulation) {
  herd::Database db;
  auto add_record = [&](int cow, int complete) {
    ++db.nrec;
    db.rec(db.nrec, herd::kRecCow) = cow;
    db.rec(db.nrec, herd::kRecComplete) = complete;
  };
  for (int i = 2; i <= 44; ++i)
    db.sim(i, herd::pe(setup::kMilk)) = 100.0 * i - 2150.0;  // none is 0
  for (int i = 22; i <= 41; ++i) {
    db.dat(i, herd::kSire) = 1;
    db.dat(i, herd::kDam) = i - 20;
    add_record(i, 1);
    add_record(i, 1);
    if (i == 22) add_record(i, 0);
  }
  db.dat(42, herd::kSire) = 1;
  db.dat(42, herd::kDam) = 22;
  for (int j = 0; j < 4; ++j) add_record(43, j < 3 ? 1 : 0);
  db.dat(44, herd::kSire) = 1;
  db.dat(44, herd::kDam) = 2;
  add_record(44, 0);
  db.nanim = 44;
  setup::Params par;
  par.h2milk = kH2;
  par.repmilk = kRep;
  genetics::compute_reliabilities(db, par);

  struct Want {
    int row, own, progeny, progeny_records;
    double rel;
  };
  const double sire = 60.0 / 79.0, dam = 1.0 / 24.0;
  // Daughter 22: R_own = 1/3; with the parents 60/79 and 1/24 her reliability is
  // 963681/2313919 (exact fractions by hand arithmetic, checked in Python's fractions).
  const double daughter = 963681.0 / 2313919.0;
  const Want wants[] = {
      {1, 10, 20, 40, sire},   {2, 0, 1, 2, dam},
      {22, 2, 0, 0, daughter}, {42, 0, 0, 0, (sire + daughter) / 4},
      {43, 3, 0, 0, 0.375},    {44, 0, 0, 0, (sire + dam) / 4},
  };
  for (const Want& w : wants) {
    EXPECT_EQ(db.rr.get(w.row, herd::kOwnRecords), w.own) << "row " << w.row;
    EXPECT_EQ(db.rr.get(w.row, herd::kRecordedProgeny), w.progeny) << "row " << w.row;
    EXPECT_EQ(db.rr.get(w.row, herd::kProgenyRecords), w.progeny_records) << "row " << w.row;
    EXPECT_NEAR(db.rel.get(w.row, herd::kReliability), w.rel, 1e-15) << "row " << w.row;
  }
}

// With the example class's heritability 0.3 and repeatability 0.5, an AI sire with 100 recorded
// daughters of 2 complete records each: R_own = 3 / 5.5 = 6/11 (10 credited records), m = 2,
// R_prog = 60 / (4 + 2 + 59.4) = 100/109, R_c = (654 + 550 - 150) / (1199 - 150) = 1054/1049,
// above 1: he is held at 0.99. His daughters' and calves' reliabilities are worked from 0.99.
// A base dam with one daughter of 2 records: R_prog = 0.6 / 6 = 1/10, R_c = 1/20. A daughter
// (R_c = R_own = 0.6 / 1.5 = 2/5): g(0.99) = 0.89 / 0.899, g(1/20) = -0.05 / 0.805, so
// R_pa = 33575/144739 and rel = (2 + R_pa) / (5 - 2 R_pa) = 323053/656545 (the formula with his
// 1054/1049 would give 0.49367). A calf of the sire and dam 2: (0.99 + 1/20) / 4 = 0.26.
TEST(Reliability, HeldAtNinetyNinePercentBeforeProgenyUseIt) {
  herd::Database db;
  for (int i = 2; i <= 202; ++i)
    db.sim(i, herd::pe(setup::kMilk)) = 1.0;  // females; row 1 the sire
  for (int i = 102; i <= 201; ++i) {
    db.dat(i, herd::kSire) = 1;
    db.dat(i, herd::kDam) = i - 100;
    for (int k = 0; k < 2; ++k) {
      ++db.nrec;
      db.rec(db.nrec, herd::kRecCow) = i;
      db.rec(db.nrec, herd::kRecComplete) = 1;
    }
  }
  db.dat(202, herd::kSire) = 1;
  db.dat(202, herd::kDam) = 2;
  db.nanim = 202;
  setup::Params par;
  par.h2milk = 0.3;
  par.repmilk = 0.5;
  EXPECT_NEAR(genetics::reliability(10, 100, 200, {}, {}, par.h2milk, par.repmilk), 1054.0 / 1049.0,
              1e-15);
  genetics::compute_reliabilities(db, par);
  EXPECT_EQ(db.rel.get(1, herd::kReliability), 0.99);
  EXPECT_NEAR(db.rel.get(2, herd::kReliability), 1.0 / 20, 1e-15);
  EXPECT_NEAR(db.rel.get(102, herd::kReliability), 323053.0 / 656545.0, 1e-15);
  EXPECT_NEAR(db.rel.get(202, herd::kReliability), 0.26, 1e-15);
}

// A cow without a known sire counts only for herself and leaves the last counted cow as it
// was: her records between two of another cow's do not make that cow a second daughter.
TEST(Reliability, CowWithoutSireLeavesThePreviousCowCounted) {
  herd::Database db;
  db.dat(3, herd::kSire) = 1;
  db.dat(3, herd::kDam) = 2;
  const int cows[] = {3, 4, 3};
  for (int cow : cows) {
    ++db.nrec;
    db.rec(db.nrec, herd::kRecCow) = cow;
    db.rec(db.nrec, herd::kRecComplete) = 1;
  }
  for (int i = 2; i <= 4; ++i) db.sim(i, herd::pe(setup::kMilk)) = 1.0;
  db.nanim = 4;
  setup::Params par;
  par.h2milk = kH2;
  par.repmilk = kRep;
  genetics::compute_reliabilities(db, par);
  EXPECT_EQ(db.rr.get(1, herd::kRecordedProgeny), 1);
  EXPECT_EQ(db.rr.get(1, herd::kProgenyRecords), 2);
  EXPECT_EQ(db.rr.get(1, herd::kOwnRecords), 10);  // AI sire with a recorded daughter
  EXPECT_EQ(db.rr.get(2, herd::kRecordedProgeny), 1);
  EXPECT_EQ(db.rr.get(2, herd::kOwnRecords), 0);
  EXPECT_EQ(db.rr.get(3, herd::kOwnRecords), 2);
  EXPECT_EQ(db.rr.get(4, herd::kOwnRecords), 1);
}

}  // namespace
