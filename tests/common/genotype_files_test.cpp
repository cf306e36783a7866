// GENOTYPES.SYS and GENOTYPING.TXT: each line as its layout prints it, checked by hand, read back
// by the reader every program uses; the order file's bad lines named; which of a herd's animals
// an order may name.
#include "common/genotype_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/stop.h"

namespace {

using common::GenotypeKind;
using common::GenotypeLine;
using testing_support::stop_message;

// A heifer, a cow of herd 2 and an AI sire, the heifer genotyped at run 2.
std::vector<GenotypeLine> some_lines() {
  return {{GenotypeKind::kHeifer, 1, 200043, 2, {123.45, 0.0125, -0.0031, 0.05}, 0.4567},
          {GenotypeKind::kCow, 2, 17, 0, {-80.0, 0.0, 0.1, -0.2}, 0.3},
          {GenotypeKind::kAiSire, 0, 900001, 1, {250.5, -0.01, 0.02, 0.0}, 0.95}};
}

TEST(GenotypesFile, LinesWrittenByTheLayoutAndReadBack) {
  testing_support::TempDir dir;
  const common::GenotypesFile file{{-0.02, 1.03, 0.05}, some_lines()};
  {
    // The block ends the staging and the lock before the file is read back; the file reaches the
    // directory only at commit.
    common::DirectoryLock lock(dir.path());
    common::Staging out(dir.path());
    common::write_genotypes(out, file);
    out.commit();
  }
  // One header line followed by the three genotype lines.
  const std::vector<std::string> lines = testing_support::read_lines(dir / "GENOTYPES.SYS");
  ASSERT_EQ(lines.size(), 4u);
  // (I2,I5,I8,I6,F10.2,3F10.4,F8.4)
  EXPECT_EQ(lines[1], " 4    1  200043     2    123.45    0.0125   -0.0031    0.0500  0.4567");
  // The 3 is the count of lines RUN.SYS announces, and the file must hold exactly that many.
  const common::GenotypesFile back = common::read_genotypes(dir.path(), 3, "RUN.SYS");
  // Compared with exact equality, so the header must carry the scale values without loss.
  EXPECT_EQ(back.scale.a, -0.02);
  EXPECT_EQ(back.scale.b, 1.03);
  EXPECT_EQ(back.scale.weight, 0.05);
  ASSERT_EQ(back.lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.lines[i].kind, file.lines[i].kind) << i;
    EXPECT_EQ(back.lines[i].id, file.lines[i].id) << i;
    EXPECT_EQ(back.lines[i].tested, file.lines[i].tested) << i;
    // The PTAs have no more decimals than their columns print (123.45 in F10.2, 0.0125 in F10.4),
    // so exact equality holds after printing and reading.
    EXPECT_EQ(back.lines[i].pta, file.lines[i].pta) << i;
    // The reliability 0.4567 fits F8.4 as is.
    EXPECT_EQ(back.lines[i].rel, file.lines[i].rel) << i;
  }
  // One line more than RUN.SYS announces, a kind out of range, another version.
  EXPECT_NE(
      stop_message([&] { common::read_genotypes(dir.path(), 2, "RUN.SYS"); }).find("GENOTYPES.SYS"),
      std::string::npos);
  // A version 1 header followed by a line whose kind is 9.
  testing_support::write_file(dir / "GENOTYPES.SYS",
                              "1 0 1 0\r\n 9    1  200043     2    123.45    0.0125   -0.0031    "
                              "0.0500  0.4567\r\n");
  EXPECT_EQ(stop_message([&] { common::read_genotypes(dir.path()); }).substr(0, 23),
            "GENOTYPES.SYS, line 2: ");
  testing_support::write_file(dir / "GENOTYPES.SYS", "2 0 1 0\r\n");
  EXPECT_EQ(stop_message([&] { common::read_genotypes(dir.path()); }),
            "GENOTYPES.SYS, line 1: the file's version is 2, but this kalvo reads 1");
}

TEST(GenotypingFile, OrdersWrittenAndReadBackBadLinesNamed) {
  testing_support::TempDir dir;
  {
    common::DirectoryLock lock(dir.path());
    common::Staging out(dir.path());
    // Each order is a herd and an animal ID.
    common::write_genotyping(out.create("GENOTYPING.TXT"), {{1, 200043}, {1, 17}});
    out.commit();
  }
  const auto orders = common::read_genotyping(dir.path());
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].value.id, 200043);
  EXPECT_EQ(orders[0].line, 2);
  EXPECT_EQ(orders[1].value.herd, 1);
  EXPECT_EQ(orders[1].value.id, 17);
  // Each message is compared on its prefix, so cases ending in ": " fix only the file and the
  // line, as for a third value, a non-number and a line after 0 0.
  const struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "GENOTYPING.TXT, line 1: the file is empty"},
      {"Herd Animal\r\n1 17\r\n", "GENOTYPING.TXT, line 3: the file ends before the line 0 0"},
      {"Herd Animal\r\n1 17 3\r\n0 0\r\n", "GENOTYPING.TXT, line 2: "},
      {"Herd Animal\r\n1 x\r\n0 0\r\n", "GENOTYPING.TXT, line 2: "},
      {"Herd Animal\r\n0 0\r\n1 17\r\n", "GENOTYPING.TXT, line 3: "},
  };
  for (const Case& c : cases) {
    testing_support::write_file(dir / "GENOTYPING.TXT", c.text);
    const std::string message = stop_message([&] { common::read_genotyping(dir.path()); });
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
}

// A herd's candidates are its cows, yearling bulls, heifers and live calves; an order names one
// not yet genotyped.
TEST(GenotypingCandidates, WhatAnOrderMayName) {
  // The scale is left empty; only the lines matter for candidates.
  common::GenotypesFile file{{}, some_lines()};
  file.lines.push_back({GenotypeKind::kCalf, 1, 300002, 0, {}, 0.2});
  file.lines.push_back({GenotypeKind::kDeadCalf, 1, 300003, 0, {}, 0.2});
  file.lines.push_back({GenotypeKind::kFormer, 1, 12, 0, {}, 0.5});
  // Herd 1 keeps only the heifer and the live calf, in file order. The cow belongs to herd 2, the
  // AI sire to herd 0, and the dead calf and the former animal are not candidates.
  const auto candidates = common::genotyping_candidates(file, 1);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].id, 200043);
  // Genotyped because its run is 2, not 0.
  EXPECT_TRUE(candidates[0].genotyped());
  EXPECT_EQ(candidates[1].id, 300002);
  // An empty string means the order is allowed.
  EXPECT_EQ(common::genotype_order_fault(candidates, 1, 300002), "");
  EXPECT_EQ(common::genotype_order_fault(candidates, 1, 200043),
            "heifer 200043 of herd 1 is genotyped already (run 2)");
  // The dead calf, the former animal and the cow of another herd all get the same refusal.
  for (const std::int32_t id : {300003, 12, 17})
    EXPECT_EQ(common::genotype_order_fault(candidates, 1, id),
              "animal " + std::to_string(id) +
                  " is not a cow, heifer, yearling bull or live calf of herd 1 in the last "
                  "run's lists");
}

}  // namespace
