// The frame clock: time since start-up from the system's finest counter, the length of the last
// frame and the frames per second measured at the program's pumps, and the frame-rate limiter.
// The arithmetic is platform-free; the time source (counter, sleep, yield) is main/windows/mvclockwin.cpp.
#ifndef MVCLOCK_H
#define MVCLOCK_H

#include <stdint.h>

namespace Morva {

// The limiter sleeps in steps of Sleep(1) while more than the longest recent step (plus this margin)
// remains, and yields the processor for the rest: the spin is the last fraction of a millisecond or two.
constexpr int64_t ClockSpinMarginUs = 300;
constexpr int64_t ClockFirstSleepCostUs = 2000;   // what one Sleep(1) is taken to cost before it is measured
constexpr int ClockMaxFrameRate = 1000;
constexpr int64_t ClockFpsSpanUs = 1000000;         // frames per second are counted over whole seconds

struct ClockStateRecord {
    int Started;
    int64_t Origin;                // ticks of the time source at start-up
    int64_t TicksPerSecond;
    // Frames: the program's pumps (ProcessWindowMessages not run by the library itself).
    int64_t LastFrameUs;           // when the last frame pump ran (-1 before the first)
    int64_t FrameUs;               // between the last two frame pumps, 0 before two
    int64_t FpsSpanStartUs;        // the current counting span began with a frame pump here
    int FpsSpanFrames;             // frames since then
    int FpsSpanWhole;              // a whole span has been counted
    float FramesPerSecond;         // of the last whole span; until one has passed, since the first frame
    // The limiter's absolute schedule: frame k is due at ScheduleStartUs + k x 1e6 / FrameRate
    // (computed from k, so that no rounding adds up).
    int FrameRate;                 // the rate of the schedule, 0 before the first wait
    int64_t ScheduleStartUs;
    int64_t ScheduleFrame;         // k of the frame the last wait ended at
    int64_t SleepCostUs;           // the longest recent Sleep(1), decaying
};
extern ClockStateRecord ClockState;

// The time source (main/windows/mvclockwin.cpp).
int64_t ClockSourceTicks();                // the counter now
int64_t ClockSourceTicksPerSecond();       // chosen once, at the clock's start
void ClockSourceSleep1();                  // sleeps one multimedia timer period (1 ms once started)
void ClockSourceYield();                   // gives the rest of the time slice to any thread that waits

// Sets the origin the first time (the library's start-up, or the first clock call before it).
void StartFrameClock();
int64_t ClockNowUs();
// The pump's share at a frame pump: the frame's length and the frames-per-second count.
void ClockMarkFrame();
// Ticks to microseconds without overflow for any run length.
int64_t TicksToMicroseconds(int64_t ticks, int64_t ticksPerSecond);

} // namespace Morva

#endif
