// Asynchronous loading: order and running limit of the loader threads, cancelling and waiting
// through handles, calls handed to the main thread, packed request data and the end.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "mvasyncload.h"
#include "mvhandle.h"
#include "mvmemory.h"
#include "testing.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

constexpr int TestType = 6;

std::atomic<int> Gate;            // a gate request waits while this is 0
std::atomic<int> GateStarted;
std::atomic<int> Running;
std::atomic<int> MostRunning;
std::mutex RunOrderLock;
std::vector<int> RunOrder;

struct TestArgs {
    int Tag;
    int Handle;
    int SleepMs;
};

TestArgs ArgsOf(AsyncLoadRequest *request) {
    const uint8_t *bytes;
    int size;
    UnpackRequestBlock(request->Data, &bytes, &size);
    TestArgs args;
    memcpy(&args, bytes, sizeof(args));
    return args;
}

void GateRoutine(AsyncLoadRequest *) {
    GateStarted = 1;
    while (!Gate) Sleep(1);
}

void WorkRoutine(AsyncLoadRequest *request) {
    const TestArgs args = ArgsOf(request);
    const int now = ++Running;
    for (int seen = MostRunning; now > seen && !MostRunning.compare_exchange_weak(seen, now);) {
    }
    {
        std::lock_guard<std::mutex> lock(RunOrderLock);
        RunOrder.push_back(args.Tag);
    }
    if (args.SleepMs > 0) Sleep(static_cast<DWORD>(args.SleepMs));
    --Running;
    if (args.Handle >= 0) SubHandleAsyncLoad(args.Handle);
}

AsyncLoadRequest *Queue(AsyncLoadRoutine routine, int tag, int handle = -1, int sleepMs = 0) {
    const TestArgs args = {tag, handle, sleepMs};
    AsyncLoadRequest *request = AllocAsyncLoadRequest(PackRequestData(nullptr, &args, sizeof(args)));
    PackRequestData(request->Data, &args, sizeof(args));
    request->Routine = routine;
    EXPECT_EQ(AddAsyncLoadRequest(request), 0);
    if (handle >= 0) AddHandleAsyncLoad(handle, request->Index);
    return request;
}

void WaitUntil(const std::atomic<int> &flag) {
    while (!flag) {
        ProcessMainThreadCalls();
        Sleep(1);
    }
}

class AsyncLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartFreshLog();
        Gate = 0;
        GateStarted = 0;
        Running = 0;
        MostRunning = 0;
        RunOrder.clear();
        RegisterHandleType(TestType, sizeof(HandleRecord), 64, nullptr, nullptr, L"AsyncTest");
    }
    void TearDown() override {
        Gate = 1;
        EndAsyncLoad();
        TerminateHandleType(TestType);
        AsyncLoad.MaxRunningLoadThreads = 0;
        StartFreshLog();
    }
    static void Start(int limit) {
        AsyncLoad.MaxRunningLoadThreads = limit;
        ASSERT_EQ(InitializeAsyncLoad(GetCurrentThreadId()), 0);
        ASSERT_EQ(StartAsyncLoadThreads(4), 0);
    }
};

} // namespace

TEST_F(AsyncLoadTest, StartUpLogsAndTheLimitFollowsTheProcessors) {
    ASSERT_EQ(InitializeAsyncLoad(GetCurrentThreadId()), 0);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, L"非同期読み込み処理の初期化...成功");
    const struct {
        int Preset, Processors, Limit;
    } cases[] = {{0, 1, 1}, {0, 2, 1}, {0, 8, 7}, {50, 4, 32}, {-3, 4, 1}, {5, 1, 5}};
    for (const auto &c : cases) {
        AsyncLoad.MaxRunningLoadThreads = c.Preset;
        ASSERT_EQ(StartAsyncLoadThreads(c.Processors), 0);
        EXPECT_EQ(AsyncLoad.MaxRunningLoadThreads, c.Limit) << c.Preset << " " << c.Processors;
        for (const AsyncLoadThreadSlot &slot : AsyncLoad.Threads) EXPECT_NE(slot.Thread, nullptr);
        EndAsyncLoad();
        for (const AsyncLoadThreadSlot &slot : AsyncLoad.Threads) EXPECT_EQ(slot.Thread, nullptr);
        InitializeAsyncLoad(GetCurrentThreadId());
    }
}

