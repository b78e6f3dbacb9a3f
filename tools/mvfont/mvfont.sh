#!/usr/bin/env bash
# One command for the font data generator: builds mvfont.exe when needed and runs it under the
# project's Wine prefix (which sees the system's fonts, see cmake/setup.sh). Arguments as mvfont's;
# OUTPUT and --text-file take ordinary paths here.
#   tools/mvfont/mvfont.sh "DejaVu Sans" 16 out.fntf --type 0x02 --text "Hello"
#   tools/mvfont/mvfont.sh "ＭＳ ゴシック" 24 jp.fntf --type 0x12 --text-file dialogue.txt
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/../.."
source cmake/env.sh
bash cmake/setup.sh >&2
morva_build_target x64 --target mvfont >/dev/null
winpath() { case $1 in /*) echo "Z:$1" ;; *) echo "Z:$here/$1" ;; esac; }
args=()
i=0
prev=""
for a in "$@"; do
  i=$((i + 1))
  if [ $i -eq 3 ] || [ "$prev" = "--text-file" ]; then a=$(winpath "$a"); fi
  args+=("$a")
  prev=$a
done
# Wine reads the command line in the locale's encoding: UTF-8 keeps Japanese face names and text.
cd "$here"
LANG=C.UTF-8 wine "$MORVA_BUILD/x64/tools/mvfont.exe" "${args[@]}"
