// The mating plan. The calf of sire s and dam d has the inbreeding coefficient F = a(s,d) / 2,
// half the additive relationship of its parents, from the whole pedigree of the class (a heifer
// and a yearling bull by their parents as the lists give them); genetics::dam_sire_relationships
// visits only the ancestors of the pairs.
//
// The plan is a transportation problem: each dam sends one mating to one sire, each sire takes
// at most `capacity` dams, a mating whose calf would be above the inbreeding limit has no arc
// (a dam left without any arc gets arcs to her least-inbreeding sires), and the cost of an arc
// falls with the sire's merit. It is solved exactly as a minimum-cost flow by LEMON's network
// simplex, on whole-number costs that rank the plans lexicographically: merit in hundredths
// first, then the calves' inbreeding in hundredths of a percent, then the sires' places in the
// list. The solution is then made canonical by exchanges between two dams that change none of
// these.
#include "advice/plan.h"

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <set>
#include <string>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "common/plan_file.h"
#include "simulator/dynamics/calving.h"
#include "simulator/dynamics/reproduction.h"
#include "simulator/genetics/relationship.h"
#include "simulator/genetics/reliability.h"
#include "simulator/herd/database.h"
#include "simulator/herd/state_files.h"
#include "simulator/setup/context.h"
#include "simulator/setup/params.h"

namespace advice {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kHerd = 1;
// Calves are compared with the limit within this margin, so that a first-cousin mating whose F
// is 1/16 up to rounding counts as at the limit, not above it.
constexpr double kRounding = 1e-12;

// ---- Reading the class ----------------------------------------------------------------------

struct Pedigree {
  std::vector<int> sire_of{0}, dam_of{0};
  std::vector<double> rel{0.0};
  std::vector<int> daughters{0};

