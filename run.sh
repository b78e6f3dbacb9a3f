#!/usr/bin/env bash
# Runs the test driver. Installs and builds what is missing first (see cmake/setup.sh).
# With a display the window opens and waits for a key; without one a private Xvfb is started,
# the window is watched until it shows data/img/obj/object.png at (0, 0) pixel for pixel, a
# screenshot is saved to out/screenshot.png, a key is pressed, and the driver's exit code is
# returned (3 when the driver ended well but the picture never showed).
set -euo pipefail
cd "$(dirname "$0")"
source cmake/env.sh
bash cmake/setup.sh x64
morva_build_target x64 --target morva_driver >/dev/null

workdir=$MORVA_ROOT/out/run
picture=$workdir/data/img/obj/object.png
if [ ! -f "$picture" ] || [ driver/make-object-png.sh -nt "$picture" ]; then
  bash driver/make-object-png.sh "$picture"
fi
driver=$MORVA_BUILD/x64/morva_driver.exe

if [ -n "${DISPLAY:-}" ]; then
  cd "$workdir"
  exec wine "$driver"
fi

trap morva_stop_display EXIT
morva_start_display
cd "$workdir"
wine "$driver" &
pid=$!

# Wait for the main window (titled "Morva") or for the driver to end on its own.
window=$(morva_find_window "$pid" '^Morva$')
# The driver never presents: its drawing reaches the window through the front screen's timer.
# Wait until the window's top-left corner shows the picture pixel for pixel (the first frame
# can take seconds while the shaders are compiled), then keep the screenshot.
shown=0
if [ -n "$window" ] && morva_window_shows "$pid" "$window" "$picture"; then
  shown=1
fi
xwd -root -silent | convert xwd:- "$MORVA_ROOT/out/screenshot.png"
morva_log "screenshot saved to out/screenshot.png"
if [ "$shown" = 1 ]; then
  morva_log "the window shows data/img/obj/object.png at (0, 0) pixel for pixel"
elif [ -n "$window" ]; then
  morva_log "the window does not show data/img/obj/object.png at (0, 0)"
fi
# Held for a while: the driver polls the keyboard between message passes. It ends on the key
# press; it gets a minute.
[ -z "$window" ] || morva_hold_key "$window" space
rc=0
morva_wait_exit "$pid" || rc=$?
[ "$rc" != 124 ] || morva_log "the driver did not end after the key press"
morva_log "driver exit code $rc; log in out/run/Log.txt"
if [ "$rc" = 0 ] && [ -n "$window" ] && [ "$shown" != 1 ]; then
  exit 3
fi
exit "$rc"
