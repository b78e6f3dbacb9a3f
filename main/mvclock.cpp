// The frame clock: time since start-up, frame lengths and frames per second at the program's
// pumps, and the frame-rate limiter's absolute schedule.
#include "mvclock.h"
#include "mvlib.h"

namespace Morva {

ClockStateRecord ClockState;

int64_t TicksToMicroseconds(int64_t ticks, int64_t ticksPerSecond) {
    // Whole seconds and the rest apart: ticks x 1e6 alone overflows after a few days at 10 MHz.
    return ticks / ticksPerSecond * 1000000 + ticks % ticksPerSecond * 1000000 / ticksPerSecond;
}

void StartFrameClock() {
    ClockStateRecord &c = ClockState;
    if (c.Started) return;
    c.TicksPerSecond = ClockSourceTicksPerSecond();
    c.Origin = ClockSourceTicks();
    c.LastFrameUs = -1;
    c.FpsSpanStartUs = -1;
    c.SleepCostUs = ClockFirstSleepCostUs;
    c.Started = 1;
}

int64_t ClockNowUs() {
    StartFrameClock();
    return TicksToMicroseconds(ClockSourceTicks() - ClockState.Origin, ClockState.TicksPerSecond);
}

void ClockMarkFrame() {
    ClockStateRecord &c = ClockState;
    const int64_t now = ClockNowUs();
    if (c.LastFrameUs >= 0) c.FrameUs = now - c.LastFrameUs;
    c.LastFrameUs = now;
    if (c.FpsSpanStartUs < 0) {
        c.FpsSpanStartUs = now;
        c.FpsSpanFrames = 0;
        return;
    }
    c.FpsSpanFrames++;
    const int64_t span = now - c.FpsSpanStartUs;
    const bool whole = span >= ClockFpsSpanUs;
    // Until the first whole span has passed, the rate so far stands in for it.
    if ((whole || !c.FpsSpanWhole) && span > 0) c.FramesPerSecond = static_cast<float>(c.FpsSpanFrames * 1e6 / span);
    if (whole) {
        c.FpsSpanStartUs = now;
        c.FpsSpanFrames = 0;
        c.FpsSpanWhole = 1;
    }
}

int ClockGetMs() { return static_cast<int>(ClockNowUs() / 1000); }

int64_t ClockGetUs() { return ClockNowUs(); }

int64_t ClockGetFrameUs() { return ClockState.FrameUs; }

float ClockGetFps() { return ClockState.FramesPerSecond; }

int ClockWaitFrame(int framesPerSecond) {
    if (framesPerSecond < 1 || framesPerSecond > ClockMaxFrameRate) return -1;
    ClockStateRecord &c = ClockState;
    int64_t now = ClockNowUs();
    if (framesPerSecond != c.FrameRate) {
        // A new rate starts its schedule now: the next frame is due one period from here.
        c.FrameRate = framesPerSecond;
        c.ScheduleStartUs = now;
        c.ScheduleFrame = 0;
        return 0;
    }
    const int64_t frame = c.ScheduleFrame + 1;
    const int64_t due = c.ScheduleStartUs + frame * 1000000 / framesPerSecond;
    if (now - due >= 1000000 / framesPerSecond) {
        // A whole frame or more late (a stall, a breakpoint): start again from now rather than
        // make up for it with a burst of frames that do not wait.
        c.ScheduleStartUs = now;
        c.ScheduleFrame = 0;
        return 0;
    }
    c.ScheduleFrame = frame;
    for (;;) {
        const int64_t remaining = due - now;
        if (remaining <= 0) break;
        if (remaining > c.SleepCostUs + ClockSpinMarginUs) {
            ClockSourceSleep1();
            const int64_t woke = ClockNowUs();
            const int64_t cost = woke - now;
            c.SleepCostUs = cost > c.SleepCostUs ? cost : c.SleepCostUs - (c.SleepCostUs - cost) / 8;
            now = woke;
        } else {
            ClockSourceYield();
            now = ClockNowUs();
        }
    }
    return 0;
}

} // namespace Morva
