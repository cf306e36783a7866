// A run that succeeds never leaves a class that the next run refuses. Every field of every
// state file that a later run reads is set, on one line, to the smallest and the largest value
// its loader takes: the run either refuses it with a message naming a file of the class, the
// directory unchanged, or succeeds, and then so does the next run. One step beyond a range that
// the columns set, the run refuses with the file, the line and the field named. The limits are
// written here by hand: what the columns hold with a blank in front, and the narrower ranges
// of the values records are computed from.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::join_lines;
using testing_support::lines_of;

using Files = std::map<std::string, std::string>;

// A class of two herds of ten females (two of them young) and six base AI sires after its first
// run, with the decisions for the second. Built once per test program.
const Files& later_run() {
  static const Files files = [] {
    ClassDir d;
    auto param = lines_of(testing_support::small_class(2, 10, 2));
    param[29] = " 6 20";  // six base AI sires, so that every file stays short
    d.put("PARAM.TXT", join_lines(param));
    EXPECT_EQ(d.run("kalvo").status, 0);
    EXPECT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
    Files all = d.snapshot();
    for (const char* output : {"COWS.CSV", "CENSUS.SYS", "h001yr01.txt", "Sires01.txt"})
      all.erase(output);
    return all;
  }();
  return files;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; in >> x;) f.push_back(x);
  return f;
}

long number_at(const std::string& file, int line, int field) {
  return std::stol(fields(lines_of(later_run().at(file)).at(line - 1)).at(field - 1));
}

// `text` with field `field` of line `line` replaced by `value` (every field when `field` is 0),
// the line written in free form.
std::string with_field(const std::string& text, int line, int field, const std::string& value) {
  auto lines = lines_of(text);
  auto f = fields(lines.at(line - 1));
  for (std::size_t k = 0; k < f.size(); ++k)
    if (field == 0 || k + 1 == static_cast<std::size_t>(field)) f[k] = value;
  std::string joined;
  for (const auto& x : f) joined += " " + x;
  lines[line - 1] = joined;
  return join_lines(lines);
}

// One field of one line: the smallest and largest values its loader takes, and, for a range
// that the columns set, the values one step beyond (empty: not tried here).
struct Walk {
  int line;
  int field;
  std::string lo, hi;
  std::string below = "", above = "";
};

