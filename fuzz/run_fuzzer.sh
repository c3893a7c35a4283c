#!/bin/sh
# One bounded fuzzing run, the same every time: a fresh working corpus seeded
# from the committed one, a fixed random seed and a fixed number of inputs of
# at most MAX_LEN bytes. An input that breaks a property is kept in
# WORK_DIR.artifacts.
#   run_fuzzer.sh FUZZER WORK_DIR SEED_DIR RUNS MAX_LEN [DICTIONARY]
set -eu
fuzzer=$1 work=$2 seeds=$3 runs=$4 max_len=$5 dict=${6:-}
rm -rf "$work"
mkdir -p "$work" "$work.artifacts"
set -- -seed=1 -runs="$runs" -max_len="$max_len" -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$work.artifacts/"
[ -n "$dict" ] && [ -f "$dict" ] && set -- "$@" -dict="$dict"
exec "$fuzzer" "$@" "$work" "$seeds"
