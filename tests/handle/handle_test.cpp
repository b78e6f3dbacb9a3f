// The handle manager: handle values, check values and their wrap, slot choice, the full
// table, stale values, filters, term routines, deletion flags and record reallocation.
#include <vector>

#include "mvhandle.h"
#include "mvmemory.h"
#include "testing.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

// The one type these tests register. Types 2 and 3 appear below just as mismatches that lookups
// must refuse.
constexpr int TestType = 1;

// Header has to stay the first member: the manager hands out HandleRecord pointers, and the tests
// cast them straight to TestRecord.
struct TestRecord {
    HandleRecord Header;
    int Value;
};

int InitCalls;
// The resting value -1 matches none of the values 0 to 9 stored by the test that registers
// KeepMarked, so records are deleted normally until a test changes it.
int KeepValue = -1;   // the term routine keeps records holding this value

int CountInit(HandleRecord *) {
    InitCalls++;
    return 0;
}

// A nonzero result makes DeleteHandle and DeleteAllHandles leave the record alive, while
// TerminateHandleType removes it regardless.
int KeepMarked(HandleRecord *record) { return reinterpret_cast<TestRecord *>(record)->Value == KeepValue ? 1 : 0; }

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests check the exact number of log lines or that Log.txt is absent, so output from an
        // earlier test must not remain.
        StartFreshLog();
        InitCalls = 0;
        KeepValue = -1;
    }
    void TearDown() override {
        // Some tests terminate the type themselves, and a second termination would return -1.
        if (HandleTables[TestType].Registered) TerminateHandleType(TestType);
        // The counter survives termination, so without this reset the first handle's check value
        // would depend on which tests ran before.
        HandleTables[TestType].CheckCounter = 0;
        StartFreshLog();
    }
    // ASSERT_EQ needs a void function, and a failure leaves just this helper: the calling test
    // carries on.
    static void Register(int maxCount, HandleTermRoutine term = nullptr) {
        ASSERT_EQ(RegisterHandleType(TestType, sizeof(TestRecord), maxCount, CountInit, term, L"Test"), 0);
    }
    static TestRecord *Record(int handle) { return reinterpret_cast<TestRecord *>(GetHandleRecord(handle)); }
    static int Index(int handle) { return handle & HandleIndexMask; }
    static int Check(int handle) { return (handle & HandleCheckMask) >> HandleCheckShift; }
};

} // namespace

TEST_F(HandleTest, FirstHandleAndItsRecord) {
    Register(16);
    const int handle = CreateHandle(TestType, 0, -1);
    // Type 1 sits at bit 26 (0x04000000), check value 1 at bit 16 (0x00010000), and slot index 0
    // fills the low bits.
    EXPECT_EQ(handle, 0x04010000);
    TestRecord *record = Record(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Header.Handle, handle);
    EXPECT_EQ(record->Header.Check, 1);
    EXPECT_EQ(record->Header.RecordSize, static_cast<int>(sizeof(TestRecord)));
    EXPECT_EQ(record->Header.RequestId, -1);
    EXPECT_EQ(IsHandleAsyncLoading(handle), 0);
    EXPECT_EQ(InitCalls, 1);
    EXPECT_EQ(HandleRecordOf(handle, TestType), &record->Header);
    EXPECT_EQ(HandleRecordOf(handle, TestType + 1), nullptr);
    EXPECT_EQ(RegisterHandleType(TestType, sizeof(TestRecord), 16, nullptr, nullptr, L"Again"), -1);
    const int loading = CreateHandle(TestType, 1, -1);
    EXPECT_EQ(IsHandleAsyncLoading(loading), 1);
    // Creating with 1 as the second argument starts the record as loading; a single decrement
    // brings it back to 0.
    EXPECT_EQ(SubHandleAsyncLoad(loading), 0);
    EXPECT_EQ(IsHandleAsyncLoading(loading), 0);
}

