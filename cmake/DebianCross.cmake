# What the cross toolchain files share (cmake/armhf.cmake, cmake/arm64.cmake):
# Debian's cross compiler for a target, with headers and libraries from its
# cross packages only, the tests run under user-mode QEMU, and the Debian
# architecture that the package is marked with. The including file sets
#   TRK_CROSS_TRIPLET       the GNU triplet: the compiler's prefix, the
#                           folder /usr/TRIPLET of the cross libraries, and
#                           /usr/lib/TRIPLET, where Debian's multiarch
#                           packages put the target's libraries
#   CMAKE_SYSTEM_PROCESSOR  as QEMU names the processor (qemu-PROCESSOR)
#   TRK_DEBIAN_ARCH         the Debian architecture (Packaging.cmake)
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TRK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRK_CROSS_TRIPLET}-g++)
# CMake finds the binary tools by the compiler's prefix: the package's files
# are stripped with ${TRK_CROSS_TRIPLET}-strip, which knows the target's ELF.

# Libraries and headers come from the cross packages only, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TRK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and gtest_discover_tests run the test programs through this, and the
# end-to-end harness starts the tools through it too, with execv: hence a
# full path. The programs run with the cross libraries they were linked with:
# -L makes /usr/TRIPLET the root for the loader, and LD_LIBRARY_PATH sends it
# to that root's libraries before the host's /etc/ld.so.cache, which lists
# the target's multiarch libraries too once they are installed (for the
# package's Depends): a libc of another build than the loader, and a crash.
# .ci/package.sh runs the packaged tools with the emulator alone, against
# those multiarch libraries.
find_program(TRK_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}-static qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRK_QEMU} -L /usr/${TRK_CROSS_TRIPLET} -E
                                  LD_LIBRARY_PATH=/usr/${TRK_CROSS_TRIPLET}/lib)

# No benchmarks: Google Benchmark is there for the host only.
set(TRK_BENCH OFF CACHE BOOL "Build the benchmarks")

# GoogleTest from the sources that Debian's libgtest-dev ships, built with
# this compiler.
set(TRK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built with the project")
