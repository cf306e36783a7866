// The layouts shared by kalvo and the decision program, checked by hand against their columns,
// and read back by the same readers both programs use.
#include "common/layouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/freeform.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/stop.h"

namespace {

using testing_support::rj;
using testing_support::stop_message;

TEST(Layouts, RunStateLines) {
  common::RunState s;
  s.iyear = 2;
  s.nrec = 1234;
  s.nanim = 567;
  s.nsire = 30;
  s.nyoung = 4;
  s.ncow = 80;
  s.nheif = 12;
  s.ncalfl = 9;
  // Free form: a line of one value has 12 characters, of two values 24.
  const std::array<std::string, 6> expected = {"           2",
                                               "        1234",
                                               "         567",
                                               "          30           4",
                                               "          80          12",
                                               "           9"};
  EXPECT_EQ(common::run_state_lines(s), expected);

  std::string text;
  for (const std::string& line : expected) text += line + "\r\n";
  common::Reader in = common::Reader::from_text(text, "RUN.SYS");
  const common::RunState r = common::read_run_state(in);
  EXPECT_EQ(r.iyear, 2);
  EXPECT_EQ(r.nrec, 1234);
  EXPECT_EQ(r.nanim, 567);
  EXPECT_EQ(r.nsire, 30);
  EXPECT_EQ(r.nyoung, 4);
  EXPECT_EQ(r.ncow, 80);
  EXPECT_EQ(r.nheif, 12);
  EXPECT_EQ(r.ncalfl, 9);
}

TEST(Layouts, RunStateCutShortOrMissing) {
  // Every cut leaves a read statement without its values.
  const char* const cuts[] = {"", "2\n", "2\n5\n7\n30\n", "2\n5\n7\n30 4\n80 12\n"};
  for (const char* text : cuts) {
    common::Reader in = common::Reader::from_text(text, "RUN.SYS");
    const std::string msg = stop_message([&] { common::read_run_state(in); });
    EXPECT_EQ(msg.rfind("RUN.SYS", 0), 0u) << "\"" << text << "\": " << msg;
  }
  const std::string missing =
      stop_message([] { common::read_run_state("/nonexistent-dir/RUN.SYS"); });
  EXPECT_EQ(missing.rfind("RUN.SYS", 0), 0u) << missing;
  EXPECT_EQ(
      stop_message([] { common::read_next_run("/nonexistent-dir/RUN.SYS"); }).rfind("RUN.SYS", 0),
      0u);
}

TEST(Layouts, SireLine) {
  common::SireLine s;
  s.field = {1, 305, 12, 47, 2, 3};
  s.pta = {-150.25, 0.125, 1234567.0, -0.001};
  // (6I8,4F10.2): 88 columns; 0.125 rounds half away from zero; 1234567.00 needs 10 columns
  // and just fits; -0.001 keeps its sign.
  const std::string expected = rj("1", 8) + rj("305", 8) + rj("12", 8) + rj("47", 8) + rj("2", 8) +
                               rj("3", 8) + rj("-150.25", 10) + rj("0.13", 10) + "1234567.00" +
                               rj("-0.00", 10);
  EXPECT_EQ(common::sire_line(s), expected);
  EXPECT_EQ(expected.size(), 88u);

  // A PTA that fills its 10 columns runs into the one before and is not read back; within them
  // the PTAs come back as their two decimals give them.
  common::SireLine t = s;
  t.pta[2] = 12.5;
  common::Reader in = common::Reader::from_text(common::sire_line(t) + "\r\n", "SIRES.SYS");
  const common::SireLine r = common::read_sire_line(in);
  EXPECT_EQ(r.field, s.field);
  EXPECT_EQ(r.pta, (std::array<double, 4>{-150.25, 0.13, 12.5, -0.0}));
}

TEST(Layouts, DamLines) {
  const common::DamLine cow = {2, 1507, 14, 0, 0, 0, 0, 0};
  const common::DamLine heifer = {2, 305, 305, 31, 1507, 1, 3, 15800};
  const std::string cow_text = rj("2", 15) + rj("1507", 15) + rj("14", 15) + rj("0", 15) +
                               rj("0", 15) + rj("0", 15) + rj("0", 15) + rj("0", 15);
  const std::string heifer_text = rj("2", 15) + rj("305", 15) + rj("305", 15) + rj("31", 15) +
                                  rj("1507", 15) + rj("1", 15) + rj("3", 15) + rj("15800", 15);
  EXPECT_EQ(common::dam_line(cow), cow_text);
  EXPECT_EQ(common::dam_line(heifer), heifer_text);

  common::Reader in =
      common::Reader::from_text(cow_text + "\r\n" + heifer_text + "\r\n", "DAMS.SYS");
  EXPECT_EQ(common::read_dam_fields(in), cow);
  EXPECT_EQ(common::read_dam_fields(in), heifer);
  const std::string msg = stop_message([&] { common::read_dam_fields(in); });
  EXPECT_EQ(msg.rfind("DAMS.SYS", 0), 0u) << msg;
}

// The one reader of each list: by the counts RUN.SYS announces (the file must end there), or to
// the end of the file, its blank lines after the last one holding no entry. The AI sires are
// the first lines counted, or those before the first ID that is not an AI sire's; the cows the
// first lines counted, or those whose dam's row (field 5) is 0.
TEST(Layouts, ListsReadByCountOrToTheEnd) {
  testing_support::TempDir dir;
  auto sire = [](int herd, int id) {
    common::SireLine s;
    s.field = {herd, id, 7, herd == 0 ? 0 : 8, 1, 2};
    return common::sire_line(s) + "\r\n";
  };
  testing_support::write_file(dir / "SIRES.SYS",
                              sire(0, 900001) + sire(0, 901001) + sire(1, 305) + "\r\n  \r\n");
  testing_support::write_file(dir / "DAMS.SYS",
                              common::dam_line({1, 12, 4, 0, 0, 0, 0, 0}) + "\r\n" +
                                  common::dam_line({1, 306, 306, 7, 12, 1, 1, 14000}) + "\r\n");
  std::string seen;
  auto note_sire = [&](const common::SireLine& s, bool first, const common::LineCheck& at) {
    seen += std::to_string(s.field[1]) + (first ? "a" : "y") + std::to_string(at.line()) + " ";
  };
  auto note_dam = [&](const common::DamLine& d, bool first, const common::LineCheck& at) {
    seen += std::to_string(d[2]) + (first ? "c" : "h") + std::to_string(at.line()) + " ";
  };
  common::read_sires(dir.path(), std::nullopt, note_sire);
  common::read_dams(dir.path(), std::nullopt, note_dam);
  EXPECT_EQ(seen, "900001a1 901001a2 305y3 4c1 306h2 ");
  seen.clear();
  // By count the parts are what RUN.SYS says, whatever the IDs.
  common::read_sires(dir.path(), common::ListLines{1, 2, "RUN.SYS line 4"}, note_sire);
  common::read_dams(dir.path(), common::ListLines{2, 0, "RUN.SYS line 5"}, note_dam);
  EXPECT_EQ(seen, "900001a1 901001y2 305y3 4c1 306c2 ");

  struct Case {
    std::function<void()> read;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] {
         common::read_sires(dir.path(), common::ListLines{1, 1, "RUN.SYS line 4"}, note_sire);
       },
       "SIRES.SYS, line 3: the file holds more lines than the 2 that RUN.SYS line 4 announces"},
      {[&] {
         common::read_dams(dir.path(), common::ListLines{2, 1, "RUN.SYS line 5"}, note_dam);
       },
       "DAMS.SYS, line 3: the file ends before all values were read"},
      {[&] { common::read_dams(dir.path() / "none", std::nullopt, note_dam); },
       "DAMS.SYS: the file does not exist"},
  };
  for (const Case& c : cases) EXPECT_EQ(stop_message(c.read), c.message);
}

