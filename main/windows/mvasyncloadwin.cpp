// Loader threads on Windows: each waits on a semaphore of its own while it is suspended.
#include "mvwin.h"
#include "../mvasyncload.h"

namespace Morva {

namespace {

// Each slot's semaphore.
HANDLE &WakerOf(int slot) { return AsyncLoad.Threads[slot].Waker; }

// The slot number travels inside the pointer argument. The slot's Entry must be set before the
// thread is created, since the thread may run at once.
DWORD WINAPI LoaderThreadProc(void *parameter) {
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
    AsyncLoad.Threads[slot].Entry(slot);
    return 0;
}

} // namespace

int AsyncLoadCreateThread(int slot, void **thread, uint32_t *threadId) {
    OsApiTable &os = Os();
    // The count starts at 0, so the first park blocks. The semaphore exists before the thread
    // does, because the thread may park immediately.
    WakerOf(slot) = os.CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (WakerOf(slot) == nullptr) return -1;
    DWORD id = 0;
    HANDLE handle = os.CreateThread(nullptr, 0, LoaderThreadProc, reinterpret_cast<void *>(static_cast<intptr_t>(slot)), 0, &id);
    if (handle == nullptr) {
        os.CloseHandle(WakerOf(slot));
        WakerOf(slot) = nullptr;
        return -1;
    }
    os.SetThreadPriority(handle, THREAD_PRIORITY_LOWEST);
    *thread = handle;
    *threadId = id;
    return 0;
}

// Resumes are counted: one given before the thread parks makes its next park return at once.
void AsyncLoadParkThread(int slot) { Os().WaitForSingleObject(WakerOf(slot), INFINITE); }

void AsyncLoadResumeThread(int slot) { Os().ReleaseSemaphore(WakerOf(slot), 1, nullptr); }

// Waits without limit, so Entry must be able to return; a parked thread has to be resumed first.
// The semaphore is closed only after the thread has ended, as it might still be waiting on it.
void AsyncLoadCloseThread(int slot) {
    OsApiTable &os = Os();
    HANDLE thread = static_cast<HANDLE>(AsyncLoad.Threads[slot].Thread);
    os.WaitForSingleObject(thread, INFINITE);
    os.CloseHandle(thread);
    os.CloseHandle(WakerOf(slot));
    WakerOf(slot) = nullptr;
}

uint32_t AsyncLoadCurrentThreadId() { return static_cast<uint32_t>(Os().GetCurrentThreadId()); }

void AsyncLoadSleep(int milliseconds) { Os().Sleep(static_cast<DWORD>(milliseconds)); }

} // namespace Morva