  int add(int s, int d, double r) {
    sire_of.push_back(s);
    dam_of.push_back(d);
    rel.push_back(r);
    daughters.push_back(0);
    return static_cast<int>(sire_of.size()) - 1;
  }
};

// The sire and dam rows of PEDIGREE.SYS, `nanim` lines of 14 whole numbers.
void read_parents(const fs::path& dir, int nanim, Pedigree& p) {
  common::read_pedigree(
      dir, nanim, [&](int a, const common::PedigreeLine& d, const common::LineCheck& at) {
        const auto earlier = [&](std::int32_t row, const char* what) {
          if (row < 0 || row >= a)
            common::stop_in_file(at.file(), at.line(),
                                 std::string(what) + " row " + std::to_string(row) +
                                     " of animal row " + std::to_string(a) +
                                     " is not an earlier animal row");
          return row;
        };
        const std::int32_t sire = earlier(d.sire_row(), "the sire");
        p.add(sire, earlier(d.dam_row(), "the dam"), 0.0);
      });
}

// The whole saved state, as the next run reads it, with the reliabilities and recorded
// daughters of the last run's sires report. RECORDS.SYS holds every lactation as complete (each
// has ended by the next run); a lactation that was still running at the last run counted as
// incomplete there, so it is taken out again: a record of the last run's newest herd-year
// whose calving lies within the complete-lactation days of the last run's date.
int read_state(const fs::path& dir, Pedigree& p) {
  setup::Context ctx;
  ctx.par = setup::read_params((dir / common::kParamFile).string());
  herd::Database db;
  herd::load_run_state(dir, db, ctx);
  const int next_run = ctx.iyear;
  herd::load_animals(dir, db, ctx);
  herd::load_records(dir, db, ctx);
  const int last_run = next_run - 1;
  const int last_date = setup::run_date(ctx.par, last_run).vdate;
  const int newest_year = last_run + 1;
  for (int r = 1; r <= db.nrec; ++r) {
    if (db.rec.get(r, herd::kRecYear) != newest_year) continue;
    const int c = db.rec.get(r, herd::kRecCow);
    if (r < db.nrec && db.rec.get(r + 1, herd::kRecCow) == c) continue;  // not her latest
    const std::optional<int> calving = dynamics::last_calving(db, c);
    if (calving && last_date - *calving <= dynamics::kCompleteLactationDays)
      db.rec(r, herd::kRecComplete) = 0;
  }
  genetics::compute_reliabilities(db, ctx.par);
  for (int a = 1; a <= db.nanim; ++a) {
    p.add(db.dat.get(a, herd::kSire), db.dat.get(a, herd::kDam), db.rel.get(a, herd::kReliability));
    p.daughters[static_cast<std::size_t>(a)] = db.rr.get(a, herd::kRecordedProgeny);
  }
  return next_run;
}

// A parent row read from a list must be an animal of the table.
int animal_row(const common::LineCheck& at, std::int32_t row, int nanim, const char* what) {
  if (row < 1 || row > nanim)
    common::stop_in_file(at.file(), at.line(),
                         std::string(what) + " " + std::to_string(row) +
                             " is not a row of the animal table (1 to " + std::to_string(nanim) +
                             ")");
  return row;
}

// Parent-average reliability of an animal without information of its own.
double parent_average_rel(const Pedigree& p, int s, int d) {
  return 0.25 * (p.rel[static_cast<std::size_t>(s)] + p.rel[static_cast<std::size_t>(d)]);
}

// An AI sire of SIRES.SYS with its reliability and daughters, or a yearling bull of herd 1 with
// his parent average, added to the pedigree as a row of his own.
void add_sire(const common::SireLine& s, bool ai, const common::LineCheck& at, int nanim,
              Pedigree& p, ClassData& c) {
  if (ai) {
    const int row = animal_row(at, s.own_row(), nanim, "the AI sire's animal row");
    c.sires.push_back({s.id(), s.pta, p.rel[static_cast<std::size_t>(row)],
                       p.daughters[static_cast<std::size_t>(row)], row});
  } else if (s.herd() == kHerd) {
    const int sire = animal_row(at, s.sire_row(), nanim, "the sire row");
    const int dam = animal_row(at, s.dam_row(), nanim, "the dam row");
    const double rel = parent_average_rel(p, sire, dam);
    c.yearlings.push_back({s.id(), s.pta, rel, 0, p.add(sire, dam, rel)});
  }
}

// A cow or heifer of herd 1 in DAMS.SYS; a heifer is added to the pedigree as a row of her own.
void add_dam(const common::DamLine& f, bool cow, const common::LineCheck& at, int nanim,
             Pedigree& p, ClassData& c) {
  if (f.herd() != kHerd) return;
  if (cow) {
    const int row = animal_row(at, f.row(), nanim, "the cow's animal row");
    c.dams.push_back({f.id(), false, p.rel[static_cast<std::size_t>(row)], row});
  } else {
    const int sire = animal_row(at, f.sire_row(), nanim, "the sire row");
    const int dam = animal_row(at, f.dam_row(), nanim, "the dam row");
    const double rel = parent_average_rel(p, sire, dam);
    c.dams.push_back({f.id(), true, rel, p.add(sire, dam, rel)});
  }
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string percent(double f) {
  return fixed(100 * f, 2) + " %";
}

bool over(double f, double limit) {
  return f > limit + kRounding;
}

// ---- The flow ---------------------------------------------------------------------------------

struct Problem {
  std::size_t dams = 0, sires = 0;
  std::vector<std::vector<std::size_t>> arcs;   // per dam: the sires she may take
  std::vector<std::vector<std::int64_t>> cost;  // per dam: the cost of each of her arcs
  std::vector<std::size_t> over_limit;
};

Problem problem(const Offers& o, std::size_t dams, double max_f) {
  Problem p;
  p.dams = dams;
  p.sires = o.sires.size();
  const std::size_t m = p.sires;
  // Merit in hundredths (PTA milk has two decimals), calf F in hundredths of a percent.
  std::vector<std::int64_t> merit(m);
  std::int64_t best = std::numeric_limits<std::int64_t>::min();
  std::int64_t worst = std::numeric_limits<std::int64_t>::max();
  for (std::size_t s = 0; s < m; ++s) {
    merit[s] = std::llround(o.sires[s].merit * 100);
    best = std::max(best, merit[s]);
    worst = std::min(worst, merit[s]);
  }
  auto f_units = [](double f) { return std::llround(std::max(f, 0.0) * 10000); };
  std::int64_t f_most = 1;
  for (double f : o.calf_f) f_most = std::max<std::int64_t>(f_most, f_units(f));
  // Places sum to less than dams x sires; inbreeding steps weigh more than any sum of places,
  // merit steps more than any sum of both. When the numbers would grow too large for the
  // solver, the inbreeding and then the places are left out of the costs.
  const auto n = static_cast<std::int64_t>(dams), mm = static_cast<std::int64_t>(m);
  std::int64_t place_step = 1, f_step = n * mm + 1, merit_step = n * f_most * f_step + n * mm + 1;
  constexpr double kMost = 1e17;
  if (static_cast<double>(best - worst + 1) * static_cast<double>(merit_step) *
          static_cast<double>(n) >
      kMost) {
    f_step = 0;
    merit_step = n * mm + 1;
    if (static_cast<double>(best - worst + 1) * static_cast<double>(merit_step) *
            static_cast<double>(n) >
        kMost) {
      place_step = 0;
      merit_step = 1;
    }
  }
  p.arcs.resize(dams);
  p.cost.resize(dams);
  for (std::size_t d = 0; d < dams; ++d) {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < m; ++s) least = std::min(least, o.f(d, s));
    const bool none = over(least, max_f);
    if (none) p.over_limit.push_back(d);
    for (std::size_t s = 0; s < m; ++s) {
      const double f = o.f(d, s);
      if (none ? f > least + kRounding : over(f, max_f)) continue;
      p.arcs[d].push_back(s);
      p.cost[d].push_back((best - merit[s]) * merit_step + f_units(f) * f_step +
                          static_cast<std::int64_t>(s) * place_step);
    }
  }
  return p;
}

// The plan of least cost with at most `capacity` dams per sire, or nothing when none exists.
std::optional<std::vector<std::size_t>> solve(const Problem& p, int capacity) {
  lemon::SmartDigraph g;
  std::vector<lemon::SmartDigraph::Node> dam(p.dams), sire(p.sires);
  for (auto& v : dam) v = g.addNode();
  for (auto& v : sire) v = g.addNode();
  const lemon::SmartDigraph::Node sink = g.addNode();
  lemon::SmartDigraph::ArcMap<std::int64_t> upper(g), cost(g);
  lemon::SmartDigraph::NodeMap<std::int64_t> supply(g, 0);
  std::vector<std::vector<lemon::SmartDigraph::Arc>> arc(p.dams);
  for (std::size_t d = 0; d < p.dams; ++d) {
    supply[dam[d]] = 1;
    for (std::size_t k = 0; k < p.arcs[d].size(); ++k) {
      const auto a = g.addArc(dam[d], sire[p.arcs[d][k]]);
      upper[a] = 1;
      cost[a] = p.cost[d][k];
      arc[d].push_back(a);
    }
  }
  for (std::size_t s = 0; s < p.sires; ++s) {
    const auto a = g.addArc(sire[s], sink);
    upper[a] = capacity;
    cost[a] = 0;
  }
  supply[sink] = -static_cast<std::int64_t>(p.dams);
  lemon::NetworkSimplex<lemon::SmartDigraph, std::int64_t, std::int64_t> ns(g);
  ns.upperMap(upper).costMap(cost).supplyMap(supply);
  if (ns.run() != lemon::NetworkSimplex<lemon::SmartDigraph, std::int64_t>::OPTIMAL)
    return std::nullopt;
  std::vector<std::size_t> plan(p.dams);
  for (std::size_t d = 0; d < p.dams; ++d)
    for (std::size_t k = 0; k < arc[d].size(); ++k)
      if (ns.flow(arc[d][k]) > 0) plan[d] = p.arcs[d][k];
  return plan;
}

// What is still tied goes to the earlier dam taking the sire listed earlier: two dams exchange
// their sires when the exchange keeps every term of the cost.
void canonical(const Problem& p, std::vector<std::size_t>& plan) {
  auto cost_of = [&](std::size_t d, std::size_t s) -> std::optional<std::int64_t> {
    const auto it = std::find(p.arcs[d].begin(), p.arcs[d].end(), s);
    if (it == p.arcs[d].end()) return std::nullopt;
    return p.cost[d][static_cast<std::size_t>(it - p.arcs[d].begin())];
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < p.dams; ++i)
      for (std::size_t j = i + 1; j < p.dams; ++j) {
        if (plan[j] >= plan[i]) continue;
        const auto a = cost_of(i, plan[j]), b = cost_of(j, plan[i]);
        if (!a || !b || *a + *b != *cost_of(i, plan[i]) + *cost_of(j, plan[j])) continue;
        std::swap(plan[i], plan[j]);
        changed = true;
      }
  }
}

