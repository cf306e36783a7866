// Mating advice at the size of the largest class: 200 dams of herd 1 by 50 AI sires on a
// pedigree of 1,000,000 animals. The pedigree is shaped like a class's: 500 herds whose calves
// are out of the herd's recent cows by the AI sires in use (the 50 base sires, then 10 sons
// promoted each year from any herd, the last 60 in use), 20 years. Timed: the relationships of
// the dams with the sires alone; the class's inputs read from the class directory (the
// million-line PEDIGREE.SYS included) and the optimal plan; and the plan of 100 dams by 200
// sires with their calves' inbreeding, from the pedigree in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "advice/plan.h"
#include "common/file_names.h"
#include "common/layouts.h"
#include "simulator/genetics/relationship.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAnimals = 1'000'000;
constexpr int kHerds = 500;
constexpr int kDams = 200;
constexpr int kSires = 50;

struct Class {
  std::vector<int> sire{0}, dam{0}, herd{0};
  std::vector<int> dams;   // herd 1's last 200 females
  std::vector<int> sires;  // the last 50 AI sires
  std::vector<int> ai;     // every AI sire, base sires first
};

const Class& generated_class() {
  static const Class c = [] {
    Class c;
    std::mt19937 gen(14);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto add = [&](int h, int s, int d) {
      c.sire.push_back(s);
      c.dam.push_back(d);
      c.herd.push_back(h);
      return static_cast<int>(c.sire.size()) - 1;
    };
    std::vector<int> ai;
    for (int i = 0; i < kSires; ++i) ai.push_back(add(0, 0, 0));
    std::vector<std::vector<int>> cows(kHerds + 1);
    for (int h = 1; h <= kHerds; ++h)
      for (int i = 0; i < 100; ++i) cows[h].push_back(add(h, 0, 0));
    while (static_cast<int>(c.sire.size()) - 1 < kAnimals) {
      std::vector<int> sons;
      for (int h = 1; h <= kHerds && static_cast<int>(c.sire.size()) - 1 < kAnimals; ++h) {
        const int n = static_cast<int>(cows[h].size());
        for (int i = 0; i < 100 && static_cast<int>(c.sire.size()) - 1 < kAnimals; ++i) {
          const int d = cows[h][pick(std::max(0, n - 200), n - 1)];
          const int s = ai[pick(std::max(0, static_cast<int>(ai.size()) - 60),
                                static_cast<int>(ai.size()) - 1)];
          const int k = add(h, s, d);
          if (i % 2 == 0)
            cows[h].push_back(k);
          else if (pick(0, kHerds * 5) < 10)
            sons.push_back(k);
        }
      }
      ai.insert(ai.end(), sons.begin(), sons.end());
    }
    c.dams.assign(cows[1].end() - kDams, cows[1].end());
    c.sires.assign(ai.end() - kSires, ai.end());
    c.ai = ai;
    return c;
  }();
  return c;
}

void BM_DamSireRelationships(benchmark::State& state) {
  const Class& c = generated_class();
  for (auto _ : state) {
    std::vector<double> a = genetics::dam_sire_relationships(c.sire, c.dam, c.dams, c.sires);
    benchmark::DoNotOptimize(a.data());
  }
  state.counters["animals"] = static_cast<double>(c.sire.size() - 1);
}
BENCHMARK(BM_DamSireRelationships)->Unit(benchmark::kMillisecond);

// The class directory of the generated class, written once.
struct ClassDir {
  testing_support::TempDir dir{"kalvo-advice-bench"};
  const fs::path& path = dir.path();
  ClassDir() {
    const Class& c = generated_class();
    const int n = static_cast<int>(c.sire.size()) - 1;
    {
      std::ofstream ped(path / common::kPedigreeFile, std::ios::binary);
      for (int k = 1; k <= n; ++k)
        ped << ' ' << c.herd[k] << ' ' << k << ' ' << k << " 1 3 " << c.sire[k] << ' ' << c.dam[k]
            << " 1 2 0 12000 12300 1 0\r\n";
    }
    {
      std::ofstream sires(path / common::kSiresFile, std::ios::binary);
      for (int i = 0; i < kSires; ++i) {
        common::SireLine s;
        s.field = {0, 900001 + i, c.sires[static_cast<std::size_t>(i)], 0, 1, 2};
        s.pta = {100.0 + i, 0.01, 0.02, -0.03};
        sires << common::sire_line(s) << "\r\n";
      }
    }
    {
      std::ofstream dams(path / common::kDamsFile, std::ios::binary);
      for (int d : c.dams) dams << common::dam_line({1, d, d, 0, 0, 0, 0, 0}) << "\r\n";
    }
    common::RunState run;
    run.iyear = 21;
    run.nanim = n;
    run.nsire = kSires;
    run.ncow = kDams;
    std::ofstream out(path / common::kRunFile, std::ios::binary);
    for (const std::string& line : common::run_state_lines(run)) out << line << "\r\n";
  }
};

void BM_AdviceFromFiles(benchmark::State& state) {
  static const ClassDir dir;
  for (auto _ : state) {
    const advice::ClassData data = advice::load_class(dir.path, false);
    const advice::Offers o = advice::offers(data, {});
    benchmark::DoNotOptimize(advice::optimal_plan(data, o, advice::PlanOptions{}).total_merit);
  }
}
BENCHMARK(BM_AdviceFromFiles)->Unit(benchmark::kMillisecond);

// The plan of 100 dams by 200 AI sires (the last of the generated class's, with random PTA
// milk), the calves' inbreeding included: the relationships, then the flow with its search for
// the share (20 %: 20 dams per sire) and its ties.
void BM_Plan100DamsBy200Sires(benchmark::State& state) {
  const Class& c = generated_class();
  std::vector<int> dams(c.dams.end() - 100, c.dams.end());
  const std::vector<int> sires(c.ai.end() - 200, c.ai.end());
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> milk(-30000, 40000);
  advice::ClassData data;
  data.dams.resize(dams.size());
  advice::Offers o;
  for (std::size_t s = 0; s < sires.size(); ++s) {
    advice::Offer offer;
    offer.id = 900001 + static_cast<std::int32_t>(s);
    offer.merit = offer.pta[0] = milk(gen) / 100.0;
    o.sires.push_back(offer);
  }
  const bool with_relationships = state.range(0) == 1;
  const std::vector<double> a0 = genetics::dam_sire_relationships(c.sire, c.dam, dams, sires);
  for (auto _ : state) {
    const std::vector<double> a =
        with_relationships ? genetics::dam_sire_relationships(c.sire, c.dam, dams, sires) : a0;
    o.calf_f.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) o.calf_f[i] = 0.5 * a[i];
    benchmark::DoNotOptimize(advice::optimal_plan(data, o, advice::PlanOptions{}).total_merit);
  }
  state.counters["sires"] = static_cast<double>(sires.size());
}
// Argument 1: with the relationships of the dams and sires; 0: the plan alone.
BENCHMARK(BM_Plan100DamsBy200Sires)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
