#include "server/matings_view.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "advice/plan.h"
#include "common/errors.h"
#include "common/files.h"
#include "matings/decision_files.h"
#include "server/class_dir.h"
#include "server/report_figures.h"
#include "server/reports.h"

namespace server {
namespace fs = std::filesystem;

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

// The totals of the advice's `plan`, its sires counted in the page's `order` of the offers.
PlanTotals plan_totals(std::size_t dams, const advice::Plan& plan, const advice::Offers& offers,
                       const std::vector<std::size_t>& order) {
  PlanTotals t;
  t.dams_of.assign(order.size(), 0);
  std::vector<std::size_t> place(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) place[order[k]] = k;
  double milk = 0, f = 0;
  for (std::size_t i = 0; i < dams && i < plan.sire.size(); ++i) {
    const std::size_t j = plan.sire[i];
    ++t.mated;
    ++t.dams_of[place[j]];
    milk += offers.sires[j].pta[0];
    f += offers.f(i, j);
    t.max_f = std::max(t.max_f, offers.f(i, j));
  }
  if (t.mated > 0) {
    t.mean_pta = milk / t.mated;
    t.mean_f = f / t.mated;
  }
  return t;
}

// The figures of the page for one run of a directory, before the submission is applied: the
// sires on offer, the calves' inbreeding and the optimal plan from the advice library; the
// dams' own figures from the last run's herd report.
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
  v.share_limit = advice::share_capacity(advice::kDefaultMaxShare, data.dams.size());
  // The sires as the breeder weighs them: by the advice's merit, the listed first of equal ones.
  std::vector<std::size_t> order(offers.sires.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return offers.sires[a].merit > offers.sires[b].merit;
  });
  for (const std::size_t j : order) {
    const advice::Offer& o = offers.sires[j];
    SireOffer s;
    s.id = o.id;
    s.milk = o.pta[0];
    s.pta_milk = fixed(o.pta[0], "%.0f");
    s.pta_fat = fixed(o.pta[1], "%.3f");
    s.pta_protein = fixed(o.pta[2], "%.3f");
    s.pta_sc = fixed(o.pta[3], "%.3f");
    s.reliability = fixed(o.rel * 100, "%.0f");
    s.daughters = std::to_string(o.daughters);
    v.sires.push_back(s);
  }
  v.advice = plan_totals(data.dams.size(), plan, offers, order);

  const std::string report_text = read_whole(herd_report(dir));
  ReportFigures report = report_figures(report_tables(report_text));
  heifer_ages(report_text, report);
  for (std::size_t i = 0; i < data.dams.size(); ++i) {
    const advice::Dam& d = data.dams[i];
    DamRow r;
    r.id = d.id;
    r.heifer = d.heifer;
    for (const std::size_t j : order) r.calf_f.push_back(offers.f(i, j));
    for (std::size_t y = 0; y < data.yearlings.size(); ++y)
      r.yearling_f.push_back(data.calf_f_by_yearling(i, y));
    if (i < plan.sire.size()) r.advised = offers.sires[plan.sire[i]].id;
    r.reliability = fixed(d.rel * 100, "%.0f");
    const auto& figures = d.heifer ? report.heifers : report.cows;
    if (const auto f = figures.find(d.id); f != figures.end()) {
      r.age = f->second.age;
      r.parity = f->second.parity;
      r.last_milk = f->second.last_milk;
      r.pta_milk = f->second.pta_milk;
      r.pta_fat = f->second.pta_fat;
      r.pta_protein = f->second.pta_protein;
      r.pta_sc = f->second.pta_sc;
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
    y.milk = b.pta[0];
    y.pta_milk = fixed(b.pta[0], "%.0f");
    y.pta_fat = fixed(b.pta[1], "%.3f");
    y.pta_protein = fixed(b.pta[2], "%.3f");
    y.pta_sc = fixed(b.pta[3], "%.3f");
    y.reliability = fixed(b.rel * 100, "%.0f");
    v.yearlings.push_back(y);
  }
  return f;
}

// A warning of the check of a submission in the page's words: the dam as the reports name
// her (cow or heifer), no plan line.
std::string page_warning(const advice::Warning& w, const MatingsView& v) {
  std::string dam = "Dam " + std::to_string(w.cow);
  for (const DamRow& d : v.dams)
    if (d.id == w.cow) dam = (d.heifer ? "Heifer " : "Cow ") + std::to_string(w.cow);
  const std::string sire = std::to_string(w.sire);
  switch (w.kind) {
    case advice::Warning::Kind::kInbred:
      return dam + " \u00d7 sire " + sire + ": the calf would be " + fixed(w.calf_f * 100, "%.2f") +
             " % inbred, above the limit of " + fixed(advice::kDefaultMaxF * 100, "%.2f") + " %" +
             (w.unavoidable ? " (no sire on offer keeps her calf within it)." : ".");
    case advice::Warning::Kind::kOverShare:
      return "Sire " + sire + " is chosen for " + std::to_string(w.dams) +
             " dams; his share allows " + std::to_string(w.capacity) + ".";
    case advice::Warning::Kind::kUnmated:
      return dam + " is left unmated: she leaves the herd when the year advances.";
    default:
      return advice::warning_text(w, "Your matings");
  }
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
        v.warnings.push_back(page_warning(w, v));
    } catch (const common::Stop& e) {
      v.warnings.push_back(e.what());
    }
  }
  return v;
}

}  // namespace server
