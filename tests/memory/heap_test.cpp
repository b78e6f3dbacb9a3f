// The TLSF heap on its own: the first chunk, giving chunks back, merging, reallocation in place
// and by move, re-stamping, the separate-info layout, and the size classes.
#include <vector>

#include "mvheap.h"
#include "testing.h"

using namespace Morva;

namespace {

// Distance from a block's tag to its user memory at default alignment. It depends on the pointer
// size because the tag holds pointers.
constexpr size_t UserOffset = sizeof(void *) == 8 ? 144 : 96;

// The tests share one static heap, set up afresh for each. A test frees its blocks itself, and the
// error check at the end walks the heap once more for damage.
class HeapTest : public ::testing::Test {
protected:
    // 0x400000 is 4 MB, the automatic chunk size. A larger request needs a chunk of its own.
    void SetUp() override { InitializeHeap(&TestHeap, 0x400000); }
    void TearDown() override {
        // Must come before the heap is terminated, while there are still structures to check.
        EXPECT_EQ(HeapErrorCheck(&TestHeap), 0);
        TerminateHeap(&TestHeap);
    }
    uint8_t *Alloc(size_t size, int line = 1) {
        MemTag *tag = AllocHeapMemory(&TestHeap, size, 0, "heap_test.cpp", line);
        return tag != nullptr ? tag->UserAddress : nullptr;
    }
    // The four bytes before the user memory hold the distance back to the tag, which may grow with
    // alignment. For a default block on 64-bit they hold 144. The argument must be a live block,
    // or the word means nothing.
    static MemTag *TagOf(const uint8_t *user) {
        uint32_t offset;
        memcpy(&offset, user - 4, 4);
        return reinterpret_cast<MemTag *>(const_cast<uint8_t *>(user) - offset);
    }
    // The ID is split over two fields: high part 1 and low part 2 give 65538.
    static int IdOf(const MemTag *tag) { return (tag->IDHigh << 16) | tag->IDLow; }

    static Heap TestHeap;
};

Heap HeapTest::TestHeap;

} // namespace

TEST_F(HeapTest, FirstOneByteAllocationObtainsOneChunkAndPlacesTheUserMemory) {
    uint8_t *user = Alloc(1, 77);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(TestHeap.HeapMemCount, 1);
    EXPECT_EQ(TestHeap.FirstHeapMem->Size, 0x500020u);   // 16 + 1 MB + 4 MB + 16, rounded to 16
    const MemTag *tag = TagOf(user);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tag) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % 16, 0u);
    EXPECT_EQ(static_cast<size_t>(user - reinterpret_cast<const uint8_t *>(tag)), UserOffset);
    EXPECT_EQ(memcmp(tag->MagicID, "MMEM", 4), 0);
    EXPECT_STREQ(tag->Name, "heap_test.cpp");
    EXPECT_EQ(tag->Line, 77);
    // The size asked for is kept as it was, while the block itself is larger by its tag and
    // rounding.
    EXPECT_EQ(tag->UserSize, 1u);
    EXPECT_EQ(GetHeapAllocSize(user), 1u);
    // The rest of the chunk was split off behind the block as one free tag with the next ID.
    ASSERT_NE(tag->Next, nullptr);
    EXPECT_STREQ(tag->Next->Name, "Free");
    EXPECT_EQ(IdOf(tag->Next), IdOf(tag) + 1);
    EXPECT_EQ(TestHeap.UseTagNum, 1);
    EXPECT_EQ(TestHeap.FreeTagNum, 1);
    // Both totals count whole blocks with their tags, so together they cover the chunk's tag area
    // and no byte goes missing.
    EXPECT_EQ(TestHeap.TotalUseSize + TestHeap.TotalFreeSize, TestHeap.FirstHeapMem->FirstTagSize);
    FreeHeapMemory(user);
}

