// The TLSF heap: blocks handed out from large chunks, found in constant time through a two-level
// segregated index of free lists, each block headed by a memory tag fenced with guard bytes.
// No platform headers here: the chunk routines and the halt live in main/windows/mvheapwin.cpp.
#ifndef MVHEAP_H
#define MVHEAP_H

#include "mvlib.h"

#include <stddef.h>

namespace Morva {

struct Heap;
struct HeapMemInfo;

// The header of every block, free or used. On 32-bit Windows it is the 88-byte record pinned
// below; on x64 the address-sized fields widen and the record is 128 bytes.
struct MemTag {
    char MagicID[4];            // "MMEM"
    char Name[18];              // allocating source file (its end), "Free" or "NoName"
    uint8_t Flags;              // MemTagFlag_*; bits 0-1 are bits 16-17 of the line
    uint8_t FLI;                // free-list class of a free block
    uint8_t SLI;
    uint8_t IDHigh;             // bits 16-23 of the serial ID
    uint16_t IDLow;             // bits 0-15 of the serial ID
    uint16_t Time;              // the heap's time stamp when the tag was stamped
    uint16_t Line;              // bits 0-15 of the line
    size_t Size;                // whole block, tag included, up to the next block
    uint8_t *AllocAddress;      // the block's address (the tag itself unless tags are kept apart)
    uint8_t *UserAddress;
    size_t UserSize;
    MemTag *Prev;               // all-tags list
    MemTag *Next;
    MemTag *ListPrev;           // its free list, or the used list
    MemTag *ListNext;
    Heap *Owner;
    HeapMemInfo *UseHeapMem;    // the chunk the block lies in
    uint8_t Guard[16];          // leading guard, 0xAA
};

enum MemTagFlags : uint8_t {
    MemTagFlag_LineHigh = 0x03,
    MemTagFlag_InUse = 0x04,
    MemTagFlag_HasNext = 0x08,   // a next block follows in the same chunk
    MemTagFlag_HasPrev = 0x10,   // a previous block precedes in the same chunk
    MemTagFlag_NoDump = 0x20,
};

// A chunk obtained for the heap; in the default layout it sits at the chunk's 16-aligned start.
struct HeapMemInfo {
    uint8_t *Address;           // as obtained
    size_t Size;                // as asked for
    uint8_t *InfoAddress;       // chunk start rounded up to 16
    size_t Usable;
    uint8_t *FirstTagAddress;
    size_t FirstTagSize;
    int UseMemTagCount;
    MemTag *FirstTag;
    HeapMemInfo *Prev;
    HeapMemInfo *Next;
    int Flags;                  // bit 0: obtained through the heap's routine, given back when empty
    uint8_t SystemRecord[32];   // what the release routine needs
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MemTag) == 88, "32-bit memory tag layout");
static_assert(offsetof(MemTag, Name) == 4 && offsetof(MemTag, Flags) == 22 && offsetof(MemTag, FLI) == 23 &&
                  offsetof(MemTag, SLI) == 24 && offsetof(MemTag, IDHigh) == 25 && offsetof(MemTag, IDLow) == 26 &&
                  offsetof(MemTag, Time) == 28 && offsetof(MemTag, Line) == 30 && offsetof(MemTag, Size) == 32 &&
                  offsetof(MemTag, AllocAddress) == 36 && offsetof(MemTag, UserAddress) == 40 &&
                  offsetof(MemTag, UserSize) == 44 && offsetof(MemTag, Prev) == 48 && offsetof(MemTag, Next) == 52 &&
                  offsetof(MemTag, ListPrev) == 56 && offsetof(MemTag, ListNext) == 60 &&
                  offsetof(MemTag, Owner) == 64 && offsetof(MemTag, UseHeapMem) == 68 && offsetof(MemTag, Guard) == 72,
              "32-bit memory tag field offsets");
static_assert(sizeof(HeapMemInfo) == 76, "32-bit chunk record layout");
#endif

// Chunk routines: obtain fills the 32-byte record and returns 0 (or -1); address and size read
// the record; release gives the chunk back.
typedef int (*HeapAllocRoutineFn)(void *data, size_t size, void *record);
typedef void *(*HeapAddressRoutineFn)(void *data, const void *record);
typedef size_t (*HeapSizeRoutineFn)(void *data, const void *record);
typedef int (*HeapFreeRoutineFn)(void *data, void *record);

constexpr int HeapFirstLevels = 32;
constexpr int HeapSecondLevels = 32;

