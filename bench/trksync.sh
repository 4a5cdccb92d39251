#!/usr/bin/env bash
# Sync benchmark: trksync against the simulated tracker. trksync holds the
# port and relays it to each run of trkfetch; its wall times are set against
# the floor that trkfetch's design and trksync's settle time S set, and its
# CPU against trkfetch's own on the same download.
#
#   bench/trksync.sh [BUILD_DIR] [FILES] [BYTES] [RATE]
#                    (defaults: build, 3 files, 30000 bytes in all, 115200 bit/s)
#   SETTLE=S         trksync's --settle (default 1, its own default)
#   LARGE_BYTES=B    the size of the file of 4. (default 1000000)
#
# The floor: the listing takes 6 s (trkfetch's 1 s before its request and
# the 5 s of silence that end the listing), each download 5 s (1 s, and 4 s
# of silence), plus the bytes on the line at RATE (10 bits a byte), plus S:
# the line is watched for S after the last run. A request waits for S of
# quiet counted from the end of the run before; trkfetch's own 1 s covers a
# settle time of 1 s, a longer one adds S - 1 to every run.
#
# 1. A sync of FILES new files into an empty folder, each downloaded twice
#    (two downloads that agree), against 6 + 2 x 5 x FILES s + the line
#    time + S. Every saved file is checked against the simulator's.
# 2. The same with --once, one download a file: against 6 + 5 x FILES s +
#    the line time + S.
# 3. A sync with nothing new: against the listing's 6 s + S.
#    Each of 1. to 3. passes when its wall time is within 2 % of its floor.
# 4. trksync's own CPU time (user + sys, from /proc/PID/stat, without its
#    trkfetch children's) while it relays a download of one file of
#    LARGE_BYTES at 230400 bit/s with --once, against the CPU time of
#    trkfetch -fXXXXXXXX run alone against the simulator for the same file.
#    Both are sampled every 0.1 s until the process ends; each is idle in
#    its last second (trksync's watch of the line, trkfetch's 4 s of
#    silence), so the last sample holds its whole time. Given with the ratio
#    trksync / trkfetch, and trksync's trkfetch children's CPU beside it; no
#    bound.
#
# Prints PASS or FAIL for each bound and exits 1 when one failed. Takes about
# 3 minutes with the defaults: 75 s for 1. to 3., 2 x 50 s for 4.
set -euo pipefail

BUILD=${1:-build}
FILES=${2:-3}
BYTES=${3:-30000}
RATE=${4:-115200}
SETTLE=${SETTLE:-1}
LARGE_BYTES=${LARGE_BYTES:-1000000}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE/bench/readers.sh"
TRKSIM=$(built sim/trksim)
TRKSYNC=$(built trksync)
TRKFETCH=$(built trkfetch)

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

FAILED=0
# Prints PASS or FAIL for ratio $1 against 1 within 2 %.
bound() {
  if awk -v r="$1" 'BEGIN { exit !(r >= 0.98 && r <= 1.02) }'; then
    echo "PASS: $1 x, within 2 % of the floor"
  else
    echo "FAIL: $1 x, not within 2 % of the floor"
    FAILED=1
  fi
}

# The wall time $1 against the floor of $2 runs of trkfetch (the listing and
# the downloads) with $3 s of fixed waits and $4 bytes on the line.
against_floor() {
  local Line Held Floor Ratio
  Line=$(calc "%.3f" "$4 * 10 / $RATE")
  Held=$(calc "%.3f" "$2 * ($SETTLE - 1)")
  Floor=$(calc "%.3f" "$3 + $Line + $SETTLE + $Held")
  Ratio=$(calc "%.4f" "$1 / $Floor")
  echo "wall $1 s against the floor $Floor s ($3 s of waits + $Line s on the line + the settle time $SETTLE s" \
    "+ $2 requests held $SETTLE - 1 s = $Held s): $Ratio x the floor, $(calc "%.3f" "$1 - $Floor") s over it"
  bound "$Ratio"
}

