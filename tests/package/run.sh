#!/usr/bin/env bash
# The installed package, made and used the way the README says.
# 1. A fresh copy of the sources (the files git knows, as they are in the work tree) runs the
#    README's install commands as written (the sh block after its "install commands" mark, with
#    /opt/morva-x64 replaced) in a clean environment: the set-up a fresh clone needs, the x64
#    library with its tools, and mvarc for Linux. The package is moved after its install (it must
#    not depend on where it was installed).
# 2. A copy of the package and copies of the examples, outside the source tree, are configured and
#    built with the package's own toolchain file and nothing else, with the source tree out of
#    reach: hidden under an empty folder where the system allows it, and no build file of theirs
#    names a path into it. The everyday example's pictures are packed by the package's Linux mvarc;
#    the shooter's build packs its own data with it.
#    The Win32 build (./test.sh makes it) is installed too and the minimal example links against it.
#    The C interface's test program (tests/capi/capi_program.c) links against the x64 morva.dll.
# 3. The x64 examples run under Wine: the minimal one must end on a key press, the everyday one (no
#    data folder beside it, only the archive) on a typed name with its music playing from the
#    archive, each with exit code 0 and its line in the log. The shooter plays its replay (a fixed
#    seed and script of keys), and the picture it holds then, on the window and in the screenshot it
#    saves on F12, must match shooter-expected.png within a small tolerance before Escape ends it.
# CTest runs it in a working folder of its own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/cmake/env.sh"
work=$PWD

fail() { morva_log "test_package: $*"; exit 1; }
# step NAME COMMAND...: runs the command with its output in NAME.log, shown when it fails.
step() {
  local log=$work/$1.log; shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $*"; }
}

# ---- 1. The README's install commands on a fresh copy ----------------------------------------------
fresh=$work/fresh
rm -rf "$fresh" "$work/x64" "$work/win32"
mkdir -p "$fresh" "$work/x64" "$work/win32"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp -P --parents -t "$fresh" 2>/dev/null) ||
    true   # files deleted in the work tree but still known to git are left out
else
  tar -C "$root" --exclude=./build --exclude=./out -cf - . | tar -C "$fresh" -xf -
