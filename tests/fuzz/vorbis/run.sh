#!/usr/bin/env bash
# Fuzzes the Ogg Vorbis glue (and the mixer over what it decodes) natively for SECONDS (default
# 60): see tests/fuzz/wav/fuzz-sound.sh.
exec "$(dirname "$0")/../wav/fuzz-sound.sh" vorbis "$@"
