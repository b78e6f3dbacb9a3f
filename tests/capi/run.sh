#!/usr/bin/env bash
# The C interface, as programs of other compilers use it. Arguments: the C program
# (tests/capi/capi_program.c) as the x64 build made it with MinGW-w64 gcc, and that build's morva.dll.
# 1. include/morva_c.h is what include/morva.h gives, and the compilers agree: every function of
#    morva.h has its C function in morva_c.h (read as C99) and its line in morva.def, and the x64
#    and Win32 morva.dll export exactly the names of the .def, undecorated (check_interface.py).
# 2. The same C program is built with clang and lld, for x64 and for Win32, against import
#    libraries made from morva.def alone (as Visual C++ makes them with lib /def); every name each
#    Win32 program (gcc's from the Win32 build and clang's) imports from morva.dll is one the DLL exports.
# 3. Both x64 programs run under Wine beside morva.dll and the driver's picture: each window must
#    show the picture at (0, 0) pixel for pixel, and each program end on a key press with exit
#    code 0 (its own checks passed) and its lines in the log.
# CTest runs it in a working folder of its own; the Win32 build must exist (./test.sh makes it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/cmake/env.sh"
gcc_program=$1 dll=$2
capi=$(dirname "$dll")
win32=$MORVA_BUILD/win32/capi
work=$PWD

fail() { morva_log "test_capi: $*"; exit 1; }
# step NAME COMMAND...: runs the command with its output in NAME.log, shown when it fails.
step() {
  local log=$work/$1.log; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# ---- 1. The header, the .def files and the exports ----------------------------------------------
for file in "$win32/morva.dll" "$win32/morva.def" "$win32/capi_program.exe"; do
  [ -f "$file" ] || fail "the Win32 build has no $file (./test.sh makes it)"
done
step header python3 "$root/tools/capi/morvacapi.py" check "$root/include/morva.h" "$root/include/morva_c.h"
step interface python3 "$root/tests/capi/check_interface.py" "$root/include/morva.h" "$root/include/morva_c.h" \
  "$capi/morva.def" "$dll" "$capi/morva.def" "$win32/morva.dll" "$win32/morva.def"
cat "$work/interface.log"

# ---- 2. clang and lld, from the .def alone -------------------------------------------------------
rm -rf "$work/x64" "$work/win32" "$work/run"
mkdir -p "$work/x64" "$work/win32" "$work/run"
# clang_build TRIPLE MACHINE DEF OUT: an import library from DEF by llvm-dlltool, then the program.
clang_build() {
  local triple=$1 machine=$2 def=$3 out=$4 libgcc
  # clang does not find Debian's MinGW libgcc (its folder is named "12-posix"): gcc names it.
  libgcc=$(dirname "$("$triple-gcc-posix" -print-libgcc-file-name)")
  llvm-dlltool -m "$machine" -d "$def" -l "$(dirname "$out")/morva.lib"
  clang --target="$triple" -fuse-ld=lld -std=c99 -pedantic-errors -Wall -Wextra -Werror -I"$root/include" \
    "$root/tests/capi/capi_program.c" "$(dirname "$out")/morva.lib" -L"$libgcc" -o "$out"
}
step clang-x64 clang_build x86_64-w64-mingw32 i386:x86-64 "$capi/morva.def" "$work/x64/capi_clang.exe"
step clang-win32 clang_build i686-w64-mingw32 i386 "$win32/morva.def" "$work/win32/capi_clang.exe"
# imports PROGRAM: the names the program imports from morva.dll.
imports() {
  x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name: / { inside = ($3 == "morva.dll"); next }
    inside && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 } /^$/ { inside = 0 }' | sort -u
}
exports() {
  x86_64-w64-mingw32-objdump -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && /^\t\[/ { print $NF; next } { inside = 0 }' | sort -u
}
exports "$win32/morva.dll" >"$work/win32/exports.txt"
for program in "$win32/capi_program.exe" "$work/win32/capi_clang.exe"; do
  imports "$program" >"$work/win32/imports.txt"
  [ -s "$work/win32/imports.txt" ] || fail "$program imports nothing from morva.dll"
  missing=$(comm -23 "$work/win32/imports.txt" "$work/win32/exports.txt")
  [ -z "$missing" ] || fail "$program imports names the Win32 morva.dll does not export: $(echo $missing)"
done

# ---- 3. Both x64 programs draw the driver's picture ------------------------------------------------
morva_start_display
trap morva_stop_display EXIT
cd "$work/run"
bash "$root/driver/make-object-png.sh" data/img/obj/object.png
cp "$dll" "$gcc_program" "$work/x64/capi_clang.exe" .
log_text() { [ -f Log.txt ] && iconv -f UTF-16LE -t UTF-8 Log.txt | tr -d '\r'; }
for program in "$(basename "$gcc_program")" capi_clang.exe; do
  rm -f Log.txt
  wine "./$program" &
  pid=$!
  window=$(morva_find_window "$pid" '^Morva C$')
  if [ -z "$window" ]; then
    rc=0; morva_wait_exit "$pid" || rc=$?
    log_text | grep 'capi:' >&2 || true
    fail "$program showed no window (exit code $rc)"
  fi
  if ! morva_window_shows "$pid" "$window" data/img/obj/object.png; then
    if ! kill -0 "$pid" 2>/dev/null; then
      rc=0; wait "$pid" || rc=$?
      log_text | grep 'capi:' >&2 || true
      fail "$program ended with exit code $rc before its window showed the driver's picture"
    fi
    xwd -id "$window" -silent | convert xwd:- "$work/${program%.exe}-window.png" || true
    morva_hold_key "$window" space
    morva_wait_exit "$pid" || true
    fail "the window of $program does not show the driver's picture at (0, 0) (it shows $work/${program%.exe}-window.png)"
  fi
  morva_hold_key "$window" space
  rc=0
  morva_wait_exit "$pid" || rc=$?
  log_text | grep 'capi:' >&2 || true
  [ "$rc" = 0 ] || fail "$program ended with exit code $rc"
  log_text | grep -q '^[0-9]*:capi: the picture is drawn$' || fail "$program did not log that it drew the picture"
  morva_log "test_capi: $program (C) showed the driver's picture through morva.dll"
done
morva_log "test_capi: morva_c.h, morva.def and both DLLs agree with morva.h; gcc's and clang's C programs work"
