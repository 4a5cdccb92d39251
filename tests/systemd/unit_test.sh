#!/usr/bin/env bash
# Runs trksync@.service's ExecStart= as systemd would for one instance with
# the unit's default settings, against trksim, in an imitation of the unit's
# sandbox that needs no root and no systemd: the command line comes from the
# unit file itself (its Environment= defaults, %f, $VAR split into words,
# ${VAR} kept as one), so the test follows the unit when it changes.
#
# The sandbox: a user, mount, PID and network namespace (unshare), every
# mount but /dev, /proc and /sys read-only (ProtectSystem=strict), only
# /var/lib/<StateDirectory=> and ReadWritePaths= writable, a /proc of the
# unit's ProcSubset= and ProtectProc=, the unit's UMask=, no capabilities and
# no new privileges. The port is a by-id style link to trksim's
# pseudo-terminal. The logs must land in TRKSYNC_DIR/<by-id name>, whole,
# with the unit's permission bits, and the run must end with status 0.
# Exits 77 (CTest: skipped) where user namespaces are not allowed.
#
#   unit_test.sh UNIT TRKSYNC TRKFETCH TRKSIM TRKPROBE [LINK]
#
# LINK is the adapter's stable name under /dev, serial/by-id/... by default;
# a serial/by-path/... name, which holds ':', checks that the unit's port
# argument takes one.
#
# The simulated tracker's line runs at 9600 bit/s (trksim --line-rate), so
# the unit's default rate of auto must be found by trksync's probe, and
# trksync must use what it found.
set -u

if [[ ${1:-} == --sandbox ]]; then
  # Inside the namespaces, as their root: WORK WRITABLE PROC_OPTIONS UMASK -- COMMAND...
  work=$2 writable=$3 proc_options=$4 mask=$5
  shift 6
  set -e
  for path in $writable; do
    if [[ ! -d $path ]]; then
      # No such folder on this host (systemd makes the unit's): an empty
      # parent that holds it, made read-only below.
      mount -t tmpfs -o mode=0755 tmpfs "$(dirname "$path")"
      mkdir "$path"
    fi
    mount --bind "$work/rw$path" "$path"
  done
  while read -r _ _ _ _ point options _; do
    point=$(printf '%b' "$point")
    case $point in /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;; esac
    [[ " $writable " == *" $point "* ]] && continue
    # A remount must keep the flags that the mount's owner set.
    kept=$(tr , '\n' <<<"$options" | grep -xE 'nosuid|nodev|noexec|noatime|nodiratime|relatime|strictatime' | paste -sd, -)
    mount -o "remount,bind,ro${kept:+,$kept}" "$point"
  done </proc/self/mountinfo
  mount -t proc -o "$proc_options" proc /proc
  umask "$mask"
  exec setpriv --no-new-privs --inh-caps=-all --bounding-set=-all -- "$@"
fi

if [[ ${1:-} == --plugged ]]; then
  # Run by trksim: PTY LINK SANDBOX_ARGUMENTS... The adapter appears under
  # its stable name, and the unit's command runs in its sandbox.
  ln -s "$2" "$3"
  shift 3
  exec unshare --user --map-root-user --mount --pid --fork --net bash "$0" --sandbox "$@"
fi

unit=$1
trksync=$2
trkfetch=$3
trksim=$4
trkprobe=$5
link_name=${6:-serial/by-id/usb-Trk_Test_A1-if00-port0}

if ! unshare --user --map-root-user --mount --pid --fork --net true 2>/dev/null; then
  echo "skipped: user namespaces are not allowed here (unshare --user --map-root-user fails)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
fail() {
  ((failures++))
  echo "FAIL: $*"
}

# The [Service] settings the run depends on; Environment= lines set the
# defaults, a later one wins, as systemd takes them.
declare -A env
exec_start=
state_directory=
read_write_paths=
umask_setting=0022
proc_subset=all
protect_proc=default
section=
while IFS= read -r line; do
  case $line in
    \[*\]) section=$line ;;
    "" | \#* | \;*) ;;
    *)
      [[ $section == "[Service]" ]] || continue
      key=${line%%=*} value=${line#*=}
      case $key in
        Environment)
          [[ $value =~ ^[A-Za-z_][A-Za-z0-9_]*=[^\"\'[:space:]]*$ ]] ||
            fail "Environment=$value: this test reads one NAME=VALUE without quotes or spaces a line"
          env[${value%%=*}]=${value#*=}
          ;;
        ExecStart) exec_start=$value ;;
        StateDirectory) state_directory=$value ;;
        ReadWritePaths) read_write_paths+=" $value" ;;
        UMask) umask_setting=$value ;;
        ProcSubset) proc_subset=$value ;;
        ProtectProc) protect_proc=$value ;;
      esac
      ;;
  esac
done <"$unit"

