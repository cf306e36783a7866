#!/usr/bin/env bash
# The same bits on every machine a class uses. Runs the chain of the stored baseline
# (tests/integration/baseline: three years of the example class, kalvo-decisions between them)
# on the machines whose arithmetic differs from this one's, and compares every file and kalvo's
# console output of each year byte for byte with it (and the same chain of the example genomic
# class with this machine's own):
#   - aarch64: kalvo and kalvo-decisions built with Debian's cross compiler in build-aarch64/
#     (cmake/aarch64-linux-gnu.cmake) and run under qemu-aarch64, with the evaluation on one
#     and on two threads;
#   - x86-64 without fused multiply-add: the native programs of BUILD_DIR with glibc's plain
#     math path forced (GLIBC_TUNABLES), on one and on two threads.
# Then it checks what keeps the bits equal: every compile command of both builds ends with
# -ffp-contract=off and asks for no fast-math, and the aarch64 programs hold no fused
# multiply-add instruction (there the instructions are always at hand, so a lost
# -ffp-contract=off shows at once; the example class's files alone did not change under a build
# with -ffp-contract=fast).
#
# zlib for arm64 is unpacked from Debian's zlib1g-dev:arm64 into build-aarch64/zlib and linked
# statically; the programs otherwise use the cross toolchain's own loader and libraries only.
#
# Usage: bash tools/platforms.sh [BUILD_DIR]   (a native build holding kalvo and
# kalvo-decisions; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
native=$(cd "${1:-build}" && pwd)
cross=$source_dir/build-aarch64
baseline=$source_dir/tests/integration/baseline/example
sysroot=/usr/aarch64-linux-gnu
# -L and LD_LIBRARY_PATH both name the cross toolchain's own loader and libraries: a library
# found through the host's loader cache (an arm64 multiarch libc, say) mixed with this loader
# hangs the program inside libc.
qemu=(qemu-aarch64 -L "$sysroot" -E "LD_LIBRARY_PATH=$sysroot/lib")
# glibc's x86-64 math without the FMA and AVX2 variants of exp, log, pow, sin, cos, ...
plain_math=glibc.cpu.hwcaps=-AVX2,-FMA

passed=0
failed=0
pass() {
  echo "platforms: ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "platforms: FAILED: $*" >&2
  failed=$((failed + 1))
}

# zlib's arm64 header and static library, from Debian's package, unpacked and not installed.
cross_zlib() {
  local dir=$cross/zlib
  [ -f "$dir/root/usr/lib/aarch64-linux-gnu/libz.a" ] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  if ! (cd "$dir" && apt-get download -qq zlib1g-dev:arm64 2>/dev/null); then
    # The package lists may be older than the archive.
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    (cd "$dir" && apt-get download -qq zlib1g-dev:arm64)
  fi
  dpkg-deb -x "$dir"/zlib1g-dev_*_arm64.deb "$dir/root"
}

cross_build() {
  cross_zlib
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The toolchain file counts at the first configure only; later ones need not warn of it.
  cmake --no-warn-unused-cli -S . -B "$cross" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
    -DKALVO_WERROR=ON -DBUILD_TESTING=OFF -DKALVO_ENGINE_ONLY=ON "${launcher[@]}" \
    -DZLIB_INCLUDE_DIR="$cross/zlib/root/usr/include" \
    -DZLIB_LIBRARY="$cross/zlib/root/usr/lib/aarch64-linux-gnu/libz.a" >/dev/null
  cmake --build "$cross" -j"$(nproc)" --target kalvo kalvo-decisions >/dev/null
}

# The baseline's chain in directory `dir` (with the example GENOME.TXT when $genome is set: the
# example genomic class), each program started as `runner... program`.
run_chain() {  # dir, bin dir, runner...
  local dir=$1 bin=$2
  shift 2
  cp examples/PARAM.TXT "$dir/"
  [ -z "${genome:-}" ] || cp "$genome" "$dir/"
  (cd "$dir" &&
    "$@" "$bin/kalvo" >console1.txt 2>/dev/null &&
    "$@" "$bin/kalvo-decisions" best &&
    "$@" "$bin/kalvo" >console2.txt 2>/dev/null &&
    "$@" "$bin/kalvo-decisions" random 7 &&
    "$@" "$bin/kalvo" >console3.txt 2>/dev/null)
}

# The chain in a fresh directory, compared file by file with $reference (the directory lock and
# other hidden files aside).
chain() {  # label, bin dir, runner...
  local label=$1 bin=$2
  shift 2
  local dir
  dir=$(mktemp -d)
  if run_chain "$dir" "$bin" "$@"; then
    if diff -r -x '.*' "$reference" "$dir" >"$dir.diff"; then
      pass "$label: every file as in $reference_name"
    else
      fail "$label: differs from $reference_name:"
      head -n 20 "$dir.diff" >&2
    fi
  else
    fail "$label: a run of the chain failed (in $dir)"
    return
  fi
  rm -rf "$dir" "$dir.diff"
}

