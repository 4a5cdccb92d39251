#!/usr/bin/env bash
# trksync@.service under a real systemd: systemd boots as PID 1 of private
# namespaces, and the installed unit is plugged, unplugged, retried and
# sandboxed against trksim; the ship units ship what it saved to a store,
# a real rclone server in the container (rclone serve sftp). Exits 77
# (CTest: skipped), with one line, where the machine cannot host it, or,
# once all else passed, without rclone.
#
#   boot_test.sh SOURCE_DIR BUILD_DIR HELPER
#
# The container: the test's own child cgroup (of a writable cgroup2), then
# new mount, PID, network, UTS, IPC and cgroup namespaces (unshare); an
# overlay of / whose upper layer is a tmpfs of the mount namespace, so that
# no host file is written; a fresh proc (its sys read-only), sysfs and
# cgroup2, a /dev of its own with its own devpts, a tmpfs /run and /tmp;
# pivot_root, then systemd with container= set and a target of this test.
# Every unit that would touch the host is masked (sysctl, modules, udev,
# gettys, the clock, ...), and every generator. The build is installed into
# the overlay's /usr/local (cmake --install), its sysusers.d file run as the
# package's postinst runs it.
#
# udev does not run: the test stands in for it. An adapter is an unused
# sysfs tty of the host (tty40 and up, virtual consoles that nothing opens
# here) with a udev database entry whose SYSTEMD_ALIAS is the adapter's
# by-id path, the by-id link itself, pointing at trksim's pseudo-terminal
# (group dialout, mode 0660, as udev gives a real adapter), and the add and
# remove events sent as udev sends them, on netlink inside the private
# network namespace (HELPER uevent). /run/udev/control exists, without which
# systemd 252 does not listen to udev at all. systemd makes no device unit
# for a link that does not resolve to the device's own node, hence the
# alias.
#
# Each case runs under a time limit; the container is always torn down (a
# trap), and the test checks that nothing of it is left on the host: no
# mount, no process, no cgroup.
set -u

# ---------------------------------------------------------------------------
# Inside the new namespaces, as their PID 1: build the root, then become
# systemd.   --container SCRATCH SOURCE_DIR BUILD_DIR HELPER
if [[ ${1:-} == --container ]]; then
  scratch=$2 src=$3 build=$4 helper=$5
  set -e
  mount -t tmpfs -o mode=0755 tmpfs "$scratch"
  mkdir "$scratch"/{upper,work,root,build-upper,build-work}
  r=$scratch/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$r"
  # A /tmp of its own, first: the sources and the build, which may lie under
  # the host's /tmp (a clone made there), are mounted into it below.
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$r/tmp"
  # The sources as they are, read-only; the build as it is, its writes (the
  # install's manifest) kept in the overlay.
  mkdir -p "$r$src" "$r$build"
  mount --bind "$src" "$r$src"
  mount -o remount,bind,ro "$r$src"
  mount -t overlay overlay -o "lowerdir=$build,upperdir=$scratch/build-upper,workdir=$scratch/build-work" "$r$build"

  mount -t proc proc "$r/proc"
  mount --bind "$r/proc/sys" "$r/proc/sys"
  mount -o remount,bind,ro "$r/proc/sys"
  mount -t sysfs sysfs "$r/sys"
  mount -t cgroup2 cgroup2 "$r/sys/fs/cgroup"

  mount -t tmpfs -o mode=0755,nosuid tmpfs "$r/dev"
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 0666 "$r/dev/$name" c "$major" "$minor"
  done
  mkdir "$r/dev/pts" "$r/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$r/dev/pts"
  ln -s pts/ptmx "$r/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$r/dev/shm"
  ln -s /proc/self/fd "$r/dev/fd"
  # Devices that the unit must refuse, or let through to their driver: a
  # virtual console and two serial ports of major 4. 4:65 and 4:66 have no
  # UART behind them here, so an open that the device policy lets through
  # fails with ENXIO, one that it refuses with EPERM, and neither reaches
  # the host's hardware. Group dialout and mode 0660, as serial ports have,
  # so that the file's permissions let the service through and only the
  # device policy decides.
  mknod -m 0660 "$r/dev/tty1" c 4 1
  mknod -m 0660 "$r/dev/ttyS1" c 4 65
  mknod -m 0660 "$r/dev/ttyS2" c 4 66
  chgrp dialout "$r/dev/tty1" "$r/dev/ttyS1" "$r/dev/ttyS2"

  mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$r/run"
  mkdir -p "$r/run/udev/data" "$r/run/udev/tags/systemd"
  touch "$r/run/udev/control"

  cd "$r"
  mkdir -p .host
  pivot_root . .host
  cd /
  umount -l /.host
  rmdir /.host
  # Shared, as systemd makes / on a machine it boots (it leaves a container's
  # as it finds it): a service's credentials are mounted in a namespace of
  # their own and reach the manager's only by propagation.
  mount --make-rshared /

  # What would touch the host, or is not there: masked.
  units=/etc/systemd/system
  mkdir -p "$units" /etc/systemd/system-generators
  for generator in /lib/systemd/system-generators/* /usr/lib/systemd/system-generators/*; do
    [[ -e $generator ]] && ln -sf /dev/null "/etc/systemd/system-generators/${generator##*/}"
  done
  for unit in /lib/systemd/system/sysinit.target.wants/* /etc/systemd/system/sysinit.target.wants/*; do
    [[ -e $unit ]] || continue
    case ${unit##*/} in systemd-journald.service | systemd-journal-flush.service) continue ;; esac
    ln -sf /dev/null "$units/${unit##*/}"
  done
  for unit in systemd-udevd.service systemd-udevd-control.socket systemd-udevd-kernel.socket \
    systemd-udev-trigger.service systemd-udev-settle.service systemd-sysctl.service \
    systemd-modules-load.service systemd-timesyncd.service systemd-networkd.service \
    systemd-resolved.service systemd-logind.service systemd-remount-fs.service \
    systemd-journald-audit.socket getty.target console-getty.service container-getty@.service \
    getty@.service serial-getty@.service dbus.service dbus.socket; do
    ln -sf /dev/null "$units/$unit"
  done
  cat >"$units/trk-test.target" <<'EOF'
