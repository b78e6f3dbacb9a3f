#!/usr/bin/env bash
# Fuzzes the Ogg Vorbis glue (with the stream decoder and the mixer over what it decodes)
# natively with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer for SECONDS
# (default 60) from the kept seeds. A fault leaves its input in build/vorbis-fuzz/faults/; keep it in
# tests/fuzz/vorbis/regressions/ once mended: the native suite (tests/native/run.sh, run by ./test.sh)
# replays every seed and regression input.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
out=build/vorbis-fuzz
mkdir -p "$out/corpus" "$out/faults"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Wall -Wextra \
  -Imain -Iinclude tests/fuzz/vorbis/fuzz_vorbis.cpp tests/fuzz/wav/soundstubs.cpp main/mvsoundwav.cpp \
  main/mvsounddecode.cpp main/mvsoundvorbis.cpp main/mvsoundmix.cpp -lvorbisfile -lvorbis -logg -o "$out/fuzz_vorbis"
cp -n tests/fuzz/vorbis/corpus/* "$out/corpus"/ 2>/dev/null || true
echo "fuzzing for ${seconds}s"
if ! "$out/fuzz_vorbis" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -artifact_prefix="$out/faults/" \
     "$out/corpus" >"$out/fuzz.log" 2>&1; then
  echo "fault: see $out/fuzz.log and $out/faults/"
  exit 1
fi
grep -E "^#[0-9]+ *DONE" "$out/fuzz.log" || tail -n 2 "$out/fuzz.log"
