#!/usr/bin/env bash
# Packs the built-in Live2D shader archives (the folders beside this script) into the text-packed
# constants of main/mvlive2dshadersd3d11.inc and main/mvlive2dshadersd3d9.inc with the native
# mvarc (built into build/mvarc when missing). Run it after changing a shader.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mvarc=$root/build/mvarc/mvarc
if [ ! -x "$mvarc" ]; then
  cmake -S "$root/tools" -B "$root/build/mvarc" -DMORVA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/mvarc" -j "${MORVA_JOBS:-$(nproc)}" --target mvarc >/dev/null
fi
"$mvarc" embed "$here/d3d11" "$root/main/mvlive2dshadersd3d11.inc" --name Live2DShaderArchiveD3D11
"$mvarc" embed "$here/d3d9" "$root/main/mvlive2dshadersd3d9.inc" --name Live2DShaderArchiveD3D9
