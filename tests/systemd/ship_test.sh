#!/usr/bin/env bash
# The ship script outside systemd, on a scratch folder, against a real rclone
# server on the loopback (rclone serve webdav, with a user and a password: a
# store that keeps no hash, so that the check downloads). Exits 77 (CTest:
# skipped), with one line, without rclone.
#
#   ship_test.sh SHIP TRKSYNC TRKFETCH TRKSIM NAMES MAKE_NAMES
#
# The folder's names (NAMES, ship_names.txt) are tied to trksync's own rule
# by what it does: a run of the built trksync against trksim in a folder that
# holds them all removes exactly those the table calls temporary, leaves the
# rest, and saves the tracker's log under its name. The ship must then take
# to the store the log trksync saved and the table's logs, byte for byte,
# and no other name, and change nothing in the folder.
set -u

ship=$1 trksync=$2 trkfetch=$3 trksim=$4 names=$5 make_names=$6

command -v rclone >/dev/null || { echo "skipped: no rclone (Debian package rclone)"; exit 77; }

work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
checks=0
failures=0
check() {
  local what=$1
  shift
  ((checks++))
  if "$@"; then echo "PASS: $what"; else ((failures++)); echo "FAIL: $what"; fi
}
rows() { awk -v kind="$1" '!/^#/ && $1 == kind { print $3 }' "$names"; }

# trksync's run: one log served, the table's names in the folder.
adapter=usb-Trk_Test_Ship-if00-port0
folder=$work/lib/$adapter
mkdir -p "$work/lib" "$work/served" "$folder"
"$trksim" --make-dir "$work/all" >/dev/null
log=$(cd "$work/all" && ls | head -n 1)
cp "$work/all/$log" "$work/served/"
"$make_names" "$names" "$folder" "$log"
"$trksim" --dir "$work/served" -- "$trksync" --once -q --trkfetch "$trkfetch" {}:115200 "$folder" >"$work/sync.out" 2>&1
check "trksync saved the tracker's log as $log" grep -q "^saved   $log " "$work/sync.out"
gone=$(cd "$folder" && for n in $(rows temporary); do [[ -e $n ]] || echo "$n"; done)
check "trksync removed the table's temporary names as its own leftovers" test "$gone" == "$(rows temporary)"
kept=$(cd "$folder" && for n in $(grep -v '^#' "$names" | awk '$1 != "temporary" { print $3 }'); do
  [[ -e $n || -L $n ]] && echo "$n"; done)
check "and left every other name of the table" \
  test "$kept" == "$(grep -v '^#' "$names" | awk '$1 != "temporary" { print $3 }')"
