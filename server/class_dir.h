// A student's class directory as the server sees it: the number of runs done, the last run's
// reports, the decisions already submitted, the herd at a glance, and the directory's lock
// waited for.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "common/files.h"

namespace server {

// Takes the directory's lock into `lock`, trying again every `step` while another program holds
// it, `attempts` times in all before its Stop goes on.
void wait_for_lock(std::optional<common::DirectoryLock>& lock, const std::filesystem::path& dir,
                   int attempts, std::chrono::milliseconds step);

// The directory's lock, waited for: another request or a run holds it only for a moment.
void wait_for_moment_lock(std::optional<common::DirectoryLock>& lock,
                          const std::filesystem::path& dir);

// The decisions already in the directory: herd 1's matings and promotion of this year.
struct Submitted {
  bool present = false;  // MATINGS.TXT is there
  std::map<std::int32_t, std::int32_t> sire_of;
  std::int32_t promote = 0;
};
Submitted read_submitted(const std::filesystem::path& dir);

// The herd of `dir` at a glance. The cows are counted twice, as kalvo counts them: those of the
// last year (its "N cows this year": EVOL.SYS, the dashboard's count, those that left at the
// year's end included) and those kept for the next year (DAMS.SYS, the cows to mate now).
struct HerdSummary {
  std::int32_t year = 0;  // runs done
  int cows_in_year = 0;   // herd 1's cows of the last year simulated
  int cows = 0;           // the cows kept, to be mated for the next year
  int heifers = 0, calves = 0, yearling_bulls = 0;
  bool submitted = false;
  int matings = 0;  // in the submitted MATINGS.TXT
  int unmated = 0;  // dams of herd 1 without a mating in it (submitted only)
};
HerdSummary herd_summary(const std::filesystem::path& dir);

// The version of the decisions in `dir`: a digest of MATINGS.TXT and YEARLINGS.TXT, "" when
// there are none. A page carries the version it was made from, so a save from a page older
// than the last save is found out.
std::string decisions_version(const std::filesystem::path& dir);

// The report files of the last run (herd report of herd 1, sires report), by their fixed names.
std::filesystem::path herd_report(const std::filesystem::path& dir);
std::filesystem::path sires_report(const std::filesystem::path& dir);

// The number of runs done in `dir` (RUN.SYS line 1 minus one; 0 before the first run).
std::int32_t runs_done(const std::filesystem::path& dir);

}  // namespace server
