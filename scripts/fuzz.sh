#!/usr/bin/env bash
# A longer fuzzing run of every target, side by side, after a build:
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]     (default: 600 seconds each, build)
# Their corpora grow in BUILD_DIR/fuzz/long/ and are kept from run to run; an
# input that breaks a property is saved there as crash-* and the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$root/build}
cmake --build "$build" --target fuzz >/dev/null
names=(fuzz_inputs fuzz_texts fuzz_setup_image fuzz_engine_payload fuzz_removal_plan fuzz_journal)
pids=()
for name in "${names[@]}"; do
  work=$build/fuzz/long/$name
  mkdir -p "$work/corpus"
  seeds=$root/fuzz/corpus/$name
  max_len=4096
  # The payload fuzzers' seeds are packed images and sections made at build
  # time, and their inputs are as long as fuzz/CMakeLists.txt allows.
  case $name in
    fuzz_setup_image) seeds=$build/fuzz/fuzz/seeds/images max_len=200000 ;;
    fuzz_engine_payload | fuzz_removal_plan) seeds=$build/fuzz/fuzz/seeds/sections max_len=200000 ;;
  esac
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  "$build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -E '^Done' "$build/fuzz/long/$name/log")"
  else
    status=1
    echo "$name: FAILED, see $build/fuzz/long/$name/log" >&2
    grep -E 'property failed|ERROR|Test unit written' "$build/fuzz/long/$name/log" >&2 || true
  fi
done
exit $status