TEST_F(HandleTest, CheckValuesWrapAndContinueAcrossRegistrations) {
    Register(4);
    int handle = -1;
    // Each handle is deleted before the next is created, so four slots are enough for 1023
    // creations.
    for (int n = 1; n <= 1023; n++) {
        handle = CreateHandle(TestType, 0, -1);
        if (n == 1022) {
            EXPECT_EQ(Check(handle), 1022);
        }
        ASSERT_EQ(DeleteHandle(handle), 0);
    }
    // The counter goes from 1022 straight to 0, so creation 1023 gets check value 0 and the next
    // one gets 1.
    EXPECT_EQ(Check(handle), 0);
    const int kept = CreateHandle(TestType, 0, -1);
    EXPECT_EQ(Check(kept), 1);
    TerminateHandleType(TestType);
    EXPECT_EQ(HandleTables[TestType].CheckCounter, 1);
    Register(4);
    const int next = CreateHandle(TestType, 0, -1);
    EXPECT_EQ(Check(next), 2);
    EXPECT_EQ(GetHandleRecord(kept), nullptr);   // same slot, older check value
}

TEST_F(HandleTest, FullTableIsLoggedAndRefused) {
    Register(3);
    for (int i = 0; i < 3; i++) EXPECT_GE(CreateHandle(TestType, 0, -1), 0);
    EXPECT_EQ(CreateHandle(TestType, 0, -1), -1);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, L"Testハンドルの数が限界数( 3 )に達していて新たなハンドルを作成できません");
}

TEST_F(HandleTest, SlotChoiceAfterTheTopIsReached) {
    Register(8);
    int handles[8];
    for (int i = 0; i < 8; i++) {
        handles[i] = CreateHandle(TestType, 0, -1);
        EXPECT_EQ(Index(handles[i]), i);
    }
    // Slots 5, 6 and 7 stay in use. With the top slot taken, new handles go just below the lowest
    // used one: 4, then 3, 2 and 1.
    for (int i = 0; i < 5; i++) DeleteHandle(handles[i]);
    EXPECT_EQ(HandleTables[TestType].LowestIndex, 5);
    EXPECT_EQ(HandleTables[TestType].HighestIndex, 7);
    EXPECT_EQ(Index(CreateHandle(TestType, 0, -1)), 4);   // below the lowest
    EXPECT_EQ(Index(CreateHandle(TestType, 0, -1)), 3);
    EXPECT_EQ(Index(CreateHandle(TestType, 0, -1)), 2);
    EXPECT_EQ(Index(CreateHandle(TestType, 0, -1)), 1);
    EXPECT_EQ(Index(CreateHandle(TestType, 0, -1)), 0);   // the first free slot
    DeleteHandle(handles[7]);
    EXPECT_EQ(HandleTables[TestType].HighestIndex, 6);
    // A wanted handle takes its own slot and check value when the slot is free.
    const int wanted = (77 << HandleCheckShift) | (TestType << HandleTypeShift) | 7;
    EXPECT_EQ(CreateHandle(TestType, 0, wanted), wanted);
    // Eight creations plus five refills advanced the counter. The wanted handle brought its own
    // check value, 77, and left it alone.
    EXPECT_EQ(HandleTables[TestType].CheckCounter, 8 + 5);
}

TEST_F(HandleTest, StaleAndForgedValuesAreRejectedEverywhere) {
    Register(4);
    const int stale = CreateHandle(TestType, 0, -1);
    DeleteHandle(stale);
    const int live = CreateHandle(TestType, 0, -1);
    // Both handles must share a slot, so that the check value is what tells the stale one apart.
    ASSERT_EQ(Index(live), Index(stale));
    int flag = 0;
    // In order: an old check value, a negative value, the sign bit set, a different type, an index
    // past the four slots, and an index in range whose slot is empty.
    const int invalid[] = {stale, -1, static_cast<int>(static_cast<unsigned int>(live) | 0x80000000u), (live & ~HandleTypeMask) | (3 << HandleTypeShift), (live & ~HandleIndexMask) | 4,
                           (live & ~HandleIndexMask) | 1};
    for (int handle : invalid) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(GetHandleRecord(handle), nullptr);
        EXPECT_EQ(DeleteHandle(handle), -1);
        EXPECT_EQ(SetHandleDeletionFlag(handle, &flag), -1);
        EXPECT_EQ(ReallocHandleRecord(handle, 100), -1);
        EXPECT_EQ(IsHandleAsyncLoading(handle), -1);
        EXPECT_EQ(AddHandleAsyncLoad(handle, 0), -1);
        EXPECT_EQ(SubHandleAsyncLoad(handle), -1);
        EXPECT_EQ(WaitHandleAsyncLoad(handle), -1);
    }
    EXPECT_NE(GetHandleRecord(live), nullptr);
    EXPECT_FALSE(FileExists(L"Log.txt"));   // no line for invalid handles
}

