#!/usr/bin/env bash
# Brings the test environment of one build tree up or down:
#   wine-env.sh up STATE_DIR    a 32-bit Wine prefix in STATE_DIR/prefix (made
#                               once, its dialog font pinned), a private Xvfb
#                               display, a running wineserver
#   wine-env.sh down STATE_DIR  stops the wineserver and the display
# STATE_DIR/env then holds the variables that scripts/wine-run.sh exports.
set -euo pipefail
action=${1:?usage: wine-env.sh up|down STATE_DIR}
state=${2:?usage: wine-env.sh up|down STATE_DIR}
mkdir -p "$state"
state=$(cd "$state" && pwd)

export WINEPREFIX="$state/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

stop_display() {
  if [ -f "$state/xvfb.pid" ]; then
    pid=$(cat "$state/xvfb.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$state/xvfb.pid"
  fi
}

# Wine's own fonts from fonts-wine: the templates' bitmap "MS Sans Serif",
# and what Wine draws message boxes and captions with.
wine_fonts=/usr/share/wine/fonts
pinned_fonts=(sserife.fon tahoma.ttf tahomabd.ttf marlett.ttf)

case "$action" in
up)
  for font in "${pinned_fonts[@]}"; do
    [ -f "$wine_fonts/$font" ] || { echo "wine-env: $wine_fonts/$font is missing (package fonts-wine)" >&2; exit 1; }
  done
  # A display left over from an interrupted run is stopped, not reused: its
  # number may have been taken by someone else since.
  stop_display
  # -displayfd lets the server pick a free display number itself and tell us.
  rm -f "$state/display"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$state/display" </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 200); do
    [ -s "$state/display" ] && break
    sleep 0.05
  done
  [ -s "$state/display" ] || { echo "Xvfb did not start:" >&2; cat "$state/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$state/display")"

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$state/wineboot.log" 2>&1
    # With no window manager a hidden window can stall for seconds unless
    # Wine manages the windows itself; a crash must fail the test, not wait
    # for a click on a dialog.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
  fi
  # The dialog templates are laid out for 8-point "MS Sans Serif", whose
  # dialog base units are 6 x 13 pixels. This Wine does not look for its own
  # fonts in fonts-wine's folder, so in a bare prefix every face falls back to
  # whatever fontconfig offers (DejaVu Sans here: 7 x 13, and the texts wrap
  # out of their boxes; the close box shows an "r" for Marlett's cross).
  # Copies in the prefix's Fonts folder make the choice the same on every
  # machine. Checked on every start, so that an older prefix gets them too.
  prefix_fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$prefix_fonts"
  for font in "${pinned_fonts[@]}"; do
    cmp -s "$wine_fonts/$font" "$prefix_fonts/$font" || cp "$wine_fonts/$font" "$prefix_fonts/$font"
  done
  # Keep one wineserver (and with it the desktop process) for the whole run.
  setsid wineserver -p </dev/null >/dev/null 2>&1 || true

  cat >"$state/env" <<ENV
export WINEPREFIX='$WINEPREFIX'
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export DISPLAY='$DISPLAY'
ENV
  echo "wine environment up: prefix $WINEPREFIX, display $DISPLAY"
  ;;
down)
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  stop_display
  rm -f "$state/env"
  echo "wine environment down"
  ;;
*)
  echo "usage: wine-env.sh up|down STATE_DIR" >&2; exit 2 ;;
esac
