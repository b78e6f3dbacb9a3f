#!/usr/bin/env bash
# The installed package, used the way a game's own build uses it. The x64 build is installed into
# a prefix that is then moved (a package must not depend on where it was installed), both examples
# are configured and built against it with the toolchain file, and both run under Wine: the minimal
# one must end on a key press, the everyday one (its pictures packed by the installed packer) on a
# typed name (its music playing from the archive), each with exit code 0 and its line in the log. The Win32 build installs too, and the
# minimal example links against it.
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

# The x64 examples under Wine, each in a folder of its own.
trap morva_stop_display EXIT
morva_start_display
log_text() { [ -f Log.txt ] && iconv -f UTF-16LE -t UTF-8 Log.txt | tr -d '\r'; }
log_has() { [[ "$(log_text)" == *"$1"* ]]; }

# start_example NAME TITLE READY: runs the example NAME from the current folder and waits until it
# logs READY (it then polls its input) and its window TITLE shows; sets pid and window.
start_example() {
  wine "$work/x64/$1/$1.exe" &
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
  [ "$rc" != 124 ] || fail "the $1 example did not end after its input"
  [ "$rc" = 0 ] || { log_text >&2; fail "the $1 example ended with exit code $rc"; }
  log_has "$2" || { log_text >&2; fail "the $1 example did not log \"$2\""; }
}

# The minimal one shows its picture until a key is pressed.
mkdir -p "$work/x64/run-minimal"
cd "$work/x64/run-minimal"
bash "$root/driver/make-object-png.sh" picture.png
start_example minimal '^Minimal$' 'minimal: picture.png is graph'
morva_hold_key "$window" space
end_example minimal 'minimal: picture.png is graph'

# The everyday one reads its pictures and sounds from an archive made by the installed packer with the key the
# program sets (there is no data folder beside it), and ends when a typed name is confirmed.
mkdir -p "$work/x64/run-everyday"
cd "$work/x64/run-everyday"
bash "$root/examples/everyday/make-data.sh" data
step pack-everyday wine "$work/x64/prefix/bin/mvarc.exe" pack data DATA.MVA --key everyday
rm -rf data
start_example everyday '^Everyday$' 'everyday: type a name'
log_has 'everyday: the music plays' || { log_text >&2; fail "the everyday example's music from DATA.MVA did not play"; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool type --delay 50 Aiko
xdotool key Return
end_example everyday 'everyday: hello, Aiko'
morva_log "test_package: both packages install; the examples build against them; both x64 examples ran"
