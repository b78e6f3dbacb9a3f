// Stand-ins for the library services the pure image code uses, so that it builds natively on
// Linux for fuzzing with sanitizers: memory straight from the C runtime, the log to stderr when
// MORVA_FUZZ_LOG is set, no file system and no operating-system drawing.
#include "mvbaseimage.h"

#include <stdio.h>
#include <stdlib.h>

namespace Morva {

void *AllocMemoryAligned(size_t size, size_t, const char *, int) { return malloc(size ? size : 1); }
void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }
void *CallocMemory(size_t size, const char *, int) { return calloc(size ? size : 1, 1); }
void *ReallocMemory(void *pointer, size_t size, const char *, int) { return realloc(pointer, size); }
int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

int LogText(const wchar_t *text) {
    if (getenv("MORVA_FUZZ_LOG") != nullptr) fprintf(stderr, "%ls", text);
    return 0;
}

int LogPlaceholder(const wchar_t *name) { return LogText(name); }

namespace {
FileHandleValue NoOpen(const wchar_t *, int, int, int) { return 0; }
} // namespace
FileSystemOps FileOps = {NoOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int DrawDibToRgb8BaseImage(const void *, const void *, BaseImage *image) {
    memset(image, 0, sizeof(*image));
    return -1;
}

} // namespace Morva
