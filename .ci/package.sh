#!/usr/bin/env bash
# CI step: builds the Debian package from a Release build (binaries
# stripped), checks it with lintian and its fields and files against the
# build, unpacks it into a scratch root (dpkg -x) and runs the packaged
# trkfetch and trksync from there; checks that it holds exactly the files
# the install rules install, the systemd unit's among them, and that
# the one maintainer script, the postinst, only makes the unit's user. With
# ARCH, the package is cross-built for that ARM architecture (the
# release-ARCH preset, cmake/ARCH.cmake) and the packaged tools run under
# user-mode QEMU, with the board's own libraries, the multiarch packages its
# Depends was made from.
#
#   bash .ci/package.sh [armhf|arm64]    build-release, or build-release-ARCH
#
# Exits non-zero on any failure, and on any lintian error but the one the
# default maintainer causes: its address is empty, which lintian reports for
# the Maintainer field and for the changelog's signature line (set
# TRK_PACKAGE_MAINTAINER to "Name <address>" to be rid of it).
#
# The systemd unit brings one lintian warning, which stands:
# systemd-service-file-refers-to-unusual-wantedby-target %i.device.
# trksync@.service is WantedBy= its adapter's device unit on purpose: that is
# what makes an enabled instance start when its adapter is plugged in, and
# only then; a target such as multi-user.target would start it at boot
# whether the adapter is there or not.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  "") preset=release ;;
  armhf | arm64) preset=release-$1 ;;
  *) echo "usage: bash .ci/package.sh [armhf|arm64]" >&2; exit 2 ;;
esac
build=build-$preset

cmake --preset "$preset" -DTRK_WERROR=ON
cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}"
rm -f "$build"/trktools_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/trktools_*.deb)
deb=${debs[0]}
root=$(mktemp -d)
installed=$(mktemp -d)
trap 'rm -rf "$root" "$installed"' EXIT
dpkg -x "$deb" "$root"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cached CMAKE_PROJECT_VERSION)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $version"

# The architecture is the target's, in the field and in the file name.
arch=${1:-$(dpkg --print-architecture)}
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture), not $arch"
[ "$deb" = "$build/trktools_${version}_$arch.deb" ] || fail "package file $deb, not trktools_${version}_$arch.deb"

