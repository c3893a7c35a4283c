#!/usr/bin/env bash
# Runs a command with a small tmpfs mapped to a drive letter of the test
# prefix, and takes both away again however the command ends: a full disk
# that Wine reports as one.
#   with_small_drive.sh STATE_DIR LETTER SIZE COMMAND...
# SIZE is tmpfs's (64k, 4m). Exits 77 (skipped) when this machine does not
# allow the mount, 1 when the letter is already taken in the prefix.
set -uo pipefail
usage="usage: with_small_drive.sh STATE_DIR LETTER SIZE COMMAND..."
state=${1:?$usage}
letter=${2:?$usage}
size=${3:?$usage}
shift 3
[ $# -gt 0 ] || { echo "$usage" >&2; exit 1; }
# shellcheck disable=SC1091
. "$state/env" || exit 1
link="$WINEPREFIX/dosdevices/${letter,,}:"
if [ -e "$link" ] || [ -L "$link" ]; then
  echo "with_small_drive.sh: drive ${letter^^}: is taken in $WINEPREFIX" >&2
  exit 1
fi
mountpoint=$(mktemp -d "$state/small-drive.XXXXXX") || exit 1
if ! mount -t tmpfs -o "size=$size,mode=0755" small-drive "$mountpoint" 2>"$mountpoint.err"; then
  echo "with_small_drive.sh: cannot mount a tmpfs here ($(cat "$mountpoint.err")); skipped" >&2
  rm -f "$mountpoint.err"
  rmdir "$mountpoint" 2>/dev/null
  exit 77
fi
rm -f "$mountpoint.err"
cleanup() {
  rm -f "$link"
  umount "$mountpoint" 2>/dev/null || umount -l "$mountpoint"
  rmdir "$mountpoint" 2>/dev/null
}
trap cleanup EXIT
ln -s "$mountpoint" "$link"
"$@"
