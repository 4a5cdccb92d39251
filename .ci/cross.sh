#!/usr/bin/env bash
# ARM: cross-build the tools, the simulator and the tests for ARCH with
# Debian's cross compiler (cmake/ARCH.cmake) and run the whole suite under
# user-mode QEMU, the end-to-end tests included: the harness starts the tools
# and the simulator through the emulator too. armhf is where 32-bit time_t
# would show (log file times after 2038); arm64 is what most Raspberry Pis
# run now.
#
#   .ci/cross.sh ARCH [build-dir]    ARCH armhf or arm64; default build-ARCH
#
# Needs the cross compiler (g++-arm-linux-gnueabihf, g++-aarch64-linux-gnu),
# qemu-user-static and libgtest-dev (for the GoogleTest sources);
# `bash .ci/packages.sh --cross` installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
  armhf | arm64) ;;
  *) echo "usage: .ci/cross.sh armhf|arm64 [build-dir]" >&2; exit 2 ;;
esac
build=${2:-build-$arch}

cmake -B "$build" --toolchain "cmake/$arch.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRK_WERROR=ON -DTRK_BENCH=OFF
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}"
# Under emulation a test takes longer than natively; the tools' own time
# limits stay as they are, so the runs go in parallel.
ctest --test-dir "$build" --output-on-failure -j 16 --timeout 240
