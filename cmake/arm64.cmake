# Cross build for 64-bit ARM: Debian's arm64, ARMv8-A (a Raspberry Pi 3 or
# later, or a Pi Zero 2, running a 64-bit system), with Debian's cross
# compiler; the tests run under qemu-aarch64.
#
#   cmake --preset arm64 && cmake --build --preset arm64 && ctest --preset arm64
#
# `.ci/cross.sh arm64` builds and runs the whole suite this way; the
# release-arm64 preset builds the Debian package (`.ci/package.sh arm64`).
# `bash .ci/packages.sh --cross` installs what they need.
set(TRK_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TRK_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
