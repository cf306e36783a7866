#!/usr/bin/env bash
# Writes the stock class of the fuzz targets, tests/fuzz/class, and the seed-* inputs of their
# corpora, tests/fuzz/corpus/<target>/ (regression cases, the other files there, are kept).
#
# The class is the shipped example class cut down to 3 herds of 12 females and 10 AI sires, so
# that every state file is a few kilobytes and the fuzzer spends its time on the structure of a
# file rather than on its length. The stock class is what the second run reads: the state of
# the first run and the decisions of `kalvo-decisions best`. The seeds are the stock files, the
# same files one year later (the state after the second run), other decisions (random, cycle,
# a promotion) and the whole example PARAM.TXT.
#
# Usage: bash tools/fuzz_seeds.sh [BUILD_DIR] (default: build; needs kalvo and kalvo-decisions).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build}" && pwd)
root=$(pwd)
class=tests/fuzz/class
corpus=tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example PARAM.TXT cut down: line 29 herds, line 30 AI sires (and daughters for the flag),
# line 31 females per herd and young among them, one herd name per herd from line 38.
tr -d '\r' <examples/PARAM.TXT |
  awk 'NR == 29 { print " 3"; next }
       NR == 30 { print " 10 20"; next }
       NR == 31 { print " 12 4"; next }
       NR <= 40 { print }' |
  sed 's/$/\r/' >"$work/PARAM.TXT"

mkdir "$work/year1" "$work/year2"
cp "$work/PARAM.TXT" "$work/year1/"
(cd "$work/year1" && "$bin/kalvo" >/dev/null && "$bin/kalvo-decisions" best)
cp "$work/year1/"* "$work/year2/"
(cd "$work/year2" && "$bin/kalvo" >/dev/null)
for how in "random 7" "cycle"; do
  d="$work/${how%% *}"
  mkdir "$d" && cp "$work/year1/"* "$d/" && rm "$d/MATINGS.TXT" "$d/YEARLINGS.TXT"
  (cd "$d" && "$bin/kalvo-decisions" $how)
done

read_files=(PARAM.TXT RUN.SYS PEDIGREE.SYS SIMVAL.SYS SIRES.SYS DAMS.SYS EVOL.SYS EFFECTS.SYS
  CALVES.SYS RECORDS.SYS YEARLINGS.TXT MATINGS.TXT)
rm -rf "$class" && mkdir -p "$class"
for f in "${read_files[@]}"; do cp "$work/year1/$f" "$class/"; done

seed() {  # target, seed name, files joined by NUL bytes
  local target=$1 name=$2
  shift 2
  mkdir -p "$corpus/$target"
  local out="$corpus/$target/seed-$name" first=1
  : >"$out"
  for f in "$@"; do
    [ $first -eq 1 ] || printf '\0' >>"$out"
    cat "$f" >>"$out"
    first=0
  done
}
rm -f "$corpus"/*/seed-*
for year in year1 year2; do
  y="$work/$year"
  seed params "$year" "$y/PARAM.TXT"
  seed run_state "$year" "$y/RUN.SYS"
  seed animals "$year" "$y/PEDIGREE.SYS" "$y/SIMVAL.SYS"
  seed sire_dam_lists "$year" "$y/SIRES.SYS" "$y/DAMS.SYS"
  seed calves "$year" "$y/CALVES.SYS"
  seed records "$year" "$y/RECORDS.SYS"
  seed effects "$year" "$y/EFFECTS.SYS"
  seed trend_file "$year" "$y/EVOL.SYS"
done
seed params example examples/PARAM.TXT
seed matings best "$work/year1/MATINGS.TXT"
seed matings random "$work/random/MATINGS.TXT"
seed matings cycle "$work/cycle/MATINGS.TXT"
seed yearlings none "$work/year1/YEARLINGS.TXT"
# A promotion of the first yearling bull of SIRES.SYS, in the layout "(3I10)" of the decision
# program, and the end line.
tr -d '\r' <"$work/year1/SIRES.SYS" |
  awk '$1 != 0 { printf "%10d%10d%10d\r\n%10d%10d%10d\r\n", $1, $2, 200001, 0, 0, 0; exit }' \
    >"$work/promotion.txt"
seed yearlings promotion "$work/promotion.txt"
# GENOME.SYS of the same class made genomic (a chip of 200 SNPs on 3 chromosomes, 20 QTL, a
# historical population of 20 over 10 generations), without its last four bytes: the checksum,
# which the target appends.
mkdir "$work/genomic" && cp "$work/PARAM.TXT" "$work/genomic/"
printf '200\r\n20 0.8\r\n20 10\r\n3\r\n1.0\r\n0.5\r\n1.5\r\n' >"$work/genomic/GENOME.TXT"
(cd "$work/genomic" && "$bin/kalvo" >/dev/null)
head -c -4 "$work/genomic/GENOME.SYS" >"$work/genome.bin"
seed genome_file year1 "$work/genome.bin"
seed freeform param "$work/year1/PARAM.TXT"
seed freeform sires "$work/year1/SIRES.SYS"
seed freeform effects "$work/year1/EFFECTS.SYS"
seed freeform matings "$work/year1/MATINGS.TXT"
du -sh "$class" "$corpus"
