/*
 * Checks the genetic summary of the cows' report. The test herd sets EBV solutions, reliability,
 * genotype codes and the relationship diagonal for cows 201 and 5 of the shared pedigree. Each
 * cow's fixed-column row from cow_pedigree and cow_pedigree_row is compared with a row assembled
 * from a column table. The dam and sibling counts of ProgenyCounts are checked against a plain
 * double loop over the animal table. The whole section is written through staging and checked line
 * by line, and it reuses the same expected cow rows.
 */
#include "simulator/report/genetic_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::Columns;

// Pedigree of report_fixture.h; cow 201 (row 7) has every grandparent, a full sister (row 8)
// and a daughter (row 9); cow 5 (row 5) is a base cow that left the herd. The productive summary
// counted one calving for cow 201 and three for cow 5.
constexpr std::int64_t kCalvings201 = 1;
// Both counts go into the OF column of the cow rows and into summary.calvings, in the order of
// herd 1's cow list (cow 5, then cow 201).
constexpr std::int64_t kCalvings5 = 3;

// Worked numbers for cow 201: fat solution 5 shows as 0.025, protein -3 as -0.015 and SCC 10 as
// 0.050, each half the solution. Reliability 0.456 shows as 45, and diagonal 1.125 shows as
// inbreeding 12.5.
herd::Database genetic_herd() {
  herd::Database db = reporttest::pedigree();
  db.sol(7, setup::kMilk) = -101;  // PTA -50.5, truncated to -50
  db.sol(7, setup::kFat) = 5;
  db.sol(7, setup::kProtein) = -3;
  db.sol(7, setup::kScc) = 10;
  db.rel(7, herd::kReliability) = 0.456;
  // Genotype codes 2 and 3 appear as allele pairs "1 2" and "2 2" in the row's allele columns.
  db.dat(7, herd::kGene1) = 2;
  db.dat(7, herd::kGene2) = 3;
  db.sim(7, herd::kDiagA) = 1.125;

  // Cow 5's parity equals her exit parity, and her row carries the DIED text. Cow 201's exit
  // parity (4) is above her parity (1), and her row leaves those columns blank.
  db.dat(5, herd::kParity) = 5;
  db.dat(5, herd::kExitParity) = 5;
  // Milk solution 250.6 gives a PTA of 125.3, shown as 125. Reliability 0.3 shows as 30, and the
  // fixture's diagonal of 1.0 shows as inbreeding 0.0.
  db.sol(5, setup::kMilk) = 250.6;
  db.rel(5, herd::kReliability) = 0.3;
  db.dat(5, herd::kGene1) = 1;
  db.dat(5, herd::kGene2) = 1;
  db.dat(7, herd::kParity) = 1;
  db.dat(7, herd::kExitParity) = 4;
  return db;
}

// Built from the genetic summary's column table.
std::string full_pedigree_row() {
  // Grandparents come from sire 901001 (row 4, by 900001 out of cow 12 of herd 2) and from dam 104
  // (row 6, by 900002 out of cow 5 of herd 1). Full sister 202 counts once as paternal and once as
  // maternal sibling.
  return Columns()
      .at(2, 5, "201")
      .at(8, 13, "901001")
      .at(15, 19, "104")
      .at(23, 28, "900001")  // PGS, herd 0
      .at(30, 32, "0")
      .at(34, 39, "12")  // PGD, herd 2
      .at(41, 43, "2")
      .at(46, 51, "900002")  // MGS
      .at(53, 55, "0")
      .at(57, 62, "5")  // MGD, herd 1
      .at(64, 66, "1")
      .at(69, 70, "1")  // OF
      .at(72, 73, "1")  // DM: cow 301
      .at(75, 78, "1")  // PS: her full sister
      .at(80, 81, "1")  // MS: her full sister
      .at(94, 98, "-50")
      .at(99, 101, "45")
      .at(103, 108, "0.025")
      .at(110, 115, "-0.015")
      .at(117, 122, "0.050")
      .at(125, 125, "1")
      .at(127, 127, "2")
      .at(130, 130, "2")
      .at(132, 132, "2")
      .at(135, 138, "12.5")
      .str();
}

// With no recorded parents, every pedigree field is zero. OF is kCalvings5, and DM counts cow 104,
// whose dam is row 5.
std::string base_cow_row() {
  return Columns()
      .at(2, 5, "5")
      .at(8, 13, "0")
      .at(15, 19, "0")
      .at(23, 28, "0")
      .at(30, 32, "0")
      .at(34, 39, "0")
      .at(41, 43, "0")
      .at(46, 51, "0")
      .at(53, 55, "0")
      .at(57, 62, "0")
      .at(64, 66, "0")
      .at(69, 70, "3")
      .at(72, 73, "1")  // cow 104
      .at(75, 78, "0")
      .at(80, 81, "0")
      .at(84, 91, "  DIED  ")
      .at(94, 98, "125")
      .at(99, 101, "30")
      .at(103, 108, "0.000")
      .at(110, 115, "0.000")
      .at(117, 122, "0.000")
      .at(125, 125, "1")
      .at(127, 127, "1")
      .at(130, 130, "1")
      .at(132, 132, "1")
      .at(135, 138, "0.0")
      .str();
}

