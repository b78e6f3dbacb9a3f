// What the host build of the sound code has in place of the system's audio compression manager:
// no converter, so compressed WAV forms are refused there.
#include "mvsounddata.h"

namespace Morva {

int SoundConvertCompressed(const WaveInfo &, const uint8_t *, int64_t, SoundPcm *, const wchar_t **why) {
    *why = L"no converter in the host build";
    return -1;
}

} // namespace Morva
