// Loader threads on Windows: each waits on a semaphore of its own while it is suspended.
#include "mvwin.h"
#include "../mvasyncload.h"

namespace Morva {

namespace {

HANDLE Wakers[AsyncLoadThreadCount];

DWORD WINAPI LoaderThreadProc(void *parameter) {
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(parameter));
    AsyncLoad.Threads[slot].Entry(slot);
    return 0;
}

} // namespace

int AsyncLoadCreateThread(int slot, void **thread, uint32_t *threadId) {
    OsApiTable &os = Os();
    Wakers[slot] = os.CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (Wakers[slot] == nullptr) return -1;
    DWORD id = 0;
    HANDLE handle = os.CreateThread(nullptr, 0, LoaderThreadProc, reinterpret_cast<void *>(static_cast<intptr_t>(slot)), 0, &id);
    if (handle == nullptr) {
        os.CloseHandle(Wakers[slot]);
        Wakers[slot] = nullptr;
        return -1;
    }
    os.SetThreadPriority(handle, THREAD_PRIORITY_LOWEST);
    *thread = handle;
    *threadId = id;
    return 0;
}

void AsyncLoadParkThread(int slot) { Os().WaitForSingleObject(Wakers[slot], INFINITE); }

void AsyncLoadResumeThread(int slot) { Os().ReleaseSemaphore(Wakers[slot], 1, nullptr); }

void AsyncLoadCloseThread(int slot) {
    OsApiTable &os = Os();
    HANDLE thread = static_cast<HANDLE>(AsyncLoad.Threads[slot].Thread);
    os.WaitForSingleObject(thread, INFINITE);
    os.CloseHandle(thread);
    os.CloseHandle(Wakers[slot]);
    Wakers[slot] = nullptr;
}

uint32_t AsyncLoadCurrentThreadId() { return static_cast<uint32_t>(Os().GetCurrentThreadId()); }

void AsyncLoadSleep(int milliseconds) { Os().Sleep(static_cast<DWORD>(milliseconds)); }

} // namespace Morva
