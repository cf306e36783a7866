// A genomic class run after run: it draws everything but its genomes as the classic class of its
// seed does; its true values are its animals' QTL values plus their polygenic parts, and its
// founders' QTL covariance is the share of the additive genetic matrix; it repeats byte for
// byte; and GENOME.TXT, GENOME.SYS and the class stay together.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/genome_file.h"
#include "simulator/genome/class_genome.h"
#include "simulator/setup/genome_params.h"
#include "simulator/setup/params.h"
#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

// Five chromosomes of a Morgan, a chip of 500 SNPs, 60 QTL explaining 70% of the additive
// genetic variance, and a historical population of 50 over 20 generations.
const std::string kGenome = "500\r\n60 0.7\r\n50 20\r\n5\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n";

using Snapshots = std::vector<std::map<std::string, std::string>>;

// Runs `years` runs of the class in `d`, the sires chosen in turn and herd 1's first yearling
// bull promoted before run 3; the directory after each run.
Snapshots run_years(ClassDir& d, int years) {
  Snapshots snaps;
  for (int year = 1; year <= years; ++year) {
    if (year > 1) {
      EXPECT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
      if (year == 3) {
        EXPECT_NE(testing_support::promote_first_yearling(d), 0);
      }
    }
    const auto r = d.run("kalvo");
    EXPECT_EQ(r.status, 0) << "run " << year << ": " << r.err;
    if (r.status != 0) break;
    snaps.push_back(d.snapshot());
  }
  return snaps;
}

// SIMVAL.SYS's columns from `first` to `last` (20 characters each), line by line.
std::vector<std::string> simval_columns(const std::string& simval, int first, int last) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(simval))
    out.push_back(line.substr(static_cast<std::size_t>(20 * (first - 1)),
                              static_cast<std::size_t>(20 * (last - first + 1))));
  return out;
}

TEST(GenomicClass, SharesTheClassicClasssChanceAndRepeatsByteForByte) {
  ClassDir classic, genomic, again;
  for (ClassDir* d : {&classic, &genomic, &again}) d->put("PARAM.TXT", small_class(3, 30, 8));
  genomic.put("GENOME.TXT", kGenome);
  again.put("GENOME.TXT", kGenome);
  const Snapshots c = run_years(classic, 3), g = run_years(genomic, 3), a = run_years(again, 3);
  ASSERT_EQ(g.size(), 3u);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(g, a);
  for (std::size_t y = 0; y < g.size(); ++y) {
    const std::string year = "year " + std::to_string(y + 1) + ": ";
    // The pedigree, the calves, the herd effects and the lists the decisions are made from: all
    // the chance of the herds.
    for (const char* same : {"PEDIGREE.SYS", "CALVES.SYS", "EFFECTS.SYS", "DAMS.SYS", "RUN.SYS"})
      EXPECT_EQ(g[y].at(same), c[y].at(same)) << year << same;
    EXPECT_EQ(simval_columns(g[y].at("SIMVAL.SYS"), 5, 8),
              simval_columns(c[y].at("SIMVAL.SYS"), 5, 8))
        << year << "the permanent environments";
    EXPECT_NE(simval_columns(g[y].at("SIMVAL.SYS"), 1, 4),
              simval_columns(c[y].at("SIMVAL.SYS"), 1, 4))
        << year << "the true breeding values";
    EXPECT_EQ(g[y].count("GENOME.SYS"), 1u) << year;
    EXPECT_EQ(c[y].count("GENOME.SYS"), 0u) << year;
  }
}

// After three runs every animal's true breeding values (SIMVAL.SYS) are its QTL value from its
// genome plus its polygenic part, each file rounding to five decimals; the founders' (the
// animals without parents) QTL values have share x vg as their covariance.
TEST(GenomicClass, TrueValuesAreQtlValuesPlusPolygenicParts) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(3, 30, 8));
  d.put("GENOME.TXT", kGenome);
  ASSERT_EQ(run_years(d, 3).size(), 3u);
  const setup::Params par = setup::read_params((d.path() / "PARAM.TXT").string());
  const setup::GenomeParams gp = setup::read_genome_params((d.path() / "GENOME.TXT").string());
  common::GenomeFileReader reader(d.path());
  const genome::ClassGenome g = genome::ClassGenome::read(reader, gp, par.seed0, 4);
  const auto pedigree = lines_of(d.get("PEDIGREE.SYS"));
  const auto simval = lines_of(d.get("SIMVAL.SYS"));
  ASSERT_EQ(pedigree.size(), simval.size());
  std::vector<rnd::Vec4> founders;
  for (std::size_t a = 1; a <= simval.size(); ++a) {
    const int row = static_cast<int>(a);
    const rnd::Vec4 q = g.qtl_value(g.animal_genome(row));
    for (int t = 1; t <= 4; ++t) {
      const double saved =
          std::stod(simval[a - 1].substr(static_cast<std::size_t>(20 * (t - 1)), 20));
      EXPECT_NEAR(saved, q[t] + g.polygenic(row)[t], 1.01e-5) << "row " << row << " trait " << t;
    }
    const std::vector<long> p = numbers(pedigree[a - 1]);
    if (p[5] == 0 && p[6] == 0) founders.push_back(q);
  }
  ASSERT_EQ(founders.size(), 30u + 3 * (30 - 8));  // the AI sires and the base cows
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) {
      double c = 0.0;
      for (const rnd::Vec4& q : founders) c += q[i] * q[j];
      c /= static_cast<double>(founders.size());
      EXPECT_NEAR(c, gp.share * par.vg[i][j], 1e-8 * std::sqrt(par.vg[i][i] * par.vg[j][j]))
          << i << ", " << j;
    }
}