TEST_F(HeapTest, LongFileNamesKeepTheirLastSeventeenCharacters) {
    MemTag *tag = AllocHeapMemory(&TestHeap, 8, 0, "main/windows/mvgraphicsd3d11.cpp", 0x3FFFF);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->Name, "graphicsd3d11.cpp");
    // The number needs 18 bits. The flags supply 3 for bits 16 and 17, and Line supplies 0xFFFF.
    EXPECT_EQ(tag->Line | ((tag->Flags & MemTagFlag_LineHigh) << 16), 0x3FFFF);
    // A null name and a negative line are accepted and stored as "NoName" and 0.
    MemTag *unnamed = AllocHeapMemory(&TestHeap, 8, 0, nullptr, -5);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->Name, "NoName");
    EXPECT_EQ(unnamed->Line, 0);
    FreeHeapMemory(tag->UserAddress);
    FreeHeapMemory(unnamed->UserAddress);
}

TEST_F(HeapTest, FreeingTheOnlyBlockGivesTheChunkBack) {
    uint8_t *user = Alloc(100);
    ASSERT_EQ(TestHeap.HeapMemCount, 1);
    FreeHeapMemory(user);
    EXPECT_EQ(TestHeap.HeapMemCount, 0);
    // The free tag lies inside the chunk, so it has to leave the lists and the level bits before
    // the memory goes. A bit left set would lead the next search to a tag that no longer exists.
    EXPECT_EQ(TestHeap.FreeTagNum, 0);
    EXPECT_EQ(TestHeap.TotalFreeSize, 0u);
    EXPECT_EQ(TestHeap.FirstTag, nullptr);
    EXPECT_EQ(TestHeap.FirstLevelBits, 0u);
    user = Alloc(100);
    EXPECT_EQ(TestHeap.HeapMemCount, 1);
    FreeHeapMemory(user);
}

TEST_F(HeapTest, FreedNeighboursMergeIntoOneFreeTag) {
    // Blocks a, b, c, d in a row (d keeps the chunk); the frees of each row leave one free tag
    // that starts at a and covers the listed blocks.
    struct Case {
        std::vector<int> Frees;
        std::vector<int> Covered;
    };
    const Case cases[] = {
        {{0, 1}, {0, 1}},
        {{1, 0}, {0, 1}},
        {{0, 2, 1}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        uint8_t *blocks[4];
        size_t sizes[4];
        // Each round starts on an empty heap, so the four blocks lie side by side in a new chunk.
        for (int i = 0; i < 4; i++) {
            blocks[i] = Alloc(200);
            // Noted before the frees, because merging changes the size in the tag.
            sizes[i] = TagOf(blocks[i])->Size;
        }
        MemTag *first = TagOf(blocks[0]);
        // In the last case blocks 0 and 2 are first two separate holes, and freeing 1 has to join
        // it on both sides at once.
        for (int index : c.Frees) FreeHeapMemory(blocks[index]);
        size_t covered = 0;
        for (int index : c.Covered) covered += sizes[index];
        EXPECT_EQ(first->Size, covered);
        EXPECT_FALSE(first->Flags & MemTagFlag_InUse);
        // The first block not covered is the next tag: with two blocks covered that is c, with
        // three it is d. A wrong link here would break the walk through the chunk.
        EXPECT_EQ(first->Next, TagOf(blocks[c.Covered.size()]));
        EXPECT_EQ(TestHeap.FreeTagNum, 2);   // the merged one and the rest of the chunk
        EXPECT_EQ(HeapErrorCheck(&TestHeap), 0);
        // Freeing the rest lets the chunk go, which the next round relies on.
        for (size_t i = c.Covered.size(); i < 4; i++) FreeHeapMemory(blocks[i]);
        EXPECT_EQ(TestHeap.HeapMemCount, 0);
    }
}

TEST_F(HeapTest, ReallocationStaysInPlaceWhenThereIsRoomAndMovesOtherwise) {
    uint8_t *first = Alloc(100);
    uint8_t *second = Alloc(100);
    // The two patterns run in opposite directions, so content copied from the wrong block would be
    // noticed.
    for (int i = 0; i < 100; i++) first[i] = static_cast<uint8_t>(i), second[i] = static_cast<uint8_t>(200 - i);
    // The second block has the free rest of the chunk behind it: it grows and shrinks in place.
    EXPECT_EQ(ReallocHeapMemory(second, 120, "grow", 2), second);
    EXPECT_EQ(GetHeapAllocSize(second), 120u);
    EXPECT_EQ(ReallocHeapMemory(second, 40, "shrink", 3), second);
    EXPECT_EQ(ReallocHeapMemory(second, 100, "back", 4), second);
    // The first block has a used neighbour: growing it moves it and keeps its content.
    uint8_t *moved = static_cast<uint8_t *>(ReallocHeapMemory(first, 10000, "move", 5));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, first);
    // Only the old 100 bytes are carried over. The rest of the 10000 holds nothing defined.
    for (int i = 0; i < 100; i++) ASSERT_EQ(moved[i], i);
    // Only 40 bytes are compared, because shrinking to 40 gave up the others and growing back does
    // not restore them.
    for (int i = 0; i < 40; i++) ASSERT_EQ(second[i], 200 - i);
    EXPECT_STREQ(TagOf(moved)->Name, "move");
    EXPECT_EQ(ReallocHeapMemory(moved, 0, "zero", 6), nullptr);   // size 0 leaves the block alone
    EXPECT_EQ(GetHeapAllocSize(moved), 10000u);
    FreeHeapMemory(moved);
    FreeHeapMemory(second);
}

