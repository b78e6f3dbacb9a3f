#!/usr/bin/env bash
# Builds the libFuzzer targets natively with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 60) from the kept seeds. Inputs found on the way stay in
# build/archive-fuzz/corpus; a fault leaves its input in build/archive-fuzz/faults/<target>/. Keep such an input in
# tests/fuzz/archive/regressions/<target>/ once fixed: the host regression test replays it.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(lz huffman archive table textpack names)
cmake -S tools -B build/archive-fuzz -DMORVA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/archive-fuzz -j "${MORVA_JOBS:-$(nproc)}" >/dev/null
status=0
for t in "${targets[@]}"; do
  work=build/archive-fuzz/corpus/$t
  faults=build/archive-fuzz/faults/$t
  mkdir -p "$work" "$faults"
  cp -n tests/fuzz/archive/corpus/$t/* "$work"/ 2>/dev/null || true
  echo "fuzzing $t for ${seconds}s"
  if ! build/archive-fuzz/fuzz_$t -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
       -artifact_prefix="$faults/" "$work" >"build/archive-fuzz/$t.log" 2>&1; then
    echo "fault in $t: see build/archive-fuzz/$t.log and $faults/"; status=1
  fi
  grep -E "^#[0-9]+ *DONE" "build/archive-fuzz/$t.log" || tail -n 2 "build/archive-fuzz/$t.log"
done
exit $status