TEST(Layouts, YearlingsLines) {
  EXPECT_EQ(common::promotion_line({1, 305, 902001}),
            "         1       305    902001");  // (3I10)
  EXPECT_EQ(common::promotion_end_line(), "         0         0         0");
  EXPECT_EQ(common::no_promotion_line(), "           0           0           0");  // free form

  common::Reader in = common::Reader::from_text(
      common::promotion_line({1, 305, 902001}) + "\r\n" + common::promotion_end_line() + "\r\n",
      "YEARLINGS.TXT");
  const common::Promotion p = common::read_promotion(in);
  EXPECT_EQ(p.herd, 1);
  EXPECT_EQ(p.yearling, 305);
  EXPECT_EQ(p.new_id, 902001);
  EXPECT_EQ(common::read_promotion(in).herd, 0);
  // A file without its 0 line ends in a Stop naming it.
  const std::string msg = stop_message([&] { common::read_promotion(in); });
  EXPECT_EQ(msg.rfind("YEARLINGS.TXT", 0), 0u) << msg;
}

TEST(Layouts, MatingsLines) {
  EXPECT_EQ(common::matings_header_line(), " Herd   Bull No.   Cow No.");
  EXPECT_EQ(common::mating_line({1, 900003, 12}), "           1      900003          12");
  EXPECT_EQ(common::matings_end_line(), "           0           0           0");

  const std::string text =
      common::matings_header_line() + "\r\n" + common::mating_line({1, 900003, 12}) + "\r\n" +
      common::mating_line({1, 902001, 301}) + "\r\n" + common::matings_end_line() + "\r\n";
  common::Reader in = common::Reader::from_text(text, "MATINGS.TXT");
  common::skip_matings_header(in);
  const common::Mating m1 = common::read_mating(in);
  const common::Mating m2 = common::read_mating(in);
  const common::Mating end = common::read_mating(in);
  EXPECT_EQ(m1.herd, 1);
  EXPECT_EQ(m1.bull, 900003);
  EXPECT_EQ(m1.cow, 12);
  EXPECT_EQ(m2.bull, 902001);
  EXPECT_EQ(m2.cow, 301);
  EXPECT_EQ(end.herd, 0);

  common::Reader empty = common::Reader::from_text("", "MATINGS.TXT");
  const std::string msg = stop_message([&] { common::skip_matings_header(empty); });
  EXPECT_EQ(msg.rfind("MATINGS.TXT", 0), 0u) << msg;
}