TEST(GeneticSummary, FullPedigreeAndBaseCowRows) {
  const herd::Database db = genetic_herd();
  const report::ProgenyCounts counts(db);
  // The calvings argument is passed through to the OF column, so the two rows differ there only
  // because of the constants.
  EXPECT_EQ(report::cow_pedigree_row(report::cow_pedigree(db, counts, 7, kCalvings201)),
            full_pedigree_row());
  EXPECT_EQ(report::cow_pedigree_row(report::cow_pedigree(db, counts, 5, kCalvings5)),
            base_cow_row());
}

// The relatives against the literal count over the animal table, for every animal.
TEST(GeneticSummary, RelativesAsCountedOverTheTable) {
  const herd::Database db = genetic_herd();
  const report::ProgenyCounts counts(db);
  // Row numbers run from 1 to nanim, the same rows the daughters' kSire and kDam fields name.
  for (int c = 1; c <= db.nanim; ++c) {
    const int s = db.dat.get(c, herd::kSire);
    const int d = db.dat.get(c, herd::kDam);
    std::int64_t dm = 0, ps = 0, ms = 0;
    for (int j = 1; j <= db.nanim; ++j) {
      if (db.dat.get(j, herd::kDam) == c) ++dm;
      // The animal itself is excluded, and both sibling counts stay zero when the animal has no
      // recorded sire.
      if (s != 0 && j != c && db.dat.get(j, herd::kSire) == s) ++ps;
      if (s != 0 && j != c && db.dat.get(j, herd::kDam) == d) ++ms;
    }
    // Calvings are 0 here because only dm, ps and ms are compared.
    const report::CowPedigree p = report::cow_pedigree(db, counts, c, 0);
    EXPECT_EQ(p.dm, dm) << c;
    EXPECT_EQ(p.ps, ps) << c;
    EXPECT_EQ(p.ms, ms) << c;
  }
}

TEST(GeneticSummary, Section) {
  herd::Database db = genetic_herd();
  db.cow(1, herd::herd_column(1)) = 2;
  db.cow(3, herd::herd_column(1)) = 5;
  db.cow(4, herd::herd_column(1)) = 7;
  // Averages as the productive summary leaves them: no heifers, two cows.
  report::HerdSummary summary;
  // The heifers group is left default, so its row prints count 0 and zero PTAs.
  summary.calvings = {kCalvings5, kCalvings201};
  for (report::GroupSummary* g : {&summary.all, &summary.cows}) {
    g->cows = 2;
    // The other group values are halved the same way: 0.05 gives 0.025, -0.03 gives -0.015 and 0.1
    // gives 0.050.
    g->solutions = {0, 301, 0.05, -0.03, 0.1};  // PTA milk 150.5 -> 150
  }
  testing_support::TempDir dir;
  {
    // The file is read only after commit, once the staging object has gone out of scope.
    common::Staging out(dir.path());
    report::genetic_summary(db, 1, report::ProgenyCounts(db), summary, out.create("report.txt"));
    out.commit();
  }
  const std::vector<std::string> lines = reporttest::crlf_lines(dir.path() / "report.txt");
  // The 19 lines are: 3 title lines, 4 headings, 2 cow rows, a rule, heifers and cows rows, a
  // rule, overall, a rule, 3 single-blank lines and a closing rule.
  ASSERT_EQ(lines.size(), 19u);
  const std::string rule = " " + std::string(137, '-');
  EXPECT_EQ(lines[0], rule);
  EXPECT_EQ(lines[1], " GENETIC SUMMARY (COWS)");
  EXPECT_EQ(lines[2], rule);
  const std::size_t heading_lengths[] = {131, 132, 138, 138};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[3 + i].size(), heading_lengths[i]) << i;
  EXPECT_EQ(lines[7], base_cow_row());
  EXPECT_EQ(lines[8], full_pedigree_row());
  EXPECT_EQ(lines[9], rule);
  // Group rows: count in 3-5, label from 7, PTA milk in 93-98, three F7.3 from 102.
  EXPECT_EQ(lines[10], Columns()
                           .at(3, 5, "0")
                           .from(7, "HEIFERS (2 YR)")
                           .at(93, 98, "0")
                           .at(102, 108, "0.000")
                           .at(109, 115, "0.000")
                           .at(116, 122, "0.000")
                           .str());
  // The cows and overall rows share values because both groups were filled identically.
  const auto two_cows = [](const char* label) {
    return Columns()
        .at(3, 5, "2")
        .from(7, label)
        .at(93, 98, "150")
        .at(102, 108, "0.025")
        .at(109, 115, "-0.015")
        .at(116, 122, "0.050")
        .str();
  };
  EXPECT_EQ(lines[11], two_cows("COWS (>2 YR)"));
  EXPECT_EQ(lines[12], rule);
  EXPECT_EQ(lines[13], two_cows("OVERALL"));
  EXPECT_EQ(lines[14], rule);
  for (int i = 15; i < 18; ++i) EXPECT_EQ(lines[i], " ");
  EXPECT_EQ(lines[18], rule);
}

}  // namespace
