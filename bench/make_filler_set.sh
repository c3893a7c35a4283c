#!/bin/sh
# Writes one set of filler files for the large benchmark payload:
#   make_filler_set.sh PAD_TOOL OUT_DIR SEED payload|source...
# Each file gets the size of its source and filler of its own seed.
set -e
pad=$1 out=$2 seed=$3
shift 3
n=0
for pair in "$@"; do
  payload=${pair%%|*}
  source=${pair#*|}
  mkdir -p "$out/$(dirname "$payload")"
  n=$((n + 1))
  "$pad" --out "$out/$payload" --size "$(stat -c %s "$source")" --seed $((seed * 1000 + n))
done
