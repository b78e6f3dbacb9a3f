// libFuzzer entry: see MorvaFuzz::Archive.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::Archive(data, size);
    return 0;
}
