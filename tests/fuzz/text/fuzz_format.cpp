// Fuzz target: the formatter (see cases.h).
#include "cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RunFormatCase(data, size);
    return 0;
}
