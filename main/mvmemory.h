// The memory manager's state: two TLSF heaps, totals and the trace and check settings.
#ifndef MVMEMORY_H
#define MVMEMORY_H

#include "mvheap.h"

namespace Morva {

constexpr size_t SmallHeapLimit = 65536;          // larger blocks go to the large heap
constexpr size_t SmallHeapChunkSize = 0x400000;
constexpr size_t LargeHeapChunkSize = 0x2000000;

struct MemoryManagerState {
    Heap SmallHeap;
    Heap LargeHeap;
    int HeapsReady;
    DebugCriticalSection MemoryLock;
    int MemoryLockReady;          // 0 none, 1 being created, 2 ready
    long long TotalAllocSize;     // user sizes of the live blocks
    int AllocCount;
    int TraceAll;                 // trace every operation to the log
    int TraceSize;                // trace blocks of exactly this user size; negative: all
    int PrintTotals;              // log the totals line after each operation
    int CheckEveryTime;           // run the heap check at each operation
    uint16_t TimeStamp;           // seconds of the multimedia timer, copied into new tags
    size_t LargestRequest;        // largest size asked for (granted or not) since last cleared
};

extern MemoryManagerState MemoryManager;

// The heap that holds a user pointer, or null.
Heap *HeapOfPointer(const void *pointer);

} // namespace Morva

#endif
