// The whole report step on a small class of two herds: the files it writes, the structure of
// the herd report, and the order of the export lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "simulator/report/reports.h"
#include "tests/simulator/report/report_fixture.h"

namespace {

using reporttest::day;

// The pedigree of report_fixture.h. Herd 1 lists cows 5 (left the herd), 104 (pregnant, one
// completed record and one running), 201 (open heifer) and 202 (pregnant heifer); herd 2 lists
// cow 12. Yearlings: herd 1 a bull and a heifer, herd 2 a heifer. Calves: herd 1 one female.
herd::Database small_class() {
  herd::Database db = reporttest::pedigree();
  const int v = reporttest::kVdate;
  // The fields follow the order of the aggregate initializers below. service_sire for cow 5 holds
  // a day number, for the others a small integer.
  struct Cow {
    int row, parity, exit, birth, last_event, service, service_sire;
  };
  const Cow cows[] = {{5, 3, 3, day(2010, 3, 1), day(2015, 11, 1), 0, day(2016, 8, 1)},
                      {6, 2, 6, day(2012, 4, 1), day(2016, 4, 15) + 60, 1, 1},
                      {7, 0, 4, v - 400, v + 25, 0, 0},
                      {8, 0, 3, v - 480, v - 55, 1, 2},
                      {3, 1, 5, day(2013, 1, 1), day(2016, 10, 1), 0, 0}};
  // Every listed cow gets genotype codes 2 and 1, so all their allele columns match.
  for (const Cow& c : cows) {
    db.dat(c.row, herd::kParity) = c.parity;
    db.dat(c.row, herd::kExitParity) = c.exit;
    db.dat(c.row, herd::kBirth) = c.birth;
    db.dat(c.row, herd::kLastEvent) = c.last_event;
    db.dat(c.row, herd::kService) = c.service;
    db.dat(c.row, herd::kServiceSire) = c.service_sire;
    db.dat(c.row, herd::kGene1) = 2;
    db.dat(c.row, herd::kGene2) = 1;
  }
  // Row 1 of a herd's column holds the list length (4). Rows 3 to 6 name animal rows 5 to 8.
  db.cow(1, herd::herd_column(1)) = 4;
  for (int k = 0; k < 4; ++k) db.cow(3 + k, herd::herd_column(1)) = 5 + k;
  // Herd 2's list has one entry, animal row 3 (cow 12).
  db.cow(1, herd::herd_column(2)) = 1;
  db.cow(3, herd::herd_column(2)) = 3;
  // Each record's eight values fill rec columns 1 to 8, and nrec grows before each copy. Row 3's
  // 7000 kg at 380 becomes herd 2's trend values 7000, 3.80 and 266 (7000 × 3.80 / 100).
  const int records[][8] = {{3, 2, 1, 7000, 380, 320, 250, 1},
                            {5, 1, 1, 8000, 385, 320, 250, 1},
                            {5, 1, 2, 10000, 345, 300, 350, 1},
                            {6, 1, 1, 9000, 365, 310, 300, 1},
                            {6, 1, 2, 3000, 365, 310, 300, 0}};
  for (const auto& r : records) {
    ++db.nrec;
    for (int c = 1; c <= 8; ++c) db.rec(db.nrec, db.rec.column(c)) = r[c - 1];
  }
  // Milk solutions of 10 × row keep every animal's EBV distinct.
  for (int a = 1; a <= db.nanim; ++a) db.sol(a, setup::kMilk) = 10.0 * a;

  // Rows 1 and 2 of calf1 hold each herd's yearling count (2 and 1). The three yearlings fill rows
  // 3 to 5, seven columns each.
  db.calf1(1, herd::kHerdCalves) = 2;
  db.calf1(2, herd::kHerdCalves) = 1;
  const int yearlings[][7] = {{4, 6, 1, 1, 2, 1, day(2015, 10, 3)},
                              {1, 5, 2, 1, 1, 3, day(2015, 12, 20)},
                              {1, 3, 2, 1, 1, 1, day(2015, 11, 11)}};
  for (int k = 0; k < 3; ++k)
    for (int c = 1; c <= 7; ++c) db.calf1(3 + k, db.calf1.column(c)) = yearlings[k][c - 1];
  // calf2 follows the same layout: herd 1's count in row 1 and its one calf in row 3.
  db.calf2(1, herd::kHerdCalves) = 1;
  const int calf[7] = {2, 7, 2, 1, 3, 3, day(2016, 8, 20)};
  for (int c = 1; c <= 7; ++c) db.calf2(3, db.calf2.column(c)) = calf[c - 1];
  // Rows 10 to 13 lie past the pedigree's nanim of 9. They get the same diagonal of 1.0 that
  // animal() gives pedigree rows.
  for (int r = 10; r <= 13; ++r) db.sim(r, herd::kDiagA) = 1.0;
  return db;
}

// Each test gets a fresh temporary directory and database. SetUp writes every report through
// staging and commits before any test reads a file.
class WholeReport : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  herd::Database db = small_class();
  setup::Context ctx = reporttest::context(2);

  void SetUp() override {
    common::Staging out(dir.path());
    report::write_reports(db, ctx, out);
    out.commit();
  }
  std::vector<std::string> lines(const char* name) {
    return reporttest::crlf_lines(dir.path() / name);
  }
};

