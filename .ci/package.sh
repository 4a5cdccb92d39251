#!/usr/bin/env bash
# CI step: builds the Debian package from the release preset's Release build
# (build-release, binaries stripped), checks it with lintian, unpacks it into
# a scratch root (dpkg -x) and runs the packaged trkfetch from there.
#
#   bash .ci/package.sh
#
# Exits non-zero on any failure, and on any lintian error but the one the
# default maintainer causes: its address is empty, which lintian reports for
# the Maintainer field and for the changelog's signature line (set
# TRK_PACKAGE_MAINTAINER to "Name <address>" to be rid of it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release

cmake --preset release -DTRK_WERROR=ON
cmake --build --preset release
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

changelog=$(zcat "$root/usr/share/doc/trktools/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>"$root.err") || true
[ ! -s "$root.err" ] || fail "changelog.gz: $(cat "$root.err")"
rm -f "$root.err"
[ "$changelog" = "$version" ] || fail "changelog version $changelog, project $version"

if ! command -v lintian >/dev/null; then
  fail "no lintian (Debian package lintian)"
else
  echo "lintian $deb:"
  report=$(lintian "$deb" 2>&1) || true
  echo "$report"
  maintainer=$(sed -n 's/^TRK_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
  allowed=
  if [ "$maintainer" = "the trktools authors <>" ]; then
    allowed='^E: trktools: (malformed-contact Maintainer|bogus-mail-host-in-debian-changelog) the trktools authors <>'
  fi
  errors=$(grep '^E: ' <<<"$report" | { [ -n "$allowed" ] && grep -Ev "$allowed" || cat; } || true)
  [ -z "$errors" ] || fail "lintian errors:"$'\n'"$errors"
fi

for f in usr/share/doc/trktools/copyright usr/share/doc/trktools/changelog.gz usr/bin/trkfetch usr/bin/portwatch usr/bin/trksim \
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
