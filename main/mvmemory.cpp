// The memory manager: every allocation of the library, tagged with its call site, from two TLSF
// heaps (blocks up to 64 KB and larger ones), with running totals, tracing, the allocation dump
// and the leak report at the end. One lock serialises it, always taken before a heap's lock.
#include "mvmemory.h"

namespace Morva {

MemoryManagerState MemoryManager;

namespace {

MemoryManagerState &M = MemoryManager;

// Set while the manager itself writes to the log, whose own allocations are then not traced.
int TraceBusy;

// The reserve that serves the log while a heap error is reported; never given back.
alignas(16) uint8_t Reserve[64 * 1024];
size_t ReserveUsed;

bool ReportingOnThisThread() { return HeapReportingThread != 0 && HeapReportingThread == HeapCurrentThreadId(); }

void *ReserveAlloc(size_t size) {
    const size_t bytes = ((size == 0 ? 1 : size) + 15) & ~static_cast<size_t>(15);
    if (bytes > sizeof(Reserve)) return nullptr;
    const size_t at = __atomic_fetch_add(&ReserveUsed, bytes, __ATOMIC_SEQ_CST);
    if (at + bytes > sizeof(Reserve)) return nullptr;
    return Reserve + at;
}

bool InReserve(const void *pointer) {
    const uint8_t *p = static_cast<const uint8_t *>(pointer);
    return p >= Reserve && p < Reserve + sizeof(Reserve);
}

// The lock is made by the first caller, whichever thread that is.
void EnterMemoryLock() {
    if (__atomic_load_n(&M.MemoryLockReady, __ATOMIC_ACQUIRE) != 2) {
        int expected = 0;
        if (__atomic_compare_exchange_n(&M.MemoryLockReady, &expected, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            InitializeDebugCriticalSection(&M.MemoryLock);
            __atomic_store_n(&M.MemoryLockReady, 2, __ATOMIC_RELEASE);
        } else {
            while (__atomic_load_n(&M.MemoryLockReady, __ATOMIC_ACQUIRE) != 2) {
            }
        }
    }
    MV_ENTER(&M.MemoryLock);
}

class MemoryLockScope {
public:
    MemoryLockScope() { EnterMemoryLock(); }
    ~MemoryLockScope() { LeaveDebugCriticalSection(&M.MemoryLock); }
    MemoryLockScope(const MemoryLockScope &) = delete;
    MemoryLockScope &operator=(const MemoryLockScope &) = delete;
};

void EnsureHeaps() {
    if (M.HeapsReady) return;
    InitializeHeap(&M.SmallHeap, SmallHeapChunkSize);
    InitializeHeap(&M.LargeHeap, LargeHeapChunkSize);
    M.SmallHeap.TimeStamp = M.TimeStamp;
    M.LargeHeap.TimeStamp = M.TimeStamp;
    M.HeapsReady = 1;
}

bool Traced(size_t size) {
    return M.TraceAll || M.TraceSize < 0 || (M.TraceSize > 0 && static_cast<size_t>(M.TraceSize) == size);
}

void TraceLine(const char *what, void *user) {
    if (TraceBusy) return;
    TraceBusy = 1;
    LogTextShiftJis(what);
    DumpHeapTag(user);
    TraceBusy = 0;
}

void LogTotals() {
    LogFormat(L"\tTotal size:%lld(%.3fkb)  Alloc num:%d", M.TotalAllocSize, static_cast<double>(M.TotalAllocSize) / 1024.0,
              M.AllocCount);
}

void PrintTotalsIfWanted() {
    if (!M.PrintTotals || TraceBusy) return;
    TraceBusy = 1;
    LogTotals();
    TraceBusy = 0;
}

// The heap, tag and chunk of a user pointer. A pointer that lies in neither heap is foreign (or
// from before EndMemory): the operation's MagicID message, then the halt.
struct Owner {
    Heap *OwnerHeap;
    MemTag *Tag;
    HeapMemInfo *Chunk;
};

Owner OwnerOrHalt(const void *pointer, int operation) {
    Owner owner = {nullptr, nullptr, nullptr};
    if (M.HeapsReady) {
        if ((owner.Tag = HeapFindUserTag(&M.SmallHeap, pointer, &owner.Chunk)) != nullptr) {
            owner.OwnerHeap = &M.SmallHeap;
        } else if ((owner.Tag = HeapFindUserTag(&M.LargeHeap, pointer, &owner.Chunk)) != nullptr) {
            owner.OwnerHeap = &M.LargeHeap;
        }
    }
    if (owner.OwnerHeap == nullptr) HeapReportAndHalt(HeapMagicMessage(operation));
    return owner;
}

} // namespace

Heap *HeapOfPointer(const void *pointer) {
    if (pointer == nullptr) return nullptr;
    MemoryLockScope lock;
    if (!M.HeapsReady) return nullptr;
    if (HeapFindUserTag(&M.SmallHeap, pointer) != nullptr) return &M.SmallHeap;
    if (HeapFindUserTag(&M.LargeHeap, pointer) != nullptr) return &M.LargeHeap;
    return nullptr;
}

void *AllocMemoryAligned(size_t size, size_t alignment, const char *file, int line) {
    if (ReportingOnThisThread()) return ReserveAlloc(size);
    MemoryLockScope lock;
    EnsureHeaps();
    if (size == 0) size = 1;
    if (size > M.LargestRequest) M.LargestRequest = size;
    Heap *heap = size <= SmallHeapLimit ? &M.SmallHeap : &M.LargeHeap;
    MemTag *tag = AllocHeapMemory(heap, size, alignment, file, line);
    if (tag == nullptr) {
        DumpAllocatedMemory();
        CheckMemory();
        return nullptr;
    }
    void *user = tag->UserAddress;
    if (Traced(size)) TraceLine("mem alloc  ", user);
    M.TotalAllocSize += static_cast<long long>(tag->UserSize);
    M.AllocCount++;
    PrintTotalsIfWanted();
    if (M.CheckEveryTime) CheckMemory();
    return user;
}

void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }

void *CallocMemory(size_t size, const char *file, int line) {
    void *user = AllocMemory(size, file, line);
    if (user != nullptr) memset(user, 0, size);
    return user;
}

void *ReallocMemory(void *pointer, size_t size, const char *file, int line) {
    if (pointer == nullptr) return AllocMemory(size, file, line);
    if (InReserve(pointer)) return nullptr;
    MemoryLockScope lock;
    if (size > M.LargestRequest) M.LargestRequest = size;
    const Owner owner = OwnerOrHalt(pointer, 1);
    const size_t oldSize = owner.Tag->UserSize;
    // The block stays in the heap it came from, whatever its new size.
    void *result = ReallocHeapTag(owner.OwnerHeap, pointer, owner.Tag, owner.Chunk, size, file, line);
    if (result == nullptr) {
        DumpAllocatedMemory();
        return nullptr;
    }
    const MemTag *tag = HeapFindUserTag(owner.OwnerHeap, result);
    M.TotalAllocSize += static_cast<long long>(tag->UserSize) - static_cast<long long>(oldSize);
    if (Traced(size)) TraceLine("mem realloc  ", result);
    PrintTotalsIfWanted();
    if (M.CheckEveryTime) CheckMemory();
    return result;
}

int FreeMemory(void *pointer) {
    if (pointer == nullptr || InReserve(pointer)) return 0;
    MemoryLockScope lock;
    const Owner owner = OwnerOrHalt(pointer, 0);
    if (M.CheckEveryTime) CheckMemory();
    const size_t size = owner.Tag->UserSize;
    M.TotalAllocSize -= static_cast<long long>(size);
    M.AllocCount--;
    if (Traced(size)) TraceLine("mem free  ", pointer);
    FreeHeapTag(owner.OwnerHeap, pointer, owner.Tag, owner.Chunk);
    PrintTotalsIfWanted();
    return 0;
}

size_t GetAllocSize(void *pointer) {
    if (pointer == nullptr || InReserve(pointer)) return 0;
    MemoryLockScope lock;
    const Owner owner = OwnerOrHalt(pointer, 2);
    return GetHeapTagAllocSize(owner.OwnerHeap, pointer, owner.Tag, owner.Chunk);
}

int DumpAllocatedMemory() {
    MemoryLockScope lock;
    const int wasBusy = TraceBusy;
    TraceBusy = 1;
    LogText(L"\n");
    LogText(L"Alloc memory dump\n");
    if (M.HeapsReady) {
        DumpHeapUsed(&M.SmallHeap);
        DumpHeapUsed(&M.LargeHeap);
    }
    LogTotals();
    LogText(L"\n");
    TraceBusy = wasBusy;
    return 0;
}

int CheckMemory() {
    MemoryLockScope lock;
    if (!M.HeapsReady) return 0;
    if (HeapErrorCheck(&M.SmallHeap) != 0) return -1;
    if (HeapErrorCheck(&M.LargeHeap) != 0) return -1;
    return 0;
}

int StampMemoryTime() {
    const uint16_t stamp = static_cast<uint16_t>(HeapTimerMilliseconds() / 1000);
    MemoryLockScope lock;
    M.TimeStamp = stamp;
    if (M.HeapsReady) {
        M.SmallHeap.TimeStamp = stamp;
        M.LargeHeap.TimeStamp = stamp;
    }
    return 0;
}

// The leak report, then both heaps end and give their chunks back; the next allocation sets
// them up again.
int EndMemory() {
    DumpAllocatedMemory();
    MemoryLockScope lock;
    if (M.HeapsReady) {
        M.HeapsReady = 0;
        TerminateHeap(&M.SmallHeap);
        TerminateHeap(&M.LargeHeap);
        M.TotalAllocSize = 0;
        M.AllocCount = 0;
    }
    return 0;
}

} // namespace Morva
