#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian packages).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v clang-format >/dev/null || need+=(clang-format)
command -v script >/dev/null || need+=(bsdutils)
command -v man >/dev/null || need+=(man-db)  # the install test reads every manual page
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
# The instructor's tools: JSON, the charting library inlined into the dashboard, GNU parallel for
# kalvo-class, and a browser and PNG decoding for the dashboard's page test.
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/share/javascript/d3/d3.min.js ] || need+=(libjs-d3)
command -v parallel >/dev/null || need+=(parallel)
[ -x /usr/bin/time ] || need+=(time)  # the chain benchmark takes a run's peak memory from it
command -v chromium >/dev/null || need+=(chromium)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
# The course server: its HTTP, database and password-hashing libraries, and the headless
# browser and its driver for the server's browser test (Python 3 runs the server tests).
[ -f /usr/include/microhttpd.h ] || need+=(libmicrohttpd-dev)
[ -f /usr/include/sodium.h ] || need+=(libsodium-dev)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
command -v python3 >/dev/null || need+=(python3)
command -v chromedriver >/dev/null || need+=(chromium-driver)
python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
# The sanitizer build and the fuzz targets: clang 14 with its runtime libraries (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer).
command -v clang++-14 >/dev/null || need+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
