#!/usr/bin/env bash
# One set-up step for run.sh, test.sh and the first build of a target: installs missing Debian
# packages, fetches the Debian source packages of libpng, libjpeg-turbo, libogg and libvorbis once,
# builds them statically for the Windows targets named (x64 and win32 when none is), and creates
# the Wine prefix. Every step is skipped when its result is already there.
#   bash cmake/setup.sh [x64|win32]...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

PACKAGES=(
  cmake make g++ file nasm python3
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest
  wine wine64 libasound2 xvfb xdotool x11-apps x11-xserver-utils imagemagick libnvtt-bin
  clang libclang-rt-dev lld llvm g++-multilib libpng-dev libjpeg62-turbo-dev
  fonts-ipafont-gothic fonts-dejavu-core chromium
  libasound2-dev sox vorbis-tools libogg-dev libvorbis-dev patch
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    morva_log "installing needs root: run this command as root"; exit 1; fi
}

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || echo "$p"
  done
}

have_deb_src() {
  grep -hqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources 2>/dev/null ||
    grep -hqs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
}

# Adds a deb-src stanza copied from the deb822 stanza of Debian's main archive (same URIs,
# suites, components and Signed-By); a one-line entry would conflict with its Signed-By.
add_deb_src() {
  local src=/etc/apt/sources.list.d/debian.sources stanza=""
  if [ -f "$src" ]; then
    # The first stanza whose URIs end in /debian (not debian-security).
    stanza=$(awk 'BEGIN{RS=""} { if ($0 ~ /\nURIs:[^\n]*\/debian\/?(\n|$)/ || $0 ~ /^URIs:[^\n]*\/debian\/?(\n|$)/) { print; exit } }' "$src" |
      grep -E '^(URIs|Suites|Components|Signed-By):')
  fi
  if [ -z "${stanza:-}" ]; then
    stanza=$(printf 'URIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg')
  fi
  printf 'Types: deb-src\n%s\n' "$stanza" | as_root tee /etc/apt/sources.list.d/morva-deb-src.sources >/dev/null
  morva_log "added a deb-src entry for Debian's main archive"
}

install_packages() {
  local missing updated=0
  if ! have_deb_src; then add_deb_src; as_root apt-get update -q >/dev/null; updated=1; fi
  missing=$(missing_packages)
  [ -z "$missing" ] && return 0
  morva_log "installing: $(echo $missing)"
  [ $updated -eq 1 ] || as_root apt-get update -q >/dev/null
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null
}

# The .orig tarballs of the Debian source packages, fetched once into $MORVA_DEPS/src.
fetch_sources() {
  mkdir -p "$MORVA_DEPS/src"
  cd "$MORVA_DEPS/src"
  local pkg
  for pkg in libpng1.6 libjpeg-turbo libogg libvorbis; do
    if ! ls ${pkg}_*.orig.tar.* >/dev/null 2>&1; then
      morva_log "fetching the Debian source package $pkg"
      apt-get source --download-only "$pkg" >/dev/null 2>&1 || apt-get source --download-only "$pkg"
    fi
  done
  cd - >/dev/null
}

orig_of() { ls "$MORVA_DEPS/src/${1}"_*.orig.tar.* | head -n 1; }

# Unpacks an .orig tarball into a fresh folder and prints the source folder.
unpack() {
  local tarball=$1 dest=$2
  rm -rf "$dest"; mkdir -p "$dest"
  tar -xf "$tarball" -C "$dest"
  echo "$dest/$(ls "$dest" | head -n 1)"
}

build_deps_for() {
  local target=$1 triple prefix work stamp want src
  case $target in x64) triple=x86_64-w64-mingw32 ;; win32) triple=i686-w64-mingw32 ;; esac
  prefix=$MORVA_DEPS/$target
  stamp=$prefix/.stamp
  # The libraries are built again when their sources or this build step change (not when, say,
  # the package list above does).
  want="$(basename "$(orig_of libpng1.6)") $(basename "$(orig_of libjpeg-turbo)") $(declare -f build_deps_for | sha1sum | cut -c1-12)"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  morva_log "building libpng and libjpeg-turbo for $target"
  rm -rf "$prefix"; mkdir -p "$prefix"
  work=$MORVA_DEPS/work/$target
  local common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-$target.cmake"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)

  src=$(unpack "$(orig_of libjpeg-turbo)" "$work/jpeg")
  cmake -S "$src" -B "$work/jpeg-build" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm >"$work/jpeg.log" 2>&1
  cmake --build "$work/jpeg-build" -j "$MORVA_JOBS" --target install >>"$work/jpeg.log" 2>&1 ||
    { tail -n 30 "$work/jpeg.log"; exit 1; }

  src=$(unpack "$(orig_of libpng1.6)" "$work/png")
  cmake -S "$src" -B "$work/png-build" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a >"$work/png.log" 2>&1
  cmake --build "$work/png-build" -j "$MORVA_JOBS" --target install >>"$work/png.log" 2>&1 ||
    { tail -n 30 "$work/png.log"; exit 1; }

  # zlib comes from libz-mingw-w64-dev; copy it beside the others so one prefix has everything.
  cp /usr/$triple/lib/libz.a "$prefix/lib/"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
  rm -rf "$work"
  echo "$want" >"$stamp"
}

# libogg and libvorbis (with vorbisfile) for the Ogg Vorbis sounds, with Debian's patches, stamped
# apart from the image libraries so that neither rebuilds the other.
build_audio_deps_for() {
  local target=$1 prefix work stamp want src
  prefix=$MORVA_DEPS/$target
  stamp=$prefix/.stamp-audio
  want="$(basename "$(orig_of libogg)") $(basename "$(orig_of libvorbis)") $(declare -f build_audio_deps_for | sha1sum | cut -c1-12)"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  morva_log "building libogg and libvorbis for $target"
  work=$MORVA_DEPS/work/$target-audio
  local common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_TOOLCHAIN_FILE="$MORVA_ROOT/cmake/toolchain-$target.cmake"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)
  local pkg patch
  for pkg in libogg libvorbis; do
    src=$(unpack "$(orig_of $pkg)" "$work/$pkg")
    tar -xf "$(ls "$MORVA_DEPS/src/${pkg}"_*.debian.tar.* | head -n 1)" -C "$src"
    if [ -f "$src/debian/patches/series" ]; then
      while read -r patch; do
        case $patch in ''|'#'*) continue ;; esac
        patch -d "$src" -p1 -s <"$src/debian/patches/$patch"
      done <"$src/debian/patches/series"
    fi
    cmake -S "$src" -B "$work/$pkg-build" "${common[@]}" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF \
      >"$work/$pkg.log" 2>&1
    cmake --build "$work/$pkg-build" -j "$MORVA_JOBS" --target install >>"$work/$pkg.log" 2>&1 ||
      { tail -n 30 "$work/$pkg.log"; exit 1; }
    mkdir -p "$prefix/share/doc/$pkg"
    cp "$src/COPYING" "$prefix/share/doc/$pkg/COPYING"
  done
  rm -rf "$work"
  echo "$want" >"$stamp"
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x64 win32)
install_packages
fetch_sources
for target in "${targets[@]}"; do
  case $target in
    x64 | win32) build_deps_for "$target"; build_audio_deps_for "$target" ;;
    *) morva_log "no target named $target (x64, win32)"; exit 2 ;;
  esac
done
morva_wine_prefix
morva_wine_fonts
morva_wine_focus