// The smallest capacity from `from` up to all dams that leaves no dam without a sire.
int smallest_capacity(const Problem& p, int from) {
  int lo = from, hi = static_cast<int>(p.dams);  // hi always covers: every dam has an arc
  if (solve(p, lo)) return lo;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (solve(p, mid))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

}  // namespace

// ---- The class directory's inputs --------------------------------------------------------------

std::int32_t ClassData::promoted_id() const {
  return common::promoted_sire_id(next_run);
}

ClassData load_class(const fs::path& dir, bool reliabilities) {
  ClassData c;
  Pedigree p;
  int nanim = 0;
  common::RunState run;
  if (reliabilities) {
    c.next_run = read_state(dir, p);
    run = common::read_run_state((dir / common::kRunFile).string());
    nanim = static_cast<int>(p.sire_of.size()) - 1;
  } else {
    run = common::read_run_state((dir / common::kRunFile).string());
    c.next_run = run.iyear;
    nanim = run.nanim;
    read_parents(dir, nanim, p);
  }

  // SIRES.SYS: the AI sires, then the yearling bulls.
  const common::ListLines sire_lines{run.nsire, run.nyoung,
                                     std::string(common::kRunFile) + " line 4"};
  common::read_sires(dir, sire_lines,
                     [&](const common::SireLine& s, bool ai, const common::LineCheck& at) {
                       add_sire(s, ai, at, nanim, p, c);
                     });
  if (c.sires.empty()) common::stop_in_file(common::kSiresFile, 1, "no AI sire is listed");

  // DAMS.SYS: the cows and heifers of herd 1, in file order, as the matings dialogue lists them.
  const common::ListLines dam_lines{run.ncow, run.nheif, std::string(common::kRunFile) + " line 5"};
  common::read_dams(dir, dam_lines,
                    [&](const common::DamLine& f, bool cow, const common::LineCheck& at) {
                      add_dam(f, cow, at, nanim, p, c);
                    });

  std::vector<int> dam_rows, bull_rows;
  for (const Dam& d : c.dams) dam_rows.push_back(d.row);
  for (const Bull& b : c.sires) bull_rows.push_back(b.row);
  for (const Bull& b : c.yearlings) bull_rows.push_back(b.row);
  const std::vector<double> a =
      genetics::dam_sire_relationships(p.sire_of, p.dam_of, dam_rows, bull_rows);
  const std::size_t ns = c.sires.size(), ny = c.yearlings.size(), nb = ns + ny;
  c.sire_calf_f.reserve(c.dams.size() * ns);
  c.yearling_calf_f.reserve(c.dams.size() * ny);
  for (std::size_t i = 0; i < c.dams.size(); ++i) {
    for (std::size_t j = 0; j < ns; ++j) c.sire_calf_f.push_back(0.5 * a[i * nb + j]);
    for (std::size_t j = ns; j < nb; ++j) c.yearling_calf_f.push_back(0.5 * a[i * nb + j]);
  }
  return c;
}

