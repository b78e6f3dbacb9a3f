// What the mixer plays, heard at the device: tests/sound/run.sh makes ALSA's default output a
// clock-paced sink that records every frame Wine's DirectSound sends it (soundtesting.h). Each
// case marks where the recording stands, acts, and measures what came after the mark.
#include <math.h>
#include <thread>

#include "windowtesting.h"
#include <psapi.h>

#include "testing.h"
#include "soundtesting.h"

#include "mvmemory.h"
#include "mvsound.h"
#include "windows/mvwindow.h"

using namespace Morva;
using namespace SoundTest;

namespace {

constexpr int Rate = CaptureRate;
constexpr double Half = 0.5 * 32768;            // amplitude of the test tones
const double HalfRms = Half / sqrt(2.0);
// From a call to its effect at the device: the frames written ahead (SoundOutputLeadMs), one
// pass of the sound thread and what Wine's DirectSound queues on its own (about 45 ms here), with
// room for a loaded machine. How fast it really is, bench_sound measures.
constexpr int ReactionFrames = Rate * 200 / 1000;

std::wstring FixturePath(const wchar_t *name) { return std::wstring(MORVA_SOUND_FIXTURES L"\\") + name; }

class Playback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode()); }
    static void TearDownTestSuite() { MorvaTest::EndLibraryAndReset(); }
    void SetUp() override {
        ASSERT_TRUE(CaptureAvailable()) << "run by tests/sound/run.sh";
        ASSERT_TRUE(SoundSystem.Started);
    }
    void TearDown() override {
        for (int h : Handles) SoundDelete(h);
        for (int h : Tracks) MusicDelete(h);
        SetSoundMasterVolume(255);
        SetAlwaysRunFlag(0);
        // What is still on its way to the device drains before the next case marks.
        Sleep(200);
    }
    int Load(const std::vector<uint8_t> &file) {
        const int h = SoundLoadMemory(file.data(), file.size());
        if (h >= 0) Handles.push_back(h);
        return h;
    }
    int Tone(double hz, int frames, int channels = 1, double amplitude = 0.5) {
        return Load(MakeWave(Sine(frames, channels, hz, Rate, amplitude), channels, Rate, 16, 1));
    }
    // Plays (or does whatever start does) and returns what reached the device from then on.
    std::vector<int16_t> Hear(const std::function<void()> &start, int milliseconds) {
        const int64_t mark = CaptureFrames();
        start();
        return CaptureWait(mark, static_cast<int64_t>(milliseconds) * Rate / 1000);
    }
    std::vector<int> Handles, Tracks;
};

TEST_F(Playback, ToneComesOutAtItsFrequencyLevelAndLength) {
    const int h = Tone(440, Rate);
    ASSERT_GE(h, 0);
    const std::vector<int16_t> out = Hear([&] { ASSERT_EQ(SoundPlay(h, SoundPlayBack), 0); }, 1600);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(ToneFrequency(out, 0, onset + 2000, Rate / 2), 440, 0.2);
    EXPECT_NEAR(Rms(out, 0, onset + 2000, Rate / 2), HalfRms, HalfRms * 0.01);
    EXPECT_NEAR(Rms(out, 1, onset + 2000, Rate / 2), HalfRms, HalfRms * 0.01);
    EXPECT_NEAR(FindSilence(out, onset, 64, Rate / 10) - onset, Rate, Rate / 100) << "plays once, whole";
}

