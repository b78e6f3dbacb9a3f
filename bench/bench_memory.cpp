// The library's allocator against the C runtime's malloc/free and the process heap's
// HeapAlloc/HeapFree, on the same pre-generated operation sequences in one run: small blocks,
// medium blocks, a mixed workload with a live set, reallocation growth, and four threads
// allocating and freeing at once. Prints operations per second and the ratio to malloc.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "mvlib.h"

using MorvaBench::Seconds;

namespace {

struct Allocator {
    const char *Name;
    void *(*Alloc)(size_t);
    void (*Free)(void *);
    void *(*Realloc)(void *, size_t);
};

void *OurAlloc(size_t size) { return Morva::AllocMemory(size, __FILE__, __LINE__); }
void OurFree(void *p) { Morva::FreeMemory(p); }
void *OurRealloc(void *p, size_t size) { return Morva::ReallocMemory(p, size, __FILE__, __LINE__); }
void *CrtAlloc(size_t size) { return malloc(size); }
void CrtFree(void *p) { free(p); }
void *CrtRealloc(void *p, size_t size) { return realloc(p, size); }
HANDLE ProcessHeap;
void *WinAlloc(size_t size) { return HeapAlloc(ProcessHeap, 0, size); }
void WinFree(void *p) { HeapFree(ProcessHeap, 0, p); }
void *WinRealloc(void *p, size_t size) { return p == nullptr ? HeapAlloc(ProcessHeap, 0, size) : HeapReAlloc(ProcessHeap, 0, p, size); }

const Allocator Allocators[] = {
    {"AllocMemory/FreeMemory", OurAlloc, OurFree, OurRealloc},
    {"malloc/free", CrtAlloc, CrtFree, CrtRealloc},
    {"HeapAlloc/HeapFree", WinAlloc, WinFree, WinRealloc},
};
constexpr int AllocatorCount = 3;

MorvaBench::XorShift32 Random(0x9E3779B9u);

// Batches: allocate every size of a batch, then free them in a shuffled order.
struct BatchWork {
    std::vector<size_t> Sizes;
    std::vector<int> FreeOrder;
    int Rounds;
};

BatchWork MakeBatches(size_t low, size_t high, int batch, int rounds) {
    BatchWork work;
    work.Rounds = rounds;
    for (int i = 0; i < batch; i++) work.Sizes.push_back(low + Random() % (high - low + 1));
    for (int i = 0; i < batch; i++) work.FreeOrder.push_back(i);
    for (int i = batch - 1; i > 0; i--) std::swap(work.FreeOrder[i], work.FreeOrder[Random() % (i + 1)]);
    return work;
}

double RunBatches(const Allocator &a, const BatchWork &work) {
    std::vector<void *> blocks(work.Sizes.size());
    const double start = Seconds();
    for (int round = 0; round < work.Rounds; round++) {
        for (size_t i = 0; i < work.Sizes.size(); i++) {
            blocks[i] = a.Alloc(work.Sizes[i]);
            static_cast<char *>(blocks[i])[0] = 1;
        }
        for (int index : work.FreeOrder) a.Free(blocks[index]);
    }
    const double elapsed = Seconds() - start;
    return 2.0 * static_cast<double>(work.Sizes.size()) * work.Rounds / elapsed;
}

// Mixed: slots of a live set; each step frees an occupied slot or fills an empty one with a
// size drawn from a game-like mix (mostly small, some medium, a few large).
struct MixedStep {
    int Slot;
    size_t Size;
};

std::vector<MixedStep> MakeMixed(int slots, int steps) {
    std::vector<MixedStep> work;
    for (int i = 0; i < steps; i++) {
        const uint32_t kind = Random() % 1000;
        size_t size;
        if (kind < 700) {
            size = 8 + Random() % 249;
        } else if (kind < 950) {
            size = 256 + Random() % 8000;
        } else if (kind < 995) {
            size = 8192 + Random() % 120000;
        } else {
            size = 131072 + Random() % 900000;
        }
        work.push_back({static_cast<int>(Random() % slots), size});
    }
    return work;
}

double RunMixed(const Allocator &a, const std::vector<MixedStep> &work, int slots) {
    std::vector<void *> live(static_cast<size_t>(slots), nullptr);
    const double start = Seconds();
    for (const MixedStep &step : work) {
        void *&slot = live[static_cast<size_t>(step.Slot)];
        if (slot != nullptr) {
            a.Free(slot);
            slot = nullptr;
        } else {
            slot = a.Alloc(step.Size);
            static_cast<char *>(slot)[0] = 1;
        }
    }
    const double elapsed = Seconds() - start;
    for (void *p : live)
        if (p != nullptr) a.Free(p);
    return static_cast<double>(work.size()) / elapsed;
}

// Growth: blocks grown step by step from 16 bytes to 64 KB, several at once so that they
// interleave, then freed.
double RunGrowth(const Allocator &a, int rounds) {
    constexpr int Parallel = 8;
    long long operations = 0;
    const double start = Seconds();
    for (int round = 0; round < rounds; round++) {
        void *blocks[Parallel] = {};
        size_t sizes[Parallel];
        for (int i = 0; i < Parallel; i++) sizes[i] = 16;
        for (bool growing = true; growing;) {
            growing = false;
            for (int i = 0; i < Parallel; i++) {
                if (sizes[i] > 65536) continue;
                blocks[i] = a.Realloc(blocks[i], sizes[i]);
                static_cast<char *>(blocks[i])[sizes[i] - 1] = 1;
                sizes[i] += sizes[i] / 4 + 16 * (i + 1);
                operations++;
                growing = true;
            }
        }
        for (void *p : blocks) a.Free(p);
        operations += Parallel;
    }
    const double elapsed = Seconds() - start;
    return static_cast<double>(operations) / elapsed;
}

// Threads: each runs the same batches on blocks of its own, all released together; operations of
// every thread per second of the whole run.
double RunThreads(const Allocator &a, const BatchWork &work, int threads) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&] {
            ready++;
            while (!go) {
            }
            RunBatches(a, work);
        });
    while (ready < threads) {
    }
    const double start = Seconds();
    go = true;
    for (std::thread &w : workers) w.join();
    const double elapsed = Seconds() - start;
    return 2.0 * static_cast<double>(work.Sizes.size()) * work.Rounds * threads / elapsed;
}