TEST_F(AsyncLoadTest, OldestRequestRunsFirstAndTheHigherSlotWinsATie) {
    Start(1);
    Queue(GateRoutine, 0);
    WaitUntil(GateStarted);
    // With the only running thread held by the gate, the queued requests get chosen times.
    const int times[] = {100, 50, 50, 10, 200};
    for (int i = 0; i < 5; i++) Queue(WorkRoutine, i + 1)->Time = times[i];
    EXPECT_EQ(AsyncLoad.RunningCount, 1);
    Gate = 1;
    WaitAllAsyncLoads();
    EXPECT_EQ(RunOrder, (std::vector<int>{4, 3, 2, 1, 5}));
    EXPECT_EQ(MostRunning, 1);
    EXPECT_EQ(AsyncLoad.QueuedCount, 0);
    EXPECT_EQ(AsyncLoad.HighWater, 0);
}

// Each waits (up to a second) for a second routine to run beside it, then works a little longer:
// with a limit of 2 two run at once, and a third would have the time to join them.
void PairRoutine(AsyncLoadRequest *request) {
    const int now = ++Running;
    for (int seen = MostRunning; now > seen && !MostRunning.compare_exchange_weak(seen, now);) {
    }
    for (int i = 0; i < 1000 && MostRunning < 2; i++) Sleep(1);
    Sleep(15);
    {
        std::lock_guard<std::mutex> lock(RunOrderLock);
        RunOrder.push_back(ArgsOf(request).Tag);
    }
    --Running;
}

TEST_F(AsyncLoadTest, NoMoreThreadsRunThanTheLimit) {
    Start(2);
    for (int i = 0; i < 8; i++) Queue(PairRoutine, i);
    WaitAllAsyncLoads();
    EXPECT_EQ(RunOrder.size(), 8u);
    EXPECT_EQ(MostRunning, 2);
}

TEST_F(AsyncLoadTest, DeletingAHandleCancelsItsWaitingRequestOrWaitsForTheRunningOne) {
    Start(1);
    Queue(GateRoutine, 0);
    WaitUntil(GateStarted);
    const int waiting = CreateHandle(TestType, 0, -1);
    Queue(WorkRoutine, 1, waiting);
    EXPECT_EQ(IsHandleAsyncLoading(waiting), 1);
    EXPECT_EQ(DeleteHandle(waiting), 0);   // not started: cancelled at once
    EXPECT_EQ(GetHandleRecord(waiting), nullptr);
    EXPECT_EQ(AsyncLoad.QueuedCount, 1);   // only the gate
    Gate = 1;
    WaitAllAsyncLoads();
    EXPECT_TRUE(RunOrder.empty());

    const int running = CreateHandle(TestType, 0, -1);
    Queue(WorkRoutine, 2, running, 30);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(RunOrderLock);
            if (!RunOrder.empty()) break;
        }
        Sleep(1);
    }
    EXPECT_EQ(DeleteHandle(running), 0);   // waits until the routine is done with the record
    EXPECT_EQ(Running, 0);
    EXPECT_EQ(GetHandleRecord(running), nullptr);
    EXPECT_EQ(DeleteAsyncLoadRequest(12345, 0), -1);
}

TEST_F(AsyncLoadTest, DeleteWhenLoadedAndWaitingForAHandle) {
    Start(1);
    const int later = CreateHandle(TestType, 0, -1);
    Queue(WorkRoutine, 1, later, 20);
    GetHandleRecord(later)->DeleteWhenLoaded = 1;
    const int waited = CreateHandle(TestType, 0, -1);
    Queue(WorkRoutine, 2, waited, 20);
    EXPECT_EQ(WaitHandleAsyncLoad(waited), 0);
    EXPECT_EQ(IsHandleAsyncLoading(waited), 0);
    EXPECT_NE(GetHandleRecord(waited), nullptr);
    WaitAllAsyncLoads();
    EXPECT_EQ(GetHandleRecord(later), nullptr);   // deleted as its load finished
    // A record counting a load that nothing will finish does not make the wait hang.
    const int orphan = CreateHandle(TestType, 1, -1);
    EXPECT_EQ(WaitHandleAsyncLoad(orphan), 0);
    EXPECT_EQ(DeleteHandle(orphan), 0);
}

namespace {

struct ProbeCall {
    MainThreadCall Header;
    DWORD RanOn;
    int Value;
};

std::atomic<int> CallResult;
std::atomic<int> CallDone;
std::atomic<int> ProbeDone;
ProbeCall *Pending;

int RecordThread(MainThreadCall *call) {
    ProbeCall *probe = reinterpret_cast<ProbeCall *>(call);
    probe->RanOn = GetCurrentThreadId();
    return probe->Value * 2;
}

void AskMainThread(AsyncLoadRequest *) {
    ProbeCall call = {};
    call.Header.Routine = RecordThread;
    call.Value = 21;
    Pending = &call;
    CallResult = CallOnMainThread(&call.Header);
    Pending = nullptr;
    EXPECT_EQ(call.RanOn, AsyncLoad.MainThreadId);
    CallDone = 1;
}

// A second loader thread may run while the first waits for the main thread; pumping from it
// does nothing.
void PumpFromLoader(AsyncLoadRequest *) {
    while (Pending == nullptr) Sleep(1);
    for (int i = 0; i < 20; i++) {
        ProcessMainThreadCalls();
        Sleep(1);
    }
    EXPECT_EQ(Pending->RanOn, 0u);
    ProbeDone = 1;
}

DWORD WINAPI CallFromPlainThread(void *result) {
    ProbeCall call = {};
    call.Header.Routine = RecordThread;
    *static_cast<int *>(result) = CallOnMainThread(&call.Header);
    return 0;
}

} // namespace

