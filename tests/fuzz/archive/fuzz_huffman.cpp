// libFuzzer entry: see MorvaFuzz::Huffman.
#include "fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::Huffman(data, size);
    return 0;
}
