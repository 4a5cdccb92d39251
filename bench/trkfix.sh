#!/usr/bin/env bash
# trkfix benchmark, each figure as a ratio against a baseline measured in
# the same run:
#
#   bench/trkfix.sh [BUILD_DIR [LOG_DIR]]     (default: build, the demo capture)
#
# The traffic is every file of LOG_DIR (real NMEA captures) put end to end,
# or else sim/samples/demo.nmea.
#
# 1. Latency: trksim replays the traffic paced to 9600 and to 230400 bit/s
#    and records when the last byte of each line went out (--sent-times);
#    trkfix reads the port at that rate and each line it prints is stamped
#    as it arrives (build/bench/line_times). A line's latency is the time
#    from the last sentence out before it (the one that completed its epoch,
#    or ended it) to the line: median and worst over LATENCY_SECONDS
#    (default 15).
#    The baseline is cat on the same port, each line it passes stamped the
#    same way, from its own last byte out: the floor of the pseudo-terminal
#    and the pipe.
# 2. A capture decoded: trkfix FILE, and the same bytes through a pipe into
#    trkfix -, against cat FILE and cat | cat of the same bytes (the
#    traffic repeated to about MEGABYTES, default 20), the best of RUNS
#    (default 3).
# 3. A pseudo-terminal replay at full speed (trksim --bitrate 0, hung up at
#    the end): trkfix reading it to its end against cat draining the same
#    replay, the best of RUNS.
# 4. CPU share live: trkfix and portwatch on the same line paced to 230400
#    bit/s (the traffic looped), one after the other, over PACED_SECONDS
#    (default 10) from a second after the start: user + sys over wall time.
# 5. Beside gpsd, where gpsd and gpspipe are installed (they are no part of
#    the project: apt-get install gpsd gpsd-clients puts them in for a
#    measurement; without them this part is skipped with one line): the
#    time to the first fix, the CPU and the peak memory of trkfix against
#    gpsd read by gpspipe -w, on the same replay of the traffic at 9600
#    bit/s, one after the other.
#
# Takes about two minutes.
set -euo pipefail

BUILD=${1:-build}
LOGS=${2:-}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE/bench/readers.sh"
TRKSIM=$(built sim/trksim)
TRKFIX=$(built trkfix)
STAMP=$(built bench/line_times)

SECONDS_EACH=${LATENCY_SECONDS:-15}
PACED_SECONDS=${PACED_SECONDS:-10}
MEGABYTES=${MEGABYTES:-20}
RUNS=${RUNS:-3}