TEST_F(AsyncLoadTest, MainThreadCallsRunInsideThePumpAndOnlyForLoaderThreads) {
    Start(1);
    CallResult = 0;
    CallDone = 0;
    ProbeDone = 0;
    Queue(AskMainThread, 1);
    Queue(PumpFromLoader, 2)->Time = AsyncLoad.Requests[0]->Time + 1;
    while (!ProbeDone) Sleep(1);   // no pumping yet: the call stays queued
    EXPECT_EQ(AsyncLoad.CallCount, 1);
    WaitUntil(CallDone);
    EXPECT_EQ(CallResult, 42);
    EXPECT_EQ(AsyncLoad.CallCount, 0);
    WaitAllAsyncLoads();

    StartFreshLog();
    ProbeCall call = {};
    call.Header.Routine = RecordThread;
    EXPECT_EQ(CallOnMainThread(&call.Header), -1);   // the main thread itself
    int plainResult = 0;
    HANDLE plain = CreateThread(nullptr, 0, CallFromPlainThread, &plainResult, 0, nullptr);
    WaitForSingleObject(plain, INFINITE);
    CloseHandle(plain);
    EXPECT_EQ(plainResult, -1);
    EXPECT_EQ(call.RanOn, 0u);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const LogLine &line : lines) EXPECT_EQ(line.Text, L"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
}

// The gate opens only once the end has set the exit flag, so the three queued requests can never
// start: they are dropped and their memory freed.
TEST_F(AsyncLoadTest, EndDropsRequestsThatNeverRan) {
    Start(1);
    Queue(GateRoutine, 0);
    WaitUntil(GateStarted);
    const int blocks = MemoryAllocCount();
    for (int i = 0; i < 3; i++) Queue(WorkRoutine, i + 1);
    EXPECT_EQ(MemoryAllocCount(), blocks + 3);
    std::thread opener([] {
        while (!AsyncLoad.ExitFlag) Sleep(1);
        Gate = 1;
    });
    EndAsyncLoad();
    opener.join();
    EXPECT_TRUE(RunOrder.empty());
    EXPECT_EQ(MemoryAllocCount(), blocks - 1);   // the three and the gate's own request
    EXPECT_EQ(AsyncLoad.Initialized, 0);
    EXPECT_EQ(AsyncLoad.QueuedCount, 0);
    for (const AsyncLoadThreadSlot &slot : AsyncLoad.Threads) EXPECT_EQ(slot.Thread, nullptr);
    AsyncLoadRequest *late = AllocAsyncLoadRequest(0);
    EXPECT_EQ(AddAsyncLoadRequest(late), -1);   // not running any more
    MV_FREE(late);
}

// A load that fails deletes the handle it was filling from its own routine, on the loader thread.
namespace {

std::atomic<int> FailedLoadDone;

void FailingLoad(AsyncLoadRequest *request) {
    EXPECT_EQ(DeleteHandle(ArgsOf(request).Handle), 0);
    FailedLoadDone = 1;
}

} // namespace

TEST_F(AsyncLoadTest, AFailingLoadDeletesTheHandleItFills) {
    if (IsChild(L"failing-load")) {
        Start(1);
        Queue(GateRoutine, 0);
        WaitUntil(GateStarted);   // the handle names its request before the routine runs
        const int handle = CreateHandle(TestType, 0, -1);
        Queue(FailingLoad, 1, handle);
        Gate = 1;
        WaitUntil(FailedLoadDone);
        WaitAllAsyncLoads();
        ExitProcess(GetHandleRecord(handle) == nullptr && !HasFailure() ? 0 : 1);
    }
    EXPECT_EQ(RunSelfAsChild("AsyncLoadTest.AFailingLoadDeletesTheHandleItFills", L"failing-load", 20000), 0ul);
}

