#!/usr/bin/env bash
# Builds both Windows targets and runs every test of the x64 build under Wine through CTest (and
# the host tests of the archive code natively first).
# Installs and builds what is missing first (see cmake/setup.sh). Exit code 0 only when both
# builds and all tests pass.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/env.sh
bash cmake/setup.sh
morva_build_target x64
morva_build_target win32
# The pure archive code and the packer natively, with sanitizers.
cmake -S tools -B "$MORVA_BUILD/archive-host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON >/dev/null
cmake --build "$MORVA_BUILD/archive-host" -j "$(nproc)"
(cd "$MORVA_BUILD/archive-host" && ctest --output-on-failure)

trap morva_stop_display EXIT
morva_start_display
cd "$MORVA_BUILD/x64"
ctest --output-on-failure "$@"
