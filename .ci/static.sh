#!/usr/bin/env bash
# Static checks of the project's own code, failing on any finding:
#   clang-tidy    the checks in .clang-tidy, on every source of the project's
#                 own code (every folder but tests/, bench/ and fuzz/) and
#                 the headers they include, with the compile commands of the
#                 clang preset;
#   cppcheck      warnings, style, performance and portability on the same
#                 folders;
#   clang-format  every tracked C++ file laid out as .clang-format says.
# Needs the Debian packages clang-tidy, cppcheck and clang-format (the
# layout that clang-format gives depends on its version: 14 here).
#
#   .ci/static.sh [BUILD-DIR]
# BUILD-DIR holds a compile_commands.json made with clang++; by default the
# clang preset is configured and its build-clang is used.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}

failed=()
step() { echo; echo "=== $* ==="; }

# The folders of the project's own code: every tracked folder at the top
# that holds C++ but the test-side ones, so that a new folder is checked
# without a word here.
mapfile -t folders < <(git ls-files '*.cpp' '*.h' | grep / | cut -d/ -f1 | sort -u |
  grep -v -x -e tests -e bench -e fuzz)

step "clang-tidy"
if [ -z "$build" ]; then
  cmake --preset clang >/dev/null
  build=build-clang
fi
mapfile -t sources < <(git ls-files -- "${folders[@]/%//*.cpp}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# clang-tidy exits non-zero on any finding (WarningsAsErrors: '*'), and so
# does xargs then.
if ! printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1; then
  failed+=(clang-tidy)
fi
grep -v -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? treated as errors$' "$log" || true

step "cppcheck"
# useStlAlgorithm: the code is plain procedural C++ on purpose; a raw loop
# over the table of rates reads better than std::find_if with a lambda.
if ! cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
     --std=c++17 --language=c++ -I . --quiet -j "$(nproc)" \
     --suppress=useStlAlgorithm \
     --template='{file}:{line}: {severity} ({id}): {message}' \
     "${folders[@]}"; then
  failed+=(cppcheck)
fi

step "clang-format"
unformatted=0
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
    echo "$file: $(clang-format "$file" | diff "$file" - | grep -c '^<') lines to change"
    unformatted=$((unformatted + 1))
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ "$unformatted" -gt 0 ]; then
  echo "$unformatted files differ from .clang-format: run clang-format -i on them"
  failed+=(clang-format)
fi

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "static checks failed: ${failed[*]}"
  exit 1
fi
echo "static checks clean: clang-tidy, cppcheck, clang-format"