// The fields of each file, on the lines a later run uses: the first cow of DAMS.SYS (her animal
// row in PEDIGREE.SYS and SIMVAL.SYS, with her records and her calf), the first AI sire and the
// first yearling bull, the first cow and the first heifer, the first herd's header and the
// first calf, the first record, herd 1's herd effect, the first trend line. RUN.SYS holds only
// counts, which the other files' lengths fix, written in free form (any whole number fits).
std::vector<Walk> walks(const std::string& file) {
  const long cow = number_at("DAMS.SYS", 1, 2);
  const long nanim = number_at("RUN.SYS", 3, 1);
  const long nsire = number_at("RUN.SYS", 4, 1);
  const long ncow = number_at("RUN.SYS", 5, 1);
  const std::string rows = std::to_string(nanim), earlier = std::to_string(cow - 1);
  const std::string last_day = "44926";  // 31 December 2102
  // Birth dates go up to the date of run 2, 1 September 2017: (2017 - 1980) x 365 + 9 leap
  // days + 1 for day 1, then 243 days of January to August.
  const std::string today = "13759", tomorrow = "13760";
  // I10 with a blank in front: 9 digits, 8 and a minus sign.
  const std::string i10_lo = "-99999999", i10_hi = "999999999";
  if (file == "PEDIGREE.SYS") {
    const int c = static_cast<int>(cow);
    // Her age class goes up to the one at which she leaves; a pregnant cow's service sire is
    // an animal row.
    const std::string exit = std::to_string(number_at(file, c, 5));
    const bool pregnant = number_at(file, c, 13) > 0;
    return {{c, 1, "0", "2"},
            // An AI sire's ID must fit the 8 columns of SIRES.SYS with a blank in front.
            {c, 2, "1", "9999999", "", "10000000"},
            {c, 3, i10_lo, i10_hi, "-100000000", "1000000000"},
            {c, 4, "-1", exit},
            {c, 5, "0", "100000"},
            {c, 6, "0", earlier},
            {c, 7, "0", earlier},
            {c, 8, "1", "3"},
            {c, 9, "1", "3"},
            {c, 10, i10_lo, i10_hi, "-100000000", "1000000000"},
            {c, 11, "0", today, "", tomorrow},
            {c, 12, "0", last_day},
            {c, 13, "0", "4"},
            {c, 14, pregnant ? "1" : "0", rows}};
  }
  if (file == "SIMVAL.SYS") {
    // Milk in kg, the percentages in hundredths: four such values and what PARAM.TXT adds make
    // a record, which must stay within RECORDS.SYS's range.
    std::vector<Walk> w;
    for (int k = 1; k <= 8; ++k) {
      const bool milk = k == 1 || k == 5;
      const std::string limit = milk ? "20000" : "200000";
      w.push_back(
          {static_cast<int>(cow), k, "-" + limit, limit, "-" + limit + ".00001", limit + ".00001"});
    }
    return w;
  }
  if (file == "SIRES.SYS") {
    const int y = static_cast<int>(nsire) + 1;
    return {{1, 1, "0", "0"},  {1, 2, "900001", "9999999", "", "10000000"},
            {1, 3, "1", rows}, {1, 4, "0", "0"},
            {1, 5, "1", "3"},  {1, 6, "1", "3"},
            {y, 1, "1", "2"},  {y, 2, "1", "900000"},
            {y, 3, "1", rows}, {y, 4, "1", rows},
            {y, 5, "1", "3"},  {y, 6, "1", "3"}};
  }
  if (file == "DAMS.SYS") {
    const int h = static_cast<int>(ncow) + 1;
    const std::string id = std::to_string(number_at("DAMS.SYS", 1, 3));
    const std::string heifer = std::to_string(number_at("DAMS.SYS", h, 2));
    std::vector<Walk> w = {{1, 1, "1", "2"}, {1, 2, "1", rows}, {1, 3, id, id}};
    for (int k = 4; k <= 8; ++k) w.push_back({1, k, "0", "0"});
    std::vector<Walk> heifers = {{h, 1, "1", "2"},       {h, 2, "1", "900000"},
                                 {h, 3, heifer, heifer}, {h, 4, "1", rows},
                                 {h, 5, "1", rows},      {h, 6, "1", "3"},
                                 {h, 7, "1", "3"},       {h, 8, "1", today, "", tomorrow}};
    w.insert(w.end(), heifers.begin(), heifers.end());
    return w;
  }
  if (file == "CALVES.SYS") {
    // The header's fields 2 to 7 are not read: the run writes its own headers.
    return {{1, 1, "0", "100000"}, {3, 1, "1", rows},
            {3, 2, "1", rows},     {3, 3, "1", "2"},
            {3, 4, "0", "1"},      {3, 5, "1", "3"},
            {3, 6, "1", "3"},      {3, 7, "1", today, "", tomorrow}};
  }
  if (file == "RECORDS.SYS") {
    // Milk in kg, the percentages in hundredths, within what keeps the evaluation's PTAs in the
    // 10 columns of SIRES.SYS.
    return {{1, 1, "1", rows},
            {1, 2, "1", "2"},
            {1, 3, "1", "2"},
            {1, 4, "-99999", "99999", "-100000", "100000"},
            {1, 5, "-999999", "999999", "-1000000", "1000000"},
            {1, 6, "-999999", "999999", "-1000000", "1000000"},
            {1, 7, "-999999", "999999", "-1000000", "1000000"},
            {1, 8, "0", "1"}};
  }
  if (file == "EFFECTS.SYS") {
    return {{1, 1, "-20000", "20000", "-20000.00001", "20000.00001"},
            {1, 2, "-200000", "200000", "-200000.00001", "200000.00001"},
            {1, 3, "-200000", "200000", "-200000.00001", "200000.00001"},
            {1, 4, "-200000", "200000", "-200000.00001", "200000.00001"}};
  }
  if (file == "EVOL.SYS") {
    // F15.2 with a blank in front: 11 digits before the point, 10 and a minus sign (whole
    // units). The 21 fields of a line are alike and are walked together (field 0).
    return {{1, 0, "-9999999999", "99999999999", "-9999999999.01", "99999999999.01"}};
  }
  ADD_FAILURE() << "no fields for " << file;
  return {};
}

// The message of a refusal that names a file of the class: "kalvo: NAME, line N: ..." or
// "kalvo: NAME: ...".
const std::regex kNamesAFile(R"(kalvo: [A-Z]+\.(SYS|TXT)(, line [0-9]+)?: .*\n)");

