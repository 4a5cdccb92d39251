#!/usr/bin/env bash
# Sources the bash completion script and checks what it offers for typed
# command lines, against a fake device folder. With "bash-completion" as the
# third argument it sources bash-completion first, as an interactive shell
# of a Debian system does, and checks the same lines and the completion of
# the command that trksim runs; without that package it exits 77 (CTest:
# skipped).
#
#   completion_test.sh COMPLETION_SCRIPT TRKSIM [bash-completion]
set -u

script=$1
trksim=$2
mode=${3:-plain}
loader=/usr/share/bash-completion/bash_completion
if [[ $mode == bash-completion && ! -r $loader ]]; then
    echo "skipped: no $loader (Debian package bash-completion)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A device folder: three kinds of adapters, a named one under serial/by-id,
# and devices the completion must leave out.
dev=$work/dev
mkdir -p "$dev/serial/by-id" "$dev/pts" "$work/logs" "$work/bin"
touch "$dev/ttyUSB0" "$dev/ttyUSB1" "$dev/ttyACM0" "$dev/ttyS0" "$dev/tty0" "$dev/null" "$dev/pts/3"
ln -s ../../ttyUSB0 "$dev/serial/by-id/usb-Tracker_A1-if00-port0"
ln -s ../../gone "$dev/serial/by-id/usb-Unplugged-if00-port0"
touch "$work/capture.nmea" "$work/capture.raw"
printf '#!/bin/sh\n' >"$work/bin/trkzz-demo"
chmod +x "$work/bin/trkzz-demo"
PATH=$work/bin:$PATH
export TRK_COMPLETION_DEVROOT=$dev

if [[ $mode == bash-completion ]]; then
    # bash-completion is written for interactive shells, without set -u.
    set +u
    # shellcheck source=/dev/null
    source "$loader"
fi
# shellcheck source=/dev/null
source "$script"

# Shell functions are not commands trksim can run; a command with a
# completion of its own, which reports the word index and word it was
# called for.
trkzz-function() { :; }
_trkzz_demo() { COMPREPLY=("zz-$COMP_CWORD-$2"); }
complete -F _trkzz_demo trkzz-demo

failures=0
checks=0

