// Temporary memory manager over the C runtime, with the final signatures. Every block keeps its
// size in front of the user memory, which is 16-byte aligned.
#include "mvlib.h"

#include <stdlib.h>

namespace Morva {

namespace {
constexpr size_t HeaderBytes = 16;
}

void *AllocMemoryAligned(size_t size, size_t, const char *, int) {
    if (size == 0) size = 1;
    unsigned char *block = static_cast<unsigned char *>(malloc(size + HeaderBytes));
    if (block == nullptr) return nullptr;
    memcpy(block, &size, sizeof(size));
    return block + HeaderBytes;
}

void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }

void *CallocMemory(size_t size, const char *file, int line) {
    void *p = AllocMemory(size, file, line);
    if (p != nullptr) memset(p, 0, size);
    return p;
}

size_t GetAllocSize(void *pointer) {
    size_t size;
    memcpy(&size, static_cast<unsigned char *>(pointer) - HeaderBytes, sizeof(size));
    return size;
}

void *ReallocMemory(void *pointer, size_t size, const char *file, int line) {
    if (pointer == nullptr) return AllocMemory(size, file, line);
    if (size == 0) return nullptr;
    void *moved = AllocMemory(size, file, line);
    if (moved == nullptr) return nullptr;
    const size_t old = GetAllocSize(pointer);
    memcpy(moved, pointer, old < size ? old : size);
    FreeMemory(pointer);
    return moved;
}

int FreeMemory(void *pointer) {
    if (pointer != nullptr) free(static_cast<unsigned char *>(pointer) - HeaderBytes);
    return 0;
}

int DumpAllocatedMemory() { return 0; }
int CheckMemory() { return 0; }
int StampMemoryTime() { return 0; }
int EndMemory() { return LogPlaceholder(L"EndMemory"); }

} // namespace Morva
