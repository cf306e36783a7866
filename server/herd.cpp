// The matings page's figures and the submission of a plan. Until the mating advice gives every
// figure of the chooser itself, the dams' and sires' records are taken from the tables of the
// last run's reports; the lists offered and the files written are the matings program's own.
#include "server/herd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "advice/plan.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "common/plan_file.h"
#include "matings/decision_files.h"
#include "matings/plan_intake.h"

namespace server {
namespace fs = std::filesystem;

void wait_for_lock(std::optional<common::DirectoryLock>& lock, const fs::path& dir, int attempts,
                   std::chrono::milliseconds step) {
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

namespace {

// The column of `heading` (its `nth` occurrence) in `t`, or npos.
std::size_t column(const ReportTable& t, const std::string& heading, int nth = 1) {
  for (std::size_t i = 0; i < t.headings.size(); ++i)
    if (t.headings[i] == heading && --nth == 0) return i;
  return std::string::npos;
}

std::string cell(const std::vector<std::string>& row, std::size_t i) {
  return i < row.size() ? row[i] : std::string();
}

const ReportTable* table(const std::vector<ReportTable>& tables, const std::string& title) {
  for (const ReportTable& t : tables)
    if (t.title == title) return &t;
  return nullptr;
}

std::int32_t id_of(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(s);
}

// Rows of `t` by their first cell (the animal's number), within the subheading that starts
// with `section` (every row when empty).
std::map<std::int32_t, const std::vector<std::string>*> rows_by_id(const ReportTable* t,
                                                                   const std::string& section) {
  std::map<std::int32_t, const std::vector<std::string>*> out;
  if (t == nullptr) return out;
  bool inside = section.empty();
  for (const auto& row : t->rows) {
    if (row.size() == 1) {
      inside = section.empty() || row[0].rfind(section, 0) == 0;
      continue;
    }
    if (inside && !row.empty()) out[id_of(row[0])] = &row;
  }
  return out;
}

// The decisions already in the directory: the matings and the promotion of this year.
struct Submitted {
  bool present = false;
  std::map<std::int32_t, std::int32_t> sire_of;
  std::int32_t promote = 0;
};

Submitted read_submitted(const fs::path& dir) {
  Submitted s;
  if (!fs::exists(dir / common::kMatingsFile)) return s;
  common::Reader m =
      common::Reader::open((dir / common::kMatingsFile).string(), common::kMatingsFile);
  common::skip_matings_header(m);
  for (;;) {
    const common::Mating x = common::read_mating(m);
    if (x.herd == 0) break;
    if (x.herd == matings::kHerd) s.sire_of[x.cow] = x.bull;
  }
  if (fs::exists(dir / common::kYearlingsFile)) {
    common::Reader y =
        common::Reader::open((dir / common::kYearlingsFile).string(), common::kYearlingsFile);
    const common::Promotion p = common::read_promotion(y);
    if (p.herd == matings::kHerd) s.promote = p.yearling;
  }
  s.present = true;
  return s;
}

}  // namespace

std::int32_t runs_done(const fs::path& dir) {
  if (!fs::exists(dir / common::kRunFile)) return 0;
  return common::read_next_run((dir / common::kRunFile).string()) - 1;
}

fs::path herd_report(const fs::path& dir) {
  return dir / common::herd_report_name(1, runs_done(dir));
}

fs::path sires_report(const fs::path& dir) {
  return dir / common::sires_report_name(runs_done(dir));
}

namespace {

// The page's figures for one run, with the class's inputs that the check of a submission
// needs.
struct Figures {
  MatingsView view;
  advice::ClassData data;
};

std::string fixed(double v, const char* format) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// The directory's lock, waited for: another request or a run holds it only for a moment.
void wait_for_moment_lock(std::optional<common::DirectoryLock>& lock, const fs::path& dir) {
  wait_for_lock(lock, dir, 101, std::chrono::milliseconds(50));
}

// The figures of the page for one run of a directory, before the submission is applied: the
// sires on offer, the calves' inbreeding and the optimal plan from the advice library; the
// dams' own records from the tables of the last run's herd report.
Figures figures_of(const fs::path& dir) {
  Figures f;
  MatingsView& v = f.view;
  advice::ClassData& data = f.data;
  {
    std::optional<common::DirectoryLock> lock;
    wait_for_moment_lock(lock, dir);
    data = advice::load_class(dir);
  }
  v.next_run = data.next_run;
  v.promoted_id = data.promoted_id();
  const advice::Offers offers = advice::offers(data, std::nullopt);
  const advice::Plan plan = advice::optimal_plan(data, offers, advice::PlanOptions{});
  for (const advice::Offer& o : offers.sires) {
    SireOffer s;
    s.id = o.id;
    s.pta_milk = fixed(o.pta[0], "%.0f");
    s.reliability = fixed(o.rel * 100, "%.0f");
    s.daughters = std::to_string(o.daughters);
    v.sires.push_back(s);
  }

  const std::vector<ReportTable> herd = report_tables(read_whole(herd_report(dir)));
  const ReportTable* productive = table(herd, "PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)");
  const ReportTable* genetic = table(herd, "GENETIC SUMMARY (COWS)");
  const ReportTable* young = table(herd, "YEARLINGS SUMMARY");
  const auto cow_rows = rows_by_id(productive, "");
  const auto cow_ptas = rows_by_id(genetic, "");
  const auto heifer_rows = rows_by_id(young, "HEIFERS");
  for (std::size_t i = 0; i < data.dams.size(); ++i) {
    const advice::Dam& d = data.dams[i];
    DamRow r;
    r.id = d.id;
    r.heifer = d.heifer;
    for (std::size_t j = 0; j < offers.sires.size(); ++j) r.calf_f.push_back(offers.f(i, j));
    if (i < plan.sire.size()) r.advised = offers.sires[plan.sire[i]].id;
    r.reliability = fixed(d.rel * 100, "%.0f");
    const ReportTable* pta_table = d.heifer ? young : genetic;
    const auto& ptas = d.heifer ? heifer_rows : cow_ptas;
    if (!d.heifer)
      if (auto c = cow_rows.find(d.id); c != cow_rows.end()) {
        r.age = cell(*c->second, column(*productive, "AGE"));
        r.parity = cell(*c->second, column(*productive, "NC"));
        r.last_milk = cell(*c->second, column(*productive, "MILK"));
      }
    if (auto p = ptas.find(d.id); p != ptas.end()) {
      r.pta_milk = cell(*p->second, column(*pta_table, "MILK"));
      r.pta_fat = cell(*p->second, column(*pta_table, "%FAT"));
      r.pta_protein = cell(*p->second, column(*pta_table, "%PROT"));
      r.pta_sc = cell(*p->second, column(*pta_table, "SC"));
    }
    v.dams.push_back(std::move(r));
  }
  // The bull promoted this year is on offer as the last AI sire, as in the dialogue; a
  // submission may name him only with a promotion.
  SireOffer promoted;
  promoted.id = v.promoted_id;
  promoted.promoted = true;
  v.sires.push_back(promoted);

  // Herd 1's yearling bulls with their parent-average PTAs.
  for (const advice::Bull& b : data.yearlings) {
    YearlingRow y;
    y.id = b.id;
    y.pta_milk = fixed(b.pta[0], "%.0f");
    y.pta_fat = fixed(b.pta[1], "%.3f");
    y.pta_protein = fixed(b.pta[2], "%.3f");
    y.pta_sc = fixed(b.pta[3], "%.3f");
    y.reliability = fixed(b.rel * 100, "%.0f");
    v.yearlings.push_back(y);
  }
  return f;
}

// The figures change only with a run: they are kept per directory and run number.
std::mutex figures_mutex;
std::map<std::string, std::shared_ptr<const Figures>> figures_cache;

}  // namespace

MatingsView matings_view(const fs::path& dir) {
  const std::int32_t next_run = matings::read_next_run(dir);
  std::shared_ptr<const Figures> figures;
  {
    std::lock_guard lock(figures_mutex);
    auto it = figures_cache.find(dir.string());
    if (it != figures_cache.end() && it->second->view.next_run == next_run) figures = it->second;
  }
  if (!figures) {
    figures = std::make_shared<const Figures>(figures_of(dir));
    if (figures->view.next_run == next_run) {
      std::lock_guard lock(figures_mutex);
      figures_cache[dir.string()] = figures;
    }
  }
  MatingsView v = figures->view;
  const Submitted submitted = read_submitted(dir);
  v.submitted = submitted.present;
  v.promote = submitted.promote;
  for (DamRow& r : v.dams) {
    if (submitted.present) {
      const auto s = submitted.sire_of.find(r.id);
      r.chosen = s == submitted.sire_of.end() ? 0 : s->second;
    } else {
      r.chosen = r.advised;
    }
  }
  if (submitted.present) {
    // The submission checked as kalvo-advice --check checks a plan, with the default limits.
    std::vector<advice::PlannedMating> lines;
    for (const DamRow& r : v.dams)
      if (r.chosen != 0) lines.push_back({0, r.id, r.chosen});
    const std::optional<std::int32_t> promote =
        v.promote == 0 ? std::nullopt : std::optional<std::int32_t>(v.promote);
    try {
      advice::PlanOptions options;
      options.promote = promote;
      const advice::Offers offers = advice::offers(figures->data, promote);
      for (const advice::Warning& w : advice::check_plan(figures->data, offers, lines, options))
        v.warnings.push_back(advice::warning_text(w, "Your matings"));
    } catch (const common::Stop& e) {
      v.warnings.push_back(e.what());
    }
  }
  return v;
}

namespace {

// The plan's lines of `choices` over the dams of `view`: one per dam, in the dialogue's order.
std::vector<common::PlanLine> plan_of(const MatingsView& view, const Choices& choices) {
  std::vector<common::PlanLine> lines;
  for (const DamRow& d : view.dams) {
    const auto s = choices.sire_of.find(d.id);
    lines.push_back({d.id, s == choices.sire_of.end() ? 0 : s->second, {}});
  }
  return lines;
}

// Stops when the year of `dir` has been advanced since the page for run `next_run` was made.
void check_year(const fs::path& dir, std::int32_t next_run) {
  if (runs_done(dir) + 1 != next_run)
    common::stop("the year has been advanced since the page was made; nothing was written");
}

// The plan `rows` taken into `dir` by the matings program's own plan code, under the name the
// student knows the plan by. The caller holds the directory's lock.
void apply(const fs::path& dir, const std::vector<common::PlanRow>& rows, std::int32_t promote) {
  matings::apply_plan(dir, common::kPlanFile, rows,
                      promote == 0 ? std::nullopt : std::optional<std::int32_t>(promote));
}

// The directory's lock, waited for, with an interrupted commit finished.
void lock_and_recover(std::optional<common::DirectoryLock>& lock, const fs::path& dir) {
  wait_for_moment_lock(lock, dir);
  std::ostringstream ignored;
  common::recover_class_directory(dir, ignored);
}

}  // namespace

std::string plan_csv(const MatingsView& view, const Choices& choices) {
  return common::plan_text(plan_of(view, choices));
}

void submit_choices(const fs::path& dir, const MatingsView& view, const Choices& choices) {
  std::vector<common::PlanRow> rows;
  for (const common::PlanLine& l : plan_of(view, choices))
    rows.push_back({static_cast<long>(rows.size()) + 2, std::to_string(l.cow),
                    l.sire == 0 ? std::string() : std::to_string(l.sire)});
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, view.next_run);
  apply(dir, rows, choices.promote);
}

void submit_plan(const fs::path& dir, const std::string& plan, std::int32_t promote,
                 std::int32_t next_run) {
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, next_run);
  apply(dir, common::plan_rows(plan, common::kPlanFile), promote);
}