// The one writer of each decision file: MATINGS.TXT with its header and end line around the
// matings in the order given, YEARLINGS.TXT with or without a promotion; CR LF line ends.
TEST(Layouts, DecisionFilesWritten) {
  testing_support::TempDir dir;
  {
    common::DirectoryLock lock(dir.path());
    common::Staging out(dir.path());
    common::write_matings(out.create("MATINGS.TXT"), {{1, 900003, 12}, {2, 900001, 7}});
    common::write_yearlings(out.create("YEARLINGS.TXT"), {1, 305, 902001});
    common::write_yearlings(out.create("NONE.TXT"), {});
    out.commit();
  }
  EXPECT_EQ(testing_support::read_file(dir / "MATINGS.TXT"),
            " Herd   Bull No.   Cow No.\r\n"
            "           1      900003          12\r\n"
            "           2      900001           7\r\n"
            "           0           0           0\r\n");
  EXPECT_EQ(testing_support::read_file(dir / "YEARLINGS.TXT"),
            "         1       305    902001\r\n"
            "         0         0         0\r\n");
  EXPECT_EQ(testing_support::read_file(dir / "NONE.TXT"),
            "           0           0           0\r\n");
}

// The list lines' fields by name, where the layout puts them.
TEST(Layouts, ListFieldsByName) {
  common::SireLine s;
  s.field = {2, 305, 31, 1507, 1, 3};
  EXPECT_EQ(std::vector<std::int32_t>({s.herd(), s.id(), s.sire_row(), s.own_row(), s.dam_row()}),
            std::vector<std::int32_t>({2, 305, 31, 31, 1507}));
  const common::DamLine cow = {2, 1507, 14, 0, 0, 0, 0, 0};
  const common::DamLine heifer = {2, 305, 305, 31, 1508, 1, 3, 15800};
  EXPECT_EQ(std::vector<std::int32_t>({cow.herd(), cow.row(), cow.id(), cow.dam_row()}),
            std::vector<std::int32_t>({2, 1507, 14, 0}));
  EXPECT_EQ(std::vector<std::int32_t>({heifer.id(), heifer.sire_row(), heifer.dam_row()}),
            std::vector<std::int32_t>({305, 31, 1508}));
  common::PedigreeLine p{};
  p[5] = 12;
  p[6] = 40;
  EXPECT_EQ(p.sire_row(), 12);
  EXPECT_EQ(p.dam_row(), 40);
}

// JOKER.TXT: the promotion, a line per dam, then 0 0, each a free-form line of two values (12
// columns each); read back, the line 0 0 ends the dams.
TEST(Layouts, JokerLines) {
  testing_support::TempDir dir;
  const std::string text =
      common::joker_text({1, 205, 901001}, {{3, 901001}, {7, 0}, {201, 900002}});
  EXPECT_EQ(text, std::string("      901001         205\r\n") + "           3      901001\r\n" +
                      "           7           0\r\n" + "         201      900002\r\n" +
                      "           0           0\r\n");
  testing_support::write_file(dir / "JOKER.TXT", text);
  const common::JokerFile joker = common::read_joker(dir.path());
  std::string seen = std::to_string(joker.promotion.value.new_id) + "/" +
                     std::to_string(joker.promotion.value.yearling) + "@" +
                     std::to_string(joker.promotion.line) + " ";
  for (const auto& [d, line] : joker.dams)
    seen += std::to_string(d.cow) + "/" + std::to_string(d.sire) + "@" + std::to_string(line) + " ";
  EXPECT_EQ(seen, "901001/205@1 3/901001@2 7/0@3 201/900002@4 ");
}

}  // namespace
