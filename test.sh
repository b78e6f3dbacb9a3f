#!/usr/bin/env bash
# Builds both Windows targets and runs every test of the x64 build under Wine through CTest, after
# every native check of the platform-free code (tests/native/run.sh: unit tests with sanitizers,
# the float oracle, the replay of every fuzz target's kept inputs, the heap stress and table race
# checks). Installs and builds what is missing first (see cmake/setup.sh). Exit code 0 only when
# both builds and all checks pass.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/env.sh
bash cmake/setup.sh
morva_build_target x64
morva_build_target win32
tests/native/run.sh

trap morva_stop_display EXIT
morva_start_display
cd "$MORVA_BUILD/x64"
ctest --output-on-failure "$@"