// Volume and pan as set before the play, and changed while it plays.
TEST_F(Playback, VolumeAndPanSetLevelAndBalance) {
    struct Case {
        int Volume, Pan, Master;
        double Left, Right;   // expected gains
    };
    const Case cases[] = {
        {255, 0, 255, 1, 1},
        {128, 0, 255, 128 / 255.0, 128 / 255.0},
        {255, -255, 255, 1, 0},
        {255, 255, 255, 0, 1},
        {255, 128, 255, 127 / 255.0, 1},
        {64, -100, 255, 64 / 255.0, 64 / 255.0 * 155 / 255.0},
        {255, 0, 100, 100 / 255.0, 100 / 255.0},
    };
    const int h = Tone(500, Rate / 2);
    ASSERT_GE(h, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Volume << " " << c.Pan << " " << c.Master);
        ASSERT_EQ(SoundSetVolume(h, c.Volume), 0);
        ASSERT_EQ(SoundSetPan(h, c.Pan), 0);
        ASSERT_EQ(SetSoundMasterVolume(c.Master), 0);
        const std::vector<int16_t> out = Hear([&] { SoundPlay(h, SoundPlayBack); }, 700);
        const int64_t onset = FindOnset(out, 0, 200);
        ASSERT_GE(onset, 0);
        EXPECT_NEAR(Rms(out, 0, onset + 1000, Rate / 4), HalfRms * c.Left, HalfRms * 0.01 + 2);
        EXPECT_NEAR(Rms(out, 1, onset + 1000, Rate / 4), HalfRms * c.Right, HalfRms * 0.01 + 2);
        Sleep(100);
    }
    EXPECT_EQ(SoundSetVolume(h, 256), -1);
    EXPECT_EQ(SoundSetPan(h, -256), -1);
    EXPECT_EQ(SoundSetVolume(-5, 100), -1);

    ASSERT_EQ(SoundSetVolume(h, 255), 0);
    ASSERT_EQ(SoundSetPan(h, 0), 0);
    SetSoundMasterVolume(255);
    const std::vector<int16_t> out = Hear([&] {
        SoundPlay(h, SoundPlayLoop);
        Sleep(400);
        SoundSetVolume(h, 64);
        SoundSetPan(h, 255);
    }, 1100);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(Rms(out, 0, onset + 1000, Rate / 5), HalfRms, HalfRms * 0.01);
    const int64_t later = onset + Rate * 400 / 1000 + ReactionFrames;
    EXPECT_NEAR(Rms(out, 0, later, Rate / 5), 0, 2);
    EXPECT_NEAR(Rms(out, 1, later, Rate / 5), HalfRms * 64 / 255, HalfRms * 0.01);
}

// A loop of whole periods repeats with no gap and no step larger than the tone's own; a loop
// start point leaves the intro behind.
TEST_F(Playback, LoopsRepeatWithoutAGapOrAClick) {
    const int period = 100;   // 441 Hz
    const int h = Tone(Rate / period, period * 44);
    ASSERT_GE(h, 0);
    const double toneStep = Half * 2 * 3.14159265 / period;
    std::vector<int16_t> out = Hear([&] { SoundPlay(h, SoundPlayLoop); }, 1500);
    int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    const int64_t span = static_cast<int64_t>(out.size() / 2) - onset - 2000;
    EXPECT_EQ(FindSilence(out, onset + 100, 200, 50), -1) << "no gap";
    EXPECT_LE(MaxStep(out, 0, onset + 100, span), toneStep * 1.05) << "no click";
    EXPECT_NEAR(ToneFrequency(out, 0, onset, span), Rate / period, 0.05);
    SoundStop(h);
    Sleep(200);

    // An intro of 300 Hz, then a loop of 441 Hz from the loop start on.
    std::vector<double> samples = Sine(4000, 1, 300, Rate, 0.5);
    const std::vector<double> loop = Sine(period * 30, 1, Rate / period, Rate, 0.5);
    samples.insert(samples.end(), loop.begin(), loop.end());
    const int intro = Load(MakeWave(samples, 1, Rate, 16, 1));
    ASSERT_GE(intro, 0);
    EXPECT_EQ(SoundSetLoopStart(intro, 4000), 0);
    EXPECT_EQ(SoundSetLoopStart(intro, 4000 + period * 30), -1);
    out = Hear([&] { SoundPlay(intro, SoundPlayLoop); }, 1200);
    onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_GT(ToneAmplitude(out, 0, onset + 500, 3000, 300), Half * 0.9);
    EXPECT_LT(ToneAmplitude(out, 0, onset + 500, 3000, 441), Half * 0.1);
    for (int64_t at = onset + 5000; at + 6000 < static_cast<int64_t>(out.size() / 2); at += 6000) {
        EXPECT_GT(ToneAmplitude(out, 0, at, 6000, 441), Half * 0.95) << at - onset;
        EXPECT_LT(ToneAmplitude(out, 0, at, 6000, 300), Half * 0.02) << at - onset;
    }
    EXPECT_EQ(FindSilence(out, onset + 100, 200, 50), -1);
}

