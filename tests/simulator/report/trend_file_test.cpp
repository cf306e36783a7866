#include "simulator/report/trend_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/simulator/report/report_fixture.h"

namespace {

// 21 fields of 15 columns from the texts given.
std::string fields(const std::vector<std::string>& texts) {
  std::string line;
  for (const std::string& t : texts) line += std::string(15 - t.size(), ' ') + t;
  return line;
}

TEST(TrendFile, HerdWithoutCows) {
  const setup::Context ctx = reporttest::context(2);
  std::vector<std::string> texts{"2.00"};
  texts.resize(21, "0.00");
  EXPECT_EQ(common::trend_text(report::trend_line(report::HerdSummary{}, ctx.par, 2)),
            fields(texts));
}

// Three cows, all of genotype 1 at marker 1 (six allele-1 copies) and half the copies at
// marker 2; mean F 0.1. Values by hand, depressions and marker effects of traits 2-4 in
// hundredths:
//   level milk  = 100 - 0.1 x 1000 / 2 + 1 x (-50) / 2 + 0.5 x (-30) / 2 = 17.50
//   level fat   = 0.05 + 1 x 2 / 200 + 0.5 x 3 / 200                   = 0.0675 -> 0.07
//   level prot  = -0.02 + 1 x 5 / 200 + 0.5 x 2 / 200                  = 0.01
//   level SC    = 0.01 - 0.1 x (-40) / 200                             = 0.03
TEST(TrendFile, HerdWithAlleleFrequencyOne) {
  setup::Context ctx = reporttest::context(1);
  ctx.par.inbdep = {0, 1000, 0, 0, -40};
  ctx.par.emk[1] = {0, -50, 2, 5, 0};
  ctx.par.emk[2] = {0, -30, 3, 2, 0};
  // The herd's averages as the cows' summary leaves them.
  report::HerdSummary s;
  s.all.records = {0, 9000, 3.65, 3.1, 3.0};
  s.all.recorded = 3;
  s.all.solutions = {0, 200, 0.1, -0.04, 0.02};
  s.all.cows = 3;
  s.gene1_copies = 6;
  s.gene2_copies = 3;
  s.inbreeding = 0.3;
  EXPECT_EQ(common::trend_text(report::trend_line(s, ctx.par, 1)),
            fields({"1.00", "3.00",   "9000.00", "3.65",  "328.50", "3.10",  "279.00",
                    "3.00", "100.00", "0.05",    "-0.02", "0.01",   "17.50", "0.07",
                    "0.01", "0.03",   "100.00",  "0.00",  "50.00",  "50.00", "10.00"}));
}

}  // namespace