// After the first run of a genomic class, and of a classic one: a GENOME.TXT changed, removed or
// added, a GENOME.SYS removed or cut, are each refused, naming the file, and change nothing.
TEST(GenomicClass, GenomeFilesStayWithTheClass) {
  const struct Case {
    const char* what;
    bool genomic;
    std::string genome_txt;  // "" removes it
    bool remove_genome_sys;
    bool cut_genome_sys;
    const char* named;
  } cases[] = {
      {"changed", true, "500\r\n61 0.7\r\n50 20\r\n5\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n1.0\r\n", false,
       false, "GENOME.TXT, line 2: the number of QTL is 61"},
      {"removed", true, "", false, false, "GENOME.TXT: the file does not exist"},
      {"GENOME.SYS removed", true, kGenome, true, false, "GENOME.SYS: the file does not exist"},
      {"GENOME.SYS cut", true, kGenome, false, true, "GENOME.SYS: "},
      {"added to a classic class", false, kGenome, false, false,
       "GENOME.SYS: the file does not exist; GENOME.TXT makes a class genomic only at its first "
       "run"},
  };
  // A classic and a genomic class after their first run, with the decisions for the second.
  std::map<std::string, std::string> after_first[2];
  for (const bool genomic : {false, true}) {
    ClassDir d;
    d.put("PARAM.TXT", small_class(2, 20, 5));
    if (genomic) d.put("GENOME.TXT", kGenome);
    ASSERT_EQ(d.run("kalvo").status, 0);
    ASSERT_EQ(d.run("kalvo-decisions").status, 0);
    after_first[genomic ? 1 : 0] = d.snapshot();
  }
  for (const Case& c : cases) {
    ClassDir d;
    d.restore(after_first[c.genomic ? 1 : 0]);
    if (c.genome_txt.empty()) {
      std::filesystem::remove(d.path() / "GENOME.TXT");
    } else {
      d.put("GENOME.TXT", c.genome_txt);
    }
    if (c.remove_genome_sys) std::filesystem::remove(d.path() / "GENOME.SYS");
    if (c.cut_genome_sys) {
      const std::string bytes = d.get("GENOME.SYS");
      d.put("GENOME.SYS", bytes.substr(0, bytes.size() / 2));
    }
    const auto before = d.snapshot();
    for (const char* args : {"--check", ""}) {
      const auto r = d.run("kalvo", args);
      EXPECT_EQ(r.status, 2) << c.what << " " << args;
      EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << " " << args << ": " << r.err;
      EXPECT_EQ(d.snapshot(), before) << c.what << " " << args;
    }
  }
}

// A genomic class started again from its first run without its GENOME.TXT is a classic class:
// the first run takes the genome of the earlier class away, and the second runs.
TEST(GenomicClass, StartedAgainWithoutGenomeTxtIsClassic) {
  ClassDir d;
  const std::string params = small_class(2, 20, 5);
  d.put("PARAM.TXT", params);
  d.put("GENOME.TXT", kGenome);
  ASSERT_EQ(d.run("kalvo").status, 0);
  ASSERT_TRUE(d.has("GENOME.SYS"));
  ASSERT_TRUE(d.has("GENOTYPES.SYS"));
  std::filesystem::remove(d.path() / "GENOME.TXT");
  d.put("PARAM.TXT", params);
  ASSERT_EQ(d.run("kalvo").status, 0);
  EXPECT_FALSE(d.has("GENOME.SYS"));
  EXPECT_FALSE(d.has("GENOTYPES.SYS"));
  ASSERT_EQ(d.run("kalvo-decisions").status, 0);
  const auto r = d.run("kalvo");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The shipped example genomic class: two runs, and the check of the third.
TEST(GenomicClass, TheExampleRuns) {
  ClassDir d;
  d.use_example();
  d.put("GENOME.TXT",
        testing_support::read_file(std::string(KALVO_SOURCE_DIR) + "/examples/genomic/GENOME.TXT"));
  ASSERT_EQ(d.run("kalvo").status, 0);
  ASSERT_EQ(d.run("kalvo-decisions", "best").status, 0);
  const auto r = d.run("kalvo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("GENOME.SYS"), std::string::npos) << r.err;
  ASSERT_EQ(d.run("kalvo-decisions", "best").status, 0);
  EXPECT_EQ(d.run("kalvo", "--check").status, 0);
}

}  // namespace