TEST_F(Playback, StopGivesSilenceWithinAPass) {
    const int h = Tone(440, Rate / 2);
    ASSERT_GE(h, 0);
    int64_t atStop = 0;
    const int64_t mark = CaptureFrames();
    SoundPlay(h, SoundPlayLoop);
    Sleep(400);
    EXPECT_EQ(SoundIsPlaying(h), 1);
    atStop = CaptureFrames() - mark;
    EXPECT_EQ(SoundStop(h), 0);
    EXPECT_EQ(SoundIsPlaying(h), 0);
    const std::vector<int16_t> out = CaptureWait(mark, Rate);
    const int64_t silent = FindSilence(out, FindOnset(out, 0, 1000), 1, Rate / 4);
    ASSERT_GE(silent, 0) << "silence after the stop";
    EXPECT_LT(silent - atStop, ReactionFrames) << "frames that reached the device after the call";
}

TEST_F(Playback, SoundsAndVoicesMix) {
    const int a = Tone(440, Rate / 2, 1, 0.25), b = Tone(660, Rate / 2, 2, 0.25);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<int16_t> out = Hear([&] {
        SoundPlay(a, SoundPlayBack);
        SoundPlay(b, SoundPlayBack);
    }, 800);
    int64_t onset = FindOnset(out, 0, 500);
    ASSERT_GE(onset, 0);
    for (int channel : {0, 1}) {
        EXPECT_NEAR(ToneAmplitude(out, channel, onset + 2000, Rate / 4, 440), Half / 2, Half * 0.01);
        EXPECT_NEAR(ToneAmplitude(out, channel, onset + 2000, Rate / 4, 660), Half / 2, Half * 0.01);
    }
    Sleep(100);

    // One sound played again while it plays plays over itself: two voices, twice the level.
    out = Hear([&] {
        SoundPlay(a, SoundPlayBack);
        Sleep(100);
        SoundPlay(a, SoundPlayBack);
    }, 900);
    onset = FindOnset(out, 0, 500);
    ASSERT_GE(onset, 0);
    const double one = ToneAmplitude(out, 0, onset + 500, 2000, 440);
    EXPECT_NEAR(one, Half / 2, Half * 0.01);
    // The second voice starts 100 ms later, in an unknown phase against the first: their sum
    // is a 440 Hz tone between 0 and twice the level, constant until the first ends.
    const double both1 = ToneAmplitude(out, 0, onset + Rate / 4, 4000, 440);
    const double both2 = ToneAmplitude(out, 0, onset + Rate * 4 / 10, 4000, 440);
    EXPECT_NEAR(both1, both2, Half * 0.01);
    EXPECT_GT(fabs(both1 - one), Half * 0.02) << "a second voice sounds";
    EXPECT_NEAR(FindSilence(out, onset, 64, Rate / 10) - onset, Rate / 2 + Rate / 10, Rate / 50) << "the second ends later";

    // Nine plays of one sound keep eight voices, the newest ones.
    for (int i = 0; i < 9; i++) SoundPlay(a, SoundPlayBack);
    int voices = 0;
    for (const SoundVoice &v : SoundSystem.Playback.Mixer.Voices) voices += v.Active && v.Owner == a;
    EXPECT_EQ(voices, SoundVoicesPerSound);
    SoundStop(a);
}