// ---- Sires on offer and the sire chooser -------------------------------------------------------

namespace {
double merit_of(const std::array<double, setup::kTraits>& pta, const Weights& w) {
  double m = 0;
  for (int t = 0; t < setup::kTraits; ++t) m += w[static_cast<std::size_t>(t)] * pta[t];
  return m;
}
}  // namespace

Offers offers(const ClassData& data, std::optional<std::int32_t> promote, const Weights& weights) {
  Offers o;
  std::optional<std::size_t> young;
  if (promote) {
    for (std::size_t y = 0; y < data.yearlings.size() && !young; ++y)
      if (data.yearlings[y].id == *promote) young = y;
    if (!young)
      common::stop("--promote " + std::to_string(*promote) + ": " +
                   std::string(common::kSiresFile) +
                   " lists no yearling bull of herd 1 with this ID");
  }
  for (const Bull& b : data.sires)
    o.sires.push_back({b.id, 0, b.pta, b.rel, b.daughters, merit_of(b.pta, weights)});
  if (young) {
    const Bull& b = data.yearlings[*young];
    o.sires.push_back(
        {data.promoted_id(), b.id, b.pta, b.rel, b.daughters, merit_of(b.pta, weights)});
  }
  const std::size_t m = o.sires.size();
  o.calf_f.reserve(data.dams.size() * m);
  for (std::size_t d = 0; d < data.dams.size(); ++d) {
    for (std::size_t s = 0; s < data.sires.size(); ++s)
      o.calf_f.push_back(data.calf_f_by_sire(d, s));
    if (young) o.calf_f.push_back(data.calf_f_by_yearling(d, *young));
  }
  return o;
}

