# Builds for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), whose
# libraries live in /usr/aarch64-linux-gnu. The programs run under qemu-user with that directory
# as their root: qemu-aarch64 -L /usr/aarch64-linux-gnu (tools/platforms.sh).
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DZLIB_INCLUDE_DIR=... -DZLIB_LIBRARY=.../libz.a
#
# zlib is not part of the cross toolchain: give its arm64 header and library as above (the
# platform check unpacks them from Debian's zlib1g-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
# Libraries only from the target's root; programs from the host. Headers and CMake packages may
# come from either: the header-only JSON library and d3 serve every architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
