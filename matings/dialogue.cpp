// The matings dialogue. Once a year, between two runs of the simulator, the manager of herd 1
// decides the herd's breeding: one of the herd's yearling bulls may be promoted to AI sire (it
// then serves every herd of the class under a new AI-sire ID), and each cow or heifer that is
// to stay in the herd is mated to an AI sire; a dam left unmated leaves the herd. Every mating
// entered is saved at once in the work file JOKER.TXT, so that an interrupted dialogue can be
// resumed by uploading it; the decisions reach the next run in YEARLINGS.TXT and MATINGS.TXT.
#include "matings/dialogue.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/format.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "matings/decision_files.h"

namespace matings {
namespace {

namespace fs = std::filesystem;

// The cow list shows up to this many lines of two dams each; dams beyond twice as many are
// not shown (they can still be mated by their ID).
constexpr std::size_t kListLines = 40;

// Everything the dialogue decides, as saved in JOKER.TXT.
struct Decisions {
  std::vector<std::int32_t> sires;  // the AI sires on offer, a promoted bull last
  common::Promotion promotion;      // the yearling bull promoted in this dialogue (herd 0: none)
  std::vector<Dam> dams;
  std::int32_t matings = 0;  // matings entered; a dam mated twice counts twice
  // Herd 1's dams that an uploaded work file does not list: they get no sire either.
  std::size_t not_listed = 0;
};

// The console side: prompts and messages in free form, replies read in free form. Every
// reply is read only after the prompts before it have been flushed to the screen.
class Console {
 public:
  Console(std::istream& in, std::ostream& out) : in_(in, "standard input"), out_(out) {}

  void say(std::string_view text) { out_ << common::FreeLine().add(text).str() << '\n'; }
  void say(std::string_view text, std::int32_t value) {
    out_ << common::FreeLine().add(text).add(value).str() << '\n';
  }
  // A line already laid out in fixed columns.
  void put(const std::string& line) { out_ << line << '\n'; }

  // A blank line and the question; only a reply starting with Y or y is yes.
  bool ask(std::string_view question) {
    say("");
    say(question);
    std::string reply = read("an answer Y or N", [&] { return in_.read_line(); });
    return !reply.empty() && (reply[0] == 'Y' || reply[0] == 'y');
  }

  // The prompt and a whole number read in free form.
  std::int32_t ask_id(std::string_view prompt, std::string_view what) {
    say(prompt);
    return read(what, [&] {
      std::int32_t id = 0;
      in_.read(id);
      return id;
    });
  }

  // From now on JOKER.TXT holds the dialogue's matings, and a stop says how to get them back.
  void matings_saved() { saved_ = true; }

 private:
  template <class Read>
  auto read(std::string_view expected, Read read_reply) -> decltype(read_reply()) {
    out_.flush();
    try {
      if (in_.at_end()) common::stop_in_file(in_.name(), 0, "the input has ended");
      return read_reply();
    } catch (const common::Stop& e) {
      std::string message =
          std::string(e.what()) + " where " + std::string(expected) + " was expected";
      if (saved_)
        message += std::string("; the matings entered so far are kept in ") + common::kJokerFile +
                   ": run matings again and answer Y to the first question to upload them";
      common::stop(message);
    }
  }

