#!/usr/bin/env bash
# Draws the example's pictures into FOLDER (default: data) with ImageMagick: a 640 x 480
# background with a colour ramp and a grid, and a 96 x 96 ball with a soft alpha edge.
set -euo pipefail
out=${1:-data}
mkdir -p "$out"
convert -size 640x480 gradient:'#203060-#602040' -fill none -stroke '#FFFFFF40' \
  -draw 'path "M 0,120 L 640,120 M 0,240 L 640,240 M 0,360 L 640,360 M 160,0 L 160,480 M 320,0 L 320,480 M 480,0 L 480,480"' \
  -define png:exclude-chunks=date,time -strip "PNG24:$out/back.png"
convert -size 96x96 radial-gradient:'#FFD040FF-#FF600000' -define png:exclude-chunks=date,time -strip "PNG32:$out/ball.png"