struct Heap {
    int AutoAlloc;
    size_t AutoAllocSize;
    void *CallbackData;
    HeapAllocRoutineFn AllocRoutine;
    HeapAddressRoutineFn AddressRoutine;
    HeapSizeRoutineFn SizeRoutine;
    HeapFreeRoutineFn FreeRoutine;
    int Strategy;               // 1 = TLSF
    size_t Aligned;             // default user alignment
    uint32_t IDCounter;         // next serial ID, 24 bits
    uint16_t TimeStamp;
    int UseSeparateInfo;        // 0: tags inside the blocks; 1: tags and chunk records in arrays
    int SepTagArrayLength;
    int SepTagArrayUseNum;
    int SepHeapMemArrayLength;
    int SepHeapMemArrayUseNum;
    MemTag *SepTagArray;
    HeapMemInfo *SepHeapMemArray;
    MemTag *SpareTags;          // linked through ListNext
    HeapMemInfo *SpareHeapMems; // linked through Next
    HeapMemInfo *FirstHeapMem;
    int HeapMemCount;
    int FreeTagNum;
    size_t TotalFreeSize;
    int UseTagNum;
    size_t TotalUseSize;
    MemTag *FirstTag;           // all tags, address order within each chunk
    MemTag *LastTag;
    MemTag *FirstUseTag;        // used tags in the order of the all-tags list
    MemTag *LastUseTag;
    DebugCriticalSection Lock;
    uint32_t FirstLevelBits;
    uint32_t SecondLevelBits[HeapFirstLevels];
    MemTag *FreeLists[HeapFirstLevels][HeapSecondLevels];
};

int InitializeHeap(Heap *heap, size_t autoAllocSize);
int TerminateHeap(Heap *heap);
int AddHeapMemory(Heap *heap, size_t size);
int SubHeapMemory(Heap *heap, void *address);
MemTag *AllocHeapMemory(Heap *heap, size_t size, size_t alignment, const char *file, int line);
void *ReallocHeapMemory(void *userPointer, size_t size, const char *file, int line);
int FreeHeapMemory(void *userPointer);
size_t GetHeapAllocSize(void *userPointer);
int DumpHeapTag(void *userPointer);
int DumpHeapUsed(Heap *heap);
int HeapErrorCheck(Heap *heap);

// Switches an initialised heap that has no chunk yet to the separate-info layout over the given
// arrays (the caller keeps them alive). Nothing in the library does this.
int SetHeapSeparateInfo(Heap *heap, MemTag *tags, int tagCount, HeapMemInfo *infos, int infoCount);

// The tag of a user pointer when the pointer lies in a chunk of this heap and leads back to a
// plausible tag position there (its chunk goes to *chunk); null otherwise. Reads nothing
// outside the heap's chunks. Takes no lock: the caller keeps the heap's chunks from changing
// (the memory manager holds its own lock around every heap operation).
MemTag *HeapFindUserTag(Heap *heap, const void *userPointer, HeapMemInfo **chunk = nullptr);

// Free, reallocation and size of a block whose tag and chunk HeapFindUserTag has found; they
// check the tag as the pointer-only operations do.
int FreeHeapTag(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk);
void *ReallocHeapTag(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk, size_t size, const char *file, int line);
size_t GetHeapTagAllocSize(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk);

// Bit scans; both give -1 for 0. Inline: the allocator runs them on every operation.
inline int HeapHighestBit(uint32_t value) { return value == 0 ? -1 : 31 - __builtin_clz(value); }
inline int HeapLowestBit(uint32_t value) { return value == 0 ? -1 : __builtin_ctz(value); }
// First- and second-level index of a size of at least 32.
void HeapSizeClass(size_t size, int *fli, int *sli);

// The thread that is reporting a heap error (0: none). Its log lines allocate from a small
// reserve of the memory manager instead of the heap being reported on.
extern std::atomic<uint32_t> HeapReportingThread;

// The MagicID message of FreeMemory (0), ReallocMemory (1) or GetAllocSize (2); for a pointer
// that belongs to no heap at all the memory manager reports it through HeapReportAndHalt.
const wchar_t *HeapMagicMessage(int operation);
[[noreturn]] void HeapReportAndHalt(const wchar_t *message);

// Exit code of the process after a heap error.
constexpr unsigned int HeapErrorExitCode = 0x48454150u;   // "HEAP"

// Platform side (main/windows/mvheapwin.cpp).
int HeapOsAllocRoutine(void *data, size_t size, void *record);
void *HeapOsAddressRoutine(void *data, const void *record);
size_t HeapOsSizeRoutine(void *data, const void *record);
int HeapOsFreeRoutine(void *data, void *record);
[[noreturn]] void HeapHalt();
uint32_t HeapTimerMilliseconds();
uint32_t HeapCurrentThreadId();

} // namespace Morva

#endif
