#!/usr/bin/env bash
# CI step, also run by hand: checks systemd/trksync@.service as systemd 252
# reads it, without systemd running as init. The build folder (default:
# build) is installed into a scratch prefix, so that the unit's ExecStart=
# names a trksync that exists and its Documentation= pages are found, and the
# unit is checked for a sample instance, copied under its instance name:
#   systemd-analyze verify                    no complaint at all
#   systemd-analyze security --offline=yes    overall exposure at most 1.0
# and the instance name in the unit's header comment is checked against
# systemd-escape.
#
#   bash .ci/unit.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
limit=1.0
command -v systemd-analyze >/dev/null || { echo "unit.sh: no systemd-analyze (Debian package systemd)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
instance=$(systemd-escape --template=trksync@.service --path /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)
mkdir "$root/units"
cp "$root/usr/lib/systemd/system/trksync@.service" "$root/units/$instance"

# verify runs man for each Documentation= page; without man-db it cannot.
man=()
command -v man >/dev/null || { man=(--man=no); echo "unit.sh: no man (Debian package man-db): Documentation= is not checked"; }
failed=0
echo "systemd-analyze verify $instance:"
if ! report=$(MANPATH=$root/usr/share/man systemd-analyze verify "${man[@]}" "$root/units/$instance" 2>&1) || [ -n "$report" ]; then
  echo "$report"
  echo "FAIL: systemd-analyze verify complains"
  failed=1
fi

report=$(systemd-analyze security --offline=yes "$root/units/$instance" 2>&1) || true
echo "$report" | grep -E '✗|Overall' || true
exposure=$(sed -n 's/^→ Overall exposure level for .*: \([0-9][0-9.]*\) .*/\1/p' <<<"$report")
if [ -z "$exposure" ]; then
  echo "$report"
  echo "FAIL: no overall exposure level in systemd-analyze security's report"
  failed=1
elif awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e > l) }'; then
  echo "FAIL: exposure $exposure is above $limit"
  failed=1
else
  echo "exposure $exposure (at most $limit)"
fi

# The header comment's example: the instance name must be what
# systemd-escape makes of the path it shows, and unescape back to it.
example_path=$(sed -n 's/^#   systemd-escape --template=trksync@.service --path \(.*\)$/\1/p' systemd/trksync@.service.in)
example_name=$(sed -n 's/^#   \(trksync@.*\.service\)$/\1/p' systemd/trksync@.service.in)
made=$(systemd-escape --template=trksync@.service --path "${example_path:-missing}")
if [ -z "$example_path" ] || [ "$made" != "$example_name" ] ||
  [ "$(systemd-escape --unescape --path --instance "$example_name")" != "$example_path" ]; then
  echo "FAIL: the header's example instance name '$example_name' is not systemd-escape's for '$example_path' ($made)"
  failed=1
else
  echo "the header's example: $example_name is $example_path"
fi
exit "$failed"