TEST_F(HeapTest, SameSizeReallocationKeepsThePointerAndStampsANewId) {
    uint8_t *user = Alloc(64, 10);
    const int before = IdOf(TagOf(user));
    EXPECT_EQ(ReallocHeapMemory(user, 64, "again.cpp", 11), user);
    // The tag describes the latest request even when nothing moves, so the name, the line and the
    // ID all change.
    EXPECT_GT(IdOf(TagOf(user)), before);
    EXPECT_STREQ(TagOf(user)->Name, "again.cpp");
    EXPECT_EQ(TagOf(user)->Line, 11);
    FreeHeapMemory(user);
}

TEST_F(HeapTest, AlignedAllocationsAndLargeBlocksGrowTheHeap) {
    std::vector<uint8_t *> blocks;
    for (size_t alignment : {16u, 32u, 64u, 256u, 4096u}) {
        MemTag *tag = AllocHeapMemory(&TestHeap, 1000, alignment, "aligned", 1);
        ASSERT_NE(tag, nullptr);
        // The alignment applies to the user memory, not to the tag before it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tag->UserAddress) % alignment, 0u) << alignment;
        blocks.push_back(tag->UserAddress);
    }
    // Bigger than the automatic chunk size: a chunk of its own.
    uint8_t *big = Alloc(9 << 20);
    ASSERT_NE(big, nullptr);
    // Writes every byte of the 9 MB, so a block shorter than promised would damage its
    // surroundings and fail the error check.
    memset(big, 0x5C, 9 << 20);
    EXPECT_EQ(TestHeap.HeapMemCount, 2);
    EXPECT_EQ(HeapErrorCheck(&TestHeap), 0);
    FreeHeapMemory(big);
    // The first chunk stays, because the aligned blocks still live in it.
    EXPECT_EQ(TestHeap.HeapMemCount, 1);
    for (uint8_t *user : blocks) FreeHeapMemory(user);
    EXPECT_EQ(AllocHeapMemory(&TestHeap, 0, 0, "zero", 1), nullptr);
    // Adding the tag and rounding to this size would wrap round to a small number, so it has to be
    // refused instead of giving a tiny block.
    EXPECT_EQ(AllocHeapMemory(&TestHeap, SIZE_MAX - 8, 0, "huge", 1), nullptr);
}

TEST_F(HeapTest, UsedListFollowsAddressOrder) {
    uint8_t *blocks[6];
    for (uint8_t *&user : blocks) user = Alloc(300);
    FreeHeapMemory(blocks[1]);
    FreeHeapMemory(blocks[3]);
    blocks[1] = Alloc(300);   // refills the lower hole
    blocks[3] = Alloc(300);
    const MemTag *previous = nullptr;
    int count = 0;
    for (const MemTag *tag = TestHeap.FirstUseTag; tag != nullptr; tag = tag->ListNext, count++) {
        // The refilled blocks were allocated last but lie in the middle. A list that merely added
        // new blocks at one end would fail here.
        if (previous != nullptr) {
            EXPECT_LT(previous, tag);
        }
        previous = tag;
    }
    EXPECT_EQ(count, 6);
    for (uint8_t *user : blocks) FreeHeapMemory(user);
}

