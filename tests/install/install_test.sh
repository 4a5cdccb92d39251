#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there, as
# the README describes it. WHAT picks the checks:
#   files            the exact set of files, each listed in
#                    install_manifest.txt and installed_files.txt, whose
#                    uninstall.sh removes them all; tools
#                    that run, and the completion registered by the
#                    README's `source` line
#   man              pages that man finds by name (needs man-db)
#   bash-completion  bash-completion's loader finds the completion of an
#                    install into ~/.local by itself (needs bash-completion)
# Exits 77 (CTest: skipped) when the tool the checks need is not installed.
#
#   install_test.sh BUILD_DIR WHAT
set -u

build=$1
what=$2
loader=/usr/share/bash-completion/bash_completion
case $what in
    man) command -v man >/dev/null && command -v groff >/dev/null ||
        { echo "skipped: man and groff are needed (Debian packages man-db and groff-base)"; exit 77; } ;;
    bash-completion) [[ -r $loader ]] || { echo "skipped: no $loader (Debian package bash-completion)"; exit 77; } ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A home of its own, and the prefix the README gives for a user's install.
home=$scratch/home
prefix=$home/.local
mkdir -p "$home"

failures=0
checks=0
fail()
{
    ((failures++))
    echo "FAIL: $*"
}

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "install: 0 passed, 1 failed"
    exit 1
fi

# Runs bash commands in a clean environment, as a login of the scratch home
# would, with neither the caller's rc files nor its XDG variables.
clean_bash()
{
    env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" bash --norc --noprofile -c "$1" 2>&1
}

case $what in
files)
    ((checks++))
    expected="bin/portwatch
bin/trkfetch
bin/trkfix
bin/trkprobe
bin/trksim
bin/trksync
lib/systemd/system/trksync-check@.service
lib/systemd/system/trksync-check@.timer
lib/systemd/system/trksync-ship@.service
lib/systemd/system/trksync-ship@.timer
lib/systemd/system/trksync@.service
lib/sysusers.d/trktools.conf
libexec/trktools/trksync-ship
share/bash-completion/completions/portwatch
share/bash-completion/completions/trkfetch
share/bash-completion/completions/trkfix
share/bash-completion/completions/trkprobe
share/bash-completion/completions/trksim
share/bash-completion/completions/trksync
share/doc/trktools/changelog.gz
share/doc/trktools/copyright
share/man/man1/portwatch.1.gz
share/man/man1/trkfetch.1.gz
share/man/man1/trkfix.1.gz
share/man/man1/trkprobe.1.gz
share/man/man1/trksim.1.gz
share/man/man1/trksync.1.gz
share/man/man8/trksync-ship@.service.8.gz
share/man/man8/trksync@.service.8.gz"
    got=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
    [[ $got == "$expected" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"

    # Every installed path, the completion's links included, is in cmake's
    # manifest (which .ci/package.sh holds the package to) and in the
    # install's own record, so that the uninstall leaves nothing behind: no
    # link dangling at a removed script. Each install rewrites both (the
    # install tests take turns, by a CTest resource lock).
    ((checks++))
    for list in install_manifest.txt installed_files.txt; do
        listed=$(sed "s|^$prefix/||" "$build/$list" | LC_ALL=C sort)
        [[ $listed == "$expected" ]] || fail "$list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$listed"))"
    done

    ((checks++))
    for tool in trkfetch portwatch trksim trksync trkprobe trkfix; do
        [[ -x $prefix/bin/$tool ]] || fail "bin/$tool is not executable"
    done

    # The unit runs the trksync of its own install, whatever the prefix.
    ((checks++))
    exec_start=$(grep '^ExecStart=' "$prefix/lib/systemd/system/trksync@.service")
    [[ $exec_start == "ExecStart=$prefix/bin/trksync "* ]] || fail "the installed unit has $exec_start"
    # The ship units run the ship script of their install, each in its mode.
    ((checks++))
    [[ -x $prefix/libexec/trktools/trksync-ship ]] || fail "libexec/trktools/trksync-ship is not executable"
    for mode in ship check; do
        exec_start=$(grep '^ExecStart=' "$prefix/lib/systemd/system/trksync-$mode@.service")
        [[ $exec_start == "ExecStart=$prefix/libexec/trktools/trksync-ship $mode %f" ]] ||
            fail "the installed trksync-$mode@.service has $exec_start"
    done

    ((checks++))
    usage=$("$prefix/bin/trkfetch" -h)
    status=$?
    [[ $status == 0 && $usage == "Usage: $prefix/bin/trkfetch [options] <serial-port:baudrate>"$'\n'* ]] ||
        fail "installed trkfetch -h gave status $status and: $usage"

    # The installed trksync runs the trkfetch installed beside it, not one that
    # comes first on PATH.
    ((checks++))
    fake=$(mktemp -d)
    printf '#!/bin/sh\necho "the trkfetch on PATH ran"; exit 7\n' >"$fake/trkfetch"
    chmod +x "$fake/trkfetch"
    said=$(PATH=$fake:$PATH "$prefix/bin/trksync" -q "$fake/no-such-tty" "$fake/logs" 2>&1)
    status=$?
    rm -rf "$fake"
    [[ $status == 255 && $said == "trksync: Can't open $fake/no-such-tty at 115200bps"$'\n'"trksync: $fake/no-such-tty: does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached" ]] ||
        fail "installed trksync gave status $status and: $said"

    # The installed trkprobe runs: -q on a missing port says why on standard
    # error only.
    ((checks++))
    said=$("$prefix/bin/trkprobe" -q "$scratch/no-such-tty" 2>&1 >/dev/null)
    status=$?
    [[ $status == 1 && $said == "trkprobe: $scratch/no-such-tty  does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached" ]] ||
        fail "installed trkprobe -q gave status $status and: $said"

    # The installed trkfix runs: a missing port says why on standard error,
    # status 255.
    ((checks++))
    said=$("$prefix/bin/trkfix" "$scratch/no-such-tty:9600" 2>&1 >/dev/null)
    status=$?
    [[ $status == 255 && $said == "trkfix: $scratch/no-such-tty: does not exist: is it plugged in? ls /dev/serial/by-id/ lists the serial adapters attached" ]] ||
        fail "installed trkfix gave status $status and: $said"

    # Any prefix, with or without bash-completion: the line the README gives
    # for ~/.bashrc registers all six tools.
    ((checks++))
    registered=$(clean_bash "source $prefix/share/bash-completion/completions/trkfetch; complete -p trkfetch portwatch trksim trksync trkprobe trkfix")
    [[ $registered == "complete -F _trkfetch trkfetch"$'\n'"complete -F _portwatch portwatch"$'\n'"complete -F _trksim trksim"$'\n'"complete -F _trksync trksync"$'\n'"complete -F _trkprobe trkprobe"$'\n'"complete -F _trkfix trkfix" ]] ||
        fail "sourcing the installed completion registers: $registered"

    # The README's uninstall, last: nothing is left.
    ((checks++))
    sh "$build/uninstall.sh" >"$scratch/uninstall.log" 2>&1 ||
        fail "the uninstall failed:"$'\n'"$(cat "$scratch/uninstall.log")"
    left=$(cd "$prefix" && find . ! -type d)
    [[ -z $left ]] || fail "left after the uninstall:"$'\n'"$left"
    ;;
