#!/usr/bin/env bash
# Makes the sound test fixtures with Debian's sox and vorbis-tools (cmake/setup.sh installs
# them): one short file of every WAV form the library reads and two Ogg Vorbis files, each with
# the samples a reference decoder gives (NAME.s16: 16-bit little-endian, interleaved), and the
# stepped-tone track the streaming tests play. The files are kept in fixtures/; run this again
# only to change them.
set -euo pipefail
cd "$(dirname "$0")/fixtures"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A sweep in one channel and a tone in the other, loud enough to use the full range of 8 bits.
sox -n -r 22050 -b 32 -e floating-point "$tmp/stereo.wav" synth 0.25 sine 200-4000 sine 660 gain -3 remix 1 2
sox "$tmp/stereo.wav" "$tmp/mono.wav" remix 1,2
wav() {   # NAME SOURCE OPTIONS...
  local name=$1 src=$2
  shift 2
  sox -D "$tmp/$src.wav" "$@" "$name.wav"
  sox -D "$name.wav" -b 16 -e signed-integer -t raw "$name.s16"
}
wav pcm8-mono mono -b 8 -e unsigned-integer -r 11025
wav pcm16-stereo stereo -b 16 -e signed-integer
wav pcm24-mono mono -b 24 -e signed-integer -r 48000
wav pcm32-stereo stereo -b 32 -e signed-integer
wav float32-stereo stereo -b 32 -e floating-point
wav ima-adpcm-mono mono -e ima-adpcm
wav ima-adpcm-stereo stereo -e ima-adpcm
wav ms-adpcm-stereo stereo -e ms-adpcm
for ch in mono stereo; do
  oggenc -Q -q 2 -o "vorbis-$ch.ogg" "$tmp/$ch.wav"
  oggdec -Q -R -o "vorbis-$ch.s16" "vorbis-$ch.ogg"
done
# The streaming track: 16 steps of 0.25 s, step k a tone of 300 + 100 k Hz, stereo at 44100 Hz.
steps=()
for k in $(seq 0 15); do
  sox -n -r 44100 -c 2 "$tmp/step$k.wav" synth 0.25 sine $((300 + 100 * k)) gain -6
  steps+=("$tmp/step$k.wav")
done
sox "${steps[@]}" -b 16 "$tmp/steps.wav"
oggenc -Q -q 3 -o steps.ogg "$tmp/steps.wav"
ls -l
