#!/usr/bin/env bash
# Fuzz: build the libFuzzer targets with clang++ and run each one for a
# bounded time, all at once, on a copy of its seed corpus (the committed
# corpus is never written). Any crash, sanitizer report, failed check, leak,
# slow input or time-out fails the run.
#
#   .ci/fuzz.sh [build-dir]        default build-fuzz
#   FUZZ_SECONDS=600 .ci/fuzz.sh   seconds per target, default 60
#
# Each target's log, grown corpus and any crashing input are left in
# <build-dir>/fuzz-run/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

# target, seed corpus, longest input, dictionary
targets=(
  "fuzz_index_nmea     index_nmea      256  nmea.dict"
  "fuzz_line_assembler line_assembler 4096  nmea.dict"
  "fuzz_readers        readers         192  dms.dict"
  "fuzz_format_string  format_string  1024  -"
  "fuzz_fix_decoder    fix_decoder    4096  fix.dict"
  "fuzz_line_watch     line_watch     4096  nmea.dict"
)

cmake --preset fuzz -B "$build" >/dev/null
names=()
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  names+=("$name")
done
cmake --build "$build" --parallel 8 --target "${names[@]}"

run_dir="$build/fuzz-run"
rm -rf "$run_dir"
pids=()
for t in "${targets[@]}"; do
  read -r name corpus max_len dict <<<"$t"
  dir="$run_dir/$name"
  mkdir -p "$dir/artifacts"
  cp -r "fuzz/corpus/$corpus" "$dir/corpus"
  args=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -print_final_stats=1
        -artifact_prefix="$dir/artifacts/")
  [ "$dict" != "-" ] && args+=(-dict="fuzz/$dict")
  # The hard limit only matters if the fuzzer itself hangs.
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz/$name" "${args[@]}" "$dir/corpus" \
    >"$dir/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  dir="$run_dir/$name"
  status=0
  wait "${pids[$i]}" || status=$?
  echo "--- $name"
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$dir/log" || true
  grep -E '^#[0-9]+.*(DONE|cov:)' "$dir/log" | tail -n 1 || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/artifacts")" ]; then
    failed=1
    echo "FAILED: $name (status $status); inputs kept in $dir/artifacts:"
    ls -l "$dir/artifacts"
    # The report: from the first sanitizer error or failed check on.
    grep -m 1 -A 30 -E 'ERROR|check failed|WARNING' "$dir/log" || tail -n 40 "$dir/log"
  fi
done
exit "$failed"
