// The memory manager: the two heaps and their limit, reallocation, totals, tracing, the
// allocation dump, the leak report at library end, and the halt after misuse.
#include <windows.h>

#include <string>
#include <thread>

#include "mvchar.h"
#include "mvlog.h"
#include "mvmemory.h"
#include "testing.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

// Gives each case a fresh log and a closing heap check. The trace settings are global, so TearDown
// zeroes them even when an ASSERT has cut a case short.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { StartFreshLog(); }
    void TearDown() override {
        MemoryManager.TraceAll = 0;
        MemoryManager.TraceSize = 0;
        MemoryManager.PrintTotals = 0;
        // CheckMemory halts the process on damage, as the halt cases below show, so no later case
        // runs on a heap this one has broken.
        EXPECT_EQ(CheckMemory(), 0);
        StartFreshLog();
    }
};

bool LogHas(const std::wstring &text) { return ReadLog().find(text) != std::wstring::npos; }

} // namespace

TEST_F(MemoryTest, BlocksUpTo64KBComeFromTheSmallHeapAndStayThereWhenReallocated) {
    void *limit = MV_ALLOC(65536);
    void *above = MV_ALLOC(65537);
    void *grown = MV_ALLOC(100);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(HeapOfPointer(limit), SmallHeapOfThisThread());
    EXPECT_EQ(HeapOfPointer(above), &MemoryManager.Large.Blocks);
    grown = MV_REALLOC(grown, 100000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(HeapOfPointer(grown), SmallHeapOfThisThread());
    EXPECT_EQ(GetAllocSize(grown), 100000u);
    MV_FREE(limit);
    MV_FREE(above);
    MV_FREE(grown);
}

TEST_F(MemoryTest, ZeroSizesAndNullPointers) {
    void *one = MV_ALLOC(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(GetAllocSize(one), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 16, 0u);

    void *fresh = MV_REALLOC(nullptr, 24);   // a null pointer makes it an allocation
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetAllocSize(fresh), 24u);

    StartFreshLog();
    EXPECT_EQ(FreeMemory(nullptr), 0);
    EXPECT_FALSE(FileExists(L"Log.txt"));

    // Size 0 fails, writes the allocation dump and leaves the block allocated.
    EXPECT_EQ(MV_REALLOC(fresh, 0), nullptr);
    EXPECT_TRUE(LogHas(L"Alloc memory dump"));
    EXPECT_EQ(GetAllocSize(fresh), 24u);
    MV_FREE(fresh);
    MV_FREE(one);
}

TEST_F(MemoryTest, TotalsFollowEveryOperation) {
    const long long total = MemoryTotalAllocSize();
    const int count = MemoryAllocCount();
    void *a = MV_ALLOC(1000);
    void *b = MV_CALLOC(3000);
    EXPECT_EQ(MemoryTotalAllocSize(), total + 4000);
    EXPECT_EQ(MemoryAllocCount(), count + 2);
    a = MV_REALLOC(a, 1500);
    EXPECT_EQ(MemoryTotalAllocSize(), total + 4500);
    for (int i = 0; i < 3000; i++) ASSERT_EQ(static_cast<uint8_t *>(b)[i], 0);
    MV_FREE(a);
    MV_FREE(b);
    EXPECT_EQ(MemoryTotalAllocSize(), total);
    EXPECT_EQ(MemoryAllocCount(), count);

    void *aligned = MV_ALLOC_ALIGNED(100, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    MV_FREE(aligned);
}

TEST_F(MemoryTest, TraceAndTotalsSettingsWriteTheirLines) {
    MemoryManager.TraceSize = 4321;
    void *traced = MV_ALLOC(4321);
    void *quiet = MV_ALLOC(4322);
    MV_FREE(quiet);
    MV_FREE(traced);
    MemoryManager.TraceSize = 0;
    MemoryManager.PrintTotals = 1;
    void *counted = MV_ALLOC(8);
    MemoryManager.PrintTotals = 0;
    MV_FREE(counted);

    std::vector<LogLine> lines = ReadLogLines();
    const int alloc = FindLine(lines, L"mem alloc  \tsize:");
    ASSERT_GE(alloc, 0);
    EXPECT_NE(lines[alloc].Text.find(L"user size:      4321(     4.220kb)"), std::wstring::npos) << testing::PrintToString(lines[alloc].Text);
    const int freed = FindLine(lines, L"mem free  \tsize:", alloc + 1);
    ASSERT_GE(freed, 0);
    // The shorter text would also match a trace line of the quiet block; landing on the same line
    // again means nothing was traced in between.
    EXPECT_EQ(FindLine(lines, L"mem ", alloc + 1), freed);   // the 4322-byte block is not traced
    EXPECT_GE(FindLine(lines, L"Total size:", freed + 1), 0);
}

// A sentinel stamp, far from the clock's seconds, is what new tags carry until the pump stamps the
// heaps again; after that they carry the clock's seconds.
TEST_F(MemoryTest, NewTagsCarryTheTimeStampOfThePump) {
    void *first = MV_ALLOC(10);   // makes sure the heaps exist
    const uint16_t sentinel = static_cast<uint16_t>(HeapTimerMilliseconds() / 1000 + 30000);
    MemoryManager.TimeStamp = SmallHeapOfThisThread()->TimeStamp = MemoryManager.Large.Blocks.TimeStamp = sentinel;
    void *before = MV_ALLOC(10);
    void *largeBefore = MV_ALLOC(100000);
    StampMemoryTime();
    const uint16_t stamp = static_cast<uint16_t>(HeapTimerMilliseconds() / 1000);
    void *after = MV_ALLOC(10);
    void *largeAfter = MV_ALLOC(100000);
    const MemTag *tags[4] = {HeapFindUserTag(HeapOfPointer(before), before), HeapFindUserTag(HeapOfPointer(largeBefore), largeBefore),
                             HeapFindUserTag(HeapOfPointer(after), after), HeapFindUserTag(HeapOfPointer(largeAfter), largeAfter)};
    for (const MemTag *tag : tags) ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tags[0]->Time, sentinel);
    EXPECT_EQ(tags[1]->Time, sentinel);
    for (const MemTag *tag : {tags[2], tags[3]}) {
        EXPECT_NE(tag->Time, sentinel);
        EXPECT_LE(static_cast<uint16_t>(stamp - tag->Time), 1);
    }
    for (void *block : {first, before, largeBefore, after, largeAfter}) MV_FREE(block);
}

TEST_F(MemoryTest, DumpListsEveryLiveBlockWithItsCallSite) {
    // The expected line number is __LINE__ - 1 on the next line, so nothing, not even a comment,
    // may come between the two.
    char *block = static_cast<char *>(MV_ALLOC(20));
    const int line = __LINE__ - 1;
    memcpy(block, "\x01\x02\xAB\xCD", 4);
    DumpAllocatedMemory();
    std::vector<LogLine> lines = ReadLogLines();
    const int head = FindLine(lines, L"Alloc memory dump");
    ASSERT_GE(head, 0);
    bool found = false;
    for (size_t i = head + 1; i < lines.size(); i++) {
        const std::wstring &text = lines[i].Text;
        if (text.find(L"user size:        20(     0.020kb)") == std::wstring::npos) continue;
        // The dump shows only the tail of the source path, here y/memory_test.cpp, padded to a
        // fixed width. Renaming the file or its folder changes this text.
        EXPECT_NE(text.find(L"file:y/memory_test.cpp           line:" + std::to_wstring(line)), std::wstring::npos)
            << testing::PrintToString(text);
        EXPECT_NE(text.find(L"  data:[01 02 ab cd "), std::wstring::npos) << testing::PrintToString(text);
        EXPECT_EQ(text.back(), L']');
        found = true;
    }
    EXPECT_TRUE(found);
    MV_FREE(block);
}

// Each thread takes its small blocks from the heap of its own stripe; any other thread can size,
// grow and free such a block, and the dump, the totals and the check take in every heap.
TEST_F(MemoryTest, BlocksOfAnotherThreadsHeapAreDumpedCountedAndFreedHere) {
    const long long total = MemoryTotalAllocSize();
    const int count = MemoryAllocCount();
    void *block = nullptr;
    Heap *heap = nullptr;
    int line = 0;
    // Thread ids fall into the stripes in turn: one of a few new threads has a heap of its own.
    for (int tries = 0; tries < 16 && (heap == nullptr || heap == SmallHeapOfThisThread()); tries++) {
        MV_FREE(block);
        std::thread([&] {
            line = __LINE__, block = MV_ALLOC(24);
            heap = SmallHeapOfThisThread();
        }).join();
    }
    ASSERT_NE(heap, SmallHeapOfThisThread());
    EXPECT_EQ(HeapOfPointer(block), heap);
    EXPECT_EQ(MemoryTotalAllocSize(), total + 24);
    EXPECT_EQ(MemoryAllocCount(), count + 1);

    DumpAllocatedMemory();
    std::vector<LogLine> lines = ReadLogLines();
    const int head = FindLine(lines, L"Alloc memory dump");
    ASSERT_GE(head, 0);
    int listed = 0;
    for (size_t i = head + 1; i < lines.size(); i++)
        if (lines[i].Text.find(L"user size:        24(") != std::wstring::npos &&
            lines[i].Text.find(L"file:y/memory_test.cpp           line:" + std::to_wstring(line)) != std::wstring::npos)
            listed++;
    EXPECT_EQ(listed, 1);

    EXPECT_EQ(GetAllocSize(block), 24u);
    block = MV_REALLOC(block, 3000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapOfPointer(block), heap);
    EXPECT_EQ(MemoryTotalAllocSize(), total + 3000);
    EXPECT_EQ(CheckMemory(), 0);
    MV_FREE(block);
    EXPECT_EQ(MemoryTotalAllocSize(), total);
    EXPECT_EQ(MemoryAllocCount(), count);
}

TEST_F(MemoryTest, MemoryWorksBeforeAndAfterTheLibraryAndEndsWithTheLeakReport) {
    ASSERT_EQ(InitializeLibrary(), 0);
    void *leaked = MV_ALLOC(32);
    const int line = __LINE__ - 1;
    ASSERT_NE(leaked, nullptr);
    EndLibrary();

    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_GE(lines.size(), 5u);
    const size_t n = lines.size();
    // The report is the end of the log: its head, the one block, the totals, an empty line.
    EXPECT_EQ(lines[n - 1].Text, L"");
    EXPECT_EQ(lines[n - 2].Text, L"Total size:32(0.031kb)  Alloc num:1");
    const std::wstring &block = lines[n - 3].Text;
    EXPECT_EQ(block.compare(0, 5, L"size:"), 0) << testing::PrintToString(block);
    EXPECT_NE(block.find(L"user size:        32("), std::wstring::npos) << testing::PrintToString(block);
    EXPECT_NE(block.find(L"file:y/memory_test.cpp           line:" + std::to_wstring(line)), std::wstring::npos);
    EXPECT_EQ(lines[n - 4].Text, L"Alloc memory dump");
    EXPECT_EQ(MemoryManager.HeapsReady, 0);

    // The heaps come back on demand.
    void *again = MV_ALLOC(32);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(MemoryAllocCount(), 1);
    MV_FREE(again);
}

// ---- Out of memory ---------------------------------------------------------------------------------

namespace {

std::vector<size_t> ChunkRequests;

int RefuseChunk(void *, size_t size, void *) {
    ChunkRequests.push_back(size);
    return -1;
}

} // namespace

// The system refuses every chunk: each heap asks for its chunk size and halves the extra part down
// to 2 MB, logging each refusal, and the allocation returns null after the allocation dump. The log
// keeps working through all of it in both of its encodings (the UTF-8 one converts on the stack).
TEST_F(MemoryTest, ChunksRefusedBySystemGiveNullAfterTheDumpInBothLogEncodings) {
    const int savedNarrow = CharCodeState.NarrowCharCodeFormat;
    for (const int narrow : {932, 65001}) {
        SCOPED_TRACE(narrow);
        EndMemory();
        MV_FREE(MV_ALLOC(16));   // the heaps exist again, without a chunk
        ASSERT_EQ(SmallHeapOfThisThread()->HeapMemCount, 0);
        CharCodeState.NarrowCharCodeFormat = narrow;
        StartFreshLog();
        ChunkRequests.clear();
        SmallHeapOfThisThread()->AllocRoutine = RefuseChunk;
        MemoryManager.Large.Blocks.AllocRoutine = RefuseChunk;
        void *small = MV_ALLOC(100);
        void *large = MV_ALLOC(200000);
        SmallHeapOfThisThread()->AllocRoutine = HeapOsAllocRoutine;
        MemoryManager.Large.Blocks.AllocRoutine = HeapOsAllocRoutine;
        EXPECT_EQ(small, nullptr);
        EXPECT_EQ(large, nullptr);
        // 1 MB above the block plus 4 MB, then 2 MB; for the large heap 32 MB halved down to 2 MB.
        EXPECT_EQ(ChunkRequests, (std::vector<size_t>{0x500080, 0x300080, 0x2130D50, 0x1130D50, 0x930D50, 0x530D50, 0x330D50}));
        EXPECT_EQ(LogState.LogUtf8, narrow == 65001 ? 1 : 0);
        const std::vector<unsigned char> bytes = ReadFileBytes(L"Log.txt");
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], narrow == 65001 ? 0xEF : 0xFF);

        const std::wstring refused = L"ヒープ用メモリの確保に失敗しました";
        std::vector<std::wstring> expected;
        for (int refusals : {2, 5}) {
            for (int i = 0; i < refusals; i++) expected.push_back(refused);
            expected.insert(expected.end(), {L"", L"Alloc memory dump", L"Total size:0(0.000kb)  Alloc num:0", L""});
        }
        std::vector<std::wstring> texts;
        for (const LogLine &line : ReadLogLines()) texts.push_back(line.Text);
        EXPECT_EQ(texts, expected);

        void *again = MV_ALLOC(100);   // the system gives chunks again
        EXPECT_NE(again, nullptr);
        MV_FREE(again);
    }
    CharCodeState.NarrowCharCodeFormat = savedNarrow;
}

