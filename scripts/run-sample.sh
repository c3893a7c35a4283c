#!/usr/bin/env bash
# Installs what is missing, builds setup.exe for the sample product and runs
# it under Wine, in a prefix of its own inside the build tree.
#   scripts/run-sample.sh [--shots] [BUILD_DIR]     (default: ./build)
# With a DISPLAY you click through the installer yourself. Without one it runs
# on a private virtual display, gives every window its default answer, saves
# a PNG of each window in BUILD_DIR/sample-run/screenshots and prints what
# was installed. Delete BUILD_DIR/sample-run to start again from a fresh machine.
# --shots (no DISPLAY) instead pictures every window of the ordinary roads in
# a fresh prefix of its own (BUILD_DIR/sample-shots, made anew each time):
# "Choose a Folder" cancelled, the default installation, the uninstaller
# answered No and then Yes. It refreshes the README's pictures in
# docs/screenshots from them, in palette colour (pngquant, exact for
# pictures of 256 colours or fewer) and squeezed by optipng.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
refresh_docs=
if [ "${1:-}" = --shots ]; then
  refresh_docs=1
  shift
fi
build=${1:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ -n "$refresh_docs" ]; then
  "$root/scripts/install-deps.sh" pngquant optipng
else
  "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

target="$build/target"
setup="$target/setup.exe"
manifest="$target/product/setup.payload/payload_files.txt"
robot="$target/tests/e2e/e2e_robot.exe"
state="$build/sample-run"
robot_mode=sample
if [ -n "$refresh_docs" ]; then
  state="$build/sample-shots"
  robot_mode=gallery
  if [ -d "$state" ]; then "$root/scripts/wine-env.sh" down "$state" >/dev/null 2>&1 || true; fi
  rm -rf "$state"
fi
for needed in "$setup" "$manifest" "$robot"; do
  [ -f "$needed" ] || { echo "run-sample: $needed was not built" >&2; exit 1; }
done

user_display=${DISPLAY:-}
# A prefix (made once, about 20 s) and a wineserver of our own; the virtual
# display it brings up is used only when there is no real one.
"$root/scripts/wine-env.sh" up "$state" >/dev/null
trap '"$root/scripts/wine-env.sh" down "$state" >/dev/null' EXIT
# shellcheck disable=SC1091
. "$state/env"

if [ -n "$user_display" ] && [ -n "$refresh_docs" ]; then
  echo "run-sample: --shots runs on the virtual display; unset DISPLAY" >&2
  exit 2
fi
if [ -n "$user_display" ]; then
  export DISPLAY="$user_display"
  echo "run-sample: starting $setup on $DISPLAY (prefix $WINEPREFIX)"
  wine "$setup" </dev/null >/dev/null 2>&1 || true
  wine "$robot" report "$manifest" </dev/null 2>/dev/null
  # Leaving ends this prefix's Wine session, and with it the product if you
  # started it and the Start Menu group windows.
  if [ -t 0 ]; then
    read -r -p "run-sample: press Enter to end the Wine session. " _ || true
  fi
else
  shots="$state/screenshots"
  rm -rf "$shots"
  mkdir -p "$shots"
  echo "run-sample: no DISPLAY; running $setup on virtual display $DISPLAY with default answers"
  "$root/scripts/wine-run.sh" "$state" "$robot" $robot_mode "$setup" "$manifest" "$shots"
  echo "Screenshots:"
  ls -1 "$shots" | sed "s#^#  $shots/#"
  if [ -n "$refresh_docs" ]; then
    docs="$root/docs/screenshots"
    rm -rf "$docs"
    mkdir -p "$docs"
    for shot in "$shots"/*.png; do
      # Stable lower-case names, without the robot's order number; a
      # caption met again gets -2, -3... (the uninstaller's question and its
      # closing message share one).
      base=$(basename "$shot" .png | sed -e 's/^[0-9]*-//' -e 's/-*$//' | tr 'A-Z' 'a-z')
      name=$base
      n=1
      while [ -e "$docs/$name.png" ]; do
        n=$((n + 1))
        name=$base-$n
      done
      pngquant --force --strip --speed 1 --output "$docs/$name.png" 256 "$shot"
      optipng -quiet -o5 -strip all "$docs/$name.png"
      # The same window met again, unchanged, is kept once.
      for earlier in "$docs/$base.png" "$docs/$base"-[0-9]*.png; do
        if [ "$earlier" != "$docs/$name.png" ] && [ -e "$earlier" ] &&
          cmp -s "$earlier" "$docs/$name.png"; then
          rm "$docs/$name.png"
          break
        fi
      done
    done
    echo "README pictures refreshed:"
    ls -l "$docs" | sed 1d | awk '{printf "  %s (%d bytes)\n", $NF, $5}'
  fi
fi
