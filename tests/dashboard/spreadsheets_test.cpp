// The course spreadsheet's one text field, the student's label, written by the common CSV
// writer: quoted where it holds a comma or a quote, and kept from being read as a formula; the
// numbers of the line, negative ones too, stay numbers.
#include "dashboard/spreadsheets.h"

#include "dashboard/page.h"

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

// Equal gains share a rank and the next rank counts everyone above it ("1, 2, 2, 4"); students
// of a single year share the rank after all the others.
TEST(Spreadsheets, EqualGainsShareARank) {
  ClassData single = student("solo", 0);
  single.trend.pop_back();
  const std::vector<ClassData> classes = {student("a", 5),  student("b", 20), student("c", 10),
                                          student("d", 10), single,           student("e", 1)};
  EXPECT_EQ(competition_ranks(classes), (std::vector<std::size_t>{4, 1, 2, 2, 6, 5}));
  const std::vector<std::string> lines = course_csv(classes);
  std::vector<std::string> ranks;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t a = lines[i].find(',') + 1;
    ranks.push_back(lines[i].substr(0, a) + lines[i].substr(a, lines[i].find(',', a) - a));
  }
  EXPECT_EQ(ranks, (std::vector<std::string>{"b,1", "b,1", "c,2", "c,2", "d,2", "d,2", "a,4", "a,4",
                                             "e,5", "e,5", "solo,6"}));
}

// With the course's roster: a line per student and year, a team's members each with their
// directory's figures, the course's columns last, names with accents as they are and text
// that a spreadsheet would take for a formula kept as text. The file starts with a byte-order
// mark and ends its lines with CR LF.
TEST(Spreadsheets, TheCourseColumnsFollowTheDashboards) {
  const std::vector<ClassData> classes = {student("ann", 5), student("blue", 20)};
  const std::vector<CourseStudent> roster = {
      {0, "Ann \u00c5str\u00f6m", "ann", "", {"", "own"}, {"", "2025-10-14 18:00 EEST"}},
      {1, "=Zo\u00e9", "zoe", "blue", {"", "default advice"}, {"", ""}},
      {1, "Bj\u00f6rn, Jr", "bjorn", "blue", {"", "default advice"}, {"", ""}}};
  const std::vector<std::string> lines = course_csv(classes, &roster);
  ASSERT_EQ(lines.size(), 7u);
  const std::string columns = ",inbreeding_pct,name,login,team,decisions,submitted_at";
  EXPECT_EQ(lines[0].substr(lines[0].size() - columns.size()), columns);
  const std::string ends[] = {
      ",'=Zo\u00e9,zoe,blue,,",           ",'=Zo\u00e9,zoe,blue,default advice,",
      ",\"Bj\u00f6rn, Jr\",bjorn,blue,,", ",\"Bj\u00f6rn, Jr\",bjorn,blue,default advice,",
      ",Ann \u00c5str\u00f6m,ann,,,",     ",Ann \u00c5str\u00f6m,ann,,own,2025-10-14 18:00 EEST"};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string& l = lines[i + 1];
    EXPECT_EQ(l.substr(l.size() - ends[i].size()), ends[i]) << l;
    EXPECT_EQ(l.rfind(i < 4 ? "blue,1,2,20.0000," : "ann,2,2,5.0000,", 0), 0u) << l;
  }
  const std::string text = course_csv_text({"a,b", "1,2"});
  EXPECT_EQ(text,
            "\xEF\xBB\xBF"
            "a,b\r\n1,2\r\n");
}

}  // namespace
}  // namespace dashboard
