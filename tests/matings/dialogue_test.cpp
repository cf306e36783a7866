// Scripted dialogues of matings: the replies of a user, the console transcript they produce and
// the decision files left behind, each compared byte for byte with lines laid out by hand.
#include "matings/dialogue.h"

#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "tests/matings/fixture.h"

namespace matings_test {
namespace {

// Herd 1 with cows 1..n.
std::string numbered_dams(int n) {
  std::string text;
  for (int id = 1; id <= n; ++id) text += dam_line(1, id);
  return text;
}

std::map<std::string, std::string> fresh(int next_run, const std::string& dams) {
  return {{"RUN.SYS", run_file(next_run)}, {"SIRES.SYS", sires_file()}, {"DAMS.SYS", dams}};
}

// The three AI sires on offer, as listed.
const std::string kSires = sire(900001) + sire(900002) + sire(900003);
// The one-herd list before any mating.
const std::string kOneHerdList = cow(3, 0) + cow(7, 0) + cow(12, 0) + cow(201, 0) + cow(206, 0);
// A fresh start that declines the upload and the bull.
const std::string kFreshStart = ask(kUpload) + ask(kBull);
// Checked by hand: " 0 0 0" in free form, once and as "(3I10)".
const std::string kNoPromotion = "           0           0           0\r\n";
const std::string kNoMatings = kMatingsHeader + "           0           0           0\r\n";

// The line on standard error when the dialogue ends with dams of herd 1 left without a sire.
std::string unmated(int left, int dams) {
  return "matings: " + std::to_string(left) + " of herd 1's " + std::to_string(dams) +
         " cows and heifers " +
         (left == 1 ? "has no sire; she leaves" : "have no sire; they leave") +
         " the herd at the next run\n";
}
std::string none_mated(int dams) {
  return "matings: none of herd 1's " + std::to_string(dams) +
         " cows and heifers has a sire; at the next run its cows are mated to AI sires drawn at "
         "random and its heifers leave the herd\n";
}

struct Case {
  std::string name;
  std::map<std::string, std::string> files;
  std::string input;
  std::string transcript;
  // Expected contents after the dialogue; std::nullopt: the file must not exist.
  std::map<std::string, std::optional<std::string>> after;
  std::string errors;  // standard error
};

std::vector<Case> cases() {
  std::vector<Case> c;

  // Only Y or y as the first character is yes: " y" (a blank first), an empty line and "No"
  // all decline.
  c.push_back(
      {"DeclineEverything",
       fresh(2, one_herd_dams()),
       " y\n\nNo\n",
       kFreshStart + ask(kMating),
       {{"YEARLINGS.TXT", kNoPromotion}, {"MATINGS.TXT", kNoMatings}, {"JOKER.TXT", std::nullopt}},
       none_mated(5)});

  // Next run 2: the promoted bull becomes 901001, offered last and usable at once.
  c.push_back({"PromoteYearling",
               fresh(2, one_herd_dams()),
               "n\ny\n205\ny\n3\n901001\nn\n",
               ask(kUpload) + ask(kBull) + say(kTypeYearling) +
                   say("Yearling bull upgraded to AI sire") + ask(kMating) + kOneHerdList +
                   say(kTypeCow) + kSires + sire(901001) + say(kTypeSire) +
                   " Number of matings:           1\n" + ask(kMating),
               {{"YEARLINGS.TXT",
                 "         1       205    901001\r\n"
                 "         0         0         0\r\n"},
                {"MATINGS.TXT", kMatingsHeader + triple(1, 901001, 3) + triple(0, 0, 0)},
                {"JOKER.TXT", pair(901001, 205) + pair(3, 901001) + pair(7, 0) + pair(12, 0) +
                                  pair(201, 0) + pair(206, 0) + pair(0, 0)}},
               unmated(4, 5)});

  // 203 is a yearling of herd 2 and 900002 an AI sire: neither can be promoted by herd 1.
  // 209, the second yearling of herd 1, can; next run 7 numbers it 906001.
  c.push_back({"BullOfAnotherHerdOrAiSireDoesNotExist",
               fresh(7, one_herd_dams()),
               "n\ny\n203\ny\n900002\nY\n209\nn\n",
               ask(kUpload) + ask(kBull) + say(kTypeYearling) +
                   say("This yearling bull does not exist. TRY AGAIN") + ask(kBull) +
                   say(kTypeYearling) + say("This yearling bull does not exist. TRY AGAIN") +
                   ask(kBull) + say(kTypeYearling) + say("Yearling bull upgraded to AI sire") +
                   ask(kMating),
               {{"YEARLINGS.TXT",
                 "         1       209    906001\r\n"
                 "         0         0         0\r\n"},
                {"MATINGS.TXT", kNoMatings},
                {"JOKER.TXT", std::nullopt}},
               none_mated(5)});

  // One herd: its cows, then its heifers.
  c.push_back(
      {"UnknownCow",
       fresh(2, one_herd_dams()),
       "n\nn\ny\n99\nn\n",
       kFreshStart + ask(kMating) + "         3      0\n" + cow(7, 0) + cow(12, 0) + cow(201, 0) +
           cow(206, 0) + say(kTypeCow) + say("This cow does not exist. TRY AGAIN") + ask(kMating),
       {{"YEARLINGS.TXT", kNoPromotion}, {"MATINGS.TXT", kNoMatings}, {"JOKER.TXT", std::nullopt}},
       none_mated(5)});

  // 205 is a yearling bull, not an AI sire; the sire list is offered again for cow 7.
  c.push_back({"UnknownSireThenAGoodOne",
               fresh(2, one_herd_dams()),
               "n\nn\ny\n7\n205\n900003\nn\n",
               kFreshStart + ask(kMating) + kOneHerdList + say(kTypeCow) + kSires + say(kTypeSire) +
                   say("This sires does not exist. TRY AGAIN") + kSires + say(kTypeSire) +
                   say(kCounter, 1) + ask(kMating),
               {{"YEARLINGS.TXT", kNoPromotion},
                {"MATINGS.TXT", kMatingsHeader + triple(1, 900003, 7) + triple(0, 0, 0)},
                {"JOKER.TXT", pair(0, 0) + pair(3, 0) + pair(7, 900003) + pair(12, 0) +
                                  pair(201, 0) + pair(206, 0) + pair(0, 0)}},
               unmated(4, 5)});

  c.push_back({"SameCowMatedTwice",
               fresh(2, one_herd_dams()),
               "n\nn\ny\n7\n900001\ny\n7\n900002\nn\n",
               kFreshStart + ask(kMating) + kOneHerdList + say(kTypeCow) + kSires + say(kTypeSire) +
                   say(kCounter, 1) + ask(kMating) + cow(3, 0) + cow(7, 900001) + cow(12, 0) +
                   cow(201, 0) + cow(206, 0) + say(kTypeCow) + kSires + say(kTypeSire) +
                   say(kCounter, 2) + ask(kMating),
               {{"YEARLINGS.TXT", kNoPromotion},
                {"MATINGS.TXT", kMatingsHeader + triple(1, 900002, 7) + triple(0, 0, 0)},
                {"JOKER.TXT", pair(0, 0) + pair(3, 0) + pair(7, 900002) + pair(12, 0) +
                                  pair(201, 0) + pair(206, 0) + pair(0, 0)}},
               unmated(4, 5)});

  {
    // 45 cows on 40 lines: cows 41..45 beside cows 1..5.
    auto list = [](int mated) {
      std::string text;
      for (int i = 1; i <= 40; ++i)
        text += i + 40 <= 45 ? cows(i, 0, i + 40, i + 40 == mated ? 900001 : 0) : cow(i, 0);
      return text;
    };
    std::string joker = pair(0, 0);
    for (int id = 1; id <= 45; ++id) joker += pair(id, id == 44 ? 900001 : 0);
    c.push_back({"FortyFiveCowsOnFortyLines",
                 fresh(2, numbered_dams(45)),
                 "n\nn\ny\n44\n900001\ny\n0\nn\n",
                 kFreshStart + ask(kMating) + list(0) + say(kTypeCow) + kSires + say(kTypeSire) +
                     say(kCounter, 1) + ask(kMating) + list(44) + say(kTypeCow) +
                     say("This cow does not exist. TRY AGAIN") + ask(kMating),
                 {{"YEARLINGS.TXT", kNoPromotion},
                  {"MATINGS.TXT", kMatingsHeader + triple(1, 900001, 44) + triple(0, 0, 0)},
                  {"JOKER.TXT", joker + pair(0, 0)}},
                 unmated(44, 45)});
  }
  {
    // 85 cows: 40 lines of two; cows 81..85 are not listed but can be mated.
    std::string list;
    for (int i = 1; i <= 40; ++i) list += cows(i, 0, i + 40, 0);
    c.push_back({"CowsBeyondEightyAreNotListed",
                 fresh(2, numbered_dams(85)),
                 "n\nn\ny\n85\n900002\nn\n",
                 kFreshStart + ask(kMating) + list + say(kTypeCow) + kSires + say(kTypeSire) +
                     say(kCounter, 1) + ask(kMating),
                 {{"YEARLINGS.TXT", kNoPromotion},
                  {"MATINGS.TXT", kMatingsHeader + triple(1, 900002, 85) + triple(0, 0, 0)}},
                 unmated(84, 85)});
  }

  // The upload's promotion (none here) is written to YEARLINGS.TXT with the matings; its two
  // mated cows start the counter at 2. Its cows are herd 1's dams of DAMS.SYS.
  c.push_back({"ResumeWithoutPromotedBull",
               {{"RUN.SYS", run_file(2)},
                {"SIRES.SYS", sires_file()},
                {"DAMS.SYS", one_herd_dams()},
                {"YEARLINGS.TXT", "written by the earlier dialogue\r\n"},
                {"JOKER.TXT", "0 0\n3 900001\n7 0\n12 900002\n201 0\n206 0\n0 0\n"}},
               "Y\ny\n7\n900003\nn\n",
               ask(kUpload) + say("There are not yearling bulls") +
                   say("All previous matings have been uploaded") + ask(kMating) + cow(3, 900001) +
                   cow(7, 0) + cow(12, 900002) + cow(201, 0) + cow(206, 0) + say(kTypeCow) +
                   kSires + say(kTypeSire) + say(kCounter, 3) + ask(kMating),
               {{"YEARLINGS.TXT", kNoPromotion},
                {"MATINGS.TXT", kMatingsHeader + triple(1, 900001, 3) + triple(1, 900003, 7) +
                                    triple(1, 900002, 12) + triple(0, 0, 0)},
                {"JOKER.TXT", pair(0, 0) + pair(3, 900001) + pair(7, 900003) + pair(12, 900002) +
                                  pair(201, 0) + pair(206, 0) + pair(0, 0)}},
               unmated(2, 5)});

  // "yes" is yes. The bull promoted by the earlier dialogue is offered again.
  c.push_back({"ResumeWithPromotedBull",
               {{"RUN.SYS", run_file(2)},
                {"SIRES.SYS", sires_file()},
                {"DAMS.SYS", one_herd_dams()},
                {"JOKER.TXT", pair(901001, 205) + pair(3, 0) + pair(7, 901001) + pair(0, 0)}},
               "yes\ny\n3\n901001\nn\n",
               ask(kUpload) + " Data from a yearling bull has been uploaded ->         205\n" +
                   say("All previous matings have been uploaded") + ask(kMating) + cow(3, 0) +
                   cow(7, 901001) + say(kTypeCow) + kSires + sire(901001) + say(kTypeSire) +
                   say(kCounter, 2) + ask(kMating),
               {{"YEARLINGS.TXT",
                 "         1       205    901001\r\n"
                 "         0         0         0\r\n"},
                {"MATINGS.TXT",
                 kMatingsHeader + triple(1, 901001, 3) + triple(1, 901001, 7) + triple(0, 0, 0)},
                {"JOKER.TXT", pair(901001, 205) + pair(3, 901001) + pair(7, 901001) + pair(0, 0)}},
               // Every dam of the work file is mated; herd 1's dams 12, 201 and 206, which it
               // does not list, get no sire either and are counted.
               unmated(3, 5)});

  // Herd 1's heifer 202 follows herd 2's cows in DAMS.SYS and is offered after herd 1's
  // cows; herd 2's cow 4 is not herd 1's.
  c.push_back({"TwoHerdsOfferHerdOnesHeiferAfterItsCows",
               fresh(2, two_herd_dams()),
               "n\nn\ny\n4\ny\n202\n900001\nn\n",
               kFreshStart + ask(kMating) + cow(3, 0) + cow(7, 0) + cow(202, 0) + say(kTypeCow) +
                   say("This cow does not exist. TRY AGAIN") + ask(kMating) + cow(3, 0) +
                   cow(7, 0) + cow(202, 0) + say(kTypeCow) + kSires + say(kTypeSire) +
                   say(kCounter, 1) + ask(kMating),
               {{"MATINGS.TXT", kMatingsHeader + triple(1, 900001, 202) + triple(0, 0, 0)}},
               unmated(2, 3)});
  // Blank lines after the last line of SIRES.SYS (AI sires only, no yearling) and of DAMS.SYS
  // end the lists like the end of the file: three sires, no yearling 205 to promote, five dams.
  c.push_back(
      {"BlankLinesAfterTheLastListLine",
       {{"RUN.SYS", run_file(2)},
        {"SIRES.SYS",
         sire_line(0, 900001) + sire_line(0, 900002) + sire_line(0, 900003) + "\r\n   \r\n"},
        {"DAMS.SYS", one_herd_dams() + "\r\n\r\n"}},
       "n\ny\n205\nn\ny\n3\n900002\nn\n",
       ask(kUpload) + ask(kBull) + say(kTypeYearling) +
           say("This yearling bull does not exist. TRY AGAIN") + ask(kBull) + ask(kMating) +
           kOneHerdList + say(kTypeCow) + kSires + say(kTypeSire) + say(kCounter, 1) + ask(kMating),
       {{"YEARLINGS.TXT", kNoPromotion},
        {"MATINGS.TXT", kMatingsHeader + triple(1, 900002, 3) + triple(0, 0, 0)}},
       unmated(4, 5)});
  // Every dam mated but one: she alone leaves the herd.
  c.push_back({"OneDamLeftWithoutASire",
               fresh(2, numbered_dams(2)),
               "n\nn\ny\n1\n900001\nn\n",
               kFreshStart + ask(kMating) + cow(1, 0) + cow(2, 0) + say(kTypeCow) + kSires +
                   say(kTypeSire) + say(kCounter, 1) + ask(kMating),
               {{"MATINGS.TXT", kMatingsHeader + triple(1, 900001, 1) + triple(0, 0, 0)}},
               unmated(1, 2)});
  return c;
}

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, TranscriptAndFiles) {
  const Case& c = GetParam();
  const TempDir dir = make_dir(c.files);
  std::istringstream in(c.input);
  std::ostringstream out, err;
  EXPECT_EQ(matings::run_matings(dir, in, out, err), 0);
  EXPECT_EQ(out.str(), c.transcript);
  EXPECT_EQ(err.str(), c.errors);
  for (const auto& [file, text] : c.after)
    EXPECT_EQ(contents(dir / file), text.value_or("<missing>")) << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogue, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---- Prompts before replies ---------------------------------------------------------------

// A screen that shows what is written to it only when the stream is flushed.
class Screen : public std::streambuf {
 public:
  std::string shown, pending;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    shown += pending;
    pending.clear();
    return 0;
  }
};

// A keyboard that hands out the next reply only when the program asks for input, and notes
// what the screen showed at that moment.
class Keyboard : public std::streambuf {
 public:
  Keyboard(std::vector<std::string> replies, const Screen& screen)
      : replies_(std::move(replies)), screen_(screen) {}
  std::vector<std::string> seen;

