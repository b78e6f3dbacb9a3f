// libFuzzer entry: see MorvaFuzz::Lz.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::Lz(data, size);
    return 0;
}
