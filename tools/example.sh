#!/usr/bin/env bash
# Builds kalvo and simulates the shipped example class in a fresh working directory: five years
# of the classic class in run/, or with --genomic ten years of the example genomic class
# (examples/genomic/GENOME.TXT beside the same PARAM.TXT) in run-genomic/. The first run builds
# the herds; before each later run, kalvo-decisions writes the decision files that mate every cow
# and heifer to an AI sire (the student's part, which `matings` does in a dialogue).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=run
years=5
if [ "${1:-}" = --genomic ]; then
  dir=run-genomic
  years=10
elif [ $# -gt 0 ]; then
  echo "usage: bash tools/example.sh [--genomic]" >&2
  exit 2
fi
bash tools/setup.sh build
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-example -j"$(nproc)" --target kalvo matings kalvo-decisions kalvo-advice >/dev/null
rm -rf "$dir" && mkdir "$dir" && cp examples/PARAM.TXT "$dir/"
[ "$dir" = run-genomic ] && cp examples/genomic/GENOME.TXT "$dir/"
cd "$dir"
for ((year = 1; year <= years; ++year)); do
  if [ "$year" -gt 1 ]; then ../build-example/kalvo-decisions best; fi
  ../build-example/kalvo >kalvo.log
  printf 'year %d: %d console lines, herd report h001yr%02d.txt\n' "$year" "$(grep -c . kalvo.log)" "$year"
done
rm kalvo.log
last=$(printf '%02d' "$years")
echo
echo "Outputs are in $(pwd): herd reports h001yr01.txt .. h001yr$last.txt, sires reports"
echo "Sires01.txt .. Sires$last.txt, the genetic trend EVOL.SYS, the exports COWS.CSV and"
echo "CENSUS.SYS, and the saved state (*.SYS). The first screen of the last herd report:"
echo
head -n 40 "h001yr$last.txt" | cut -c1-140
