#!/usr/bin/env bash
# Builds every program and test with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/ and runs the whole test suite there: a read outside a buffer, a leak, an
# overflowing signed or float-to-int conversion fails the test that meets it. The same build
# holds the fuzz targets (tools/fuzz.sh): one build serves both, and the suite replays their
# corpora.
#
# -O1 keeps the build and the suite within CI's time; the sanitizers need no more.
# Usage: bash tools/sanitize.sh [--configure]   (--configure only configures build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKALVO_SANITIZE=ON -DKALVO_FUZZ=ON \
  -DBUILD_TESTING=ON >/dev/null
[ "${1:-}" = --configure ] && exit 0
cmake --build build-sanitize -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The cluster tests (Slurm, ssh) run the same scripts as the plain build; they are left out.
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" -LE cluster
