#!/usr/bin/env bash
# Runs the sound tests under Wine twice. First with the test clock as ALSA's default output
# (tests/sound/alsaclock.c, set up by morva_sound_capture in cmake/env.sh): it takes Wine's 16-bit
# stereo frames at 44100 Hz at the pace of a sound card and appends them to capture.raw in the
# working folder, which the tests read (MORVA_SOUND_CAPTURE) to hear what was played. Then with
# Wine's audio drivers switched off, for the tests of a machine without any output device.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../cmake/env.sh"
test_exe=$1
shift
rc=0
(morva_sound_capture "$PWD" && wine "$test_exe" "$@") || rc=$?
MORVA_SOUND_OUTPUT=none WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d" \
  wine "$test_exe" --gtest_also_run_disabled_tests --gtest_filter='SoundNoDevice.*' || rc=$?
exit "$rc"
