// GENOME.TXT: the example's values, the refusals that name the line, the value and what it must
// be, the chip's SNPs over the chromosomes, and the check that the file has not changed since
// the genome was built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simulator/setup/genome_params.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/stop.h"

namespace {

namespace fs = std::filesystem;

using testing_support::join_lines;
using testing_support::stop_message;

// The example GENOME.TXT in the source tree: four lines of settings, then one length per
// chromosome, 29 in all, so 33 lines.
const fs::path kExample = fs::path(KALVO_SOURCE_DIR) / "examples" / "genomic" / "GENOME.TXT";

// Each test reads the example afresh and writes its variants into its own scratch directory under
// the name GENOME.TXT, which the messages quote.
class GenomeFile : public ::testing::Test {
 protected:
  void SetUp() override { example_ = testing_support::read_lines(kExample); }
  // Joins the lines, writes them as the scratch file and returns its path for read_genome_params.
  std::string write(const std::vector<std::string>& lines) {
    const fs::path path = dir_.path() / "GENOME.TXT";
    testing_support::write_file(path, join_lines(lines));
    return path.string();
  }
  // The example with line n (1-based) replaced, or removed when `line` is empty and `remove`.
  std::string example_with(int n, const std::string& line) {
    std::vector<std::string> lines = example_;
    // n is 1-based, as the stop messages count lines.
    lines[static_cast<std::size_t>(n - 1)] = line;
    return write(lines);
  }
  testing_support::TempDir dir_;
  std::vector<std::string> example_;
};

TEST_F(GenomeFile, TheExample) {
  const setup::GenomeParams g = setup::read_genome_params(kExample.string());
  EXPECT_EQ(g.chip_snps, 10000);
  EXPECT_EQ(g.qtl, 300);
  EXPECT_EQ(g.share, 0.8);
  EXPECT_EQ(g.ne, 100);
  EXPECT_EQ(g.generations, 100);
  ASSERT_EQ(g.chromosomes(), 29);
  EXPECT_EQ(g.lengths.front(), 1.5853);
  EXPECT_EQ(g.lengths.back(), 0.511);
}

// Each case changes one line of the example, and only the start of the stop message is compared.
TEST_F(GenomeFile, RefusalsNameTheLineTheValueAndTheRange) {
  const struct Case {
    int line;
    std::string text;
    std::string message;
  } cases[] = {
      {1, "0", "GENOME.TXT, line 1: the number of SNPs 0 must be from 1 to 1000000"},
      {1, "20",
       "GENOME.TXT, line 1: the number of SNPs 20 must be at least the number of "
       "chromosomes, 29 (line 4): every chromosome carries SNPs"},
      {1, "10000.5", "GENOME.TXT, line 1: expected a whole number, found '10000.5'"},
      {2, "3 0.8", "GENOME.TXT, line 2: the number of QTL 3 must be from 4 to 100000"},
      {2, "300 1.2",
       "GENOME.TXT, line 2: the share of the additive genetic variance the QTL "
       "explain 1.2 must be from 0 to 1"},
      {2, "300 0,8",
       "GENOME.TXT, line 2: the QTL and the share of the additive genetic variance "
       "they explain: the line holds more than the 2 values it is for; decimals are "
       "written with a point, since a comma separates two values"},
      {2, "300",
       "GENOME.TXT, line 2: the QTL and the share of the additive genetic variance "
       "they explain: the line holds fewer than the 2 values it is for"},
      {3, "1 100",
       "GENOME.TXT, line 3: the effective size of the historical population 1 must "
       "be from 2 to 10000"},
      {3, "100 -1",
       "GENOME.TXT, line 3: the number of historical generations -1 must be from 0 "
       "to 10000"},
      {3, "10000 10000",
       "GENOME.TXT, line 3: a historical population of 10000 over 10000 "
       "generations with 10300 SNPs and QTL would take hours to simulate"},
      {4, "101", "GENOME.TXT, line 4: the number of chromosomes 101 must be from 1 to 100"},
      {4, "30", "GENOME.TXT, line 34: the file ends before all values were read"},
      {4, "28", "GENOME.TXT, line 33: the file holds more lines than its 28 chromosomes"},
      {5, "0",
       "GENOME.TXT, line 5: the length of chromosome 1 in Morgans 0 must be above 0 and "
       "at most 5"},
      {33, "6",
       "GENOME.TXT, line 33: the length of chromosome 29 in Morgans 6 must be above 0 "
       "and at most 5"},
  };
  for (const Case& c : cases) {
    const std::string path = example_with(c.line, c.text);
    // stop_message runs the call and returns the stop's text, or "(no stop)" when the call returns
    // normally.
    const std::string message = stop_message([&] { setup::read_genome_params(path); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message)
        << "line " << c.line << ": " << c.text << "\n"
        << message;
  }
}

// The optional genotyping line after the lengths: the price of a test and the other herds' rule;
// without it tests cost nothing and the other herds genotype none.
TEST_F(GenomeFile, TheGenotypingLine) {
  // Without the optional line, the rule read equals a default Genotyping.
  EXPECT_EQ(setup::read_genome_params(kExample.string()).genotyping, setup::Genotyping{});
  const struct Case {
    // The cases show that a comma or spaces may separate the values, that "Heifers" reads as
    // kHeifers, and that the third field is the N of best.
    std::string line;
    setup::Genotyping rule;
  } cases[] = {
      {"40 none", {40.0, setup::OtherHerds::kNone, 0}},
      {"12.5, Heifers", {12.5, setup::OtherHerds::kHeifers, 0}},
      {"0 best 5", {0.0, setup::OtherHerds::kBest, 5}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = example_;
    lines.push_back(c.line);
    // A blank line after the genotyping line is accepted.
    lines.push_back("");
    EXPECT_EQ(setup::read_genome_params(write(lines)).genotyping, c.rule) << c.line;
  }
  const struct Refusal {
    std::string line;
    std::string message;
  } refusals[] = {
      {"40",
       "GENOME.TXT, line 34: the file holds more lines than its 29 chromosomes (line 4), or "
       "a genotyping line"},
      {"forty none", "GENOME.TXT, line 34: the price of a genotype test 'forty' is not a number"},
      {"-1 none", "GENOME.TXT, line 34: the price of a genotype test -1 must be from 0 to 100000"},
      {"40 some",
       "GENOME.TXT, line 34: the other herds' rule '40 some' must be none, heifers or "
       "best N"},
      {"40 best 0",
       "GENOME.TXT, line 34: the heifers per herd of the rule best, '0', must be a "
       "whole number from 1 to 100"},
      {"40 heifers 3", "GENOME.TXT, line 34: the other herds' rule '40 heifers 3' must be none"},
  };
  for (const Refusal& c : refusals) {
    std::vector<std::string> lines = example_;
    lines.push_back(c.line);
    const std::string path = write(lines);
    const std::string message = stop_message([&] { setup::read_genome_params(path); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.line << "\n" << message;
  }
  std::vector<std::string> two = example_;
  two.push_back("40 none");
  two.push_back("40 none");
  const std::string path = write(two);
  EXPECT_EQ(stop_message([&] { setup::read_genome_params(path); }).substr(0, 73),
            "GENOME.TXT, line 35: the file holds more lines than its 29 chromosomes an");
}

// The genotyping line may change once the class has started: it is no part of the genome.
TEST(GenomeChip, TheGenotypingLineMayChange) {
  // Changing only the genotyping rule passes check_genome_unchanged.
  const setup::GenomeParams built = setup::read_genome_params(kExample.string());
  setup::GenomeParams now = built;
  now.genotyping = {25.0, setup::OtherHerds::kHeifers, 0};
  EXPECT_EQ(stop_message([&] { setup::check_genome_unchanged(now, built); }), "(no stop)");
}

// One SNP on every chromosome, the rest by the lengths' largest remainders; they add up.
TEST(GenomeChip, SnpsFollowTheLengths) {
  // With lengths 0.5, 1.0 and 1.5 and 100 SNPs, each chromosome first gets one SNP. The other 97
  // split as 16.17, 32.33 and 48.5, whose floors give 96, and the one left over goes to the
  // largest remainder, 0.5: 17, 33, 50.
  const struct Case {
    std::vector<double> lengths;
    int chip;
    std::vector<int> snps;
  } cases[] = {
      {{1.0}, 7, {7}},
      {{1.0, 1.0}, 7, {4, 3}},               // 5 shared 2.5 / 2.5: the tie to the first
      {{3.0, 1.0}, 10, {7, 3}},              // 8 shared 6 / 2
      {{1.0, 0.01, 1.0}, 3, {1, 1, 1}},      // one each, nothing left
      {{0.5, 1.0, 1.5}, 100, {17, 33, 50}},  // 97 shared 16.17 / 32.33 / 48.5
  };
  for (const Case& c : cases) EXPECT_EQ(setup::snps_per_chromosome(c.lengths, c.chip), c.snps);
  const setup::GenomeParams g = setup::read_genome_params(kExample.string());
  int total = 0;
  // On the example, the counts per chromosome add back up to chip_snps.
  for (const int n : setup::snps_per_chromosome(g.lengths, g.chip_snps)) total += n;
  EXPECT_EQ(total, g.chip_snps);
}

TEST(GenomeChip, AChangedFileIsRefusedAtItsFirstDifferingLine) {
  const setup::GenomeParams built = setup::read_genome_params(kExample.string());
  EXPECT_EQ(stop_message([&] { setup::check_genome_unchanged(built, built); }), "(no stop)");
  setup::GenomeParams now = built;
  now.lengths[2] = 1.3;
  EXPECT_EQ(stop_message([&] { setup::check_genome_unchanged(now, built); }),
            "GENOME.TXT, line 7: the length of chromosome 3 is 1.3, but the class's genome was "
            "built with 1.2101 at its first run (GENOME.SYS); the genome cannot change once the "
            "class has started");
  now = built;
  now.share = 0.5;
  EXPECT_EQ(stop_message([&] { setup::check_genome_unchanged(now, built); }).substr(0, 80),
            "GENOME.TXT, line 2: the share of the additive genetic variance the QTL explain i");
}

}  // namespace
