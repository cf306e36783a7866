// A 10-year course of the shipped example class, twice from the same first run: herd 1 mated
// each year by the plan of kalvo-advice (the highest total PTA milk with every calf at most
// 6.25 % inbred and no sire on more than 20 % of the dams), and herd 1 mated each year to the
// single AI sire with the highest PTA milk. Both go through matings --plan; the other herds are
// mated automatically by kalvo in both. Printed side by side from EVOL.SYS: herd 1's genetic
// level for milk and the mean inbreeding of its cows, per year. The figures, not the time, are
// the point (the benchmark runs once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/layouts.h"
#include "common/plan_file.h"
#include "tests/support/class_dir.h"
#include "tests/support/lines.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;

constexpr int kYears = 10;

// Herd 1's rows of EVOL.SYS in year order: genetic level for milk (column 13) and mean
// inbreeding in percent (column 21).
std::vector<std::pair<double, double>> herd_one_trend(const std::string& evol) {
  std::vector<std::pair<double, double>> out;
  for (const std::string& line : lines_of(evol)) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    if (v.size() >= 21 && v[0] == 1.0) out.push_back({v[12], v[20]});
  }
  return out;
}

// PLAN.CSV mating every dam of herd 1 to the AI sire with the highest PTA milk.
std::string best_sire_plan(const ClassDir& d) {
  std::int32_t best = 0;
  double milk = -1e300;
  for (const common::SireLine& s : common::read_ai_sires(d.path()))
    if (s.pta[0] > milk) {
      milk = s.pta[0];
      best = s.id();
    }
  std::vector<common::PlanLine> plan;
  common::read_dams(d.path(), std::nullopt, [&](const common::DamLine& f, bool, const auto&) {
    if (f.herd() == 1) plan.push_back({f.id(), best, {}});
  });
  return common::plan_text(plan);
}

// Runs the course in `d` and returns herd 1's trend; `planned` chooses the plan of
// kalvo-advice, else the single best sire.
std::vector<std::pair<double, double>> course(const ClassDir& d, bool planned) {
  d.use_example();
  if (d.run("kalvo").status != 0) return {};
  for (int year = 2; year <= kYears + 1; ++year) {
    if (planned) {
      if (d.run("kalvo-advice").status != 0) return {};
    } else {
      d.put(common::kPlanFile, best_sire_plan(d));
    }
    if (d.run("matings", "--plan " + std::string(common::kPlanFile)).status != 0) return {};
    if (d.run("kalvo").status != 0) return {};
  }
  return herd_one_trend(d.get(common::kEvolFile));
}

void BM_CoursePlanAgainstBestSire(benchmark::State& state) {
  std::vector<std::pair<double, double>> plan, best;
  for (auto _ : state) {
    ClassDir a, b;
    plan = course(a, true);
    best = course(b, false);
  }
  if (plan.size() != best.size() || plan.empty()) {
    state.SkipWithError("a run of the course failed");
    return;
  }
  std::printf(
      "\nHerd 1 of the example class: the plan of kalvo-advice against the single best "
      "sire\n");
  std::printf("year   genetic level milk (kg)     mean inbreeding (%%)\n");
  std::printf("            plan   best sire          plan   best sire\n");
  for (std::size_t y = 0; y < plan.size(); ++y)
    std::printf("%4zu  %10.2f  %10.2f    %10.2f  %10.2f\n", y + 1, plan[y].first, best[y].first,
                plan[y].second, best[y].second);
  std::fflush(stdout);
  state.counters["plan_level"] = plan.back().first;
  state.counters["best_level"] = best.back().first;
  state.counters["plan_inbreeding"] = plan.back().second;
  state.counters["best_inbreeding"] = best.back().second;
}
BENCHMARK(BM_CoursePlanAgainstBestSire)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
