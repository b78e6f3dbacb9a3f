// Stand-ins for the library services the pure sound code uses, so that the WAV reader, the Vorbis
// glue and the mixer build natively for fuzzing with sanitizers: memory from the C runtime, the
// log to stderr when MORVA_FUZZ_LOG is set, and no converter for compressed WAV forms.
#include "mvsounddata.h"

#include <stdio.h>
#include <stdlib.h>

namespace Morva {

void *AllocMemory(size_t size, const char *, int) { return malloc(size ? size : 1); }
void *CallocMemory(size_t size, const char *, int) { return calloc(size ? size : 1, 1); }
void *ReallocMemory(void *pointer, size_t size, const char *, int) { return realloc(pointer, size ? size : 1); }
int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

int SoundConvertCompressed(const WaveInfo &, const uint8_t *, int64_t, SoundPcm *, const wchar_t **why) {
    *why = L"no converter in the native build";
    return -1;
}

} // namespace Morva