fi
commands=$(awk '/<!-- install commands/ { mark = 1; next } mark && /^```sh/ { inside = 1; next }
                inside && /^```/ { exit } inside { print }' "$fresh/README.md")
[ -n "$commands" ] || fail "README.md has no install commands after its \"install commands\" mark"
commands=${commands//\/opt\/morva-x64/$work/x64/staging}
step readme-install env -i HOME="$HOME" PATH="$PATH" MORVA_JOBS="$MORVA_JOBS" \
  bash -c "cd '$fresh' && set -euo pipefail && $commands"
mv "$work/x64/staging" "$work/x64/prefix"
# The fresh copy's build goes (its Wine server first); what it installed stays.
WINEPREFIX=$fresh/build/wine wineserver -k 2>/dev/null || true
rm -rf "$fresh/build"
for file in lib/libmorva.a include/morva.h bin/mvarc.exe bin/mvfont.exe bin/mvarc lib/cmake/Morva/toolchain-x64.cmake \
            bin/morva.dll lib/libmorva.dll.a lib/morva.def include/morva_c.h; do
  [ -f "$work/x64/prefix/$file" ] || fail "the README's install commands left no $file in the package"
done
file -b "$work/x64/prefix/bin/mvarc" | grep -q '^ELF' || fail "bin/mvarc is not a Linux program: $(file -b "$work/x64/prefix/bin/mvarc")"
[ -f "$MORVA_BUILD/win32/CMakeCache.txt" ] || fail "the win32 build is missing (./test.sh makes it)"
step install-win32 cmake --install "$MORVA_BUILD/win32" --prefix "$work/win32/staging"
mv "$work/win32/staging" "$work/win32/prefix"

# ---- 2. A game's build from a copy of the package alone ------------------------------------------------
game=$(mktemp -d /tmp/morva-game.XXXXXX)
pid=""
# An example still running when the test stops (a check failed) ends with it: it would keep the
# test's output open.
stop_example() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; }
trap 'stop_example; morva_stop_display; rm -rf "$game"' EXIT
cp -a "$work/x64/prefix" "$game/package-x64"
cp -a "$work/win32/prefix" "$game/package-win32"
cp -a "$fresh/examples" "$game/examples"
cp "$fresh/tests/capi/capi_program.c" "$game/"
cat >"$game/build.sh" <<'EOF'
# Runs with the source tree hidden (when it can be): configures and builds the examples with the
# packages' toolchain files alone, and packs the everyday example's data with the Linux mvarc.
set -euo pipefail
game=$1 root=$2
[ "${3:-}" = hidden ] && [ -e "$root/README.md" ] && { echo "the source tree is still there" >&2; exit 1; }
build() {
  cmake -S "$game/examples/$2" -B "$game/$1/$2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$game/package-$1/lib/cmake/Morva/toolchain-$1.cmake"
  cmake --build "$game/$1/$2" -j "$MORVA_JOBS"
}
build x64 minimal
build x64 everyday
build x64 shooter
build win32 minimal
# A C program from the package alone: morva_c.h and the import library of morva.dll.
x86_64-w64-mingw32-gcc-posix -std=c99 -pedantic-errors -Wall -Werror -I"$game/package-x64/include" \
  "$game/capi_program.c" "$game/package-x64/lib/libmorva.dll.a" -o "$game/x64/capi_program.exe"
mkdir -p "$game/run-everyday"
cd "$game/run-everyday"
bash "$game/examples/everyday/make-data.sh" data
"$game/package-x64/bin/mvarc" pack data DATA.MVA --key everyday
rm -rf data
EOF
hide=(unshare --mount --propagation private -- bash -c
      'mount -t tmpfs none "$1" && shift && exec env -i HOME="$HOME" PATH="$PATH" MORVA_JOBS="$MORVA_JOBS" "$@"' hider "$root")
if "${hide[@]}" true >/dev/null 2>&1; then
  step build-game "${hide[@]}" bash "$game/build.sh" "$game" "$root" hidden
else
  morva_log "test_package: the source tree cannot be hidden here (no mount namespace); building beside it"
  step build-game env -i HOME="$HOME" PATH="$PATH" MORVA_JOBS="$MORVA_JOBS" bash "$game/build.sh" "$game" "$root"
fi
named=$(grep -rIl -F "$root" "$game/x64" "$game/win32" || true)
[ -z "$named" ] || fail "the game's build files name the source tree: $(echo $named)"
file -b "$game/win32/minimal/minimal.exe" | grep -q '^PE32 executable (GUI) Intel 80386' ||
  fail "the Win32 minimal example is not a 32-bit Windows program: $(file -b "$game/win32/minimal/minimal.exe")"

# ---- 3. The x64 examples under Wine, each in a folder of its own ---------------------------------------
morva_start_display
log_text() { [ -f Log.txt ] && iconv -f UTF-16LE -t UTF-8 Log.txt | tr -d '\r'; }
log_has() { [[ "$(log_text)" == *"$1"* ]]; }

# start_example NAME TITLE READY [ARGUMENTS...]: runs the example NAME from the current folder and
# waits until it logs READY (it then polls its input) and its window TITLE shows; sets pid and window.
start_example() {
  wine "$game/x64/$1/$1.exe" "${@:4}" &
  pid=$!
  if ! morva_wait_for "$pid" log_has "$3"; then
    local how="still running after a minute" rc=0
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid" || rc=$?; how="it ended with exit code $rc"; fi
    log_text >&2
    fail "the $1 example did not log \"$3\" ($how)"
  fi
  window=$(morva_find_window "$pid" "$2")
  [ -n "$window" ] || fail "the $1 example showed no window"
}

# end_example NAME LINE: waits for the example to end by itself with exit code 0 and LINE in its log.
end_example() {
  local rc=0
  morva_wait_exit "$pid" || rc=$?
  pid=""
  [ "$rc" != 124 ] || fail "the $1 example did not end after its input"
  [ "$rc" = 0 ] || { log_text >&2; fail "the $1 example ended with exit code $rc"; }
  log_has "$2" || { log_text >&2; fail "the $1 example did not log \"$2\""; }
}

# The minimal one shows its picture until a key is pressed.
mkdir -p "$game/run-minimal"
cd "$game/run-minimal"
bash "$root/driver/make-object-png.sh" picture.png
start_example minimal '^Minimal$' 'minimal: picture.png is graph'
morva_hold_key "$window" space
end_example minimal 'minimal: picture.png is graph'

# The everyday one reads its pictures from the archive packed above with the key the program sets,
# and ends when a typed name is confirmed.
cd "$game/run-everyday"
start_example everyday '^Everyday$' 'everyday: type a name'
log_has 'everyday: the music plays' || { log_text >&2; fail "the everyday example's music from DATA.MVA did not play"; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool type --delay 50 Aiko
xdotool key Return
end_example everyday 'everyday: hello, Aiko'

# The shooter, in the folder of its build (which packed DATA.MVA there), plays its replay and holds
# the last picture. Its client area (at the window's top-left without a window manager), and then
# the screenshot the game saves on F12, are compared with the expected picture: at most 64 pixels
# may differ by more than 10 % (room for a few edge pixels of antialiased shapes, not for a sprite
# drawn unturned or unflipped, which changes hundreds; the same build draws the same picture every
# time). The pictures and their differences stay in this test's folder; after a wanted change of
# the picture, shooter.png becomes the new tests/package/shooter-expected.png.
# expect_picture NAME FILE: FILE shows the expected picture.
expect_picture() {
  local differ
  differ=$(compare -metric AE -fuzz 10% "$2" "$root/tests/package/shooter-expected.png" "$work/shooter-$1-difference.png" 2>&1) || true
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "the shooter's $1 could not be compared: $differ"
  ((differ <= 64)) ||
    fail "the shooter's $1 differs from tests/package/shooter-expected.png in $differ pixels (see $work/shooter-$1-difference.png)"
}
cd "$game/x64/shooter"
start_example shooter '^Shooter$' 'shooter: replay done' --replay
log_has 'shooter: the music plays' || { log_text >&2; fail "the shooter's music from DATA.MVA did not play"; }
xwd -id "$window" -silent | convert xwd:- -crop 640x480+0+0 +repage "$work/shooter.png"
expect_picture window "$work/shooter.png"
morva_hold_key "$window" F12
morva_wait_for "$pid" log_has 'shooter: screenshot.png saved at step 222' ||
  { log_text >&2; fail "the shooter saved no screenshot on F12"; }
cp screenshot.png "$work/shooter-screenshot.png"
expect_picture screenshot "$work/shooter-screenshot.png"
morva_hold_key "$window" Escape
end_example shooter 'shooter: bye, score'
morva_log "test_package: the README's install commands work on a fresh copy; the examples build from the package alone; the x64 examples ran, the shooter's picture as expected"
