#!/usr/bin/env bash
# Everything CI runs (.ci/run): builds everything with warnings as errors, the benchmarks
# included (built, so that they keep up with the code, but not run), checks the formatting and
# runs every test (build/); then the platform check (tools/platforms.sh: the stored baseline's
# years built for aarch64 and run under qemu-user, and run here with glibc's math without FMA,
# byte for byte); then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (tools/sanitize.sh, build-sanitize/); then every fuzz target for
# KALVO_FUZZ_SECONDS seconds, default 30 (tools/fuzz.sh; 0 leaves the fuzzing out). The time of
# each part is printed when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

timed() {  # label, command...
  local label=$1
  shift
  local TIMEFORMAT="test.sh: $label took %0R s (CPU %0U s user, %0S s system)"
  time "$@"
}

plain_build_and_tests() {
  local files
  files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
  if ! clang-format --dry-run --Werror $files; then
    echo "formatting: run clang-format -i on the files above" >&2
    return 1
  fi
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVO_WERROR=ON -DBUILD_TESTING=ON \
    -DKALVO_BENCH=ON >/dev/null
  cmake --build build -j"$(nproc)"
  ctest --test-dir build --output-on-failure -j"$(nproc)"
}

timed "build and tests" plain_build_and_tests
timed "platform check" bash tools/platforms.sh build
timed "sanitizer build and tests" bash tools/sanitize.sh
timed "fuzzing" bash tools/fuzz.sh