# A download under way leaves a temporary file too: put them back.
for n in $(rows temporary); do echo part >"$folder/$n"; done
snapshot() { (cd "$folder" && find . -printf '%p %y %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)

# The store.
mkdir "$work/store"
password=$(head -c 12 /dev/urandom | base64 | tr -dc A-Za-z0-9)
rclone serve webdav "$work/store" --addr 127.0.0.1:0 --user trk --pass "$password" --dir-cache-time 0s \
  --config /dev/null >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  port=$(sed -n 's|.*started on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/server.log")
  [[ -n $port ]] && break
  sleep 0.1
done
printf '[store]\ntype = webdav\nurl = http://127.0.0.1:%s\nvendor = other\nuser = trk\npass = %s\n' \
  "${port:-0}" "$(rclone obscure "$password")" >"$work/rclone.conf"
if ! rclone --config "$work/rclone.conf" lsf store: >/dev/null 2>&1; then
  cat "$work/server.log"
  echo "FAIL: the store's server is not up"
  exit 1
fi
echo "the store: rclone serve webdav on 127.0.0.1:$port"

mkdir "$work/state" "$work/run"
run_ship() {
  env TRKSYNC_DIR="$work/lib" TRKSYNC_RCLONE_CONFIG="$work/rclone.conf" STATE_DIRECTORY="$work/state" \
    RUNTIME_DIRECTORY="$work/run" TRKSYNC_REMOTE=store:logs TRKSYNC_STATION=station-1 "$@" \
    bash "$ship" "$mode" "/dev/serial/by-id/$adapter" </dev/null >"$work/ship.out" 2>"$work/ship.err"
}
dest=$work/store/logs/station-1/$adapter
mode=ship
status=0
run_ship || status=$?
wanted=$( (echo "$log"; rows log) | LC_ALL=C sort)
check "the ship ends with status 0 ($status) and says how it checked" \
  eval '((status == 0)) && grep -qxF "trksync-ship: $(wc -l <<<"$wanted") logs in store:logs/station-1/$adapter, each checked byte for byte (downloaded)" "$work/ship.out"'
check "the store holds the saved logs and the table's, and no other name: $(paste -sd ' ' <<<"$wanted")" \
  test "$(ls -A "$dest" 2>/dev/null)" == "$wanted"
check "each byte for byte" eval 'for n in $wanted; do cmp -s "$folder/$n" "$dest/$n" || exit 1; done'
check "they went through the staging folder, empty now" eval '[[ -d $work/store/logs/.partial/station-1/$adapter && -z $(ls -A "$work/store/logs/.partial/station-1/$adapter") ]]'
check "the folder is untouched" test "$(snapshot)" == "$before"
status=0
run_ship || status=$?
check "again: nothing new, nothing copied, status 0" \
  eval '((status == 0)) && grep -q "nothing to ship" "$work/ship.out"'

# A reader never takes an upload under way for a log: a log of 800 kB sent
# at 400 kB/s (rclone reads RCLONE_BWLIMIT) shows in the staging folder as
# it grows, and under its name in the store only whole.
big=6A000000.TLG
head -c 810527 /dev/urandom >"$folder/$big"
run_ship RCLONE_BWLIMIT=400k &
shipping=$!
seen=()
while kill -0 "$shipping" 2>/dev/null; do
  seen+=("$(stat -c %s "$work/store/logs/.partial/station-1/$adapter/$big" 2>/dev/null)/$(stat -c %s "$dest/$big" 2>/dev/null)")
  sleep 0.05
done
status=0
wait "$shipping" || status=$?
read -r partial cut < <(printf '%s\n' "${seen[@]}" | awk -F/ -v whole=810527 '
  $1 != "" && $1 != whole { partial++ }
  $2 != "" && $2 != whole { cut++ }
  END { print partial + 0, cut + 0 }')
check "an upload under way: growing in the staging folder ($partial of ${#seen[@]} looks), never cut under its name ($cut)" \
  eval '((status == 0 && partial > 0 && cut == 0))'
check "and it is there whole" cmp -s "$folder/$big" "$dest/$big"
rm "$folder/$big"

# A log changed in the store under the same size: only the check's download
# sees it, and nothing replaces it.
tr 0-9 1-90 <"$folder/$log" >"$dest/$log"
changed=$(sha256sum <"$dest/$log")
mode=check
status=0
run_ship || status=$?
check "a log changed in the store: the check fails ($status) naming it" \
  eval '((status == 1)) && grep -qxF "trksync-ship: $log differs from the store'"'"'s copy, which is left as it is (store:logs/station-1/$adapter)" "$work/ship.out"'
check "the store's file is left as it is" test "$(sha256sum <"$dest/$log")" == "$changed"

# The settings: each case is a setting and what the ship says of it.
mode=ship
while IFS='|' read -r setting said; do
  status=0
  run_ship "$setting" || status=$?
  check "$setting: status 1, \"$said\"" eval '((status == 1)) && grep -qF -- "$said" "$work/ship.out"'
done <<'EOF'
TRKSYNC_STATION=../elsewhere|TRKSYNC_STATION=../elsewhere: a station is named by letters
TRKSYNC_STATION=.hidden|TRKSYNC_STATION=.hidden: a station is named by letters
TRKSYNC_STATION=a/b|TRKSYNC_STATION=a/b: a station is named by letters
TRKSYNC_REMOTE=logs|TRKSYNC_REMOTE=logs is not an rclone remote (NAME:PATH)
TRKSYNC_RCLONE_CONFIG=/nonexistent/rclone.conf|no rclone configuration: /nonexistent/rclone.conf is empty or not readable
EOF
said=()
for _ in 1 2; do
  status=0
  run_ship TRKSYNC_REMOTE= || status=$?
  said+=("$status:$(cat "$work/ship.out")")
done
check "no remote: status 0, said on the first run only" \
  test "${said[*]}" == "0:trksync-ship: no remote set (TRKSYNC_REMOTE= in /etc/trksync/ship.conf): the logs stay on this machine only 0:"

echo "ship: $((checks - failures)) passed, $failures failed"
((failures == 0))
