// Speed of the file layer on state files of the largest size: 1,000,000 lines of fourteen
// 10-column integers (the pedigree layout) and of eight F20.5 reals (the genetic values layout),
// each written through a Staging and read back with the free-form reader.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_names.h"
#include "common/files.h"
#include "common/format.h"
#include "common/freeform.h"
#include "tests/support/files.h"

namespace {

constexpr int kLines = 1000000;

// A temporary directory for the files, removed with them when the program ends.
const std::filesystem::path& bench_dir() {
  static const testing_support::TempDir dir("kalvo-bench");
  return dir.path();
}

// A fixed stream of values, the same in every run.
struct Values {
  std::uint64_t state = 12345;
  std::uint64_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
  std::int64_t whole() { return static_cast<std::int64_t>(next() % 2000000) - 1000; }
  double real() { return (static_cast<double>(next() % 100000000) - 5e7) / 3.7; }
};

void write_pedigree() {
  static const common::Format layout("(14I10)");
  common::Staging staging(bench_dir());
  common::LineWriter& out = staging.create(common::kPedigreeFile);
  Values values;
  std::array<common::Value, 14> v;
  for (int a = 1; a <= kLines; ++a) {
    for (auto& x : v) x = values.whole();
    out.line(layout, v);
  }
  staging.commit();
}

void write_simval() {
  static const common::Format layout("(8F20.5)");
  common::Staging staging(bench_dir());
  common::LineWriter& out = staging.create(common::kSimvalFile);
  Values values;
  std::array<common::Value, 8> v;
  for (int a = 1; a <= kLines; ++a) {
    for (auto& x : v) x = values.real();
    out.line(layout, v);
  }
  staging.commit();
}

void BM_WritePedigree14I10(benchmark::State& state) {
  for (auto _ : state) write_pedigree();
}

void BM_ReadPedigree14I10(benchmark::State& state) {
  write_pedigree();
  for (auto _ : state) {
    common::Reader in = common::Reader::open((bench_dir() / common::kPedigreeFile).string(), "P");
    std::int64_t sum = 0;
    for (int a = 1; a <= kLines; ++a) {
      std::vector<std::int32_t> f = in.read_ints(14);
      sum += f[0] + f[13];
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_ReadPedigree14I10Variadic(benchmark::State& state) {
  write_pedigree();
  for (auto _ : state) {
    common::Reader in = common::Reader::open((bench_dir() / common::kPedigreeFile).string(), "P");
    std::int64_t sum = 0;
    std::array<std::int32_t, 14> f;
    for (int a = 1; a <= kLines; ++a) {
      in.read(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12],
              f[13]);
      sum += f[0] + f[13];
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_WriteSimval8F20_5(benchmark::State& state) {
  for (auto _ : state) write_simval();
}

void BM_ReadSimval8F20_5(benchmark::State& state) {
  write_simval();
  for (auto _ : state) {
    common::Reader in = common::Reader::open((bench_dir() / common::kSimvalFile).string(), "S");
    double sum = 0;
    std::array<double, 8> s;
    for (int a = 1; a <= kLines; ++a) {
      in.read(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
      sum += s[0] + s[7];
    }
    benchmark::DoNotOptimize(sum);
  }
}

// For scale: std::to_chars alone on the same 8,000,000 reals with 5 decimals (what printf-like
// formatting costs at the least on this machine).
void BM_BaselineToChars8M(benchmark::State& state) {
  for (auto _ : state) {
    Values values;
    std::size_t length = 0;
    char buf[64];
    for (int i = 0; i < 8 * kLines; ++i) {
      const auto r =
          std::to_chars(buf, buf + sizeof buf, values.real(), std::chars_format::fixed, 5);
      length += r.ptr - buf;
    }
    benchmark::DoNotOptimize(length);
  }
}

BENCHMARK(BM_BaselineToChars8M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePedigree14I10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPedigree14I10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPedigree14I10Variadic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteSimval8F20_5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSimval8F20_5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
