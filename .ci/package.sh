#!/usr/bin/env bash
# CI step: builds the Debian package in BUILD_DIR, unpacks it into a scratch
# root (dpkg -x) and runs the packaged trkfetch from there.
#
#   bash .ci/package.sh BUILD_DIR
#
# BUILD_DIR is configured as a release build without tests if it is not a
# build folder yet. Exits non-zero on any failure.
set -euo pipefail
build=${1:?usage: .ci/package.sh BUILD_DIR}
cd "$(dirname "$0")/.."

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRK_WERROR=ON -DTRK_TESTS=OFF -DTRK_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/trktools_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/trktools_*.deb)
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends lacks libc6 (dpkg-shlibdeps not run?): $depends"

for f in usr/bin/trkfetch usr/bin/portwatch usr/bin/trksim \
         usr/share/man/man1/trkfetch.1.gz usr/share/man/man1/portwatch.1.gz usr/share/man/man1/trksim.1.gz \
         usr/share/bash-completion/completions/trkfetch usr/share/bash-completion/completions/portwatch \
         usr/share/bash-completion/completions/trksim \
         usr/bin/trksync usr/share/man/man1/trksync.1.gz usr/share/bash-completion/completions/trksync; do
  [ -e "$root/$f" ] || fail "package lacks /$f"
done

trkfetch=$root/usr/bin/trkfetch
expected="Usage: $trkfetch [options] <serial-port:baudrate>
Options: -h                this help
         -l                only list the log files stored in the VYR-Tracker
         -f<UTC-hex-time>  download the selected file: use the UTC time"
status=0
usage=$("$trkfetch" -h) || status=$?
[ "$status" = 0 ] || fail "packaged trkfetch -h exited with status $status"
[ "$usage" = "$expected" ] || fail "packaged trkfetch -h printed:"$'\n'"$usage"

status=0
sync_usage=$("$root/usr/bin/trksync" -h) || status=$?
[ "$status" = 0 ] && [[ $sync_usage == "Usage: trksync [options] <serial-port:baudrate> DIR"* ]] ||
  fail "packaged trksync -h exited with status $status and printed:"$'\n'"$sync_usage"

if [ "$failed" = 0 ]; then
  echo "Package $deb: Depends: $depends"
  dpkg-deb -c "$deb"
  echo "packaged trkfetch -h: usage text as expected"
fi
exit "$failed"
