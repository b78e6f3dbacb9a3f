# Shared shell environment for run.sh, test.sh and the Wine wrapper.
# Source it; it defines paths and the helpers that own Wine and the private X display.

MORVA_ROOT=${MORVA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
MORVA_BUILD=${MORVA_BUILD:-$MORVA_ROOT/build}
MORVA_DEPS=${MORVA_DEPS:-$MORVA_BUILD/deps}

export WINEPREFIX=${MORVA_WINEPREFIX:-$MORVA_BUILD/wine}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (the library needs neither), and no debugger popping up on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

morva_log() { printf '[morva] %s\n' "$*" >&2; }

# Creates the project-local Wine prefix on first use.
morva_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    morva_log "creating the Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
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

MORVA_XVFB_PID=""
  fi
}

# Configures (when needed) and builds one target: $1 = x64 | win32, further arguments go to cmake --build.
morva_build_target() {
  local target=$1; shift
  local dir=$MORVA_BUILD/$target
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$MORVA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-$target.cmake" \
      -DMORVA_DEPS_DIR="$MORVA_DEPS/$target" >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)" "$@"
}
