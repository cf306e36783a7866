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
# The course page's test clicks through it with chromium-driver from Debian's Python.
[ -x /usr/bin/chromedriver ] || need+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
# The mating plan is a minimum-cost flow solved by LEMON's network simplex.
[ -f /usr/include/lemon/network_simplex.h ] || need+=(liblemon-dev)
# The sanitizer build and the fuzz targets: clang 14 with its runtime libraries (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer).
command -v clang++-14 >/dev/null || need+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
# The platform check (tools/platforms.sh): Debian's cross compiler for aarch64, and qemu-user to
# run what it builds. apt must know arm64 packages for the check to fetch zlib1g-dev:arm64, which
# it unpacks into its own build directory: nothing of arm64 is installed.
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
update=0
if [ "$(dpkg --print-architecture)" != arm64 ] &&
  ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  update=1
fi
if [ ${#need[@]} -gt 0 ] || [ $update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