# Every compile command takes -ffp-contract=off last and no option that lets the compiler
# reorder or fuse floating-point operations.
compile_flags() {  # build dir
  local db=$1/compile_commands.json count=0 bad=0 command last
  if [ ! -f "$db" ]; then
    fail "$db is missing"
    return
  fi
  while IFS= read -r command; do
    count=$((count + 1))
    last=$(grep -oE -- '-ffp-contract=[a-z]+' <<<"$command" | tail -n 1 || true)
    if [ "$last" != -ffp-contract=off ] || grep -qE -- \
      ' -(Ofast|ffast-math|funsafe-math-optimizations|fassociative-math|freciprocal-math)[ "]' \
      <<<"$command"; then
      bad=$((bad + 1))
      [ "$bad" -le 5 ] &&
        echo "  ${last:-no -ffp-contract}: $(grep -oE -- '-o [^ ]+' <<<"$command")" >&2
    fi
  done < <(grep '"command":' "$db")
  if [ "$count" -eq 0 ]; then
    fail "$db lists no compile command"
  elif [ "$bad" -gt 0 ]; then
    fail "$bad of the $count compile commands of $1 allow contraction or fast-math (above)"
  else
    pass "all $count compile commands of $1 with -ffp-contract=off"
  fi
}

no_fused_instructions() {
  local program found
  for program in kalvo kalvo-decisions; do
    found=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$cross/$program" |
      grep -E $'\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\t' || true)
    if [ -n "$found" ]; then
      fail "the aarch64 $program holds $(grep -c . <<<"$found") fused multiply-add instructions:"
      head -n 5 <<<"$found" >&2
    else
      pass "no fused multiply-add instruction in the aarch64 $program"
    fi
  done
}

# Whether the tunable really selects other code: a few thousand values of exp, pow, cos and log,
# hashed bit by bit, with and without it. On a machine with FMA some of them differ in the last
# place; without FMA the plain path is the only one.
plain_math_in_force() {
  local dir
  dir=$(mktemp -d)
  cat >"$dir/probe.cpp" <<'EOF'
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
int main() {
  std::uint64_t hash = 1469598103934665603u;
  for (int i = 1; i <= 20000; ++i) {
    const double x = i * 0.000731;
    const double values[] = {std::exp(-x), std::pow(1.0 + x, 0.37), std::cos(3 * x), std::log(x)};
    for (const double v : values) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      hash = (hash ^ bits) * 1099511628211u;
    }
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(hash));
}
EOF
  g++ -O2 -ffp-contract=off -o "$dir/probe" "$dir/probe.cpp"
  local usual plain
  usual=$("$dir/probe")
  plain=$(GLIBC_TUNABLES=$plain_math "$dir/probe")
  rm -rf "$dir"
  if [ "$usual" != "$plain" ]; then
    pass "GLIBC_TUNABLES=$plain_math changes glibc's math results on this machine"
  elif grep -qw fma /proc/cpuinfo; then
    fail "GLIBC_TUNABLES=$plain_math no longer changes glibc's math on this FMA machine"
  else
    echo "platforms: this machine has no FMA: glibc's plain math path is its only one"
  fi
}

cross_build
compile_flags "$native"
compile_flags "$cross"
no_fused_instructions
reference=$baseline reference_name="the baseline"
chain "aarch64, 1 thread" "$cross" env KALVO_THREADS=1 "${qemu[@]}"
chain "aarch64, 2 threads" "$cross" env KALVO_THREADS=2 "${qemu[@]}"
plain_math_in_force
chain "$(uname -m), plain math, 1 thread" "$native" env GLIBC_TUNABLES=$plain_math KALVO_THREADS=1
chain "$(uname -m), plain math, 2 threads" "$native" env GLIBC_TUNABLES=$plain_math KALVO_THREADS=2

# The example genomic class: the same chain, every file of aarch64 and of the plain math path as
# the native programs with this machine's own math give it.
genome=$source_dir/examples/genomic/GENOME.TXT
reference=$(mktemp -d) reference_name="this machine's genomic chain"
if run_chain "$reference" "$native"; then
  chain "aarch64, genomic class" "$cross" env KALVO_THREADS=2 "${qemu[@]}"
  chain "$(uname -m), plain math, genomic class" "$native" env GLIBC_TUNABLES=$plain_math
else
  fail "the genomic chain failed on this machine (in $reference)"
fi
rm -rf "$reference"

echo "platform check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