name=${link_name##*/}
link=$work/dev/$link_name
mkdir -p "$(dirname "$link")"

# ExecStart= as systemd expands it for the instance of $link: words split at
# blanks (this test takes no quotes), a specifier in each word (%f: the
# instance's path), then $NAME alone as a word becomes the words of its value
# and ${NAME} the value as it is.
expand_word() {
  local word=$1 out= c
  while [[ -n $word ]]; do
    c=${word:0:1}
    if [[ $c == % ]]; then
      case ${word:1:1} in
        f) out+=$link ;;
        %) out+=% ;;
        *) fail "ExecStart=: specifier %${word:1:1} is not one this test knows" ;;
      esac
      word=${word:2}
    elif [[ $word =~ ^\$\{([A-Za-z_][A-Za-z0-9_]*)\}(.*)$ ]]; then
      out+=${env[${BASH_REMATCH[1]}]-}
      word=${BASH_REMATCH[2]}
    else
      out+=$c
      word=${word:1}
    fi
  done
  printf '%s' "$out"
}
[[ $exec_start =~ [\"\'\\] ]] && fail "ExecStart=$exec_start: this test takes no quotes or backslashes"
read -ra words <<<"$exec_start"
command=()
for word in "${words[@]}"; do
  if [[ $word =~ ^\$([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
    read -ra split <<<"${env[${BASH_REMATCH[1]}]-}"
    command+=("${split[@]}")
  else
    command+=("$(expand_word "$word")")
  fi
done

# The program: the unit names the installed trksync; here a copy of the
# built one, with trkfetch and trkprobe beside it, as an install has them.
((checks++))
[[ ${command[0]-} == */trksync ]] || fail "ExecStart= runs ${command[0]-nothing}, not trksync"
mkdir "$work/bin"
cp "$trksync" "$work/bin/trksync"
ln -s "$(realpath "$trkfetch")" "$work/bin/trkfetch"
ln -s "$(realpath "$trkprobe")" "$work/bin/trkprobe"
command[0]=$work/bin/trksync
echo "ExecStart= for $link:"
printf '  [%s]\n' "${command[@]}"

# The folder the logs go to must be one the sandbox lets the service write.
dir=${env[TRKSYNC_DIR]-}
writable=${state_directory:+/var/lib/$state_directory}$read_write_paths
((checks++))
[[ -n $dir && " $writable " == *" $dir "* ]] ||
  fail "TRKSYNC_DIR=$dir is not among the writable folders:$writable"

for path in $writable; do mkdir -p "$work/rw$path"; done

# One log file to serve: a sync of it takes the listing and two downloads.
mkdir "$work/logs"
"$trksim" --make-dir "$work/all" >/dev/null
first=$(cd "$work/all" && ls | head -n 1)
cp "$work/all/$first" "$work/logs/"

proc=()
[[ $proc_subset == all ]] || proc+=("subset=$proc_subset")
[[ $protect_proc == default ]] || proc+=("hidepid=$protect_proc")
proc_options=$(IFS=,; echo "${proc[*]:-defaults}")
status=0
"$trksim" --line-rate 9600 --dir "$work/logs" -- bash "$0" --plugged {} "$link" \
  "$work" "$writable" "$proc_options" "$umask_setting" -- "${command[@]}" \
  >"$work/out" 2>"$work/err" || status=$?
echo "stdout:"
sed 's/^/  /' "$work/out"
echo "stderr:"
sed 's/^/  /' "$work/err"

((checks++))
[[ $status == 0 ]] || fail "the unit's command ended with status $status"

# The files land in TRKSYNC_DIR/<by-id name>: readable to the service's group
# through the umask, and to no one else.
saved=$work/rw$dir/$name
((checks++))
# trksim keeps the lines as the tracker sends them, ended by CR LF; trksync
# saves each ended by a line feed.
cmp -s <(tr -d '\r' <"$work/logs/$first") "$saved/$first" || fail "$saved/$first is not the tracker's $first"
((checks++))
want_file=$(printf '%o' $((0666 & ~8#$umask_setting)))
want_dir=$(printf '%o' $((0777 & ~8#$umask_setting)))
modes="$(stat -c %a "$saved" 2>/dev/null) $(stat -c %a "$saved/$first" 2>/dev/null)"
[[ $modes == "$want_dir $want_file" ]] || fail "folder and file modes are $modes, not $want_dir $want_file"
# What the journal gets: the rate the probe found, trksync's file line and
# summary.
((checks++))
grep -qxF "rate    9600 bit/s on $link, found by probing" "$work/out" &&
  grep -q "^saved   $first " "$work/out" && grep -q "^1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried$" "$work/out" ||
  fail "standard output lacks the rate found, the saved line or the summary"

echo "unit: $((checks - failures)) passed, $failures failed"
((failures == 0))
