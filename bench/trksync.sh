#!/usr/bin/env bash
# Sync benchmark: trksync against the simulated tracker.
#
#   bench/trksync.sh [BUILD_DIR] [FILES] [BYTES] [RATE]
#                    (defaults: build, 3 files, 30000 bytes in all, 115200 bit/s)
#
# 1. A sync of FILES new files into an empty folder, each downloaded twice
#    (two downloads that agree): its wall time against the floor that
#    trkfetch's design sets, 6 + 2 x 5 x FILES seconds plus the time that the
#    listing and two downloads of each file take on the line at RATE (10 bits
#    a byte). Every saved file is checked against the simulator's.
# 2. The same with --once, one download a file: against 6 + 5 x FILES
#    seconds plus the line time.
# 3. A sync with nothing new: its wall time against the 6 s of the listing.
#
# Takes about 60 s with the defaults.
set -euo pipefail

BUILD=${1:-build}
FILES=${2:-3}
BYTES=${3:-30000}
RATE=${4:-115200}
TRKSIM=$BUILD/sim/trksim
TRKSYNC=$BUILD/trksync
for Tool in "$TRKSIM" "$TRKSYNC" "$BUILD/trkfetch"; do
  [[ -x $Tool ]] || { echo "no $Tool: build first (cmake --build $BUILD)" >&2; exit 2; }
done
TRKSIM=$(realpath "$TRKSIM")
TRKSYNC=$(realpath "$TRKSYNC")

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$TRKSIM" --make-dir "$WORK/tracker" --size "$BYTES" --files "$FILES" > /dev/null

# Bytes on the line: each listing sentence "$PVYRL,<name>,<size>,<records>*hh"
# with CR LF, and each file as stored (its lines with CR LF).
LIST_BYTES=0
FILE_BYTES=0
for Path in "$WORK"/tracker/*.TLG; do
  SIZE=$(stat -c %s "$Path")
  RECORDS=$(wc -l < "$Path")
  LIST_BYTES=$((LIST_BYTES + 7 + 12 + 1 + ${#SIZE} + 1 + ${#RECORDS} + 3 + 2))
  FILE_BYTES=$((FILE_BYTES + SIZE))
done

# Wall time in seconds of a sync into $1 (trksync's options after it), left
# in $WALL; its output in $WORK/out.
sync_into() {
  local Start End Dir=$1
  shift
  Start=$(date +%s.%N)
  "$TRKSIM" --dir "$WORK/tracker" --bitrate "$RATE" -- "$TRKSYNC" -q "$@" "{}:$RATE" "$Dir" > "$WORK/out"
  End=$(date +%s.%N)
  WALL=$(awk -v s="$Start" -v e="$End" 'BEGIN { printf "%.3f", e - s }')
}

# A sync of new files into $1 with $2 downloads a file (trksync's options
# after them), checked and set against its floor.
new_files() {
  local Dir=$1 Downloads=$2
  shift 2
  sync_into "$Dir" "$@"
  for Path in "$WORK"/tracker/*.TLG; do
    tr -d '\r' < "$Path" | cmp -s - "$Dir/$(basename "$Path")" ||
      { echo "FAIL: $(basename "$Path") differs from the simulator's" >&2; exit 1; }
  done
  tail -n 1 "$WORK/out" | grep -qx "$FILES files\? listed: $FILES saved, 0 already present, 0 failed, 0 not tried" ||
    { echo "FAIL: summary '$(tail -n 1 "$WORK/out")'" >&2; exit 1; }
  awk -v w="$WALL" -v n="$FILES" -v d="$Downloads" -v b="$((LIST_BYTES + Downloads * FILE_BYTES))" -v r="$RATE" 'BEGIN {
    f = 6 + 5 * d * n + b * 10 / r
    printf "wall %.3f s against the floor %.3f s (6 + 5 x %d x %d + %.3f on the line): %.3f x the floor, %.3f s over it\n",
           w, f, d, n, b * 10 / r, w / f, w - f }'
  echo "every file saved equals the simulator's"
}

echo "== 1. a sync of $FILES new files, two downloads each ($((LIST_BYTES + 2 * FILE_BYTES)) bytes on the line at $RATE bit/s)"
new_files "$WORK/logs" 2

echo
echo "== 2. the same with --once, one download each"
new_files "$WORK/once" 1 --once

echo
echo "== 3. a sync with nothing new"
sync_into "$WORK/logs"
tail -n 1 "$WORK/out" | grep -qx "$FILES files\? listed: 0 saved, $FILES already present, 0 failed, 0 not tried" ||
  { echo "FAIL: summary '$(tail -n 1 "$WORK/out")'" >&2; exit 1; }
awk -v w="$WALL" 'BEGIN { printf "wall %.3f s against the listing'"'"'s 6 s: %.3f x, %.3f s over it\n", w, w / 6, w - 6 }'
