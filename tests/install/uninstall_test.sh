#!/usr/bin/env bash
# The README's uninstall after a `cpack -G DEB` in the same build folder:
# the build installed into a scratch root's usr/local, then packaged, the
# package unpacked into that root as dpkg would install it (its files in
# usr), and a dpkg on PATH that knows the package's files there. The
# uninstall must remove the install's files, every one, and leave the
# package's as they were; then, with the build installed into usr itself
# and the package installed over it, it must keep every path, each the
# package's now. Needs cpack's tools for a package (dpkg-deb,
# dpkg-shlibdeps, file): exits 77 (CTest: skipped) without them.
#
#   uninstall_test.sh BUILD_DIR
set -u

build=$1
for tool in dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null ||
        { echo "skipped: cpack -G DEB needs $tool (Debian packages dpkg-dev and file)"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir -p "$root" "$scratch/bin"

failures=0
checks=0
fail()
{
    ((failures++))
    echo "FAIL: $*"
}
# Runs a step, its output kept in the scratch folder and shown if it fails.
step()
{
    local log=$scratch/step.log
    "$@" >"$log" 2>&1 && return 0
    cat "$log"
    echo "uninstall: $((checks - failures)) passed, $((failures + 1)) failed (at: $*)"
    exit 1
}
# Each of the package's files and links in the root, with a digest of what
# it holds or where it points, or "missing".
package_files()
{
    while IFS= read -r path; do
        if [[ -L $path ]]; then
            echo "$path -> $(readlink "$path")"
        elif [[ -f $path ]]; then
            echo "$path $(md5sum <"$path")"
        else
            echo "$path missing"
        fi
    done <"$scratch/owned"
}

step cmake --install "$build" --prefix "$root/usr/local"
installed=$(cd "$root/usr/local" && find . \( -type f -o -type l \) | sed "s|^\./|$root/usr/local/|" | LC_ALL=C sort)

# The package, made in the same build folder: cpack's own install rewrites
# the build folder's install_manifest.txt, with the package's /usr paths.
step bash -c "cd '$build' && cpack -G DEB -B '$scratch/package'"
debs=("$scratch"/package/*.deb)
((checks++))
[[ $(head -n 1 "$build/install_manifest.txt") == /usr/* ]] ||
    fail "cpack left install_manifest.txt naming $(head -n 1 "$build/install_manifest.txt"), not a /usr path"

# The install's record is the install's still. If not, the test ends here:
# an uninstall by a record of /usr paths would remove this machine's files.
((checks++))
recorded=$(LC_ALL=C sort "$build/installed_files.txt")
if [[ -z $installed || $recorded != "$installed" ]]; then
    fail "installed_files.txt after cpack differs from the install (<):"$'\n'"$(diff <(echo "$installed") <(echo "$recorded"))"
    echo "uninstall: $((checks - failures)) passed, $failures failed (the uninstall not run)"
    exit 1
fi

# The package installed into the root, and a dpkg that knows its files there
# as dpkg -S does: "trktools: PATH", else a complaint and status 1.
step dpkg-deb -x "${debs[0]}" "$root"
dpkg-deb -c "${debs[0]}" | sed 's/ -> .*//' | sed -n "s|^.* \./\(.*[^/]\)$|$root/\1|p" | LC_ALL=C sort >"$scratch/owned"
cat >"$scratch/bin/dpkg" <<FAKE
#!/bin/sh
[ "\$1" = -S ] && grep -qxF -- "\$2" "$scratch/owned" && { echo "trktools: \$2"; exit 0; }
echo "dpkg-query: no path found matching pattern \$2" >&2
exit 1
FAKE
chmod +x "$scratch/bin/dpkg"
before=$(package_files)

# The uninstall the README gives (without sudo: the test owns the root).
((checks++))
said=$(PATH=$scratch/bin:$PATH sh "$build/uninstall.sh" 2>&1)
status=$?
[[ $status == 0 && $said == *"uninstall: $(wc -l <<<"$installed") removed, 0 kept (owned by a Debian package)" ]] ||
    fail "the uninstall gave status $status and:"$'\n'"$said"
((checks++))
left=$(cd "$root/usr/local" && find . ! -type d)
[[ -z $left ]] || fail "left in usr/local after the uninstall:"$'\n'"$left"
((checks++))
after=$(package_files)
[[ $after == "$before" ]] ||
    fail "the package's files changed (> after):"$'\n'"$(diff <(echo "$before") <(echo "$after"))"

# Installed from source into usr, then the package over it: every path the
# install recorded is the package's now, and stays.
step cmake --install "$build" --prefix "$root/usr"
step dpkg-deb -x "${debs[0]}" "$root"
before=$(package_files)
((checks++))
said=$(PATH=$scratch/bin:$PATH sh "$build/uninstall.sh" 2>&1)
status=$?
count=$(grep -c . "$build/installed_files.txt")
[[ $status == 0 && $said == *"uninstall: 0 removed, $count kept (owned by a Debian package)" &&
    $said == *"kept $root/usr/bin/trkfetch: the Debian package trktools owns it"* ]] ||
    fail "the uninstall over the package gave status $status and:"$'\n'"$said"
((checks++))
after=$(package_files)
[[ $after == "$before" ]] ||
    fail "the package's files changed (> after):"$'\n'"$(diff <(echo "$before") <(echo "$after"))"

echo "uninstall: $((checks - failures)) passed, $failures failed"
((failures == 0))
