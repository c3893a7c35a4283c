#!/usr/bin/env bash
# CTest's emulator for Windows programs: runs PROGRAM under Wine in the
# environment that "wine-env.sh up STATE_DIR" brought up, and passes its exit
# code through.
set -uo pipefail
state=${1:?usage: wine-run.sh STATE_DIR PROGRAM [ARGS...]}
shift
if [ ! -f "$state/env" ]; then
  echo "wine-run.sh: no Wine environment in $state (run scripts/wine-env.sh up $state)" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$state/env"
# The program's output goes through a file: Wine's desktop process, started
# by the first window, inherits our descriptors and outlives the program, and
# CTest would wait for it to close a pipe.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
exit $rc
