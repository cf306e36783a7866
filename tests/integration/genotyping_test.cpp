// A genomic class's genotyping from run to run: the AI sires and, by the course's rule, the other
// herds' heifers genotyped at once; herd 1's order by matings --genotype made at the next run,
// listed with its cost in the herd report and kept in GENOTYPES.SYS; orders that cannot be made
// refused, naming the file and the line, changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

// Five chromosomes of a Morgan, a chip of 500 SNPs, 60 QTL; a test costs 25, and the other
// herds genotype all their heifers.
const std::string kGenome =
    "500\r\n60 0.7\r\n50 20\r\n5\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n25 heifers\r\n";

struct Line {
  long kind, herd, id, tested;
};

std::vector<Line> genotypes(const ClassDir& d) {
  std::vector<Line> out;
  const std::vector<std::string> lines = lines_of(d.get("GENOTYPES.SYS"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<long> v = numbers(lines[i]);
    out.push_back({v[0], v[1], v[2], v[3]});
  }
  return out;
}

// The first ID of herd `herd`'s animals of kind `kind` (1 AI sire, 2 cow, 3 yearling bull,
// 4 heifer, 5 calf), after `skip` of them.
long first_of(const std::vector<Line>& lines, long herd, long kind, int skip = 0) {
  for (const Line& l : lines)
    if (l.kind == kind && l.herd == herd && skip-- == 0) return l.id;
  return 0;
}

std::string test_line(long id, const std::string& listed, const std::string& result) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "  %6ld  ", id);
  return buf + (listed + std::string(17 - listed.size(), ' ')) + "  " + result;
}

