#!/usr/bin/env bash
# Builds the native fuzz targets of the pure image code with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build/host/imagefuzz. Needs Debian's libpng-dev and
# libjpeg62-turbo-dev. Run a target: build/host/imagefuzz/fuzz_decoders CORPUS_DIR -max_total_time=60
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/build/host/imagefuzz
mkdir -p "$out"
sources=(mvbaseimage mvblockimage mvconvert mvconvertdirect mvimageload mvimagebmp mvimagetga mvimagedds mvimagebgra mvuseclib mvlogenglish)
flags=(-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Wall -Wextra
       -I"$root/main" -I"$root/include")
files=()
for s in "${sources[@]}"; do files+=("$root/main/$s.cpp"); done
for target in fuzz_decoders fuzz_convert; do
  clang++ "${flags[@]}" "$root/tools/imagefuzz/$target.cpp" "$root/tools/imagefuzz/hoststubs.cpp" "${files[@]}" \
    -lpng -ljpeg -lz -o "$out/$target"
done
clang++ -std=c++17 -O1 -g -fsanitize=address,undefined -I"$root/main" -I"$root/include" "$root/tools/imagefuzz/imagedump.cpp" \
  "$root/tools/imagefuzz/hoststubs.cpp" "${files[@]}" -lpng -ljpeg -lz -o "$out/imagedump"
echo "built $out/fuzz_decoders $out/fuzz_convert $out/imagedump"
# Inputs that once failed are replayed on every build.
for target in fuzz_decoders fuzz_convert; do
  prefix=${target#fuzz_}
  prefix=${prefix%s}
  inputs=("$root"/tools/imagefuzz/regressions/"$prefix"-*)
  [ -e "${inputs[0]}" ] || continue
  "$out/$target" "${inputs[@]}" >/dev/null 2>&1 || { echo "a regression input of $target fails"; exit 1; }
done
echo "regression inputs pass"