# Every file of the simulator's $2 saved in $1, the same bytes without the
# CRs; trksync's summary, the last line of $WORK/out, is $3.
check_saved() {
  local Path
  for Path in "$2"/*.TLG; do
    tr -d '\r' < "$Path" | cmp -s - "$1/$(basename "$Path")" ||
      { echo "FAIL: $(basename "$Path") differs from the simulator's" >&2; exit 1; }
  done
  tail -n 1 "$WORK/out" | grep -qx "$3" || { echo "FAIL: summary '$(tail -n 1 "$WORK/out")'" >&2; exit 1; }
}

# Wall time in seconds of a sync into $1 (trksync's options after it), left
# in $WALL; its output in $WORK/out.
sync_into() {
  local Start End Dir=$1
  shift
  Start=$(now)
  "$TRKSIM" --dir "$WORK/tracker" --bitrate "$RATE" -- \
    "$TRKSYNC" -q --settle "$SETTLE" "$@" "{}:$RATE" "$Dir" > "$WORK/out"
  End=$(now)
  WALL=$(calc "%.3f" "$End - $Start")
}

# A sync of new files into $1 with $2 downloads a file (trksync's options
# after them), checked and set against its floor.
new_files() {
  local Dir=$1 Downloads=$2
  shift 2
  sync_into "$Dir" "$@"
  check_saved "$Dir" "$WORK/tracker" "$FILES files\? listed: $FILES saved, 0 already present, 0 failed, 0 not tried"
  echo "every file saved equals the simulator's"
  against_floor "$WALL" $((1 + Downloads * FILES)) $((6 + 5 * Downloads * FILES)) $((LIST_BYTES + Downloads * FILE_BYTES))
}

echo "== 1. a sync of $FILES new files, two downloads each ($((LIST_BYTES + 2 * FILE_BYTES)) bytes on the line" \
  "at $RATE bit/s), settle time $SETTLE s"
new_files "$WORK/logs" 2

echo
echo "== 2. the same with --once, one download each"
new_files "$WORK/once" 1 --once

echo
echo "== 3. a sync with nothing new"
sync_into "$WORK/logs"
tail -n 1 "$WORK/out" | grep -qx "$FILES files\? listed: 0 saved, $FILES already present, 0 failed, 0 not tried" ||
  { echo "FAIL: summary '$(tail -n 1 "$WORK/out")'" >&2; exit 1; }
against_floor "$WALL" 1 6 "$LIST_BYTES"

# --- 4. CPU ----------------------------------------------------------------------
# Waits for READER, a child of this shell, to end, sampling its clock ticks
# every 0.1 s: OWN (user + sys, its own) and KIDS (those of the children it
# has waited for) at the last sample; WALL from $1 to its end.
sample_until_end() {
  local Own Kids
  OWN=0 KIDS=0
  while Own=$(ticks "$READER" 2> /dev/null) && Kids=$(child_ticks "$READER" 2> /dev/null); do
    OWN=$Own KIDS=$Kids
    sleep 0.1
  done
  WALL=$(calc "%.3f" "$(now) - $1")
  wait "$READER" || { echo "FAIL: exit status $?" >&2; exit 1; }
  READER=
}
seconds() { calc "%.2f" "$1 / $TICKS"; }

CPU_RATE=230400
"$TRKSIM" --make-dir "$WORK/large" --size "$LARGE_BYTES" > /dev/null
LARGE=$(ls "$WORK/large")
NAME=${LARGE%.TLG}
LARGE_RECORDS=$(wc -l < "$WORK/large/$LARGE")
echo
echo "== 4. CPU: one file of $(stat -c %s "$WORK/large/$LARGE") bytes ($LARGE_RECORDS records) at $CPU_RATE bit/s"

start_sim --dir "$WORK/large" --bitrate "$CPU_RATE"
Start=$(now)
"$TRKSYNC" -q --once --settle "$SETTLE" "$DEV:$CPU_RATE" "$WORK/big" > "$WORK/out" &
READER=$!
sample_until_end "$Start"
stop_sim
check_saved "$WORK/big" "$WORK/large" "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried"
SYNC_OWN=$OWN SYNC_KIDS=$KIDS SYNC_WALL=$WALL

start_sim --dir "$WORK/large" --bitrate "$CPU_RATE"
Start=$(now)
"$TRKFETCH" "-f$NAME" "$DEV:$CPU_RATE" > "$WORK/fetch" &
READER=$!
sample_until_end "$Start"
stop_sim
tail -n 1 "$WORK/fetch" | grep -qx "$LARGE_RECORDS log records for $LARGE" ||
  { echo "FAIL: trkfetch's count line is '$(tail -n 1 "$WORK/fetch")'" >&2; exit 1; }

echo "trksync --once (the listing, the download, the watch after it): wall $SYNC_WALL s," \
  "its own CPU $(seconds "$SYNC_OWN") s = $(calc "%.2f" "100 * $SYNC_OWN / $TICKS / $SYNC_WALL") % of wall;" \
  "its trkfetch runs $(seconds "$SYNC_KIDS") s"
echo "trkfetch -f$NAME alone: wall $WALL s, CPU $(seconds "$OWN") s = $(calc "%.2f" "100 * $OWN / $TICKS / $WALL") % of wall"
if ((OWN > 0)); then
  echo "trksync's own CPU / trkfetch's: $(calc "%.3f" "$SYNC_OWN / $OWN") (no bound)"
else
  echo "trkfetch's CPU is below the clock's resolution: no ratio"
fi

exit "$FAILED"
