// Whole runs of kalvo through the run sequence, in temporary working directories: a first run
// and a later run of a large class (the shipped example's parameters with more herds of 100
// females, 20 of them young daughters), and of the shipped example class itself; and the commit
// that ends a later run of the example class, alone.
//
// A later run needs the first run's files and decision files; they are prepared once and the
// prepared directory is copied afresh for every iteration (outside the timing), so that every
// iteration does the same work. The decisions mate the AI sires in turn to the females of each
// herd, as `kalvo-decisions cycle` does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_names.h"
#include "common/files.h"
#include "common/format.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "simulator/dynamics/base_herd.h"
#include "simulator/genetics/evaluation.h"
#include "simulator/genetics/inbreeding.h"
#include "simulator/herd/database.h"
#include "simulator/run/run_sequence.h"
#include "simulator/setup/context.h"
#include "simulator/setup/params.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExampleParams = fs::path(KALVO_SOURCE_DIR) / "examples" / common::kParamFile;

// The temporary directory of this program's runs, removed with everything in it at exit.
fs::path temp_root() {
  static const testing_support::TempDir root("kalvo-run-bench");
  return root.path();
}

// A fresh empty directory under the temporary root.
fs::path fresh_dir(const std::string& name) {
  const fs::path dir = temp_root() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The example's PARAM.TXT with `herds` herds of `females` females, `young` of them young
// daughters; nherds = 0 keeps the example as it is. Lines 29 and 31 hold those numbers and the
// herd names follow from line 38.
std::string class_params(int herds, int females, int young) {
  const std::string example = testing_support::read_file(kExampleParams);
  if (herds == 0) return example;
  std::vector<std::string> lines;
  std::istringstream in(example);
  for (std::string line; std::getline(in, line) && lines.size() < 37;) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  lines[28] = common::format_i(herds, 12);
  lines[30] = common::format_i(females, 10) + common::format_i(young, 10);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  for (int h = 1; h <= herds; ++h) {
    std::string name = "Herd " + std::to_string(h);
    name.resize(20, ' ');
    text += name + "\r\n";
  }
  return text;
}

// Decision files for every herd of the class in `dir`: no yearling promoted; each herd's
// females (at most 99, the most a run takes from one herd) mated to the AI sires in turn.
void write_decisions(const fs::path& dir) {
  std::vector<std::int32_t> sires;
  for (const common::SireLine& s : common::read_ai_sires(dir)) sires.push_back(s.id());
  std::map<std::int32_t, std::vector<std::int32_t>> dams;
  common::read_dams(dir, std::nullopt, [&](const common::DamLine& d, bool, const auto&) {
    dams[d.herd()].push_back(d.id());
  });
  std::vector<common::Mating> matings;
  std::size_t turn = 0;
  for (const auto& [h, ids] : dams)
    for (std::size_t i = 0; i < ids.size() && i < 99; ++i)
      matings.push_back({h, sires[turn++ % sires.size()], ids[i]});
  common::DirectoryLock lock(dir);
  common::Staging out(dir);
  common::write_matings(out.create(common::kMatingsFile), matings);
  common::write_yearlings(out.create(common::kYearlingsFile), common::Promotion{});
  out.commit();
}

void run_in(const fs::path& dir) {
  std::ostream discard(nullptr);
  run::run_kalvo(dir, discard);
}

void BM_FirstRun(benchmark::State& state) {
  const std::string params =
      class_params(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 20);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir("first");
    testing_support::write_file(dir / common::kParamFile, params);
    state.ResumeTiming();
    run_in(dir);
  }
}

void BM_LaterRun(benchmark::State& state) {
  const fs::path prepared = fresh_dir("prepared");
  testing_support::write_file(
      prepared / common::kParamFile,
      class_params(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 20));
  run_in(prepared);
  write_decisions(prepared);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir("later");
    fs::copy(prepared, dir);
    state.ResumeTiming();
    run_in(dir);
  }
}

void BM_FirstRunExample(benchmark::State& state) {
  const std::string params = class_params(0, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir("first-example");
    testing_support::write_file(dir / common::kParamFile, params);
    state.ResumeTiming();
    run_in(dir);
  }
}

void BM_LaterRunExample(benchmark::State& state) {
  const fs::path prepared = fresh_dir("prepared-example");
  testing_support::write_file(prepared / common::kParamFile, class_params(0, 0, 0));
  run_in(prepared);
  write_decisions(prepared);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir("later-example");
    fs::copy(prepared, dir);
    state.ResumeTiming();
    run_in(dir);
  }
}

// The commit that ends a later run of the example class, alone: the files that such a run
// writes (taken from one run) staged again and committed, with the two decision files to
// delete. Timed on the wall clock, since a commit mostly waits for the disk.
void BM_CommitLaterRunExample(benchmark::State& state) {
  const fs::path prepared = fresh_dir("prepared-commit");
  testing_support::write_file(prepared / common::kParamFile, class_params(0, 0, 0));
  run_in(prepared);
  write_decisions(prepared);
  const fs::path ran = fresh_dir("ran-commit");
  fs::copy(prepared, ran);
  run_in(ran);
  std::map<std::string, std::string> written;
  for (const auto& e : fs::directory_iterator(ran)) {
    const std::string name = e.path().filename().string();
    const std::string text = testing_support::read_file(e.path());
    if (name[0] != '.' &&
        (!fs::exists(prepared / name) || testing_support::read_file(prepared / name) != text))
      written[name] = text;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir("commit");
    fs::copy(prepared, dir);
    state.ResumeTiming();
    common::Staging out(dir);
    for (const auto& [name, text] : written) out.create(name).raw(text);
    out.remove_at_commit(common::kMatingsFile);
    out.remove_at_commit(common::kYearlingsFile);
    out.commit();
  }
  state.counters["files"] = static_cast<double>(written.size());
}

// The genetic evaluation alone on the base population of a first run of the large class (the
// run's steps up to the evaluation, done once): it is most of a first run's time.
void BM_FirstRunEvaluation(benchmark::State& state) {
  const fs::path dir = fresh_dir("evaluation");
  testing_support::write_file(
      dir / common::kParamFile,
      class_params(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 20));
  setup::Context ctx;
  ctx.par = setup::read_params((dir / common::kParamFile).string());
  ctx.first_run = true;
  ctx.iyear = 1;
  ctx.seed = ctx.par.seed;
  setup::set_run_date(ctx);
  herd::Database db;
  dynamics::generate_base_population(db, ctx);
  genetics::relationship_pass(db, db.nanim);
  std::ostream discard(nullptr);
  int iterations = 0;
  for (auto _ : state) iterations = genetics::evaluate(db, ctx, discard);
  state.counters["animals"] = db.nanim;
  state.counters["records"] = db.nrec;
  state.counters["iterations"] = iterations;
}

// 500 herds of 100 females is the largest first run; its 73,000 cows and heifers exceed the
// 50,000 rows of the dam list that a later run loads, so the later run is timed on 300 herds.
BENCHMARK(BM_FirstRun)->Args({500, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRunEvaluation)->Args({100, 100})->Args({500, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRun)->Args({300, 100})->Args({500, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRunExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRunExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitLaterRunExample)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