TEST_F(WholeReport, WritesEveryFile) {
  for (const char* name : {"h001yr01.txt", "Sires01.txt", "EVOL.SYS", "COWS.CSV", "CENSUS.SYS"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  // Nothing for herd 2 and no temporary file left.
  int files = 0;
  // Every directory entry is counted, so a herd-2 report or a leftover staging file would push the
  // count above five.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 5);
}

TEST_F(WholeReport, HerdReportStructure) {
  const std::vector<std::string> r = lines("h001yr01.txt");
  const std::string rule = " " + std::string(137, '-');
  // Title block (12), cows' summary (3 + 4 + 4 cows + 1 + 1 + 1 + 3), genetic summary
  // (3 + 4 + 4 + 1 + 2 + 1 + 1 + 1 + 3 + 1), yearlings (2 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1),
  // calves (3 + 1 + 2 + 4 + 1 + 0 + 1 + 1 + 1 + 1 + 1 + 1).
  ASSERT_EQ(r.size(), 12u + 17u + 21u + 14u + 17u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Line index 2 is the title block's one empty line. Every other line starts with a blank and
    // fits in 138 characters.
    if (i == 2) {
      EXPECT_EQ(r[i], "");
    } else {
      EXPECT_EQ(r[i].substr(0, 1), " ") << "line " << i + 1;
    }
    EXPECT_LE(r[i].size(), 138u) << "line " << i + 1;
    // A rule: nothing but dashes after the first blank.
    if (r[i].size() > 1 && r[i].find_first_not_of('-', 1) == std::string::npos) {
      EXPECT_EQ(r[i], rule) << "line " << i + 1;
    }
  }
  // Herd number 1 is right-justified in four columns, and the name is padded to 20 characters.
  EXPECT_EQ(r[7], " Herd:          1  Green Acres         ");
  EXPECT_EQ(r[12], rule);

  struct Section {
    const char* title;
    std::size_t lengths[4];
  };
  const Section sections[] = {{" PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)", {133, 138, 137, 138}},
                              {" GENETIC SUMMARY (COWS)", {131, 132, 138, 138}},
                              {" YEARLINGS SUMMARY", {131, 132, 138, 138}},
                              {" CALVES SUMMARY", {131, 132, 138, 138}}};
  std::size_t previous = 0;
  // Each title must exist, appear after the previous one, and sit between two rules. The four
  // heading lengths follow directly.
  for (const Section& s : sections) {
    std::size_t at = 0;
    while (at < r.size() && r[at] != s.title) ++at;
    ASSERT_LT(at, r.size()) << s.title;
    EXPECT_GT(at, previous) << s.title;
    previous = at;
    EXPECT_EQ(r[at - 1], rule) << s.title;
    EXPECT_EQ(r[at + 1], rule) << s.title;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[at + 2 + i].size(), s.lengths[i]) << s.title << i;
    if (at > 13) {
      // Three lines holding one blank before the rule that opens the section.
      for (int i = 2; i <= 4; ++i) EXPECT_EQ(r[at - i], " ") << s.title;
    }
  }
  EXPECT_EQ(r.back(), rule);
}

TEST_F(WholeReport, ExportsInHerdOrderSiresLast) {
  // Herd 1's lines come before herd 2's. Cow 5, who left the herd, has no line.
  EXPECT_EQ(lines("COWS.CSV"),
            (std::vector<std::string>{"  1, 104,  2", "  1, 201,  2", "  1, 202,  2",
                                      "  1, 102,  2", "  2,  12,  2", "  2, 101,  2"}));
  const std::vector<std::string> census = lines("CENSUS.SYS");
  std::vector<std::string> heads;
  for (const std::string& line : census) {
    // Each census line is 85 characters. Only the first 19 are compared.
    EXPECT_EQ(line.size(), 85u);
    heads.push_back(line.substr(0, 19));
  }
  // Herd 1's animals come first, then herd 2's, then the bulls 900001, 900002 and 901001.
  EXPECT_EQ(heads, (std::vector<std::string>{"  1    1     104 F ", "  2    1     201 F ",
                                             "  2    1     202 F ", "  1    1     101 M ",
                                             "  1    1     102 F ", "  0    2      12 F ",
                                             "  1    2     101 F ", "  0    0  900001 M ",
                                             "  0    0  900002 M ", "  1    2  901001 M "}));
}

TEST_F(WholeReport, TrendFileOfTheFirstRun) {
  const std::vector<std::string> evol = lines("EVOL.SYS");
  ASSERT_EQ(evol.size(), 2u);
  for (std::size_t h = 0; h < 2; ++h) {
    // Each line is 315 characters: 21 columns of 15.
    EXPECT_EQ(evol[h].size(), 315u);
    // Column 1 holds the herd number with two decimals, right-justified.
    EXPECT_EQ(evol[h].substr(0, 15), std::string(11, ' ') + std::to_string(h + 1) + ".00");
  }
  // Column k of a line, 15 characters.
  const auto column = [](const std::string& line, int k) {
    // k is 1-based: column 2 starts at offset 15.
    return line.substr(static_cast<std::size_t>(k - 1) * 15, 15);
  };
  // Four cows in herd 1 (the one that left included), one in herd 2.
  EXPECT_EQ(column(evol[0], 2), std::string(11, ' ') + "4.00");
  EXPECT_EQ(column(evol[1], 2), std::string(11, ' ') + "1.00");
  // Herd 2's last record: 7000 kg at 3.80 % fat, 266 kg of fat.
  EXPECT_EQ(column(evol[1], 3), std::string(8, ' ') + "7000.00");
  EXPECT_EQ(column(evol[1], 4), std::string(11, ' ') + "3.80");
  EXPECT_EQ(column(evol[1], 5), std::string(9, ' ') + "266.00");
}

}  // namespace
