// Asynchronous loading: the request table, the pool of 32 loader threads with its running
// limit, and the queue of calls that loader threads hand to the main thread.
#ifndef MVASYNCLOAD_H
#define MVASYNCLOAD_H

#include "mvlib.h"

#include <stddef.h>

namespace Morva {

struct AsyncLoadRequest;
typedef void (*AsyncLoadRoutine)(AsyncLoadRequest *request);

struct AsyncLoadRequest {
    int32_t Index;              // slot in the request table; the request id kept on handles
    int32_t Started;            // taken by a loader thread (or claimed by a cancel)
    int32_t Time;               // millisecond clock when queued, -1 without the timer
    int32_t Fills;              // handles that named it through AddHandleAsyncLoad
    uint32_t Serial;            // set when queued, never 0: tells it from later requests in its slot
    AsyncLoadRoutine Routine;   // runs on a loader thread
    alignas(sizeof(void *)) uint8_t Data[1];   // packed arguments
};

constexpr size_t AsyncLoadRequestHeaderBytes = offsetof(AsyncLoadRequest, Data);

// Handed from a loader thread to the main thread; the call's own arguments follow the header
// in the caller's record.
struct MainThreadCall {
    int (*Routine)(MainThreadCall *call);
    int Slot;                   // the loader thread, filled in by CallOnMainThread
    int32_t Result;
};

struct AsyncLoadThreadSlot {
    void (*Entry)(int slot);
    void *Thread;
    uint32_t ThreadId;
    void *Waker;                // the platform's wake-up of a suspended thread
    std::atomic<int> Ended;     // set by the thread as it leaves
    int Busy;
    int WaitingForMain;
    int Suspended;
    int SuspendTime;
    AsyncLoadRequest *Current;
};

constexpr int AsyncLoadMaxRequests = 32768;
constexpr int AsyncLoadMaxCalls = 32768;
constexpr int AsyncLoadThreadCount = 32;

struct AsyncLoadState {
    int Initialized;
    DebugCriticalSection Lock;
    uint32_t MainThreadId;
    AsyncLoadRequest *Requests[AsyncLoadMaxRequests];
    int HighWater;              // every used slot is below it
    int QueuedCount;
    AsyncLoadThreadSlot Threads[AsyncLoadThreadCount];
    int ThreadsStarted;
    int RunningCount;           // threads not suspended
    std::atomic<int> ExitFlag;  // the threads are to leave
    MainThreadCall *Calls[AsyncLoadMaxCalls];
    int CallCount;
    int RunningCalls;           // the main thread is inside ProcessMainThreadCalls
    uint32_t LastSerial;        // of the last request queued
    // Setting: loader threads allowed to run at once (1..32); 0 = logical processors - 1, at least 1.
    int MaxRunningLoadThreads;
};

extern AsyncLoadState AsyncLoad;

// Start-up (the lock and the main thread's id; the threads come later), the threads' start with
// the running limit, the main thread's share of the work, and the end (waits for every thread).
int InitializeAsyncLoad(uint32_t mainThreadId);
int StartAsyncLoadThreads(int logicalProcessors);
int ProcessMainThreadCalls();
int WaitAllAsyncLoads();
int EndAsyncLoad();

AsyncLoadRequest *AllocAsyncLoadRequest(int dataSize);
int AddAsyncLoadRequest(AsyncLoadRequest *request);
// 0 removed (and freed); -1 no such request; -2 cancel asked for a request that has started.
int DeleteAsyncLoadRequest(int index, int cancel);
// A handle names its request by the slot index and the serial number, so that a later request in
// the same slot is never taken for it.
// Claims a request that has not started, so that it never runs, without freeing it yet: its slot
// stays taken while the handles it was to fill are cleared (then DeleteAsyncLoadRequest(index, 0)
// frees it). 0 with the number of handles that named it in *fills; -1 none; -2 started.
int ClaimAsyncLoadRequest(int index, uint32_t serial, int *fills);
// Counts one more handle filled by the request in the slot (AddHandleAsyncLoad); its serial number,
// or 0 when no request is in the slot any more (it has run).
uint32_t NoteAsyncLoadFill(int index);
// 1 when the request is in the table (queued, running or claimed).
int AsyncLoadRequestExists(int index, uint32_t serial);
// 1 when the calling thread is the loader thread running that request.
int AsyncLoadRequestRunsHere(int index, uint32_t serial);
// Queued requests other than the one the calling thread runs: those that something else may finish.
int AsyncLoadQueuedElsewhere();
// A loader thread that waits for another load gives its running place to another loader thread
// meanwhile (else, at the running limit, the load it waits for could never start). Begin returns
// 1 when the calling thread is a loader thread; End takes that result.
int BeginLoaderWait();
void EndLoaderWait(int gaveUp);
int CallOnMainThread(MainThreadCall *call);
// Runs body (returning int) on the main thread when fromLoader is set, the calling loader thread
// waiting for it, else here; the body's result (-1 when the main thread could not be asked).
template <typename Body> int RunOnMainThread(int fromLoader, Body &body) {
    if (!fromLoader) return body();
    struct Call {
        MainThreadCall Head;
        Body *Target;
    } call;
    call.Head.Routine = [](MainThreadCall *head) { return (*reinterpret_cast<Call *>(head)->Target)(); };
    call.Target = &body;
    return CallOnMainThread(&call.Head);
}
int AsyncLoadQueuedCount();
int IsAsyncLoadThread();

// Packed data: blocks of a 16-bit length (counting its own 2 bytes) and the bytes. With a null
// destination only the size is returned; -1 when a block does not fit the 16-bit length.
int PackRequestData(uint8_t *dest, const void *block, int size);
int PackRequestString(uint8_t *dest, const wchar_t *text);
// Reads the block at `at`: its bytes and their count; returns the next block.
const uint8_t *UnpackRequestBlock(const uint8_t *at, const uint8_t **bytes, int *size);

// The loader body run by every thread of the pool.
void LoaderThreadMain(int slot);

// Platform side (main/windows/mvasyncloadwin.cpp). A thread "suspends" by waiting on its own
// semaphore; a resume that comes before the wait is kept, so no wake-up is lost.
int AsyncLoadCreateThread(int slot, void **thread, uint32_t *threadId);
void AsyncLoadParkThread(int slot);
void AsyncLoadResumeThread(int slot);
void AsyncLoadCloseThread(int slot);
uint32_t AsyncLoadCurrentThreadId();
void AsyncLoadSleep(int milliseconds);

} // namespace Morva

#endif
