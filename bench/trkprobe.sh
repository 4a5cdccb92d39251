#!/usr/bin/env bash
# Probe benchmark: trkprobe -q against the simulator, a talker at each of the
# seven rates and a silent port.
#
#   bench/trkprobe.sh [BUILD_DIR] [RUNS]     (defaults: build, 1 run of each)
#
# For each rate R, `trksim --line-rate R --chatter` sends a $GPRMC and a
# $GPGGA sentence once a second. The chatter period is measured first, by
# time-stamping the $GPRMC lines read at R for about 4 s. Then the wall time
# of `trkprobe -q PORT` to its find, set against (rates tried x the period):
# R's place in trkprobe's order times one period, the least a prober that
# waits for the talker at each rate can take. Last, the wall time of
# `trkprobe -q` on `trksim --silent` to its "none", against 7 x the period.
#
# Goals: found within 2 s at the first rate tried; at most 1.1 s for each
# wrong rate before the right one; under 9 s for the worst of the seven.
#
# Takes about 100 s with one run.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-1}
TRKSIM=$BUILD/sim/trksim
TRKPROBE=$BUILD/trkprobe
for Tool in "$TRKSIM" "$TRKPROBE"; do
  [[ -x $Tool ]] || { echo "no $Tool: build first (cmake --build $BUILD)" >&2; exit 2; }
done
# trkprobe's order, as its manual page gives it.
ORDER=(9600 115200 4800 38400 57600 19200 230400)

WORK=$(mktemp -d)
SIM=
cleanup() {
  [[ -n $SIM ]] && kill "$SIM" 2>/dev/null && wait "$SIM" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts trksim with the given options in the background; its device in $DEV.
start_sim() {
  "$TRKSIM" "$@" > "$WORK/sim.out" &
  SIM=$!
  for _ in $(seq 100); do
    DEV=$(head -n 1 "$WORK/sim.out")
    [[ -n $DEV ]] && return
    sleep 0.05
  done
  echo "FAIL: trksim $* printed no device" >&2
  exit 1
}

stop_sim() {
  kill "$SIM" && wait "$SIM" 2>/dev/null || true
  SIM=
}

now() {
  date +%s.%N
}

# The mean time between $GPRMC lines read from $DEV at rate $1 for about 4 s.
chatter_period() {
  stty -F "$DEV" "$1" raw -echo
  timeout 4.2 bash -c 'while IFS= read -r Line; do
      [[ $Line == "\$GPRMC,"* ]] && date +%s.%N
    done < "$1"' _ "$DEV" > "$WORK/stamps" || true
  awk 'NR == 1 { f = $1 } { l = $1; n = NR } END {
    if (n < 2) { print "FAIL" } else { printf "%.4f", (l - f) / (n - 1) } }' "$WORK/stamps"
}

# Runs trkprobe -q on $DEV; its wall time in $WALL, its output in $OUT, its
# status in $STATUS.
probe() {
  local Start End
  Start=$(now)
  STATUS=0
  OUT=$("$TRKPROBE" -q "$DEV" 2> "$WORK/err") || STATUS=$?
  End=$(now)
  WALL=$(awk -v s="$Start" -v e="$End" 'BEGIN { printf "%.3f", e - s }')
}

printf '%-7s %5s %9s %7s %9s %13s %15s\n' rate tried period wall ratio "per wrong" result
WORST=0
FIRST=
PERIODS=0
PERIOD_SUM=0
for Run in $(seq "$RUNS"); do
  for Index in "${!ORDER[@]}"; do
    Rate=${ORDER[$Index]}
    Tried=$((Index + 1))
    start_sim --line-rate "$Rate" --chatter
    Period=$(chatter_period "$Rate")
    [[ $Period != FAIL ]] || { echo "FAIL: no chatter read at $Rate bit/s" >&2; exit 1; }
    PERIODS=$((PERIODS + 1))
    PERIOD_SUM=$(awk -v a="$PERIOD_SUM" -v b="$Period" 'BEGIN { print a + b }')
    probe
    stop_sim
    [[ $STATUS == 0 && $OUT == "$DEV:$Rate" ]] ||
      { echo "FAIL: at $Rate bit/s trkprobe -q gave status $STATUS, '$OUT', $(cat "$WORK/err")" >&2; exit 1; }
    [[ $Tried == 1 ]] && FIRST=$WALL
    awk -v r="$Rate" -v t="$Tried" -v p="$Period" -v w="$WALL" -v f="${FIRST:-0}" 'BEGIN {
      wrong = t > 1 ? sprintf("%.3f s", (w - f) / (t - 1)) : "-"
      printf "%-7s %5d %8.3fs %6.3fs %8.3f x %13s %15s\n", r, t, p, w, w / (t * p), wrong, "found" }'
    WORST=$(awk -v a="$WORST" -v b="$WALL" 'BEGIN { print (b > a ? b : a) }')
  done

  start_sim --silent
  probe
  stop_sim
  [[ $STATUS == 1 && -z $OUT ]] ||
    { echo "FAIL: on a silent port trkprobe -q gave status $STATUS and '$OUT'" >&2; exit 1; }
  awk -v w="$WALL" -v p="$(awk -v s="$PERIOD_SUM" -v n="$PERIODS" 'BEGIN { print s / n }')" 'BEGIN {
    printf "%-7s %5d %8.3fs %6.3fs %8.3f x %13s %15s\n", "silent", 7, p, w, w / (7 * p), "-", "none" }'
done
echo
awk -v f="$FIRST" -v w="$WORST" 'BEGIN {
  printf "first rate: %.3f s (goal: within 2 s); worst of the seven: %.3f s (goal: under 9 s)\n", f, w }'
