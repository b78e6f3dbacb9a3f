#!/usr/bin/env bash
# Runs the test driver. Installs and builds what is missing first (see cmake/setup.sh).
# With a display the window opens and waits for a key; without one a private Xvfb is started,
# a screenshot is saved to out/screenshot.png, a key is pressed, and the driver's exit code is returned.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/env.sh
bash cmake/setup.sh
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
window=""
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  window=$(xdotool search --name '^Morva$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -n "$window" ]; then
  sleep 1   # the front screen is presented by a 32 ms timer
fi
xwd -root -silent | convert xwd:- "$MORVA_ROOT/out/screenshot.png"
morva_log "screenshot saved to out/screenshot.png"
if [ -n "$window" ]; then
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key space
fi

# The driver ends on the key press; give it a minute.
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  morva_log "the driver did not end after the key press"
  kill "$pid" 2>/dev/null || true
fi
rc=0
wait "$pid" || rc=$?
morva_log "driver exit code $rc; log in out/run/Log.txt"
exit "$rc"
