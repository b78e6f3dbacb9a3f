// Asynchronous loading. Requests wait in a table; at most A.MaxRunningLoadThreads of the 32
// loader threads run at once and each takes the oldest waiting request (the higher slot among
// equal times). Work that must happen on the main thread is queued to it and run by the message
// pump within about 3 ms per pass while the asking loader thread sleeps.
#include "mvasyncload.h"
#include "mvsystem.h"

namespace Morva {

AsyncLoadState AsyncLoad;
namespace {

AsyncLoadState &A = AsyncLoad;

int Now() { return LogClock(); }

// Call under the lock; a thread outside the pool gets -1. The Thread test matters because
// StopLoadThreads clears only Thread, and the ThreadId left in the slot could by then belong to
// some other thread.
int SlotOfCurrentThread() {
    const uint32_t id = AsyncLoadCurrentThreadId();
    for (int i = 0; i < AsyncLoadThreadCount; i++)
        if (A.Threads[i].Thread != nullptr && A.Threads[i].ThreadId == id) return i;
    return -1;
}

// Which threads WakeLoadThread may resume: within the running limit, or one more (a thread that
// gives its place away while it waits); any thread, or only one that has a request.
constexpr int WithinLimit = 0, OnePastLimit = 1;
constexpr bool AnyThread = false, BusyThreadOnly = true;

// Resumes one suspended thread when fewer than the limit (+ extra) run: first a thread whose
// main-thread call is done, the one with the oldest request; otherwise (unless busyOnly) the
// thread suspended longest. Under the lock.
void WakeLoadThread(int extra, bool busyOnly) {
    if (A.RunningCount >= A.MaxRunningLoadThreads + extra) return;
    int chosen = -1;
    for (int i = 0; i < AsyncLoadThreadCount; i++) {
        const AsyncLoadThreadSlot &slot = A.Threads[i];
        if (slot.Thread == nullptr || slot.Ended || !slot.Suspended || slot.WaitingForMain || !slot.Busy) continue;
        if (chosen < 0 || slot.Current->Time < A.Threads[chosen].Current->Time) chosen = i;
    }
    if (chosen < 0 && !busyOnly) {
        for (int i = 0; i < AsyncLoadThreadCount; i++) {
            const AsyncLoadThreadSlot &slot = A.Threads[i];
            if (slot.Thread == nullptr || slot.Ended || !slot.Suspended || slot.WaitingForMain) continue;
            if (chosen < 0 || slot.SuspendTime < A.Threads[chosen].SuspendTime) chosen = i;
        }
    }
    if (chosen < 0) return;
    A.Threads[chosen].Suspended = 0;
    A.RunningCount++;
    AsyncLoadResumeThread(chosen);
}

// The oldest waiting request; among equal times the one in the higher slot.
AsyncLoadRequest *OldestWaitingRequest() {
    AsyncLoadRequest *oldest = nullptr;
    for (int i = 0; i < A.HighWater; i++) {
        AsyncLoadRequest *request = A.Requests[i];
        // Claimed requests have Started set too, so they are passed over although their slot is
        // still taken.
        if (request != nullptr && !request->Started && (oldest == nullptr || request->Time <= oldest->Time)) oldest = request;
    }
    return oldest;
}

// Marks the calling loader thread suspended; the caller leaves the lock and parks.
void MarkSuspended(AsyncLoadThreadSlot &slot) {
    slot.Suspended = 1;
    slot.SuspendTime = Now();
    A.RunningCount--;
}

// Sets the exit flag and runs the main-thread work until every thread has left, then closes them.
void EndLoadThreads() {
    A.ExitFlag = 1;
    for (int i = 0; i < AsyncLoadThreadCount; i++) {
        AsyncLoadThreadSlot &slot = A.Threads[i];
        if (slot.Thread == nullptr) continue;
        while (!slot.Ended) {
            ProcessMainThreadCalls();
            {
                ScopedLock lock(&A.Lock);
                if (A.RunningCount == 0) WakeLoadThread(WithinLimit, AnyThread);
            }
            AsyncLoadSleep(1);
        }
        AsyncLoadCloseThread(i);
        slot.Thread = nullptr;
    }
    A.ExitFlag = 0;
    A.ThreadsStarted = 0;
    A.RunningCount = 0;
}

int WriteLength(uint8_t *dest, int length) {
    // Tested before dest, so a measuring pass with a null destination fails on an oversized block
    // just as the writing pass would, and nothing is written.
    if (length > 0xFFFF) return -1;
    if (dest != nullptr) {
        const uint16_t value = static_cast<uint16_t>(length);
        memcpy(dest, &value, 2);
    }
    return length;
}

} // namespace

int InitializeAsyncLoad(uint32_t mainThreadId) {
    // A repeated call changes nothing: the first main thread id stays and the lock is not set up
    // again while in use.
    if (A.Initialized) return 0;
    LogText(L"非同期読み込み処理の初期化...");
    A.MainThreadId = mainThreadId;
    InitializeDebugCriticalSection(&A.Lock);
    A.Initialized = 1;
    LogText(L"成功\n");
    return 0;
}

int StartAsyncLoadThreads(int logicalProcessors) {
    if (!A.Initialized) return -1;
    ScopedLock lock(&A.Lock);
    if (A.ThreadsStarted) return 0;
    if (A.MaxRunningLoadThreads == 0) {
        A.MaxRunningLoadThreads = logicalProcessors - 1 < 1 ? 1 : logicalProcessors - 1;
    } else if (A.MaxRunningLoadThreads < 1) {
        A.MaxRunningLoadThreads = 1;
    } else if (A.MaxRunningLoadThreads > AsyncLoadThreadCount) {
        A.MaxRunningLoadThreads = AsyncLoadThreadCount;
    }
    memset(static_cast<void *>(A.Threads), 0, sizeof(A.Threads));   // all bytes 0 is 0 for the atomics too
    A.RunningCount = 0;
    A.ExitFlag = 0;
    A.ThreadsStarted = 1;
    for (int i = 0; i < AsyncLoadThreadCount; i++) {
        AsyncLoadThreadSlot &slot = A.Threads[i];
        slot.Entry = LoaderThreadMain;
        slot.Suspended = 1;   // the thread waits to be woken before it does anything
        slot.SuspendTime = Now();
        if (AsyncLoadCreateThread(i, &slot.Thread, &slot.ThreadId) != 0) {
            slot.Thread = nullptr;
            lock.Release();
            EndLoadThreads();
            return -1;
        }
    }
    lock.Release();
    AsyncLoadSleep(16);
    return 0;
}

// The packed arguments start at Data, so the block is the header up to Data plus dataSize; a
// negative size counts as 0. Fills is given no start value anywhere else, so the memory must
// arrive zeroed. Index -1 marks a request that is not in the table.
AsyncLoadRequest *AllocAsyncLoadRequest(int dataSize) {
    const size_t size = AsyncLoadRequestHeaderBytes + static_cast<size_t>(dataSize < 0 ? 0 : dataSize);
    AsyncLoadRequest *request = static_cast<AsyncLoadRequest *>(MV_CALLOC(size));
    if (request == nullptr) {
        LogFormat(L"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました", static_cast<int>(size));
        return nullptr;
    }
    request->Index = -1;
    return request;
}

int AddAsyncLoadRequest(AsyncLoadRequest *request) {
    if (!A.Initialized || request == nullptr) return -1;
    ScopedLock lock(&A.Lock);
    if (A.QueuedCount >= AsyncLoadMaxRequests) {
        lock.Release();
        LogFormat(L"非同期読み込みデータの数が許容量を越えました終了します");
        return -1;
    }
    int slot = A.HighWater;
    if (slot >= AsyncLoadMaxRequests) {
        slot = 0;
        while (A.Requests[slot] != nullptr) slot++;
    }
    request->Index = slot;
    request->Started = 0;
    request->Time = Now();
    if (++A.LastSerial == 0) A.LastSerial = 1;
    request->Serial = A.LastSerial;
    A.Requests[slot] = request;
    if (slot == A.HighWater) A.HighWater++;
    A.QueuedCount++;
    WakeLoadThread(WithinLimit, AnyThread);
    return 0;
}

int DeleteAsyncLoadRequest(int index, int cancel) {
    if (!A.Initialized || index < 0 || index >= AsyncLoadMaxRequests) return -1;
    ScopedLock lock(&A.Lock);
    AsyncLoadRequest *request = A.Requests[index];
    if (request == nullptr) return -1;
    if (cancel && request->Started) return -2;
    A.QueuedCount--;
    A.Requests[index] = nullptr;
    if (index == A.HighWater - 1)
        while (A.HighWater > 0 && A.Requests[A.HighWater - 1] == nullptr) A.HighWater--;
    MV_FREE(request);
    return 0;
}

// The request in the slot when it is the one with that serial number; under the lock.
AsyncLoadRequest *RequestAt(int index, uint32_t serial) {
    if (index < 0 || index >= AsyncLoadMaxRequests) return nullptr;
    AsyncLoadRequest *request = A.Requests[index];
    return request != nullptr && request->Serial == serial ? request : nullptr;
}

int ClaimAsyncLoadRequest(int index, uint32_t serial, int *fills) {
    if (!A.Initialized) return -1;
    ScopedLock lock(&A.Lock);
    AsyncLoadRequest *request = RequestAt(index, serial);
    if (request == nullptr) return -1;
    if (request->Started) return -2;
    request->Started = 1;
    if (fills != nullptr) *fills = request->Fills;
    return 0;
}

uint32_t NoteAsyncLoadFill(int index) {
    if (!A.Initialized || index < 0 || index >= AsyncLoadMaxRequests) return 0;
    ScopedLock lock(&A.Lock);
    AsyncLoadRequest *request = A.Requests[index];
    if (request == nullptr) return 0;
    request->Fills++;
    return request->Serial;
}

int AsyncLoadRequestExists(int index, uint32_t serial) {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    return RequestAt(index, serial) != nullptr ? 1 : 0;
}

int AsyncLoadRequestRunsHere(int index, uint32_t serial) {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    const int slot = SlotOfCurrentThread();
    return slot >= 0 && A.Threads[slot].Current != nullptr && A.Threads[slot].Current == RequestAt(index, serial) ? 1 : 0;
}

int AsyncLoadQueuedElsewhere() {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    const int slot = SlotOfCurrentThread();
    return A.QueuedCount - (slot >= 0 && A.Threads[slot].Current != nullptr ? 1 : 0);
}

int BeginLoaderWait() {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    if (SlotOfCurrentThread() < 0) return 0;
    A.RunningCount--;
    WakeLoadThread(WithinLimit, AnyThread);
    return 1;
}

void EndLoaderWait(int gaveUp) {
    if (!gaveUp || !A.Initialized) return;
    ScopedLock lock(&A.Lock);
    A.RunningCount++;
}

void LoaderThreadMain(int index) {
    AsyncLoadThreadSlot &slot = A.Threads[index];
    AsyncLoadParkThread(index);
    ScopedLock lock(&A.Lock);
    while (!A.ExitFlag) {
        AsyncLoadRequest *request = OldestWaitingRequest();
        if (request != nullptr) {
            request->Started = 1;
            slot.Busy = 1;
            slot.Current = request;
            lock.Release();
            if (request->Routine != nullptr) request->Routine(request);
            lock.Take(&A.Lock);
            DeleteAsyncLoadRequest(request->Index, 0);
            slot.Busy = 0;
            slot.Current = nullptr;
            continue;
        }
        // Every queued request has a thread: only a thread whose main-thread call is done may
        // take this thread's place (waking an idle one would only make it suspend again).
        if (A.QueuedCount > 0) WakeLoadThread(OnePastLimit, BusyThreadOnly);
        MarkSuspended(slot);
        lock.Release();
        AsyncLoadParkThread(index);
        lock.Take(&A.Lock);
    }
    slot.Ended = 1;
    A.RunningCount--;
}

int CallOnMainThread(MainThreadCall *call) {
    if (!A.Initialized) {
        LogFormat(L"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
        return -1;
    }
    ScopedLock lock(&A.Lock);
    if (A.CallCount >= AsyncLoadMaxCalls) {
        lock.Release();
        LogFormat(L"非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します");
        return -1;
    }
    const int index = SlotOfCurrentThread();
    if (index < 0) {
        lock.Release();
        LogFormat(L"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました");
        return -1;
    }
    AsyncLoadThreadSlot &slot = A.Threads[index];
    call->Result = 0;
    call->Slot = index;
    A.Calls[A.CallCount++] = call;
    slot.WaitingForMain = 1;
    WakeLoadThread(OnePastLimit, AnyThread);   // another thread may run while this one waits
    MarkSuspended(slot);
    lock.Release();
    AsyncLoadParkThread(index);
    return call->Result;
}

int ProcessMainThreadCalls() {
    if (!A.Initialized || AsyncLoadCurrentThreadId() != A.MainThreadId) return 0;
    ScopedLock lock(&A.Lock);
    if (A.RunningCalls) return 0;   // a call's own routine pumping again
    A.RunningCalls = 1;
    const int start = Now();
    int ran = 0;
    // The routines run outside the lock: they may take other locks (handles, memory) that
    // loader threads hold while they wait for this one.
    while (ran < A.CallCount && Now() - start < 3) {
        MainThreadCall *call = A.Calls[ran];
        lock.Release();
        const int result = call->Routine(call);
        lock.Take(&A.Lock);
        call->Result = result;
        A.Threads[call->Slot].WaitingForMain = 0;
        ran++;
        WakeLoadThread(WithinLimit, AnyThread);
    }
    if (ran > 0) {
        memmove(A.Calls, A.Calls + ran, sizeof(A.Calls[0]) * static_cast<size_t>(A.CallCount - ran));
        A.CallCount -= ran;
    }
    int limit = A.MaxRunningLoadThreads == 1 ? 1 : A.MaxRunningLoadThreads - 1;
    if (limit > A.QueuedCount) limit = A.QueuedCount;
    for (int missing = limit - A.RunningCount; missing > 0 && A.QueuedCount > 0; missing--)
        WakeLoadThread(WithinLimit, AnyThread);
    A.RunningCalls = 0;
    return 0;
}

int WaitAllAsyncLoads() {
    if (!A.Initialized) return 0;
    while (AsyncLoadQueuedCount() > 0 && A.ThreadsStarted) {
        ProcessMainThreadCalls();
        AsyncLoadSleep(SystemInfo.LogicalProcessorCount > 1 ? 0 : 2);
    }
    return 0;
}

int EndAsyncLoad() {
    if (!A.Initialized) return 0;
    EndLoadThreads();
    // Requests that never ran are dropped with the threads.
    {
        ScopedLock lock(&A.Lock);
        for (int i = 0; i < A.HighWater; i++) {
            MV_FREE(A.Requests[i]);
            A.Requests[i] = nullptr;
        }
        A.HighWater = 0;
        A.QueuedCount = 0;
        A.CallCount = 0;
    }
    DeleteDebugCriticalSection(&A.Lock);
    A.Initialized = 0;
    return 0;
}

int AsyncLoadQueuedCount() {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    return A.QueuedCount;
}

int IsAsyncLoadThread() {
    if (!A.Initialized) return 0;
    ScopedLock lock(&A.Lock);
    return SlotOfCurrentThread() >= 0;
}

// A block of 5 bytes is stored with length 7 and returns 7. The largest size that fits is 65533;
// beyond it nothing is written.
int PackRequestData(uint8_t *dest, const void *block, int size) {
    if (size < 0 || WriteLength(dest, size + 2) < 0) return -1;
    if (dest != nullptr && size > 0) memcpy(dest + 2, block, static_cast<size_t>(size));
    return size + 2;
}

int PackRequestString(uint8_t *dest, const wchar_t *text) {
    // A null string becomes a bare length of 2, while an empty one still carries its terminating
    // zero, so the two stay distinct after unpacking.
    if (text == nullptr) return WriteLength(dest, 2);
    size_t chars = 0;
    while (text[chars] != 0) chars++;
    // Keeps the byte count well inside an int; WriteLength sets the real limit, which with 2-byte
    // characters is 32765 plus the terminator.
    if (chars > 0x8000) return -1;
    const int bytes = static_cast<int>((chars + 1) * sizeof(wchar_t));
    if (WriteLength(dest, bytes + 2) < 0) return -1;
    if (dest != nullptr) memcpy(dest + 2, text, static_cast<size_t>(bytes));
    return bytes + 2;
}

// A length below 2 is read as an empty block of 2 bytes, so a walk over blocks moves forward at
// each step. For an empty block *bytes is not null but points at whatever follows; size 0 is the
// sign to test.
const uint8_t *UnpackRequestBlock(const uint8_t *at, const uint8_t **bytes, int *size) {
    uint16_t length;
    memcpy(&length, at, 2);
    if (bytes != nullptr) *bytes = at + 2;
    if (size != nullptr) *size = length >= 2 ? length - 2 : 0;
    return at + (length >= 2 ? length : 2);
}

} // namespace Morva
