#!/usr/bin/env bash
# Builds the native fuzzer of text-input editing and the pad arithmetic into build/host/textinputfuzz
# (clang with AddressSanitizer and UndefinedBehaviorSanitizer). Run:
#   build/host/textinputfuzz/textinput_fuzz -max_total_time=60
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/host/textinputfuzz
mkdir -p "$out"
flags=(-std=c++17 -g -O1 -Wall -Wextra -I"$root/main" -I"$root/include" -fsanitize=address,undefined,fuzzer -fno-sanitize-recover=undefined)
sources=("$root/main/mvinputstring.cpp" "$root/main/mvpadstate.cpp" "$root/tools/textinputfuzz/host_platform.cpp"
  "$root/tools/textinputfuzz/textinput_fuzz.cpp")
clang++ "${flags[@]}" "${sources[@]}" -o "$out/textinput_fuzz"
echo "built $out/textinput_fuzz"
