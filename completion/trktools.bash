# bash completion for trkfetch, portwatch, trksim, trksync, trkprobe and trkfix.
#
# The port argument of trkfetch and portwatch is "<serial-port:baudrate>":
# first the serial devices present (/dev/serial/by-id/*, /dev/ttyUSB*,
# /dev/ttyACM*, /dev/ttyS*), each offered with its ':', then the line rates
# the tools support (held against serial/LineRates.h by a test); trksync's also "auto". trkprobe's and trkfix's ports
# are offered whole, and after a ':' the rates and "auto". TRK_COMPLETION_DEVROOT names a folder to search in place
# of /dev (the tests use it).
#
# Needs nothing but bash; works with and without the bash-completion package
# (with it, the command that trksim runs gets its own completion).

_trk_rates="4800 9600 19200 38400 57600 115200 230400"

# Sets _trk_cur to the word being completed, with any ':' or '=' in it (bash
# splits words there by default), and _trk_words to the words before it.
_trk_split_line()
{
    local line=${COMP_LINE:0:COMP_POINT}
    _trk_cur=${line##*[[:blank:]]}
    read -r -a _trk_words <<<"${line:0:${#line}-${#_trk_cur}}"
}

# Fills COMPREPLY with the candidates given, dropping from each the part of
# the current word up to its last word-break character: that part is already
# on the line as words of its own.
_trk_reply()
{
    local head=$_trk_cur breaks= c
    [[ $COMP_WORDBREAKS == *:* ]] && breaks+=:
    [[ $COMP_WORDBREAKS == *=* ]] && breaks+==
    if [[ -n $breaks && $head == *["$breaks"]* ]]; then
        head=${head%"${head##*["$breaks"]}"}
    else
        head=
    fi
    COMPREPLY=()
    for c in "$@"; do
        COMPREPLY+=("${c#"$head"}")
    done
}

# Completes $_trk_cur as "<serial-port:baudrate>". Arguments, if any, are
# the device names to offer in place of the serial devices present (the "{}"
# of a command run by trksim). A caller may set _trk_port_rates to the words
# offered after the ':' (the line rates by default) and _trk_port_suffix to
# what follows a device name (':' by default; "" offers the name whole).
_trk_port()
{
    local cur=$_trk_cur c suffix=${_trk_port_suffix-:}
    local -a found=() names=("$@")
    if [[ $cur == *:* ]]; then
        # The tools split at the first ':'; the rest is the rate.
        local device=${cur%%:*} rate=${cur#*:}
        for c in ${_trk_port_rates:-$_trk_rates}; do
            [[ $c == "$rate"* ]] && found+=("$device:$c")
        done
        compopt -o nosort 2>/dev/null  # slowest to fastest
        _trk_reply "${found[@]}"
        return
    fi

    if ((${#names[@]} == 0)); then
        local root=${TRK_COMPLETION_DEVROOT:-/dev}
        for c in "$root"/serial/by-id/* "$root"/ttyUSB* "$root"/ttyACM* "$root"/ttyS*; do
            # A path with a ':' of its own cannot be named in the port argument.
            [[ -e $c && $c != *:* ]] && names+=("$c")
        done
    fi
    for c in "${names[@]}"; do
        [[ $c == "$cur"* ]] && found+=("$c$suffix")
    done
    if ((${#found[@]} > 0)); then
        [[ -n $suffix ]] && compopt -o nospace 2>/dev/null
        _trk_reply "${found[@]}"
        return
    fi

    # Nothing matches: any other path (a pseudo-terminal, say).
    compopt -o filenames 2>/dev/null
    mapfile -t found < <(compgen -f -- "$cur")
    _trk_reply "${found[@]}"
}

# trkfetch [-h] [-l] [-f<UTC-hex-time>] [<serial-port:baudrate>]
# Words from $1 on in _trk_words are trkfetch's arguments so far.
_trk_trkfetch_args()
{
    local first=$1 i
    shift
    for ((i = first; i < ${#_trk_words[@]}; i++)); do
        # Everything after the port argument is ignored: nothing to offer.
        [[ ${_trk_words[i]} == -* ]] || { COMPREPLY=(); return; }
    done
    if [[ $_trk_cur == -f* ]]; then
        COMPREPLY=()  # the start time in hex: nothing to guess
    elif [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-h -l -f" -- "$_trk_cur")
        # -f takes its value in the same argument.
        [[ ${COMPREPLY[*]} == -f ]] && compopt -o nospace 2>/dev/null
    else
        _trk_port "$@"
    fi
}

# portwatch [<serial-port:baudrate>]: only the first argument is read.
_trk_portwatch_args()
{
    if ((${#_trk_words[@]} > $1)); then
        COMPREPLY=()
        return
    fi
    shift
    _trk_port "$@"
}

# trksync [options] [--] <serial-port:baudrate> DIR, the rate also "auto";
# the options end at the port. --trkfetch and --trkprobe take a path,
# --time-limit seconds.
# Words from $1 on in _trk_words are trksync's arguments so far.
_trk_trksync_args()
{
    local first=$1 i word operands=0 ended=0 value=
    shift
    for ((i = first; i < ${#_trk_words[@]}; i++)); do
        word=${_trk_words[i]}
        if [[ -n $value ]]; then
            value=
        elif ((!ended && operands == 0)) && [[ $word == --trkfetch || $word == --settle || $word == --time-limit ]]; then
            value=$word
        elif ((!ended && operands == 0)) && [[ $word == -- ]]; then
            ended=1
        elif ((ended || operands > 0)) || [[ $word != -?* ]]; then
            ((operands++))
        fi
    done

    local -a found=()
    if [[ $value == --time-limit ]] || [[ $operands == 0 && $ended == 0 && $_trk_cur == --time-limit=* ]]; then
        COMPREPLY=()  # seconds: nothing to offer
    elif [[ $value == --settle ]] || [[ $operands == 0 && $ended == 0 && $_trk_cur == --settle=* ]]; then
        # The settle time: whole seconds offered (tenths are taken too).
        local seconds=$_trk_cur
        [[ -n $value ]] || seconds=${seconds#*=}
        mapfile -t found < <(compgen -W "1 2 3" -- "$seconds")
        [[ -n $value ]] || found=("${found[@]/#/--settle=}")
        _trk_reply "${found[@]}"
    elif [[ -n $value ]] || [[ $operands == 0 && $ended == 0 && $_trk_cur == --trkfetch=* ]]; then
        # The trkfetch to run: a path.
        local path=$_trk_cur
        [[ -n $value ]] || path=${path#*=}
        compopt -o filenames 2>/dev/null
        mapfile -t found < <(compgen -f -- "$path")
        [[ -n $value ]] || found=("${found[@]/#/${_trk_cur%%=*}=}")
        _trk_reply "${found[@]}"
    elif ((operands == 0 && !ended)) && [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-n --dry-run -a --all -q --quiet -h --help --once --subfolder
            --trkfetch --settle --time-limit --" -- "$_trk_cur")
    elif ((operands == 0)); then
        _trk_port_rates="auto $_trk_rates" _trk_port "$@"
    elif ((operands == 1)); then
        compopt -o filenames 2>/dev/null
        mapfile -t found < <(compgen -d -- "$_trk_cur")
        _trk_reply "${found[@]}"
    else
        COMPREPLY=()  # nothing after the folder
    fi
}

# trkprobe [-q] [--ask] [--by-id DIR] [--dev DIR] [--console FILE] [--] [PORT...]: any number
# of ports, each PATH, PATH:RATE or PATH:auto; the options end at the first.
# Words from $1 on in _trk_words are trkprobe's arguments so far.
_trk_trkprobe_args()
{
    local first=$1 i word ended=0 value=
    shift
    for ((i = first; i < ${#_trk_words[@]}; i++)); do
        word=${_trk_words[i]}
        if [[ -n $value ]]; then
            value=
        elif ((!ended)) && [[ $word == --by-id || $word == --dev || $word == --console ]]; then
            value=$word
        elif ((!ended)) && [[ $word == -- || $word != -?* ]]; then
            ended=1
        fi
    done

    local -a found=()
    if [[ -n $value ]] || { ((!ended)) && [[ $_trk_cur == --by-id=* || $_trk_cur == --dev=* || $_trk_cur == --console=* ]]; }; then
        # The folder of --by-id or --dev, the file of --console.
        local path=$_trk_cur option=$value
        [[ -n $value ]] || { path=${path#*=}; option=${_trk_cur%%=*}; }
        compopt -o filenames 2>/dev/null
        if [[ $option == --console ]]; then
            mapfile -t found < <(compgen -f -- "$path")
        else
            mapfile -t found < <(compgen -d -- "$path")
        fi
        [[ -n $value ]] || found=("${found[@]/#/${_trk_cur%%=*}=}")
        _trk_reply "${found[@]}"
    elif ((!ended)) && [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-q --quiet --ask --by-id --dev --console -h --help --" -- "$_trk_cur")
    else
        _trk_port_rates="auto $_trk_rates" _trk_port_suffix= _trk_port "$@"
    fi
}

# trkfix [--json] [--wait-fix[=SECONDS]] [--svg FILE] [--by-id DIR] [--dev DIR]
# [--] [PORT]: one port, PATH, PATH:RATE or PATH:auto; the options end at it.
# Words from $1 on in _trk_words are trkfix's arguments so far.
_trk_trkfix_args()
{
    local first=$1 i word ended=0 ports=0 value=
    shift
    for ((i = first; i < ${#_trk_words[@]}; i++)); do
        word=${_trk_words[i]}
        if [[ -n $value ]]; then
            value=
        elif ((!ended)) && [[ $word == --by-id || $word == --dev || $word == --svg ]]; then
            value=$word
        elif ((!ended)) && [[ $word == -- ]]; then
            ended=1
        elif ((ended)) || [[ $word != -?* ]]; then
            ended=1
            ((ports++))
        fi
    done

    local -a found=()
    local option=$value path=$_trk_cur
    if [[ -z $value ]] && ((!ended)) && [[ $_trk_cur == --by-id=* || $_trk_cur == --dev=* || $_trk_cur == --svg=* ]]; then
        option=${_trk_cur%%=*}
        path=${_trk_cur#*=}
    fi
    if [[ -n $option ]]; then
        # The folder of --by-id or --dev, the file of --svg.
        compopt -o filenames 2>/dev/null
        if [[ $option == --svg ]]; then
            mapfile -t found < <(compgen -f -- "$path")
        else
            mapfile -t found < <(compgen -d -- "$path")
        fi
        [[ -n $value ]] || found=("${found[@]/#/$option=}")
        _trk_reply "${found[@]}"
    elif ((ports > 0)); then
        COMPREPLY=()  # one port at most
    elif ((!ended)) && [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--json --wait-fix --svg --by-id --dev -h --help --" -- "$_trk_cur")
    else
        _trk_port_rates="auto $_trk_rates" _trk_port_suffix= _trk_port "$@"
    fi
}

_trkfix()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    _trk_trkfix_args 1
}

_trkfetch()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    _trk_trkfetch_args 1
}

_portwatch()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    _trk_portwatch_args 1
}

_trksync()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    _trk_trksync_args 1
}

_trkprobe()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    _trk_trkprobe_args 1
}

# trksim's options; those in the first list take a value, in the next
# argument or after '='.
_trk_trksim_valued="--bitrate --line-rate --record --sent-times --dir --endings --overlong --split-record --hangup-after --hangup-after-answer --late-bytes --bad-sentence --pause-after
--pause-every --listing-pause --flood --seed --replay --send-hex --replay-delay --make-dir --size --files
--receiver --receiver-start"
# The scenarios of trksim --receiver.
_trk_trksim_scenarios="cold-start no-sky indoor moving multi"
_trk_trksim_flags="--noise --bad-checksum --high-bytes --duplicate --silent --hangup-listing
--growing --chatter --loop --hangup-at-end --help"

# The value of trksim's option $1.
_trk_trksim_value()
{
    local option=$1 value=$2
    local -a found=()
    case $option in
        --dir | --make-dir)
            compopt -o filenames 2>/dev/null
            mapfile -t found < <(compgen -d -- "$value") ;;
        --record | --sent-times | --replay)
            compopt -o filenames 2>/dev/null
            mapfile -t found < <(compgen -f -- "$value") ;;
        --bitrate | --line-rate)
            compopt -o nosort 2>/dev/null
            mapfile -t found < <(compgen -W "$_trk_rates" -- "$value") ;;
        --endings)
            mapfile -t found < <(compgen -W "crlf lf cr" -- "$value") ;;
        --receiver)
            mapfile -t found < <(compgen -W "$_trk_trksim_scenarios" -- "$value") ;;
    esac
    # Other values are numbers or hex bytes: nothing to offer.
    if [[ $_trk_cur == "$option="* ]]; then
        found=("${found[@]/#/$option=}")
    fi
    _trk_reply "${found[@]}"
}

# The command trksim runs, as a program name on PATH or a path to one.
# trksim runs it directly, not through a shell, so shell functions (this
# script's own among them), aliases and builtins are not offered.
_trk_command()
{
    local dir c
    local -a dirs found=()
    if [[ $_trk_cur == */* ]]; then
        compopt -o filenames 2>/dev/null
        while IFS= read -r c; do
            [[ -d $c || -x $c ]] && found+=("$c")
        done < <(compgen -f -- "$_trk_cur")
    else
        IFS=: read -r -a dirs <<<"$PATH"
        for dir in "${dirs[@]}"; do
            [[ -d ${dir:=.} ]] || continue
            while IFS= read -r c; do
                [[ -x $c && ! -d $c ]] && found+=("${c##*/}")
            done < <(compgen -f -- "$dir/$_trk_cur")
        done
    fi
    COMPREPLY=()
    ((${#found[@]} > 0)) && mapfile -t COMPREPLY < <(printf '%s\n' "${found[@]}" | sort -u)
}

# The index in COMP_WORDS of the word that begins where word $1 of
# _trk_words begins (COMP_WORDS is also split at ':', '=' and the like).
_trk_comp_index()
{
    local line=${COMP_LINE:0:COMP_POINT} pos=0 start i k w
    for ((i = 0; ; i++)); do
        while [[ ${line:pos:1} == [[:blank:]] ]]; do ((pos++)); done
        ((i == $1)) && break
        while ((pos < ${#line})) && [[ ${line:pos:1} != [[:blank:]] ]]; do ((pos++)); done
        ((pos < ${#line})) || return 1
    done
    start=$pos
    pos=0
    for ((k = 0; k < ${#COMP_WORDS[@]}; k++)); do
        w=${COMP_WORDS[k]}
        while ((pos < ${#line})) && [[ ${line:pos:${#w}} != "$w" ]]; do ((pos++)); done
        ((pos == start)) && { echo "$k"; return 0; }
        ((pos += ${#w}))
    done
    return 1
}

# The arguments of a command other than trkfetch and portwatch, whose name
# is word $1 of _trk_words: with bash-completion, the command's own
# completion, as after sudo or xargs; without it, file names. "{}" is offered
# as well.
_trk_command_args()
{
    local index
    if declare -F _command_offset >/dev/null && index=$(_trk_comp_index "$1"); then
        _command_offset "$index"
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$_trk_cur")
    fi
    [[ "{}" == "$_trk_cur"* ]] && COMPREPLY+=("{}")
}

# trksim [options] [--] [command [arguments...]]: the command starts after
# "--" or at the first argument that is not an option; "{}" in its arguments
# is the pseudo-terminal.
_trksim()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    local n=${#_trk_words[@]} i=1 word command=-1
    while ((i < n)); do
        word=${_trk_words[i]}
        if [[ $word == -- ]]; then
            command=$((i + 1))
            break
        elif [[ $word != -* ]]; then
            command=$i
            break
        fi
        [[ $word != *=* && " ${_trk_trksim_valued//$'\n'/ } " == *" $word "* ]] && ((i++))
        ((i++))
    done

    if ((command < 0 && i > n)); then
        _trk_trksim_value "${_trk_words[n - 1]}" "$_trk_cur"  # the value of the last word
    elif ((command < 0)) && [[ $_trk_cur == --*=* ]]; then
        _trk_trksim_value "${_trk_cur%%=*}" "${_trk_cur#*=}"
    elif ((command < 0)) && [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_trk_trksim_valued $_trk_trksim_flags -h --" -- "$_trk_cur")
    elif ((command < 0 || command == n)); then
        _trk_command
    else
        case ${_trk_words[command]##*/} in
            trkfetch) _trk_trkfetch_args $((command + 1)) "{}" ;;
            portwatch) _trk_portwatch_args $((command + 1)) "{}" ;;
            trksync) _trk_trksync_args $((command + 1)) "{}" ;;
            trkprobe) _trk_trkprobe_args $((command + 1)) "{}" ;;
            trkfix) _trk_trkfix_args $((command + 1)) "{}" ;;
            *) _trk_command_args "$command" ;;
        esac
    fi
}

complete -F _trkfetch trkfetch
complete -F _portwatch portwatch
complete -F _trksim trksim
complete -F _trksync trksync
complete -F _trkprobe trkprobe
complete -F _trkfix trkfix
