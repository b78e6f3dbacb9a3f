#!/usr/bin/env bash
# Native checks of the platform-free text code (character sets, conversion, formatter).
#   tests/fuzz/run.sh            build build/host with clang, ASan and UBSan; run the unit tests,
#                                and again as 32-bit code in build/host32 (as the Win32 target runs
#                                it) when 32-bit programs build and run (Debian package g++-multilib)
#   tests/fuzz/run.sh fuzz [S]   also run each fuzz target for S seconds (default 60) on one core,
#                                starting from the seeds in tests/fuzz/seeds/<target>/
# A crash leaves crash-* files in build/host/fuzz-<target>/; add its input as a row of
# regression_test.cpp once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build/host
jobs=${MORVA_JOBS:-$(nproc)}
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
"$build/text_host_test"
# 32-bit code must build (g++-multilib) and run (a kernel with 32-bit support).
probe=$(mktemp)
if echo 'int main(){}' | clang++ -m32 -x c++ - -o "$probe" 2>/dev/null && "$probe" 2>/dev/null; then
  cmake -S tests/fuzz -B "$build"32 -DCMAKE_CXX_COMPILER=clang++ -DMORVA_HOST_32=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build"32 -j "$jobs"
  "$build"32/text_host_test
else
  echo "32-bit run skipped: it needs g++-multilib and a kernel that runs 32-bit programs" >&2
fi
rm -f "$probe"
if [ "${1:-}" = fuzz ]; then
  seconds=${2:-60}
  for target in fuzz_format fuzz_convert; do
    corpus=$build/fuzz-$target
    mkdir -p "$corpus"
    (cd "$corpus" && "$build/$target" -max_total_time="$seconds" \
      "$corpus" "$root/tests/fuzz/seeds/$target")
  done
fi
