// Mating advice at the size of the largest class: 200 dams of herd 1 by 50 AI sires on a
// pedigree of 1,000,000 animals. The pedigree is shaped like a class's: 500 herds whose calves
// are out of the herd's recent cows by the AI sires in use (the 50 base sires, then 10 sons
// promoted each year from any herd, the last 60 in use), 20 years. Timed: the relationships of
// the dams with the sires alone, and the whole of kalvo-advice from the class directory
// (reading the million-line PEDIGREE.SYS included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "advice/advice.h"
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
      std::ofstream ped(path / "PEDIGREE.SYS", std::ios::binary);
      for (int k = 1; k <= n; ++k)
        ped << ' ' << c.herd[k] << ' ' << k << ' ' << k << " 1 3 " << c.sire[k] << ' ' << c.dam[k]
            << " 1 2 0 12000 12300 1 0\r\n";
    }
    {
      std::ofstream sires(path / "SIRES.SYS", std::ios::binary);
      for (int i = 0; i < kSires; ++i) {
        common::SireLine s;
        s.field = {0, 900001 + i, c.sires[static_cast<std::size_t>(i)], 0, 1, 2};
        s.pta = {100.0 + i, 0.01, 0.02, -0.03};
        sires << common::sire_line(s) << "\r\n";
      }
    }
    {
      std::ofstream dams(path / "DAMS.SYS", std::ios::binary);
      for (int d : c.dams) dams << common::dam_line({1, d, d, 0, 0, 0, 0, 0}) << "\r\n";
    }
    common::RunState run;
    run.iyear = 21;
    run.nanim = n;
    run.nsire = kSires;
    run.ncow = kDams;
    std::ofstream out(path / "RUN.SYS", std::ios::binary);
    for (const std::string& line : common::run_state_lines(run)) out << line << "\r\n";
  }
};

void BM_AdviceFromFiles(benchmark::State& state) {
  static const ClassDir dir;
  std::ostream discard(nullptr);
  for (auto _ : state) advice::write_advice(dir.path, advice::Options{}, discard);
}
BENCHMARK(BM_AdviceFromFiles)->Unit(benchmark::kMillisecond);

}  // namespace
