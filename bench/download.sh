#!/usr/bin/env bash
# Download benchmark: trkfetch against the simulated tracker at 230400 bit/s.
#
#   bench/download.sh [BUILD_DIR]        (default: build)
#
# 1. A log file of 2 MB downloaded with -f: every record is checked, in
#    order, against the file, and trkfetch's CPU time (user + sys) is given
#    as a share of its wall time. The baseline, measured in the same run, is
#    a plain block reader (head -c) taking the same bytes off the same kind
#    of line at the same rate.
# 2. A full run that lists and downloads the simulator's 3 built-in files:
#    its wall time against the protocol's floor of 6 + 5 x N seconds.
#
# Takes about 3.5 minutes: 2 MB at 23040 bytes/s is 87 s, twice.
set -euo pipefail

BUILD=${1:-build}
TRKSIM=$BUILD/sim/trksim
TRKFETCH=$BUILD/trkfetch
for Tool in "$TRKSIM" "$TRKFETCH"; do
  [[ -x $Tool ]] || { echo "no $Tool: build first (cmake --build $BUILD)" >&2; exit 2; }
done
TRKSIM=$(realpath "$TRKSIM")
TRKFETCH=$(realpath "$TRKFETCH")

RATE=230400
SIZE=2000000
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Runs a command with the device path as $1, under bash's `time`, and leaves
# "wall user sys" in seconds in $WORK/time.
timed() {
  local Script=$1
  shift
  "$TRKSIM" "$@" -- bash -c "TIMEFORMAT='%3R %3U %3S'; { time $Script ; } 2> '$WORK/time'" run '{}' > /dev/null
}
share() { awk -v t="$(cat "$WORK/time")" 'BEGIN { split(t, f, " "); printf "%.2f", 100 * (f[2] + f[3]) / f[1] }'; }
field() { awk -v n="$1" '{ print $n }' "$WORK/time"; }

echo "== 1. one file of about $SIZE bytes at $RATE bit/s"
"$TRKSIM" --make-dir "$WORK/logs" --size "$SIZE" > /dev/null
FILE=$(ls "$WORK/logs")
NAME=${FILE%.TLG}
BYTES=$(stat -c %s "$WORK/logs/$FILE")
RECORDS=$(tr -d '\r' < "$WORK/logs/$FILE" | wc -l)
echo "file $FILE: $BYTES bytes, $RECORDS records; on the line at least $(awk -v b="$BYTES" -v r="$RATE" 'BEGIN { printf "%.1f", b * 10 / r }') s"

timed "'$TRKFETCH' -f$NAME \"\$1\":$RATE > '$WORK/out'" --bitrate "$RATE" --dir "$WORK/logs"
FETCH_WALL=$(field 1)
FETCH_CPU=$(awk '{ printf "%.3f", $2 + $3 }' "$WORK/time")
FETCH_SHARE=$(share)

# The output: the request echo, the records, the count.
head -n 1 "$WORK/out" | grep -qx "Port <- \$PVYRL,$NAME.TLG" || { echo "FAIL: no request echo" >&2; exit 1; }
tail -n 1 "$WORK/out" | grep -qx "$RECORDS log records for $NAME.TLG" || {
  echo "FAIL: count line is '$(tail -n 1 "$WORK/out")'" >&2
  exit 1
}
if sed '1d;$d' "$WORK/out" | cmp -s - <(tr -d '\r' < "$WORK/logs/$FILE"); then
  echo "records: all $RECORDS received, in order, none altered"
else
  echo "FAIL: the records differ from the file" >&2
  exit 1
fi

# Baseline: the same bytes, replayed raw at the same rate, read by head.
timed "head -c $BYTES \"\$1\" > '$WORK/raw'" --bitrate "$RATE" --replay "$WORK/logs/$FILE" --replay-delay 0
cmp -s "$WORK/raw" "$WORK/logs/$FILE" || { echo "FAIL: the replay differs from the file" >&2; exit 1; }
HEAD_WALL=$(field 1)
HEAD_SHARE=$(share)

echo "trkfetch: wall $FETCH_WALL s (1 s pause and 4 s silence included), CPU $FETCH_CPU s = $FETCH_SHARE % of wall"
echo "baseline head -c on the same line: wall $HEAD_WALL s, CPU $HEAD_SHARE % of wall"
awk -v a="$FETCH_SHARE" -v b="$HEAD_SHARE" 'BEGIN { if (b > 0) printf "trkfetch CPU share / baseline: %.1f\n", a / b; else print "baseline CPU share below the clock resolution" }'

echo
echo "== 2. full run: list and download the 3 built-in files at $RATE bit/s"
"$TRKSIM" --make-dir "$WORK/samples" > /dev/null
timed "'$TRKFETCH' \"\$1\":$RATE > '$WORK/full'" --bitrate "$RATE"
grep -qx "3 log files" "$WORK/full" || { echo "FAIL: not 3 files listed" >&2; exit 1; }
for Path in "$WORK"/samples/*.TLG; do
  F=$(basename "$Path")
  grep -qx "$(tr -d '\r' < "$Path" | wc -l) log records for $F" "$WORK/full" || { echo "FAIL: count of $F" >&2; exit 1; }
done
FULL_WALL=$(field 1)
awk -v w="$FULL_WALL" 'BEGIN { f = 6 + 5 * 3; printf "wall %.3f s against the floor %d s: %.3f x the floor, %.3f s over it\n", w, f, w / f, w - f }'