// The tags and chunk records live in arrays the caller supplies, so both must outlast the heap,
// and their lengths limit how many there can be.
TEST(HeapSeparateInfo, TagsInTheirOwnArrayServeTheSameOperations) {
    static Heap heap;
    static MemTag tags[64];
    static HeapMemInfo infos[4];
    InitializeHeap(&heap, 0x200000);
    // Called before the first allocation, while no tag has been placed inside a chunk yet.
    ASSERT_EQ(SetHeapSeparateInfo(&heap, tags, 64, infos, 4), 0);
    std::vector<uint8_t *> blocks;
    for (int i = 0; i < 20; i++) {
        MemTag *tag = AllocHeapMemory(&heap, 50 + i * 30, 0, "separate", i);
        ASSERT_NE(tag, nullptr);
        EXPECT_GE(tag, &tags[0]);
        EXPECT_LT(tag, &tags[64]);
        memset(tag->UserAddress, i, 50 + i * 30);
        blocks.push_back(tag->UserAddress);
    }
    // Frees every other block, which leaves holes between used neighbours.
    for (int i = 0; i < 20; i += 2) FreeHeapMemory(blocks[i]);
    uint8_t *grown = static_cast<uint8_t *>(ReallocHeapMemory(blocks[1], 5000, "separate", 99));
    ASSERT_NE(grown, nullptr);
    // Block 1 was filled with 50 + 1 * 30 = 80 bytes of value 1. The returned pointer is used, so
    // the content must survive whether or not the block moved.
    for (int i = 0; i < 80; i++) ASSERT_EQ(grown[i], 1);
    blocks[1] = grown;
    EXPECT_EQ(HeapErrorCheck(&heap), 0);
    for (int i = 1; i < 20; i += 2) FreeHeapMemory(blocks[i]);
    EXPECT_EQ(heap.HeapMemCount, 0);
    // Merged and freed tags must go back to the array. A count above zero would mean that entries
    // are lost for good.
    EXPECT_EQ(heap.SepTagArrayUseNum, 0);
    EXPECT_EQ(heap.SepHeapMemArrayUseNum, 0);
    TerminateHeap(&heap);
}

TEST(HeapIndex, BitScansAndSizeClasses) {
    const struct {
        uint32_t Value;
        int Highest, Lowest;
    } scans[] = {{0, -1, -1}, {1, 0, 0}, {0x80000000u, 31, 31}, {0x00F0F000u, 23, 12}, {0xFFFFFFFFu, 31, 0}};
    // Zero has no bit set and gives -1 from both scans. 0x00F0F000 has bits 12 to 15 and 20 to 23
    // set, hence 23 and 12.
    for (const auto &s : scans) {
        EXPECT_EQ(HeapHighestBit(s.Value), s.Highest) << s.Value;
        EXPECT_EQ(HeapLowestBit(s.Value), s.Lowest) << s.Value;
    }
    const struct {
        size_t Size;
        int Fli, Sli;
    } classes[] = {{144, 7, 4}, {176, 7, 12}, {255, 7, 31}, {256, 8, 0}, {0x500000, 22, 8}, {0xFFFFFFFFu, 31, 31}};
    // The first index is the highest set bit, and the second is which of 32 equal steps above that
    // power the size falls in. For 176, 128 is bit 7, the steps are 4 wide, and 48 / 4 = 12. 255
    // ends in the last step, 31, and 256 starts the next level at 0.
    for (const auto &c : classes) {
        int f, s;
        HeapSizeClass(c.Size, &f, &s);
        EXPECT_EQ(f, c.Fli) << c.Size;
        EXPECT_EQ(s, c.Sli) << c.Size;
    }
}
