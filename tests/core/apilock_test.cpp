// The API lock: strict arrival order, recursion, and newcomers queueing behind waiters.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mvlib.h"
#include "testing.h"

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

TEST(ApiLock, ReleasingThreadQueuesBehindWaiters) {
    Order.clear();
    Morva::LockApi();
    std::thread waiter = QueueTaker(1, 0);
    Morva::UnlockApi();
    Morva::LockApi();   // the lock is free, but the waiter came first
    Order.push_back(2);
    Morva::UnlockApi();
    waiter.join();
    EXPECT_EQ(Order, (std::vector<int>{1, 2}));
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
