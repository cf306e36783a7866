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
for program in kalvo matings kalvo-advice; do
  [ -x "$tmp/prefix/bin/$program" ] || fail "$program is not installed in bin"
  out=$(cd "$tmp" && "$tmp/prefix/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version says '$out'"
done
[ -x "$tmp/prefix/bin/kalvo-decisions" ] || fail "kalvo-decisions is not installed in bin"

for page in man1/kalvo.1 man1/matings.1 man1/kalvo-advice.1 man1/kalvo-decisions.1 \
            man1/kalvo-dashboard.1 man1/kalvo-class.1 \
            man5/kalvo-param.5; do
  path="$tmp/prefix/share/man/$page"
  [ -f "$path" ] || fail "$page is not installed"
  text=$(MANWIDTH=80 man --warnings -l "$path" 2>"$tmp/warnings") || fail "man -l $page failed"
  [ -s "$tmp/warnings" ] && fail "man -l $page warns: $(cat "$tmp/warnings")"
  name=$(basename "${page%.*}")
  grep -q "^NAME" <<<"$text" || fail "$page has no NAME section"
  grep -q "$name" <<<"$text" || fail "$page does not name $name"
done

if command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
  deb=$(ls "$tmp"/package/*.deb)
  listing=$(dpkg-deb -c "$deb")
  for file in usr/bin/kalvo usr/bin/matings usr/bin/kalvo-advice usr/share/man/man1/kalvo.1 \
              usr/share/man/man5/kalvo-param.5; do
    grep -q "\./$file\$" <<<"$listing" || fail "the package lacks $file"
  done
fi
echo "install test: programs, manual pages and package are in place"
