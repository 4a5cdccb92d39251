# bash completion for trkfetch, portwatch and trksim.
#
# The port argument of trkfetch and portwatch is "<serial-port:baudrate>":
# first the serial devices present (/dev/serial/by-id/*, /dev/ttyUSB*,
# /dev/ttyACM*, /dev/ttyS*), each offered with its ':', then the seven rates
# the tools support. TRK_COMPLETION_DEVROOT names a folder to search in place
# of /dev (the tests use it).
#
# Needs nothing but bash; works with and without the bash-completion package.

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
    local head=$_trk_cur c
    if [[ $COMP_WORDBREAKS == *:* && $head == *:* ]]; then
        head=${head%"${head##*:}"}
    elif [[ $COMP_WORDBREAKS == *=* && $head == *=* ]]; then
        head=${head%"${head##*=}"}
    else
        head=
    fi
    COMPREPLY=()
    for c in "$@"; do
        COMPREPLY+=("${c#"$head"}")
    done
}

# Completes $_trk_cur as "<serial-port:baudrate>". Extra device names (the
# "{}" of a command run by trksim) may be passed as arguments.
_trk_port()
{
    local cur=$_trk_cur c
    local -a found=()
    if [[ $cur == *:* ]]; then
        # The tools split at the first ':'; the rest is the rate.
        local device=${cur%%:*} rate=${cur#*:}
        for c in $_trk_rates; do
            [[ $c == "$rate"* ]] && found+=("$device:$c")
        done
        _trk_reply "${found[@]}"
        return
    fi

    local root=${TRK_COMPLETION_DEVROOT:-/dev}
    for c in "$@" "$root"/serial/by-id/* "$root"/ttyUSB* "$root"/ttyACM* "$root"/ttyS*; do
        # A path with a ':' of its own cannot be named in the port argument.
        [[ $c == "$cur"* && $c != *:* ]] || continue
        [[ -e $c || $c == "{}" ]] && found+=("$c:")
    done
    if ((${#found[@]} > 0)); then
        compopt -o nospace 2>/dev/null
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

_trk_trksim_options="--help --dir --bitrate --record --replay --loop --endings --noise
--bad-checksum --high-bytes --overlong --hangup-after --hangup-listing --silent --duplicate
--flood --seed"

_trksim()
{
    local _trk_cur
    local -a _trk_words
    _trk_split_line
    local i
    for ((i = 1; i < ${#_trk_words[@]}; i++)); do
        [[ ${_trk_words[i]} == -- ]] || continue
        # The command trksim runs, with "{}" for the pseudo-terminal.
        if ((i + 1 == ${#_trk_words[@]})); then
            mapfile -t COMPREPLY < <(compgen -c -- "$_trk_cur")
            return
        fi
        case ${_trk_words[i + 1]##*/} in
            trkfetch) _trk_trkfetch_args $((i + 2)) "{}" ;;
            portwatch) _trk_portwatch_args $((i + 2)) "{}" ;;
            *) compopt -o filenames 2>/dev/null
               mapfile -t COMPREPLY < <(compgen -f -- "$_trk_cur")
               [[ "{}" == "$_trk_cur"* ]] && COMPREPLY+=("{}") ;;
        esac
        return
    done

    local prev=${_trk_words[${#_trk_words[@]} - 1]}
    case $prev in
        --dir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$_trk_cur")
            return ;;
        --record | --replay)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$_trk_cur")
            return ;;
        --bitrate)
            mapfile -t COMPREPLY < <(compgen -W "$_trk_rates" -- "$_trk_cur")
            return ;;
        --endings)
            mapfile -t COMPREPLY < <(compgen -W "crlf lf cr" -- "$_trk_cur")
            return ;;
        --overlong | --hangup-after | --flood | --seed)
            COMPREPLY=()  # a number
            return ;;
    esac
    if [[ $_trk_cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_trk_trksim_options --" -- "$_trk_cur")
    else
        COMPREPLY=()
    fi
}

complete -F _trkfetch trkfetch
complete -F _portwatch portwatch
complete -F _trksim trksim
