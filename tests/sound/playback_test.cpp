// What the mixer plays, heard at the device: tests/sound/run.sh makes ALSA's default output a
// clock-paced sink that records every frame Wine's DirectSound sends it (soundtesting.h).
#include <math.h>

#include "testing.h"
#include "windowtesting.h"
#include "soundtesting.h"

#include "mvsound.h"

using namespace Morva;
using namespace SoundTest;

namespace {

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
        SetSoundMasterVolume(255);
    }
    int Load(const std::vector<uint8_t> &file) {
        const int h = SoundLoadMemory(file.data(), file.size());
        if (h >= 0) Handles.push_back(h);
        return h;
    }
    std::vector<int> Handles;
};

TEST_F(Playback, ToneComesOutAtItsFrequencyAndLevel) {
    const int h = Load(MakeWave(Sine(44100, 1, 440, 44100, 0.5), 1, 44100, 16, 1));
    ASSERT_GE(h, 0);
    const int64_t mark = CaptureFrames();
    ASSERT_EQ(SoundPlay(h, SoundPlayBack), 0);
    const std::vector<int16_t> out = CaptureWait(mark, 44100 * 2);
    const int64_t onset = FindOnset(out, 0, 1000);
    ASSERT_GE(onset, 0);
    printf("onset %lld\n", (long long)onset);
    const int64_t from = onset + 2000;
    EXPECT_NEAR(ToneFrequency(out, 0, from, 22050), 440, 0.5);
    EXPECT_NEAR(Rms(out, 0, from, 22050), 0.5 * 32768 / sqrt(2.0), 100);
    EXPECT_NEAR(Rms(out, 1, from, 22050), 0.5 * 32768 / sqrt(2.0), 100);
    const int64_t end = FindSilence(out, onset, 64, 4410);
    EXPECT_NEAR(end - onset, 44100, 400);
}

} // namespace
