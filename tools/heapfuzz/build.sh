#!/usr/bin/env bash
# Builds the native heap stress runner and the fuzzer into build/host/heapfuzz (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer). An input is a program of heap operations:
# let the fuzzer try long ones from the start, for example
#   build/host/heapfuzz/heap_fuzz -max_len=20000 -len_control=0 -max_total_time=600 CORPUS_DIR
# Inputs that once failed go to tools/heapfuzz/regressions/ (tests/native/run.sh replays them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/host/heapfuzz
mkdir -p "$out"
flags=(-std=c++17 -g -O1 -Wall -Wextra -I"$root/main" -I"$root/include" -fsanitize=address,undefined -fno-sanitize-recover=undefined)
sources=("$root/main/mvheap.cpp" "$root/main/mvlogenglish.cpp" "$root/tools/heapfuzz/host_platform.cpp" "$root/tools/heapfuzz/heap_fuzz.cpp")
clang++ "${flags[@]}" "${sources[@]}" -o "$out/heap_stress" -lpthread
clang++ "${flags[@]}" -DHEAPFUZZ_FUZZER -fsanitize=fuzzer "${sources[@]}" -o "$out/heap_fuzz" -lpthread
echo "built $out/heap_stress and $out/heap_fuzz"
