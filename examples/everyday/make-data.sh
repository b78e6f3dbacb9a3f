#!/usr/bin/env bash
# Draws the example's pictures into FOLDER (default: data) with ImageMagick: a 640 x 480
# background with a colour ramp and a grid, and a 96 x 96 ball with a soft alpha edge; and makes
# its sounds with sox and oggenc: a short click for each typed key, and a few seconds of music.
set -euo pipefail
out=${1:-data}
mkdir -p "$out"
convert -size 640x480 gradient:'#203060-#602040' -fill none -stroke '#FFFFFF40' \
  -draw 'path "M 0,120 L 640,120 M 0,240 L 640,240 M 0,360 L 640,360 M 160,0 L 160,480 M 320,0 L 320,480 M 480,0 L 480,480"' \
  -define png:exclude-chunks=date,time -strip "PNG24:$out/back.png"
convert -size 96x96 radial-gradient:'#FFD040FF-#FF600000' -define png:exclude-chunks=date,time -strip "PNG32:$out/ball.png"
sox -n -r 44100 -b 16 "$out/key.wav" synth 0.06 pluck E5 fade 0 0.06 0.04 gain -6
sox -n -r 44100 -b 16 -c 2 "$out/theme.wav" synth 0.5 pluck C4 pluck E4 : synth 0.5 pluck G4 pluck C5 : \
  synth 0.5 pluck A3 pluck E4 : synth 0.5 pluck F3 pluck A4 gain -8
oggenc -Q -q 3 -o "$out/theme.ogg" "$out/theme.wav"
rm "$out/theme.wav"
