#!/usr/bin/env bash
# The installed package, used the way a game's own build uses it. The x64 build is installed into
# a prefix that is then moved (a package must not depend on where it was installed), both examples
# are configured and built against it with the toolchain file, and the minimal one runs under Wine:
# it must end on a key press with exit code 0 and leave its line in the log. The Win32 build
# installs too, and the minimal example links against it.
# CTest runs it in a working folder of its own; it needs both builds (./test.sh makes them).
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

# install_package TARGET: installs build/TARGET into TARGET/prefix.
install_package() {
  local target=$1
  [ -f "$MORVA_BUILD/$target/CMakeCache.txt" ] || fail "the $target build is missing (./test.sh makes it)"
  rm -rf "$work/$target"
  step "install-$target" cmake --install "$MORVA_BUILD/$target" --prefix "$work/$target/staging"
  mv "$work/$target/staging" "$work/$target/prefix"
}

# build_example TARGET NAME: configures and builds examples/NAME against the TARGET package.
build_example() {
  local target=$1 name=$2
  step "configure-$name-$target" cmake -S "$root/examples/$name" -B "$work/$target/$name" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake" \
    -DCMAKE_PREFIX_PATH="$work/$target/prefix"
  step "build-$name-$target" cmake --build "$work/$target/$name"
}

install_package x64
build_example x64 minimal
build_example x64 everyday
install_package win32
build_example win32 minimal
file -b "$work/win32/minimal/minimal.exe" | grep -q '^PE32 executable (GUI) Intel 80386' ||
  fail "the Win32 minimal example is not a 32-bit Windows program: $(file -b "$work/win32/minimal/minimal.exe")"

# The minimal example under Wine, in a folder holding its picture.
run=$work/x64/run
mkdir -p "$run"
bash "$root/driver/make-object-png.sh" "$run/picture.png"
trap morva_stop_display EXIT
morva_start_display
cd "$run"
wine "$work/x64/minimal/minimal.exe" &
pid=$!
log_text() { [ -f Log.txt ] && iconv -f UTF-16LE -t UTF-8 Log.txt | tr -d '\r'; }
log_has() { [[ "$(log_text)" == *"$1"* ]]; }
# The example logs its line once the picture is drawn, just before it starts polling the keys.
morva_wait_for "$pid" log_has 'minimal: picture.png is graph' || true
window=$(morva_find_window "$pid" '^Minimal$')
[ -n "$window" ] || fail "the minimal example showed no window"
morva_hold_key "$window" space
rc=0
morva_wait_exit "$pid" || rc=$?
[ "$rc" != 124 ] || fail "the minimal example did not end after the key press"
[ "$rc" = 0 ] || fail "the minimal example ended with exit code $rc"
log_has 'minimal: picture.png is graph' || { log_text >&2; fail "the example's line is not in Log.txt"; }
morva_log "test_package: both packages install; the examples build against them; the minimal one ran"
