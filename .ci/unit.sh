#!/usr/bin/env bash
# CI step, also run by hand: checks the units of systemd/ as systemd 252
# reads them, without systemd running as init. The build folder (default:
# build) is installed into a scratch prefix, so that the units' ExecStart=
# names a program that exists and their Documentation= pages are found, and
# the units are checked for a sample instance, copied under its instance
# names (trksync@, trksync-ship@, trksync-check@ and their timers, which
# refer to each other):
#   systemd-analyze verify                    no complaint at all
#   systemd-analyze security --offline=yes    overall exposure at most 1.0
#                                             for trksync@, 1.1 for the ship
#                                             units (the network: 0.5 for
#                                             the host's, 0.3 for IP sockets,
#                                             0.2 for no address list, 0.1
#                                             for local sockets; less what
#                                             PrivateUsers= and PrivateDevices=
#                                             take off)
# and the instance name in the unit's header comment is checked against
# systemd-escape.
#
#   bash .ci/unit.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
declare -A limits=([trksync]=1.0 [trksync-ship]=1.1 [trksync-check]=1.1)
command -v systemd-analyze >/dev/null || { echo "unit.sh: no systemd-analyze (Debian package systemd)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
instance=$(systemd-escape --path /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)
mkdir "$root/units"
units=()
for unit in trksync@.service trksync-ship@.service trksync-check@.service trksync-ship@.timer trksync-check@.timer; do
  units+=("$root/units/${unit/@/@$instance}")
  cp "$root/usr/lib/systemd/system/$unit" "${units[-1]}"
done

# verify runs man for each Documentation= page; without man-db it cannot.
man=()
command -v man >/dev/null || { man=(--man=no); echo "unit.sh: no man (Debian package man-db): Documentation= is not checked"; }
failed=0
echo "systemd-analyze verify, the units of $instance:"
if ! report=$(MANPATH=$root/usr/share/man systemd-analyze verify "${man[@]}" "${units[@]}" 2>&1) || [ -n "$report" ]; then
  echo "$report"
  echo "FAIL: systemd-analyze verify complains"
  failed=1
fi

for name in "${!limits[@]}"; do
  limit=${limits[$name]}
  report=$(systemd-analyze security --offline=yes "$root/units/$name@$instance.service" 2>&1) || true
  echo "$report" | grep -E '✗|Overall' || true
  exposure=$(sed -n 's/^→ Overall exposure level for .*: \([0-9][0-9.]*\) .*/\1/p' <<<"$report")
  if [ -z "$exposure" ]; then
    echo "$report"
    echo "FAIL: no overall exposure level in systemd-analyze security's report on $name@"
    failed=1
  elif awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e > l) }'; then
    echo "FAIL: $name@: exposure $exposure is above $limit"
    failed=1
  else
    echo "$name@: exposure $exposure (at most $limit)"
  fi
done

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