TEST_F(HandleTest, DeleteAllWithAFilterAndTermRoutinesThatKeep) {
    Register(32, KeepMarked);
    std::vector<int> handles;
    for (int i = 0; i < 10; i++) {
        handles.push_back(CreateHandle(TestType, 0, -1));
        Record(handles.back())->Value = i;
    }
    // The filter returns 0 for records to delete, so 0, 3, 6 and 9 go and the other six stay.
    EXPECT_EQ(DeleteAllHandles(TestType, [](HandleRecord *record) { return reinterpret_cast<TestRecord *>(record)->Value % 3; }), 0);
    for (int i = 0; i < 10; i++) EXPECT_EQ(GetHandleRecord(handles[i]) != nullptr, i % 3 != 0) << i;

    KeepValue = 4;
    // The call reports success even though the term routine kept the record.
    EXPECT_EQ(DeleteHandle(handles[4]), 0);
    EXPECT_NE(GetHandleRecord(handles[4]), nullptr);
    EXPECT_EQ(DeleteAllHandles(TestType, nullptr), 0);   // returns although one record stays
    EXPECT_EQ(HandleTables[TestType].Count, 1);
    EXPECT_NE(GetHandleRecord(handles[4]), nullptr);
    // Taken just before termination, so the difference covers what that call frees.
    const int count = MemoryAllocCount();
    EXPECT_EQ(TerminateHandleType(TestType), 0);   // ends that one too
    EXPECT_EQ(MemoryAllocCount(), count - 2);   // its record and the slot array
    EXPECT_EQ(TerminateHandleType(TestType), -1);
}

TEST_F(HandleTest, DeletionFlagsAndTheLiveList) {
    Register(8);
    int flags[3] = {0, 0, 0};
    int handles[3];
    for (int i = 0; i < 3; i++) {
        handles[i] = CreateHandle(TestType, 0, -1);
        EXPECT_EQ(SetHandleDeletionFlag(handles[i], &flags[i]), 0);
    }
    DeleteHandle(handles[1]);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], -1);
    // A record that grows keeps its place in the list and its data.
    Record(handles[0])->Value = 1234;
    // Growing may move the record, so the test fetches its pointer again through Record instead of
    // holding one across the call.
    ASSERT_EQ(ReallocHandleRecord(handles[0], 4000), 0);
    EXPECT_EQ(Record(handles[0])->Value, 1234);
    EXPECT_EQ(Record(handles[0])->Header.RecordSize, 4000);
    std::vector<int> order;
    const HandleTable &table = HandleTables[TestType];
    for (const HandleListNode *node = table.ListStart.Next; node != &table.ListEnd; node = node->Next) {
        // The list node must point at the reallocated record, which this check would expose if the
        // back pointer were left behind.
        EXPECT_EQ(node->Record->Handle, node->Handle);
        order.push_back(node->Handle);
    }
    EXPECT_EQ(order, (std::vector<int>{handles[0], handles[2]}));
    // Termination writes -1 through the registered pointers, so it has to happen while the local
    // flags array still exists, not later in TearDown.
    TerminateHandleType(TestType);
    EXPECT_EQ(flags[0], -1);
    EXPECT_EQ(flags[2], -1);
}