TEST(Genotyping, OrderedTestedReportedAndKept) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(3, 30, 8));
  d.put("GENOME.TXT", kGenome);
  ASSERT_EQ(d.run("kalvo").status, 0);
  const std::vector<Line> first = genotypes(d);
  // Run 1: every AI sire and the other herds' heifers genotyped; none of herd 1's.
  int sires = 0, heifers = 0;
  for (const Line& l : first) {
    const long expected = l.kind == 1 || (l.kind == 4 && l.herd != 1) ? 1 : 0;
    EXPECT_EQ(l.tested, expected) << "kind " << l.kind << ", herd " << l.herd << ", ID " << l.id;
    sires += l.kind == 1 ? 1 : 0;
    heifers += l.kind == 4 && l.herd != 1 ? 1 : 0;
  }
  EXPECT_EQ(sires, 30);
  EXPECT_NE(d.get("h001yr01.txt")
                .find("    " + std::to_string(heifers) +
                      " HEIFERS OF THE OTHER HERDS GENOTYPED BY THE COURSE'S RULE"),
            std::string::npos);

  const long bull = first_of(first, 1, 3), heifer = first_of(first, 1, 4);
  const long calf1 = first_of(first, 1, 5), calf2 = first_of(first, 1, 5, 1);
  ASSERT_NE(bull * heifer * calf1 * calf2, 0);
  const std::string order = std::to_string(bull) + "," + std::to_string(heifer) + "," +
                            std::to_string(calf1) + "," + std::to_string(calf2);
  // matings --candidates lists herd 1's cows, yearling bulls, heifers and live calves, none of
  // them genotyped yet.
  const auto listed = d.run("matings", "--candidates");
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::size_t own = 0;
  for (const Line& l : first) own += l.herd == 1 && l.kind >= 2 && l.kind <= 5 ? 1 : 0;
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; at < listed.out.size(); at = end + 1) {
    end = std::min(listed.out.find('\n', at), listed.out.size());
    rows.push_back(listed.out.substr(at, end - at));
  }
  ASSERT_EQ(rows.size(), own + 1);
  EXPECT_EQ(rows[0], "       ANIMAL      ID  PTA MILK  %R GENOTYPED");
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(rows[i].size() - 2), " -");
  ASSERT_EQ(d.run("matings", "--genotype " + order).status, 0);
  // An animal not on herd 1's lists (an AI sire), and one genotyped already (the same calf
  // again after the order is made is not: matings checks the last run's genotypes), are refused;
  // the order stays.
  const auto ordered = d.snapshot();
  for (const long id : {first_of(first, 0, 1), 999999L}) {
    const auto r = d.run("matings", "--genotype " + std::to_string(id));
    EXPECT_EQ(r.status, 2) << id;
    EXPECT_TRUE(d.snapshot() == ordered) << id;
  }
  ASSERT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
  ASSERT_NE(testing_support::promote_first_yearling(d), 0);
  bool mated = false;
  for (const std::string& line : lines_of(d.get("MATINGS.TXT"))) {
    const std::vector<long> v = numbers(line);
    if (v.size() == 3 && v[0] == 1 && v[2] == heifer) mated = true;
  }
  const auto r = d.run("kalvo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(d.has("GENOTYPING.TXT"));

  // The herd report lists the four orders; the promoted bull is tested free as an AI sire.
  const std::string report = d.get("h001yr02.txt");
  const int made = mated ? 3 : 2;
  for (const std::string& want :
       {test_line(bull, "YEARLING BULL", "PROMOTED: GENOTYPED AS AN AI SIRE, NO COST"),
        test_line(heifer, "HEIFER", mated ? "GENOTYPED" : "LEFT THE HERD: NOT TESTED, NO COST"),
        test_line(calf1, "CALF", "GENOTYPED"), test_line(calf2, "CALF", "GENOTYPED"),
        "      " + std::to_string(made) + " TESTS MADE AT A PRICE OF     25.00 EACH, COST       " +
            std::to_string(25 * made) + ".00",
        std::string("      1 AI SIRES GENOTYPED AS THEY ENTERED")})
    EXPECT_NE(report.find(want + "\r\n"), std::string::npos) << want;

  const std::string account = "kalvo: herd 1: 4 genotype tests ordered, cost " +
                              std::to_string(25 * made) + "; GENOTYPING.TXT is used up";
  EXPECT_NE((r.out + r.err).find(account), std::string::npos) << account << "\n" << r.out;

  // GENOTYPES.SYS keeps the calves, now yearlings, as genotyped at run 2.
  int found = 0;
  for (const Line& l : genotypes(d))
    if (l.herd == 1 && (l.id == calf1 || l.id == calf2) && (l.kind == 3 || l.kind == 4)) {
      EXPECT_EQ(l.tested, 2) << l.id;
      ++found;
    }
  EXPECT_EQ(found, 2);

  // The other herds' heifers genotyped at run 1 that are cows now keep their run-1 genotype,
  // read back from the first run's GENOTYPES.SYS.
  int kept = 0;
  const std::vector<Line> second = genotypes(d);
  for (const Line& was : first)
    if (was.kind == 4 && was.herd != 1)
      for (const Line& l : second)
        if (l.kind == 2 && l.herd == was.herd && l.id == was.id) {
          EXPECT_EQ(l.tested, 1) << "herd " << l.herd << " cow " << l.id;
          ++kept;
        }
  EXPECT_GT(kept, 0);
}

// Orders the next run refuses: a GENOTYPING.TXT in a classic class, an animal not on herd 1's
// lists, another herd. The run names the file and the line and changes nothing.
TEST(Genotyping, BadOrdersRefusedByTheRun) {
  const struct Case {
    bool genomic;
    std::string order;
    std::string named;
  } cases[] = {
      {false, "Herd Animal\r\n0 0\r\n", "GENOTYPING.TXT: genotype tests are made in a genomic"},
      {true, "Herd Animal\r\n1 999999\r\n0 0\r\n",
       "GENOTYPING.TXT, line 2: animal 999999 is not a cow, heifer, yearling bull or live calf"},
      {true, "Herd Animal\r\n2 1\r\n0 0\r\n", "GENOTYPING.TXT, line 2: herd 2: genotype tests"},
  };
  for (const Case& c : cases) {
    ClassDir d;
    d.put("PARAM.TXT", small_class(2, 20, 5));
    if (c.genomic) d.put("GENOME.TXT", kGenome);
    ASSERT_EQ(d.run("kalvo").status, 0);
    ASSERT_EQ(d.run("kalvo-decisions").status, 0);
    d.put("GENOTYPING.TXT", c.order);
    const auto before = d.snapshot();
    const auto r = d.run("kalvo");
    EXPECT_EQ(r.status, 2) << c.order;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.order << ": " << r.err;
    EXPECT_EQ(d.snapshot(), before) << c.order;
  }
}

}  // namespace