[Unit]
Description=trksync@.service's boot test
Requires=sysinit.target
After=sysinit.target
AllowIsolate=yes
EOF

  # The install, as a user makes it (its prefix /usr/local), and the
  # package's postinst: the user trksync. The helper goes where the unit's
  # sandbox lets it run (the build may be under /root or /home, which
  # ProtectHome= hides).
  cmake --install "$build" --prefix /usr/local >/dev/null
  systemd-sysusers trktools.conf
  install -D -m 0755 "$helper" /usr/local/lib/trk-boot-test/boot_helper

  exec env -i container=trk-boot-test PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    /lib/systemd/systemd --unit=trk-test.target
fi

# ---------------------------------------------------------------------------
# What every case uses, run from the host into the container.

# A command inside the container: its namespaces, its root.
in_ct() { nsenter --target "$pid1" --all --root --wd -- "$@"; }

helper_in_ct=/usr/local/lib/trk-boot-test/boot_helper
trksim_in_ct() { in_ct "$build/sim/trksim" "$@"; }

checks=0
failures=0
pass() {
  ((checks++))
  echo "PASS: $*"
}
fail() {
  ((checks++, failures++))
  echo "FAIL: $*"
}
# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# until_true SECONDS COMMAND...: true once the command succeeds, tried every
# 0.2 s; false after SECONDS.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# The unit's properties, as systemctl show gives them.
prop() { in_ct systemctl show -P "$2" "$1"; }
# is UNIT ACTIVE_STATE [SUB_STATE]
is() {
  [[ $(prop "$1" ActiveState) == "$2" ]] && [[ -z ${3:-} || $(prop "$1" SubState) == "$3" ]]
}
journal() { in_ct journalctl --no-pager -o cat -u "$1"; }
# The runs of the unit's command so far: trksync's own start line in the
# journal is not there (-q), so count systemd's.
starts() { in_ct journalctl --no-pager -o cat -u "$1" MESSAGE_ID=7d4958e842da4a758f6c1cdc7b36dcc5 | wc -l; }

instance() { in_ct systemd-escape --template=trksync@.service --path "/dev/serial/by-id/$1"; }

