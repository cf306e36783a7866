#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and uses it from there: every program
# answers --version from the prefix's bin, every manual page reads with `man -l` without a
# warning, and CPack makes a Debian package that holds the same files.
# Usage: bash tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for program in kalvo matings kalvo-advice kalvo-server; do
  [ -x "$tmp/prefix/bin/$program" ] || fail "$program is not installed in bin"
  out=$(cd "$tmp" && "$tmp/prefix/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version says '$out'"
done
[ -x "$tmp/prefix/bin/kalvo-decisions" ] || fail "kalvo-decisions is not installed in bin"

# Every program of bin has its manual page, and kalvo(1) refers to each.
pages=(man5/kalvo-param.5 man5/kalvo-genome.5)
for path in "$tmp"/prefix/bin/*; do
  program=$(basename "$path")
  pages+=("man1/$program.1")
  [ "$program" = kalvo ] && continue
  MANWIDTH=200 man -l "$tmp/prefix/share/man/man1/kalvo.1" 2>/dev/null | grep -q "$program(1)" ||
    fail "kalvo(1) does not refer to $program(1)"
done
for page in "${pages[@]}"; do
  path="$tmp/prefix/share/man/$page"
  [ -f "$path" ] || fail "$page is not installed"
  text=$(MANWIDTH=80 man --warnings -l "$path" 2>"$tmp/warnings") || fail "man -l $page failed"
  [ -s "$tmp/warnings" ] && fail "man -l $page warns: $(cat "$tmp/warnings")"
  name=$(basename "${page%.*}")
  grep -q "^NAME" <<<"$text" || fail "$page has no NAME section"
  grep -q "$name" <<<"$text" || fail "$page does not name $name"
done

# The example class is installed, and kalvo-class new takes it when no PARAM.TXT is given.
example="$tmp/prefix/share/doc/kalvo/examples/PARAM.TXT"
[ -f "$example" ] || fail "the example PARAM.TXT is not installed under share/doc/kalvo/examples"
cmp -s "$example" "$build/../examples/PARAM.TXT" 2>/dev/null ||
  cmp -s "$example" "$(dirname "$0")/../../examples/PARAM.TXT" ||
  fail "the installed example PARAM.TXT differs from examples/PARAM.TXT"
(cd "$tmp" && "$tmp/prefix/bin/kalvo-class" new class --students 1 >/dev/null) ||
  fail "kalvo-class new without --from failed"
cmp -s "$tmp/class/student01/PARAM.TXT" "$example" ||
  fail "kalvo-class new without --from did not take the installed example"

if command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
  deb=$(ls "$tmp"/package/*.deb)
  listing=$(dpkg-deb -c "$deb")
  for file in usr/bin/kalvo usr/bin/matings usr/bin/kalvo-advice usr/bin/kalvo-class \
              usr/share/man/man1/kalvo.1 usr/share/man/man1/kalvo-class.1 \
              usr/share/man/man1/kalvo-dashboard.1 usr/share/man/man5/kalvo-param.5 \
              usr/share/man/man5/kalvo-genome.5 usr/share/doc/kalvo/examples/PARAM.TXT \
              usr/share/doc/kalvo/examples/genomic/GENOME.TXT; do
    grep -q "\./$file\$" <<<"$listing" || fail "the package lacks $file"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ $recommends == *parallel* ]] || fail "the package does not recommend parallel ('$recommends')"
fi
echo "install test: programs, manual pages and package are in place"
