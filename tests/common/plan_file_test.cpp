// PLAN.CSV as spreadsheets save it: the one reader that matings --plan and kalvo-advice --check
// share takes the same rows from every form of the same plan and refuses the rest by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/plan_file.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace common {
namespace {

using testing_support::stop_message;
using testing_support::TempDir;
using testing_support::write_file;

// The rows read, as "line:cow:sire" joined by spaces, or the stop's message.
std::string read(const std::string& text) {
  TempDir dir;
  write_file(dir / kPlanFile, text);
  std::string out;
  const std::string stopped = stop_message([&] {
    for (const PlanRow& r : read_plan_rows(dir / kPlanFile, kPlanFile))
      out += (out.empty() ? "" : " ") + std::to_string(r.line) + ":" + r.cow + ":" + r.sire;
  });
  return stopped == "(no stop)" ? out : stopped;
}

TEST(PlanFile, RowsFromEveryFormOfTheSamePlan) {
  const struct {
    const char* what;
    std::string text;
    std::string rows;
  } cases[] = {
      {"commas", "cow,sire\n7,900002\n3,\n", "2:7:900002 3:3:"},
      {"columns by name, any case, any place", "PTA,Sire,COW\n1.5,900002,7\n", "2:7:900002"},
      {"byte-order mark, CR LF, blank row",
       "\xEF\xBB\xBF"
       "cow,sire\r\n , \r\n7,900002\r\n",
       "3:7:900002"},
      {"semicolons", "cow;sire;pta\n7;900002;12,5\n", "2:7:900002"},
      {"tabs", "cow\tsire\n 7 \t\"900002\"\n", "2:7:900002"},
      {"a short line", "sire,cow,pta\n900002\n", "2::900002"},
      {"UTF-16 with a mark",
       std::string("\xFF\xFE"
                   "c\0o\0w\0",
                   8),
       "PLAN.CSV: the file is saved as UTF-16 (Unicode) text, which cannot be read; save it as "
       "plain text (CSV, comma-separated, in ANSI or UTF-8) and try again"},
      {"UTF-16 without a mark", std::string("c\0o\0w\0", 6),
       "PLAN.CSV: the file is saved as UTF-16 (Unicode) text"},
      {"no sire column", "cow|sire\n",
       "PLAN.CSV, line 1: the header must name a cow and a sire column, found 'cow|sire'; save "
       "the plan as CSV with commas between the columns"},
      {"a control byte in the header", "cow\x01,bull\n",
       "PLAN.CSV, line 1: the header must name a cow and a sire column, found 'cow\\x01,bull'"},
      {"empty", "", "PLAN.CSV, line 1: the file is empty; a header line is expected"},
  };
  for (const auto& c : cases) {
    const std::string got = read(c.text);
    if (c.rows.starts_with("PLAN.CSV"))
      EXPECT_EQ(got.substr(0, c.rows.size()), c.rows) << c.what;
    else
      EXPECT_EQ(got, c.rows) << c.what;
  }
}

TEST(PlanFile, IdFields) {
  EXPECT_EQ(plan_id("PLAN.CSV", 2, "cow", ""), 0);
  EXPECT_EQ(plan_id("PLAN.CSV", 2, "sire", "900002"), 900002);
  EXPECT_EQ(plan_id("PLAN.CSV", 2, "sire", "999999999"), 999999999);
  EXPECT_EQ(stop_message([] { plan_id("PLAN.CSV", 4, "sire", "9000O1"); }),
            "PLAN.CSV, line 4: the sire is not an ID (a whole number): '9000O1'");
  EXPECT_EQ(stop_message([] { plan_id("PLAN.CSV", 3, "cow", "1000000000"); }),
            "PLAN.CSV, line 3: the cow is not an ID (a whole number): '1000000000'");
  EXPECT_EQ(stop_message([] { plan_id("PLAN.CSV", 5, "cow", "-7"); }),
            "PLAN.CSV, line 5: the cow is not an ID (a whole number): '-7'");
}

// The one writer: a header naming cow, sire and any further columns, a line per dam, a blank
// sire for a dam left unmated; and what it writes reads back.
TEST(PlanFile, Written) {
  EXPECT_EQ(plan_lines({"pta_milk", "rel"}, {{7, 900002, {"12.50", "81"}}, {3, 0, {"", ""}}}),
            std::vector<std::string>({"cow,sire,pta_milk,rel", "7,900002,12.50,81", "3,,,"}));
  const std::string text = plan_text({{7, 900002, {}}, {3, 0, {}}});
  EXPECT_EQ(text, "cow,sire\r\n7,900002\r\n3,\r\n");
  std::string rows;
  for (const PlanRow& r : plan_rows(text, kPlanFile))
    rows += std::to_string(r.line) + ":" + r.cow + ":" + r.sire + " ";
  EXPECT_EQ(rows, "2:7:900002 3:3: ");
}

}  // namespace
}  // namespace common