// A load routine that waits for a handle which a later request fills: at the running limit of one
// thread, the waiting thread has to let that request run.
namespace {

std::atomic<int> WaitedFor;

void WaitForOtherLoad(AsyncLoadRequest *request) {
    const int other = ArgsOf(request).Tag;
    EXPECT_EQ(WaitHandleAsyncLoad(other), 0);
    WaitedFor = IsHandleAsyncLoading(other) == 0 ? 1 : 2;
}

void FinishOtherLoad(AsyncLoadRequest *request) { SubHandleAsyncLoad(ArgsOf(request).Tag); }

} // namespace

TEST_F(AsyncLoadTest, ALoadWaitingForAnotherLetsItRun) {
    if (IsChild(L"waiting-load")) {
        Start(1);
        Queue(GateRoutine, 0);
        WaitUntil(GateStarted);   // both requests are queued before either runs
        const int other = CreateHandle(TestType, 1, -1);   // one pending load, its request not named
        Queue(WaitForOtherLoad, other)->Time = 100;
        Queue(FinishOtherLoad, other)->Time = 200;
        Gate = 1;
        WaitUntil(WaitedFor);
        WaitAllAsyncLoads();
        ExitProcess(WaitedFor == 1 && !HasFailure() ? 0 : 1);
    }
    EXPECT_EQ(RunSelfAsChild("AsyncLoadTest.ALoadWaitingForAnotherLetsItRun", L"waiting-load", 20000), 0ul);
}

// The routine of a request may finish before its caller names the handle it filled: naming it
// then leaves nothing pending (the routine's own SubHandleAsyncLoad came first).
TEST_F(AsyncLoadTest, AHandleNamedAfterItsRequestRanIsNotLoading) {
    Start(1);
    const int handle = CreateHandle(TestType, 0, -1);
    const int slot = Queue(WorkRoutine, 1)->Index;
    WaitAllAsyncLoads();
    ASSERT_EQ(RunOrder, (std::vector<int>{1}));
    EXPECT_EQ(AddHandleAsyncLoad(handle, slot), 0);
    EXPECT_EQ(IsHandleAsyncLoading(handle), 0);
    EXPECT_EQ(GetHandleRecord(handle)->RequestId, -1);
    EXPECT_EQ(DeleteHandle(handle), 0);
}

// One request fills two handles. Deleting one cancels it, and the other forgets it as well: it is no
// longer loading, and deleting it later cannot cancel a new request that took the same slot.
TEST_F(AsyncLoadTest, CancellingARequestClearsItFromEveryHandleItFills) {
    Start(1);
    Queue(GateRoutine, 0);
    WaitUntil(GateStarted);
    const int first = CreateHandle(TestType, 0, -1);
    const int second = CreateHandle(TestType, 0, -1);
    AsyncLoadRequest *shared = Queue(WorkRoutine, 1, first);
    const int slot = shared->Index;
    ASSERT_EQ(AddHandleAsyncLoad(second, slot), 0);
    ASSERT_EQ(DeleteHandle(first), 0);
    EXPECT_EQ(IsHandleAsyncLoading(second), 0);
    EXPECT_EQ(GetHandleRecord(second)->RequestId, -1);

    const int third = CreateHandle(TestType, 0, -1);
    ASSERT_EQ(Queue(WorkRoutine, 3, third)->Index, slot);   // the freed slot is taken again
    EXPECT_EQ(DeleteHandle(second), 0);
    EXPECT_EQ(IsHandleAsyncLoading(third), 1);
    Gate = 1;
    WaitAllAsyncLoads();
    EXPECT_EQ(RunOrder, (std::vector<int>{3}));
    EXPECT_EQ(IsHandleAsyncLoading(third), 0);
}

TEST(AsyncLoadData, PackedBlocksAndStrings) {
    uint8_t buffer[64];
    const uint32_t value = 0xA1B2C3D4u;
    EXPECT_EQ(PackRequestData(nullptr, &value, 4), 6);
    EXPECT_EQ(PackRequestString(nullptr, L"ab"), 8);
    EXPECT_EQ(PackRequestString(nullptr, nullptr), 2);
    EXPECT_EQ(PackRequestData(nullptr, buffer, 0xFFFE), -1);
    int at = PackRequestData(buffer, &value, 4);
    at += PackRequestString(buffer + at, L"ab");
    at += PackRequestString(buffer + at, nullptr);
    EXPECT_EQ(at, 16);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(buffer[1], 0);
    const uint8_t *bytes;
    int size;
    const uint8_t *next = UnpackRequestBlock(buffer, &bytes, &size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(memcmp(bytes, &value, 4), 0);
    next = UnpackRequestBlock(next, &bytes, &size);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(memcmp(bytes, L"ab", 6), 0);
    next = UnpackRequestBlock(next, &bytes, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(next, buffer + 16);
}
