// Timings of the numeric core on a generated dairy population of about 50,000 animals and
// 100,000 lactation records in 500 herds over 11 years: the relationship-diagonal pass, the
// genetic evaluation and the reliabilities.
#include <benchmark/benchmark.h>

#include <ostream>
#include <random>
#include <vector>

#include "simulator/genetics/evaluation.h"
#include "simulator/genetics/inbreeding.h"
#include "simulator/genetics/reliability.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"
#include "tests/simulator/genetics/evaluation_reference.h"
#include "tests/simulator/genetics/inbreeding_reference.h"
#include "tests/simulator/genetics/random_population.h"

namespace {

constexpr int kHerds = 500;
constexpr int kYears = 10;  // years of births after the base population
constexpr int kIyear = kYears + 1;

setup::Context bench_context() {
  return fixture::evaluation_context(kHerds, kIyear);
}

// 50 base AI sires and 20 base cows per herd, then every year 4,000 calves of AI sires (the base
// sires and 10 sons promoted each year) out of the cows of the last years; every female born
// before the last two years has 2 to 6 lactation records in her herd, the last one running.
herd::Database& population() {
  static herd::Database db = [] {
    herd::Database d;
    std::mt19937 gen(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    std::vector<int> sires, females, birth_year{0};
    int n = 0;
    auto add = [&](int herd, int s, int dm, int year) {
      ++n;
      d.dat(n, herd::kHerd) = herd;
      d.dat(n, herd::kSire) = s;
      d.dat(n, herd::kDam) = dm;
      d.dat(n, herd::kGene1) = pick(1, 3);
      d.dat(n, herd::kGene2) = pick(1, 3);
      birth_year.push_back(year);
      return n;
    };
    for (int i = 0; i < 50; ++i) sires.push_back(add(0, 0, 0, 0));
    for (int h = 1; h <= kHerds; ++h)
      for (int i = 0; i < 20; ++i) females.push_back(add(h, 0, 0, 0));
    for (int year = 1; year <= kYears; ++year) {
      std::vector<int> sons;
      const std::size_t recent = females.size() > 16000 ? females.size() - 16000 : 0;
      for (int i = 0; i < 4000; ++i) {
        const int dm =
            females[pick(static_cast<int>(recent), static_cast<int>(females.size()) - 1)];
        const int s = sires[pick(std::max(0, static_cast<int>(sires.size()) - 60),
                                 static_cast<int>(sires.size()) - 1)];
        const int k = add(d.dat.get(dm, herd::kHerd), s, dm, year);
        if (i % 2 == 0) {
          females.push_back(k);
        } else if (sons.size() < 10) {
          sons.push_back(k);
        }
      }
      sires.insert(sires.end(), sons.begin(), sons.end());
    }
    d.nanim = n;
    int nrec = 0;
    for (int c : females) {
      if (birth_year[c] > kYears - 2) continue;
      const int nlact = pick(2, 6);
      for (int j = 0; j < nlact; ++j) {
        ++nrec;
        d.rec(nrec, herd::kRecCow) = c;
        d.rec(nrec, herd::kRecHerd) = d.dat.get(c, herd::kHerd);
        d.rec(nrec, herd::kRecYear) = std::min(birth_year[c] + 1 + j, kIyear + 1);
        d.rec(nrec, herd::kRecMilk) = pick(4000, 10000);
        d.rec(nrec, herd::kRecFat) = pick(300, 450);
        d.rec(nrec, herd::kRecProt) = pick(280, 380);
        d.rec(nrec, herd::kRecScc) = pick(100, 600);
        d.rec(nrec, herd::kRecComplete) = j + 1 < nlact ? 1 : 0;
      }
    }
    d.nrec = nrec;
    for (int a = 1; a <= n; ++a) d.sim(a, herd::pe(setup::kMilk)) = a > 50 ? 1.0 : 0.0;
    genetics::relationship_pass(d, n);
    return d;
  }();
  return db;
}

void BM_RelationshipPass(benchmark::State& state) {
  herd::Database& db = population();
  for (auto _ : state) genetics::relationship_pass(db, db.nanim);
  state.counters["animals"] = db.nanim;
}
BENCHMARK(BM_RelationshipPass)->Unit(benchmark::kMillisecond);

void BM_Evaluation(benchmark::State& state) {
  herd::Database& db = population();
  const setup::Context ctx = bench_context();
  std::ostream discard(nullptr);
  int iterations = 0;
  for (auto _ : state) iterations = genetics::evaluate(db, ctx, discard);
  state.counters["animals"] = db.nanim;
  state.counters["records"] = db.nrec;
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond);

void BM_Reliabilities(benchmark::State& state) {
  herd::Database& db = population();
  const setup::Context ctx = bench_context();
  for (auto _ : state) genetics::compute_reliabilities(db, ctx.par);
}
BENCHMARK(BM_Reliabilities)->Unit(benchmark::kMillisecond);

// The literal evaluation and relationship pass of the tests
// (tests/simulator/genetics/*_reference.h) against the fast ones on one random population of
// kLiteralAnimals animals in 20 herds over 6 years, a size at which the literal evaluation finishes
// within a minute on the 2-core machine of README.md: the ratio of the times is what the fast
// versions gain. Argument 1: literal.
constexpr int kLiteralAnimals = 8000;

const herd::Database& literal_population() {
  static const herd::Database db = [] {
    herd::Database d;
    fixture::random_population(d, kLiteralAnimals, 20, 5, 7);
    return d;
  }();
  return db;
}

void BM_EvaluationLiteralOrFast(benchmark::State& state) {
  const bool literal = state.range(0) == 1;
  const setup::Context ctx = fixture::evaluation_context(20, 5);
  std::ostream discard(nullptr);
  int iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    herd::Database db = literal_population();
    state.ResumeTiming();
    iterations =
        literal ? reference::evaluate(db, ctx, discard) : genetics::evaluate(db, ctx, discard);
  }
  state.counters["animals"] = kLiteralAnimals;
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_EvaluationLiteralOrFast)
    ->ArgName("literal")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RelationshipPassLiteralOrFast(benchmark::State& state) {
  const bool literal = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    herd::Database db = literal_population();
    state.ResumeTiming();
    if (literal) {
      reference::relationship_pass(db, kLiteralAnimals);
    } else {
      genetics::relationship_pass(db, kLiteralAnimals);
    }
  }
  state.counters["animals"] = kLiteralAnimals;
}
BENCHMARK(BM_RelationshipPassLiteralOrFast)
    ->ArgName("literal")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
