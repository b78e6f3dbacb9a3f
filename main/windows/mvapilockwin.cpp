// Debug critical sections and the API lock: a recursive lock handed over strictly in the order
// in which threads asked for it.
#include "mvwin.h"

namespace Morva {

// A fresh section has no recorded holder: the file name is empty, and the line and thread number
// are 0.
void InitializeDebugCriticalSection(DebugCriticalSection *section) {
    Os().InitializeCriticalSection(OsSection(section));
    section->File[0] = 0;
    section->FileSource = nullptr;
    section->Line = 0;
    section->ThreadId = 0;
}

void DeleteDebugCriticalSection(DebugCriticalSection *section) { Os().DeleteCriticalSection(OsSection(section)); }

// The record of who entered is written only after the system section has been taken, so two
// threads never write it at once.
void EnterDebugCriticalSection(DebugCriticalSection *section, const char *file, int line) {
    OsApiTable &os = Os();
    os.EnterCriticalSection(OsSection(section));
    // Pointers are compared, not text, so repeated entries from one source file skip the copy. A
    // null file clears the name, and a long one is cut to leave room for the final zero.
    if (file != section->FileSource || file == nullptr) {
        size_t n = 0;
        if (file != nullptr)
            for (; n < sizeof(section->File) - 1 && file[n] != 0; n++) section->File[n] = file[n];
        section->File[n] = 0;
        section->FileSource = file;
    }
    section->Line = line;
    // Leaving does not clear this, so it names the last thread that entered, which may already
    // have left.
    section->ThreadId = os.GetCurrentThreadId();
}

void LeaveDebugCriticalSection(DebugCriticalSection *section) { Os().LeaveCriticalSection(OsSection(section)); }

namespace {

// Also the number of events that CreateApiLock makes, one for each slot.
constexpr int ApiLockMaxWaiters = 4096;

// A ThreadId of 0 marks a free slot. The event stays with its waiter when the queue shifts.
struct ApiLockWaiter {
    DWORD ThreadId;
    HANDLE Event;
};

// LockApi and UnlockApi change the owner, depth and queue only while they hold Guard; Created is
// read atomically without it.
struct ApiLockState {
    int Created;                // 0 none, 1 being made by one thread, 2 every part exists
    DebugCriticalSection Guard;
    int Owned;
    DWORD Owner;
    int Depth;
    ApiLockWaiter Waiters[ApiLockMaxWaiters];
    int WaiterCount;
};

ApiLockState ApiLock;

bool ApiLockReady() { return __atomic_load_n(&ApiLock.Created, __ATOMIC_ACQUIRE) == 2; }

// Made by the first thread that takes the lock; threads that come meanwhile wait until every
// event and the guard exist, which the release store publishes.
void CreateApiLock() {
    OsApiTable &os = Os();
    int expected = 0;
    if (!__atomic_compare_exchange_n(&ApiLock.Created, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        while (!ApiLockReady()) os.Sleep(1);
        return;
    }
    for (ApiLockWaiter &waiter : ApiLock.Waiters) {
        waiter.ThreadId = 0;
        // Manual-reset and unsignalled at first: the waiting thread resets it itself in LockApi.
        waiter.Event = os.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ApiLock.Owner = static_cast<DWORD>(-1);
    InitializeDebugCriticalSection(&ApiLock.Guard);
    __atomic_store_n(&ApiLock.Created, 2, __ATOMIC_RELEASE);
}

// Call it with Guard held; -1 means that the thread is not queued.
int QueuePosition(DWORD thread) {
    for (int i = 0; i < ApiLock.WaiterCount; i++)
        if (ApiLock.Waiters[i].ThreadId == thread) return i;
    return -1;
}

// Removes the head of the queue; its event moves to the last occupied slot.
void RemoveQueueHead() {
    const HANDLE headEvent = ApiLock.Waiters[0].Event;
    const int last = ApiLock.WaiterCount - 1;
    // Threads A, B, C with events 0, 1, 2 become B, C with events 1, 2, and event 0 goes to the
    // freed slot 2. Blocked threads thus keep the event they wait on, and no handle is lost. The
    // queue must not be empty.
    for (int i = 0; i < last; i++) ApiLock.Waiters[i] = ApiLock.Waiters[i + 1];
    ApiLock.Waiters[last].ThreadId = 0;
    ApiLock.Waiters[last].Event = headEvent;
    ApiLock.WaiterCount--;
}

} // namespace

// Each pass of the loop decides under Guard whether the caller may take the lock, and otherwise
// queues it and sleeps. It returns only when the caller owns the lock; each call needs its own
// UnlockApi.
int LockApi() {
    OsApiTable &os = Os();
    if (!ApiLockReady()) CreateApiLock();
    const DWORD thread = os.GetCurrentThreadId();
    for (;;) {
        ScopedLock guard(&ApiLock.Guard);
        bool take = false;
        // A free lock with a queue goes to the head alone, so a newcomer cannot slip in between
        // UnlockApi and the waking of the head.
        if (!ApiLock.Owned) {
            if (ApiLock.WaiterCount == 0) {
                take = true;
            } else if (ApiLock.Waiters[0].ThreadId == thread) {
                RemoveQueueHead();
                take = true;
            }
        } else if (ApiLock.Owner == thread) {
            take = true;
        }
        if (take) {
            ApiLock.Depth++;
            ApiLock.Owner = thread;
            ApiLock.Owned = 1;
            return 0;
        }

        // Wait in the queue. A thread woken while still queued keeps its place.
        int slot = QueuePosition(thread);
        if (slot < 0) {
            if (ApiLock.WaiterCount >= ApiLockMaxWaiters) {
                // Guard has to be let go before sleeping, or the owner could not unlock. A thread
                // turned away here holds no place in the order yet.
                guard.Release();
                os.Sleep(1);
                continue;
            }
            slot = ApiLock.WaiterCount++;
            ApiLock.Waiters[slot].ThreadId = thread;
        }
        // The handle is read under Guard because the slot number may be out of date as soon as the
        // queue moves.
        const HANDLE event = ApiLock.Waiters[slot].Event;
        guard.Release();
        os.WaitForSingleObject(event, INFINITE);
        // The reset comes before the state is examined again, so a signal given after that check
        // still ends the next wait.
        os.ResetEvent(event);
    }
}

// Fails with -1 when the lock does not exist or the caller does not own it.
int UnlockApi() {
    OsApiTable &os = Os();
    if (!ApiLockReady()) return -1;
    ScopedLock guard(&ApiLock.Guard);
    if (!ApiLock.Owned || ApiLock.Owner != os.GetCurrentThreadId() || ApiLock.Depth <= 0) return -1;
    bool wake = false;
    if (ApiLock.Depth == 1) {
        ApiLock.Owned = 0;
        ApiLock.Owner = static_cast<DWORD>(-1);
        // Only the outermost unlock wakes a waiter: at depth 3, the first two calls merely count
        // down.
        wake = ApiLock.WaiterCount > 0;
    }
    ApiLock.Depth--;
    const HANDLE headEvent = wake ? ApiLock.Waiters[0].Event : nullptr;
    guard.Release();
    // The head is only woken, not made owner; it takes the lock itself in LockApi. Signalling
    // after Guard is released keeps it from blocking on Guard at once.
    if (wake) {
        os.SetEvent(headEvent);
        os.Sleep(0);
    }
    return 0;
}

int ApiLockQueueLength() {
    if (!ApiLockReady()) return 0;
    ScopedLock guard(&ApiLock.Guard);
    return ApiLock.WaiterCount;
}

// Refuses with -1 while the lock is owned or awaited. Created returns to 0 last, after which
// LockApi can build everything anew.
int DestroyApiLock() {
    if (!ApiLockReady()) return 0;
    if (ApiLock.Owned || ApiLock.WaiterCount > 0) return -1;
    OsApiTable &os = Os();
    for (ApiLockWaiter &waiter : ApiLock.Waiters) {
        if (waiter.Event != nullptr) os.CloseHandle(waiter.Event);
        waiter.Event = nullptr;
        waiter.ThreadId = 0;
    }
    DeleteDebugCriticalSection(&ApiLock.Guard);
    __atomic_store_n(&ApiLock.Created, 0, __ATOMIC_RELEASE);
    return 0;
}

} // namespace Morva
