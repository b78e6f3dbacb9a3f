#!/usr/bin/env bash
# Fetches Debian's SDL2_mixer source package once and builds it statically for x64 Windows into
# build/sdl2/x64 beside SDL2 (bench/sdl2.sh, which it runs first), for bench_sound only (the library
# never uses it). Sound chunks and WAV only: no codec library.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../cmake/env.sh"
bash "$MORVA_ROOT/bench/sdl2.sh"
prefix=$MORVA_BUILD/sdl2/x64
want="$(sha1sum "${BASH_SOURCE[0]}" "$MORVA_ROOT/bench/sdl2.sh" | cut -c1-12 | tr -d '\n')"
[ -f "$prefix/.stamp-mixer" ] && [ "$(cat "$prefix/.stamp-mixer")" = "$want" ] && exit 0
src=$MORVA_BUILD/sdl2/mixer-src
mkdir -p "$src"
cd "$src"
if ! ls libsdl2-mixer_*.orig.tar.* >/dev/null 2>&1; then
  morva_log "fetching the Debian source package libsdl2-mixer"
  apt-get source --download-only libsdl2-mixer >/dev/null 2>&1 || apt-get source --download-only libsdl2-mixer
fi
rm -rf unpacked build
mkdir unpacked
tar -xf "$(ls libsdl2-mixer_*.orig.tar.* | head -n 1)" -C unpacked
morva_log "building SDL2_mixer for the sound benchmark"
cmake -S "unpacked/$(ls unpacked | head -n 1)" -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-x64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON >build.log 2>&1 || { tail -n 30 build.log; exit 1; }
cmake --build build -j "$(nproc)" --target install >>build.log 2>&1 || { tail -n 30 build.log; exit 1; }
echo "$want" >"$prefix/.stamp-mixer"