# An adapter comes and goes as udev would show it: the by-id link, the
# database entry with its alias, then the event; on removal the same in
# reverse. TTY is the sysfs tty that stands for the adapter.
plug() {
  local tty=$1 name=$2 target=$3 minor=${1#tty}
  in_ct sh -c "mkdir -p /dev/serial/by-id && ln -sfn '$target' '/dev/serial/by-id/$name' &&
    printf 'I:%s\nE:SYSTEMD_ALIAS=%s\nG:systemd\nQ:systemd\nV:1\n' 1 '/dev/serial/by-id/$name' >/run/udev/data/c4:$minor &&
    : >/run/udev/tags/systemd/c4:$minor" &&
    event add "$tty" "$name"
}
unplug() {
  local tty=$1 name=$2 minor=${1#tty}
  in_ct rm -f "/dev/serial/by-id/$name" "/run/udev/data/c4:$minor" "/run/udev/tags/systemd/c4:$minor" &&
    event remove "$tty" "$name"
}
event() {
  in_ct "$helper_in_ct" uevent "$1" "/devices/virtual/tty/$2" tty MAJOR=4 "MINOR=${2#tty}" "DEVNAME=/dev/$2" \
    USEC_INITIALIZED=1 TAGS=:systemd: CURRENT_TAGS=:systemd: "SYSTEMD_ALIAS=/dev/serial/by-id/$3"
}

# start_trksim NAME ARGS...: a simulated tracker, its pseudo-terminal given
# the group and mode udev gives a serial adapter; its device path is
# printed. Its process id inside the container is in /run/trksim-NAME.pid.
start_trksim() {
  local name=$1 out=$work/trksim-$1.out
  shift
  in_ct sh -c 'echo $$ >"/run/trksim-$0.pid" && exec "$@"' "$name" "$build/sim/trksim" "$@" >"$out" 2>&1 &
  until_true 10 test -s "$out" || return 1
  local pty
  pty=$(head -n 1 "$out")
  in_ct chgrp dialout "$pty" && in_ct chmod 0660 "$pty" && echo "$pty"
}
stop_trksim() { in_ct sh -c 'kill "$(cat "/run/trksim-$0.pid")"' "$1"; }

# The case's drop-in for its instance. Each run's end goes to the journal
# as systemd saw it ("result success exited 143"), for an instance that is
# stopped and unplugged is unloaded, and with it what systemctl show told.
drop_in() {
  local unit=$1
  shift
  in_ct mkdir -p "/etc/systemd/system/$unit.d"
  printf '%s\n' "[Service]" 'ExecStopPost=/bin/echo result ${SERVICE_RESULT} ${EXIT_CODE} ${EXIT_STATUS}' "$@" |
    in_ct sh -c "cat >'/etc/systemd/system/$unit.d/test.conf'"
}
results() { journal "$1" | grep '^result ' | paste -sd ,; }

# What a stopped run left in the adapter's folder besides its lock: a
# temporary file or a log (the folder itself may be gone: trksync removes a
# folder it made and left unused).
leftovers() { in_ct sh -c 'ls -A "/var/lib/trksync/$0" 2>/dev/null | grep -vx .trksync.lock' "$1"; }

# ---------------------------------------------------------------------------
# The cases. Each takes its round's suffix and, for the second round, runs
# its instances with SystemCallErrorNumber=kill, so that a system call that
# the filter refuses kills the run (SIGSYS) instead of failing with EPERM.

setup_plug() { :; }
# Plugged in, then enabled: no start until the next plug-in, or enable --now,
# which waits for the whole first sync; the files land in
# /var/lib/trksync/<by-id name> with the unit's owners and modes; unplugged,
# the instance stops; plugged in again, it starts by itself, afresh.
case_plug() {
  local tty=$1 name=usb-Trk_Test_Plug$2-if00-port0 unit pty
  unit=$(instance "$name")
  trksim_in_ct --make-dir /tmp/plug$2 >/dev/null
  in_ct sh -c "mkdir /tmp/logs-plug$2 && cp /tmp/plug$2/5F3A2B10.TLG /tmp/logs-plug$2/"
  pty=$(start_trksim "plug$2" --line-rate 9600 --dir "/tmp/logs-plug$2") || { fail "trksim did not start"; return; }
  plug "$tty" "$name" "$pty"
  in_ct systemctl enable "$unit" 2>/dev/null
  sleep 3
  check "plugged in before it was enabled, the instance has not started ($(prop "$unit" ActiveState))" \
    is "$unit" inactive

  local began=$SECONDS
  in_ct systemctl enable --now "$unit" 2>/dev/null
  local took=$((SECONDS - began))
  check "enable --now returns once the first sync is done, $took s: active (exited), status 0" \
    eval 'is "$unit" active exited && [[ $(prop "$unit" ExecMainStatus) == 0 && $took -ge 10 ]]'
  local dir=/var/lib/trksync/$name
  check "the file is the tracker's, in $dir" \
    in_ct sh -c "tr -d '\r' <'/tmp/logs-plug$2/5F3A2B10.TLG' | cmp -s - '$dir/5F3A2B10.TLG'"
  local owners
  owners=$(in_ct stat -c '%a %U:%G' /var/lib/trksync "$dir" "$dir/5F3A2B10.TLG" | paste -sd ' ')
  check "owners and modes: state folder, adapter's folder, file: $owners" \
    test "$owners" == "750 trksync:trksync 750 trksync:trksync 640 trksync:trksync"
  check "the journal has trksync's summary" \
    eval 'journal "$unit" | grep -qx "1 file listed: 1 saved, 0 already present, 0 failed, 0 not tried"'
  check "no time limit on the run (TimeoutStartUSec=$(prop "$unit" TimeoutStartUSec))" \
    test "$(prop "$unit" TimeoutStartUSec)" == infinity
  # trksync's advice on a port it may not open names the unit by this
  # (systemctl show quotes the value and doubles its backslashes).
  local quoted="\"TRKSYNC_UNIT=${unit//\\/\\\\}\""
  check "the run's environment names the unit (TRKSYNC_UNIT=$unit)" \
    eval 'prop "$unit" Environment | grep -qF -- "$quoted"'

  unplug "$tty" "$name"
  check "unplugged, the instance stops" until_true 10 is "$unit" inactive
  plug "$tty" "$name" "$pty"
  check "plugged in again, it starts by itself and syncs" until_true 30 is "$unit" active exited
  check "the new run found the file there" \
    eval 'journal "$unit" | grep -qx "1 file listed: 0 saved, 1 already present, 0 failed, 0 not tried"'
  unplug "$tty" "$name"
  stop_trksim "plug$2"
}

# Unplugged during a download, both ways round: systemd's SIGTERM first
# (the remove event while the tracker still answers), or trksync seeing the
# line hang up first (the tracker gone, then the remove event). Either way
# the instance ends stopped, with no temporary file and no partial log.
case_unplug() {
  local tty=$1 name=usb-Trk_Test_Unplug$2-if00-port0 unit pty
  unit=$(instance "$name")
  # One log of 8 kB at 4800 bit/s: a download lasts about 17 s.
  trksim_in_ct --make-dir "/tmp/logs-unplug$2" --size 8000 >/dev/null
  pty=$(start_trksim "unplug$2" --line-rate 4800 --dir "/tmp/logs-unplug$2" --record "/tmp/unplug$2.sent") ||
    { fail "trksim did not start"; return; }
  plug "$tty" "$name" "$pty"
  local began=$SECONDS
  in_ct systemctl enable --now --no-block "$unit" 2>/dev/null
  local took=$((SECONDS - began))
  check "enable --now --no-block returns at once ($took s), the run under way" \
    eval '((took <= 3)) && until_true 3 is "$unit" activating start'
  local downloading='in_ct grep -q PVYRL /tmp/unplug'$2'.sent'
  check "the download has begun" until_true 30 eval "$downloading"
  sleep 2
  unplug "$tty" "$name"
  began=$SECONDS
  check "SIGTERM first: stopped, trksync's status 143 taken as a clean end" \
    eval 'until_true 30 is "$unit" inactive dead && [[ $(results "$unit") == "result success exited 143" ]]'
  echo "(stopped $((SECONDS - began)) s after the remove event)"
  check "no temporary file, no partial log" test -z "$(leftovers "$name")"

  in_ct truncate -s 0 "/tmp/unplug$2.sent"
  plug "$tty" "$name" "$pty"
  check "plugged in again, the run starts" until_true 5 is "$unit" activating start
  check "the download has begun" until_true 30 eval "$downloading"
  sleep 2
  stop_trksim "unplug$2"
  check "hang-up first: trksync ends with status 1 (the port is lost), a retry is scheduled" \
    eval 'until_true 15 is "$unit" activating auto-restart &&
      [[ $(results "$unit") == "result success exited 143,result exit-code exited 1" ]]'
  unplug "$tty" "$name"
  check "then unplugged: stopped, the retry dropped" until_true 10 is "$unit" inactive dead
  sleep 1
  check "no further run ($(starts "$unit") in all)" test "$(starts "$unit")" == 2
  check "no temporary file, no partial log" test -z "$(leftovers "$name")"
}

# A bad TRKSYNC_RATE is a usage error: status 2, not retried.
case_rate() {
  local tty=$1 rate=$3 name=usb-Trk_Test_Rate$2-if00-port0 unit
  unit=$(instance "$name")
  plug "$tty" "$name" /dev/ttyS1
  check "TRKSYNC_RATE='$rate': the run fails with status 2" \
    eval 'until_true 10 is "$unit" failed && [[ $(prop "$unit" ExecMainStatus) == 2 ]]'
  sleep 2.5
  check "TRKSYNC_RATE='$rate': not retried (RestartSec=1s; $(starts "$unit") run)" \
    eval '[[ $(starts "$unit") == 1 && $(prop "$unit" NRestarts) == 0 ]] && is "$unit" failed'
  unplug "$tty" "$name"
}

# A run that fails (the port cannot be opened: 255) is retried up to the
# start limit, then no more; systemctl status then says so; reset-failed,
# daemon-reload and a new plug-in each give a fresh count. The device
# policy: the run's own port is let through to its driver (ENXIO: no UART
# behind 4:65), a virtual console and another serial port are refused
# (EPERM), the pseudo-terminals stay allowed.
case_retry() {
  local tty=$1 name=usb-Trk_Test_Retry$2-if00-port0 unit
  unit=$(instance "$name")
  plug "$tty" "$name" /dev/ttyS1
  check "a failing run is retried until the limit: 4 runs, then failed" \
    eval 'until_true 20 is "$unit" failed failed && [[ $(starts "$unit") == 4 ]]'
  sleep 2.5
  check "and no more ($(starts "$unit") runs)" test "$(starts "$unit")" == 4
  local status
  status=$(in_ct systemctl status --no-pager -n 20 "$unit")
  check "systemctl status: Result: exit-code and \"Start request repeated too quickly\"" \
    eval 'grep -q "Active: failed (Result: exit-code)" <<<"$status" &&
      grep -q "Start request repeated too quickly" <<<"$status"'
  check "each run ended with status 255 (the port did not open)" \
    test "$(results "$unit")" == "$(printf 'result exit-code exited 255,%.0s' 1 2 3)result exit-code exited 255"
  local looks
  looks=$(journal "$unit" | grep -E '^/dev/[^:]+: ' | sort -u)
  check "device policy: the run's port passes to its driver" \
    grep -qx "/dev/serial/by-id/$name: No such device or address" <<<"$looks"
  check "device policy: a virtual console is refused" grep -qx "/dev/tty1: Operation not permitted" <<<"$looks"
  check "device policy: another serial port of the same major is refused" \
    grep -qx "/dev/ttyS2: Operation not permitted" <<<"$looks"
  check "device policy: the pseudo-terminal multiplexer is allowed" grep -qx "/dev/ptmx: opened" <<<"$looks"

  check "a start by hand is refused while the limit holds" eval '! in_ct systemctl start "$unit" 2>/dev/null &&
    [[ $(starts "$unit") == 4 ]]'
  in_ct systemctl reset-failed "$unit"
  in_ct systemctl start "$unit" 2>/dev/null
  check "after reset-failed: 4 runs more" eval 'until_true 20 is "$unit" failed failed && [[ $(starts "$unit") == 8 ]]'
  in_ct systemctl daemon-reload
  in_ct systemctl start "$unit" 2>/dev/null
  check "after daemon-reload: the count starts again, 4 runs more" \
    eval 'until_true 20 is "$unit" failed failed && [[ $(starts "$unit") == 12 ]]'
  unplug "$tty" "$name"
  sleep 1
  plug "$tty" "$name" /dev/ttyS1
  check "unplugged and plugged in again: a fresh count, 4 runs more" \
    eval 'until_true 20 is "$unit" failed failed && [[ $(starts "$unit") == 16 ]]'
  unplug "$tty" "$name"
  check "unplugged, the failed instance is unloaded: systemctl status shows it inactive (dead)" \
    eval 'until_true 5 is "$unit" inactive dead &&
      in_ct systemctl status --no-pager "$unit" | grep -q "Active: inactive (dead)"'
}

# ---------------------------------------------------------------------------
# The ship to a store: a real rclone server in the container, on its
# loopback, with a user and a password (rclone serve sftp, its directory
# cache off, so that a file changed in its folder shows at once); the
# server's folder is the store, /srv/store.
store_conf=/etc/trksync/rclone.conf
serve_store() {
  in_ct sh -c 'echo $$ >/run/store.pid && exec rclone serve sftp /srv/store --addr 127.0.0.1:2022 --user trk \
    --pass "$0" --dir-cache-time 0s --cache-dir /run/store-cache --config /dev/null' "$store_password" \
    >>"$work/store.log" 2>&1 &
  until_true 15 store_up
}
store_up() { in_ct rclone --config "$store_conf" lsf store: >/dev/null 2>&1; }
stop_store() {
  in_ct sh -c 'kill "$(cat /run/store.pid)"'
  until_true 10 eval '! store_up'
}
# What a folder holds: each name (a link's target too) and its bytes' hash.
snapshot() { in_ct sh -c 'cd "$0" && find . -printf "%p %y %l\n" | sort && find . -type f -exec sha256sum {} + | sort' "$1"; }
last_result() { journal "$1" | grep '^result ' | tail -n 1; }
# The names in a folder of the store, and whether each is the local log.
same_logs() {
  local folder=$1 dest=$2
  [[ $(in_ct ls -A "$dest" | paste -sd ' ') == "$3" ]] &&
    in_ct sh -c 'for n in $2; do cmp -s "$0/$n" "$1/$n" || exit 1; done' "$folder" "$dest" "$3"
}

setup_ship() { :; }
# Plug, sync, ship: the store holds every saved log byte for byte and no
# other name; the ship started once the run had ended. Then the names the
# folder may hold (ship_names.txt); the store stopped, the ship failing with
# the reason, the hourly timer (every 5 s here) shipping once it is back; a
# log in the store that differs from the saved one under the same size,
# before it was shipped and after it was checked: the ship, or the weekly
# check, fails naming it and replaces nothing.
case_ship() {
  local tty=$1 name=usb-Trk_Test_Ship-if00-port0 unit ship check_unit pty station
  unit=$(instance "$name")
  ship=${unit/trksync@/trksync-ship@}
  check_unit=${unit/trksync@/trksync-check@}
  local folder=/var/lib/trksync/$name
  station=$(in_ct cat /etc/machine-id)
  local dest=/srv/store/logs/$station/$name
  trksim_in_ct --make-dir /tmp/ship >/dev/null
  pty=$(start_trksim ship --dir /tmp/ship) || { fail "trksim did not start"; return; }
  plug "$tty" "$name" "$pty"
  check "plugged in: the sync runs, then the ship, with status 0" \
    until_true 60 eval 'is "$unit" active exited && [[ $(last_result "$ship") == "result success exited 0" ]]'
  local synced shipped
  synced=$(prop "$unit" ExecMainExitTimestampMonotonic)
  shipped=$(in_ct journalctl --no-pager -o json -u "$ship" MESSAGE_ID=7d4958e842da4a758f6c1cdc7b36dcc5 |
    sed -n 's/.*"__MONOTONIC_TIMESTAMP" *: *"\([0-9]*\)".*/\1/p' | head -n 1)
  check "the ship started once the sync had ended (${synced:-?} us, ${shipped:-?} us)" \
    eval '[[ -n $synced && -n $shipped ]] && ((shipped >= synced))'
  local logs
  logs=$(in_ct ls -A "$folder" | grep -vx .trksync.lock | paste -sd ' ')
  check "the store holds the 3 saved logs byte for byte and no other name, under the machine ID: $logs" \
    eval '[[ $(wc -w <<<"$logs") == 3 ]] && same_logs "$folder" "$dest" "$logs"'
  check "and nothing else but the empty staging folders" \
    test "$(in_ct find /srv/store -type f | sort | paste -sd ' ')" == "$(printf "$dest/%s\n" $logs | paste -sd ' ')"
  check "the journal says so" \
    eval 'journal "$ship" | grep -qxF "trksync-ship: 3 logs in store:logs/$station/$name, each checked byte for byte (by md5)"'
  local timers=("${ship%.service}.timer" "${check_unit%.service}.timer")
  check "the sync's enable enabled both timers, its run started them" \
    eval '[[ $(in_ct systemctl is-enabled "${timers[@]}" | paste -sd " ") == "enabled enabled" ]] &&
      is "${timers[0]}" active && is "${timers[1]}" active'

  # The folder's names: only those of saved logs with bytes are shipped.
  local first=${logs%% *} expected
  in_ct setpriv --reuid=trksync --regid=trksync --init-groups sh -c 'umask 027 && "$0" "$1" "$2" "$3"' \
    "$src/tests/systemd/make_names.sh" "$src/tests/systemd/ship_names.txt" "$folder" "$first"
  expected=$( (printf '%s\n' $logs; awk '$2 == "yes" { print $3 }' "$src/tests/systemd/ship_names.txt") | LC_ALL=C sort |
    paste -sd ' ')
  # A start while a run (of the timer's) is under way waits for that run
  # alone, which may have begun before the names were made: the state
  # wanted is waited for, which the next run brings.
  in_ct systemctl start "$ship"
  check "of the names the folder may hold, the ship takes those of logs: $expected" \
    until_true 20 eval '[[ $(last_result "$ship") == "result success exited 0" ]] && same_logs "$folder" "$dest" "$expected"'

  # A credentials file that others may read is refused.
  in_ct chmod 0644 "$store_conf"
  in_ct systemctl start "$ship" 2>/dev/null
  check "an rclone.conf others may read is refused" \
    until_true 20 eval 'journal "$ship" | grep -qF "trksync-ship: $store_conf must be root'"'"'s and readable by no one else"'
  in_ct chmod 0600 "$store_conf"

  # The store out of reach: the ship fails, says why, touches nothing here;
  # the timer ships once the store is back.
  stop_store
  in_ct install -o trksync -g trksync -m 0640 "$folder/$first" "$folder/5F3A2B30.TLG"
  local before
  before=$(snapshot "$folder")
  in_ct systemctl start "$ship" 2>/dev/null
  check "the store stopped: the ship fails" \
    until_true 20 eval '[[ $(last_result "$ship") == "result exit-code exited 1" ]]'
  check "the journal has the reason: the connection refused" \
    eval 'journal "$ship" | grep -q "connection refused"'
  check "the local folder is untouched" test "$(snapshot "$folder")" == "$before"
  serve_store
  check "the store back, the timer ships the new log" \
    until_true 30 eval '[[ $(last_result "$ship") == "result success exited 0" ]] && in_ct test -e "$dest/5F3A2B30.TLG"'
  check "the store holds it byte for byte" in_ct cmp -s "$folder/5F3A2B30.TLG" "$dest/5F3A2B30.TLG"

  # A file in the store under a log's name that is not the log, the same
  # size: never replaced.
  in_ct install -o trksync -g trksync -m 0640 "$folder/$first" "$folder/5F3A2B31.TLG"
  in_ct sh -c 'tr 0-9 1-90 <"$0" >"$1/5F3A2B31.TLG"' "$folder/$first" "$dest"
  local planted
  planted=$(in_ct sha256sum "$dest/5F3A2B31.TLG")
  in_ct systemctl start "$ship" 2>/dev/null
  check "a different file under a new log's name in the store: the ship fails naming it" \
    until_true 20 eval '[[ $(last_result "$ship") == "result exit-code exited 1" ]] &&
      journal "$ship" | grep -qF "trksync-ship: 5F3A2B31.TLG differs from the store'"'"'s copy, which is left as it is"'
  check "and the store's file is as it was" test "$(in_ct sha256sum "$dest/5F3A2B31.TLG")" == "$planted"
  in_ct rm "$folder/5F3A2B31.TLG"
  in_ct systemctl start "$ship"

  # A log checked in the store, changed there since (same size): the weekly
  # check fails naming it, and leaves the store's file as it is.
  in_ct sh -c 'tr 0-9 1-90 <"$0" >"$1"' "$folder/$first" "$dest/$first"
  planted=$(in_ct sha256sum "$dest/$first")
  ! in_ct systemctl start "$check_unit" 2>/dev/null
  check "a checked log changed in the store: the weekly check fails naming it" \
    eval '[[ $(last_result "$check_unit") == "result exit-code exited 1" ]] &&
      journal "$check_unit" | grep -qF "trksync-ship: $first differs from the store'"'"'s copy, which is left as it is"'
  check "and the store's file is as it was" test "$(in_ct sha256sum "$dest/$first")" == "$planted"
  in_ct cp "$folder/$first" "$dest/$first"
  in_ct systemctl start "$check_unit"
  check "mended, the check passes: every log of the folder in the store" \
    test "$(last_result "$check_unit")" == "result success exited 0"

  # The sync does not see the ship's state (nor its credentials): the
  # ship's lock file, there by now, cannot be reached from the sync's
  # sandbox (without the wall: "Read-only file system").
  unplug "$tty" "$name"
  until_true 10 is "$unit" inactive
  plug "$tty" "$name" "$pty"
  check "plugged in again, the sync runs" until_true 30 is "$unit" active exited
  check "and finds the ship's state folder walled off" \
    eval 'journal "$unit" | grep -qx "/var/lib/trksync-ship/$name.lock: Permission denied"'
  unplug "$tty" "$name"
  stop_trksim ship
  if ((failures > 0)); then
    echo "--- the ship's journal"
    in_ct journalctl --no-pager -o short-monotonic -u "$ship" -u "$check_unit" | tail -n 60
  fi
}

# ---------------------------------------------------------------------------
# A case, run by the main part under a time limit: --case NAME ARGUMENTS...
if [[ ${1:-} == --case ]]; then
  shift
  "case_$1" "${@:2}"
  echo "case: $checks checks, $failures failed"
  exit $((failures > 0))
fi

# ---------------------------------------------------------------------------
# The main part, on the host.
src=$1
build=$2
helper=$3

skip() {
  echo "skipped: $*"
  exit 77
}
systemd=/lib/systemd/systemd
((EUID == 0)) || skip "needs root: it boots systemd as PID 1 of namespaces of its own"
[[ -x $systemd ]] || skip "no systemd ($systemd; Debian package systemd)"
for tool in unshare nsenter pivot_root journalctl systemctl; do
  command -v "$tool" >/dev/null || skip "no $tool (Debian packages util-linux, systemd)"
done
cgroup2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/self/mounts)
[[ -n $cgroup2 ]] || skip "no cgroup2 mounted (systemd in the container needs one to write to)"
own=$(sed -n 's/^0:://p' /proc/self/cgroup)
cg=$cgroup2${own%/}/trk-boot-test.$$
mkdir "$cg" 2>/dev/null || skip "cgroup2 at $cgroup2 is not writable here"
if ! (echo "$BASHPID" >"$cg/cgroup.procs" && exec unshare --mount --pid --net --uts --ipc --cgroup --fork true) 2>/dev/null; then
  rmdir "$cg"
  skip "cannot move into a cgroup of its own or unshare mount, PID, network, UTS, IPC and cgroup namespaces"
fi

# Without rclone, the ship to a store is not tried, and once all else
# passed the test is reported skipped with the reason.
rclone=
command -v rclone >/dev/null && rclone=yes
work=$(mktemp -d /tmp/trk-boot-test.XXXXXX)
mkdir "$work/mnt"
export build work

# Teardown, however the test ends: PID 1 killed takes every process of its
# PID namespace with it, and the mount namespace with the last of them; then
# the cgroups go.
pid1=
launcher=
teardown() {
  [[ -n $pid1 ]] && kill -KILL "$pid1" 2>/dev/null
  [[ -n $launcher ]] && wait "$launcher" 2>/dev/null
  [[ -e $cg/cgroup.kill ]] && echo 1 >"$cg/cgroup.kill" 2>/dev/null
  local tries=0
  while [[ -d $cg ]] && ((tries++ < 50)); do
    find "$cg" -depth -type d -exec rmdir {} + 2>/dev/null || sleep 0.1
  done
}
trap 'teardown; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

began=$SECONDS
(echo "$BASHPID" >"$cg/cgroup.procs" &&
  exec unshare --mount --propagation private --pid --net --uts --ipc --cgroup --fork --kill-child \
    bash "$0" --container "$work/mnt" "$src" "$build" "$helper") >"$work/console" 2>&1 &
launcher=$!
until_true 10 eval 'pid1=$(cat "/proc/$launcher/task/$launcher/children" 2>/dev/null) && [[ -n $pid1 ]]' ||
  { cat "$work/console"; echo "FAIL: the container did not start"; exit 1; }
pid1=${pid1%% *}
pidns=$(readlink "/proc/$pid1/ns/pid")
export pid1
booted() {
  local state
  state=$(in_ct systemctl is-system-running 2>/dev/null)
  [[ $state == running || $state == degraded ]]
}
if ! until_true 30 booted; then
  cat "$work/console"
  in_ct journalctl --no-pager -b 2>/dev/null | tail -n 40
  echo "FAIL: systemd did not come up in the container"
  exit 1
fi
echo "systemd $(in_ct systemctl --version | sed -n '1s/^systemd \([0-9]*\).*/\1/p') up in $((SECONDS - began)) s: $(in_ct systemctl is-system-running)"
in_ct systemctl --failed --no-legend --plain

# The instances' drop-ins, written and loaded before any case runs, so that
# no case's daemon-reload (which resets start counts) lands in another's
# retries: the retry cases, which depend on it, run after the others, one
# at a time. Round 2 adds SystemCallErrorNumber=kill to every instance.
rates=(12345 fast "")
for round in 1 2; do
  kill_line=()
  [[ $round == 2 ]] && kill_line=("SystemCallErrorNumber=kill")
  drop_in "$(instance "usb-Trk_Test_Plug$round-if00-port0")" "${kill_line[@]}"
  drop_in "$(instance "usb-Trk_Test_Unplug$round-if00-port0")" Environment=TRKSYNC_RATE=4800 "${kill_line[@]}"
  unit=$(instance "usb-Trk_Test_Retry$round-if00-port0")
  drop_in "$unit" RestartSec=1s \
    "ExecStartPre=$helper_in_ct open /dev/tty1 /dev/ttyS2 /dev/ptmx %f" "${kill_line[@]}"
  in_ct systemctl enable --no-reload "$unit" 2>/dev/null
  for i in 0 1 2; do
    unit=$(instance "usb-Trk_Test_Rate$round$i-if00-port0")
    drop_in "$unit" RestartSec=1s "Environment=TRKSYNC_RATE=${rates[i]}" "${kill_line[@]}"
    in_ct systemctl enable --no-reload "$unit" 2>/dev/null
  done
done
# The ship's instance: a quick sync (--once), the filter of system calls
# killing, and its timer every 5 s without a random delay.
unit=$(instance usb-Trk_Test_Ship-if00-port0)
drop_in "$unit" 'Environment="TRKSYNC_OPTIONS=-q --once"' SystemCallErrorNumber=kill \
  "ExecStartPre=-$helper_in_ct open /var/lib/trksync-ship/usb-Trk_Test_Ship-if00-port0.lock"
for kind in ship check; do drop_in "${unit/trksync@/trksync-$kind@}" SystemCallErrorNumber=kill; done
timer=${unit/trksync@/trksync-ship@}
timer=${timer%.service}.timer
in_ct mkdir -p "/etc/systemd/system/$timer.d"
printf '%s\n' "[Timer]" "OnCalendar=" "OnCalendar=*:*:0/5" "RandomizedDelaySec=0" "AccuracySec=1s" |
  in_ct sh -c "cat >'/etc/systemd/system/$timer.d/test.conf'"
in_ct systemctl enable --no-reload "$unit" 2>/dev/null
in_ct systemctl daemon-reload

# run_case LIMIT NAME ARGUMENTS...: in the background, its output in a log;
# wait_cases waits for those started so far (not for the container).
cases=()
running=()
run_case() {
  local limit=$1 log=$work/case-${#cases[@]}.log
  shift
  cases+=("$*")
  timeout --kill-after=5 "$limit" bash "$0" --case "$@" >"$log" 2>&1 || echo "exit $?" >>"$log" &
  running+=($!)
}
wait_cases() {
  wait "${running[@]}"
  running=()
}
# The sysfs ttys that stand for the adapters: virtual consoles 40 and up,
# which nothing here opens.
run_case 120 plug tty40 1
run_case 120 plug tty41 2
run_case 120 unplug tty42 1
run_case 120 unplug tty43 2
for i in 0 1 2; do
  run_case 60 rate "tty4$((4 + i))" "1$i" "${rates[i]}"
  run_case 60 rate "tty4$((7 + i))" "2$i" "${rates[i]}"
done
wait_cases
# Each of those runs started a ship, with no remote set yet: said once.
ship_runs=$(in_ct journalctl --no-pager -o cat -u 'trksync-ship@*' MESSAGE_ID=7d4958e842da4a758f6c1cdc7b36dcc5 | wc -l)
said=$(in_ct journalctl --no-pager -o cat -u 'trksync-ship@*' | grep -c 'no remote set')
check "no remote set: $ship_runs ships after the runs above, \"no remote set\" said once" \
  eval '((ship_runs >= 2 && said == 1))'
check "and none of them failed" test -z "$(in_ct systemctl list-units --failed --no-legend --plain 'trksync-ship@*')"
if [[ -n $rclone ]]; then
  # The store: its server, the remote and its credentials, root's and 0600.
  store_password=$(head -c 12 /dev/urandom | base64 | tr -dc A-Za-z0-9)
  export store_password src
  in_ct mkdir -p /etc/trksync /srv/store
  printf '[store]\ntype = sftp\nhost = 127.0.0.1\nport = 2022\nuser = trk\npass = %s\n' "$(rclone obscure "$store_password")" |
    in_ct sh -c "umask 077 && cat >$store_conf"
  echo TRKSYNC_REMOTE=store:logs | in_ct sh -c 'cat >/etc/trksync/ship.conf'
  if serve_store; then
    pass "the store's server is up: rclone serve sftp on 127.0.0.1:2022, with a user and a password"
    run_case 150 ship tty52
  else
    cat "$work/store.log"
    fail "the store's server did not come up"
  fi
fi
run_case 90 retry tty50 1
wait_cases
run_case 90 retry tty51 2
wait_cases

for i in "${!cases[@]}"; do
  log=$work/case-$i.log
  echo "--- ${cases[i]}"
  cat "$log"
  checks=$((checks + $(grep -c '^PASS: ' "$log") + $(grep -c '^FAIL: ' "$log")))
  failures=$((failures + $(grep -c '^FAIL: ' "$log")))
  if grep -q '^exit 124' "$log"; then fail "${cases[i]}: not done within its time limit"; fi
done
if ((failures > 0)); then
  echo "--- the journal"
  in_ct journalctl --no-pager -o short-monotonic -u 'trksync@*' | tail -n 200
fi

# Torn down, nothing of the container may be left on the host.
teardown
pid1=
echo "--- left on the host"
check "no process of the container's PID namespace" \
  eval '! for ns in /proc/[0-9]*/ns/pid; do [[ $(readlink "$ns" 2>/dev/null) == "$pidns" ]] && echo "${ns%/ns/pid}"; done | grep -q .'
check "no mount of the container" eval '! grep -qF "$work" /proc/self/mountinfo'
check "no cgroup ($cg)" test ! -e "$cg"
echo "wall time $((SECONDS - began)) s"
echo "boot: $((checks - failures)) passed, $failures failed"
((failures == 0)) || exit 1
[[ -n $rclone ]] || skip "no rclone (Debian package rclone): the ship to a store was not tried, all else passed"
