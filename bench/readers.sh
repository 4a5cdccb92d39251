# The pieces that the benchmarks of a reader on the simulated line share
# (bench/portwatch.sh, bench/trkfix.sh, bench/trksync.sh): the built
# programs, a scratch folder removed at the end with the simulator and the
# reader, the clock and a process's CPU ticks, and the simulator started and
# stopped. Sourced, not run: the script sets BUILD first, and start_reader,
# which differs for each.

# The built program $1 (a path in BUILD), as an absolute path.
built() {
  [[ -x $BUILD/$1 ]] || { echo "no $BUILD/$1: build first (cmake --build $BUILD)" >&2; exit 2; }
  realpath "$BUILD/$1"
}

TICKS=$(getconf CLK_TCK)
export LC_ALL=C

WORK=$(mktemp -d)
SIM='' READER=''
cleanup() {
  [[ -n $READER ]] && kill -9 "$READER" 2> /dev/null
  [[ -n $SIM ]] && kill "$SIM" 2> /dev/null
  wait 2> /dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

now() { echo "$EPOCHREALTIME"; }
# calc FORMAT EXPRESSION: the expression, worked out by awk, printed with FORMAT.
calc() { awk -v f="$1" "BEGIN { printf f, $2 }"; }

# user + sys clock ticks of a process (fields 14 and 15, after the command name).
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# The same of the children it has waited for (fields 16 and 17).
child_ticks() { awk '{ sub(/^.*\) /, ""); print $14 + $15 }' "/proc/$1/stat"; }
io() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/io"; }

# Starts trksim ($TRKSIM) with the given options; sets SIM (its pid), DEV and
# READY (when it announced the device, which starts its --replay-delay).
start_sim() {
  "$TRKSIM" "$@" > "$WORK/sim" &
  SIM=$!
  for ((i = 0; i < 1000; i++)); do
    DEV=$(head -n 1 "$WORK/sim")
    [[ -n $DEV ]] && break
    sleep 0.01
  done
  READY=$(now)
  [[ -n $DEV ]] || { echo "FAIL: trksim gave no device" >&2; exit 1; }
}
stop_sim() {
  kill "$SIM"
  wait "$SIM" 2> /dev/null || true
  SIM=
}

# Stops the reader that start_reader started (READER, its pid).
stop_reader() {
  kill -9 "$READER"
  wait "$READER" 2> /dev/null || true
  READER=
}
