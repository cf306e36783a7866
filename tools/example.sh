#!/usr/bin/env bash
# Builds kalvo and runs the shipped example class in a fresh working directory, run/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kalvo >/dev/null
rm -rf run && mkdir run && cp examples/PARAM.TXT run/
(cd run && ../build/kalvo)
echo "Outputs are in $(pwd)/run"
