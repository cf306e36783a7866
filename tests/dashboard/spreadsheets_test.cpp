// The course spreadsheet's one text field, the student's label, written by the common CSV
// writer: quoted where it holds a comma or a quote, and kept from being read as a formula; the
// numbers of the line, negative ones too, stay numbers.
#include "dashboard/spreadsheets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dashboard {
namespace {

// A student of two years whose herd 1 gains `gain` kg of milk a year and holds a negative
// PTA for SC.
ClassData student(const std::string& label, double gain) {
  ClassData c;
  c.label = label;
  c.nherds = 1;
  for (int year = 1; year <= 2; ++year) {
    common::TrendLine t;
    t[common::kTrendHerd] = 1;
    t[common::kTrendCows] = 40;
    t[common::kTrendLevelMilk] = gain * year;
    t[common::kTrendPtaScc] = -1.5;
    c.trend.push_back({t});
  }
  return c;
}

TEST(Spreadsheets, CourseLabelsAreTextAndNumbersStayNumbers) {
  const std::vector<std::string> lines =
      course_csv({student("=HYPERLINK(\"x\")", 20), student("-ben, jr", 10), student("ann", 5)});
  ASSERT_EQ(lines.size(), 7u);
  const std::string begins[] = {
      "\"'=HYPERLINK(\"\"x\"\")\",1,2,20.0000,0.0000,1,40,",
      "\"'=HYPERLINK(\"\"x\"\")\",1,2,20.0000,0.0000,2,40,",
      "\"'-ben, jr\",2,2,10.0000,0.0000,1,40,",
      "\"'-ben, jr\",2,2,10.0000,0.0000,2,40,",
      "ann,3,2,5.0000,0.0000,1,40,",
      "ann,3,2,5.0000,0.0000,2,40,",
  };
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lines[i + 1].rfind(begins[i], 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find(",-1.50,"), std::string::npos) << lines[i + 1];
  }
}

}  // namespace
}  // namespace dashboard
