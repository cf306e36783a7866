// How a student's choices reach her class directory: handed in memory to the matings
// program's own plan code (matings::apply_plan), which writes YEARLINGS.TXT, MATINGS.TXT and
// JOKER.TXT through the file layer's commit, under the directory's lock: the server leaves
// exactly the files that `matings --plan` leaves for the same choices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "server/matings_view.h"
#include "server/term.h"

namespace server {

// The decisions of one submission.
struct Choices {
  std::map<std::int32_t, std::int32_t> sire_of;  // dam ID -> AI-sire ID (0: not mated)
  std::int32_t promote = 0;                      // yearling ID, 0: none
};

// The PLAN.CSV of `choices` over the dams of `view` (header cow,sire; one line per dam in the
// dialogue's order, a blank sire for a dam not mated).
std::string plan_csv(const MatingsView& view, const Choices& choices);

// What a save checks and records under the directory's lock, around the commit: `check` before
// anything is written (it throws SaveRefused to stop the save), `record` once the files are
// committed. Either may be empty.
struct SaveGuard {
  std::function<void()> check;
  std::function<void()> record;
};

// A save stopped by its guard: the answer's status and why; `conflict` when another save was
// made since the page was loaded.
struct SaveRefused {
  int status = 409;
  std::string why;
  bool conflict = false;
};

// Writes YEARLINGS.TXT and MATINGS.TXT (and the dialogue's JOKER.TXT) of `choices` into `dir`
// through the matings program's plan code and the file layer's commit, under the directory's
// lock: the files `matings --plan` writes for the plan_csv of the same choices, handed over in
// memory. When the year has been advanced since `view` was made, nothing is written. A refused
// plan is a common::Stop whose message names PLAN.CSV and the line; nothing is written then.
void submit_choices(const std::filesystem::path& dir, const MatingsView& view,
                    const Choices& choices, const SaveGuard& guard = {});
// The same for the text of an uploaded PLAN.CSV, with the yearling `promote` (0: none), made
// for the run `next_run`.
void submit_plan(const std::filesystem::path& dir, const std::string& plan, std::int32_t promote,
                 std::int32_t next_run, const SaveGuard& guard = {});
// The decisions of no matings, for a caller that holds the directory's lock and has recovered
// the directory; nothing when the year has been advanced past `next_run`.
void write_no_matings(const std::filesystem::path& dir, std::int32_t next_run);
// The course's default decision `fallback` for herd 1, through the same plan code as a
// submission, for a caller that holds the directory's lock and has recovered the directory:
// the advice's optimal plan (no promotion), the AI sire of the highest PTA for milk for every
// dam, or no matings (kalvo mates the cows).
void write_fallback(const std::filesystem::path& dir, Fallback fallback, std::int32_t next_run);

}  // namespace server
