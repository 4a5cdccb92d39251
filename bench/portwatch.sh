#!/usr/bin/env bash
# Monitor benchmark: portwatch on the simulator's pseudo-terminal, against
# cat reading the same kind of device as the baseline, in the same run.
#
#   bench/portwatch.sh [BUILD_DIR [LOG_DIR]]     (default: build, the demo capture)
#
# The traffic is every file of LOG_DIR (real NMEA captures) put end to end,
# or else sim/samples/demo.nmea, repeated up to at least 4 MB.
#
# 1. Throughput: the simulator sends the traffic as fast as the device takes
#    it (--bitrate 0). The run ends when the reader has read every byte (its
#    rchar in /proc/PID/io); portwatch's report count is then checked against
#    the number of lines in the traffic. Given in bytes per second and as a
#    multiple of a 230400 bit/s line (23040 bytes/s).
# 2. CPU share (user + sys over wall time, from /proc/PID/stat) with the
#    traffic paced to 230400 bit/s, over PACED_SECONDS (default 20).
# 3. CPU share on a silent device for IDLE_SECONDS (default 10), with the
#    number of read calls a second: portwatch polls every millisecond by
#    design, cat blocks in read.
#
# Takes about a minute and a half.
set -euo pipefail

BUILD=${1:-build}
LOGS=${2:-}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE/bench/readers.sh"
TRKSIM=$(built sim/trksim)
PORTWATCH=$(built portwatch)

RATE=230400
LINE_BYTES=$((RATE / 10))
MIN_BYTES=4000000
PACED_SECONDS=${PACED_SECONDS:-20}
IDLE_SECONDS=${IDLE_SECONDS:-10}

# --- the traffic -------------------------------------------------------------
if [[ -n $LOGS ]]; then
  : > "$WORK/once"
  FILES=0
  for Log in "$LOGS"/*; do
    [[ -f $Log ]] || continue
    cat "$Log" >> "$WORK/once"
    FILES=$((FILES + 1))
  done
  ORIGIN="$FILES files of $LOGS"
else
  cp "$SOURCE/sim/samples/demo.nmea" "$WORK/once"
  ORIGIN="sim/samples/demo.nmea"
fi
printf '\r\n' >> "$WORK/once"  # the last line ends too
: > "$WORK/feed"
COPIES=0
while (($(stat -c %s "$WORK/feed") < MIN_BYTES)); do
  cat "$WORK/once" >> "$WORK/feed"
  COPIES=$((COPIES + 1))
done
FEED_BYTES=$(stat -c %s "$WORK/feed")
# A line is a run of bytes of 0x20-0x7F ended by any other byte.
LINES=$(tr '\000-\037\200-\377' '\n' < "$WORK/feed" | grep -c .)
echo "traffic: $ORIGIN, $COPIES copies: $FEED_BYTES bytes, $LINES lines"

# Starts the reader "portwatch" or "cat" on $DEV; sets READER (its pid).
start_reader() {
  if [[ $1 == portwatch ]]; then
    "$PORTWATCH" "$DEV:$RATE" > "$WORK/out" &
  else
    stty -F "$DEV" raw
    cat < "$DEV" > /dev/null &
  fi
  READER=$!
}

# Measures the reader over $2 seconds, one second after it started: sets
# SHARE (percent of one CPU), BYTES_S and READS_S (read calls a second).
window() {
  start_reader "$1"
  sleep 1
  local Ticks0 Read0 Calls0 T0 Ticks1 Read1 Calls1 T1
  Ticks0=$(ticks "$READER") Read0=$(io "$READER" rchar) Calls0=$(io "$READER" syscr) T0=$(now)
  sleep "$2"
  Ticks1=$(ticks "$READER") Read1=$(io "$READER" rchar) Calls1=$(io "$READER" syscr) T1=$(now)
  stop_reader
  SHARE=$(calc "%.2f" "100 * ($Ticks1 - $Ticks0) / $TICKS / ($T1 - $T0)")
  BYTES_S=$(calc "%.0f" "($Read1 - $Read0) / ($T1 - $T0)")
  READS_S=$(calc "%.0f" "($Calls1 - $Calls0) / ($T1 - $T0)")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3g", a / b; else printf "n/a (baseline 0)" }'; }

# Runs portwatch, then cat, for $1 seconds on a simulator started with the
# other arguments, and prints their figures and the ratios.
both() {
  local Seconds=$1 Reader PwShare PwBytes
  shift
  for Reader in portwatch cat; do
    start_sim "$@"
    window "$Reader" "$Seconds"
    stop_sim
    printf '%-10s CPU %6s %%, %9s bytes/s read (%s x the line), %s read calls/s\n' "$Reader:" "$SHARE" "$BYTES_S" \
      "$(calc "%.2f" "$BYTES_S / $LINE_BYTES")" "$READS_S"
    if [[ $Reader == portwatch ]]; then PwShare=$SHARE PwBytes=$BYTES_S; fi
  done
  echo "portwatch / cat: CPU share $(ratio "$PwShare" "$SHARE"), bytes/s $(ratio "$PwBytes" "$BYTES_S")"
}

# --- 1. throughput -----------------------------------------------------------
UNPACED_SECONDS=${UNPACED_SECONDS:-5}
echo
echo "== 1. throughput, as fast as the pseudo-terminal takes the bytes (--bitrate 0)"
# All of the traffic once: the time from the first byte sent to the last
# byte read, and every line reported.
DELAY_MS=1000
start_sim --replay "$WORK/feed" --bitrate 0 --replay-delay "$DELAY_MS"
start_reader portwatch
sleep 0.5
READ0=$(io "$READER" rchar)  # what it read before: its libraries
while (($(io "$READER" rchar) - READ0 < FEED_BYTES)); do sleep 0.005; done
END=$(now)
sleep 0.2  # its last reports go out at the next idle poll
REPORTS=$(tr -cd '\n' < "$WORK/out" | wc -c)
stop_reader
stop_sim
((REPORTS == LINES)) || { echo "FAIL: $REPORTS reports for $LINES lines" >&2; exit 1; }
SPEED=$(calc "%.0f" "$FEED_BYTES / ($END - $READY - $DELAY_MS / 1000)")
echo "portwatch, all $FEED_BYTES bytes: $SPEED bytes/s = $(calc "%.2f" "$SPEED / $LINE_BYTES") x a $RATE bit/s line, all $REPORTS lines reported"
# The same traffic looped, over a fixed time, against the baseline.
echo "looped, over $UNPACED_SECONDS s:"
both "$UNPACED_SECONDS" --replay "$WORK/feed" --loop --bitrate 0 --replay-delay 0

# --- 2. and 3. CPU share -----------------------------------------------------
echo
echo "== 2. paced to $RATE bit/s ($LINE_BYTES bytes/s), over $PACED_SECONDS s"
both "$PACED_SECONDS" --replay "$WORK/feed" --loop --bitrate "$RATE" --replay-delay 0

echo
echo "== 3. a silent device, over $IDLE_SECONDS s"
both "$IDLE_SECONDS" --silent