void write_no_matings(const fs::path& dir, std::int32_t next_run) {
  check_year(dir, next_run);
  apply(dir, {}, 0);
}

HerdSummary herd_summary(const fs::path& dir) {
  HerdSummary h;
  h.year = runs_done(dir);
  if (h.year == 0) return h;
  const std::vector<matings::Dam> dams = matings::read_own_dams(dir);
  const std::vector<ReportTable> herd = report_tables(read_whole(herd_report(dir)));
  const ReportTable* young = table(herd, "YEARLINGS SUMMARY");
  const ReportTable* calves = table(herd, "CALVES SUMMARY");
  // The heifers to breed are herd 1's heifer lines of DAMS.SYS.
  common::read_dams(dir, std::nullopt, [&](const common::DamLine& d, bool cow, const auto&) {
    if (d.herd() == matings::kHerd && !cow) ++h.heifers;
  });
  h.yearling_bulls = static_cast<int>(rows_by_id(young, "BULLS").size());
  h.calves = static_cast<int>(rows_by_id(calves, "").size());
  h.cows = static_cast<int>(dams.size()) - h.heifers;
  const Submitted s = read_submitted(dir);
  h.submitted = s.present;
  if (s.present) {
    std::set<std::int32_t> mated;
    for (const auto& [cow, sire] : s.sire_of)
      if (sire != 0) mated.insert(cow);
    h.matings = static_cast<int>(mated.size());
    for (const matings::Dam& d : dams)
      if (mated.count(d.cow) == 0) ++h.unmated;
  } else {
    h.unmated = static_cast<int>(dams.size());
  }
  return h;
}

}  // namespace server
