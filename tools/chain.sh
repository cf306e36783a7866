#!/usr/bin/env bash
# Simulates a chain of runs of one class with the programs of a build directory, keeping a copy
# of the working directory after every run, so that two builds can be compared byte for byte
# (`diff -r` of two chains) and each run's wall time and peak memory read off.
#
#   tools/chain.sh BUILD_DIR OUT_DIR YEARS [HERDS FEMALES YOUNG] [best|random|cycle]
#
# HERDS = 0 (the default) runs the shipped example class; otherwise the example's parameters
# with HERDS herds of FEMALES females, YOUNG of them young daughters. Before every later run
# kalvo-decisions (make_decisions in older builds) writes the decisions of the whole class.
# OUT_DIR/yearN holds the directory after run N with the console output (kalvo.log);
# OUT_DIR/times.txt each run's wall time in seconds, maximum resident set in kB and iterations.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
years="$3"
herds="${4:-0}"
females="${5:-100}"
young="${6:-20}"
choice="${7:-best}"

rm -rf "$out"
mkdir -p "$out/work"
out="$(cd "$out" && pwd)"
work="$out/work"
if [ "$herds" -eq 0 ]; then
  cp "$root/examples/PARAM.TXT" "$work/PARAM.TXT"
else
  # Lines 29 and 31 hold the number of herds and the females per herd; the herd names follow.
  {
    head -n 37 "$root/examples/PARAM.TXT" |
      awk -v h="$herds" -v f="$females" -v y="$young" '
        NR == 29 { printf "%12d\r\n", h; next }
        NR == 31 { printf "%10d%10d\r\n", f, y; next }
        { print }'
    for ((h = 1; h <= herds; ++h)); do printf '%-20s\r\n' "Herd $h"; done
  } >"$work/PARAM.TXT"
fi

decisions="$build/kalvo-decisions"
[ -x "$decisions" ] || decisions="$build/make_decisions"
: >"$out/times.txt"
cd "$work"
for ((year = 1; year <= years; ++year)); do
  if [ "$year" -gt 1 ]; then "$decisions" "$choice"; fi
  /usr/bin/time -f "%e %M" -o "$out/time.tmp" "$build/kalvo" >kalvo.log
  echo "year $year: $(cat "$out/time.tmp") iterations $(tail -n 1 kalvo.log | tr -d " \r")" >>"$out/times.txt"
  cp -r "$work" "$out/year$year"
done
rm -f "$out/time.tmp"
cat "$out/times.txt"