int share_capacity(double share, std::size_t dams) {
  // A share given as 0.2 of 70 dams is 14 dams, not 15 by rounding error.
  const double exact = share * static_cast<double>(dams);
  const int whole = static_cast<int>(std::ceil(exact - 1e-9));
  return std::clamp(whole, 1, std::max(1, static_cast<int>(dams)));
}

Plan optimal_plan(const ClassData& data, const Offers& offers, const PlanOptions& options) {
  Plan plan;
  const std::size_t n = data.dams.size();
  plan.capacity = share_capacity(options.max_share, n);
  if (n == 0 || offers.sires.empty()) return plan;
  const Problem p = problem(offers, n, options.max_f);
  plan.over_limit = p.over_limit;
  const int capacity = smallest_capacity(p, plan.capacity);
  plan.share_raised = capacity > plan.capacity;
  plan.capacity = capacity;
  plan.sire = *solve(p, capacity);
  canonical(p, plan.sire);

  double best = offers.sires[0].merit;
  for (const Offer& s : offers.sires) best = std::max(best, s.merit);
  plan.unconstrained_merit = best * static_cast<double>(n);
  for (std::size_t d = 0; d < n; ++d) {
    const double f = offers.f(d, plan.sire[d]);
    plan.total_merit += offers.sires[plan.sire[d]].merit;
    plan.mean_f += f / static_cast<double>(n);
    plan.max_f = std::max(plan.max_f, f);
  }
  return plan;
}

std::vector<Candidate> candidates(const Offers& offers, const Plan& plan, std::size_t dam,
                                  double max_f) {
  std::vector<Candidate> list;
  for (std::size_t s = 0; s < offers.sires.size(); ++s) {
    const double f = offers.f(dam, s);
    list.push_back({s, f, over(f, max_f), dam < plan.sire.size() && plan.sire[dam] == s});
  }
  std::stable_sort(list.begin(), list.end(), [&](const Candidate& a, const Candidate& b) {
    return offers.sires[a.sire].merit > offers.sires[b.sire].merit;
  });
  return list;
}

std::vector<std::string> plan_csv_lines(const ClassData& data, const Offers& offers,
                                        const Plan& plan) {
  std::vector<common::PlanLine> lines;
  for (std::size_t d = 0; d < data.dams.size() && d < plan.sire.size(); ++d) {
    const Offer& s = offers.sires[plan.sire[d]];
    lines.push_back({data.dams[d].id,
                     s.id,
                     {fixed(s.pta[0], 2), std::to_string(static_cast<int>(100 * s.rel)),
                      fixed(offers.f(d, plan.sire[d]), 4)}});
  }
  return common::plan_lines({"pta_milk", "rel", "calf_f"}, lines);
}

// ---- The check of an edited plan ---------------------------------------------------------------

