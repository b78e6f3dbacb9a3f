#!/usr/bin/env bash
# Runs the sound tests under Wine twice: with the output device cmake/env.sh gives Wine (ALSA's
# null device where the machine has no sound card), then with Wine's audio drivers switched off,
# for the tests of a machine without any output device.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/env.sh"
test_exe=$1
rc=0
wine "$test_exe" || rc=$?
MORVA_SOUND_OUTPUT=none WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d" \
  wine "$test_exe" --gtest_also_run_disabled_tests --gtest_filter='SoundNoDevice.*' || rc=$?
exit "$rc"