  common::Reader in_;
  std::ostream& out_;
  bool saved_ = false;
};

// Replaces one file of the directory through its own commit. The directory's lock is held only
// while the file is written, so that a dialogue left open never keeps kalvo from running.
void save(const fs::path& dir, const std::string& name, const std::string& text) {
  common::DirectoryLock lock(dir);
  common::Staging staging(dir);
  staging.create(name).raw(text);
  staging.commit();
}

void save_joker(const fs::path& dir, const Decisions& d) {
  save(dir, common::kJokerFile, common::joker_text(d.promotion, d.dams));
}

// The work file stays after its decisions have been used, so it may hold an earlier year's; and a
// student may keep, copy or edit it. Every line is checked as the dialogue checks a typed
// answer, and one that fails refuses the whole upload before anything is shown or written: the
// work file stays as it was.
const std::string kEarlierYear = ": " + std::string(common::kJokerFile) +
                                 " holds the matings of an earlier year; run matings again and "
                                 "answer N to the first question";
const std::string kDamaged = ": " + std::string(common::kJokerFile) +
                             " cannot be uploaded; run matings again and answer N to the first "
                             "question";

[[noreturn]] void refuse(long line, const std::string& what, const std::string& advice) {
  common::stop_in_file(common::kJokerFile, line, what + advice);
}

// The promotion of the work file's first line: none (0 0), or one of herd 1's yearling bulls under
// this run's AI-sire ID.
common::Promotion uploaded_promotion(const fs::path& dir, std::int32_t next_run,
                                     const common::NumberedLine<common::Promotion>& first) {
  const auto [herd, yearling, new_id] = first.value;
  if (new_id == 0 && yearling == 0) return {};
  const std::int32_t this_run_id = common::promoted_sire_id(next_run);
  if (common::is_ai_sire_id(new_id) && new_id != this_run_id)
    refuse(first.line,
           "the bull promoted to AI sire " + std::to_string(new_id) +
               " was numbered for another run than this one (" + std::to_string(this_run_id) + ")",
           kEarlierYear);
  if (new_id != this_run_id)
    refuse(first.line,
           std::to_string(new_id) + " is not the AI-sire ID of a bull promoted in this run (" +
               std::to_string(this_run_id) + ", or 0 0 for none)",
           kDamaged);
  if (!is_own_yearling(dir, yearling))
    refuse(first.line,
           "bull " + std::to_string(yearling) + " is not among herd 1's yearling bulls in " +
               common::kSiresFile,
           kDamaged);
  return promotion_of(yearling, next_run);
}

// Takes the decisions saved by an earlier dialogue back from JOKER.TXT: each dam one of herd 1's
// cows and heifers, once; each sire 0 (not mated) or an AI sire on offer, the promoted bull
// included.
void upload(const fs::path& dir, Console& console, std::int32_t next_run, Decisions& d) {
  common::JokerFile joker;
  try {
    joker = common::read_joker(dir);
  } catch (const common::Stop& e) {
    common::stop(e.what() + kDamaged);
  }
  d.promotion = uploaded_promotion(dir, next_run, joker.promotion);
  if (d.promotion.herd != 0) d.sires.push_back(d.promotion.new_id);
  const std::vector<Dam> own = read_own_dams(dir);
  std::vector<long> listed_at(own.size(), 0);
  for (const auto& [dam, line] : joker.dams) {
    const auto at = std::find_if(own.begin(), own.end(),
                                 [cow = dam.cow](const Dam& o) { return o.cow == cow; });
    if (at == own.end())
      refuse(line,
             "cow " + std::to_string(dam.cow) + " is not among herd 1's cows and heifers in " +
                 common::kDamsFile,
             dam.cow > 0 ? kEarlierYear : kDamaged);
    long& first = listed_at[static_cast<std::size_t>(at - own.begin())];
    if (first != 0)
      refuse(line,
             "cow " + std::to_string(dam.cow) + " is listed a second time (first on line " +
                 std::to_string(first) + ")",
             kDamaged);
    first = line;
    if (dam.sire != 0 && std::find(d.sires.begin(), d.sires.end(), dam.sire) == d.sires.end())
      refuse(line,
             "the sire " + std::to_string(dam.sire) + " of cow " + std::to_string(dam.cow) +
                 " is not an AI sire on offer this year",
             kDamaged);
    d.dams.push_back(dam);
    if (dam.sire > 0) ++d.matings;
  }
  d.not_listed = own.size() - d.dams.size();
  if (d.promotion.herd != 0)
    console.say("Data from a yearling bull has been uploaded ->", d.promotion.yearling);
  else
    console.say("There are not yearling bulls");
  console.say("All previous matings have been uploaded");
}

// The dams left without a sire leave the herd at the next run; a dialogue that mates none
// leaves herd 1 to the automatic matings, which take its cows but no heifer. A dam that an
// uploaded work file leaves out is counted as unmated: she is not in MATINGS.TXT either.
void warn_unmated(const Decisions& d, std::ostream& err) {
  const std::vector<Dam>& dams = d.dams;
  const std::size_t all = dams.size() + d.not_listed;
  const auto unmated =
      d.not_listed + static_cast<std::size_t>(std::count_if(
                         dams.begin(), dams.end(), [](const Dam& dam) { return dam.sire <= 0; }));
  if (unmated == 0) return;
  if (unmated == all) {
    err << "matings: none of herd 1's " << all
        << " cows and heifers has a sire; at the next run its cows are mated to AI sires drawn "
           "at random and its heifers leave the herd\n";
  } else {
    err << "matings: " << unmated << " of herd 1's " << all << " cows and heifers "
        << (unmated == 1 ? "has no sire; she leaves" : "have no sire; they leave")
        << " the herd at the next run\n";
  }
}

// The bull question, asked until it is declined or names a yearling bull of herd 1. The
// promotion is written with the matings when the dialogue ends (and kept in JOKER.TXT with
// every mating entered).
void select_bull(const fs::path& dir, Console& console, std::int32_t next_run, Decisions& d) {
  for (;;) {
    if (!console.ask("DO YOU WANT TO SELECT A NEW BULL? (Y/N)")) return;
    std::int32_t yearling = console.ask_id("Type the ID number of the yearling bull",
                                           "the ID number of a yearling bull");
    if (is_own_yearling(dir, yearling)) {
      console.say("Yearling bull upgraded to AI sire");
      d.promotion = promotion_of(yearling, next_run);
      d.sires.push_back(d.promotion.new_id);
      return;
    }
    console.say("This yearling bull does not exist. TRY AGAIN");
  }
}

// The dams with their sires: dam i and dam i + 40 share a line.
void list_dams(Console& console, const std::vector<Dam>& dams) {
  static const common::Format kOne("(3X,2I7)");
  static const common::Format kTwo("(3X,2I7,9H         ,2I7)");
  std::size_t lines = dams.size() > kListLines ? kListLines : dams.size();
  for (std::size_t i = 0; i < lines; ++i) {
    const Dam& left = dams[i];
    std::size_t j = i + kListLines;
    if (j < dams.size() && dams[j].cow > 0) {
      console.put(kTwo({std::int64_t{left.cow}, std::int64_t{left.sire}, std::int64_t{dams[j].cow},
                        std::int64_t{dams[j].sire}}));
    } else {
      console.put(kOne({std::int64_t{left.cow}, std::int64_t{left.sire}}));
    }
  }
}

// Asks for the sire of `dam` until an AI sire on offer is named; every mating is saved at once.
void mate(const fs::path& dir, Console& console, Decisions& d, Dam& dam) {
  static const common::Format kSire("(3X,I7)");
  for (;;) {
    for (std::int32_t id : d.sires) console.put(kSire({std::int64_t{id}}));
    std::int32_t sire = console.ask_id("Type the ID number of the sire", "the ID number of a sire");
    bool offered = false;
    for (std::int32_t id : d.sires) {
      if (id != sire) continue;
      offered = true;
      dam.sire = sire;
      ++d.matings;
      console.say("Number of matings:", d.matings);
      save_joker(dir, d);
      console.matings_saved();
    }
    if (offered) return;
    console.say("This sires does not exist. TRY AGAIN");
  }
}

}  // namespace

int run_matings(const fs::path& dir, std::istream& in, std::ostream& out) {
  return run_matings(dir, in, out, std::cerr);
}

int run_matings(const fs::path& dir, std::istream& in, std::ostream& out, std::ostream& err) {
  Console console(in, out);
  const std::int32_t next_run = read_next_run(dir);
  Decisions d;
  d.sires = ai_sire_ids(dir);

  if (console.ask("DO YOU WANT TO UPLOAD PREVIOUS DATA? (Y/N)")) {
    upload(dir, console, next_run, d);
    console.matings_saved();
  } else {
    select_bull(dir, console, next_run, d);
    d.dams = read_own_dams(dir);
  }

  while (console.ask("NEW MATING? (Y/N)")) {
    list_dams(console, d.dams);
    std::int32_t cow = console.ask_id("Type the ID number of the cow", "the ID number of a cow");
    bool listed = false;
    for (Dam& dam : d.dams) {
      if (dam.cow != cow) continue;
      listed = true;
      mate(dir, console, d, dam);
    }
    if (!listed) console.say("This cow does not exist. TRY AGAIN");
  }
  // Both decision files at once: a dialogue that stops before this point changes neither.
  write_decisions(dir, d.promotion, d.dams);
  warn_unmated(d, err);
  return 0;
}

}  // namespace matings
