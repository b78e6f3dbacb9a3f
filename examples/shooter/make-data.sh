#!/usr/bin/env bash
# Makes the shooter's data into FOLDER (default: data), all of it drawn or synthesised here:
# pictures with ImageMagick (a 32 x 32 ship pointing up, a 48 x 48 rock, a 128 x 128 tile of
# stars that repeats seamlessly), sounds with sox (a laser shot, an explosion) and a few seconds
# of looping music with sox and oggenc. The same commands give the same files every time.
set -euo pipefail
out=${1:-data}
mkdir -p "$out"
png=(-define png:exclude-chunks=date,time -strip)

convert -size 32x32 xc:none -stroke '#E8F8FF' -strokewidth 1.5 -fill '#3A9AD0' \
  -draw 'polygon 16,1 29,29 16,23 3,29' -stroke none -fill '#FFE060' -draw 'ellipse 16,14 3,5 0,360' \
  "${png[@]}" "PNG32:$out/ship.png"
convert -size 48x48 xc:none -stroke '#5A4A3A' -strokewidth 2 -fill '#9A8470' \
  -draw 'polygon 24,2 36,6 45,17 44,31 37,43 22,46 10,41 3,28 5,13 13,5' \
  -stroke none -fill '#6E5C4C' -draw 'circle 17,18 22,18' -draw 'circle 31,30 34,30' -draw 'circle 30,13 32,13' \
  "${png[@]}" "PNG32:$out/rock.png"
# Stars at fixed places from a small generator: bright ones with a faint cross, dim ones as dots.
stars=$(awk 'BEGIN { s = 7; for (i = 0; i < 24; i++) {
    s = (s * 1103515245 + 12345) % 2147483648; x = int(s / 65536) % 128
    s = (s * 1103515245 + 12345) % 2147483648; y = int(s / 65536) % 128
    g = (i % 4 == 0) ? 255 : 120 + (i * 37) % 100
    printf "fill rgb(%d,%d,255) point %d,%d ", g, g, x, y
    if (i % 4 == 0) printf "fill rgba(200,220,255,0.5) point %d,%d point %d,%d point %d,%d point %d,%d ",
                           (x + 1) % 128, y, (x + 127) % 128, y, x, (y + 1) % 128, x, (y + 127) % 128 } }')
convert -size 128x128 xc:none -draw "$stars" "${png[@]}" "PNG32:$out/stars.png"

sox -R -n -r 44100 -b 16 "$out/shot.wav" synth 0.12 square 1400-300 fade 0 0.12 0.08 gain -14
sox -R -n -r 44100 -b 16 "$out/boom.wav" synth 0.5 brownnoise lowpass 900 fade 0.005 0.5 0.45 gain -3
# Four bars of a bass line and a melody over it, mixed to stereo and looped by the game.
sox -R -n -r 44100 -b 16 -c 2 "$out/music.wav" \
  synth 0.4 pluck A2 pluck A4 : synth 0.4 pluck A2 pluck C5 : synth 0.4 pluck G2 pluck E5 : synth 0.4 pluck G2 pluck D5 : \
  synth 0.4 pluck F2 pluck C5 : synth 0.4 pluck F2 pluck A4 : synth 0.4 pluck E2 pluck B4 : synth 0.4 pluck E2 pluck G#4 \
  gain -10
oggenc -Q -q 3 -s 1 -o "$out/music.ogg" "$out/music.wav"
rm "$out/music.wav"
