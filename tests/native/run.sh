#!/usr/bin/env bash
# Every native (Linux) check, each suite run once (the platform-free code built with the
# sanitizers); ./test.sh runs them all before the Windows tests. The suites, in the order they run:
#   text     the text code's unit tests and the float oracle (tests/fuzz/run.sh without fuzzing),
#            64-bit and, with g++-multilib, 32-bit
#   archive  the archive code and the packer: unit tests and the replay of the archive fuzz
#            targets' seeds and fault inputs (tools/CMakeLists.txt, build/archive-host)
#   native   the replay of every other fuzz target's kept inputs, the heap stress runner, the
#            race check of the shared tables and the English forms of the log texts
#            (tests/native/CMakeLists.txt, build/native)
#   reference  the reference page made from include/morva.h: every public function listed,
#            rendered by headless Chromium (tests/reference/check.sh, build/reference)
# A new fuzz target gets its replay as one morva_replay line in tests/native/CMakeLists.txt; a new
# suite is a suite_NAME function below plus its name in SUITES.
#   tests/native/run.sh            every suite
#   tests/native/run.sh NAME...    the named suites
#   tests/native/run.sh --list     the names
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${MORVA_BUILD:-$root/build}
jobs=${MORVA_JOBS:-$(nproc)}   # parallel build jobs (README: MORVA_JOBS)

SUITES=(text archive native reference)

suite_text() {
  tests/fuzz/run.sh
}

suite_archive() {
  cmake -S tools -B "$build/archive-host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON >/dev/null
  cmake --build "$build/archive-host" -j "$jobs"
  (cd "$build/archive-host" && ctest --output-on-failure)
}

suite_native() {
  cmake -S tests/native -B "$build/native" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/native" -j "$jobs"
  (cd "$build/native" && ctest --output-on-failure)
}

suite_reference() {
  tests/reference/check.sh
}

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${SUITES[@]}"
  exit 0
fi
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${SUITES[@]}")
failed=()
for name in "${wanted[@]}"; do
  if ! declare -f "suite_$name" >/dev/null; then
    echo "no native suite named $name (tests/native/run.sh --list)" >&2
    exit 2
  fi
  echo "[native] suite $name"
  # Each suite runs in a subshell of its own that stops at its first failing step; the other
  # suites still run.
  set +e
  (set -euo pipefail; "suite_$name")
  status=$?
  set -e
  [ $status -eq 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "[native] failed: ${failed[*]}" >&2
  exit 1
fi
echo "[native] all passed: ${wanted[*]}"
