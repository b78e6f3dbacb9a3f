// libFuzzer entry: see MorvaFuzz::FontData.
#include "fuzz_fontdata_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MorvaFuzz::FontData(data, size);
    return 0;
}