std::vector<Warning> check_plan(const ClassData& data, const Offers& offers,
                                const std::vector<PlannedMating>& plan,
                                const PlanOptions& options) {
  std::vector<Warning> out;
  const std::size_t n = data.dams.size();
  std::vector<bool> mated(n, false), seen(n, false);
  std::vector<int> used(offers.sires.size(), 0);
  for (const PlannedMating& m : plan) {
    std::size_t d = 0;
    while (d < n && data.dams[d].id != m.cow) ++d;
    if (d == n) {
      out.push_back({Warning::Kind::kUnknownDam, m.line, m.cow, m.sire});
      continue;
    }
    if (seen[d]) {
      out.push_back({Warning::Kind::kRepeatedDam, m.line, m.cow, m.sire});
      continue;
    }
    seen[d] = true;
    if (m.sire == 0) continue;  // left unmated
    std::size_t s = 0;
    while (s < offers.sires.size() && offers.sires[s].id != m.sire) ++s;
    if (s == offers.sires.size()) {
      out.push_back({Warning::Kind::kUnknownSire, m.line, m.cow, m.sire});
      continue;
    }
    mated[d] = true;
    ++used[s];
    const double f = offers.f(d, s);
    if (over(f, options.max_f)) {
      Warning w{Warning::Kind::kInbred, m.line, m.cow, m.sire};
      w.calf_f = f;
      w.unavoidable = true;
      for (std::size_t k = 0; k < offers.sires.size(); ++k)
        if (!over(offers.f(d, k), options.max_f)) w.unavoidable = false;
      out.push_back(w);
    }
  }
  // A sire's share: what the limit allows, or, when the sires cannot cover the herd within it,
  // the smallest share that can (as the optimal plan uses).
  int capacity = share_capacity(options.max_share, n);
  if (std::any_of(used.begin(), used.end(), [&](int u) { return u > capacity; }))
    capacity = smallest_capacity(problem(offers, n, options.max_f), capacity);
  for (std::size_t s = 0; s < used.size(); ++s)
    if (used[s] > capacity) {
      Warning w{Warning::Kind::kOverShare, 0, 0, offers.sires[s].id};
      w.dams = used[s];
      w.capacity = capacity;
      out.push_back(w);
    }
  for (std::size_t d = 0; d < n; ++d)
    if (!mated[d]) out.push_back({Warning::Kind::kUnmated, 0, data.dams[d].id, 0});
  return out;
}

std::string warning_text(const Warning& w, const std::string& plan_name) {
  const std::string at = plan_name + ", line " + std::to_string(w.line) + ": ";
  const std::string cow = std::to_string(w.cow), sire = std::to_string(w.sire);
  switch (w.kind) {
    case Warning::Kind::kInbred:
      return at + "cow " + cow + " x sire " + sire + " gives a calf inbred " + percent(w.calf_f) +
             ", above the limit" +
             (w.unavoidable ? " (no sire on offer keeps her calf within it)" : "");
    case Warning::Kind::kOverShare:
      return plan_name + ": sire " + sire + " is planned for " + std::to_string(w.dams) +
             " dams; his share allows " + std::to_string(w.capacity);
    case Warning::Kind::kUnmated:
      return plan_name + ": cow " + cow + " of herd 1 is left unmated (she leaves the herd)";
    case Warning::Kind::kUnknownDam:
      return at + "cow " + cow + " is not a cow or heifer of herd 1 in " +
             std::string(common::kDamsFile);
    case Warning::Kind::kUnknownSire:
      return at + "sire " + sire + " is not an AI sire on offer";
    case Warning::Kind::kRepeatedDam:
      return at + "cow " + cow + " is planned on an earlier line already";
  }
  return at;
}

std::vector<PlannedMating> read_plan_file(const fs::path& path) {
  const std::string name = path.filename().string();
  std::vector<PlannedMating> plan;
  for (const common::PlanRow& row : common::read_plan_rows(path, name))
    plan.push_back({row.line, common::plan_id(name, row.line, "cow", row.cow),
                    common::plan_id(name, row.line, "sire", row.sire)});
  return plan;
}

// ---- Promotion advice --------------------------------------------------------------------------

PromotionAdvice promotion_advice(const ClassData& data, const PlanOptions& options) {
  PromotionAdvice a;
  if (data.yearlings.empty()) return a;
  const std::size_t n = data.dams.size();
  for (std::size_t y = 0; y < data.yearlings.size(); ++y) {
    YearlingAdvice v{y, merit_of(data.yearlings[y].pta, options.weights), 0};
    for (std::size_t d = 0; d < n; ++d)
      v.mean_calf_f += data.calf_f_by_yearling(d, y) / static_cast<double>(n);
    a.ranked.push_back(v);
  }
  std::stable_sort(
      a.ranked.begin(), a.ranked.end(),
      [](const YearlingAdvice& x, const YearlingAdvice& y) { return x.merit > y.merit; });
  PlanOptions without = options;
  without.promote.reset();
  a.plan_merit = optimal_plan(data, offers(data, {}, options.weights), without).total_merit;
  PlanOptions with = options;
  with.promote = data.yearlings[a.ranked.front().yearling].id;
  a.promoted_plan_merit =
      optimal_plan(data, offers(data, with.promote, options.weights), with).total_merit;
  a.raises = a.promoted_plan_merit > a.plan_merit + 1e-9;
  return a;
}

}  // namespace advice