# Depends must be what a board of that architecture can install: the C and
# C++ libraries by their own names, each with the version the tools need.
# dpkg-shlibdeps pointed at the cross compiler's copies of the libraries
# gives libc6:armhf, libgcc-s1-armhf-cross or an unversioned libstdc++6
# instead, and lintian lets all of those pass.
depends=$(dpkg-deb -f "$deb" Depends)
names=
IFS=, read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  entry=${entry# }
  if [[ $entry =~ ^(libc6|libgcc-s1|libstdc\+\+6)\ \(\>=\ [0-9][0-9.]*\)$ ]]; then
    names+=" ${BASH_REMATCH[1]}"
  else
    fail "Depends has \"$entry\": not libc6, libgcc-s1 or libstdc++6 with a version"
  fi
done
[ "$names" = " libc6 libgcc-s1 libstdc++6" ] || fail "Depends: $depends (wanted libc6, libgcc-s1 and libstdc++6)"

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
  maintainer=$(cached TRK_PACKAGE_MAINTAINER)
  allowed=
  if [ "$maintainer" = "the trktools authors <>" ]; then
    allowed='^E: trktools: (malformed-contact Maintainer|bogus-mail-host-in-debian-changelog) the trktools authors <>'
  fi
  errors=$(grep '^E: ' <<<"$report" | { [ -n "$allowed" ] && grep -Ev "$allowed" || cat; } || true)
  [ -z "$errors" ] || fail "lintian errors:"$'\n'"$errors"
fi

# The package holds exactly what the install rules install: the build
# installed into a scratch folder, every file and link of the package against
# its install_manifest.txt (the install test, tests/install, checks that list
# against the files the README names), so a new tool, page or completion is
# checked here without a word. The install is staged as cpack's is, with
# DESTDIR and the prefix /usr, so that it leaves the record of a real install
# from this folder (installed_files.txt, which the uninstall reads) as it was;
# the manifest names the /usr paths.
DESTDIR=$installed cmake --install "$build" --prefix /usr >/dev/null
wanted=$(sed "s|^/||" "$build/install_manifest.txt" | LC_ALL=C sort)
packaged=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
[ -n "$wanted" ] && [ "$packaged" = "$wanted" ] ||
  fail "the package's files (>) differ from the install's (<):"$'\n'"$(diff <(echo "$wanted") <(echo "$packaged"))"

# The unit runs the packaged trksync. Installing the package enables and
# starts nothing: its one maintainer script, the postinst, only makes the
# unit's user, which its run on the unpacked tree (as dpkg runs it for
# DPKG_ROOT) shows in that tree's /etc/passwd.
exec_start=$(grep '^ExecStart=' "$root/usr/lib/systemd/system/trksync@.service")
[[ $exec_start == "ExecStart=/usr/bin/trksync "* ]] || fail "the packaged unit has $exec_start"
for mode in ship check; do
  exec_start=$(grep '^ExecStart=' "$root/usr/lib/systemd/system/trksync-$mode@.service")
  [ "$exec_start" = "ExecStart=/usr/libexec/trktools/trksync-ship $mode %f" ] ||
    fail "the packaged trksync-$mode@.service has $exec_start"
done
# rclone, which the ship needs, is suggested, not brought to every board.
suggests=$(dpkg-deb -f "$deb" Suggests)
[[ ", $suggests," == *", rclone,"* ]] && ! dpkg-deb -f "$deb" Recommends Depends | grep -q rclone ||
  fail "rclone is not a Suggests alone: Suggests: $suggests"
# The store's credentials are the user's to write: the package brings no file
# under /etc, and the ship units take rclone's configuration from root's
# /etc/trksync/rclone.conf as a credential of their own.
[ ! -e "$root/etc" ] || fail "the package has files under /etc: $(cd "$root" && find etc | paste -sd ' ')"
for mode in ship check; do
  grep -qx 'LoadCredential=rclone.conf:/etc/trksync/rclone.conf' "$root/usr/lib/systemd/system/trksync-$mode@.service" ||
    fail "trksync-$mode@.service does not load rclone.conf as a credential"
done
dpkg-deb -e "$deb" "$root/DEBIAN"
scripts=$(cd "$root/DEBIAN" && ls | grep -Evx 'control|md5sums' | paste -sd ' ' -) || true
[ "$scripts" = postinst ] || fail "maintainer scripts: ${scripts:-none}, not postinst alone"
! grep -v '^[[:space:]]*#' "$root/DEBIAN/postinst" | grep -E 'systemctl|deb-systemd-(helper|invoke)|invoke-rc\.d' ||
  fail "the postinst enables or starts a unit"
if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$root/etc"
  DPKG_ROOT=$root sh "$root/DEBIAN/postinst" configure || fail "the postinst failed"
  user=$(grep '^trksync:' "$root/etc/passwd" 2>/dev/null | cut -d: -f6,7)
  [ "$user" = /var/lib/trksync:/usr/sbin/nologin ] || fail "the postinst made no user trksync with home /var/lib/trksync: ${user:-none}"
fi

# The packaged tools run from the unpacked tree: natively, or under the QEMU
# that the cross build found, without the tests' -L and library path, so that
# they run with the board's own loader and libraries, installed beside the
# host's (/lib/ld-linux-armhf.so.3, /usr/lib/arm-linux-gnueabihf for armhf):
# the packages that Depends names.
run=()
[ -z "${1:-}" ] || run=("$(cached TRK_QEMU)")
trkfetch=$root/usr/bin/trkfetch
expected="Usage: $trkfetch [options] <serial-port:baudrate>
Options: -h                this help
         -l                only list the log files stored in the VYR-Tracker
         -f<UTC-hex-time>  download the selected file: use the UTC time"
status=0
usage=$("${run[@]}" "$trkfetch" -h) || status=$?
[ "$status" = 0 ] || fail "packaged trkfetch -h exited with status $status"
[ "$usage" = "$expected" ] || fail "packaged trkfetch -h printed:"$'\n'"$usage"

status=0
sync_usage=$("${run[@]}" "$root/usr/bin/trksync" -h) || status=$?
[ "$status" = 0 ] && [[ $sync_usage == "Usage: trksync [options] <serial-port:baudrate> DIR"* ]] ||
  fail "packaged trksync -h exited with status $status and printed:"$'\n'"$sync_usage"

if [ "$failed" = 0 ]; then
  echo "Package $deb: Depends: $depends"
  dpkg-deb -c "$deb"
  echo "packaged trkfetch -h: usage text as expected"
fi
exit "$failed"