# Splits LINE into COMP_WORDS the way bash does with COMP_WORDBREAKS (runs of
# break characters are words of their own), as bash sets it up for a
# completion function with the cursor at the end of LINE.
set_words()
{
    local line=$1 word= c i prev_break=0
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == [[:blank:]] ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=
            prev_break=0
        elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then
            ((prev_break)) || { [[ -n $word ]] && COMP_WORDS+=("$word"); word=; }
            word+=$c
            prev_break=1
        else
            ((prev_break)) && { COMP_WORDS+=("$word"); word=; }
            word+=$c
            prev_break=0
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

# expect LINE CANDIDATE...: completing at the end of LINE offers exactly the
# candidates given, in any order.
expect()
{
    local line=$1
    shift
    set_words "$line"
    COMPREPLY=()
    local func
    func=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$func" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    want=$(printf '%s\n' "$@" | sort)
    ((checks++))
    if [[ $got != "$want" ]]; then
        ((failures++))
        printf 'FAIL: completing "%s"\n  expected: %s\n  offered:  %s\n' "$line" "$(echo $want)" "$(echo $got)"
    fi
}

rates=(4800 9600 19200 38400 57600 115200 230400)
devices=("$dev/serial/by-id/usb-Tracker_A1-if00-port0:" "$dev/ttyUSB0:" "$dev/ttyUSB1:" "$dev/ttyACM0:" "$dev/ttyS0:")

# bash's default word breaks include ':': the rate is a word of its own on the
# line, so the candidates are the bare rates.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'

# trkfetch: devices, rates, options; nothing after the port argument.
expect "trkfetch " "${devices[@]}"
expect "trkfetch $dev/ttyU" "$dev/ttyUSB0:" "$dev/ttyUSB1:"
expect "trkfetch $dev/ttyUSB1" "$dev/ttyUSB1:"
expect "trkfetch $dev/serial/by-id/" "$dev/serial/by-id/usb-Tracker_A1-if00-port0:"
expect "trkfetch $dev/ttyUSB0:" "${rates[@]}"
expect "trkfetch $dev/ttyUSB0:11" 115200
expect "trkfetch $dev/ttyUSB0:2" 230400
expect "trkfetch $dev/ttyUSB0:9600x"
expect "trkfetch -" -h -l -f
expect "trkfetch -l" -l
expect "trkfetch -f5F3A"
expect "trkfetch -l -f5F3A2B10 $dev/ttyA" "$dev/ttyACM0:"
expect "trkfetch $dev/ttyUSB0 "
expect "trkfetch $dev/ttyUSB0:115200 -"
# No device matches: any path, such as a pseudo-terminal.
expect "trkfetch $dev/pt" "$dev/pts"
expect "trkfetch $dev/pts/" "$dev/pts/3"

# portwatch: devices and rates for its one argument, no options.
expect "portwatch " "${devices[@]}"
expect "portwatch $dev/ttyS0:4" 4800
expect "portwatch $dev/ttyS0:9600 "
expect "portwatch -"

# trksim: its options and their values, then the command it runs, whose port
# is "{}".
expect "trksim --endings " crlf lf cr
expect "trksim --bitrate 23" 230400
expect "trksim --line-rate 3" 38400
expect "trksim --ch" --chatter
expect "trksim --receiver " cold-start no-sky indoor moving multi
expect "trksim --receiver=mo" moving
expect "trksim --receiver-start 1 --receiver m" moving multi
expect "trksim --rec" --record --receiver --receiver-start
expect "trksim --line-rate=5" 57600
expect "trksim --dir $work/l" "$work/logs"
expect "trksim --replay $work/capture." "$work/capture.nmea" "$work/capture.raw"
expect "trksim --seed "
expect "trksim --hangup-l" --hangup-listing
expect "trksim --loop -- trkfetch " "{}:"
expect "trksim -- trkfetch -l {}:1" 19200 115200
expect "trksim --replay x -- portwatch {" "{}:"
expect "trksim --replay x -- portwatch {}:9 "
expect "trksim --bitrate=23" 230400
expect "trksim --dir=$work/l" "$work/logs"
expect "trksim --make-dir $work/" "$work/bin" "$work/dev" "$work/logs"
expect "trksim --bitrate 9600 trkfetch -" -h -l -f
expect "trksim --seed 5 trkzz" trkzz-demo
expect "trksim --replay=$work/capture.nmea --loop portwatch {}:" "${rates[@]}"
# The command: programs only, never shell functions (this script's own
# helpers among them); a path completes to folders and programs.
expect "trksim -- trkzz" trkzz-demo
expect "trksim --loop -- trkzz" trkzz-demo
expect "trksim -- _trk_"
expect "trksim _trk"
expect "trksim -- $work/bin/t" "$work/bin/trkzz-demo"
expect "trksim -- $work/" "$work/bin" "$work/dev" "$work/logs"
expect "trksim --bitrate 9600 -- trkfetch -" -h -l -f
# Its arguments: with bash-completion the command's own completion, called
# for the words from the command on; without it, file names; and "{}".
if [[ $mode == bash-completion ]]; then
    expect "trksim --bitrate=9600 -- trkzz-demo a" zz-1-a
    expect "trksim --replay=$work/capture.nmea trkzz-demo {} b" zz-2-b
    expect "trksim -- xargs trkfetch -" -h -l -f
    expect "trksim -- $work/bin/trkzz-demo {" zz-1-{ "{}"
else
    expect "trksim --bitrate=9600 -- trkzz-demo $work/capture." "$work/capture.nmea" "$work/capture.raw"
    expect "trksim -- $work/bin/trkzz-demo {" "{}"
fi

# trksync: options, the path of --trkfetch, the seconds of --settle (and
# none offered for --time-limit), the port (its rate also auto), then the
# folder; nothing after it.
expect "trksync -" -n --dry-run -a --all -q --quiet -h --help --once --subfolder --trkfetch --settle --time-limit --
expect "trksync --t" --trkfetch --time-limit
expect "trksync --time-limit "
expect "trksync --time-limit=1"
expect "trksync --time-limit 90 $dev/ttyU" "$dev/ttyUSB0:" "$dev/ttyUSB1:"
expect "trksync --s" --subfolder --settle
expect "trksync --trkfetch $work/bin/trk" "$work/bin/trkzz-demo"
expect "trksync --trkfetch=$work/bin/trk" "$work/bin/trkzz-demo"
expect "trksync --settle " 1 2 3
expect "trksync --settle=" 1 2 3
expect "trksync --settle 2 --subfolder $dev/ttyU" "$dev/ttyUSB0:" "$dev/ttyUSB1:"
expect "trksync $dev/ttyUSB0:a" auto
expect "trksync -n " "${devices[@]}"
expect "trksync --trkfetch x -q $dev/ttyU" "$dev/ttyUSB0:" "$dev/ttyUSB1:"
expect "trksync -a $dev/ttyUSB0:2" 230400
expect "trksync -- $dev/ttyS" "$dev/ttyS0:"
expect "trksync $dev/ttyUSB0:115200 $work/l" "$work/logs"
expect "trksync $dev/ttyUSB0:115200 -" 
expect "trksync $dev/ttyUSB0:115200 $work/logs "
expect "trksim -- trksync -q {}:1" 19200 115200
expect "trksim -- trksync {}:115200 $work/l" "$work/logs"

# trkprobe: options, the folders of --by-id and --dev, the file of
# --console, any number of ports, each whole or with a rate or "auto" after
# its ':'.
expect "trkprobe -" -q --quiet --ask --by-id --dev --console -h --help --
expect "trkprobe --a" --ask
expect "trkprobe " "${devices[@]%:}"
expect "trkprobe -q $dev/ttyUSB0 $dev/ttyU" "$dev/ttyUSB0" "$dev/ttyUSB1"
expect "trkprobe $dev/ttyUSB0 -"  # the options end at the first port
expect "trkprobe $dev/ttyUSB0:" auto "${rates[@]}"
expect "trkprobe --ask $dev/ttyUSB0:a" auto
expect "trkprobe $dev/ttyUSB0:2" 230400
expect "trkprobe --by-id $work/l" "$work/logs"
expect "trkprobe --by-id $work/capture"
expect "trkprobe --dev=$work/d" "$work/dev"
expect "trkprobe --dev $work/dev -q $dev/serial/by-id/" "$dev/serial/by-id/usb-Tracker_A1-if00-port0"
expect "trkprobe --console $work/capture." "$work/capture.nmea" "$work/capture.raw"
expect "trkprobe --console=$work/l" "$work/logs"
expect "trkprobe -- -"
expect "trksim -- trkprobe {" "{}"
expect "trksim -- trkprobe --ask {}:3" 38400

# trkfix: options, the folders of --by-id and --dev, the file of --svg, one
# port, whole or with a rate or "auto" after its ':'.
expect "trkfix -" --json --wait-fix --svg --by-id --dev -h --help --
expect "trkfix --w" --wait-fix
expect "trkfix " "${devices[@]%:}"
expect "trkfix --json $dev/ttyUSB0:" auto "${rates[@]}"
expect "trkfix --wait-fix=30 $dev/ttyUSB0:a" auto
expect "trkfix $dev/ttyUSB0 $dev/ttyU"  # one port at most
expect "trkfix $dev/ttyUSB0 -"  # the options end at the port
expect "trkfix --svg $work/capture." "$work/capture.nmea" "$work/capture.raw"
expect "trkfix --svg=$work/l" "$work/logs"
expect "trkfix --by-id $work/capture"
expect "trkfix --dev=$work/d" "$work/dev"
expect "trkfix --svg x.svg $dev/serial/by-id/" "$dev/serial/by-id/usb-Tracker_A1-if00-port0"
expect "trksim -- trkfix --json {}:3" 38400

# Every long option that trksim --help lists is offered.
mapfile -t sim_options < <("$trksim" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
((checks++))
if ((${#sim_options[@]} < 10)); then
    ((failures++))
    echo "FAIL: trksim --help lists ${#sim_options[@]} options"
fi
set_words "trksim --"
_trksim
for option in "${sim_options[@]}"; do
    ((checks++))
    if [[ " ${COMPREPLY[*]} " != *" $option "* ]]; then
        ((failures++))
        echo "FAIL: trksim option $option is not offered"
    fi
done

# A shell whose word breaks lack ':' completes the whole argument.
COMP_WORDBREAKS=$' \t\n"\'><=;|&('
expect "trkfetch $dev/ttyUSB0:11" "$dev/ttyUSB0:115200"
expect "portwatch $dev/ttyACM0:96" "$dev/ttyACM0:9600"
expect "trksync $dev/ttyACM0:96" "$dev/ttyACM0:9600"
expect "trkprobe $dev/ttyACM0:au" "$dev/ttyACM0:auto"
expect "trkfix $dev/ttyACM0:au" "$dev/ttyACM0:auto"

echo "completion: $((checks - failures)) passed, $failures failed"
((failures == 0))