// Runs kalvo on the fixture with `value` in the walked field: a refusal names a file and leaves
// the directory as it was; a success is followed by a next run that succeeds too.
void expect_class_goes_on(const std::string& file, const Walk& w, const std::string& value) {
  SCOPED_TRACE(file + " line " + std::to_string(w.line) + " field " + std::to_string(w.field) +
               " = " + value);
  ClassDir d;
  Files files = later_run();
  files[file] = with_field(files[file], w.line, w.field, value);
  for (const auto& [name, text] : files) d.put(name, text);
  const auto before = d.snapshot();
  const auto first = d.run("kalvo");
  if (first.status != 0) {
    EXPECT_EQ(first.status, 2) << first.err;
    EXPECT_TRUE(std::regex_match(first.err, kNamesAFile)) << first.err;
    EXPECT_EQ(d.snapshot(), before) << "the refused run changed the directory";
    return;
  }
  ASSERT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
  const auto next = d.run("kalvo");
  EXPECT_EQ(next.status, 0) << "the run after a successful one stops: " << next.err;
}

// One step beyond the range: refused with the file, the line and the field named.
void expect_refused(const std::string& file, const Walk& w, const std::string& value) {
  SCOPED_TRACE(file + " line " + std::to_string(w.line) + " field " + std::to_string(w.field) +
               " = " + value);
  ClassDir d;
  Files files = later_run();
  files[file] = with_field(files[file], w.line, w.field, value);
  for (const auto& [name, text] : files) d.put(name, text);
  const auto before = d.snapshot();
  const auto run = d.run("kalvo");
  EXPECT_EQ(run.status, 2);
  const std::string where = "kalvo: " + file + ", line " + std::to_string(w.line) + ": field " +
                            std::to_string(w.field == 0 ? 1 : w.field) + ", ";
  EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
  EXPECT_EQ(d.snapshot(), before);
}

class FieldRanges : public testing::TestWithParam<const char*> {};

TEST_P(FieldRanges, TheClassGoesOnFromEveryValueTheLoaderTakes) {
  const std::string file = GetParam();
  for (const Walk& w : walks(file)) {
    expect_class_goes_on(file, w, w.lo);
    if (w.hi != w.lo) expect_class_goes_on(file, w, w.hi);
    if (!w.below.empty()) expect_refused(file, w, w.below);
    if (!w.above.empty()) expect_refused(file, w, w.above);
  }
}

INSTANTIATE_TEST_SUITE_P(StateFiles, FieldRanges,
                         testing::Values("PEDIGREE.SYS", "SIMVAL.SYS", "SIRES.SYS", "DAMS.SYS",
                                         "CALVES.SYS", "RECORDS.SYS", "EFFECTS.SYS", "EVOL.SYS"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The values the fuzzing found accepted and written back across the whole field, so that the
// next run read the field and the one before as one token: refused now, the file named.
TEST(FieldRanges, ValuesThatFilledTheirColumnsAreRefused) {
  const struct {
    std::string file;
    int line, field;
    std::string value, message;
  } cases[] = {
      // A true value from which a protein record of 1073742117 was computed, ten digits in the
      // 10 columns of RECORDS.SYS.
      {"SIMVAL.SYS", 2, 3, "2147483648",
       "SIMVAL.SYS, line 2: field 3, a true breeding value, is 2147483648; it must be from "
       "-200000 to 200000, so that the lactation records computed from it fit RECORDS.SYS"},
      // Written back at the full width of its F20.5 field.
      {"SIMVAL.SYS", 1, 6, "-9999999999999.5",
       "SIMVAL.SYS, line 1: field 6, a permanent environment effect, is -9999999999999.5; it "
       "must be from -200000 to 200000, so that the lactation records computed from it fit "
       "RECORDS.SYS"},
      {"RECORDS.SYS", 1, 6, "1073742117",
       "RECORDS.SYS, line 1: field 6, a trait's value, is 1073742117; it must be from -999999 to "
       "999999, so that the evaluation's PTAs fit SIRES.SYS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.value);
    ClassDir d;
    Files files = later_run();
    files[c.file] = with_field(files[c.file], c.line, c.field, c.value);
    for (const auto& [name, text] : files) d.put(name, text);
    const auto before = d.snapshot();
    const auto run = d.run("kalvo");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kalvo: " + c.message + "\n");
    EXPECT_EQ(d.snapshot(), before);
  }
}

}  // namespace