// Frequency changes the pitch (and so the length); positions read and set in samples and time.
TEST_F(Playback, FrequencyAndPosition) {
    const int h = Tone(440, Rate / 2);
    ASSERT_GE(h, 0);
    ASSERT_EQ(SoundSetFrequency(h, Rate / 2), 0);
    std::vector<int16_t> out = Hear([&] { SoundPlay(h, SoundPlayBack); }, 1400);
    int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(ToneFrequency(out, 0, onset + 1000, Rate / 2), 220, 0.2);
    EXPECT_NEAR(Rms(out, 0, onset + 1000, Rate / 2), HalfRms, HalfRms * 0.01);
    EXPECT_NEAR(FindSilence(out, onset, 64, Rate / 20) - onset, Rate, Rate / 100);
    EXPECT_EQ(SoundSetFrequency(h, 50), -1);
    ASSERT_EQ(SoundSetFrequency(h, 0), 0);

    EXPECT_EQ(SoundGetLength(h), Rate / 2);
    EXPECT_EQ(SoundGetLengthMs(h), 500);
    EXPECT_EQ(SoundSetPositionMs(h, 250), 0);
    EXPECT_EQ(SoundGetPosition(h), Rate / 4) << "the next play starts there";
    out = Hear([&] { SoundPlay(h, SoundPlayBack); }, 700);
    onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(FindSilence(out, onset, 64, Rate / 20) - onset, Rate / 4, Rate / 100);
    EXPECT_EQ(SoundGetPosition(h), 0) << "a later play starts from the beginning again";

    SoundPlay(h, SoundPlayLoop);
    Sleep(150);
    const int at = SoundGetPositionMs(h);
    EXPECT_GT(at, 100);
    EXPECT_LT(at, 300);
    EXPECT_EQ(SoundSetPosition(h, 100), 0);
    EXPECT_LT(SoundGetPosition(h), 2000);
    SoundStop(h);
    EXPECT_EQ(SoundGetPosition(-1), -1);
}

// Where a sound that was held and let go stopped and started again at the device; -1 where not found.
struct HeardPause {
    int64_t Onset, Paused, Resumed;
};
HeardPause FindPause(const std::vector<int16_t> &out) {
    HeardPause pause = {FindOnset(out, 0, 1000), -1, -1};
    if (pause.Onset >= 0) pause.Paused = FindSilence(out, pause.Onset, 64, Rate / 10);
    if (pause.Paused >= 0) pause.Resumed = FindOnset(out, pause.Paused, 1000);
    return pause;
}

