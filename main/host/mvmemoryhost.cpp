// The memory entry points for host (Linux) builds of the platform-free sources: the C runtime's
// allocator with the library's signatures (the call site is not kept). Every block, aligned or
// not, is returned with FreeMemory.
#include <stdlib.h>

#include "morva.h"

namespace Morva {

void *AllocMemoryAligned(size_t size, size_t alignment, const char *, int) {
    if (size == 0) size = 1;
    if (alignment <= alignof(max_align_t)) return malloc(size);
    void *pointer = nullptr;
    return posix_memalign(&pointer, alignment, size) == 0 ? pointer : nullptr;
}
void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }
void *CallocMemory(size_t size, const char *, int) { return calloc(size != 0 ? size : 1, 1); }
void *ReallocMemory(void *pointer, size_t size, const char *, int) { return realloc(pointer, size != 0 ? size : 1); }

int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

} // namespace Morva
