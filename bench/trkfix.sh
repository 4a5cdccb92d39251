#!/usr/bin/env bash
# trkfix benchmark: its CPU while live on a line at 230400 bit/s, against
# portwatch's on the same simulated line, one after the other; and the time
# from its start to its first report on a talking line.
#
#   bench/trkfix.sh [BUILD_DIR [LOG_DIR]]     (default: build, the demo capture)
#
# The traffic is every file of LOG_DIR (real NMEA captures) put end to end,
# or else sim/samples/demo.nmea, sent again and again (trksim --replay
# --loop) paced to 230400 bit/s. Each reader opens the port at 230400 (both
# take its lock) with its output in a file.
#
# 1. CPU share (user + sys over wall time, from /proc/PID/stat) over
#    PACED_SECONDS (default 20), one second after the reader started, with
#    the bytes read a second; the ratio trkfix / portwatch (aim: 1.2 at most).
# 2. Time to first report: trkfix started on a line that is already
#    talking (the demo capture looped), until its first line is in its
#    output; RUNS (default 5) runs at each of 9600 and 230400 bit/s, the
#    median and the worst. A line is written when the next epoch's first
#    sentence arrives, so the wait is at most an epoch's bytes at the rate.
#
# Takes about a minute.
set -euo pipefail

BUILD=${1:-build}
LOGS=${2:-}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE/bench/readers.sh"
TRKSIM=$(built sim/trksim)
PORTWATCH=$(built portwatch)
TRKFIX=$(built trkfix)

RATE=230400
PACED_SECONDS=${PACED_SECONDS:-20}
RUNS=${RUNS:-5}

if [[ -n $LOGS ]]; then
  cat "$LOGS"/* > "$WORK/feed"
  ORIGIN="the files of $LOGS"
else
  cp "$SOURCE/sim/samples/demo.nmea" "$WORK/feed"
  ORIGIN="sim/samples/demo.nmea"
fi
echo "traffic: $ORIGIN ($(stat -c %s "$WORK/feed") bytes), looped"

# Starts the reader "portwatch" or "trkfix" on $DEV at rate $2; sets READER.
start_reader() {
  : > "$WORK/out"
  if [[ $1 == portwatch ]]; then
    "$PORTWATCH" "$DEV:$2" > "$WORK/out" &
  else
    "$TRKFIX" "$DEV:$2" > "$WORK/out" 2> /dev/null &
  fi
  READER=$!
}

# --- 1. CPU share at 230400 bit/s ----------------------------------------------
echo
echo "== 1. CPU share, paced to $RATE bit/s, over $PACED_SECONDS s each"
declare -A SHARE
for Reader in portwatch trkfix; do
  start_sim --replay "$WORK/feed" --loop --bitrate "$RATE" --replay-delay 0
  start_reader "$Reader" "$RATE"
  sleep 1
  Ticks0=$(ticks "$READER") Read0=$(io "$READER" rchar) Calls0=$(io "$READER" syscr) T0=$(now)
  sleep "$PACED_SECONDS"
  Ticks1=$(ticks "$READER") Read1=$(io "$READER" rchar) Calls1=$(io "$READER" syscr) T1=$(now)
  stop_reader
  stop_sim
  SHARE[$Reader]=$(calc "%.2f" "100 * ($Ticks1 - $Ticks0) / $TICKS / ($T1 - $T0)")
  printf '%-10s CPU %6s %%, %7s bytes/s read, %6s read calls/s, %s output lines\n' "$Reader:" "${SHARE[$Reader]}" \
    "$(calc "%.0f" "($Read1 - $Read0) / ($T1 - $T0)")" "$(calc "%.0f" "($Calls1 - $Calls0) / ($T1 - $T0)")" \
    "$(wc -l < "$WORK/out")"
done
echo "trkfix / portwatch: CPU share $(awk -v a="${SHARE[trkfix]}" -v b="${SHARE[portwatch]}" \
  'BEGIN { if (b > 0) printf "%.3g", a / b; else printf "n/a (portwatch 0)" }') (aim: 1.2 at most)"

# --- 2. time to first report ---------------------------------------------------
echo
echo "== 2. time from trkfix's start to its first line, on a talking line ($RUNS runs a rate)"
for Rate in 9600 230400; do
  Times=()
  for ((r = 0; r < RUNS; r++)); do
    start_sim --replay "$WORK/feed" --loop --bitrate "$Rate" --replay-delay 0
    sleep 0.3
    T0=$(now)
    start_reader trkfix "$Rate"
    while [[ ! -s $WORK/out ]]; do sleep 0.002; done
    T1=$(now)
    stop_reader
    stop_sim
    Times+=("$(calc "%.3f" "$T1 - $T0")")
  done
  Sorted=$(printf '%s\n' "${Times[@]}" | sort -n)
  printf '%6s bit/s: median %s s, worst %s s (%s)\n' "$Rate" "$(sed -n "$(((RUNS + 1) / 2))p" <<< "$Sorted")" \
    "$(tail -n 1 <<< "$Sorted")" "${Times[*]}"
done
