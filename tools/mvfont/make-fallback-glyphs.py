#!/usr/bin/env python3
"""Draws the library's fallback glyph image: ASCII 0..127 in a grid of 16 columns x 8 rows of
8 x 16 pixel cells, one bit per pixel, from Debian's DejaVu Sans Mono through ImageMagick, and
writes it as main/mvfontglyphs.cpp. Run once; the output is kept in the repository."""
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "main", "mvfontglyphs.cpp")

def cell(ch):
    """The 8 x 16 cell of one character as 16 rows of 8 bits, most significant bit left."""
    if ch < 33 or ch > 126:
        return [0] * 16
    text = chr(ch).replace("\\", "\\\\").replace("'", "\\'")
    pgm = subprocess.run(["convert", "-size", "8x16", "xc:black", "-font", "DejaVu-Sans-Mono", "-pointsize", "13",
                          "-fill", "white", "-annotate", "+0+12", text, "-depth", "8", "gray:-"],
                         check=True, capture_output=True).stdout
    rows = []
    for y in range(16):
        bits = 0
        for x in range(8):
            if pgm[y * 8 + x] >= 128:
                bits |= 0x80 >> x
        rows.append(bits)
    return rows

cells = [cell(c) for c in range(128)]
data = []
for gy in range(8):
    for y in range(16):
        for gx in range(16):
            data.append(cells[gy * 16 + gx][y])
lines = ["// The fallback font's glyph image: ASCII 0..127 in 16 columns x 8 rows of 8 x 16 pixel cells,",
         "// 16 bytes per pixel row, one bit per pixel, most significant bit left. Written by",
         "// tools/mvfont/make-fallback-glyphs.py.",
         '#include "mvfontdata.h"', "", "namespace Morva {", "",
         "extern const uint8_t FallbackGlyphImage[FallbackGlyphImageBytes] = {"]
for i in range(0, len(data), 16):
    lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
lines += ["};", "", "} // namespace Morva", ""]
open(out, "w").write("\n".join(lines))
