// libFuzzer entry: see MorvaFuzz::Table.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::Table(data, size);
    return 0;
}
