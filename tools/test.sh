#!/usr/bin/env bash
# Builds everything with warnings as errors, checks the formatting, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror $files; then
  echo "formatting: run clang-format -i on the files above" >&2
  exit 1
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVO_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