 protected:
  int_type underflow() override {
    if (next_ == replies_.size()) return traits_type::eof();
    seen.push_back(screen_.shown);
    line_ = replies_[next_++] + "\n";
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::vector<std::string> replies_;
  const Screen& screen_;
  std::size_t next_ = 0;
  std::string line_;
};

TEST(DialoguePrompts, EveryPromptIsOnTheScreenBeforeItsReplyIsRead) {
  const TempDir dir = make_dir(fresh(2, one_herd_dams()));
  const std::vector<std::pair<std::string, std::string>> steps = {
      {kUpload, "n"},  {kBull, "y"},          {kTypeYearling, "205"}, {kMating, "y"},
      {kTypeCow, "7"}, {kTypeSire, "901001"}, {kMating, "n"}};
  std::vector<std::string> replies;
  for (const auto& step : steps) replies.push_back(step.second);
  Screen screen;
  Keyboard keyboard(replies, screen);
  std::istream in(&keyboard);
  std::ostream out(&screen);
  EXPECT_EQ(matings::run_matings(dir, in, out), 0);
  ASSERT_EQ(keyboard.seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& shown = keyboard.seen[i];
    std::string prompt = say(steps[i].first);
    EXPECT_TRUE(shown.size() >= prompt.size() &&
                shown.compare(shown.size() - prompt.size(), prompt.size(), prompt) == 0)
        << "before reply " << i + 1 << " the screen showed:\n"
        << shown;
  }
}

// ---- Dialogues that stop ------------------------------------------------------------------

struct StopCase {
  std::string name;
  std::map<std::string, std::string> files;
  std::string input;
  std::vector<std::string> message_holds;
  std::map<std::string, std::optional<std::string>> after;
};

std::vector<StopCase> stop_cases() {
  const std::string joker_note = "answer Y to the first question";
  std::vector<StopCase> c;
  // The end of the input where a cow is asked for, after one mating: it is kept in
  // JOKER.TXT, and neither YEARLINGS.TXT nor MATINGS.TXT is written.
  c.push_back({"EndOfInputAfterAMating",
               fresh(2, one_herd_dams()),
               "n\nn\ny\n3\n900001\ny\n",
               {"standard input", "the ID number of a cow", "JOKER.TXT", joker_note},
               {{"JOKER.TXT", pair(0, 0) + pair(3, 900001) + pair(7, 0) + pair(12, 0) +
                                  pair(201, 0) + pair(206, 0) + pair(0, 0)},
                {"YEARLINGS.TXT", std::nullopt},
                {"MATINGS.TXT", std::nullopt}}});
  c.push_back({"ReplyNotAWholeNumber",
               fresh(2, one_herd_dams()),
               "n\nn\ny\nseven\n",
               {"standard input", "the ID number of a cow"},
               {{"JOKER.TXT", std::nullopt}, {"MATINGS.TXT", std::nullopt}}});
  c.push_back({"EndOfInputAtFirstQuestion",
               fresh(2, one_herd_dams()),
               "",
               {"standard input", "Y or N"},
               {{"YEARLINGS.TXT", std::nullopt}, {"MATINGS.TXT", std::nullopt}}});
  c.push_back({"EndOfInputAtYearlingBull",
               fresh(2, one_herd_dams()),
               "n\ny\n",
               {"standard input", "yearling bull"},
               {{"YEARLINGS.TXT", std::nullopt}}});
  // The lists are looked for before the first question: a missing one writes nothing.
  const std::string first_run =
      ": the file does not exist; kalvo's first run writes it: run "
      "kalvo in this class directory first";
  c.push_back({"MissingRunFile",
               {{"SIRES.SYS", sires_file()}, {"DAMS.SYS", one_herd_dams()}},
               "n\nn\nn\n",
               {"RUN.SYS" + first_run},
               {{"YEARLINGS.TXT", std::nullopt}}});
  c.push_back({"MissingSiresFile",
               {{"RUN.SYS", run_file(2)}, {"DAMS.SYS", one_herd_dams()}},
               "n\nn\nn\n",
               {"SIRES.SYS" + first_run},
               {{"YEARLINGS.TXT", std::nullopt}}});
  c.push_back({"MissingDamsFile",
               {{"RUN.SYS", run_file(2)}, {"SIRES.SYS", sires_file()}},
               "n\nn\nn\n",
               {"DAMS.SYS" + first_run},
               {{"YEARLINGS.TXT", std::nullopt}, {"MATINGS.TXT", std::nullopt}}});
  // A run number that no run writes, or so large that a promoted bull's ID would not fit.
  for (const int run : {0, 9101, 2147483647})
    c.push_back({"RunNumber" + std::to_string(run),
                 fresh(run, one_herd_dams()),
                 "n\ny\n205\nn\n",
                 {"RUN.SYS, line 1: the run number " + std::to_string(run) +
                  " is not that of a later run (2 to 9100)"},
                 {{"YEARLINGS.TXT", std::nullopt}}});
  // JOKER.TXT is kept after its matings have been used: uploaded in a later year it names cows
  // that have left, or a bull numbered for an earlier run. Nothing is written.
  const std::string earlier =
      ": JOKER.TXT holds the matings of an earlier year; run matings "
      "again and answer N to the first question";
  {
    auto files = fresh(2, one_herd_dams());
    files["JOKER.TXT"] = pair(0, 0) + pair(3, 900001) + pair(99, 900002) + pair(0, 0);
    c.push_back(
        {"UploadNamesACowNotInTheHerd",
         files,
         "y\nn\n",
         {"JOKER.TXT, line 3: cow 99 is not among herd 1's cows and heifers in DAMS.SYS" + earlier},
         {{"YEARLINGS.TXT", std::nullopt},
          {"MATINGS.TXT", std::nullopt},
          {"JOKER.TXT", files["JOKER.TXT"]}}});
  }
  {
    auto files = fresh(3, one_herd_dams());
    files["JOKER.TXT"] = pair(901001, 205) + pair(3, 901001) + pair(0, 0);
    c.push_back({"UploadHoldsABullOfAnotherRun",
                 files,
                 "y\nn\n",
                 {"JOKER.TXT, line 1: the bull promoted to AI sire 901001 was numbered for "
                  "another run than this one (902001)" +
                  earlier},
                 {{"YEARLINGS.TXT", std::nullopt}, {"MATINGS.TXT", std::nullopt}}});
  }
  // The decision files change together when the dialogue ends: a dialogue that stops after
  // the bull question (on a damaged DAMS.SYS, or at the end of the input) writes neither.
  {
    auto files = fresh(2, one_herd_dams());
    files["DAMS.SYS"] = dam_line(1, 3) + "              1            x7\r\n";
    c.push_back({"DamagedDamsAfterPromotion",
                 files,
                 "n\ny\n205\n",
                 {"DAMS.SYS, line 2"},
                 {{"YEARLINGS.TXT", std::nullopt},
                  {"MATINGS.TXT", std::nullopt},
                  {"JOKER.TXT", std::nullopt}}});
  }
  c.push_back({"EndOfInputAfterPromotion",
               fresh(2, one_herd_dams()),
               "n\ny\n205\n",
               {"standard input", "Y or N"},
               {{"YEARLINGS.TXT", std::nullopt},
                {"MATINGS.TXT", std::nullopt},
                {"JOKER.TXT", std::nullopt}}});
  // A damaged work file (kept, copied or edited by the student) is refused as a whole, naming
  // its line, before anything is written: every line is checked as a typed answer would be.
  // Herd 1 has cows 3, 7, 12 and heifers 201, 206; AI sires 900001-900003; yearling bull 205.
  const std::string damaged =
      ": JOKER.TXT cannot be uploaded; run matings again and answer N to the first question";
  const auto refused = [&](const std::string& name, int next_run, const std::string& joker,
                           const std::string& message) {
    auto files = fresh(next_run, one_herd_dams());
    files["JOKER.TXT"] = joker;
    c.push_back(
        {name,
         files,
         "y\nn\n",
         {message},
         {{"YEARLINGS.TXT", std::nullopt}, {"MATINGS.TXT", std::nullopt}, {"JOKER.TXT", joker}}});
  };
  const std::string not_offered = " is not an AI sire on offer this year" + damaged;
  refused("JokerSireNotAnAiSire", 2, "0 0\n3 999999\n7 0\n0 0\n",
          "JOKER.TXT, line 2: the sire 999999 of cow 3" + not_offered);
  refused("JokerSireIsAHeifer", 2, "0 0\n3 900001\n7 201\n0 0\n",
          "JOKER.TXT, line 3: the sire 201 of cow 7" + not_offered);
  refused("JokerSireIsAYearlingNotPromoted", 2, "0 0\n3 205\n0 0\n",
          "JOKER.TXT, line 2: the sire 205 of cow 3" + not_offered);
  refused("JokerSireNegative", 2, "0 0\n3 -5\n0 0\n",
          "JOKER.TXT, line 2: the sire -5 of cow 3" + not_offered);
  // The promoted bull is on offer only when the first line promotes him.
  refused("JokerPromotedBullNotPromoted", 2, "0 0\n3 901001\n0 0\n",
          "JOKER.TXT, line 2: the sire 901001 of cow 3" + not_offered);
  // A deleted sire: read as a stream, cow 7 would have become cow 3's sire.
  refused("JokerSireDeleted", 2, "0 0\n3\n7 900001\n0 0\n",
          "JOKER.TXT, line 2: the line should hold 2 whole numbers (a cow's ID and her sire's, 0 "
          "while she is not mated; 0 0 at the end), but it holds only 1" +
              damaged);
  refused("JokerExtraValue", 2, "0 0\n3 900001 7\n0 0\n",
          "JOKER.TXT, line 2: the line should hold 2 whole numbers (a cow's ID and her sire's, 0 "
          "while she is not mated; 0 0 at the end), but it holds more: '7'" +
              damaged);
  refused("JokerNotAWholeNumber", 2, "0 0\n3 9000.1\n0 0\n",
          "JOKER.TXT, line 2: expected a whole number, found '9000.1'" + damaged);
  refused("JokerTruncatedLastLine", 2, "0 0\n3 900001\n7 900002\n12",
          "JOKER.TXT, line 4: the line should hold 2 whole numbers (a cow's ID and her sire's, 0 "
          "while she is not mated; 0 0 at the end), but it holds only 1" +
              damaged);
  refused("JokerWithoutEndLine", 2, "0 0\n3 900001\n",
          "JOKER.TXT, line 3: the file ends before all values were read" + damaged);
  refused("JokerLinesAfterTheEnd", 2, "0 0\n3 900001\n0 0\n7 900002\n",
          "JOKER.TXT, line 4: the list of matings ended with 0 0 on an earlier line" + damaged);
  refused("JokerDuplicatedDam", 2, "0 0\n3 900001\n7 0\n3 900002\n0 0\n",
          "JOKER.TXT, line 4: cow 3 is listed a second time (first on line 2)" + damaged);
  refused("JokerDamOfAnotherHerd", 2, "0 0\n3 900001\n4 900002\n0 0\n",
          "JOKER.TXT, line 3: cow 4 is not among herd 1's cows and heifers in DAMS.SYS" + earlier);
  refused("JokerNegativeDam", 2, "0 0\n-3 900001\n0 0\n",
          "JOKER.TXT, line 2: cow -3 is not among herd 1's cows and heifers in DAMS.SYS" + damaged);
  refused(
      "JokerPromotesAnotherHerdsYearling", 2, "901001 203\n3 901001\n0 0\n",
      "JOKER.TXT, line 1: bull 203 is not among herd 1's yearling bulls in SIRES.SYS" + damaged);
  refused("JokerPromotionWithoutItsId", 2, "0 205\n3 900001\n0 0\n",
          "JOKER.TXT, line 1: 0 is not the AI-sire ID of a bull promoted in this run (901001, "
          "or 0 0 for none)" +
              damaged);
  c.push_back({"MissingWorkFileOnUpload",
               fresh(2, one_herd_dams()),
               "y\nn\n",
               {"JOKER.TXT"},
               {{"MATINGS.TXT", std::nullopt}}});
  return c;
}

class DialogueStop : public testing::TestWithParam<StopCase> {};

TEST_P(DialogueStop, NamesTheCauseAndKeepsTheFiles) {
  const StopCase& c = GetParam();
  const TempDir dir = make_dir(c.files);
  std::istringstream in(c.input);
  std::ostringstream out, err;
  try {
    matings::run_matings(dir, in, out, err);
    ADD_FAILURE() << "the dialogue did not stop";
  } catch (const common::Stop& e) {
    for (const std::string& part : c.message_holds)
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
  }
  for (const auto& [file, text] : c.after)
    EXPECT_EQ(contents(dir / file), text.value_or("<missing>")) << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueStop, testing::ValuesIn(stop_cases()),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return info.param.name;
                         });

// An interrupted dialogue is finished by uploading its work file: the promotion and the
// mating entered before the interruption reach MATINGS.TXT.
TEST(DialogueResume, InterruptedDialogueIsFinishedByUpload) {
  const TempDir dir = make_dir(fresh(2, one_herd_dams()));
  {
    std::istringstream in("n\ny\n209\ny\n12\n901001\ny\n");
    std::ostringstream out;
    EXPECT_THROW(matings::run_matings(dir, in, out), common::Stop);
  }
  std::istringstream in("y\ny\n201\n900002\nn\n");
  std::ostringstream out;
  EXPECT_EQ(matings::run_matings(dir, in, out), 0);
  EXPECT_EQ(out.str(), ask(kUpload) + say("Data from a yearling bull has been uploaded ->", 209) +
                           say("All previous matings have been uploaded") + ask(kMating) +
                           cow(3, 0) + cow(7, 0) + cow(12, 901001) + cow(201, 0) + cow(206, 0) +
                           say(kTypeCow) + kSires + sire(901001) + say(kTypeSire) +
                           say(kCounter, 2) + ask(kMating));
  EXPECT_EQ(contents(dir / "MATINGS.TXT"),
            kMatingsHeader + triple(1, 901001, 12) + triple(1, 900002, 201) + triple(0, 0, 0));
  EXPECT_EQ(contents(dir / "YEARLINGS.TXT"),
            "         1       209    901001\r\n"
            "         0         0         0\r\n");
}

// A complete dialogue promotes a yearling bull and mates a cow to him; a second dialogue cut
// after declining the upload and the bull leaves both of its decision files as the first wrote
// them, so that MATINGS.TXT never names a bull that YEARLINGS.TXT does not promote.
TEST(DialogueDecisions, ADialogueCutShortKeepsTheEarlierPair) {
  const TempDir dir = make_dir(fresh(3, one_herd_dams()));
  {
    std::istringstream in("n\ny\n205\ny\n3\n902001\nn\n");
    std::ostringstream out, err;
    EXPECT_EQ(matings::run_matings(dir, in, out, err), 0);
  }
  const std::string yearlings =
      "         1       205    902001\r\n"
      "         0         0         0\r\n";
  const std::string matings = kMatingsHeader + triple(1, 902001, 3) + triple(0, 0, 0);
  ASSERT_EQ(contents(dir / "YEARLINGS.TXT"), yearlings);
  ASSERT_EQ(contents(dir / "MATINGS.TXT"), matings);
  std::istringstream in("N\nN\n");
  std::ostringstream out, err;
  EXPECT_THROW(matings::run_matings(dir, in, out, err), common::Stop);
  EXPECT_EQ(contents(dir / "YEARLINGS.TXT"), yearlings);
  EXPECT_EQ(contents(dir / "MATINGS.TXT"), matings);
}

}  // namespace
}  // namespace matings_test
