# Shared shell environment for run.sh, test.sh and the Wine wrapper.
# Source it; it defines paths and the helpers that own Wine and the private X display.

MORVA_ROOT=${MORVA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
MORVA_BUILD=${MORVA_BUILD:-$MORVA_ROOT/build}
MORVA_DEPS=${MORVA_DEPS:-$MORVA_BUILD/deps}
# Parallel jobs of every build the scripts run (MORVA_JOBS=N to choose; default: the processors).
export MORVA_JOBS=${MORVA_JOBS:-$(nproc)}

export WINEPREFIX=${MORVA_WINEPREFIX:-$MORVA_BUILD/wine}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (the library needs neither), and no debugger popping up on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# Wine plays sound through ALSA. On a machine without a sound card ALSA's null device becomes the
# default output (cmake/alsa-null.conf), so the sound system finds a device to start.
if [ -z "${ALSA_CONFIG_PATH:-}" ] && [ -f /usr/share/alsa/alsa.conf ] && ! compgen -G '/proc/asound/card[0-9]*' >/dev/null; then
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$MORVA_ROOT/cmake/alsa-null.conf"
fi

morva_log() { printf '[morva] %s\n' "$*" >&2; }

# morva_sound_capture DIR: makes the sound tests' clock-paced ALSA device (tests/sound/alsaclock.c,
# built natively once) the default output, recording every frame it receives to DIR/capture.raw;
# exports ALSA_CONFIG_PATH for it and MORVA_SOUND_CAPTURE (the file as Windows programs name it).
morva_sound_capture() {
  local dir=$1 plugin_dir=$MORVA_BUILD/alsaclock
  local plugin=$plugin_dir/libasound_module_pcm_morvaclock.so source=$MORVA_ROOT/tests/sound/alsaclock.c
  if [ ! -f "$plugin" ] || [ "$source" -nt "$plugin" ]; then
    mkdir -p "$plugin_dir"
    gcc -O2 -shared -fPIC -DPIC -Wall -o "$plugin" "$source" -lasound || return 1
  fi
  rm -f "$dir/capture.raw"
  printf 'pcm_type.morvaclock { lib "%s" }\npcm.!default {\n    type morvaclock\n    file "%s"\n    rate 44100\n}\n' \
    "$plugin" "$dir/capture.raw" >"$dir/alsa-capture.conf"
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/alsa-capture.conf"
  local windows=$dir/capture.raw
  export MORVA_SOUND_CAPTURE="Z:${windows//\//\\}"
}

# The prefix reports Windows 10, the system the library targets. The programs named here (copies
# of test executables that tests/CMakeLists.txt makes) report Windows 7, so that the paths the
# library takes by system version run under both. bench_graphics reports Windows 7 too: SDL2's
# Direct3D 11 renderer calls IDXGISwapChain1::SetRotation from Windows 8 on, which Wine lacks.
MORVA_WINDOWS_VERSION=win10
MORVA_WIN7_PROGRAMS="test_window_win7.exe test_input_win7.exe bench_graphics.exe"

# The value of NAME in the registry key KEY of a Wine registry file ("" when absent). The file
# doubles the backslashes of key names and keeps their case as given: both are compared loosely.
morva_reg_value() {
  [ -f "$1" ] || return 0
  MORVA_REG_KEY=$2 MORVA_REG_NAME=$3 awk '
    BEGIN { key = "[" ENVIRON["MORVA_REG_KEY"] "]"; gsub(/\\+/, "/", key); key = tolower(key)
            name = "\"" ENVIRON["MORVA_REG_NAME"] "\"=" }
    /^\[/ { header = $1; gsub(/\\+/, "/", header); inside = (tolower(header) == key); next }
    inside && index($0, name) == 1 { value = substr($0, length(name) + 1); gsub(/"/, "", value); print value; exit }
  ' "$1"
}

# Sets the Windows versions (once; an existing prefix is switched too).
morva_wine_versions() {
  local user=$WINEPREFIX/user.reg program pending=()
  [ "$(morva_reg_value "$user" 'Software\Wine' Version)" = "$MORVA_WINDOWS_VERSION" ] ||
    pending+=('HKCU\Software\Wine' "$MORVA_WINDOWS_VERSION")
  for program in $MORVA_WIN7_PROGRAMS; do
    [ "$(morva_reg_value "$user" "Software\\Wine\\AppDefaults\\$program" Version)" = win7 ] ||
      pending+=("HKCU\\Software\\Wine\\AppDefaults\\$program" win7)
  done
  [ ${#pending[@]} -eq 0 ] && return 0
  morva_log "setting the Windows versions of the Wine prefix"
  set -- "${pending[@]}"
  while [ $# -gt 0 ]; do
    wine reg add "$1" /v Version /t REG_SZ /d "$2" /f >/dev/null 2>&1
    shift 2
  done
  # The registry files are written when the server ends.
  wineserver -w
}

# Creates the project-local Wine prefix on first use and sets its Windows versions.
morva_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    morva_log "creating the Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  morva_wine_versions
}

# Wine sees the system's fonts through fontconfig. The library's default face "ＭＳ ゴシック" (and
# "MS Gothic") does not exist on Debian: the prefix maps both to IPAGothic from fonts-ipafont-gothic,
# which also draws Japanese. Done once per prefix (the stamp holds the mapping).
morva_wine_fonts() {
  local stamp=$WINEPREFIX/.morva-fonts want="IPAGothic 1"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  local key='HKCU\Software\Wine\Fonts\Replacements' face
  for face in "ＭＳ ゴシック" "MS Gothic" "ＭＳ Ｐゴシック" "MS PGothic"; do
    wine reg add "$key" /v "$face" /t REG_SZ /d IPAGothic /f >/dev/null 2>&1
  done
  wineserver -w
  echo "$want" >"$stamp"
  morva_log "the Wine prefix draws the default face with IPAGothic"
}

# Xvfb runs no window manager. Wine's X11 driver by default waits for a window manager's "take
# focus" message before it activates a window that gets the X input focus, so without one a window
# given the focus back (xdotool windowfocus) stays inactive in Windows' eyes and receives no message
# at all until it is clicked; a program paused while inactive stays paused. The prefix makes the X
# focus itself activate the window, as a window manager does.
morva_wine_focus() {
  local key='Software\Wine\X11 Driver'
  [ "$(morva_reg_value "$WINEPREFIX/user.reg" "$key" UseTakeFocus)" = N ] && return 0
  wine reg add "HKCU\\$key" /v UseTakeFocus /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  morva_log "the Wine prefix activates the window that gets the X focus"
}

MORVA_XVFB_PID=""
# Starts a private Xvfb when DISPLAY is unset; morva_stop_display ends it again.
morva_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fifo num
  fifo=$(mktemp -u /tmp/morva-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  MORVA_XVFB_PID=$!
  read -r -t 20 num <"$fifo" || num=""
  rm -f "$fifo"
  if [ -z "$num" ]; then
    morva_log "Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$num"
  morva_log "started Xvfb on $DISPLAY"
}

morva_stop_display() {
  if [ -n "$MORVA_XVFB_PID" ]; then
    # Wine's desktop process is bound to this display: end it with the display.
    wineserver -k >/dev/null 2>&1 || true
    kill "$MORVA_XVFB_PID" 2>/dev/null || true
    wait "$MORVA_XVFB_PID" 2>/dev/null || true
    MORVA_XVFB_PID=""
  fi
}

# Window programs on the private display (run.sh, tests/package/run.sh).
# morva_wait_for PID COMMAND...: runs the command every 0.1 s while the program PID runs, for a
# minute at most; 0 once the command succeeds.
morva_wait_for() {
  local pid=$1; shift
  for _ in $(seq 1 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# morva_find_window PID TITLE: prints the id of the program's window named TITLE (a regular
# expression) once it shows; nothing when it does not.
morva_find_window() { morva_wait_for "$1" xdotool search --limit 1 --name "$2" 2>/dev/null || true; }

# morva_window_shows PID WINDOW PICTURE: waits (a minute at most, while the program PID runs) until
# the window's top-left corner shows the picture pixel for pixel; 0 once it does.
morva_window_shows() {
  local pid=$1 window=$2 picture=$3 size client shown=1
  size=$(identify -format '%wx%h' "$picture")
  client=$(mktemp --suffix=.png /tmp/morva-client.XXXXXX)
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    if xwd -id "$window" -silent 2>/dev/null | convert xwd:- -crop "$size+0+0" +repage "$client" 2>/dev/null &&
       [ "$(compare -metric AE "$client" "$picture" null: 2>&1)" = "0" ]; then
      shown=0
      break
    fi
    sleep 0.5
  done
  rm -f "$client"
  return $shown
}

# morva_hold_key WINDOW KEY: focuses the window and holds the key for a while (programs poll the
# keyboard between message passes).
morva_hold_key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool keydown "$2"
  sleep 0.3
  xdotool keyup "$2"
}

# morva_wait_exit PID: waits up to a minute for the program to end and returns its exit code;
# returns 124 after ending it when it is still running then.
morva_wait_exit() {
  local pid=$1 rc=0
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  wait "$pid" || rc=$?
  return "$rc"
}

# Configures (when needed) and builds one target: $1 = x64 | win32, further arguments go to cmake --build.
# On a fresh clone it runs the set-up first (cmake/setup.sh: packages, the target's third-party
# libraries, the Wine prefix that compiles the shaders).
morva_build_target() {
  local target=$1; shift
  local dir=$MORVA_BUILD/$target
  if [ ! -f "$MORVA_DEPS/$target/.stamp" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    bash "$MORVA_ROOT/cmake/setup.sh" "$target" || return 1
  fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$MORVA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-$target.cmake" \
      -DMORVA_DEPS_DIR="$MORVA_DEPS/$target" >/dev/null
  fi
  cmake --build "$dir" -j "$MORVA_JOBS" "$@"
}

# Builds the data tools for Linux into build/mvarc (the archive packer mvarc, natively, no
# sanitizers); cmake --install build/mvarc --prefix P puts it in P/bin.
morva_build_host_tools() {
  if [ ! -f "$MORVA_BUILD/mvarc/CMakeCache.txt" ]; then
    cmake -S "$MORVA_ROOT/tests/native" -B "$MORVA_BUILD/mvarc" -DMORVA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
  fi
  cmake --build "$MORVA_BUILD/mvarc" -j "$MORVA_JOBS" --target mvarc
}
