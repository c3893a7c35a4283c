#!/usr/bin/env bash
# Runs a command with a small tmpfs mapped to a drive letter of the test
# prefix, and takes both away again however the command ends.
#   with_small_drive.sh STATE_DIR LETTER COMMAND...
# Exits 77 (skipped) when this machine does not allow the mount.
set -uo pipefail
state=${1:?usage: with_small_drive.sh STATE_DIR LETTER COMMAND...}
letter=${2:?usage: with_small_drive.sh STATE_DIR LETTER COMMAND...}
shift 2
# shellcheck disable=SC1091
. "$state/env" || exit 1
link="$WINEPREFIX/dosdevices/${letter}:"
mountpoint="$state/small-drive"
if [ -e "$link" ] || [ -L "$link" ]; then
  echo "with_small_drive.sh: drive ${letter}: is taken in $WINEPREFIX" >&2
  exit 1
fi
mkdir -p "$mountpoint"
if ! mount -t tmpfs -o size=4m,mode=0755 e2e-small-drive "$mountpoint" 2>"$state/small-drive.err"; then
  echo "with_small_drive.sh: cannot mount a tmpfs here ($(cat "$state/small-drive.err")); case skipped" >&2
  rmdir "$mountpoint" 2>/dev/null
  exit 77
fi
cleanup() {
  rm -f "$link"
  umount "$mountpoint" || umount -l "$mountpoint"
  rmdir "$mountpoint" 2>/dev/null
}
trap cleanup EXIT
ln -s "$mountpoint" "$link"
"$@"
rc=$?
exit $rc
