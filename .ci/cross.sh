#!/usr/bin/env bash
# ARM: cross-build the tools, the simulator and the tests for ARCH with
# Debian's cross compiler and run the whole suite under user-mode QEMU, the
# end-to-end tests included: the harness starts the tools and the simulator
# through the emulator too. armhf is where 32-bit time_t would show (log file
# times after 2038); arm64 is what most Raspberry Pis run now. The build is
# the preset named ARCH (CMakePresets.json: cmake/ARCH.cmake, build-ARCH):
# the same three commands build and test it by hand. Its test preset allows
# 240 s a test: under emulation a test takes longer than natively, while the
# tools' own time limits stay as they are.
#
#   .ci/cross.sh ARCH    ARCH armhf or arm64
#
# Needs the cross compiler (g++-arm-linux-gnueabihf, g++-aarch64-linux-gnu),
# qemu-user-static and libgtest-dev (for the GoogleTest sources);
# `bash .ci/packages.sh --cross` installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
  armhf | arm64) ;;
  *) echo "usage: .ci/cross.sh armhf|arm64" >&2; exit 2 ;;
esac

cmake --preset "$arch" && cmake --build --preset "$arch" && ctest --preset "$arch"