if [[ -n $LOGS ]]; then
  cat "$LOGS"/* > "$WORK/feed"
  ORIGIN="the files of $LOGS"
else
  cp "$SOURCE/sim/samples/demo.nmea" "$WORK/feed"
  ORIGIN="sim/samples/demo.nmea"
fi
echo "traffic: $ORIGIN ($(stat -c %s "$WORK/feed") bytes)"

# ratio A B: A / B, three digits.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3g", a / b; else printf "n/a" }'; }

# The latencies of the stamped lines $2 against the sent lines $1 (both
# "SECONDS LINE"): Mode "epoch" takes each line from the last sentence out
# before it; "same" from the sent line that is the same text. Prints
# "MEDIAN WORST COUNT" in milliseconds.
latencies() {
  awk -v mode="$3" '
    FNR == NR { sent[++n] = $1; text[n] = substr($0, index($0, " ") + 1); next }
    {
      t = $1; line = substr($0, index($0, " ") + 1); sub(/\r$/, "", line)
      while (i < n && sent[i + 1] <= t) i++
      if (i == 0) next
      if (mode == "same") {
        for (j = i; j > 0 && i - j < 400 && text[j] != line; j--) {}
        if (j == 0 || text[j] != line) next
        d[++m] = (t - sent[j]) * 1000
      } else {
        d[++m] = (t - sent[i]) * 1000
      }
    }
    END { for (a = 1; a <= m; a++) print d[a] }' "$1" "$2" | sort -g |
    awk '{ d[++m] = $1 } END { if (m == 0) print "n/a n/a 0"; else printf "%.2f %.2f %d\n", d[int((m + 1) / 2)], d[m], m }'
}

# --- 1. latency ----------------------------------------------------------------
echo
echo "== 1. latency from the last byte out to the line, over $SECONDS_EACH s at each rate"
for Rate in 9600 230400; do
  declare -A Median=() Worst=()
  for Reader in cat trkfix; do
    start_sim --replay "$WORK/feed" --loop --bitrate "$Rate" --replay-delay 300 --sent-times "$WORK/sent"
    if [[ $Reader == cat ]]; then
      # One open of the device for both: its settings raw, then cat.
      { stty raw -echo "$Rate" && exec cat 2> /dev/null; } < "$DEV" | "$STAMP" > "$WORK/seen" &
    else
      "$TRKFIX" "$DEV:$Rate" 2> /dev/null | "$STAMP" > "$WORK/seen" &
    fi
    READER=$!
    sleep "$SECONDS_EACH"
    stop_sim
    wait "$READER" 2> /dev/null || true
    READER=
    read -r M W C <<< "$(latencies "$WORK/sent" "$WORK/seen" "$([[ $Reader == cat ]] && echo same || echo epoch)")"
    Median[$Reader]=$M Worst[$Reader]=$W
    printf '%6s bit/s %-7s median %7s ms, worst %7s ms, over %s lines\n' "$Rate" "$Reader:" "$M" "$W" "$C"
  done
  echo "$Rate bit/s trkfix / cat: median $(ratio "${Median[trkfix]}" "${Median[cat]}")," \
    "worst $(ratio "${Worst[trkfix]}" "${Worst[cat]}")"
done

# --- 2. a capture decoded --------------------------------------------------------
echo
Size=$(stat -c %s "$WORK/feed")
Copies=$(((MEGABYTES * 1000000 + Size - 1) / Size))
for ((c = 0; c < Copies; c++)); do cat "$WORK/feed"; done > "$WORK/big"
Bytes=$(stat -c %s "$WORK/big")
echo "== 2. a capture of $Bytes bytes decoded, the best of $RUNS"
# best COMMAND...: the shortest wall time of RUNS runs of COMMAND (sh -c).
best() {
  local Best='' T0 T1
  for ((r = 0; r < RUNS; r++)); do
    T0=$(now)
    sh -c "$1" > /dev/null 2>&1 || true
    T1=$(now)
    Best=$(awk -v b="$Best" -v t="$(calc "%.4f" "$T1 - $T0")" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  echo "$Best"
}
for Way in file pipe; do
  if [[ $Way == file ]]; then
    Fix=$(best "'$TRKFIX' '$WORK/big'") Cat=$(best "cat '$WORK/big'")
  else
    Fix=$(best "cat '$WORK/big' | '$TRKFIX' -") Cat=$(best "cat '$WORK/big' | cat")
  fi
  printf '%-5s trkfix %8s s (%s MB/s), cat %8s s: trkfix / cat %s\n' "$Way" "$Fix" \
    "$(calc "%.1f" "$Bytes / 1000000 / $Fix")" "$Cat" "$(ratio "$Fix" "$Cat")"
done

# --- 3. a pseudo-terminal replay at full speed -------------------------------
echo
echo "== 3. a pseudo-terminal replay of $Bytes bytes at full speed, the best of $RUNS"
# The time trksim takes to send the replay and hang up, with the reader as
# its command: the replay is done once the reader has drained it.
Fix=$(best "'$TRKSIM' --replay '$WORK/big' --bitrate 0 --replay-delay 0 --hangup-at-end -- '$TRKFIX' {}:115200")
Cat=$(best "'$TRKSIM' --replay '$WORK/big' --bitrate 0 --replay-delay 0 --hangup-at-end -- sh -c 'exec < {} && stty raw -echo && exec cat'")
printf 'trkfix %s s, cat %s s: trkfix / cat %s (aim: 2 at most)\n' "$Fix" "$Cat" "$(ratio "$Fix" "$Cat")"

# --- 4. CPU share live -------------------------------------------------------
echo
echo "== 4. CPU share, paced to 230400 bit/s, over $PACED_SECONDS s each"
PORTWATCH=$(built portwatch)
declare -A Share
for Reader in portwatch trkfix; do
  start_sim --replay "$WORK/feed" --loop --bitrate 230400 --replay-delay 0
  if [[ $Reader == portwatch ]]; then
    "$PORTWATCH" "$DEV:230400" > /dev/null &
  else
    "$TRKFIX" "$DEV:230400" > /dev/null 2>&1 &
  fi
  READER=$!
  sleep 1
  Ticks0=$(ticks "$READER") Calls0=$(io "$READER" syscr) T0=$(now)
  sleep "$PACED_SECONDS"
  Ticks1=$(ticks "$READER") Calls1=$(io "$READER" syscr) T1=$(now)
  stop_reader
  stop_sim
  Share[$Reader]=$(calc "%.2f" "100 * ($Ticks1 - $Ticks0) / $TICKS / ($T1 - $T0)")
  printf '%-10s CPU %6s %%, %6s read calls/s\n' "$Reader:" "${Share[$Reader]}" \
    "$(calc "%.0f" "($Calls1 - $Calls0) / ($T1 - $T0)")"
done
echo "trkfix / portwatch: CPU share $(ratio "${Share[trkfix]}" "${Share[portwatch]}")"

# --- 5. beside gpsd ----------------------------------------------------------
echo
if ! command -v gpsd > /dev/null || ! command -v gpspipe > /dev/null; then
  echo "== 5. skipped: gpsd and gpspipe are not installed (apt-get install gpsd gpsd-clients to measure)"
  exit 0
fi
echo "== 5. beside gpsd: the traffic replayed at 9600 bit/s, each reader alone"
# first_fix FILE: seconds from the replay's first byte (READY + delay) to the
# first stamped line in FILE that holds a fix: trkfix's line of a 2D or 3D
# fix (or one of no known type), gpsd's TPV of mode 2 or 3 unless its status
# is 8, a receiver's simulator (which trkfix tells as no fix: such a
# receiver marks its reports void).
first_fix() {
  awk -v t0="$(calc "%.6f" "$READY + 0.3")" '
    (/"class":"TPV"/ && /"mode":[23]/ && !/"status":8[,}]/) || / (3D|2D|fix) / { printf "%.3f", $1 - t0; exit }' "$1"
}
# listening PORT: whether a TCP socket listens on PORT (of 127.0.0.1 or ::1).
listening() {
  awk -v p="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 }
    END { exit !found }' /proc/net/tcp /proc/net/tcp6
}
declare -A Fix Cpu Peak
for Reader in trkfix gpsd; do
  start_sim --replay "$WORK/feed" --bitrate 9600 --replay-delay 300
  Client=''
  if [[ $Reader == trkfix ]]; then
    "$TRKFIX" "$DEV:9600" 2> /dev/null > >("$STAMP" > "$WORK/seen") &
    Pid=$!
  else
    # Its words (such as the system bus it finds none of) kept apart.
    gpsd -N -n -b -S 29470 -F "$WORK/gpsd.sock" "$DEV" 2> "$WORK/gpsd.err" &
    Pid=$!
    for ((i = 0; i < 500; i++)); do
      listening 29470 && break
      kill -0 "$Pid" 2> /dev/null || { echo "FAIL: gpsd ended:" >&2; cat "$WORK/gpsd.err" >&2; exit 1; }
      sleep 0.01
    done
    gpspipe -w localhost:29470 > >("$STAMP" > "$WORK/seen") &
    Client=$!
  fi
  sleep "$SECONDS_EACH"
  Cpu[$Reader]=$(ticks "$Pid")
  Peak[$Reader]=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$Pid/status")
  kill "$Pid" $Client 2> /dev/null || true
  wait "$Pid" $Client 2> /dev/null || true
  stop_sim
  sleep 0.2
  Fix[$Reader]=$(first_fix "$WORK/seen")
  printf '%-7s first fix %s s, CPU %s ticks, peak memory %s kB\n' "$Reader:" "${Fix[$Reader]}" "${Cpu[$Reader]}" \
    "${Peak[$Reader]}"
done
echo "trkfix / gpsd: first fix $(ratio "${Fix[trkfix]}" "${Fix[gpsd]}") (aim: 1.00 at most)," \
  "CPU $(ratio "${Cpu[trkfix]}" "${Cpu[gpsd]}") (aim: 0.2), memory $(ratio "${Peak[trkfix]}" "${Peak[gpsd]}") (aim: 0.5)"
