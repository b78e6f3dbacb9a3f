// The frame clock's time source: the performance counter, or the multimedia timer where the
// library's start-up timer check found the counter coarser; Sleep for the limiter's waits.
#include "mvwin.h"
#include "../mvclock.h"

namespace Morva {

namespace {

int UseCounter;
// The multimedia timer's 32-bit milliseconds made 64-bit (it wraps after 49 days).
DWORD LastTimerValue;
int64_t TimerHigh;

} // namespace

int64_t ClockSourceTicksPerSecond() {
    LARGE_INTEGER frequency = {};
    Os().QueryPerformanceFrequency(&frequency);
    // Started by the library's start-up, the clock follows its timer check; started before it,
    // it takes the counter whenever the system has one.
    UseCounter = frequency.QuadPart > 0 && (LibraryState.HighResTimerAvailable || !LibraryState.LibraryInitializing);
    return UseCounter ? frequency.QuadPart : 1000;
}

int64_t ClockSourceTicks() {
    OsApiTable &os = Os();
    if (UseCounter) {
        LARGE_INTEGER counter = {};
        os.QueryPerformanceCounter(&counter);
        return counter.QuadPart;
    }
    const DWORD now = os.timeGetTime();
    if (now < LastTimerValue) TimerHigh += int64_t(1) << 32;
    LastTimerValue = now;
    return TimerHigh + now;
}

void ClockSourceSleep1() { Os().Sleep(1); }

void ClockSourceYield() { Os().Sleep(0); }

} // namespace Morva
