# Cross build for 32-bit ARM: Debian's armhf, ARMv7 with hardware floating
# point (a Raspberry Pi 2 or later running a 32-bit system), with Debian's
# cross compiler; the tests run under qemu-arm.
#
#   cmake --preset armhf && cmake --build --preset armhf && ctest --preset armhf
#
# `.ci/cross.sh armhf` builds and runs the whole suite this way; the
# release-armhf preset builds the Debian package (`.ci/package.sh armhf`).
# `bash .ci/packages.sh --cross` installs what they need.
set(TRK_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TRK_DEBIAN_ARCH armhf)
# GCC notes, at every std::sort and the like, that parameter passing on ARM
# changed in GCC 7.1: that matters only when linking with code built by an
# older GCC, and nothing here is.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
