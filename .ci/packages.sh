#!/usr/bin/env bash
# The Debian packages the project needs, in one list, and their installation.
#
#   bash .ci/packages.sh        what building and testing need (the README's commands)
#   bash .ci/packages.sh --ci   that and what CI needs on top (.ci/run)
#
# Installs whatever is missing, running apt-get update first only then; when
# nothing is missing it does nothing, so it is harmless to repeat. Installing
# needs root: any other user is told what to install. Exits non-zero when a
# package needed to build (or, with --ci, any package) is still missing; a
# package that only some tests need lets it go on, and CTest then reports
# those tests as skipped, with the reason.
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
)
# What CI needs on top:
ci=(
  clang               # the clang preset, the fuzz targets
  libclang-rt-14-dev  # clang's sanitizer and fuzzer runtimes
  clang-tidy          # the static checks
  cppcheck
  clang-format
  dpkg-dev            # the Debian package
  file
  lintian
  g++-arm-linux-gnueabihf  # the armhf and arm64 cross builds and packages, their
  g++-aarch64-linux-gnu    # suites run under user-mode QEMU (GoogleTest is built
  qemu-user-static         # there from libgtest-dev's sources)
)

case ${1:-} in
  "") wanted=("${build[@]}" "${tests[@]}"); required=("${build[@]}") ;;
  --ci) wanted=("${build[@]}" "${tests[@]}" "${ci[@]}"); required=("${wanted[@]}") ;;
  *) echo "usage: bash .ci/packages.sh [--ci]" >&2; exit 2 ;;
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

mapfile -t missing < <(missing_of "${wanted[@]}")
if ((${#missing[@]} > 0)); then
  if ((EUID == 0)); then
    echo "packages.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || true
    apt-get install -y -q --no-install-recommends "${missing[@]}" || true
  else
    echo "packages.sh: missing Debian packages: ${missing[*]}" >&2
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
