#!/usr/bin/env bash
# Renders each manual page with man-db and groff and checks it: no warnings,
# every section a page of this project has (a tool's in man1, the systemd
# unit's in man8), the version of the build, and the usage text of trkfetch
# as the tool prints it.
#
#   man_test.sh VERSION TRKFETCH PAGE...
set -u

version=$1
trkfetch=$2
shift 2

# Exit status 77: CTest reports the test as skipped.
if ! command -v man >/dev/null || ! command -v groff >/dev/null; then
    echo "skipped: man and groff are needed (Debian packages man-db and groff-base)"
    exit 77
fi

failures=0
checks=0
fail()
{
    ((failures++))
    echo "FAIL: $*"
}

for page in "$@"; do
    name=$(basename "$page")
    name=${name%.[18]}
    if [[ $page == *.8 ]]; then
        sections=(NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" FILES EXAMPLES NOTES "SEE ALSO")
        others=(trksync trkfetch trkprobe systemctl systemd.exec)
    else
        sections=(NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUT "EXIT STATUS" EXAMPLES NOTES "SEE ALSO")
        others=(trkfetch portwatch trksim trkprobe stty)
    fi

    ((checks++))
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$name: man --warnings says:"$'\n'"$warnings"

    text=$(MANWIDTH=80 man -E ascii -l "$page" 2>/dev/null)
    ((checks++))
    missing=()
    for s in "${sections[@]}"; do
        grep -qx "$s" <<<"$text" || missing+=("$s")
    done
    ((${#missing[@]} == 0)) || fail "$name: no section ${missing[*]}"

    ((checks++))
    footer=$(tail -n 1 <<<"$text")
    [[ $footer == "trktools $version "* ]] || fail "$name: footer \"$footer\" lacks \"trktools $version\""

    ((checks++))
    for other in "${others[@]}"; do
        [[ $other == "$name" ]] && continue
        grep -q "$other([158])" <<<"$(sed -n '/^SEE ALSO$/,$p' <<<"$text")" || fail "$name: SEE ALSO lacks $other(1)"
    done

    # The page shows the usage text line for line, as the tool prints it when
    # called as trkfetch.
    if [[ $name == trkfetch ]]; then
        ((checks++))
        wide=$(MANWIDTH=200 man -E ascii -l "$page" 2>/dev/null)
        usage_dir=$(mktemp -d)
        ln -s "$(realpath "$trkfetch")" "$usage_dir/trkfetch"
        while IFS= read -r line; do
            grep -qF -- "$line" <<<"$wide" || fail "trkfetch: usage line \"$line\" is not in the page"
        done < <(cd "$usage_dir" && PATH=$usage_dir:$PATH trkfetch -h)
        rm -rf "$usage_dir"
    fi
done

echo "manual pages: $((checks - failures)) passed, $failures failed"
((failures == 0))
