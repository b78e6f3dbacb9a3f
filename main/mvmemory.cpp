// The memory manager: every allocation of the library, tagged with its call site, from TLSF heaps
// (blocks up to 64 KB from the small heap of the calling thread's stripe, larger ones from the
// large heap), with running totals, tracing, the allocation dump and the leak report at the end.
// Each heap has a lock of its own that serialises the operations on it, always taken before the
// heap's lock. What reads every heap (the dump, the check, the time stamp, the end, the totals,
// and every operation while a trace or check setting is on) takes all of them, in index order;
// no thread holding one of them waits for another otherwise.
#include "mvmemory.h"

namespace Morva {

MemoryManagerState MemoryManager;

namespace {

MemoryManagerState &M = MemoryManager;

constexpr int StripeCount = SmallHeapStripes + 1;   // the small heaps, then the large one

bool ReportingOnThisThread() { return HeapReportingThread != 0 && HeapReportingThread == HeapCurrentThreadId(); }

void *ReserveAlloc(size_t size) {
    const size_t bytes = ((size == 0 ? 1 : size) + 15) & ~static_cast<size_t>(15);
    if (bytes > sizeof(M.Reserve)) return nullptr;
    const size_t at = M.ReserveUsed.fetch_add(bytes);
    if (at + bytes > sizeof(M.Reserve)) return nullptr;
    return M.Reserve + at;
}

bool InReserve(const void *pointer) {
    const uint8_t *p = static_cast<const uint8_t *>(pointer);
    return p >= M.Reserve && p < M.Reserve + sizeof(M.Reserve);
}

// ---- Stripes and their locks ----------------------------------------------------------------------

MemoryStripe &StripeAt(int index) { return index < SmallHeapStripes ? M.Small[index] : M.Large; }

// Thread ids are multiples of 4 handed out in turn, so threads started together fall apart.
MemoryStripe &ThreadStripe() { return M.Small[(HeapCurrentThreadId() >> 2) % SmallHeapStripes]; }

// The locks are made by the first caller, whichever thread that is.
DebugCriticalSection *StripeLock(MemoryStripe &stripe) {
    if (M.MemoryLockReady.load(std::memory_order_acquire) != 2) {
        int expected = 0;
        if (M.MemoryLockReady.compare_exchange_strong(expected, 1)) {
            for (int i = 0; i < StripeCount; i++) InitializeDebugCriticalSection(&StripeAt(i).Lock);
            M.MemoryLockReady.store(2, std::memory_order_release);
        } else {
            while (M.MemoryLockReady.load(std::memory_order_acquire) != 2) {
            }
        }
    }
    return &stripe.Lock;
}

// The owner's search goes from lock to lock, and returns with the owner's still held.
void Enter(MemoryStripe &stripe) { MV_ENTER(StripeLock(stripe)); }
void Leave(MemoryStripe &stripe) { LeaveDebugCriticalSection(&stripe.Lock); }

// Every stripe's lock when on is set, left in reverse order; the locks are recursive, so the
// operation inside takes its own stripe's lock once more.
class AllStripesScope {
public:
    explicit AllStripesScope(bool on = true) : On(on) {
        if (On)
            for (int i = 0; i < StripeCount; i++) Locks[i].Take(StripeLock(StripeAt(i)));
    }
    const bool On;

private:
    ScopedLock Locks[StripeCount];
};

// Tracing, the totals line and the check at each operation read every heap: while one of them is
// on, operations run one at a time under every lock, as the log's lines must follow each other.
bool SettingsOn() { return M.TraceAll || M.TraceSize != 0 || M.PrintTotals || M.CheckEveryTime; }

// Sets up every heap on the first allocation after start or EndMemory.
void EnsureHeaps() {
    AllStripesScope all;
    if (M.HeapsReady) return;
    for (int i = 0; i < StripeCount; i++) {
        MemoryStripe &stripe = StripeAt(i);
        InitializeHeap(&stripe.Blocks, i < SmallHeapStripes ? SmallHeapChunkSize : LargeHeapChunkSize);
        stripe.Blocks.TimeStamp = M.TimeStamp;
        stripe.Ready = 1;
    }
    M.HeapsReady.store(1, std::memory_order_release);
}

void NoteRequest(size_t size) {
    size_t seen = M.LargestRequest.load(std::memory_order_relaxed);
    while (size > seen && !M.LargestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

// ---- Totals and tracing (under every lock) -------------------------------------------------------

long long SumTotalAllocSize() {
    long long total = 0;
    for (int i = 0; i < StripeCount; i++) total += StripeAt(i).TotalAllocSize;
    return total;
}

int SumAllocCount() {
    int count = 0;
    for (int i = 0; i < StripeCount; i++) count += StripeAt(i).AllocCount;
    return count;
}

bool Traced(size_t size) {
    return M.TraceAll || M.TraceSize < 0 || (M.TraceSize > 0 && static_cast<size_t>(M.TraceSize) == size);
}

void TraceLine(const char *what, void *user) {
    if (M.TraceBusy) return;
    M.TraceBusy = 1;
    LogTextShiftJis(what);
    DumpHeapTag(user);
    M.TraceBusy = 0;
}

void LogTotals() {
    const long long total = SumTotalAllocSize();
    LogFormat(L"\tTotal size:%lld(%.3fkb)  Alloc num:%d", total, static_cast<double>(total) / 1024.0, SumAllocCount());
}

void PrintTotalsIfWanted() {
    if (!M.PrintTotals || M.TraceBusy) return;
    M.TraceBusy = 1;
    LogTotals();
    M.TraceBusy = 0;
}

// ---- Owners of pointers -----------------------------------------------------------------------------

// LockOwner's search of the other stripes, one lock at a time.
MemoryStripe *LockOtherOwner(const void *pointer, int operation, const MemoryStripe *own, MemTag **tag,
                             HeapMemInfo **chunk) {
    // The large heap first: every thread's large blocks are there.
    for (int k = 0; k < StripeCount; k++) {
        MemoryStripe &stripe = StripeAt((k + SmallHeapStripes) % StripeCount);
        if (&stripe == own) continue;
        Enter(stripe);
        if (stripe.Ready && (*tag = HeapFindUserTag(&stripe.Blocks, pointer, chunk)) != nullptr) return &stripe;
        Leave(stripe);
    }
    HeapReportAndHalt(HeapMagicMessage(operation));
}

// The stripe whose heap holds a user pointer, the calling thread's own looked at first; returns
// with that stripe's lock held and the pointer's tag and chunk. A pointer that lies in no heap is
// foreign (or from before EndMemory): the operation's MagicID message, then the halt. (Tag and
// chunk come back through pointers: a record returned by value costs a stalled copy on every free.)
inline MemoryStripe *LockOwner(const void *pointer, int operation, MemTag **tag, HeapMemInfo **chunk) {
    MemoryStripe &own = ThreadStripe();
    Enter(own);
    if (own.Ready && (*tag = HeapFindUserTag(&own.Blocks, pointer, chunk)) != nullptr) return &own;
    Leave(own);
    return LockOtherOwner(pointer, operation, &own, tag, chunk);
}

} // namespace

Heap *HeapOfPointer(const void *pointer) {
    if (pointer == nullptr) return nullptr;
    for (int i = 0; i < StripeCount; i++) {
        MemoryStripe &stripe = StripeAt(i);
        ScopedLock lock(StripeLock(stripe));
        if (stripe.Ready && HeapFindUserTag(&stripe.Blocks, pointer) != nullptr) return &stripe.Blocks;
    }
    return nullptr;
}

Heap *SmallHeapOfThisThread() { return &ThreadStripe().Blocks; }

long long MemoryTotalAllocSize() {
    AllStripesScope all;
    return SumTotalAllocSize();
}

int MemoryAllocCount() {
    AllStripesScope all;
    return SumAllocCount();
}

void *AllocMemoryAligned(size_t size, size_t alignment, const char *file, int line) {
    if (ReportingOnThisThread()) return ReserveAlloc(size);
    if (size == 0) size = 1;
    NoteRequest(size);
    AllStripesScope settings(SettingsOn());
    MemoryStripe &stripe = size <= SmallHeapLimit ? ThreadStripe() : M.Large;
    void *user = nullptr;
    for (bool done = false; !done;) {
        if (!M.HeapsReady.load(std::memory_order_acquire)) EnsureHeaps();
        ScopedLock lock(StripeLock(stripe));
        if (!stripe.Ready) continue;   // EndMemory came in between
        MemTag *tag = AllocHeapMemory(&stripe.Blocks, size, alignment, file, line);
        if (tag != nullptr) {
            user = tag->UserAddress;
            stripe.TotalAllocSize += static_cast<long long>(tag->UserSize);
            stripe.AllocCount++;
        }
        done = true;
    }
    if (user == nullptr) {
        DumpAllocatedMemory();
        CheckMemory();
        return nullptr;
    }
    if (settings.On) {
        if (Traced(size)) TraceLine("mem alloc  ", user);
        PrintTotalsIfWanted();
        if (M.CheckEveryTime) CheckMemory();
    }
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
    NoteRequest(size);
    AllStripesScope settings(SettingsOn());
    MemTag *tag;
    HeapMemInfo *chunk;
    MemoryStripe &stripe = *LockOwner(pointer, 1, &tag, &chunk);
    const size_t oldSize = tag->UserSize;
    // The block stays in the heap it came from, whatever its new size.
    void *result = ReallocHeapTag(&stripe.Blocks, pointer, tag, chunk, size, file, line);
    if (result != nullptr) {
        const MemTag *moved = HeapFindUserTag(&stripe.Blocks, result);
        stripe.TotalAllocSize += static_cast<long long>(moved->UserSize) - static_cast<long long>(oldSize);
    }
    Leave(stripe);
    if (result == nullptr) {
        DumpAllocatedMemory();
        return nullptr;
    }
    if (settings.On) {
        if (Traced(size)) TraceLine("mem realloc  ", result);
        PrintTotalsIfWanted();
        if (M.CheckEveryTime) CheckMemory();
    }
    return result;
}

int FreeMemory(void *pointer) {
    if (pointer == nullptr || InReserve(pointer)) return 0;
    AllStripesScope settings(SettingsOn());
    MemTag *tag;
    HeapMemInfo *chunk;
    MemoryStripe &stripe = *LockOwner(pointer, 0, &tag, &chunk);
    if (M.CheckEveryTime) CheckMemory();
    const size_t size = tag->UserSize;
    stripe.TotalAllocSize -= static_cast<long long>(size);
    stripe.AllocCount--;
    if (settings.On && Traced(size)) TraceLine("mem free  ", pointer);
    FreeHeapTag(&stripe.Blocks, pointer, tag, chunk);
    Leave(stripe);
    if (settings.On) PrintTotalsIfWanted();
    return 0;
}

size_t GetAllocSize(void *pointer) {
    if (pointer == nullptr || InReserve(pointer)) return 0;
    MemTag *tag;
    HeapMemInfo *chunk;
    MemoryStripe &stripe = *LockOwner(pointer, 2, &tag, &chunk);
    const size_t size = GetHeapTagAllocSize(&stripe.Blocks, pointer, tag, chunk);
    Leave(stripe);
    return size;
}

int DumpAllocatedMemory() {
    AllStripesScope all;
    const int wasBusy = M.TraceBusy;
    M.TraceBusy = 1;
    LogText(L"\n");
    LogText(L"Alloc memory dump\n");
    for (int i = 0; i < StripeCount; i++)
        if (StripeAt(i).Ready) DumpHeapUsed(&StripeAt(i).Blocks);
    LogTotals();
    LogText(L"\n");
    M.TraceBusy = wasBusy;
    return 0;
}

int CheckMemory() {
    AllStripesScope all;
    for (int i = 0; i < StripeCount; i++)
        if (StripeAt(i).Ready && HeapErrorCheck(&StripeAt(i).Blocks) != 0) return -1;
    return 0;
}

int StampMemoryTime() {
    const uint16_t stamp = static_cast<uint16_t>(HeapTimerMilliseconds() / 1000);
    AllStripesScope all;
    M.TimeStamp = stamp;
    for (int i = 0; i < StripeCount; i++)
        if (StripeAt(i).Ready) StripeAt(i).Blocks.TimeStamp = stamp;
    return 0;
}

// The leak report, then every heap ends and gives its chunks back; the next allocation sets
// them up again.
int EndMemory() {
    DumpAllocatedMemory();
    AllStripesScope all;
    for (int i = 0; i < StripeCount; i++) {
        MemoryStripe &stripe = StripeAt(i);
        if (!stripe.Ready) continue;
        stripe.Ready = 0;
        TerminateHeap(&stripe.Blocks);
        stripe.TotalAllocSize = 0;
        stripe.AllocCount = 0;
    }
    M.HeapsReady.store(0, std::memory_order_release);
    return 0;
}

} // namespace Morva
