#!/usr/bin/env bash
# Native checks of the platform-free text code (character sets, conversion, formatter).
#   tests/fuzz/run.sh            build build/host with clang, ASan and UBSan; run the unit tests
#   tests/fuzz/run.sh fuzz [S]   also run each fuzz target for S seconds (default 60) on one core,
#                                starting from the seeds in tests/fuzz/seeds/<target>/
# A crash leaves crash-* files in build/host/fuzz-<target>/; add its input as a row of
# regression_test.cpp once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build/host
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j 2
"$build/text_host_test"
if [ "${1:-}" = fuzz ]; then
  seconds=${2:-60}
  for target in fuzz_format fuzz_convert; do
    corpus=$build/fuzz-$target
    mkdir -p "$corpus"
    (cd "$corpus" && "$build/$target" -max_total_time="$seconds" \
      "$corpus" "$root/tests/fuzz/seeds/$target")
  done
fi
