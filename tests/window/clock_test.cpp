// The frame clock against the test's own reading of the performance counter: the time since
// start-up, the frames the program's pumps mark (and the library's own pumps do not), frames per
// second, and the limiter's frame times on both sides of the rate asked for, with the processor
// time it takes.
#include <algorithm>
#include <vector>

#include "windowtesting.h"
#include "mvclock.h"
#include "mvlib.h"
#include "testing.h"

using namespace MorvaTest;

namespace {

int64_t CounterUs() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(static_cast<long double>(counter.QuadPart) * 1e6L / frequency.QuadPart);
}

void BusyFor(int64_t microseconds) {
    const int64_t end = CounterUs() + microseconds;
    while (CounterUs() < end) {
    }
}

// User and kernel time of this thread, in microseconds.
int64_t ThreadCpuUs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto us = [](const FILETIME &t) { return static_cast<int64_t>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10; };
    return us(kernel) + us(user);
}

int64_t Median(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class FrameClock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLibraryInWindowMode());
        Morva::SetAlwaysRunFlag(1);   // no pump waits for the window to be active
    }
    void TearDown() override { EndLibraryAndReset(); }
};

} // namespace

TEST(FrameClockArithmetic, TicksBecomeMicrosecondsWithoutOverflow) {
    struct Case {
        int64_t Ticks, PerSecond, Us;
    };
    const Case cases[] = {
        {0, 10000000, 0},
        {9, 10000000, 0},                                         // below one microsecond
        {12345678, 10000000, 1234567},
        {int64_t(10000000) * 86400 * 365, 10000000, int64_t(1000000) * 86400 * 365},   // a year at 10 MHz
        {int64_t(3579545) * 86400 * 40 + 3579544, 3579545, int64_t(1000000) * 86400 * 40 + 999999},
        {int64_t(1) << 62, 1000000000, int64_t(4611686018427387)},   // a counter in nanoseconds, 146 years
        {123456, 1000, 123456000},                                   // the multimedia timer's milliseconds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Ticks << " at " << c.PerSecond);
        EXPECT_EQ(Morva::TicksToMicroseconds(c.Ticks, c.PerSecond), c.Us);
    }
}

