// libFuzzer entry: the Ogg Vorbis glue, whole and streamed, and the mixer over what it decodes.
#include "fuzz_sound_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::SoundFile(data, size, true);
    return 0;
}
