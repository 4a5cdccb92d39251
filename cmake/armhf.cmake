# Cross build for 32-bit ARM (armhf: a Raspberry Pi running a 32-bit Debian)
# with Debian's cross compiler; the tests run under user-mode QEMU.
#
#   cmake -B build-armhf --toolchain cmake/armhf.cmake
#
# Needs g++-arm-linux-gnueabihf and qemu-user-static; .ci/armhf.sh builds
# and runs the whole suite this way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Libraries and headers come from the cross packages only, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the test programs through this, and the
# end-to-end harness starts the tools through it too, with execv: hence a
# full path.
find_program(TRK_QEMU_ARM NAMES qemu-arm-static qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRK_QEMU_ARM} -L /usr/arm-linux-gnueabihf)

# No benchmarks: Google Benchmark is there for the host only.
set(TRK_BENCH OFF CACHE BOOL "Build the benchmarks")

# GoogleTest from the sources that Debian's libgtest-dev ships, built with
# this compiler.
set(TRK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with the project")
