#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there: the
# exact set of files, tools that run, pages that man finds by name, and a
# completion that bash-completion loads on demand for each tool.
#
#   install_test.sh BUILD_DIR
set -u

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
checks=0
fail()
{
    ((failures++))
    echo "FAIL: $*"
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "install: 0 passed, 1 failed"
    exit 1
fi
rm -f "$prefix.log"

((checks++))
expected="bin/portwatch
bin/trkfetch
bin/trksim
bin/trksync
share/bash-completion/completions/portwatch
share/bash-completion/completions/trkfetch
share/bash-completion/completions/trksim
share/bash-completion/completions/trksync
share/man/man1/portwatch.1.gz
share/man/man1/trkfetch.1.gz
share/man/man1/trksim.1.gz
share/man/man1/trksync.1.gz"
got=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"

((checks++))
for tool in trkfetch portwatch trksim trksync; do
    [[ -x $prefix/bin/$tool ]] || fail "bin/$tool is not executable"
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
[[ $status == 255 && $said == "trksync: Can't open $fake/no-such-tty at 115200bps" ]] ||
    fail "installed trksync gave status $status and: $said"

# `man trkfetch` finds the page through the prefix, as it would in /usr.
((checks++))
for tool in trkfetch portwatch trksim trksync; do
    where=$(MANPATH=$prefix/share/man man -w "$tool" 2>&1)
    [[ $where == "$prefix/share/man/man1/$tool.1.gz" ]] || fail "man -w $tool gave: $where"
    MANPATH=$prefix/share/man man -E ascii "$tool" 2>/dev/null | grep -q "^NAME" || fail "man $tool shows no page"
done

# bash-completion looks for a file named after the command, beside the
# command's bin/ folder among other places.
((checks++))
loader=/usr/share/bash-completion/bash_completion
if [[ ! -r $loader ]]; then
    fail "no $loader (Debian package bash-completion)"
else
    for tool in trkfetch portwatch trksim trksync; do
        registered=$(env -i HOME="$prefix" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_DIRS="$prefix/share" \
            bash --norc --noprofile -c "source $loader; __load_completion $tool; complete -p $tool" 2>&1)
        [[ $registered == "complete -F _$tool $tool" ]] || fail "bash-completion does not load $tool: $registered"
    done
fi

echo "install: $((checks - failures)) passed, $failures failed"
((failures == 0))
