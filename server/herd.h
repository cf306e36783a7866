// What the pages show of a student's class directory and how a student's choices reach it. The
// figures come from the files the last run left (the sire and dam lists, the reports) and from
// the mating advice; the decisions are written by the matings program's own plan code, so the
// server leaves exactly the files that `matings --plan` leaves for the same choices.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"

#include "server/reports.h"

namespace server {

// An AI sire on offer to herd 1's dams.
struct SireOffer {
  std::int32_t id = 0;
  std::string pta_milk, reliability, daughters;  // as the sires report shows them
  bool promoted = false;                         // the yearling promoted this year
};

// A cow or heifer of herd 1, in the order of the matings dialogue (cows, then heifers).
struct DamRow {
  std::int32_t id = 0;
  bool heifer = false;
  std::string age, parity, last_milk;
  std::string pta_milk, pta_fat, pta_protein, pta_sc, reliability;
  std::vector<double> calf_f;  // the calf's inbreeding with each AI sire, in their order
  std::int32_t advised = 0;    // the advice's sire
  std::int32_t chosen = 0;     // the submitted sire, else the advised one; 0: not mated
};

// A yearling bull of herd 1 that may be promoted to AI sire.
struct YearlingRow {
  std::int32_t id = 0;
  std::string pta_milk, pta_fat, pta_protein, pta_sc, reliability;
};

struct MatingsView {
  std::int32_t next_run = 0;
  std::int32_t promoted_id = 0;  // the AI-sire ID a yearling promoted now receives
  std::vector<SireOffer> sires;
  std::vector<DamRow> dams;
  std::vector<YearlingRow> yearlings;
  std::int32_t promote = 0;  // the yearling chosen (submitted), 0: none
  bool submitted = false;    // MATINGS.TXT of this year is in the directory
  // The check of the submitted matings: calves above the inbreeding limit, sires over their
  // share of the dams, dams left unmated.
  std::vector<std::string> warnings;
};

// The page data of the matings page. A directory whose files cannot be read is a common::Stop.
MatingsView matings_view(const std::filesystem::path& dir);

// Takes the directory's lock into `lock`, trying again every `step` while another program holds
// it, `attempts` times in all before its Stop goes on.
void wait_for_lock(std::optional<common::DirectoryLock>& lock, const std::filesystem::path& dir,
                   int attempts, std::chrono::milliseconds step);

// The decisions of one submission.
struct Choices {
  std::map<std::int32_t, std::int32_t> sire_of;  // dam ID -> AI-sire ID (0: not mated)
  std::int32_t promote = 0;                      // yearling ID, 0: none
};

// The PLAN.CSV of `choices` over the dams of `view` (header cow,sire; one line per dam in the
// dialogue's order, a blank sire for a dam not mated).
std::string plan_csv(const MatingsView& view, const Choices& choices);

// Writes YEARLINGS.TXT and MATINGS.TXT (and the dialogue's JOKER.TXT) of `choices` into `dir`
// through the matings program's plan code and the file layer's commit, under the directory's
// lock: the files `matings --plan` writes for the plan_csv of the same choices, handed over in
// memory. When the year has been advanced since `view` was made, nothing is written. A refused
// plan is a common::Stop whose message names PLAN.CSV and the line; nothing is written then.
void submit_choices(const std::filesystem::path& dir, const MatingsView& view,
                    const Choices& choices);
// The same for the text of an uploaded PLAN.CSV, with the yearling `promote` (0: none), made
// for the run `next_run`.
void submit_plan(const std::filesystem::path& dir, const std::string& plan, std::int32_t promote,
                 std::int32_t next_run);
// The decisions of no matings, for a caller that holds the directory's lock and has recovered
// the directory; nothing when the year has been advanced past `next_run`.
void write_no_matings(const std::filesystem::path& dir, std::int32_t next_run);

// The herd of `dir` at a glance.
struct HerdSummary {
  std::int32_t year = 0;  // runs done
  int cows = 0, heifers = 0, calves = 0, yearling_bulls = 0;
  bool submitted = false;
  int matings = 0;  // in the submitted MATINGS.TXT
  int unmated = 0;  // dams of herd 1 without a mating in it
};
HerdSummary herd_summary(const std::filesystem::path& dir);

// The report files of the last run (herd report of herd 1, sires report), by their fixed names.
std::filesystem::path herd_report(const std::filesystem::path& dir);
std::filesystem::path sires_report(const std::filesystem::path& dir);

// The number of runs done in `dir` (RUN.SYS line 1 minus one; 0 before the first run).
std::int32_t runs_done(const std::filesystem::path& dir);

}  // namespace server
