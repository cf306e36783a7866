#!/usr/bin/env bash
# Everything CI runs (.ci/run): builds everything with warnings as errors, checks the formatting
# and runs every test (build/); then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (tools/sanitize.sh, build-sanitize/); then every fuzz target for
# KALVO_FUZZ_SECONDS seconds, default 30 (tools/fuzz.sh; 0 leaves the fuzzing out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
start=$SECONDS
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror $files; then
  echo "formatting: run clang-format -i on the files above" >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVO_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
echo "test.sh: build and tests $((SECONDS - start)) s"

start=$SECONDS
bash tools/sanitize.sh
echo "test.sh: sanitizer build and tests $((SECONDS - start)) s"

if [ "${KALVO_FUZZ_SECONDS:-30}" != 0 ]; then
  start=$SECONDS
  bash tools/fuzz.sh
  echo "test.sh: fuzzing $((SECONDS - start)) s"
fi
