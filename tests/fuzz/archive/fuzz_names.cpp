// libFuzzer entry: see MorvaFuzz::Names.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::Names(data, size);
    return 0;
}
