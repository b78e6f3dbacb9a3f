// The heap's platform side: chunks as committed pages, the clock of the time stamps, and the
// halt after a heap error.
#include "mvwin.h"
#include "../mvheap.h"

namespace Morva {

namespace {

// The chunk record: the address from VirtualAlloc and the region size VirtualQuery reports.
struct OsChunkRecord {
    void *Address;
    size_t RegionSize;
};
static_assert(sizeof(OsChunkRecord) <= sizeof(HeapMemInfo::SystemRecord), "chunk record too large");

} // namespace

int HeapOsAllocRoutine(void *, size_t size, void *record) {
    OsApiTable &os = Os();
    void *address = os.VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address == nullptr) return -1;
    MEMORY_BASIC_INFORMATION region = {};
    OsChunkRecord chunk = {address, size};
    if (os.VirtualQuery(address, &region, sizeof(region)) != 0) chunk.RegionSize = region.RegionSize;
    memcpy(record, &chunk, sizeof(chunk));
    return 0;
}

void *HeapOsAddressRoutine(void *, const void *record) {
    OsChunkRecord chunk;
    memcpy(&chunk, record, sizeof(chunk));
    return chunk.Address;
}

size_t HeapOsSizeRoutine(void *, const void *record) {
    OsChunkRecord chunk;
    memcpy(&chunk, record, sizeof(chunk));
    return chunk.RegionSize;
}

int HeapOsFreeRoutine(void *, void *record) {
    OsChunkRecord chunk;
    memcpy(&chunk, record, sizeof(chunk));
    return Os().VirtualFree(chunk.Address, 0, MEM_RELEASE) ? 0 : -1;
}

// Ends the process on the spot: no handlers, no unwinding, nothing more written to the heap.
void HeapHalt() {
    OsApiTable &os = Os();
    os.TerminateProcess(os.GetCurrentProcess(), HeapErrorExitCode);
    for (;;) {
    }
}

uint32_t HeapTimerMilliseconds() {
    OsApiTable &os = Os();
    return os.timeGetTime != nullptr ? static_cast<uint32_t>(os.timeGetTime()) : 0;
}

uint32_t HeapCurrentThreadId() { return static_cast<uint32_t>(Os().GetCurrentThreadId()); }

} // namespace Morva
