#!/usr/bin/env bash
# Builds kalvo and simulates five years of the shipped example class in a fresh working
# directory, run/: the first run builds the herds; before each later run, kalvo-decisions writes
# the decision files that mate every cow and heifer to an AI sire (the student's part, which
# `matings` does in a dialogue).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh build
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-example -j"$(nproc)" --target kalvo matings kalvo-decisions kalvo-advice >/dev/null
rm -rf run && mkdir run && cp examples/PARAM.TXT run/
cd run
for year in 1 2 3 4 5; do
  if [ "$year" -gt 1 ]; then ../build-example/kalvo-decisions best; fi
  ../build-example/kalvo >kalvo.log
  echo "year $year: $(grep -c . kalvo.log) console lines, herd report h001yr0$year.txt"
done
rm kalvo.log
echo
echo "Outputs are in $(pwd): herd reports h001yr01.txt .. h001yr05.txt, sires reports"
echo "Sires01.txt .. Sires05.txt, the genetic trend EVOL.SYS, the exports COWS.CSV and"
echo "CENSUS.SYS, and the saved state (*.SYS). The first screen of the last herd report:"
echo
head -n 40 h001yr05.txt | cut -c1-140
