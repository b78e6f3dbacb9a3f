// The API lock: strict arrival order, recursion, and newcomers queueing behind waiters.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mvlib.h"
#include "testing.h"

using namespace MorvaTest;

namespace {

std::vector<int> Order;   // written only while the lock is held

void WaitForQueueLength(int length) {
    for (int i = 0; i < 5000 && Morva::ApiLockQueueLength() != length; i++) Sleep(1);
    ASSERT_EQ(Morva::ApiLockQueueLength(), length);
}

// Starts a thread that takes the lock, records its id and releases it; returns once it is queued.
std::thread QueueTaker(int id, int queuedBefore) {
    std::thread taker([id] {
        Morva::LockApi();
        Order.push_back(id);
        Morva::UnlockApi();
    });
    WaitForQueueLength(queuedBefore + 1);
    return taker;
}

} // namespace

TEST(ApiLock, WaitersGetTheLockInArrivalOrder) {
    for (int round = 0; round < 5; round++) {
        Order.clear();
        ASSERT_EQ(Morva::LockApi(), 0);
        std::vector<std::thread> takers;
        for (int id = 0; id < 4; id++) takers.push_back(QueueTaker(id, id));
        Morva::UnlockApi();
        for (std::thread &t : takers) t.join();
        EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(Morva::ApiLockQueueLength(), 0);
    }
}

TEST(ApiLock, NestedLocksNeedAsManyUnlocks) {
    std::atomic<bool> taken{false};
    Morva::LockApi();
    Morva::LockApi();
    Morva::LockApi();
    std::thread other([&] {
        Morva::LockApi();
        taken = true;
        Morva::UnlockApi();
    });
    WaitForQueueLength(1);
    Morva::UnlockApi();
    Morva::UnlockApi();
    Sleep(50);
    EXPECT_FALSE(taken);
    Morva::UnlockApi();
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(Morva::UnlockApi(), -1);   // not held any more
}

// The waiter is held (suspended) while the lock is handed to it, so the releasing thread asks
// again before the waiter can run: it must queue behind the waiter, not take the free lock.
TEST(ApiLock, ReleasingThreadQueuesBehindWaiters) {
    Order.clear();
    Morva::LockApi();
    std::atomic<DWORD> waiterId{0};
    std::thread waiter([&waiterId] {
        waiterId = GetCurrentThreadId();
        Morva::LockApi();
        Order.push_back(1);
        Morva::UnlockApi();
    });
    WaitForQueueLength(1);
    HANDLE held = OpenThread(THREAD_SUSPEND_RESUME, FALSE, waiterId);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(SuspendThread(held), static_cast<DWORD>(-1));
    // Lets the waiter go once this thread stands behind it in the queue (or after two seconds,
    // when the lock wrongly let this thread through).
    std::thread release([held] {
        for (int i = 0; i < 2000 && Morva::ApiLockQueueLength() < 2; i++) Sleep(1);
        ResumeThread(held);
    });
    Morva::UnlockApi();
    Morva::LockApi();
    Order.push_back(2);
    Morva::UnlockApi();
    release.join();
    waiter.join();
    CloseHandle(held);
    EXPECT_EQ(Order, (std::vector<int>{1, 2}));
}

// Threads that use the lock for the first time all at once wait until one of them has made every
// part of it; none enters a half-made lock.
TEST(ApiLock, FirstUseFromManyThreadsAtOnce) {
    if (IsChild(L"first-use")) {
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; i++)
            threads.emplace_back([go, &done] {
                WaitForSingleObject(go, INFINITE);
                Morva::LockApi();
                done++;
                Morva::UnlockApi();
            });
        Sleep(50);
        SetEvent(go);
        for (std::thread &t : threads) t.join();
        ExitProcess(done == 8 && Morva::ApiLockQueueLength() == 0 ? 0 : 1);
    }
    EXPECT_EQ(RunSelfAsChild("ApiLock.FirstUseFromManyThreadsAtOnce", L"first-use", 20000), 0ul);
}

TEST(ApiLock, DestroyOnlyWhenUnused) {
    Morva::LockApi();
    EXPECT_EQ(Morva::DestroyApiLock(), -1);
    Morva::UnlockApi();
    EXPECT_EQ(Morva::DestroyApiLock(), 0);
    EXPECT_EQ(Morva::LockApi(), 0);   // made again on the next use
    Morva::UnlockApi();
}

TEST(DebugCriticalSection, RecordsTheLastEntry) {
    Morva::DebugCriticalSection section;
    Morva::InitializeDebugCriticalSection(&section);
    std::string longName(600, 'f');
    Morva::EnterDebugCriticalSection(&section, longName.c_str(), 77);
    EXPECT_EQ(strlen(section.File), 511u);
    EXPECT_EQ(section.Line, 77);
    EXPECT_EQ(section.ThreadId, GetCurrentThreadId());
    Morva::LeaveDebugCriticalSection(&section);
    MV_ENTER(&section);
    EXPECT_STREQ(section.File, "tests/core/apilock_test.cpp");
    Morva::LeaveDebugCriticalSection(&section);
    Morva::DeleteDebugCriticalSection(&section);
}

// The scoped lock records the code that takes it (not its own header), holds the section until
// its scope ends or it is released, and takes it again on Take.
TEST(DebugCriticalSection, ScopedLockRecordsItsTakerAndLeavesAtTheEnd) {
    Morva::DebugCriticalSection section;
    Morva::InitializeDebugCriticalSection(&section);
    const auto heldElsewhere = [&section] {
        bool held = false;
        std::thread([&] {
            held = !TryEnterCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(section.Os));
            if (!held) LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION *>(section.Os));
        }).join();
        return held;
    };
    {
        const int line = __LINE__ + 1;
        Morva::ScopedLock lock(&section);
        EXPECT_STREQ(section.File, "tests/core/apilock_test.cpp");
        EXPECT_EQ(section.Line, line);
        EXPECT_TRUE(heldElsewhere());
        lock.Release();
        EXPECT_FALSE(heldElsewhere());
        lock.Take(&section);
        EXPECT_EQ(section.Line, __LINE__ - 1);
        EXPECT_TRUE(heldElsewhere());
    }
    EXPECT_FALSE(heldElsewhere());
    Morva::DeleteDebugCriticalSection(&section);
}
