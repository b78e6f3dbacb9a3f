#!/usr/bin/env bash
# Runs the sound tests under Wine twice. First with the test clock as ALSA's default output
# (tests/sound/alsaclock.c, built here natively): it takes Wine's 16-bit stereo frames at 44100 Hz
# at the pace of a sound card and appends them to capture.raw in the working folder, which the
# tests read (MORVA_SOUND_CAPTURE) to hear what was played. Then with Wine's audio drivers switched
# off, for the tests of a machine without any output device.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../cmake/env.sh"
test_exe=$1
shift
plugin_dir=$MORVA_BUILD/alsaclock
plugin=$plugin_dir/libasound_module_pcm_morvaclock.so
if [ ! -f "$plugin" ] || [ "$here/alsaclock.c" -nt "$plugin" ]; then
  mkdir -p "$plugin_dir"
  gcc -O2 -shared -fPIC -DPIC -Wall -o "$plugin" "$here/alsaclock.c" -lasound || exit 1
fi
capture=$PWD/capture.raw
rm -f "$capture"
cat >alsa-capture.conf <<CONF
pcm_type.morvaclock { lib "$plugin" }
pcm.!default {
    type morvaclock
    file "$capture"
    rate 44100
}
CONF
rc=0
ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$PWD/alsa-capture.conf" MORVA_SOUND_CAPTURE="Z:${capture//\//\\}" \
  wine "$test_exe" "$@" || rc=$?
MORVA_SOUND_OUTPUT=none WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d" \
  wine "$test_exe" --gtest_also_run_disabled_tests --gtest_filter='SoundNoDevice.*' || rc=$?
exit "$rc"