// ---- Misuse halts the process after its report ------------------------------------------------

namespace {

uint8_t ForeignBuffer[256];

// One misuse, run in a child process of its own because it ends the process. Role names the case
// to the child, Message is the full text of the expected log line, and DumpFollows tells whether a
// line on the tag comes after it.
struct HaltCase {
    const wchar_t *Role;
    void (*Provoke)();
    const wchar_t *Message;
    bool DumpFollows;
};

void OverrunThenFree() {
    uint8_t *user = static_cast<uint8_t *>(MV_ALLOC(32));
    const MemTag *tag = HeapFindUserTag(SmallHeapOfThisThread(), user);
    if (user + 32 != tag->AllocAddress + tag->Size - 16) return;   // no split: the guard is elsewhere
    user[32] = 0;
    MV_FREE(user);
}

void FreeTwice() {
    // A second live block keeps the chunk in the heap. Without it, freeing the other block would
    // leave the heap empty and its chunk could be released, so the stale pointer would lead to
    // unmapped memory.
    void *keep = MV_ALLOC(16);
    void *user = MV_ALLOC(40);
    MV_FREE(user);
    MV_FREE(user);
    MV_FREE(keep);
}

void ReallocFreed() {
    void *keep = MV_ALLOC(16);
    void *user = MV_ALLOC(40);
    MV_FREE(user);
    MV_REALLOC(user, 40);
    MV_FREE(keep);
}

void FreeForeign() {
    // Makes sure the heaps exist, so that the foreign pointer is the only thing wrong.
    MV_FREE(MV_ALLOC(8));
    MV_FREE(ForeignBuffer + 64);
}

void FreeInsideABlock() {
    uint8_t *user = static_cast<uint8_t *>(MV_ALLOC(64));
    memset(user, 0x11, 64);
    MV_FREE(user + 32);
}

void SizeOfFreed() {
    void *keep = MV_ALLOC(16);
    void *user = MV_ALLOC(40);
    MV_FREE(user);
    GetAllocSize(user);
    MV_FREE(keep);
}

void CheckFindsBrokenFreeGuard() {
    uint8_t *user = static_cast<uint8_t *>(MV_ALLOC(48));
    const MemTag *tag = HeapFindUserTag(SmallHeapOfThisThread(), user);
    tag->Next->Guard[3] = 0;
    CheckMemory();
}

void CheckFindsWrongFreeCount() {
    MV_ALLOC(48);
    SmallHeapOfThisThread()->FreeTagNum++;
    CheckMemory();
}

void CheckFindsAnEmptyListMarked() {
    MV_ALLOC(48);
    SmallHeapOfThisThread()->SecondLevelBits[30] |= 1;
    SmallHeapOfThisThread()->FirstLevelBits |= 1u << 30;
    CheckMemory();
}

const HaltCase HaltCases[] = {
    {L"overrun", OverrunThenFree,
     L"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", true},
    {L"double-free", FreeTwice, L"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました", true},
    {L"realloc-freed", ReallocFreed, L"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました", true},
    {L"size-freed", SizeOfFreed, L"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました", true},
    {L"foreign", FreeForeign,
     L"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています", false},
    {L"inside", FreeInsideABlock,
     L"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています", false},
    {L"check-guard", CheckFindsBrokenFreeGuard,
     L"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます", true},
    {L"check-count", CheckFindsWrongFreeCount, L"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:1  Heap->FreeTagNum:2", false},
    {L"check-list", CheckFindsAnEmptyListMarked, L"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー", false},
};

} // namespace

