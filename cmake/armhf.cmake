# Cross build for 32-bit ARM: Debian's armhf, ARMv7 with hardware floating
# point (a Raspberry Pi 2 or later running a 32-bit system), with Debian's
# cross compiler; the tests run under qemu-arm.
#
#   cmake -B build-armhf --toolchain cmake/armhf.cmake
#
# Needs g++-arm-linux-gnueabihf and qemu-user-static; `.ci/cross.sh armhf`
# builds and runs the whole suite this way, `.ci/package.sh armhf` builds the
# Debian package.
set(TRK_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TRK_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