man)
    # `man trkfetch` finds the page through the prefix, as it would in /usr.
    ((checks++))
    for tool in trkfetch portwatch trksim trksync trkprobe trkfix; do
        where=$(MANPATH=$prefix/share/man man -w "$tool" 2>&1)
        [[ $where == "$prefix/share/man/man1/$tool.1.gz" ]] || fail "man -w $tool gave: $where"
        MANPATH=$prefix/share/man man -E ascii "$tool" 2>/dev/null | grep -q "^NAME" || fail "man $tool shows no page"
    done
    ((checks++))
    where=$(MANPATH=$prefix/share/man man -w trksync@.service 2>&1)
    [[ $where == "$prefix/share/man/man8/trksync@.service.8.gz" ]] || fail "man -w trksync@.service gave: $where"
    where=$(MANPATH=$prefix/share/man man -w trksync-ship@.service 2>&1)
    [[ $where == "$prefix/share/man/man8/trksync-ship@.service.8.gz" ]] || fail "man -w trksync-ship@.service gave: $where"
    ;;
bash-completion)
    # bash-completion loads a command's completion on demand from
    # ~/.local/share/bash-completion/completions among other folders: with
    # no variable set, an install into ~/.local completes at once.
    ((checks++))
    for tool in trkfetch portwatch trksim trksync trkprobe trkfix; do
        registered=$(clean_bash "source $loader; __load_completion $tool; complete -p $tool")
        [[ $registered == "complete -F _$tool $tool" ]] || fail "bash-completion does not load $tool: $registered"
    done
    ;;
*)
    echo "install_test.sh: WHAT is files, man or bash-completion, not $what"
    exit 2
    ;;
esac

echo "install ($what): $((checks - failures)) passed, $failures failed"
((failures == 0))
