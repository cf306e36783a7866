// An 8-year chain of a class at the design's limits: 500 herds of 100 females (20 of them young
// daughters, the example's other values), every female of every herd mated each year to the AI
// sire with the best PTA for milk (`kalvo-decisions best`). The evaluation's iterations, and the
// records they run over, grow with every year of the chain.
//
// The chain is simulated once, on first use, in a temporary directory: the input of run k is the
// directory after run k - 1 with the decision files written. Each benchmark iteration runs run k
// in process on a fresh copy of that input. Counters per run:
//   iterations      the evaluation's iteration count (its console counter lines);
//   ms_per_iter     time between the first and the last counter line over the iterations
//                   between them;
//   stream_ms       one plain pass over the complete records of the run's RECORDS.SYS as held
//                   in the record table, summing the four trait values of each (best of 20);
//   iter_per_stream ms_per_iter / stream_ms;
//   complete        complete records; animals: nanim after the run;
//   wall_s, peak_MB the same run as a separate process of the `kalvo` program of this build
//                   (wall time, maximum resident set). The program is started through
//                   /usr/bin/time (Debian package `time`), which forks it from a small process:
//                   a process spawned straight from this one would be charged with this
//                   process's own peak (the kernel carries it over to the child at exec);
//   state_MB        bytes of the animal and record tables that the run saves and the next run
//                   loads, and of the run's solution table;
//   all_state_MB    the same with every other table of the saved state the next run loads:
//                   the sire and dam lists, the calves, the herd-year effects, the trend.
// Each run with the evaluation on one thread and on two. Run with --benchmark_filter=Chain and
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/format.h"
#include "simulator/herd/database.h"
#include "simulator/herd/state_files.h"
#include "simulator/run/run_sequence.h"
#include "simulator/setup/context.h"
#include "simulator/setup/traits.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHerds = 500;
constexpr int kFemales = 100;
constexpr int kYoung = 20;
constexpr int kYears = 8;

const fs::path kSource = KALVO_SOURCE_DIR;
const fs::path kBinaries = KALVO_BINARY_DIR;

// The example's PARAM.TXT with `herds` herds of `females` females, `young` of them young
// daughters (lines 29 and 31), herd names from line 38 on; herds = 0 keeps the example.
std::string class_params(int herds = kHerds, int females = kFemales, int young = kYoung) {
  const std::string example = testing_support::read_file(kSource / "examples" / common::kParamFile);
  if (herds == 0) return example;
  std::istringstream in(example);
  std::string text;
  int n = 0;
  for (std::string line; n < 37 && std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n == 28) line = common::format_i(herds, 12);
    if (n == 30) line = common::format_i(females, 10) + common::format_i(young, 10);
    text += line + "\r\n";
  }
  for (int h = 1; h <= herds; ++h) {
    std::string name = "Herd " + std::to_string(h);
    name.resize(20, ' ');
    text += name + "\r\n";
  }
  return text;
}

// The chain's directories under a temporary root, removed at exit.
struct Chain {
  testing_support::TempDir root{"kalvo-chain-bench"};
  fs::path input(int k) const { return root / ("input" + std::to_string(k)); }
  fs::path after(int k) const { return root / ("after" + std::to_string(k)); }
};

void run_program(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir,
                 rusage* usage) {
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  fs::current_path(here);
  int status = 0;
  rusage ignored;
  if (wait4(pid, &status, 0, usage ? usage : &ignored) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    std::abort();
}

void copy_dir(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to);
}

// The chain, simulated by this build on first use.
const Chain& chain() {
  static const Chain c = [] {
    Chain made;
    fs::create_directories(made.input(1));
    std::ofstream(made.input(1) / common::kParamFile, std::ios::binary) << class_params();
    for (int k = 1; k <= kYears; ++k) {
      if (k > 1) {
        copy_dir(made.after(k - 1), made.input(k));
        run_program(kBinaries / "kalvo-decisions", {"best"}, made.input(k), nullptr);
      }
      copy_dir(made.input(k), made.after(k));
      run_program(kBinaries / "kalvo", {}, made.after(k), nullptr);
    }
    return made;
  }();
  return c;
}

// A console that notes when the evaluation writes its first and its last counter line.
class IterationClock : public std::streambuf {
 public:
  int count = 0;
  Clock::time_point first, last;

 protected:
  int_type overflow(int_type c) override {
    if (c != '\n') {
      line_ += static_cast<char>(c);
      return c;
    }
    const auto now = Clock::now();
    const auto digit = line_.find_first_not_of(' ');
    if (digit != std::string::npos && line_.find_first_not_of("0123456789", digit) == line_.npos) {
      count = std::stoi(line_);
      if (count == 1) first = now;
      last = now;
    }
    line_.clear();
    return c;
  }

 private:
  std::string line_;
};

