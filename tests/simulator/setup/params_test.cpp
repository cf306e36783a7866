// PARAM.TXT: reading, the unit scaling, the rewrite, and the values a run refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/setup/params.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"

namespace {

namespace fs = std::filesystem;

using testing_support::join_lines;
using testing_support::read_file;

const fs::path kExample = fs::path(KALVO_SOURCE_DIR) / "examples" / "PARAM.TXT";

// A scratch directory per test.
class ParamsFile : public ::testing::Test {
 protected:
  void SetUp() override { example_ = testing_support::read_lines(kExample); }

  // Writes `text` as PARAM.TXT of the scratch directory and returns its path.
  std::string write(const std::string& text) {
    const fs::path path = dir_ / "PARAM.TXT";
    testing_support::write_file(path, text);
    return path.string();
  }
  // The example with line `n` (1-based) replaced.
  std::string example_with(int n, const std::string& line) {
    std::vector<std::string> lines = example_;
    lines[n - 1] = line;
    return write(join_lines(lines));
  }

  testing_support::TempDir dir_;
  std::vector<std::string> example_;
};

TEST_F(ParamsFile, ExampleValuesInHundredths) {
  const setup::Params p = setup::read_params(kExample.string());
  EXPECT_EQ(p.course, "ANSC 435 Dairy Sci. ");
  EXPECT_EQ(p.campus, "State Univ.-Main    ");
  EXPECT_EQ(p.acyear, 2016);
  EXPECT_EQ(p.seed0, 12345.0);
  EXPECT_EQ(p.iyear, 1);
  EXPECT_EQ(p.seed, 12346.0);
  EXPECT_EQ(p.line6, (std::array<int, 9>{0, 0, 9, 0, 0, 1, 0, 1, 6}));
  // Traits 2 to 4 x 100; covariances with milk x 100, among traits 2 to 4 x 10,000.
  EXPECT_EQ(p.bmean, (rnd::Vec4{0, 9000, 365, 310, 300}));
  EXPECT_EQ(p.vg[1], (rnd::Vec4{0, 450000, -5400, -3350, 2680}));
  EXPECT_EQ(p.vg[2], (rnd::Vec4{0, -5400, 400, 100, 0}));
  EXPECT_EQ(p.vg[4], (rnd::Vec4{0, 2680, 0, 0, 1600}));
  EXPECT_EQ(p.vtc[4], (rnd::Vec4{0, 4200, 0, 0, 9600}));
  EXPECT_EQ(p.vph[4][4], 1000.0);
  EXPECT_EQ(p.inbdep, (rnd::Vec4{0, 3500, 0, 0, -50}));
  EXPECT_EQ(p.nherds, 10);
  EXPECT_EQ(p.nsire0, 30);
  EXPECT_EQ(p.ndpro, 20);
  EXPECT_EQ(p.ncowh, 50);
  EXPECT_EQ(p.nheifh, 12);
  EXPECT_EQ(p.cr1, 0.45);
  EXPECT_EQ(p.cr3, 0.45);
  EXPECT_EQ(p.cmort, 0.06);
  EXPECT_EQ(p.wlam, 0.0007);
  EXPECT_EQ(p.wrho, 1.5);
  EXPECT_EQ(p.fkcn, 0.30);
  EXPECT_EQ(p.emk[1], (rnd::Vec4{0, -50, 2, 5, 0}));
  EXPECT_EQ(p.fblg, 0.45);
  EXPECT_EQ(p.emk[2], (rnd::Vec4{0, -30, 3, 2, 0}));
  ASSERT_EQ(p.hname.size(), 11u);
  EXPECT_EQ(p.hname[1], "Student Herd        ");
  EXPECT_EQ(p.hname[10], "Prairie View Dairy  ");
  // 450000 / (450000 + 300000 + 750000) and 1 - 750000 / 1500000, by hand.
  EXPECT_DOUBLE_EQ(p.h2milk, 0.3);
  EXPECT_DOUBLE_EQ(p.repmilk, 0.5);
}

TEST_F(ParamsFile, ExampleRewritesToItselfButTheRunCounter) {
  const std::string original = read_file(kExample);
  const setup::Params p = setup::read_params(kExample.string());
  const std::array<int, 6> digits{0, 9, 0, 1, 1, 6};
  EXPECT_EQ(setup::params_text(p, 1, digits), original);

  std::vector<std::string> expected = testing_support::lines_of(original);
  ASSERT_EQ(expected.size(), 47u);
  expected[4] = "           2";
  expected[5] = "09/01/17";
  const std::string next = setup::params_text(p, 2, {0, 9, 0, 1, 1, 7});
  EXPECT_EQ(next, join_lines(expected));

  // Read back, the rewrite gives the same values.
  const setup::Params q = setup::read_params(write(next));
  EXPECT_EQ(q.iyear, 2);
  EXPECT_EQ(q.seed, 12347.0);
  EXPECT_EQ(q.bmean, p.bmean);
  EXPECT_EQ(q.vg, p.vg);
  EXPECT_EQ(q.vtc, p.vtc);
  EXPECT_EQ(q.emk, p.emk);
  EXPECT_EQ(q.hname, p.hname);
}

TEST_F(ParamsFile, LongHerdNameBlankDigitsShortTextsAndLfLineEnds) {
  std::vector<std::string> lines = example_;
  lines[0] = "Short";
  lines[5] = " 9/ 1/16";
  lines[37] = "A herd name much longer than twenty characters";
  std::string text;
  for (const std::string& l : lines) text += l + "\n";  // LF only
  const setup::Params p =
      setup::read_params(write(text + "lines after the last herd are ignored\n"));
  EXPECT_EQ(p.course, "Short               ");
  EXPECT_EQ(p.line6, (std::array<int, 9>{0, 0, 9, 0, 0, 1, 0, 1, 6}));
  EXPECT_EQ(p.hname[1], "A herd name much lon");

  const std::vector<std::string> out =
      testing_support::lines_of(setup::params_text(p, 2, {0, 9, 0, 1, 1, 6}));
  ASSERT_EQ(out.size(), 47u);
  EXPECT_EQ(out[0], "Short               ");
  EXPECT_EQ(out[5], "09/01/16");
  EXPECT_EQ(out[37], "A herd name much lon");
}

TEST_F(ParamsFile, UnitScalingAndTwoDecimalRewrite) {
  // Fat % mean 3.65 is held as 365 and written back as 3.65; a fat variance of 0.04 is held as
  // 400; an allele frequency of 0.355 is written as 0.36 (two decimals, half away from zero).
  std::vector<std::string> lines = example_;
  lines[6] = "9000 3.65 3.1 3";
  lines[35] = "0.355 -50 0.02 0.05 0";
  const setup::Params p = setup::read_params(write(join_lines(lines)));
  EXPECT_EQ(p.bmean[2], 365.0);
  EXPECT_EQ(p.vg[2][2], 400.0);
  EXPECT_EQ(p.fkcn, 0.355);
  const std::vector<std::string> out =
      testing_support::lines_of(setup::params_text(p, 2, {0, 9, 0, 1, 1, 6}));
  EXPECT_EQ(out[6], example_[6]);  // "9000.00 3.65 3.10 3.00" in 4F20.2
  EXPECT_EQ(out[35].substr(0, 20), "                0.36");
  EXPECT_EQ(p.bmean[2], 365.0) << "the rewrite works on a copy";
}

TEST_F(ParamsFile, YoungFemalesCappedAtHalf) {
  struct Case {
    int ncowh, nheifh, held;
  };
  const Case cases[] = {
      {50, 25, 25}, {50, 26, 24}, {51, 26, 24}, {51, 25, 25}, {100, 100, 49}, {1, 0, 0}, {2, 2, 0},
  };
  for (const Case& c : cases) {
    const setup::Params p = setup::read_params(
        example_with(31, std::to_string(c.ncowh) + "," + std::to_string(c.nheifh)));
    EXPECT_EQ(p.ncowh, c.ncowh);
    EXPECT_EQ(p.nheifh, c.held) << c.ncowh << "/" << c.nheifh;
  }
}

TEST_F(ParamsFile, ValuesAtTheEdgesOfTheirMeaningAreKept) {
  // Probabilities and frequencies of 0 and 1, percentages up to 20, every day of a month (02/29
  // becomes 03/01 in a year that is not a leap year), the calendar's first and last academic
  // years, a fractional seed, switched-off effects, singular (but positive semi-definite)
  // matrices, very long productive lives and the most base AI sires.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;  // line number, new text
  };
  const Case cases[] = {
      {"probabilities 0 and 1", {{32, "1 0 1"}, {33, "0"}, {36, "0 -50 0.02 0.05 0"}}},
      {"calf death certain, allele fixed", {{33, "1"}, {37, "1 -30 0.03 0.02 0"}}},
      {"percentages at the edges", {{7, "9000 20 0.01 -3"}}},
      {"last days of months", {{6, "02/29/16"}}},
      {"last day of the year", {{6, "12/31/16"}}},
      {"first day of the year", {{6, "01/01/16"}}},
      {"first academic year", {{3, "1996"}}},
      {"last academic year", {{3, "2099"}}},
      {"no herd effect on fat %", {{17, "0 0 0 0"}}},
      {"no herd-year effect", {{20, "0 0 0 0"}, {21, "0 0 0 0"}, {22, "0 0 0 0"}, {23, "0 0 0 0"}}},
      // Milk and fat % of vph perfectly correlated: 5000^2 = 250000 x 100 in hundredths.
      {"singular vph", {{16, "250000 50 0 0"}, {17, "50 0.01 0 0"}}},
      // S(i) = exp(-(0.000365 i)^1.5): about 2,900 years for a uniform of 1/3.
      {"long lives", {{34, "1e-6"}}},
      {"short lives", {{34, "0.004"}, {35, "1"}}},
      {"most base AI sires", {{30, "1000 20"}}},
      {"values after a byte-order mark",
       {{1,
         "\xEF\xBB\xBF"
         "ANSC 435 Dairy Sci."}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = example_;
    for (const auto& [n, text] : c.lines) lines[n - 1] = text;
    EXPECT_NO_THROW(setup::read_params(write(join_lines(lines)))) << c.name;
  }

  const setup::Params p = setup::read_params(example_with(4, "12345.0"));
  EXPECT_EQ(p.seed, 12346.0);
  const setup::Params q = setup::read_params(example_with(32, "1 0 1"));
  EXPECT_EQ(q.cr1, 1.0);
  EXPECT_EQ(q.cr2, 0.0);
  EXPECT_EQ(setup::read_params(example_with(1,
                                            "\xEF\xBB\xBF"
                                            "ANSC 435"))
                .course,
            "ANSC 435            ");
}

// Values a run cannot give a meaning to, as a new user types them: each stops the run naming
// the line, the value and the range it must lie in.
TEST_F(ParamsFile, ValuesOutsideTheirMeaningStop) {
  const struct {
    std::vector<std::pair<int, std::string>> lines;
    std::string message;
  } cases[] = {
      // A decimal comma on a line of values separated by commas: fat 3 % and protein 65 %.
      {{{7, "9000, 3,65, 3.10, 3.00"}},
       "PARAM.TXT, line 7: the base means: '3,65' is read as the two values 3 and 65, and the "
       "line has values left unused; decimals are written with a point, since a comma separates "
       "two values"},
      // The same comma with every value used: protein 65 % is out of its range.
      {{{7, "9000 3,65 3.00"}},
       "PARAM.TXT, line 7: the base mean of protein % = 65 must be above 0 and at most 20 (a "
       "percentage; decimals are written with a point, since a comma separates two values)"},
      {{{7, "9000 0 3.1 3"}}, "PARAM.TXT, line 7: the base mean of fat % = 0 must be above 0"},
      {{{7, "9000 3.65 20.01 3"}},
       "PARAM.TXT, line 7: the base mean of protein % = 20.01 must be above 0"},
      {{{32, "45 0.45 0.45"}},
       "PARAM.TXT, line 32: the conception rate at the first service = 45 "
       "must be from 0 to 1"},
      {{{32, "0.45 -0.5 0.45"}},
       "PARAM.TXT, line 32: the conception rate at the second service = -0.5"},
      {{{32, "0.45 0.45 1.5"}},
       "PARAM.TXT, line 32: the conception rate at the third service = 1.5"},
      {{{32, "nan 0.45 0.45"}}, "PARAM.TXT, line 32: 'nan' is not a finite number"},
      {{{33, "1.5"}},
       "PARAM.TXT, line 33: the probability that a calf dies = 1.5 must be from 0 to 1"},
      {{{36, "1.5 -50 0.02 0.05 0"}},
       "PARAM.TXT, line 36: the allele frequency of gene 1 (KCN) = 1.5 must be from 0 to 1"},
      {{{37, "-0.01 -30 0.03 0.02 0"}},
       "PARAM.TXT, line 37: the allele frequency of gene 2 (BLG) = -0.01 must be from 0 to 1"},
      {{{28, "3500 0 inf -0.5"}}, "PARAM.TXT, line 28: 'inf' is not a finite number"},
      {{{6, "13/01/16"}},
       "PARAM.TXT, line 6: the month 13 of the date 13/01/16 must be from 1 to 12"},
      {{{6, "00/01/16"}}, "PARAM.TXT, line 6: the month 0 of the date 00/01/16 must be from 1"},
      {{{6, "04/31/16"}},
       "PARAM.TXT, line 6: the day 31 of the date 04/31/16 does not exist in month 4 (days 1 to "
       "30)"},
      {{{6, "02/30/16"}}, "PARAM.TXT, line 6: the day 30 of the date 02/30/16 does not exist"},
      {{{6, "09/00/16"}}, "PARAM.TXT, line 6: the day 0 of the date 09/00/16 does not exist"},
      {{{3, "1995"}}, "PARAM.TXT, line 3: the academic year 1995 must be from 1996 to 2099"},
      {{{3, "2099"}, {5, "2"}},
       "PARAM.TXT, lines 3-5: run 2 of a class of the academic year 2099 would fall in the year "
       "2100, after the calendar's last year 2099"},
      {{{30, "1001 20"}}, "PARAM.TXT, line 30: the number of AI sires 1001 must be from 1 to 1000"},
      // Every productive life in class 0 (the scale of about 0.1 or more), lines 34 and 35
      // swapped, and a tiny shape: no productive life would be drawn.
      {{{34, "0.1"}},
       "PARAM.TXT, lines 34-35: with the Weibull scale of productive life = 0.1 and its shape = "
       "1.5 almost "
       "every female would leave the herd in her first productive year"},
      {{{34, "1.5"}, {35, "0.0007"}},
       "PARAM.TXT, lines 34-35: with the Weibull scale of productive life = 1.5 and its shape = "
       "0.0007 the "
       "productive-life curve falls too slowly: lives would run beyond 100000 years"},
      {{{35, "0.0007"}},
       "PARAM.TXT, lines 34-35: with the Weibull scale of productive life = 0.0007 and its shape "
       "= 0.0007 the "
       "productive-life curve falls too slowly"},
      {{{34, "1e-9"}},
       "PARAM.TXT, lines 34-35: with the Weibull scale of productive life = 1e-09 and "
       "its shape = 1.5 the productive-life curve falls too slowly"},
      // The upper triangle is not read, so a difference from the lower one is a typing error.
      {{{8, "450000 99999 -33.5 26.8"}},
       "PARAM.TXT, lines 8 and 9: the additive genetic matrix is not symmetric: row 1, column "
       "2 holds 99999 (line 8) but row 2, column 1 holds -54 (line 9); the two must be equal"},
      {{{27, "42 0 0.01 0.96"}},
       "PARAM.TXT, lines 26 and 27: the temporary environment matrix is not symmetric: row 3, "
       "column 4 holds 0 (line 26) but row 4, column 3 holds 0.01 (line 27)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = example_;
    for (const auto& [n, text] : c.lines) lines[n - 1] = text;
    try {
      setup::read_params(write(join_lines(lines)));
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
          << "\n  got: " << e.what();
    }
  }
}

TEST_F(ParamsFile, BadInputStopsNamingTheFileAndLine) {
  struct Case {
    int line;  // 0: see `text`
    std::string text;
    std::string message;
  };
  const std::string indefinite = "the herd-year effect matrix is not positive semi-definite";
  const Case cases[] = {
      {7, "9000 abc 3.10 3.00", "PARAM.TXT, line 7: expected a number, found 'abc'"},
      {3, "2016.5", "PARAM.TXT, line 3: expected a whole number, found '2016.5'"},
      {6, "0x/01/16",
       "PARAM.TXT, line 6: expected a digit in column 2 of the date MM/DD/YY, found 'x'"},
      {5, "0", "PARAM.TXT, line 5: the run counter 0 must be 1 or more"},
      // The seed is a whole number above 0; with the run counter added it must not be a
      // multiple of 2^31, where the generator reaches state 0.
      {4, "-1",
       "PARAM.TXT, line 4: the seed -1 must be a whole number above 0 (1, 2, 3, ...); each run "
       "uses the seed plus its run number"},
      {4, "0", "PARAM.TXT, line 4: the seed 0 must be a whole number above 0"},
      {4, "-7.5", "PARAM.TXT, line 4: the seed -7.5 must be a whole number above 0"},
      {4, "12345.5", "PARAM.TXT, line 4: the seed 12345.5 must be a whole number above 0"},
      {4, "2147483647",
       "PARAM.TXT, lines 4-5: the seed plus the run counter, 2147483648, would make the random "
       "stream degenerate"},
      {4, "4294967295", "PARAM.TXT, lines 4-5: the seed plus the run counter, 4294967296, would"},
      {29, "0", "PARAM.TXT, line 29: the number of herds 0 must be from 1 to 500"},
      {29, "501", "PARAM.TXT, line 29: the number of herds 501 must be from 1 to 500"},
      {30, "0 20", "PARAM.TXT, line 30: the number of AI sires 0 must be from 1 to 1000"},
      {31, "0 0", "PARAM.TXT, line 31: the number of females per herd 0 must be from 1"},
      {31, "101 12", "PARAM.TXT, line 31: the number of females per herd 101 must be"},
      {31, "50 -1", "PARAM.TXT, line 31: the number of young females -1 must not be"},
      {31, "1 1", "PARAM.TXT, line 31: with 1 female per herd there is no room"},
      {34, "0", "PARAM.TXT, line 34: the Weibull scale of productive life 0 must be above 0"},
      {34, "-0.0007",
       "PARAM.TXT, line 34: the Weibull scale of productive life -0.0007 must be above 0"},
      {35, "0", "PARAM.TXT, line 35: the Weibull shape of productive life 0 must be above 0"},
      // vg and vtc need every variance.
      {9, "-54 0 0.01 0",
       "PARAM.TXT, lines 8-11: the additive genetic matrix has a variance of 0 for fat %"},
      {27, "42 0 0 0",
       "PARAM.TXT, lines 24-27: the temporary environment matrix has a variance of 0 for SC"},
      // A variance of 0 with a covariance left in place, a negative variance, a correlation
      // above 1, and three correlations of -0.6 (eigenvalue 1 - 2 x 0.6 < 0).
      {13, "-11.00 0 0 0",
       "PARAM.TXT, lines 12-15: the permanent cow environment matrix is not positive "
       "semi-definite: fat % has a variance of 0 but a covariance with milk"},
      {19, "0 0 0 -0.1",
       "PARAM.TXT, lines 16-19: the herd effect matrix is not positive semi-definite: the "
       "variance of SC is negative"},
      {9, "-54.00 0.0064 0.01 0",
       "PARAM.TXT, lines 8-11: the additive genetic matrix is not positive semi-definite"},
      {0, "vth", "PARAM.TXT, lines 20-23: " + indefinite},
  };
  for (const Case& c : cases) {
    std::string path;
    if (c.line > 0) {
      path = example_with(c.line, c.text);
    } else {
      std::vector<std::string> lines = example_;
      lines[20] = "0 0.01 -0.006 -0.006";
      lines[21] = "0 -0.006 0.01 -0.006";
      lines[22] = "0 -0.006 -0.006 0.01";
      path = write(join_lines(lines));
    }
    try {
      setup::read_params(path);
      ADD_FAILURE() << "no stop for line " << c.line << ": " << c.text;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
          << "line " << c.line << ": " << c.text << "\n  got: " << e.what();
    }
  }
}

// Values that the end of the run could not write back in their columns are refused, so that
// a run never writes a PARAM.TXT the next run stops on; the widest values that fit are kept.
TEST_F(ParamsFile, ValuesTooWideToWriteBackStop) {
  const std::string too_wide = " cannot be written back at the end of the run in its ";
  const struct {
    int line;
    std::string text;
    std::string message;  // empty: accepted
  } cases[] = {
      // An academic year beyond its 4 columns is refused by its range (1996-2099) first.
      {3, "12345", "PARAM.TXT, line 3: the academic year 12345 must be from 1996 to 2099"},
      {3, "2099", ""},
      {30, "30 -2147483648", "PARAM.TXT, line 30: the value -2147483648" + too_wide + "10 columns"},
      {30, "30 2147483647", ""},
      {7, "1e30 3.65 3.10 3.00",
       "PARAM.TXT, line 7: the value 1e+30" + too_wide + "20 columns with two decimals"},
      // 20 columns hold 17 digits and two decimals, or a minus sign and 16 digits.
      {28, "-1e16 0 0 -0.50", "PARAM.TXT, line 28: the value -1e+16" + too_wide},
      {28, "99999999999999984 -999999999999999.88 0 -0.50", ""},
      {23, "0 0 0 1e17", "PARAM.TXT, line 23: the value 1e+17" + too_wide},
      {37, "0.45 -30.00 0.03 0.02 -2e16", "PARAM.TXT, line 37: the value -2e+16" + too_wide},
  };
  for (const auto& c : cases) {
    const std::string path = example_with(c.line, c.text);
    try {
      setup::read_params(path);
      EXPECT_EQ(c.message, "") << "no stop for line " << c.line << ": " << c.text;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
          << "line " << c.line << ": " << c.text << "\n  got: " << e.what();
      EXPECT_NE(c.message, "") << e.what();
    }
  }
}

// A line with too few values lets its read continue on the next line and shifts every later
// read. Line 7 without its fourth mean: bmean takes 450000 from line 8, the five matrices come
// from lines 9 to 28, inbdep from lines 29 ("10"), 30 ("30 20") and 31 ("50"), and nherds meets
// the conception rate on line 32. Line 30 without ndpro: ndpro is the 50 of line 31, and ncowh
// meets line 32. Each stop says where the values being read belong.
TEST_F(ParamsFile, ShiftedReadsNameTheLineWhereTheValuesBelong) {
  const std::string tail =
      ": the lines before do not match the layout of PARAM.TXT; a value may be missing there)";
  const struct {
    int line;
    const char* text;
    std::string message;
  } cases[] = {
      // Row 1 of vg is read from line 9, row 2 from line 10, which do not mirror each other.
      {7, "9000 3.65 3.10",
       "PARAM.TXT, lines 9 and 10: the additive genetic matrix is not symmetric: row 1, "
       "column 2 holds 0.04 (line 9) but row 2, column 1 holds -33.5 (line 10); the two must be "
       "equal (the place of row 4 of the additive genetic matrix is line 11" +
           tail},
      {30, "30",
       "PARAM.TXT, line 32: expected a whole number, found '0.45000000000000001' (the place of "
       "the number of females per herd and of young females is line 31" +
           tail},
  };
  for (const auto& c : cases) {
    try {
      setup::read_params(example_with(c.line, c.text));
      ADD_FAILURE() << "no stop for line " << c.line;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A comma separates values, so a decimal comma splits one value in two. Where such a number
// leaves values unused on its line, the value read is wrong and the run stops; a line whose
// values are all used, or whose extra text is no comma-split number, reads as before.
TEST_F(ParamsFile, DecimalCommaThatLeavesValuesUnusedStops) {
  const std::string hint =
      ", and the line has values left unused; decimals are written with a point, since a comma "
      "separates two values";
  const struct {
    int line;
    std::string text;
    std::string message;  // empty: accepted
  } cases[] = {
      {33, "0,06",
       "PARAM.TXT, line 33: the calf death rate: '0,06' is read as the two values 0 and 06" + hint},
      {35, "1,5",
       "PARAM.TXT, line 35: the Weibull shape of productive life: '1,5' is read as the two "
       "values 1 and 5" +
           hint},
      {4, "12,345", "PARAM.TXT, line 4: the seed: '12,345' is read as the two values 12 and 345"},
      {32, "0,45 0,40 0,35",
       "PARAM.TXT, line 32: the conception rates: '0,45' is read as the two values 0 and 45"},
      {28, "3500 0 0 -0,5", "PARAM.TXT, line 28: the inbreeding depressions: '-0,5' is read as"},
      // Values separated by commas, every one used.
      {30, "30,20", ""},
      {32, "0.45,0.40,0.35", ""},
      {7, "9000,3.65,3.10,3.00", ""},
      // Extra text that is no comma-split number.
      {33, "0.06, 0.07", ""},
      {33, "0.06   calf deaths, 2016", ""},
  };
  for (const auto& c : cases) {
    try {
      const setup::Params p = setup::read_params(example_with(c.line, c.text));
      EXPECT_EQ(c.message, "") << "no stop for line " << c.line << ": " << c.text;
      if (c.line == 30) {
        EXPECT_EQ(p.ndpro, 20);
      }
      if (c.line == 33) {
        EXPECT_EQ(p.cmort, 0.06);
      }
    } catch (const common::Stop& e) {
      EXPECT_NE(c.message, "") << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
          << "line " << c.line << ": " << c.text << "\n  got: " << e.what();
    }
  }
}

// A deleted line shifts every line after it: the stop names the missing line (or the lines
// among which it stood, where lines of the same shape follow each other), not the lines after.
TEST_F(ParamsFile, DeletedLineIsReportedAsMissing) {
  const struct {
    int deleted;
    std::string message;
  } cases[] = {
      {29,
       "PARAM.TXT, line 29: the line of the number of herds is missing (deleted?): every line from "
       "line 29 on holds what belongs one line further down"},
      {6, "PARAM.TXT, line 6: the line of the date MM/DD/YY is missing (deleted?)"},
      {32, "PARAM.TXT, line 32: the line of the conception rates is missing"},
      {31,
       "PARAM.TXT, lines 30-31: a line is missing among these lines (deleted?): every line "
       "after it holds what belongs one line further down; line 31 should hold the number of "
       "females per herd and of young females"},
      // Lines 7 to 28 all hold four numbers: the deleted line stood somewhere among them.
      {15,
       "PARAM.TXT, lines 7-28: a line is missing among these lines (deleted?): every line "
       "after it holds what belongs one line further down; line 28 should hold the "
       "inbreeding depressions"},
      {34, "PARAM.TXT, lines 33-35: a line is missing among these lines"},
      {1, "PARAM.TXT, lines 1-5: a line is missing among these lines"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = example_;
    lines.erase(lines.begin() + (c.deleted - 1));
    try {
      setup::read_params(write(join_lines(lines)));
      ADD_FAILURE() << "no stop with line " << c.deleted << " deleted";
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
          << "line " << c.deleted << "\n  got: " << e.what();
    }
  }
}

TEST_F(ParamsFile, MissingShortOrIncompleteFile) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    std::string message;
  };
  auto first = [this](int n) {
    return join_lines(std::vector<std::string>(example_.begin(), example_.begin() + n));
  };
  const Case cases[] = {
      {"missing", "", "PARAM.TXT: the file does not exist"},
      {"20 lines", first(20), "PARAM.TXT, line 21: the file ends before all values were read"},
      {"8 of 10 herd names", first(45),
       "PARAM.TXT, line 46: the file ends before all values were read"},
      {"empty", "\r\n", "PARAM.TXT, line 2: the file ends before all values were read"},
  };
  for (const Case& c : cases) {
    const std::string path = c.text.empty() ? (dir_ / "PARAM.TXT").string() : write(c.text);
    try {
      setup::read_params(path);
      ADD_FAILURE() << c.name;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

}  // namespace
