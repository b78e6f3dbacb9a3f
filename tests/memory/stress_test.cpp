// Seeded random stress of the memory manager: mixed allocations, reallocations and frees of 0
// bytes up to a few MB, every block filled with its own pattern and checked before it changes,
// the full heap check between batches; then the same from three threads at once.
#include <windows.h>

#include <vector>

#include "mvmemory.h"
#include "testing.h"

using namespace Morva;

namespace {

struct Random {
    uint32_t State;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
};

struct Block {
    uint8_t *User;
    size_t Size;
    uint32_t Seed;
};

// Words of a pattern that depends on the block and the position.
inline uint8_t PatternByte(uint32_t seed, size_t i) { return static_cast<uint8_t>((seed >> ((i & 3) * 8)) + (i >> 2) * 13); }

void Fill(const Block &block) {
    for (size_t i = 0; i < block.Size; i++) block.User[i] = PatternByte(block.Seed, i);
}

bool Intact(const Block &block, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (block.User[i] != PatternByte(block.Seed, i)) return false;
    return true;
}

size_t RandomSize(Random &random) {
    const size_t kind = random.Below(100);
    if (kind < 30) return random.Below(65);
    if (kind < 60) return random.Below(1025);
    if (kind < 85) return random.Below(65537 + 1000);
    if (kind < 98) return random.Below(1 << 20);
    return random.Below(3 << 20);
}

// Runs operations on a private set of live blocks; returns the number of failed checks.
int RunOperations(uint32_t seed, int operations, int checkEvery) {
    Random random = {seed};
    std::vector<Block> live;
    int failures = 0;
    for (int op = 1; op <= operations; op++) {
        const size_t choice = random.Below(100);
        if (live.empty() || (choice < 45 && live.size() < 1500)) {
            const size_t size = RandomSize(random);
            Block block = {static_cast<uint8_t *>(MV_ALLOC(size)), size, random.Next()};
            if (block.User == nullptr || GetAllocSize(block.User) != (size == 0 ? 1 : size)) {
                failures++;
                continue;
            }
            Fill(block);
            live.push_back(block);
        } else if (choice < 70) {
            Block &block = live[random.Below(live.size())];
            if (!Intact(block, block.Size)) failures++;
            const size_t size = RandomSize(random) + 1;
            uint8_t *moved = static_cast<uint8_t *>(MV_REALLOC(block.User, size));
            if (moved == nullptr) {
                failures++;
                continue;
            }
            block.User = moved;
            if (!Intact(block, size < block.Size ? size : block.Size)) failures++;
            block.Size = size;
            block.Seed = random.Next();
            Fill(block);
        } else {
            const size_t index = random.Below(live.size());
            if (!Intact(live[index], live[index].Size)) failures++;
            MV_FREE(live[index].User);
            live[index] = live.back();
            live.pop_back();
        }
        if (checkEvery > 0 && op % checkEvery == 0 && CheckMemory() != 0) failures++;
    }
    for (const Block &block : live) {
        if (!Intact(block, block.Size)) failures++;
        MV_FREE(block.User);
    }
    return failures;
}

struct ThreadJob {
    uint32_t Seed;
    int Failures;
};

DWORD WINAPI ThreadBody(void *parameter) {
    ThreadJob *job = static_cast<ThreadJob *>(parameter);
    job->Failures = RunOperations(job->Seed, 12000, 0);
    return 0;
}

} // namespace

TEST(MemoryStress, MixedRandomOperationsKeepEveryBlockAndTheHeapsIntact) {
    const long long total = MemoryTotalAllocSize();
    const int count = MemoryAllocCount();
    EXPECT_EQ(RunOperations(20240611u, 30000, 500), 0);
    EXPECT_EQ(CheckMemory(), 0);
    EXPECT_EQ(MemoryTotalAllocSize(), total);
    EXPECT_EQ(MemoryAllocCount(), count);
}

TEST(MemoryStress, ThreeThreadsAtOnce) {
    const long long total = MemoryTotalAllocSize();
    ThreadJob jobs[3] = {{11u, -1}, {222u, -1}, {3333u, -1}};
    HANDLE threads[3];
    for (int i = 0; i < 3; i++) {
        threads[i] = CreateThread(nullptr, 0, ThreadBody, &jobs[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // The check walks every heap under every heap's lock while the threads work.
    while (WaitForMultipleObjects(3, threads, TRUE, 20) == WAIT_TIMEOUT) EXPECT_EQ(CheckMemory(), 0);
    for (int i = 0; i < 3; i++) {
        CloseHandle(threads[i]);
        EXPECT_EQ(jobs[i].Failures, 0) << i;
    }
    EXPECT_EQ(CheckMemory(), 0);
    EXPECT_EQ(MemoryTotalAllocSize(), total);
}
