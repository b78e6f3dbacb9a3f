// libFuzzer target: string conversion and the string helpers (see run.sh).
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RunConvertCase(data, size);
    return 0;
}