void Report(const char *workload, const double rates[AllocatorCount]) {
    printf("%s\n", workload);
    for (int i = 0; i < AllocatorCount; i++)
        printf("  %-24s %12.0f ops/s   ratio to malloc %.2f\n", Allocators[i].Name, rates[i], rates[i] / rates[1]);
}

} // namespace

int main() {
    ProcessHeap = GetProcessHeap();
    // A few blocks live for the whole run, as in a program that has started: the library's
    // heaps then keep their first chunk instead of giving it back after each batch.
    void *resident = Morva::AllocMemory(64, __FILE__, __LINE__);
    void *residentLarge = Morva::AllocMemory(100000, __FILE__, __LINE__);

    const BatchWork small = MakeBatches(16, 256, 1000, 400);
    const BatchWork medium = MakeBatches(1024, 65536, 200, 200);
    constexpr int MixedSlots = 4000;
    const std::vector<MixedStep> mixed = MakeMixed(MixedSlots, 1000000);
    const BatchWork threaded = MakeBatches(16, 256, 1000, 200);

    double rates[AllocatorCount];
    for (int pass = 0; pass < 2; pass++) {   // the first pass warms every allocator up
        const bool show = pass == 1;
        for (int i = 0; i < AllocatorCount; i++) rates[i] = RunBatches(Allocators[i], small);
        if (show) Report("small blocks (16-256 B, batches of 1000)", rates);
        for (int i = 0; i < AllocatorCount; i++) rates[i] = RunBatches(Allocators[i], medium);
        if (show) Report("medium blocks (1-64 KiB, batches of 200)", rates);
        for (int i = 0; i < AllocatorCount; i++) rates[i] = RunMixed(Allocators[i], mixed, MixedSlots);
        if (show) Report("mixed workload (about 2000 live blocks, 8 B - 1 MB)", rates);
        for (int i = 0; i < AllocatorCount; i++) rates[i] = RunGrowth(Allocators[i], 300);
        if (show) Report("realloc growth (16 B to 64 KiB, 8 blocks interleaved)", rates);
    }
    // After the others, so that the heaps the threads leave behind do not change their figures.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < AllocatorCount; i++) rates[i] = RunThreads(Allocators[i], threaded, 4);
        if (pass == 1) Report("4 threads at once (16-256 B, batches of 1000 each)", rates);
    }
    Morva::FreeMemory(resident);
    Morva::FreeMemory(residentLarge);
    return 0;
}
