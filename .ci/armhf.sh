#!/usr/bin/env bash
# 32-bit ARM: cross-build the tools, the simulator and the tests for armhf
# with Debian's cross compiler (cmake/armhf.cmake) and run the whole suite
# under user-mode QEMU, the end-to-end tests included: the harness starts the
# tools and the simulator through the emulator too. This is where 32-bit
# time_t would show (log file times after 2038).
#
#   .ci/armhf.sh [build-dir]       default build-armhf
#
# Needs g++-arm-linux-gnueabihf, qemu-user-static and libgtest-dev (for the
# GoogleTest sources); .ci/run installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-armhf}

cmake -B "$build" --toolchain cmake/armhf.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRK_WERROR=ON -DTRK_BENCH=OFF
cmake --build "$build" --parallel 8
# Under emulation a test takes longer than natively; the tools' own time
# limits stay as they are, so the runs go in parallel.
ctest --test-dir "$build" --output-on-failure -j 16 --timeout 240
