#!/bin/sh
# Fills DIR with the names of TABLE (ship_names.txt), each made as its kind
# says; a link points at LOG, a log saved there. Owner and modes are the
# caller's (its umask).
#
#   make_names.sh TABLE DIR LOG
set -eu
table=$1 dir=$2 log=$3
grep -v '^#' "$table" | while read -r kind shipped name; do
  path=$dir/$name
  case $kind in
    log | temporary | file) printf '%s\n' "$name" >"$path" ;;
    lock | empty) : >"$path" ;;
    folder) mkdir -p "$path" && printf 'inside\n' >"$path/$(basename "$log")" ;;
    link) ln -sfn "$log" "$path" ;;
    *) echo "make_names.sh: no kind $kind ($name, $shipped)" >&2; exit 1 ;;
  esac
done
