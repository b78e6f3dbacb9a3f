// The memory manager's state: the small heaps (one per stripe of threads) and the large heap,
// each with its lock and the totals of its live blocks, and the trace and check settings.
#ifndef MVMEMORY_H
#define MVMEMORY_H

#include "mvheap.h"

namespace Morva {

constexpr size_t SmallHeapLimit = 65536;          // larger blocks go to the large heap
constexpr size_t SmallHeapChunkSize = 0x400000;
constexpr size_t LargeHeapChunkSize = 0x2000000;
// Threads allocate their small blocks from the stripe their thread id falls in, so that threads
// allocating at once seldom wait for each other; each stripe grows its own chunks.
constexpr int SmallHeapStripes = 4;

// A heap and the lock that serialises every operation on it (taken before the heap's own lock).
struct MemoryStripe {
    int Ready;                    // the heap is set up
    int AllocCount;
    long long TotalAllocSize;     // user sizes of its live blocks
    DebugCriticalSection Lock;
    Heap Blocks;
};

struct MemoryManagerState {
    MemoryStripe Small[SmallHeapStripes];
    MemoryStripe Large;
    std::atomic<int> HeapsReady;  // some heap has been set up since the last EndMemory
    std::atomic<int> MemoryLockReady;   // the stripes' locks: 0 none, 1 being created, 2 ready
    int TraceAll;                 // trace every operation to the log
    int TraceSize;                // trace blocks of exactly this user size; negative: all
    int PrintTotals;              // log the totals line after each operation
    int CheckEveryTime;           // run the heap check at each operation
    uint16_t TimeStamp;           // seconds of the multimedia timer, copied into new tags
    std::atomic<size_t> LargestRequest;   // largest size asked for (granted or not) since last cleared
    int TraceBusy;                // the manager itself writes to the log, whose allocations are not traced
    // The reserve that serves the log while a heap error is reported; never given back.
    alignas(16) uint8_t Reserve[64 * 1024];
    std::atomic<size_t> ReserveUsed;
};

extern MemoryManagerState MemoryManager;

// The end: the leak report, then every heap goes. The time stamp new tags carry (the pump renews it).
int EndMemory();
int StampMemoryTime();

// The heap that holds a user pointer, or null.
Heap *HeapOfPointer(const void *pointer);
// The small heap the calling thread allocates from.
Heap *SmallHeapOfThisThread();
// User sizes and number of all live blocks.
long long MemoryTotalAllocSize();
int MemoryAllocCount();

} // namespace Morva

#endif
