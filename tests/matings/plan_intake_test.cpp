// A plan of matings against the dialogue: the same choices typed, planned in a file and handed
// over in memory leave the same YEARLINGS.TXT, MATINGS.TXT and JOKER.TXT, byte for byte; a bad
// plan line is named and nothing is written.
#include "matings/plan_intake.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "common/errors.h"
#include "common/plan_file.h"
#include "matings/dialogue.h"
#include "tests/matings/fixture.h"

namespace matings_test {
namespace {

std::map<std::string, std::string> class_files(const std::string& dams) {
  return {{"RUN.SYS", run_file(2)},
          {"SIRES.SYS", sires_file()},
          {"DAMS.SYS", dams},
          {"JOKER.TXT", pair(0, 0) + pair(99, 900001) + pair(0, 0)}};  // last year's
}

struct Case {
  std::string name;
  std::string dams;
  std::optional<std::int32_t> promote;
  std::string plan;
  std::string typed;  // the same choices in the dialogue
};

const Case kCases[] = {
    {"CowsAndHeifersNoPromotion", one_herd_dams(), std::nullopt,
     "cow,sire,pta_milk,calf_f\r\n7,900002,123.45,0.0000\r\n201,900003,1.00,0.1250\r\n3,,,\r\n"
     "206,900002,,\r\n",
     "N\nN\nY\n7\n900002\nY\n201\n900003\nY\n206\n900002\nN\n"},
    {"PromotedBullMatesAHeiferTwoHerds", two_herd_dams(), 209,
     "sire,note,cow\n901001,a heifer,202\n,,\n900001,,3\n,,7\n",
     "N\nY\n209\nY\n202\n901001\nY\n3\n900001\nN\n"},
    {"PromotionWithoutMatings", one_herd_dams(), 205, "Cow,Sire\n", "N\nY\n205\nN\n"},
    {"NothingPlanned", two_herd_dams(), std::nullopt, "cow,sire\n3,\n202,\n", "N\nN\nN\n"},
};

class PlanAgainstDialogue : public testing::TestWithParam<Case> {};

TEST_P(PlanAgainstDialogue, SameFiles) {
  const Case& c = GetParam();
  const TempDir typed = make_dir(class_files(c.dams));
  std::istringstream in(c.typed);
  std::ostringstream out;
  ASSERT_EQ(matings::run_matings(typed, in, out), 0);

  // A second directory with the same files and the plan.
  auto files = class_files(c.dams);
  files["PLAN.CSV"] = c.plan;
  const TempDir dir = make_dir(files);
  ASSERT_EQ(matings::run_plan(dir, dir / "PLAN.CSV", c.promote), 0);
  // A third with the plan's rows handed over in memory, as the course server hands them.
  const TempDir memory = make_dir(class_files(c.dams));
  matings::apply_plan(memory, "PLAN.CSV", common::plan_rows(c.plan, "PLAN.CSV"), c.promote);
  for (const char* file : {"YEARLINGS.TXT", "MATINGS.TXT", "JOKER.TXT"}) {
    EXPECT_EQ(contents(dir / file), contents(typed / file)) << file;
    EXPECT_EQ(contents(memory / file), contents(typed / file)) << file;
  }
  EXPECT_NE(contents(dir / "MATINGS.TXT"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanAgainstDialogue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct BadCase {
  std::string name;
  std::optional<std::int32_t> promote;
  std::string plan;
  std::string message;
};

// Two herds, as above: herd 1 offers cows 3, 7 and heifer 202; AI sires 900001..900003; herd 1's
// yearlings 205 and 209, herd 2's 203 and 207.
const BadCase kBad[] = {
    {"CowOfAnotherHerd", std::nullopt, "cow,sire\n3,900001\n4,900001\n",
     "PLAN.CSV, line 3: cow '4' is not a cow or heifer of herd 1"},
    {"BlankCow", std::nullopt, "cow,sire\n,900001\n", "PLAN.CSV, line 2: cow ''"},
    {"YearlingAsSire", std::nullopt, "cow,sire\n7,205\n",
     "PLAN.CSV, line 2: sire 205 is not an AI sire"},
    {"PromotedBullNotPromoted", std::nullopt, "cow,sire\n7,901001\n",
     "PLAN.CSV, line 2: sire 901001 is not an AI sire"},
    {"CowTwice", std::nullopt, "cow,sire\n7,900001\n3,900002\n7,900003\n",
     "PLAN.CSV, line 4: cow 7 is planned on an earlier line"},
    {"NotANumber", std::nullopt, "cow,sire\n7,9000O1\n",
     "PLAN.CSV, line 2: the sire is not an ID (a whole number): '9000O1'"},
    {"NoSireColumn", std::nullopt, "cow,pta_milk\n7,12.5\n",
     "PLAN.CSV, line 1: the header must name a cow and a sire column"},
    {"EmptyFile", std::nullopt, "", "PLAN.CSV, line 1: the file is empty"},
    {"YearlingOfAnotherHerd", 203, "cow,sire\n", "--promote 203: SIRES.SYS lists no yearling"},
    // The class directory's lists are read, and the promotion checked, before the plan.
    {"PromotionBeforeAnEmptyPlan", 203, "", "--promote 203: SIRES.SYS lists no yearling"},
};

class BadPlan : public testing::TestWithParam<BadCase> {};

TEST_P(BadPlan, NamedAndNothingWritten) {
  const BadCase& c = GetParam();
  auto files = class_files(two_herd_dams());
  files["PLAN.CSV"] = c.plan;
  const TempDir dir = make_dir(files);
  try {
    matings::run_plan(dir, dir / "PLAN.CSV", c.promote);
    ADD_FAILURE() << "no stop";
  } catch (const common::Stop& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
  for (const auto& [file, text] : files) EXPECT_EQ(contents(dir / file), text) << file;
  for (const char* file : {"YEARLINGS.TXT", "MATINGS.TXT"})
    EXPECT_EQ(contents(dir / file), "<missing>") << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPlan, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           return info.param.name;
                         });

// What spreadsheets write: a byte-order mark, semicolons or tabs where the comma is the decimal
// sign. Each reads as the plain CSV; UTF-16 and a header without a separator that names the
// columns are refused, saying how to save the plan.
TEST(PlanEncodings, ByteOrderMarkSemicolonsAndTabsReadAsCommas) {
  const std::string plain = "cow,sire,pta_milk\r\n7,900002,12.5\r\n3,900001,1.0\r\n";
  const struct {
    std::string name;
    std::string plan;
    std::string message;  // empty: the same files as the plain plan
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + plain, ""},
      {"semicolons", "cow;sire;pta_milk\r\n7;900002;12,5\r\n3;900001;1,0\r\n", ""},
      {"tabs", "cow\tsire\tpta_milk\n7\t900002\t12,5\n3\t900001\t1,0\n", ""},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "c\0o\0w\0,\0s\0i\0r\0e\0\n\0",
                   20),
       "PLAN.CSV: the file is saved as UTF-16 (Unicode) text, which cannot be read; save it as "
       "plain text"},
      {"other separator", "cow|sire\n7|900002\n",
       "PLAN.CSV, line 1: the header must name a cow and a sire column, found 'cow|sire'; save "
       "the plan as CSV with commas between the columns"},
  };
  auto files = class_files(one_herd_dams());
  files["PLAN.CSV"] = plain;
  const TempDir reference = make_dir(files);
  std::ostringstream ignored;
  ASSERT_EQ(matings::run_plan(reference, reference / "PLAN.CSV", std::nullopt, ignored), 0);
  for (const auto& c : cases) {
    files["PLAN.CSV"] = c.plan;
    const TempDir dir = make_dir(files);
    try {
      matings::run_plan(dir, dir / "PLAN.CSV", std::nullopt, ignored);
      EXPECT_EQ(c.message, "") << c.name;
      for (const char* file : {"YEARLINGS.TXT", "MATINGS.TXT", "JOKER.TXT"})
        EXPECT_EQ(contents(dir / file), contents(reference / file)) << c.name << " " << file;
    } catch (const common::Stop& e) {
      EXPECT_NE(c.message, "") << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(contents(dir / "MATINGS.TXT"), "<missing>") << c.name;
    }
  }
}

// The dams a plan leaves without a sire are counted and named on standard error, in DAMS.SYS
// order (herd 1: cows 3, 7, 12, heifers 201, 206).
TEST(PlanUnmated, DamsLeftWithoutASireAreNamed) {
  const struct {
    std::string plan;
    std::string said;
  } cases[] = {
      {"cow,sire\n7,900002\n",
       "matings: the plan leaves 4 of herd 1's 5 cows and heifers without a sire; they leave the "
       "herd at the next run: 3, 12, 201, 206\n"},
      {"cow,sire\n7,900002\n3,900001\n12,900001\n201,900003\n",
       "matings: the plan leaves 1 of herd 1's 5 cows and heifers without a sire; she leaves the "
       "herd at the next run: 206\n"},
      {"cow,sire\n3,\n",
       "matings: the plan gives none of herd 1's 5 cows and heifers a sire; at the next run its "
       "cows are mated to AI sires drawn at random and its heifers leave the herd\n"},
      {"cow,sire\n7,900002\n3,900001\n12,900001\n201,900003\n206,900001\n", ""},
  };
  for (const auto& c : cases) {
    auto files = class_files(one_herd_dams());
    files["PLAN.CSV"] = c.plan;
    const TempDir dir = make_dir(files);
    std::ostringstream err;
    ASSERT_EQ(matings::run_plan(dir, dir / "PLAN.CSV", std::nullopt, err), 0);
    // The fixture has no pedigree, so the check of the plan that follows says only that it could
    // not be made.
    const std::string not_checked =
        "PLAN.CSV: the plan was not checked: PEDIGREE.SYS: the file does not exist\n";
    EXPECT_EQ(err.str(), c.said + not_checked) << c.plan;
  }
}

}  // namespace
}  // namespace matings_test