TEST(FrameClockStart, CountsFromTheFirstStartUp) {
    if (!IsChild(L"clock")) {
        EXPECT_EQ(RunSelfAsChild("FrameClockStart.CountsFromTheFirstStartUp", L"clock"), 0ul);
        return;
    }
    // A fresh process: the clock has not run before the library starts.
    Sleep(300);
    const int64_t before = CounterUs();
    ASSERT_TRUE(StartLibraryInWindowMode());
    const int64_t after = CounterUs();
    Sleep(200);
    const int64_t now = CounterUs();
    const int64_t clock = Morva::ClockGetUs();
    const int64_t later = CounterUs();
    // The origin lies within the start-up.
    EXPECT_GE(clock, now - after - 50);
    EXPECT_LE(clock, later - before + 50);
    const int ms = Morva::ClockGetMs();
    EXPECT_GE(ms, static_cast<int>(clock / 1000));
    EXPECT_LE(ms, static_cast<int>((CounterUs() - before) / 1000) + 1);
    // A later start-up keeps the origin: the clock never goes back.
    EndLibraryAndReset();
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_GE(Morva::ClockGetUs(), clock);
    EndLibraryAndReset();
    ExitProcess(testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(FrameClock, RunsWithTheCounterAndNeverGoesBack) {
    const int64_t clockStart = Morva::ClockGetUs(), counterStart = CounterUs();
    int64_t last = clockStart;
    int backwards = 0;
    while (CounterUs() - counterStart < 300000) {
        const int64_t now = Morva::ClockGetUs();
        if (now < last) backwards++;
        last = now;
    }
    EXPECT_EQ(backwards, 0);
    Sleep(200);
    const int64_t clockSpan = Morva::ClockGetUs() - clockStart, counterSpan = CounterUs() - counterStart;
    EXPECT_NEAR(static_cast<double>(clockSpan), static_cast<double>(counterSpan), 200.0);
}

// Frames are the program's pumps: the pumps that CheckAnyInput and GetKeyStateAll run to update
// the key state between two of them are not frames.
TEST_F(FrameClock, FramesAreTheProgramsPumps) {
    constexpr int64_t Period = 25000;
    std::vector<int64_t> intervals, measured;
    int64_t lastPump = -1;
    const int64_t start = CounterUs();
    while (CounterUs() - start < 2300000) {   // two whole seconds of frames counted
        Morva::ProcessWindowMessages();
        const int64_t pumped = CounterUs();
        if (lastPump >= 0) {
            intervals.push_back(pumped - lastPump);
            measured.push_back(Morva::ClockGetFrameUs());
        }
        lastPump = pumped;
        // Queries that pump inside, and a wait until the next frame.
        unsigned char keys[256];
        for (int i = 0; i < 3; i++) {
            Sleep(2);
            Morva::CheckAnyInput();
            Morva::GetKeyStateAll(keys);
        }
        while (CounterUs() - pumped < Period) Sleep(1);
    }
    ASSERT_GT(intervals.size(), 40u);
    int off = 0;
    for (size_t i = 0; i < intervals.size(); i++)
        if (measured[i] < intervals[i] - 2000 || measured[i] > intervals[i] + 2000) off++;
    EXPECT_LE(off, static_cast<int>(intervals.size() / 10)) << "frame times that are not the time between the pumps";
    EXPECT_NEAR(static_cast<double>(Median(measured)), static_cast<double>(Median(intervals)), 1000.0);
    // Over the last whole second at 40 pumps a second.
    EXPECT_NEAR(Morva::ClockGetFps(), 1e6 / Median(intervals), 3.0);
}

// How late each end is against a schedule of period from start (frame k due at start + (k + 1)
// periods), leaving out the ends listed.
std::vector<int64_t> Lateness(const std::vector<int64_t> &ends, int64_t start, int64_t period, std::vector<size_t> skip = {}) {
    std::vector<int64_t> late;
    for (size_t k = 0; k < ends.size(); k++)
        if (std::find(skip.begin(), skip.end(), k) == skip.end()) late.push_back(ends[k] - start - static_cast<int64_t>(k + 1) * period);
    return late;
}

// The limiter's frames end on a fixed schedule: the frames' median length and their median
// lateness against the schedule are within a millisecond either way, though each frame does a
// different amount of work first and one frame runs long (and the next makes up for it); and the
// waits cost the processor little.
TEST_F(FrameClock, TheLimiterHoldsTheRateAsked) {
    for (const int rate : {60, 100, 30}) {
        SCOPED_TRACE(testing::Message() << rate << " frames a second");
        const int64_t period = 1000000 / rate;
        const int frames = rate * 3 / 2;
        ASSERT_EQ(Morva::ClockWaitFrame(rate), 0);   // starts the schedule
        const int64_t start = CounterUs();
        std::vector<int64_t> ends, intervals;
        int64_t cpuWaiting = 0, wallWaiting = 0;
        for (int frame = 0; frame < frames; frame++) {
            // Work of 0 to 60 % of the period; frame 20 runs for one and a half periods.
            BusyFor(frame == 20 ? period * 3 / 2 : period * (frame % 4) / 5);
            const int64_t cpu = ThreadCpuUs(), wall = CounterUs();
            ASSERT_EQ(Morva::ClockWaitFrame(rate), 0);
            const int64_t end = CounterUs();
            cpuWaiting += ThreadCpuUs() - cpu;
            wallWaiting += end - wall;
            if (!ends.empty()) intervals.push_back(end - ends.back());
            ends.push_back(end);
        }
        const int64_t median = Median(intervals);
        EXPECT_GE(median, period - 1000);
        EXPECT_LE(median, period + 1000);
        // Absolute: the late frame is made up, and nothing adds up over the run (a wait of a
        // period from each call would be late by the work of every frame).
        const int64_t late = Median(Lateness(ends, start, period, {20}));
        EXPECT_GE(late, -1000);
        EXPECT_LE(late, 1000);
        // Sleeping, not spinning, through most of each wait.
        EXPECT_LT(cpuWaiting, wallWaiting / 2) << cpuWaiting << " us of processor time in " << wallWaiting << " us";
    }
    EXPECT_EQ(Morva::ClockWaitFrame(0), -1);
    EXPECT_EQ(Morva::ClockWaitFrame(1001), -1);
}

// A whole frame or more late, the schedule starts again from the late call: the frames after it
// are whole ones, not a burst of frames that do not wait.
TEST_F(FrameClock, TheLimiterStartsAgainAfterAStall) {
    constexpr int Rate = 50;
    constexpr int64_t Period = 1000000 / Rate;
    ASSERT_EQ(Morva::ClockWaitFrame(Rate), 0);
    ASSERT_EQ(Morva::ClockWaitFrame(Rate), 0);
    Sleep(100);   // five frames
    const int64_t stalled = CounterUs();
    ASSERT_EQ(Morva::ClockWaitFrame(Rate), 0);
    EXPECT_LT(CounterUs() - stalled, 2000) << "a stalled frame does not wait";
    const int64_t restarted = CounterUs();
    std::vector<int64_t> ends;
    for (int frame = 0; frame < 10; frame++) {
        ASSERT_EQ(Morva::ClockWaitFrame(Rate), 0);
        ends.push_back(CounterUs());
    }
    const std::vector<int64_t> late = Lateness(ends, restarted, Period);
    EXPECT_GE(*std::min_element(late.begin(), late.end()), -1000);
    EXPECT_GE(Median(late), -1000);
    EXPECT_LE(Median(late), 1000);
}
