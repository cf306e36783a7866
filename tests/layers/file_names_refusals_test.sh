#!/usr/bin/env bash
# file_names_test.py fails on a small tree whose sources spell file names in string literals:
# a message after a character literal of a quote, a path built from a literal and a raw string;
# and it names each. It lets pass what
# may name a file: comments, common/ and tests/, and a literal that only resembles a name.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/file_names_test.py
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() {  # file, text
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
}
put matings/a.cpp 'void f(char q = '"'"'"'"'"') { stop("cow 3 is not in DAMS.SYS"); }'
put server/b.h "// Reads course.db; a quote '\"' and then
auto db() { return root / \"course.db\"; }"
put bench/c.cpp 'const char* page = R"(<a>PLAN.CSV</a>)";'
put advice/d.cpp '// PARAM.TXT and "SIRES.SYS" in a comment
/* EVOL.SYS, "RUN.SYS" */ const char* x = "Sires05.txt"; char q = '"'"'"'"'"';'
put common/e.h 'inline constexpr const char* kRunFile = "RUN.SYS";'
put tests/f.cpp 'write_file(dir / "MATINGS.TXT", text);'
if out=$(python3 "$check" "$tree"); then
  echo "file_names_test.py passed a tree that spells file names" >&2
  exit 1
fi
want=(
  "matings/a.cpp:1 spells DAMS.SYS"
  "server/b.h:2 spells course.db"
  "bench/c.cpp:1 spells PLAN.CSV"
)
for w in "${want[@]}"; do
  if ! grep -qF "$w" <<<"$out"; then
    echo "file_names_test.py did not report: $w" >&2
    echo "$out" >&2
    exit 1
  fi
done
if grep -qE "advice/d.cpp|common/e.h|tests/f.cpp|server/b.h:1" <<<"$out"; then
  echo "file_names_test.py refused what may name a file: $out" >&2
  exit 1
fi
echo "file_names_test.py refuses each file name spelled in a string literal"