TEST_F(Playback, PlayWaitsAndPauseHolds) {
    const int h = Tone(440, Rate / 4);
    ASSERT_GE(h, 0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(SoundPlay(h, SoundPlayWait), 0);
    EXPECT_GE(GetTickCount() - start, 240u);
    EXPECT_EQ(SoundIsPlaying(h), 0);
    Sleep(200);   // its end is still on the way from Wine's queue to the device

    const int long1 = Tone(440, Rate);
    ASSERT_GE(long1, 0);
    const std::vector<int16_t> out = Hear([&] {
        SoundPlay(long1, SoundPlayBack);
        Sleep(200);
        SoundPause(long1);
        EXPECT_EQ(SoundIsPlaying(long1), 0);
        Sleep(400);
        SoundResume(long1);
    }, 2000);
    const auto [onset, paused, resumed] = FindPause(out);
    ASSERT_GE(resumed, 0);
    EXPECT_NEAR(resumed - paused, Rate * 4 / 10, Rate / 20);
    const int64_t ended = FindSilence(out, resumed, 64, Rate / 10);
    EXPECT_NEAR((paused - onset) + (ended - resumed), Rate, Rate / 100) << "the whole sound, in two parts";
}

// Losing the focus holds every sound and beep until it comes back, unless the program keeps running.
TEST_F(Playback, DeactivationPausesAndActivationResumes) {
    const int h = Tone(440, Rate / 2);
    ASSERT_GE(h, 0);
    auto pauseFor = [](int milliseconds) {
        SendMessageW(WindowState.MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
        // The pump waits while the window is inactive: another thread gives the focus back.
        std::thread back([milliseconds] {
            Sleep(milliseconds);
            PostMessageW(WindowState.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
        });
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < static_cast<DWORD>(milliseconds) + 100) ProcessWindowMessages();
        back.join();
    };
    std::vector<int16_t> out = Hear([&] {
        SoundPlay(h, SoundPlayLoop);
        Sleep(300);
        pauseFor(500);
    }, 1500);
    int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    const int64_t paused = FindSilence(out, onset, 1, Rate / 10);
    ASSERT_GE(paused, 0);
    EXPECT_NEAR(paused - onset, Rate * 3 / 10, ReactionFrames);
    const int64_t resumed = FindOnset(out, paused, 1000);
    ASSERT_GE(resumed, 0) << "plays again";
    EXPECT_NEAR(resumed - paused, Rate / 2, ReactionFrames);
    EXPECT_EQ(SoundIsPlaying(h), 1);

    SetAlwaysRunFlag(1);
    out = Hear([&] {
        SendMessageW(WindowState.MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
        ProcessWindowMessages();
        Sleep(300);
    }, 500);
    EXPECT_EQ(FindSilence(out, 0, 200, 200), -1) << "keeps playing";
    SendMessageW(WindowState.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
    ProcessWindowMessages();
    SoundStop(h);
}

// The stepped-tone track (make-fixtures.sh): 16 steps of 0.25 s, step k at 300 + 100 k Hz.
constexpr int StepFrames = Rate / 4;
double StepHz(int k) { return 300 + 100 * (k % 16); }

int64_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof(counters));
    return static_cast<int64_t>(counters.PrivateUsage);
}

// A streamed track plays its steps in order, goes round without a gap, and keeps its memory.
TEST_F(Playback, MusicStreamsInOrderLoopsSeamlesslyAndKeepsItsMemory) {
    const long long before = MemoryTotalAllocSize();
    const int m = MusicLoadFile(FixturePath(L"steps.ogg").c_str());
    ASSERT_GE(m, 0) << GetLastErrorMessage();
    Tracks.push_back(m);
    EXPECT_LT(MemoryTotalAllocSize() - before, 200 * 1024) << "the ring and the decoder, not the track";
    long long during = 0;
    int64_t privateStart = 0, privateEnd = 0;
    const std::vector<int16_t> out = Hear([&] {
        ASSERT_EQ(MusicPlay(m, 1), 0);
        Sleep(1000);
        during = MemoryTotalAllocSize();
        privateStart = PrivateBytes();
    }, 5500);
    privateEnd = PrivateBytes();
    EXPECT_EQ(MemoryTotalAllocSize(), during) << "nothing grows while it streams";
    EXPECT_LT(privateEnd - privateStart, 256 * 1024);
    EXPECT_EQ(MusicIsPlaying(m), 1);
    EXPECT_EQ(SoundSystem.Playback.Underruns, 0);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    int steps = 0;
    // Each step where it belongs, to within the few hundred frames Vorbis smears a change over:
    // a frame lost or repeated anywhere (at the loop point too) moves every step after it.
    for (int k = 0; onset + (k + 1) * StepFrames + 1000 < static_cast<int64_t>(out.size() / 2); k++, steps++) {
        const int64_t from = onset + k * StepFrames + 400;
        EXPECT_NEAR(ToneFrequency(out, 0, from, StepFrames - 800), StepHz(k), 1.0) << "step " << k;
    }
    EXPECT_GT(steps, 18) << "past the loop point";
    EXPECT_EQ(FindSilence(out, onset + 100, 300, 100), -1) << "no gap, not at the loop either";
    EXPECT_EQ(MusicStop(m), 0);
    EXPECT_EQ(MusicIsPlaying(m), 0);
}

TEST_F(Playback, MusicFadesInAndOut) {
    const int m = MusicLoadFile(FixturePath(L"steps.ogg").c_str());
    ASSERT_GE(m, 0);
    Tracks.push_back(m);
    const std::vector<int16_t> out = Hear([&] {
        ASSERT_EQ(MusicFadeIn(m, 500, 1), 0);
        Sleep(1000);
        ASSERT_EQ(MusicFadeOut(m, 300), 0);
        Sleep(500);
        EXPECT_EQ(MusicIsPlaying(m), 0);
    }, 1700);
    const int64_t onset = FindOnset(out, 0, 50);
    ASSERT_GE(onset, 0);
    const double full = Rms(out, 0, onset + Rate * 6 / 10, Rate / 10);
    EXPECT_GT(full, 5000);
    EXPECT_LT(Rms(out, 0, onset, Rate / 10), full * 0.25);
    EXPECT_GT(Rms(out, 0, onset + Rate / 4, Rate / 20), full * 0.35);
    EXPECT_LT(Rms(out, 0, onset + Rate / 4, Rate / 20), full * 0.65);
    const int64_t silent = FindSilence(out, onset, 1, Rate / 10);
    ASSERT_GE(silent, 0);
    EXPECT_NEAR(silent - onset, Rate * 13 / 10, ReactionFrames);
}

// The steps heard from `from` on, `count` of them starting with step `first`, each `stepFrames` long.
void ExpectSteps(const std::vector<int16_t> &out, int64_t from, int first, int count, int stepFrames = StepFrames,
                 double hzScale = 1.0) {
    for (int k = 0; k < count; k++)
        EXPECT_NEAR(ToneFrequency(out, 0, from + static_cast<int64_t>(k) * stepFrames + 400, stepFrames - 800),
                    StepHz(first + k) * hzScale, 1.0)
            << "step " << first + k;
}

// Music is held and let go where it is, starts and goes where it is sent, and reports where it is
// in the track, a loop's way back to the start included.
TEST_F(Playback, MusicPausesResumesAndGoesWhereItIsSent) {
    const int m = MusicLoadFile(FixturePath(L"steps.ogg").c_str());
    ASSERT_GE(m, 0) << GetLastErrorMessage();
    Tracks.push_back(m);
    EXPECT_EQ(MusicGetLength(m), 16 * StepFrames);
    EXPECT_EQ(MusicGetLengthMs(m), 4000);

    // Set while it does not play: the play starts there.
    ASSERT_EQ(MusicSetPositionMs(m, 2000), 0);
    EXPECT_EQ(MusicGetPosition(m), 8 * StepFrames);
    std::vector<int16_t> out = Hear([&] { ASSERT_EQ(MusicPlay(m, 0), 0); }, 1000);
    int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    ExpectSteps(out, onset, 8, 3);
    EXPECT_EQ(MusicStop(m), 0);
    Sleep(200);

    // Paused after 0.6 s for 0.4 s: silence, then the track from where it was held.
    int held = -1, heldLater = -2;
    out = Hear([&] {
        ASSERT_EQ(MusicPlay(m, 1), 0);
        Sleep(600);
        EXPECT_EQ(MusicPause(m), 0);
        EXPECT_EQ(MusicIsPlaying(m), 0);
        held = MusicGetPosition(m);
        Sleep(400);
        heldLater = MusicGetPosition(m);
        EXPECT_EQ(MusicResume(m), 0);
        EXPECT_EQ(MusicIsPlaying(m), 1);
    }, 2000);
    EXPECT_EQ(held, heldLater) << "a held track stays where it is";
    const HeardPause pause = FindPause(out);
    ASSERT_GE(pause.Resumed, 0);
    EXPECT_NEAR(pause.Resumed - pause.Paused, Rate * 4 / 10, Rate / 20);
    // The part before the pause and the part after it are the track's frames in order.
    const int64_t before = pause.Paused - pause.Onset;
    for (int k = 0; k < 6; k++) {
        const int64_t start = static_cast<int64_t>(k) * StepFrames + 400, end = start + StepFrames - 800;
        if (start < before && end > before) continue;   // the step the pause cut
        const int64_t at = end <= before ? pause.Onset + start : pause.Resumed + start - before;
        EXPECT_NEAR(ToneFrequency(out, 0, at, StepFrames - 800), StepHz(k), 1.0) << "step " << k;
    }

    // Sent to 3.5 s while held: the last two steps, then round to the start without a gap; the
    // position read after the loop is in the track again.
    int afterLoop = -1;
    out = Hear([&] {
        ASSERT_EQ(MusicPause(m), 0);
        ASSERT_EQ(MusicSetPosition(m, 14 * StepFrames), 0);
        EXPECT_EQ(MusicGetPosition(m), 14 * StepFrames);
        Sleep(300);
        ASSERT_EQ(MusicResume(m), 0);
        Sleep(1000);
        afterLoop = MusicGetPositionMs(m);
    }, 1800);
    EXPECT_GT(afterLoop, 400);
    EXPECT_LT(afterLoop, 800);
    const int64_t sent = FindOnset(out, FindSilence(out, 0, 64, Rate / 10), 1000);
    ASSERT_GE(sent, 0);
    ExpectSteps(out, sent, 14, 5);
    EXPECT_EQ(FindSilence(out, sent + 100, 300, 100), -1) << "no gap at the loop";
    EXPECT_EQ(MusicStop(m), 0);
    EXPECT_EQ(MusicGetPosition(m), 0);
    EXPECT_EQ(MusicPause(-1), -1);
    EXPECT_EQ(MusicGetPosition(-1), -1);
    EXPECT_EQ(MusicGetLength(-1), -1);
}

// Pan and frequency of music as for sounds: all to the left, at half the rate (an octave down,
// each step twice as long).
TEST_F(Playback, MusicPansAndChangesPitch) {
    const int m = MusicLoadFile(FixturePath(L"steps.ogg").c_str());
    ASSERT_GE(m, 0);
    Tracks.push_back(m);
    ASSERT_EQ(MusicSetPan(m, -255), 0);
    ASSERT_EQ(MusicSetFrequency(m, Rate / 2), 0);
    const std::vector<int16_t> out = Hear([&] { ASSERT_EQ(MusicPlay(m, 0), 0); }, 1700);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    ExpectSteps(out, onset, 0, 3, 2 * StepFrames, 0.5);
    EXPECT_GT(Rms(out, 0, onset + 1000, Rate), 5000);
    EXPECT_LT(Rms(out, 1, onset + 1000, Rate), 2);
    EXPECT_EQ(MusicSetPan(m, 256), -1);
    EXPECT_EQ(MusicSetFrequency(m, 50), -1);
    EXPECT_EQ(MusicSetFrequency(m, 0), 0);
}

// With SetUseAsyncLoad(1) a music file opens on the loader threads: the handle comes back first
// (also for a file that is not there, whose handle goes once the load has failed).
TEST_F(Playback, MusicFileLoadsOnTheLoaderThreadsWhenAsked) {
    SetUseAsyncLoad(1);
    const int missing = MusicLoadFile(FixturePath(L"no-such-track.ogg").c_str());
    const int m = MusicLoadFile(FixturePath(L"steps.ogg").c_str());
    SetUseAsyncLoad(0);
    ASSERT_GE(missing, 0) << "the handle comes back before the file is opened";
    ASSERT_GE(m, 0);
    Tracks.push_back(m);
    WaitHandleAsyncLoad(missing);
    EXPECT_EQ(GetHandleRecord(missing), nullptr) << "a failed load deletes its handle";
    EXPECT_EQ(GetLastErrorCode(), SoundErrorOpen);
    EXPECT_EQ(WaitHandleAsyncLoad(m), 0);
    EXPECT_EQ(MusicGetLength(m), 16 * StepFrames);
    const std::vector<int16_t> out = Hear([&] { ASSERT_EQ(MusicPlay(m, 0), 0); }, 1000);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    ExpectSteps(out, onset, 0, 3);
}

// A beep longer than its channel's half-second buffer goes on in phase (997 Hz does not fill the
// buffer with whole periods: a buffer played round again would jump).
TEST_F(Playback, BeepsSoundTheirToneForTheirTime) {
    const std::vector<int16_t> out = Hear([&] {
        ASSERT_EQ(BeepPlay(1, 997, 700), 0);
        EXPECT_EQ(BeepIsPlaying(1), 1);
    }, 1200);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(ToneFrequency(out, 0, onset + 1000, Rate / 2), 997, 0.5);
    EXPECT_NEAR(Rms(out, 1, onset + 1000, Rate / 2), 8192 / sqrt(2.0), 100);
    EXPECT_LE(MaxStep(out, 0, onset + 500, Rate / 2), 8192 * 2 * 3.14159265 * 997 / Rate * 1.05);
    EXPECT_NEAR(FindSilence(out, onset, 64, Rate / 10) - onset, Rate * 7 / 10, Rate / 50);
    EXPECT_EQ(BeepIsPlaying(1), 0);
    EXPECT_EQ(BeepPlay(3, 1000, 100), -1);
    EXPECT_EQ(BeepIsPlaying(-1), -1);
}

} // namespace
