#!/usr/bin/env bash
# Fuzzes one sound target (wav: the WAV reader; vorbis: the Ogg Vorbis glue; each with the stream
# decoder and the mixer over what it decodes) natively with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for SECONDS (default 60) from its kept seeds. A fault leaves its input
# in build/TARGET-fuzz/faults/; keep it in tests/fuzz/TARGET/regressions/ once mended: the native
# suite (tests/native/run.sh, run by ./test.sh) replays every seed and regression input.
#   tests/fuzz/wav/fuzz-sound.sh TARGET [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../../.."
target=$1
seconds=${2:-60}
out=build/$target-fuzz
mkdir -p "$out/corpus" "$out/faults"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Wall -Wextra \
  -Imain -Iinclude "tests/fuzz/$target/fuzz_$target.cpp" tests/fuzz/wav/soundstubs.cpp main/mvsoundwav.cpp \
  main/mvsounddecode.cpp main/mvsoundvorbis.cpp main/mvsoundmix.cpp -lvorbisfile -lvorbis -logg -o "$out/fuzz_$target"
cp -n "tests/fuzz/$target/corpus"/* "$out/corpus"/ 2>/dev/null || true
echo "fuzzing $target for ${seconds}s"
if ! "$out/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -artifact_prefix="$out/faults/" \
     "$out/corpus" >"$out/fuzz.log" 2>&1; then
  echo "fault: see $out/fuzz.log and $out/faults/"
  exit 1
fi
grep -E "^#[0-9]+ *DONE" "$out/fuzz.log" || tail -n 2 "$out/fuzz.log"
