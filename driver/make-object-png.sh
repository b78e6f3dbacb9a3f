#!/usr/bin/env bash
# Draws the driver's sample picture "object.png" (160 x 120, RGB): four coloured quadrants,
# a white frame, a black square in the top-left corner and a black diagonal, so that a wrong
# decode, a flip or a shifted draw is obvious in a screenshot.
set -euo pipefail
out=$1
mkdir -p "$(dirname "$out")"
convert -size 160x120 xc:black +antialias \
  -fill '#FF0000' -draw 'rectangle 0,0 79,59' \
  -fill '#00FF00' -draw 'rectangle 80,0 159,59' \
  -fill '#0000FF' -draw 'rectangle 0,60 79,119' \
  -fill '#FFFF00' -draw 'rectangle 80,60 159,119' \
  -fill none -stroke '#FFFFFF' -strokewidth 1 -draw 'rectangle 0,0 159,119' \
  -stroke none -fill '#000000' -draw 'rectangle 8,8 23,23' \
  -stroke '#000000' -draw 'line 24,24 135,95' \
  -define png:exclude-chunks=date,time -strip "PNG24:$out"