template <class T, int NC, class Col>
double table_bytes(const herd::Table<T, NC, Col>& t) {
  return static_cast<double>(t.rows_allocated()) * NC * sizeof(T);
}

void BM_Chain(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));  // the evaluation's
  const Chain& c = chain();
  const fs::path dir = c.root / "timed";
  IterationClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    copy_dir(c.input(k), dir);
    state.ResumeTiming();
    clock = IterationClock();
    std::ostream console(&clock);
    run::run_kalvo(dir, console, nullptr, threads);
  }
  const double per_iteration =
      clock.count > 1
          ? std::chrono::duration<double, std::milli>(clock.last - clock.first).count() /
                (clock.count - 1)
          : 0.0;

  // The plain streaming pass over the records the run holds at its end.
  herd::Database db;
  setup::Context ctx;
  ctx.par = setup::read_params((c.after(k) / common::kParamFile).string());
  herd::load_run_state(c.after(k), db, ctx);
  herd::load_animals(c.after(k), db, ctx);
  herd::load_records(c.after(k), db, ctx);
  double best = 1e30, total = 0;
  int complete = 0;
  for (int repeat = 0; repeat < 20; ++repeat) {
    const auto start = Clock::now();
    double sum[setup::kTraits] = {0, 0, 0, 0};
    int n = 0;
    for (int r = 1; r <= db.nrec; ++r) {
      const std::int32_t* row = db.rec.row(r);
      if (row[herd::kRecComplete - 1] != 1) continue;
      for (int t = 0; t < setup::kTraits; ++t) sum[t] += row[herd::rec_trait(t + 1) - 1];
      ++n;
    }
    benchmark::DoNotOptimize(sum);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (ms < best) best = ms;
    total += sum[0];
    complete = n;
  }
  benchmark::DoNotOptimize(total);
  int npe = 0;  // cows with complete records: their permanent environments' solution rows
  for (int r = 1, prev = 0; r <= db.nrec; ++r)
    if (db.rec.get(r, herd::kRecComplete) == 1 && db.rec.get(r, herd::kRecCow) != prev) {
      ++npe;
      prev = db.rec.get(r, herd::kRecCow);
    }
  const double solution_rows = db.nanim + (k + 2) * kHerds + 3 + npe;
  const double state_bytes = table_bytes(db.dat) + table_bytes(db.sim) + table_bytes(db.rr) +
                             table_bytes(db.rel) + table_bytes(db.rec) +
                             solution_rows * db.sol.columns * sizeof(double);

  // The same run as the program itself: wall time and peak memory.
  copy_dir(c.input(k), dir);
  setenv("KALVO_THREADS", std::to_string(threads).c_str(), 1);
  const fs::path peak_file = c.root / "peak.txt";
  const auto start = Clock::now();
  run_program("/usr/bin/time",
              {"-f", "%M", "-o", peak_file.string(), (kBinaries / "kalvo").string()}, dir, nullptr);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  double peak_kb = 0;
  std::ifstream(peak_file) >> peak_kb;

  state.counters["iterations"] = clock.count;
  state.counters["ms_per_iter"] = per_iteration;
  state.counters["stream_ms"] = best;
  state.counters["iter_per_stream"] = best > 0 ? per_iteration / best : 0.0;
  state.counters["complete"] = complete;
  state.counters["animals"] = db.nanim;
  state.counters["wall_s"] = wall;
  state.counters["peak_MB"] = peak_kb / 1024.0;
  state.counters["state_MB"] = state_bytes / (1024.0 * 1024.0);

  // The rest of the saved state, as the next run loads it.
  ctx.first_run = false;
  ctx.iyear = ctx.par.iyear;
  herd::load_sire_dam_lists(c.after(k), db, ctx);
  herd::load_trend(c.after(k), db, ctx);
  herd::load_calves(c.after(k), db, ctx);
  herd::load_effects(c.after(k), db, ctx);
  const double all_state_bytes =
      state_bytes + table_bytes(db.bu) + table_bytes(db.co) + table_bytes(db.cow) +
      table_bytes(db.calf1) + table_bytes(db.calf2) + table_bytes(db.sist) +
      static_cast<double>(db.trend.capacity() * sizeof(common::TrendLine));
  state.counters["all_state_MB"] = all_state_bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_Chain)
    ->ArgsProduct({benchmark::CreateDenseRange(1, kYears, 1), {1, 2}})
    ->ArgNames({"run", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Genomic classes ---------------------------------------------------------------------------
//
// The example class and the example genomic class (examples/genomic/GENOME.TXT beside the same
// PARAM.TXT), ten years each; and the class at the design's limits (500 herds of 100 females)
// with the example's GENOME.TXT on a chip of 50,000 SNPs, ten years. Before every later run
// every female is mated to the AI sire with the best PTA for milk (`kalvo-decisions best`).
// Each chain is simulated once, on first use; each run of it is then timed as a separate
// process of the `kalvo` program through /usr/bin/time: the benchmark's time is its wall time,
// cpu_s its user and system time, peak_MB its maximum resident set, genome_MB the GENOME.SYS it
// writes. BM_ExampleYear/run:k/genomic:g (0 the classic class, 1 the genomic);
// BM_GenomicLargeClass/run:k.

constexpr int kGenomicYears = 10;

struct YearChain {
  testing_support::TempDir root{"kalvo-genomic-bench"};
  fs::path input(int k) const { return root.path() / ("input" + std::to_string(k)); }
  fs::path after(int k) const { return root.path() / ("after" + std::to_string(k)); }
};

// The chain of a class of PARAM.TXT `params` and GENOME.TXT `genome` (none when empty).
std::unique_ptr<YearChain> make_chain(const std::string& params, const std::string& genome) {
  auto made = std::make_unique<YearChain>();
  fs::create_directories(made->input(1));
  std::ofstream(made->input(1) / common::kParamFile, std::ios::binary) << params;
  if (!genome.empty())
    std::ofstream(made->input(1) / common::kGenomeParamFile, std::ios::binary) << genome;
  for (int k = 1; k <= kGenomicYears; ++k) {
    if (k > 1) {
      copy_dir(made->after(k - 1), made->input(k));
      run_program(kBinaries / "kalvo-decisions", {"best"}, made->input(k), nullptr);
    }
    copy_dir(made->input(k), made->after(k));
    run_program(kBinaries / "kalvo", {}, made->after(k), nullptr);
  }
  return made;
}

// The example GENOME.TXT, with a chip of `snps` SNPs when given.
std::string example_genome(int snps = 0) {
  std::string text =
      testing_support::read_file(kSource / "examples" / "genomic" / common::kGenomeParamFile);
  if (snps > 0) text = std::to_string(snps) + text.substr(text.find('\r'));
  return text;
}

const YearChain& example_chain(bool genomic) {
  static const std::unique_ptr<YearChain> classic = make_chain(class_params(0, 0, 0), "");
  static const std::unique_ptr<YearChain> with_genomes =
      make_chain(class_params(0, 0, 0), example_genome());
  return genomic ? *with_genomes : *classic;
}

const YearChain& large_chain() {
  static const std::unique_ptr<YearChain> c = make_chain(class_params(), example_genome(50'000));
  return *c;
}

// Run k of chain `c` as a separate process, in a fresh copy of its input: wall and CPU seconds,
// peak resident set in MB, and the size of the GENOME.SYS it writes in MB.
struct ProcessRun {
  double wall = 0, cpu = 0, peak_mb = 0, genome_mb = 0;
};
ProcessRun time_run(const YearChain& c, int k) {
  const fs::path dir = c.root.path() / "timed";
  copy_dir(c.input(k), dir);
  const fs::path times = c.root.path() / "times.txt";
  run_program("/usr/bin/time",
              {"-f", "%e %U %S %M", "-o", times.string(), (kBinaries / "kalvo").string()}, dir,
              nullptr);
  ProcessRun r;
  double user = 0, system = 0, peak_kb = 0;
  std::ifstream(times) >> r.wall >> user >> system >> peak_kb;
  r.cpu = user + system;
  r.peak_mb = peak_kb / 1024.0;
  std::error_code error;
  r.genome_mb =
      static_cast<double>(fs::file_size(dir / common::kGenomeFile, error)) / (1024.0 * 1024.0);
  if (error) r.genome_mb = 0;
  return r;
}

void report_runs(benchmark::State& state, const YearChain& c, int k) {
  ProcessRun sum;
  for (auto _ : state) {
    const ProcessRun r = time_run(c, k);
    state.SetIterationTime(r.wall);
    sum.cpu += r.cpu;
    sum.peak_mb += r.peak_mb;
    sum.genome_mb += r.genome_mb;
  }
  using benchmark::Counter;
  state.counters["cpu_s"] = Counter(sum.cpu, Counter::kAvgIterations);
  state.counters["peak_MB"] = Counter(sum.peak_mb, Counter::kAvgIterations);
  state.counters["genome_MB"] = Counter(sum.genome_mb, Counter::kAvgIterations);
}

void BM_ExampleYear(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  report_runs(state, example_chain(state.range(1) != 0), k);
}
BENCHMARK(BM_ExampleYear)
    ->ArgsProduct({benchmark::CreateDenseRange(1, kGenomicYears, 1), {0, 1}})
    ->ArgNames({"run", "genomic"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GenomicLargeClass(benchmark::State& state) {
  report_runs(state, large_chain(), static_cast<int>(state.range(0)));
}
BENCHMARK(BM_GenomicLargeClass)
    ->DenseRange(1, kGenomicYears, 1)
    ->ArgName("run")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
