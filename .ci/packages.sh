#!/usr/bin/env bash
# The Debian packages the project needs, in one list, and their installation.
#
#   bash .ci/packages.sh          what building and testing need (the README's commands)
#   bash .ci/packages.sh --cross  that and what the ARM cross builds and their
#                                 packages need (.ci/cross.sh, .ci/package.sh ARCH)
#   bash .ci/packages.sh --ci     all of that and what CI needs on top (.ci/run)
#
# Without an option, TRK_PACKAGES=--cross or TRK_PACKAGES=--ci in the
# environment stands for it: .ci/run sets TRK_PACKAGES=--ci, so that the
# README's test command, its first step, installs what CI needs, in the one
# run of this script.
#
# Installs whatever is missing, running apt-get update first only then (and
# dpkg --add-architecture for a package of another architecture); when
# nothing is missing it does nothing, so it is harmless to repeat. Installing
# needs root: any other user is told what to install. Exits non-zero when a
# package needed to build (with --cross, to cross-build too; with --ci, any
# package) is still missing; a package that only some tests need lets it go
# on, and CTest then reports those tests as skipped, with the reason.
set -euo pipefail

# One package a line, so that adding one is a one-line change.
# To build the tools and the tests:
build=(
  cmake
  g++
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
)
# Tools that some tests use; without them those tests are skipped:
tests=(
  man-db           # the manual pages
  groff-base       # the manual pages
  bash-completion  # the completion as its loader finds it
  librsvg2-bin     # rsvg-convert: the fix picture rendered to PNG
  netpbm           # pngtopnm: that PNG as PPM, whose pixels the test reads
  rclone           # the ship to a store: its own servers (serve sftp) stand for the store
)
# What CI needs on top:
ci=(
  clang               # the clang preset, the fuzz targets
  libclang-rt-14-dev  # clang's sanitizer and fuzzer runtimes
  clang-tidy          # the static checks
  cppcheck
  clang-format
  lintian             # the Debian packages
  systemd             # systemd-analyze for .ci/unit.sh, and the systemd that tests/systemd/boot_test.sh boots in namespaces
)
# What the ARM cross builds need on top of the build list: the suites run
# under user-mode QEMU (GoogleTest is built from libgtest-dev's sources), and
# the Debian packages take their dependencies from the board's own C++
# library and what it brings (libc6, libgcc-s1), installed beside the host's
# (Debian's multiarch).
cross=(
  g++-arm-linux-gnueabihf
  g++-aarch64-linux-gnu
  qemu-user-static
  dpkg-dev            # the Debian packages, the native one too
  file
  libstdc++6:armhf
  libstdc++6:arm64
)

case ${1:-${TRK_PACKAGES:-}} in
  "") wanted=("${build[@]}" "${tests[@]}"); required=("${build[@]}") ;;
  --cross) wanted=("${build[@]}" "${tests[@]}" "${cross[@]}"); required=("${build[@]}" "${cross[@]}") ;;
  --ci) wanted=("${build[@]}" "${tests[@]}" "${cross[@]}" "${ci[@]}"); required=("${wanted[@]}") ;;
  *) echo "usage: bash .ci/packages.sh [--cross | --ci]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "packages.sh: not a Debian system; the build needs: ${wanted[*]} (Debian's names)" >&2
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing_of() {
  local p
  for p in "$@"; do installed "$p" || echo "$p"; done
}

# The architectures of the missing packages that dpkg does not take yet.
architectures_of() {
  local p
  for p in "$@"; do
    [[ $p == *:* ]] || continue
    dpkg --print-foreign-architectures | grep -qx "${p#*:}" || echo "${p#*:}"
  done | sort -u
}

mapfile -t missing < <(missing_of "${wanted[@]}")
if ((${#missing[@]} > 0)); then
  mapfile -t architectures < <(architectures_of "${missing[@]}")
  if ((EUID == 0)); then
    for a in "${architectures[@]}"; do
      echo "packages.sh: dpkg --add-architecture $a"
      dpkg --add-architecture "$a"
    done
    echo "packages.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || true
    apt-get install -y -q --no-install-recommends "${missing[@]}" || true
  else
    echo "packages.sh: missing Debian packages: ${missing[*]}" >&2
    if ((${#architectures[@]} > 0)); then
      echo "packages.sh: first, as root:$(printf ' dpkg --add-architecture %s &&' "${architectures[@]}") apt-get update" >&2
    fi
    echo "packages.sh: install them as root: apt-get install ${missing[*]}" >&2
  fi
fi

mapfile -t lacking < <(missing_of "${required[@]}")
if ((${#lacking[@]} > 0)); then
  echo "packages.sh: cannot go on without ${lacking[*]}" >&2
  exit 1
fi
mapfile -t lacking < <(missing_of "${tests[@]}")
if ((${#lacking[@]} > 0)); then
  echo "packages.sh: without ${lacking[*]}, the tests that use them are skipped" >&2
fi
exit 0
