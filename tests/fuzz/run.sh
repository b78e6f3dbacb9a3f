#!/usr/bin/env bash
# Fuzzes the platform-free code natively with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer): builds the fuzz targets of tests/native/CMakeLists.txt into
# build/fuzz and runs each chosen one for SECONDS (default 60) on one core, from its kept inputs
# (tests/fuzz/<folder>/{corpus,regressions}/<target>/) with its options from that file.
#   tests/fuzz/run.sh [SECONDS] [TARGET|FOLDER...]    every target when none is named
# Inputs found on the way stay in build/fuzz/corpus/<target>/; a fault leaves its input in
# build/fuzz/faults/<target>/. Once the fault is mended, keep that input in
# tests/fuzz/<folder>/regressions/<target>/: tests/native/run.sh replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${1:-60}
shift || true
build=${MORVA_BUILD:-$root/build}/fuzz
cmake -S tests/native -B "$build" -DMORVA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${MORVA_JOBS:-$(nproc)}" --target fuzzers >/dev/null

chosen() {   # chosen NAME FOLDER: named on the command line, or nothing was
  [ ${#wanted[@]} -eq 0 ] && return 0
  local w
  for w in "${wanted[@]}"; do [ "$w" = "$1" ] || [ "$w" = "$2" ] && return 0; done
  return 1
}
wanted=("$@")
status=0
ran=0
while read -r name folder options; do
  chosen "$name" "$folder" || continue
  ran=$((ran + 1))
  work=$build/corpus/$name
  faults=$build/faults/$name
  mkdir -p "$work" "$faults"
  kept=()
  for kind in corpus regressions; do
    [ -d "tests/fuzz/$folder/$kind/$name" ] && kept+=("$root/tests/fuzz/$folder/$kind/$name")
  done
  echo "fuzzing $name for ${seconds}s"
  # New inputs go to the first folder named (the work corpus); the kept ones are only read.
  # shellcheck disable=SC2086
  if ! "$build/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$faults/" $options \
       "$work" "${kept[@]}" >"$build/$name.log" 2>&1; then
    echo "fault in $name: see $build/$name.log and $faults/"
    status=1
  fi
  grep -E "^(#[0-9]+ *DONE|Done [0-9]+ runs)" "$build/$name.log" || tail -n 2 "$build/$name.log"
done <"$build/fuzz-targets.txt"
if [ $ran -eq 0 ]; then
  echo "no fuzz target or folder named ${wanted[*]}; the targets:" >&2
  cut -d' ' -f1,2 "$build/fuzz-targets.txt" >&2
  exit 2
fi
exit $status
