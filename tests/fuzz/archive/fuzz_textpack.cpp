// libFuzzer entry: see MorvaFuzz::TextPack.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::TextPack(data, size);
    return 0;
}
