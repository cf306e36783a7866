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

#include <sodium.h>

#include "advice/plan.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"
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

std::string plan_csv(const MatingsView& view, const Choices& choices) {
  std::string out = "cow,sire\r\n";
  for (const DamRow& d : view.dams) {
    const auto s = choices.sire_of.find(d.id);
    out += std::to_string(d.id) + ",";
    if (s != choices.sire_of.end() && s->second != 0) out += std::to_string(s->second);
    out += "\r\n";
  }
  return out;
}

void submit_plan(const fs::path& dir, const fs::path& scratch, const std::string& plan,
                 std::int32_t promote, std::int32_t next_run) {
  std::optional<common::DirectoryLock> lock;
  wait_for_moment_lock(lock, dir);
  std::ostringstream ignored;
  common::recover_class_directory(dir, ignored);
  write_plan(dir, scratch, plan, promote, next_run);
}

void write_plan(const fs::path& dir, const fs::path& scratch, const std::string& plan,
                std::int32_t promote, std::int32_t next_run) {
  if (runs_done(dir) + 1 != next_run)
    common::stop("the year has been advanced since the page was made; nothing was written");
  // The plan file is the server's own, under a random name in its private folder.
  unsigned char r[16];
  randombytes_buf(r, sizeof r);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, r, sizeof r);
  const fs::path file = scratch / (std::string(hex) + ".csv");
  {
    std::ofstream out(file, std::ios::binary);
    out << plan;
    if (!out.flush()) common::stop("the plan cannot be stored for checking");
  }
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } remove{file};
  try {
    // What matings --plan says of the plan on standard error (dams left unmated, the check's
    // warnings) the matings page shows from the submission itself; the server's standard error
    // is no place for every student's notes.
    std::ostringstream said;
    matings::run_plan(dir, file, promote == 0 ? std::nullopt : std::optional<std::int32_t>(promote),
                      said);
  } catch (const common::Stop& e) {
    // The message names the plan by the name the student knows it by.
    std::string m = e.what();
    const std::string name = file.string();
    for (std::size_t at; (at = m.find(name)) != std::string::npos;)
      m.replace(at, name.size(), common::kPlanFile);
    common::stop(m);
  }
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