// Runs in two parts. In a child one role matches and its misuse should never return; in the parent
// no role matches, so the second loop starts a child for each case and reads the log it left. The
// name passed to RunSelfAsChild must stay equal to this test's name, or the child would not get
// here.
TEST(MemoryHalt, MisuseIsReportedAndHaltsTheProcess) {
    for (const HaltCase &c : HaltCases) {
        if (!IsChild(c.Role)) continue;
        StartFreshLog();
        c.Provoke();
        ADD_FAILURE() << "still running";
        return;
    }
    for (const HaltCase &c : HaltCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Role)));
        StartFreshLog();
        EXPECT_EQ(RunSelfAsChild("MemoryHalt.MisuseIsReportedAndHaltsTheProcess", c.Role), HeapErrorExitCode);
        std::vector<LogLine> lines = ReadLogLines();
        const int at = FindLine(lines, c.Message);
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines[at].Text, c.Message);
        // Nothing follows but the tag's dump line where one is at fault.
        ASSERT_EQ(static_cast<int>(lines.size()), at + (c.DumpFollows ? 2 : 1));
        if (c.DumpFollows) {
            EXPECT_EQ(lines[at + 1].Text.compare(0, 5, L"size:"), 0) << testing::PrintToString(lines[at + 1].Text);
        }
    }
    StartFreshLog();
}
