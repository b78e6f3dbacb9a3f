#!/usr/bin/env bash
# Every native (Linux) check of the platform-free code; ./test.sh runs them all before the Windows
# tests. The one host build (tests/native/CMakeLists.txt, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/native: the host unit tests (text, archive and packer, font
# data), the replay of every fuzz target's kept inputs, the heap stress runner and the race check
# of the shared tables (ThreadSanitizer), the English forms of the log texts and the reference
# page (tests/reference/check.sh). Then, where 32-bit programs build and run (g++-multilib
# and a kernel that runs them), the text checks again as 32-bit code in build/native32, as the
# Win32 target runs that code. Each check is a CTest test labelled with its area.
#   tests/native/run.sh            every check
#   tests/native/run.sh AREA...    the checks of the named areas (text, archive, image, ...)
#   tests/native/run.sh --list     the areas
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${MORVA_BUILD:-$PWD/build}
jobs=${MORVA_JOBS:-$(nproc)}   # parallel build jobs (README: MORVA_JOBS)

configure() {
  cmake -S tests/native -B "$1" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:2}" >/dev/null
}

if [ "${1:-}" = --list ]; then
  configure "$build/native"
  (cd "$build/native" && ctest --print-labels | sed -n 's/^  //p')
  exit 0
fi
select=()
if [ $# -gt 0 ]; then
  labels=$(IFS='|'; echo "$*")
  select=(-L "^($labels)\$")
fi

configure "$build/native"
cmake --build "$build/native" -j "$jobs"
status=0
(cd "$build/native" && ctest --output-on-failure "${select[@]}") || status=1

probe=$(mktemp)
if echo 'int main(){}' | clang++ -m32 -x c++ - -o "$probe" 2>/dev/null && "$probe" 2>/dev/null; then
  configure "$build/native32" -DMORVA_HOST_32=ON
  cmake --build "$build/native32" -j "$jobs"
  (cd "$build/native32" && ctest --output-on-failure "${select[@]}") || status=1
else
  echo "32-bit run skipped: it needs g++-multilib and a kernel that runs 32-bit programs" >&2
fi
rm -f "$probe"

if [ $status -ne 0 ]; then
  echo "[native] failed" >&2
  exit 1
fi
echo "[native] all passed"
