/*
 * Reads a student's class directory for the server: it takes the directory's lock with retries,
 * reads the matings and promotion already submitted, counts the runs done from the run file, and
 * names the last run's report files. runs_done feeds herd_report, sires_report and herd_summary.
 * herd_summary combines the dams kept, the herd report's figures, the trend file's last count and
 * the submitted matings into one summary. decisions_version digests the two decision files so that
 * a save from an older page can be told apart.
 */
#include "server/class_dir.h"

#include <set>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/layouts.h"
#include "common/trend_file.h"
#include "matings/decision_files.h"
#include "server/report_figures.h"
#include "server/reports.h"
#include "server/secrets.h"

namespace server {
namespace fs = std::filesystem;

void wait_for_lock(std::optional<common::DirectoryLock>& lock, const fs::path& dir, int attempts,
                   std::chrono::milliseconds step) {
  // Attempts count from 1, so `attempts` tries are made with one sleep fewer between them; the
  // last failure rethrows the Stop to the caller.
  for (int attempt = 1;; ++attempt) {
    try {
      lock.emplace(dir);
      return;
    } catch (const common::Stop&) {
      if (attempt >= attempts) throw;
      std::this_thread::sleep_for(step);
    }
  }
}

void wait_for_moment_lock(std::optional<common::DirectoryLock>& lock, const fs::path& dir) {
  // 101 tries 50 ms apart wait about five seconds in all before the Stop goes on.
  wait_for_lock(lock, dir, 101, std::chrono::milliseconds(50));
}

Submitted read_submitted(const fs::path& dir) {
  Submitted s;
  if (!fs::exists(dir / common::kMatingsFile)) return s;
  common::Reader m =
      common::Reader::open((dir / common::kMatingsFile).string(), common::kMatingsFile);
  common::skip_matings_header(m);
  for (;;) {
    const common::Mating x = common::read_mating(m);
    // The loop ends at the first mating whose herd is 0; of the rest only herd kHerd's are kept,
    // and a later line for the same cow overwrites an earlier one.
    if (x.herd == 0) break;
    if (x.herd == matings::kHerd) s.sire_of[x.cow] = x.bull;
  }
  if (fs::exists(dir / common::kYearlingsFile)) {
    common::Reader y =
        common::Reader::open((dir / common::kYearlingsFile).string(), common::kYearlingsFile);
    // Only the first promotion of the yearlings file is read.
    const common::Promotion p = common::read_promotion(y);
    if (p.herd == matings::kHerd) s.promote = p.yearling;
  }
  // Set whenever the matings file exists, even if it holds no mating of herd kHerd.
  s.present = true;
  return s;
}

std::int32_t runs_done(const fs::path& dir) {
  if (!fs::exists(dir / common::kRunFile)) return 0;
  // A next run of 4 in the run file gives 3 runs done.
  return common::read_next_run((dir / common::kRunFile).string()) - 1;
}

fs::path herd_report(const fs::path& dir) {
  return dir / common::herd_report_name(1, runs_done(dir));
}

fs::path sires_report(const fs::path& dir) {
  return dir / common::sires_report_name(runs_done(dir));
}

namespace {

// Herd 1's cows in the last year of EVOL.SYS: the last line of herd 1.
int cows_in_last_year(const fs::path& dir) {
  if (!fs::exists(dir / common::kEvolFile)) return 0;
  common::Reader in = common::Reader::open((dir / common::kEvolFile).string(), common::kEvolFile);
  int cows = 0;
  while (!in.at_end()) {
    const common::TrendLine t = common::read_trend_line(in);
    // Each line of herd kHerd overwrites the count, so the last such line in the file wins.
    if (t[common::kTrendHerd] == matings::kHerd) cows = static_cast<int>(t[common::kTrendCows]);
  }
  return cows;
}

}  // namespace

HerdSummary herd_summary(const fs::path& dir) {
  HerdSummary h;
  h.year = runs_done(dir);
  // Before the first run nothing else is read and every count stays 0.
  if (h.year == 0) return h;
  const std::vector<matings::Dam> dams = matings::read_own_dams(dir);
  const ReportFigures report = report_figures(report_tables(read_whole(herd_report(dir))));
  // The heifers to breed are herd 1's heifer lines of DAMS.SYS.
  common::read_dams(dir, std::nullopt, [&](const common::DamLine& d, bool cow, const auto&) {
    if (d.herd() == matings::kHerd && !cow) ++h.heifers;
  });
  h.yearling_bulls = report.yearling_bulls;
  h.calves = report.calves;
  // The cows are the dams kept less the heifer lines of the dams file: 40 dams with 8 heifers give
  // 32 cows.
  h.cows = static_cast<int>(dams.size()) - h.heifers;
  h.cows_in_year = cows_in_last_year(dir);
  const Submitted s = read_submitted(dir);
  h.submitted = s.present;
  if (s.present) {
    std::set<std::int32_t> mated;
    for (const auto& [cow, sire] : s.sire_of)
      if (sire != 0) mated.insert(cow);
    h.matings = static_cast<int>(mated.size());
    for (const matings::Dam& d : dams)
      if (mated.count(d.cow) == 0) ++h.unmated;
  }
  return h;
}

std::string decisions_version(const fs::path& dir) {
  if (!fs::exists(dir / common::kMatingsFile)) return "";
  const std::string text =
      "M" + read_whole(dir / common::kMatingsFile) + "Y" + read_whole(dir / common::kYearlingsFile);
  return token_hash(text).substr(0, 32);
}

}  // namespace server
