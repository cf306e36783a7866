#!/usr/bin/env bash
# The layers of the tree: each folder includes only its own headers and those of the folders
# below it, so that nothing low depends on what stands above it. A test folder stands on the
# layer of the folder it tests and may also use the test helpers of the folders below and
# tests/support. Every include that reaches up or sideways is printed, and the test fails; so
# does a folder of sources that the table below does not place.
# Usage: layers_test.sh [TREE] (default: the tree this script is in).
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# The folders each folder stands on directly; "top": on every folder, the test folders too.
declare -A under=(
  [common]=""
  [simulator/random]="common"
  [simulator/setup]="simulator/random"
  [simulator/genome]="simulator/setup"
  [simulator/herd]="simulator/genome"
  [simulator/dynamics]="simulator/herd"
  [simulator/genetics]="simulator/herd"
  [simulator/report]="simulator/dynamics simulator/genetics"
  [simulator/run]="simulator/report"
  [matings]="advice"
  [advice]="simulator/genetics simulator/dynamics"
  [dashboard]="simulator/setup"
  [server]="advice dashboard decisions matings"
  [decisions]="common"
  [tools]="decisions"
  [tests/support]="common"
  [tests/shim]=""
  [tests/integration]="top"
  [tests/fuzz]="top"
  [bench]="top"
)

# A folder and everything below it, each between blanks.
reach() {
  local f=$1 g
  printf ' %s ' "$f"
  for g in ${under[$f]-}; do reach "$g"; done
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.cpp.in')
else
  # Outside a checkout: every source but those of build trees and hidden folders.
  mapfile -t files < <(find . -mindepth 1 \( -name 'build*' -o -name '.*' \) -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n')
fi

declare -A allowed
failed=0
for file in "${files[@]}"; do
  dir=${file%/*}
  [ -n "${allowed[$dir]+set}" ] && continue
  layer=$dir
  [[ $dir == tests/* && -z ${under[$dir]+set} ]] && layer=${dir#tests/}
  if [ -z "${under[$layer]+set}" ]; then
    echo "layers: $dir is not placed in a layer (tests/layers/layers_test.sh)"
    failed=1
    allowed[$dir]=" $dir "
  elif [ "${under[$layer]}" = top ]; then
    allowed[$dir]=top
  else
    allowed[$dir]=$(reach "$layer")
    # A test folder may also use the helpers of the test folders below it, and tests/support.
    if [[ $dir == tests/* ]]; then
      for f in ${allowed[$dir]}; do allowed[$dir]+=" tests/$f "; done
      allowed[$dir]+=" tests/support $dir "
    fi
  fi
done

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  include=${rest#*\"}
  include=${include%%\"*}
  dir=${file%/*}
  [[ $include == */* ]] || continue  # a header of the same folder, named without its path
  target=${include%/*}
  [ "${allowed[$dir]}" = top ] && continue
  if [[ ${allowed[$dir]} != *" $target "* ]]; then
    echo "layers: $file:$line includes $include, which $dir may not use"
    failed=1
  fi
done < <(grep -nH '^#include "' "${files[@]}")

[ "$failed" = 0 ] && echo "layers: every include stays within its layer"
exit "$failed"
