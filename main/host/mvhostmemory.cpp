// The memory entry points for host (Linux) builds of the platform-free sources: the C runtime's
// allocator with the library's signatures (the call site is not kept).
#include <stdlib.h>

#include "../mvchar.h"

namespace Morva {

void *AllocMemory(size_t size, const char *, int) { return malloc(size != 0 ? size : 1); }

int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

} // namespace Morva
