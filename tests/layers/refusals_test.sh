#!/usr/bin/env bash
# layers_test.sh fails on a small tree of sources whose every folder breaks the layers once: an
# include upwards, one sideways between dynamics and genetics, one from a test folder into the
# helpers of a folder beside it, and a folder the table does not place; and it names each. It
# also refuses a README whose table goes round.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/layers_test.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$(dirname "$check")/../../README.md" "$tree/"
put() {  # file, included header
  mkdir -p "$tree/$(dirname "$1")"
  printf '#pragma once\n#include "%s"\n' "$2" >"$tree/$1"
}
put simulator/herd/a.h simulator/report/reports.h
put simulator/genetics/b.h simulator/dynamics/base_herd.h
put tests/simulator/genetics/c.h tests/simulator/dynamics/fixture.h
put unplaced/d.h common/files.h
put simulator/report/e.h simulator/genetics/b.h  # allowed
if out=$(bash "$check" "$tree"); then
  echo "layers_test.sh passed a tree that breaks the layers" >&2
  exit 1
fi
want=(
  "simulator/herd/a.h:2 includes simulator/report/reports.h"
  "simulator/genetics/b.h:2 includes simulator/dynamics/base_herd.h"
  "tests/simulator/genetics/c.h:2 includes tests/simulator/dynamics/fixture.h"
  "unplaced is not placed in a layer"
)
for w in "${want[@]}"; do
  if ! grep -qF "$w" <<<"$out"; then
    echo "layers_test.sh did not report: $w" >&2
    echo "$out" >&2
    exit 1
  fi
done
if grep -qF "simulator/report/e.h" <<<"$out"; then
  echo "layers_test.sh refused an allowed include: $out" >&2
  exit 1
fi
# A table that goes round is refused too.
sed -i 's/^| `common` | |$/| `common` | `server` |/' "$tree/README.md"
if out=$(bash "$check" "$tree") || ! grep -qF "goes round" <<<"$out"; then
  echo "layers_test.sh took a table that goes round: $out" >&2
  exit 1
fi
echo "layers_test.sh refuses each break of the layers"
