#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian packages).
# Usage: bash tools/setup.sh [build]   (build: only what building and running the programs need,
# as tools/example.sh asks; without it also what the tests need)
set -euo pipefail
need=()
# Building and running: the compiler, zlib (the file layer's CRC-32), the dashboard's JSON and
# charting library, the mating plan's network simplex (LEMON), the course server's HTTP,
# database and password-hashing libraries, and GNU parallel for kalvo-class.
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/share/javascript/d3/d3.min.js ] || need+=(libjs-d3)
[ -f /usr/include/lemon/network_simplex.h ] || need+=(liblemon-dev)
[ -f /usr/include/microhttpd.h ] || need+=(libmicrohttpd-dev)
[ -f /usr/include/sodium.h ] || need+=(libsodium-dev)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
command -v parallel >/dev/null || need+=(parallel)
# A course's time zones (kalvo-server new --time-zone), and man to read the installed pages.
[ -f /usr/share/zoneinfo/Europe/Helsinki ] || need+=(tzdata)
command -v man >/dev/null || need+=(man-db)
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ "${1:-}" = build ]; then
  if [ ${#need[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
  fi
  exit 0
fi
# Testing: the formatting check, the console tests' terminal, GoogleTest, Google Benchmark (the
# benchmarks are built with the tests), and a browser with PNG decoding for the dashboard's page
# test.
command -v clang-format >/dev/null || need+=(clang-format)
command -v script >/dev/null || need+=(bsdutils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -x /usr/bin/time ] || need+=(time)  # the chain benchmark takes a run's peak memory from it
command -v chromium >/dev/null || need+=(chromium)
# The course page's test clicks through it with chromium-driver from Debian's Python.
[ -x /usr/bin/chromedriver ] || need+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
# The course server's tests drive it from Python (its browser test with the chromium-driver and
# python3-selenium above).
command -v python3 >/dev/null || need+=(python3)
# The cluster tests: a one-node Slurm cluster (slurmctld and slurmd bring munge and Slurm's
# clients) and an sshd on loopback, daemons that each test starts on its own ports and stops.
# Without Slurm's recommended plugins and their development files, which the tests do not use.
cluster=()
[ -x /usr/sbin/slurmctld ] || cluster+=(slurmctld)
[ -x /usr/sbin/slurmd ] || cluster+=(slurmd)
[ -x /usr/sbin/sshd ] || cluster+=(openssh-server)
# The sanitizer build and the fuzz targets: clang 14 with its runtime libraries (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer).
command -v clang++-14 >/dev/null || need+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
# The platform check (tools/platforms.sh): Debian's cross compiler for aarch64, and qemu-user to
# run what it builds. apt must know arm64 packages for the check to fetch zlib1g-dev:arm64, which
# it unpacks into its own build directory: nothing of arm64 is installed.
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
update=0
if [ "$(dpkg --print-architecture)" != arm64 ] &&
  ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  update=1
fi
if [ ${#need[@]} -gt 0 ] || [ ${#cluster[@]} -gt 0 ] || [ $update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
if [ ${#cluster[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${cluster[@]}"
fi
