#!/usr/bin/env bash
# Builds and runs one benchmark (or all with no argument) of the x64 build under Wine;
# MORVA_BENCH_ARGS goes to its command line (bench_sound: the parts to run, e.g. "voices latency").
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
# The sound benchmark compares with SDL_mixer (from Debian's source package too) and decodes tracks
# that sox and oggenc make once.
if [[ " ${names[*]} " == *" bench_sound "* ]]; then
  bash bench/sdlmixer.sh
  [ -f "$MORVA_BUILD/x64/CMakeCache.txt" ] && cmake "$MORVA_BUILD/x64" >/dev/null
  mkdir -p out/bench
  if [ ! -f out/bench/bench-5min.ogg ] || [ ! -f out/bench/bench-20s.ogg ]; then
    sox -n -r 44100 -b 16 -c 2 out/bench/track.wav synth 300 sine 200-2000 sine 300-3000 pinknoise pinknoise \
      remix 1,3v0.2 2,4v0.2 tremolo 3 40 gain -6
    oggenc -Q -q 3 -o out/bench/bench-5min.ogg out/bench/track.wav
    sox out/bench/track.wav out/bench/track20.wav trim 0 20
    oggenc -Q -q 3 -o out/bench/bench-20s.ogg out/bench/track20.wav
    rm out/bench/track.wav out/bench/track20.wav
  fi
fi
morva_build_target x64 --target "${names[@]}" >/dev/null
trap morva_stop_display EXIT
morva_start_display
mkdir -p out/bench
for name in "${names[@]}"; do
  if [ "$name" = bench_sound ]; then
    # Played through the clock-paced device of the sound tests, which records what reaches it.
    (morva_sound_capture "$PWD/out/bench" && cd out/bench && wine "$MORVA_BUILD/x64/bench/$name.exe" ${MORVA_BENCH_ARGS:-})
    # The time to the device once more with a shorter ALSA period (5.8 ms) than the 10 ms Wine asks for.
    if [ -z "${MORVA_BENCH_ARGS:-}" ] || [[ "$MORVA_BENCH_ARGS" == *latency* ]]; then
      (export MORVA_SOUND_PERIOD=256 && morva_sound_capture "$PWD/out/bench" && cd out/bench &&
        wine "$MORVA_BUILD/x64/bench/$name.exe" latency)
    fi
  else
    (cd out/bench && wine "$MORVA_BUILD/x64/bench/$name.exe" ${MORVA_BENCH_ARGS:-})
  fi
done
