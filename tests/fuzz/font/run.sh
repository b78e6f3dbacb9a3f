#!/usr/bin/env bash
# Fuzzes the font data reader natively with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for SECONDS (default 60) from the kept seeds. A fault leaves its input
# in build/font-fuzz/faults/; keep it in tests/fuzz/font/regressions/fontdata/ once mended: the
# host test (test_font_host, run by ./test.sh) replays every seed and regression input.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
cmake -S tools -B build/font-fuzz -DMORVA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/font-fuzz -j "${MORVA_JOBS:-$(nproc)}" --target fuzz_fontdata >/dev/null
work=build/font-fuzz/corpus
faults=build/font-fuzz/faults
mkdir -p "$work" "$faults"
cp -n tests/fuzz/font/corpus/fontdata/* "$work"/ 2>/dev/null || true
echo "fuzzing the font data reader for ${seconds}s"
if ! build/font-fuzz/fuzz_fontdata -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
     -artifact_prefix="$faults/" "$work" >build/font-fuzz/fontdata.log 2>&1; then
  echo "fault: see build/font-fuzz/fontdata.log and $faults/"
  exit 1
fi
grep -E "^#[0-9]+ *DONE" build/font-fuzz/fontdata.log || tail -n 2 build/font-fuzz/fontdata.log
