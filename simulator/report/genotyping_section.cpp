/*
 * Prints herd 1's genotype-test section only when both the database and the context carry genome
 * data. Each ordered test gets one line: the animal's id, its listed kind in capitals padded to a
 * fixed width, and what became of the order. After the list come the number of tests made, the
 * price and the cost, then the counts for the other herds and for the AI sires. genotyping_cost
 * and the printed cost share tests_made, so the two always agree.
 */
#include "simulator/report/genotyping_section.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/format.h"
#include "common/genotype_files.h"
#include "simulator/report/report_lines.h"

namespace report {

namespace {

using herd::OrderedTest;

// A kind's name in the report's capitals.
std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    // Only ASCII a-z are raised, with no locale involved; every other byte passes through
    // unchanged.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return out;
}

std::string_view outcome_text(OrderedTest::Outcome outcome) {
  switch (outcome) {
    case OrderedTest::Outcome::kTested:
      return "GENOTYPED";
    case OrderedTest::Outcome::kAiSire:
      return "PROMOTED: GENOTYPED AS AN AI SIRE, NO COST";
    case OrderedTest::Outcome::kLeft:
      return "LEFT THE HERD: NOT TESTED, NO COST";
  }
  // Reached only for a value outside the three enumerators, and the result column is then left
  // empty.
  return "";
}

// Only orders with the kTested outcome are counted, so promoted and departed animals add nothing
// to the cost.
int tests_made(const herd::GenotypingYear& year) {
  return static_cast<int>(std::count_if(
      year.ordered.begin(), year.ordered.end(),
      [](const OrderedTest& t) { return t.outcome == OrderedTest::Outcome::kTested; }));
}

}  // namespace

double genotyping_cost(const herd::GenotypingYear& year, double price) {
  return tests_made(year) * price;
}

void genotyping_section(const herd::Database& db, const setup::Context& ctx,
                        common::LineWriter& report) {
  // Returning here, before the blank lines and rule, leaves a classic class's report with no trace
  // of the section.
  if (!db.genome || !ctx.genome) return;
  static const common::Format kHeadings{"(2X,6HANIMAL,2X,9HLISTED AS,10X,6HRESULT)"};
  static const common::Format kHeadingRule{"(2X,6(1H-),2X,17(1H-),2X,42(1H-))"};
  static const common::Format kTest{"(2X,I6,2X,A,2X,A)"};
  static const common::Format kCost{"(2X,I5,A,F10.2,A,F12.2)"};
  static const common::Format kCount{"(2X,I5,A)"};
  const herd::GenotypingYear& year = db.genotyping;
  const double price = ctx.genome->genotyping.price;

  for (int i = 0; i < 3; ++i) report.line(kBlankLine);
  report.line(herd_rule());
  report.line(" GENOTYPE TESTS");
  report.line(herd_rule());
  if (year.ordered.empty()) {
    report.line("  NO TESTS ORDERED FOR THIS RUN");
  } else {
    report.line(kHeadings({}));
    report.line(kHeadingRule({}));
    for (const OrderedTest& t : year.ordered) {
      std::string listed = upper(common::genotype_kind_name(t.listed));
      // Pads or cuts the name to 17 characters, the width of the 17-dash rule under LISTED AS, so
      // the RESULT column lines up.
      listed.resize(17, ' ');
      report.line(kTest({std::int64_t{t.id}, listed, outcome_text(t.outcome)}));
    }
  }
  report.line(kBlankLine);
  // For example, 3 tested orders at a price of 40.00 print 3, then 40.00 and a cost of 120.00.
  report.line(kCost({std::int64_t{tests_made(year)}, " TESTS MADE AT A PRICE OF", price,
                     " EACH, COST", genotyping_cost(year, price)}));
  report.line(kCount({std::int64_t{year.other_herds},
                      " HEIFERS OF THE OTHER HERDS GENOTYPED BY THE COURSE'S RULE"}));
  report.line(kCount({std::int64_t{year.ai_sires}, " AI SIRES GENOTYPED AS THEY ENTERED"}));
}

}  // namespace report
