#!/usr/bin/env bash
# Fetches Debian's SDL2 source package once and builds it statically for x64 Windows into
# build/sdl2/x64, for bench_graphics and bench_sound only (the library never uses it). Renderer,
# video and audio (SDL2_mixer, bench/sdlmixer.sh, plays through it).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../cmake/env.sh"
prefix=$MORVA_BUILD/sdl2/x64
want="$(sha1sum "${BASH_SOURCE[0]}" | cut -c1-12)"
[ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$want" ] && exit 0
src=$MORVA_BUILD/sdl2/src
mkdir -p "$src"
cd "$src"
if ! ls libsdl2_*.orig.tar.* >/dev/null 2>&1; then
  morva_log "fetching the Debian source package libsdl2"
  apt-get source --download-only libsdl2 >/dev/null 2>&1 || apt-get source --download-only libsdl2
fi
rm -rf unpacked build "$prefix"
mkdir unpacked
tar -xf "$(ls libsdl2_*.orig.tar.* | head -n 1)" -C unpacked
morva_log "building SDL2 for the graphics benchmark"
cmake -S "unpacked/$(ls unpacked | head -n 1)" -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-x64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF \
  -DSDL_RENDER_D3D=ON >build.log 2>&1 || { tail -n 30 build.log; exit 1; }
cmake --build build -j "$MORVA_JOBS" --target install >>build.log 2>&1 || { tail -n 30 build.log; exit 1; }
echo "$want" >"$prefix/.stamp"
