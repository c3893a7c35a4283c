#!/usr/bin/env bash
# Runs the extraction tests against a real full disk: a 64 KB tmpfs mounted
# for the run and given to Wine as drive P:, taken away again afterwards.
#   payload_full_disk.sh WINE_STATE_DIR TEST_EXE
# Exit 77 (skipped) where no file system can be mounted.
set -uo pipefail
state=${1:?usage: payload_full_disk.sh WINE_STATE_DIR TEST_EXE}
exe=${2:?usage: payload_full_disk.sh WINE_STATE_DIR TEST_EXE}
here=$(cd "$(dirname "$0")" && pwd)
. "$state/env"
mountpoint=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/p:"
cleanup() {
  rm -f "$drive"
  umount "$mountpoint" 2>/dev/null
  rmdir "$mountpoint"
}
trap cleanup EXIT
if [ -e "$drive" ] || [ -L "$drive" ]; then
  echo "payload_full_disk: drive P: is already taken in $WINEPREFIX" >&2
  exit 1
fi
if ! mount -t tmpfs -o size=64k tmpfs "$mountpoint" 2>/dev/null; then
  echo "payload_full_disk: cannot mount a tmpfs here; skipped"
  exit 77
fi
ln -s "$mountpoint" "$drive"
PAYLOAD_FULL_DISK='P:\' WINEDEBUG=-all "$here/../../scripts/wine-run.sh" "$state" "$exe" \
  --gtest_filter='ExtractTest.FullDisk*'
