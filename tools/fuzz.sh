#!/usr/bin/env bash
# Runs every fuzz target of tests/fuzz for a while from its corpus: the readers of a class
# directory (the free-form reader, PARAM.TXT, each state file, the decision files) under
# libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, in the build of
# tools/sanitize.sh (build-sanitize/; the targets are built here when needed).
#
# Usage: bash tools/fuzz.sh [TARGET...]   (default: every target; names as in tests/fuzz/corpus)
#   KALVO_FUZZ_SECONDS   time per target, default 30 (0: no fuzzing)
#   KALVO_FUZZ_TIMEOUT   seconds one input may take before it counts as a hang, default 10
# New inputs found go to a scratch corpus and are dropped; a crash, a sanitizer report, a leak
# or a hang fails the script and leaves the input under build-sanitize/fuzz-findings/: put it
# into tests/fuzz/corpus/<target>/ as a regression case (CTest replays it from then on).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${KALVO_FUZZ_SECONDS:-30}
timeout=${KALVO_FUZZ_TIMEOUT:-10}
if [ "$seconds" -le 0 ]; then
  echo "fuzz: KALVO_FUZZ_SECONDS=$seconds, nothing to run"
  exit 0
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
bash tools/sanitize.sh --configure
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
findings=build-sanitize/fuzz-findings
mkdir -p "$findings"
if ! cmake --build build-sanitize -j"$(nproc)" --target "${targets[@]/#/fuzz_}" \
  >"$findings/build.log" 2>&1; then
  cat "$findings/build.log"
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for t in "${targets[@]}"; do
  mkdir "$scratch/$t"
  log="$findings/$t.log"
  start=$SECONDS
  if build-sanitize/fuzz_"$t" -max_total_time="$seconds" -timeout="$timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
    "$scratch/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz $t: $((SECONDS - start)) s, $execs inputs, $cov, nothing found"
  else
    echo "fuzz $t: FOUND A FAULT after $((SECONDS - start)) s (log: $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|timeout' "$log" | head -n 20
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found by ${failed[*]}; the inputs are in $findings" >&2
  exit 1
fi
