#!/usr/bin/env bash
# Builds and runs one benchmark (or all with no argument) of the x64 build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/env.sh
bash cmake/setup.sh
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=($(sed -n 's/^ *morva_add_bench(\([A-Za-z0-9_]*\).*/\1/p' bench/CMakeLists.txt))
fi
[ ${#names[@]} -gt 0 ] || { morva_log "no benchmarks yet"; exit 0; }
# The graphics benchmark compares with SDL2, built for it from Debian's source package.
if [[ " ${names[*]} " == *" bench_graphics "* ]]; then
  bash bench/sdl2.sh
  [ -f "$MORVA_BUILD/x64/CMakeCache.txt" ] && cmake "$MORVA_BUILD/x64" >/dev/null
fi
morva_build_target x64 --target "${names[@]}" >/dev/null
trap morva_stop_display EXIT
morva_start_display
mkdir -p out/bench
for name in "${names[@]}"; do
  (cd out/bench && wine "$MORVA_BUILD/x64/bench/$name.exe")
done
