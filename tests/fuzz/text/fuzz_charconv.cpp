// Fuzz target: character code conversion and the string helpers (see cases.h).
#include "cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RunConvertCase(data, size);
    return 0;
}
