// libFuzzer target: the formatter (see run.sh).
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RunFormatCase(data, size);
    return 0;
}
