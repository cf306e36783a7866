#include "simulator/report/exports.h"

#include <gtest/gtest.h>

#include "simulator/report/sires_report.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::Columns;

// COWS.CSV: I3 "," I4 "," I3, no leading blank.
TEST(Exports, CowsCsvLine) {
  EXPECT_EQ(common::cows_csv_text(1, 305, 4), "  1, 305,  4");
  // A five-digit number does not fit I4.
  EXPECT_EQ(common::cows_csv_text(1, 10101, 4), "  1,****,  4");
}

// The cow 305 of herd 1 in run 3, built from the CENSUS.SYS column table: cohort 3 in 1-3,
// herd 4-8, number 9-16, " F " 17-19, sire 20-27, dam 28-35, milk 36-43, three F10.2 from 44,
// four I3 alleles from 74.
TEST(Exports, CensusLineColumns) {
  report::CensusLine c;
  c.cohort = 3;
  c.herd = 1;
  c.number = 305;
  c.sire = 900004;
  c.dam = 118;
  c.milk = -120;
  c.fat = 0.0425;  // prints 0.04
  c.prot = -0.016;
  c.sc = 0.1;
  c.alleles = {1, 2, 2, 2};
  const std::string expected = Columns()
                                   .at(1, 3, "3")
                                   .at(4, 8, "1")
                                   .at(9, 16, "305")
                                   .at(17, 19, " F ")
                                   .at(20, 27, "900004")
                                   .at(28, 35, "118")
                                   .at(36, 43, "-120")
                                   .at(44, 53, "0.04")
                                   .at(54, 63, "-0.02")
                                   .at(64, 73, "0.10")
                                   .at(74, 76, "1")
                                   .at(77, 79, "2")
                                   .at(80, 82, "2")
                                   .at(83, 85, "2")
                                   .str();
  EXPECT_EQ(common::census_text(c), expected);
  EXPECT_EQ(expected.size(), 85u);
  c.male = true;
  EXPECT_EQ(common::census_text(c).substr(16, 3), " M ");
}

// A sire's census line: PTA milk -120.7 kg (EBV -241.4) prints -120; a base AI sire has
// cohort 0, herd 0 and parents 0; a promoted bull's cohort is its number's thousands - 900.
TEST(Exports, SireCensusLine) {
  herd::Database db = reporttest::pedigree();
  db.sol(1, setup::kMilk) = -241.4;
  db.sol(1, setup::kFat) = 3.0;  // PTA fat 0.015 -> 0.02 (half away from zero)
  db.dat(1, herd::kGene1) = 2;
  db.dat(1, herd::kGene2) = 1;
  const std::string base = common::census_text(report::sire_census(db, 1));
  EXPECT_EQ(base, Columns()
                      .at(1, 3, "0")
                      .at(4, 8, "0")
                      .at(9, 16, "900001")
                      .at(17, 19, " M ")
                      .at(20, 27, "0")
                      .at(28, 35, "0")
                      .at(36, 43, "-120")
                      .at(44, 53, "0.02")
                      .at(54, 63, "0.00")
                      .at(64, 73, "0.00")
                      .at(74, 76, "1")
                      .at(77, 79, "2")
                      .at(80, 82, "1")
                      .at(83, 85, "1")
                      .str());
  const report::CensusLine promoted = report::sire_census(db, 4);
  EXPECT_EQ(promoted.cohort, 1);
  EXPECT_EQ(promoted.herd, 2);
  EXPECT_EQ(promoted.sire, 900001);
  EXPECT_EQ(promoted.dam, 12);
}

}  // namespace
