#!/usr/bin/env bash
# A longer fuzzing run of both targets, side by side, after a build:
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]     (default: 600 seconds each, build)
# Their corpora grow in BUILD_DIR/fuzz/long/ and are kept from run to run; an
# input that breaks a property is saved there as crash-* and the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$root/build}
cmake --build "$build" --target fuzz >/dev/null
pids=()
for name in fuzz_inputs fuzz_texts; do
  work=$build/fuzz/long/$name
  mkdir -p "$work/corpus"
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  "$build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -timeout=30 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$work/" "$work/corpus" "$root/fuzz/corpus/$name" >"$work/log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  name=$([ $i -eq 0 ] && echo fuzz_inputs || echo fuzz_texts)
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -E '^Done' "$build/fuzz/long/$name/log")"
  else
    status=1
    echo "$name: FAILED, see $build/fuzz/long/$name/log" >&2
    grep -E 'property failed|ERROR|Test unit written' "$build/fuzz/long/$name/log" >&2 || true
  fi
done
exit $status
