#!/usr/bin/env bash
# Writes the stored baseline of the example class: three years simulated from
# examples/PARAM.TXT, with the decisions of kalvo-decisions (best sires before year 2, random
# sires with seed 7 before year 3). The files are kept under tests/integration/baseline/example
# with kalvo's console output of each year; tests/integration/baseline_test.cpp runs the same
# chain and compares every file byte for byte.
#
# Renew it only when a change of output is intended, and review `git diff` of the baseline
# before committing it. Usage: bash tools/renew_baseline.sh [BUILD_DIR] (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build}" && pwd)
out=tests/integration/baseline/example
rm -rf "$out" && mkdir -p "$out"
cp examples/PARAM.TXT "$out/"
cd "$out"
"$bin/kalvo" >console1.txt
"$bin/kalvo-decisions" best
"$bin/kalvo" >console2.txt
"$bin/kalvo-decisions" random 7
"$bin/kalvo" >console3.txt
rm -f .kalvo-lock  # the directory lock is no output
ls
# The lock file that every run leaves is no part of the baseline.
rm -f .kalvo-lock
