// Fuzzer over the TLSF heap: the input is a program of allocations, reallocations and frees
// (sizes up to a few hundred KB, several alignments) on a small heap. The checks are cheap, so
// that long programs get explored: every block carries marks of its own at its start, middle and
// end (checked before each change and kept across reallocation), no two live blocks may overlap,
// and the heap's own consistency check (tags, guards, lists, index) runs every few hundred steps
// and at the end. The first byte chooses the heap's separate tag arrays (bit 0); heap_stress.cpp
// runs long random programs through the same entry.
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <vector>

#include "mvheap.h"

using namespace Morva;

namespace {

struct Block {
    uint8_t *User;
    size_t Size;
    uint8_t Seed;
};

constexpr size_t MarkBytes = 8;
constexpr int CheckEvery = 256;
constexpr int MaxSteps = 200000;

// The marked ranges of a block of `size` bytes: start, middle and end, up to 8 bytes each.
template <typename Fn> void ForEachMark(size_t size, Fn fn) {
    const size_t starts[3] = {0, size / 2, size > MarkBytes ? size - MarkBytes : 0};
    for (size_t start : starts)
        for (size_t i = start; i < start + MarkBytes && i < size; i++) fn(i);
}

uint8_t MarkAt(uint8_t seed, size_t offset) { return static_cast<uint8_t>(seed + offset * 7); }

void Mark(const Block &block) {
    ForEachMark(block.Size, [&](size_t i) { block.User[i] = MarkAt(block.Seed, i); });
}

// Checks the marks of a block of `size` bytes that lie within its first `kept` bytes.
void Verify(const Block &block, size_t kept) {
    ForEachMark(block.Size, [&](size_t i) {
        if (i < kept && block.User[i] != MarkAt(block.Seed, i)) {
            fprintf(stderr, "mark broken at %zu of %zu\n", i, block.Size);
            abort();
        }
    });
}

// Live user ranges by start address: a new block must not overlap any of them.
std::map<uintptr_t, uintptr_t> Live;

void Claim(const uint8_t *user, size_t size) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(user), end = start + size;
    auto next = Live.lower_bound(start);
    if (next != Live.end() && next->first < end) abort();
    if (next != Live.begin() && std::prev(next)->second > start) abort();
    Live[start] = end;
}

void Release(const uint8_t *user) {
    if (Live.erase(reinterpret_cast<uintptr_t>(user)) != 1) abort();
}

struct Reader {
    const uint8_t *Data;
    size_t Size;
    size_t At;
    bool More() const { return At < Size; }
    uint32_t Next(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v = (v << 8) | (At < Size ? Data[At++] : 0);
        return v;
    }
};

size_t PickSize(Reader &in) {
    const uint32_t kind = in.Next(1) % 8;
    const uint32_t raw = in.Next(3);
    switch (kind) {
    case 0: return raw % 17;
    case 1: case 2: case 3: return raw % 300;
    case 4: case 5: return raw % 5000;
    case 6: return raw % 70000;
    default: return raw % 600000;
    }
}

} // namespace

int RunProgram(const uint8_t *data, size_t size, bool separate) {
    static Heap heap;
    static MemTag tags[4096];
    static HeapMemInfo infos[64];
    InitializeHeap(&heap, 0x200000);
    if (separate) SetHeapSeparateInfo(&heap, tags, 4096, infos, 64);
    std::vector<Block> blocks;
    Live.clear();
    Reader in = {data, size, 0};
    int step = 0;
    while (in.More() && step < MaxSteps) {
        step++;
        const uint32_t op = in.Next(1) % 10;
        if (op < 5 || blocks.empty()) {
            const size_t n = PickSize(in);
            const uint32_t alignBits = in.Next(1) % 8;
            const size_t alignment = alignBits < 5 ? 0 : (size_t{16} << (alignBits - 4));
            MemTag *tag = AllocHeapMemory(&heap, n, alignment, "tests/fuzz/heap/fuzz_heap.cpp", step);
            if (n == 0) {
                if (tag != nullptr) abort();
                continue;
            }
            if (tag == nullptr) continue;   // the separate arrays can run out
            if (reinterpret_cast<uintptr_t>(tag->UserAddress) % (alignment ? alignment : 16) != 0) abort();
            if (GetHeapAllocSize(tag->UserAddress) != n) abort();
            Block block = {tag->UserAddress, n, static_cast<uint8_t>(step)};
            Claim(block.User, n);
            Mark(block);
            blocks.push_back(block);
        } else if (op < 7) {
            const size_t index = in.Next(2) % blocks.size();
            Block &block = blocks[index];
            Verify(block, block.Size);
            const size_t n = PickSize(in);
            uint8_t *moved = static_cast<uint8_t *>(ReallocHeapMemory(block.User, n, "realloc", step));
            if (n == 0) {
                if (moved != nullptr) abort();
                continue;
            }
            if (moved == nullptr) continue;
            Release(block.User);
            Claim(moved, n);
            block.User = moved;
            Verify(block, n < block.Size ? n : block.Size);   // what fits was kept
            block.Size = n;
            block.Seed = static_cast<uint8_t>(step);
            Mark(block);
        } else {
            const size_t index = in.Next(2) % blocks.size();
            Verify(blocks[index], blocks[index].Size);
            Release(blocks[index].User);
            FreeHeapMemory(blocks[index].User);
            blocks[index] = blocks.back();
            blocks.pop_back();
        }
        if (step % CheckEvery == 0) HeapErrorCheck(&heap);
    }
    HeapErrorCheck(&heap);
    for (const Block &block : blocks) {
        Verify(block, block.Size);
        FreeHeapMemory(block.User);
    }
    if (heap.HeapMemCount != 0 || heap.UseTagNum != 0 || heap.FreeTagNum != 0) abort();
    TerminateHeap(&heap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    return RunProgram(data + 1, size - 1, data[0] & 1);
}
