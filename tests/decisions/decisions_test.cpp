// The other herds' matings added to a student's decisions, on a class of three herds written by
// hand: the student's lines stay byte for byte, every dam of herds 2 and 3 (cows and heifers) is
// mated once, in herd order, and only herds without a line of their own get lines.
#include "decisions/decisions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"
#include "tests/support/stop.h"

namespace {

using testing_support::ClassDir;
using testing_support::numbers;

// Three AI sires (the second has the highest PTA milk) and a yearling bull; herd 1 has a cow,
// herd 2 two cows and a heifer, herd 3 a cow and a heifer.
void put_lists(const ClassDir& d) {
  d.put("SIRES.SYS",
        "0 900001 1 0 1 1 100.00 0 0 0\r\n"
        "0 900002 2 0 1 1 900.00 0 0 0\r\n"
        "0 900003 3 0 1 1 -50.00 0 0 0\r\n"
        "2 201 1 20 1 1 10.00 0 0 0\r\n");
  d.put("DAMS.SYS",
        "1 11 5 0 0 0 0 0\r\n"
        "2 12 7 0 0 0 0 0\r\n"
        "2 13 8 0 0 0 0 0\r\n"
        "3 14 9 0 0 0 0 0\r\n"
        "2 204 204 1 12 1 2 13000\r\n"
        "3 301 301 2 14 2 2 13001\r\n");
}

// The added lines' herd and cow, in order, each checked to be mated to the best sire.
std::vector<std::pair<long, long>> herd_and_cow(const std::string& text) {
  std::vector<std::pair<long, long>> out;
  for (const std::string& line : testing_support::lines_of(text)) {
    const auto v = numbers(line);
    EXPECT_EQ(v.size(), 3u) << line;
    EXPECT_EQ(v.at(1), 900002) << line;
    out.emplace_back(v.at(0), v.at(2));
  }
  return out;
}

TEST(OtherHerds, AddedAroundTheStudentsLines) {
  const std::vector<std::pair<long, long>> all = {{2, 7}, {2, 8}, {2, 204}, {3, 9}, {3, 301}};
  struct Case {
    const char* what;
    std::string before, after;  // the student's file around the place of the added lines
    std::vector<std::pair<long, long>> added;
  } cases[] = {
      {"herd 1's lines, odd spacing, LF, a comment after the end", "Herd Bull Cow\n1,900003,   5\n",
       "0 0 0\nleft alone\n", all},
      {"CR LF and an end line without a line end", "Herd\r\n 1 900001 5\r\n", "0,0,0", all},
      {"a mating read over two lines", "Herd\n1 900001\n5\n", "0 0 0\n", all},
      {"herd 3 in the file already: herd 2 goes before it",
       "x\n1 900001 5\n",
       "3 900001 9\n0 0 0\n",
       {{2, 7}, {2, 8}, {2, 204}}},
      {"no line of herd 1", "Herd Bull Cow\n", "0 0 0\n", all},
  };
  for (const Case& c : cases) {
    ClassDir d;
    put_lists(d);
    d.put("MATINGS.TXT", c.before + c.after);
    const auto added = decisions::add_other_herds(d.path(), decisions::Strategy::kBest, 1,
                                                  decisions::Strategy::kCycle);
    EXPECT_TRUE(added.kept_student_file);
    EXPECT_EQ(added.matings, static_cast<int>(c.added.size())) << c.what;
    const std::string now = d.get("MATINGS.TXT");
    ASSERT_EQ(now.substr(0, c.before.size()), c.before) << c.what;
    ASSERT_GE(now.size(), c.before.size() + c.after.size()) << c.what;
    ASSERT_EQ(now.substr(now.size() - c.after.size()), c.after) << c.what;
    const std::string middle =
        now.substr(c.before.size(), now.size() - c.before.size() - c.after.size());
    EXPECT_EQ(herd_and_cow(middle), c.added) << c.what;
    EXPECT_FALSE(d.has("YEARLINGS.TXT")) << c.what;
  }
}

TEST(OtherHerds, WithoutAStudentFileHerdOneIsLeftToKalvoUnlessAStrategyIsGiven) {
  for (const bool herd1 : {false, true}) {
    ClassDir d;
    put_lists(d);
    std::optional<decisions::Strategy> first;
    if (herd1) first = decisions::Strategy::kBest;
    const auto added = decisions::add_other_herds(d.path(), decisions::Strategy::kBest, 1, first);
    EXPECT_FALSE(added.kept_student_file);
    EXPECT_EQ(added.herds, 2);
    auto lines = testing_support::lines_of(d.get("MATINGS.TXT"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), " Herd   Bull No.   Cow No.");
    EXPECT_EQ(numbers(lines.back()), (std::vector<long>{0, 0, 0}));
    std::string middle;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) middle += lines[i] + "\r\n";
    std::vector<std::pair<long, long>> want = {{2, 7}, {2, 8}, {2, 204}, {3, 9}, {3, 301}};
    if (herd1) want.insert(want.begin(), {1, 5});
    EXPECT_EQ(herd_and_cow(middle), want);
    EXPECT_EQ(numbers(testing_support::lines_of(d.get("YEARLINGS.TXT")).at(0)),
              (std::vector<long>{0, 0, 0}));
  }
}

TEST(OtherHerds, HerdsOutOfOrderAreRefusedAndNothingChanges) {
  ClassDir d;
  put_lists(d);
  d.put("MATINGS.TXT", "Herd\n2 900001 7\n1 900001 5\n0 0 0\n");
  const auto before = d.snapshot();
  EXPECT_EQ(testing_support::stop_message(
                [&] { decisions::add_other_herds(d.path(), decisions::Strategy::kRandom, 3); }),
            "MATINGS.TXT, line 3: herd 1 follows herd 2; the herds of the file come in "
            "increasing order");
  EXPECT_EQ(d.snapshot(), before);
}

}  // namespace
