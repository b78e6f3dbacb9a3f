// The mixer's arithmetic, sample for sample: frames at the output rate pass unchanged, other
// rates interpolate between neighbours, loops wrap to their start, voices add and clip, a voice
// starting inside frames written ahead adds into them, fades ramp, and music voices read their
// stream's ring in order across its wraps and loops, waiting (silent) when the decoder falls behind.
#include <vector>

#include <gtest/gtest.h>

#include "mvsoundmix.h"

using namespace Morva;

namespace {

// Borrows the samples instead of copying them, so the vector must outlive the source and every
// voice playing it; never pass a temporary. Frames are samples divided by channels: 4000 stereo
// samples make 2000 frames. Frequency stays 0 here, which leaves the sound at its own rate until a
// test sets another.
SoundSource Source(const std::vector<int16_t> &samples, int channels, uint32_t rate) {
    SoundSource source = {};
    source.Pcm.Channels = channels;
    source.Pcm.Rate = rate;
    source.Pcm.Frames = static_cast<int64_t>(samples.size()) / channels;
    source.Pcm.Samples = const_cast<int16_t *>(samples.data());
    source.Volume = SoundVolumeMax;
    return source;
}

// The output is stereo whatever the source is, so frame i has its left sample at 2 * i and its
// right one at 2 * i + 1. Rendering moves the voices on, so a second call continues where the
// first stopped.
std::vector<int16_t> Render(SoundMixer &mixer, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    MixerRender(&mixer, out.data(), frames);
    return out;
}

// Neighbouring frames differ, so a frame skipped or played twice shows up. With step 7 it runs
// from -10000 up to 9999 at frame 2857, then drops to -9994, all within 16 bits.
std::vector<int16_t> Ramp(int frames, int step = 7) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; i++) s.push_back(static_cast<int16_t>((i * step) % 20000 - 10000));
    return s;
}

// Each test gets a mixer of its own at 44100 Hz. Tests that need an empty mixer half way call
// InitializeMixer again.
struct MixerTest : ::testing::Test {
    void SetUp() override { InitializeMixer(&Mixer, 44100); }
    SoundMixer Mixer;
};

TEST_F(MixerTest, FramesAtTheOutputRatePassUnchanged) {
    const std::vector<int16_t> mono = Ramp(3000);
    SoundSource source = Source(mono, 1, 44100);
    // After the owner and the source come the music stream (null for a plain sound), the frame to
    // start at, whether to loop, and the frame a loop returns to.
    ASSERT_GE(MixerStartVoice(&Mixer, 1, &source, nullptr, 0, 0, 0), 0);
    // A hundred frames more than the sound has, to see silence after its end and the voice freed.
    const std::vector<int16_t> out = Render(Mixer, 3100);
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(out[2 * i], mono[i]) << i;
        ASSERT_EQ(out[2 * i + 1], mono[i]) << i;
    }
    for (int i = 3000; i < 3100; i++) EXPECT_EQ(out[2 * i], 0);
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 1), 0) << "ended";

    std::vector<int16_t> stereo;
    for (int i = 0; i < 2000; i++) {
        stereo.push_back(static_cast<int16_t>(i));
        // The right channel differs from the left, so swapped or merged channels can't pass.
        stereo.push_back(static_cast<int16_t>(-3 * i));
    }
    SoundSource two = Source(stereo, 2, 44100);
    // Starting at frame 500 of 2000 leaves exactly the 1500 frames rendered next. The first voice
    // has ended, so nothing else is in the mix.
    MixerStartVoice(&Mixer, 2, &two, nullptr, 500, 0, 0);
    const std::vector<int16_t> out2 = Render(Mixer, 1500);
    for (int i = 0; i < 1500; i++) {
        ASSERT_EQ(out2[2 * i], stereo[2 * (i + 500)]);
        ASSERT_EQ(out2[2 * i + 1], stereo[2 * (i + 500) + 1]);
    }
}

TEST_F(MixerTest, OtherRatesInterpolateBetweenNeighbours) {
    const std::vector<int16_t> mono = Ramp(1000, 11);
    SoundSource source = Source(mono, 1, 22050);   // half the output rate: every frame twice as long
    MixerStartVoice(&Mixer, 1, &source, nullptr, 0, 0, 0);
    std::vector<int16_t> out = Render(Mixer, 1998);
    for (int k = 0; k < 998; k++) {
        // Source frame k falls on output frame 2 * k, whose left sample is at 4 * k; 4 * k + 2 is
        // the output frame half way to the next source frame.
        ASSERT_EQ(out[4 * k], mono[k]) << k;
        // A midpoint may end in .5, and 0.51 accepts it rounded either way.
        ASSERT_NEAR(out[4 * k + 2], (mono[k] + mono[k + 1]) / 2.0, 0.51) << k;
    }
    source.Frequency = 88200;                      // twice the output rate: every other frame
    MixerStartVoice(&Mixer, 2, &source, nullptr, 0, 0, 0);
    // The 1998 output frames used only 999 of the 1000 source frames, so the first voice is still
    // active and would add into the next mix.
    Mixer.Voices[MixerNewestVoice(&Mixer, 1)].Active = 0;
    out = Render(Mixer, 500);
    for (int i = 0; i < 499; i++) ASSERT_EQ(out[2 * i], mono[2 * i]) << i;
}

TEST_F(MixerTest, LoopsWrapToTheirStart) {
    const std::vector<int16_t> mono = Ramp(700, 13);
    SoundSource source = Source(mono, 1, 44100);
    MixerStartVoice(&Mixer, 1, &source, nullptr, 0, 1, 250);
    const std::vector<int16_t> out = Render(Mixer, 3000);
    for (int i = 0; i < 3000; i++) {
        // The loop covers frames 250 to 699, 450 in all: output frame 700 plays 250, 1149 plays
        // 699 and 1150 plays 250 again.
        const int expected = i < 700 ? i : 250 + (i - 700) % 450;
        ASSERT_EQ(out[2 * i], mono[expected]) << i;
    }
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 1), 1);
    // Across the seam at another rate the frame after the last is the loop start's.
    source.Frequency = 22050;
    // Drops the voice that is still looping, so that the seam is heard alone.
    InitializeMixer(&Mixer, 44100);
    // Starts on the last frame at half the output rate: the first output frame is 699, the second
    // lies midway between 699 and 250, and the third is 250.
    MixerStartVoice(&Mixer, 1, &source, nullptr, 699, 1, 250);
    const std::vector<int16_t> seam = Render(Mixer, 4);
    EXPECT_EQ(seam[0], mono[699]);
    EXPECT_NEAR(seam[2], (mono[699] + mono[250]) / 2.0, 0.51);
    EXPECT_EQ(seam[4], mono[250]);
}

TEST_F(MixerTest, VolumePanAndMasterScaleTheChannels) {
    const std::vector<int16_t> mono(100, 10200);
    SoundSource source = Source(mono, 1, 44100);
    source.Volume = 128;
    source.Pan = 51;
    Mixer.MasterVolume = 200;
    MixerStartVoice(&Mixer, 1, &source, nullptr, 0, 0, 0);
    const std::vector<int16_t> out = Render(Mixer, 10);
    // Volume and master each scale by their value over 255, giving about 4015.7. A pan of 51
    // leaves the right channel at that and takes 51/255 off the left, to about 3212.5.
    const double gain = 10200.0 * 128 / 255 * 200 / 255;
    EXPECT_NEAR(out[0], gain * 204 / 255, 0.51);
    EXPECT_NEAR(out[1], gain, 0.51);
}

TEST_F(MixerTest, VoicesAddAndClip) {
    const std::vector<int16_t> loud(100, 20000), quiet(100, -5000);
    SoundSource a = Source(loud, 1, 44100), b = Source(quiet, 1, 44100);
    MixerStartVoice(&Mixer, 1, &a, nullptr, 0, 0, 0);
    // The same source and owner again: a sound may overlap itself, each voice keeping its own
    // position.
    MixerStartVoice(&Mixer, 1, &a, nullptr, 0, 0, 0);
    MixerStartVoice(&Mixer, 2, &b, nullptr, 50, 0, 0);
    const std::vector<int16_t> out = Render(Mixer, 60);
    // 20000 + 20000 - 5000 is 35000, which must be held at 32767; cut to 16 bits it would wrap to
    // -30536.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2 * 49], 32767);
    EXPECT_EQ(out[2 * 55], 32767) << "40000 - 5000 clips too";
    InitializeMixer(&Mixer, 44100);
    MixerStartVoice(&Mixer, 2, &b, nullptr, 0, 0, 0);
    MixerStartVoice(&Mixer, 3, &b, nullptr, 0, 0, 0);
    EXPECT_EQ(Render(Mixer, 1)[0], -10000);
    // A voice starting inside frames mixed already is added into them, clipped.
    std::vector<int16_t> written(20, 30000);
    const int voice = MixerStartVoice(&Mixer, 4, &a, nullptr, 0, 0, 0);
    // Renders this one voice only, although owners 2 and 3 are still active in the mixer. The 20
    // samples are 10 stereo frames.
    MixerRenderVoiceInto(&Mixer, voice, written.data(), 10);
    EXPECT_EQ(written[0], 32767);
    std::vector<int16_t> low(20, -30000);
    MixerRenderVoiceInto(&Mixer, voice, low.data(), 10);
    EXPECT_EQ(low[0], -10000);
    // Position is fixed point with the whole frame number in its upper 32 bits. Two calls of 10
    // frames each bring it to 20.
    EXPECT_EQ(Mixer.Voices[voice].Position >> 32, 20u) << "it moved on by what it added";
}

TEST_F(MixerTest, ANewVoiceTakesTheOldestWhenTheLimitIsReached) {
    const std::vector<int16_t> mono(1000, 1);
    SoundSource source = Source(mono, 1, 44100);
    std::vector<int> first;
    // Each voice starts at a different frame, so a voice can be recognised by its position.
    for (int i = 0; i < SoundVoicesPerSound; i++) first.push_back(MixerStartVoice(&Mixer, 7, &source, nullptr, i, 0, 0));
    const int ninth = MixerStartVoice(&Mixer, 7, &source, nullptr, 99, 0, 0);
    EXPECT_EQ(ninth, first[0]) << "the sound's oldest voice";
    // Nothing has been rendered, so the position is still the start frame and shows that the
    // newest voice is the one just started.
    EXPECT_EQ(Mixer.Voices[MixerNewestVoice(&Mixer, 7)].Position >> 32, 99u);
    InitializeMixer(&Mixer, 44100);
    // Every voice has its own owner here, so only the mixer's total limit can force one out, not
    // the limit for a single sound.
    for (int i = 0; i < SoundVoiceCount; i++) MixerStartVoice(&Mixer, 100 + i, &source, nullptr, 0, 0, 0);
    const int extra = MixerStartVoice(&Mixer, 9999, &source, nullptr, 0, 0, 0);
    EXPECT_EQ(Mixer.Voices[extra].Owner, 9999);
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 100), 0) << "the oldest of all made way";
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 101), 1);
}

// The mix looks only as far as the last voice that may be active: every active voice is heard
// wherever its slot is, as voices end and free slots are taken again lowest first.
TEST_F(MixerTest, EveryActiveVoiceIsMixedWhereverItsSlotIs) {
    const std::vector<int16_t> mono(100, 100);
    SoundSource source = Source(mono, 1, 44100);
    // Within a step the starts come before the stops. The mixer is not reset between steps, so
    // each Level counts the voices left over from earlier ones, and the order of the steps
    // matters.
    struct Step {
        std::vector<int> Start, Stop;   // owners
        int Level;                      // the mix afterwards: 100 a voice
    };
    const Step steps[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {}, 2000},
        {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 100},   // slot 19 left
        {{21}, {}, 200},          // slot 0 again
        {{}, {20}, 100},          // the last slot ends
        {{22, 23}, {}, 300},      // slots 1 and 2
        {{}, {21, 22, 23}, 0},
        {{24}, {}, 100},
    };
    for (const Step &step : steps) {
        // Started looping, so a voice goes away only when a step stops its owner.
        for (int owner : step.Start) ASSERT_GE(MixerStartVoice(&Mixer, owner, &source, nullptr, 0, 1, 0), 0);
        for (int owner : step.Stop) MixerStopOwner(&Mixer, owner);
        const std::vector<int16_t> out = Render(Mixer, 4);
        EXPECT_EQ(out[0], step.Level);
        // The left sample of the fourth and last frame: the level must hold for the whole render,
        // not just at its start.
        EXPECT_EQ(out[6], step.Level);
    }
    EXPECT_EQ(Mixer.Voices[0].Owner, 24) << "the lowest free slot";
}

TEST_F(MixerTest, FadesRampAndMayEndTheVoice) {
    const std::vector<int16_t> mono(4000, 16000);
    SoundSource source = Source(mono, 1, 44100);
    const int voice = MixerStartVoice(&Mixer, 1, &source, nullptr, 0, 1, 0);
    // Set by hand after the start: the gain begins at 0 and rises by 1/640 a frame, so it is 0.5
    // at frame 320 and must stay at 1 from 640 on.
    Mixer.Voices[voice].Fade = 0;
    Mixer.Voices[voice].FadeStep = 1.0f / 640;
    std::vector<int16_t> out = Render(Mixer, 1000);
    EXPECT_EQ(out[0], 0);
    // The margin lets the gain move in blocks: 64 frames of a 640-frame ramp are a tenth of 16000.
    EXPECT_NEAR(out[2 * 320], 8000, 16000.0 / 10 + 1) << "half way, to within one step of the ramp";
    EXPECT_EQ(out[2 * 900], 16000);
    Mixer.Voices[voice].FadeStep = -1.0f / 128;
    // The fade down takes 128 frames. The voice loops and would not end by itself, so its end at
    // the check below comes from this flag.
    Mixer.Voices[voice].FadeStops = 1;
    out = Render(Mixer, 300);
    EXPECT_EQ(out[2 * 250], 0);
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 1), 0);
}

// A decoder of frame numbers: frame n holds n % 30000 (and -(n % 30000) on the right).
struct CountingDecoder {
    // Must stay the first member: the callbacks get a pointer to Base and cast it back to the
    // whole decoder.
    SoundStreamDecoder Base;
    int64_t Length, Position;
    int Limit;   // frames it may give before it stalls (-1: no limit)
};
// Gives fewer frames than asked for at its end or when Limit runs out: at position 49998 of 50000,
// a request for 10 returns 2. A Limit of -1 is never counted down.
int CountRead(SoundStreamDecoder *d, int16_t *out, int frames) {
    CountingDecoder *c = reinterpret_cast<CountingDecoder *>(d);
    int n = 0;
    for (; n < frames && c->Position < c->Length && c->Limit != 0; n++, c->Position++) {
        out[2 * n] = static_cast<int16_t>(c->Position % 30000);
        out[2 * n + 1] = static_cast<int16_t>(-(c->Position % 30000));
        if (c->Limit > 0) c->Limit--;
    }
    return n;
}
// Moves the position only; Limit stays, so a stalled decoder remains stalled after a seek.
int CountSeek(SoundStreamDecoder *d, int64_t frame) {
    reinterpret_cast<CountingDecoder *>(d)->Position = frame;
    return 0;
}
// Nothing to free: the decoder is a local variable of the test.
void CountClose(SoundStreamDecoder *) {}

TEST_F(MixerTest, MusicReadsItsRingInOrderLoopsAndWaitsForItsDecoder) {
    CountingDecoder decoder = {{2, 44100, 50000, CountRead, CountSeek, CountClose}, 50000, 0, -1};
    std::vector<int16_t> ring(MusicRingFrames * 2);
    MusicStream music = {};
    music.Decoder = &decoder.Base;
    music.Ring = ring.data();
    music.Source.Pcm.Channels = 2;
    music.Source.Pcm.Rate = 44100;
    music.Source.Volume = SoundVolumeMax;
    // Music loops in its stream, not in its voice, which is why MixerStartVoice is given no loop
    // below.
    music.Looping = 1;
    music.LoopStart = 1234;
    ASSERT_EQ(RestartMusicStream(&music, 0), 0);
    EXPECT_EQ(music.Decoded, MusicRingFrames) << "filled as far as there is room";
    MixerStartVoice(&Mixer, 1, &music.Source, &music, 0, 0, 0);
    std::vector<int64_t> heard;
    for (int round = 0; round < 40; round++) {
        // Feeding before every render plays the decoder's part in step with the mixer, so the ring
        // is topped up and no underrun may be counted.
        FeedMusicStream(&music);
        const std::vector<int16_t> out = Render(Mixer, 4000);
        for (int i = 0; i < 4000; i++) {
            heard.push_back(out[2 * i]);
            // The right channel is the left one negated, so a ring read that slips by one sample
            // would show at once.
            ASSERT_EQ(out[2 * i + 1], -out[2 * i]);
        }
    }
    // 0 .. 49999, then 1234 .. 49999 again and again.
    for (size_t i = 0; i < heard.size(); i++) {
        // The 160000 frames pass the loop seam three times: output frame 50000 is decoder frame
        // 1234, and each further round takes 48766 frames.
        const int64_t frame = i < 50000 ? static_cast<int64_t>(i) : 1234 + (static_cast<int64_t>(i) - 50000) % (50000 - 1234);
        ASSERT_EQ(heard[i], frame % 30000) << i;
    }
    EXPECT_EQ(music.Underruns, 0);

    // A decoder that stalls leaves the voice waiting in silence where it was.
    decoder.Limit = 0;
    // The ring holds at most MusicRingFrames and isn't fed here, so at least the last 100 frames
    // have nothing to play.
    const std::vector<int16_t> silent = Render(Mixer, MusicRingFrames + 100);
    EXPECT_GT(music.Underruns, 0);
    EXPECT_EQ(silent[2 * (MusicRingFrames + 99)], 0);
    decoder.Limit = -1;
    FeedMusicStream(&music);
    const std::vector<int16_t> again = Render(Mixer, 10);
    // Voice and stream must agree on the frame reached, so the silent wait may not count as frames
    // played.
    EXPECT_EQ(static_cast<int64_t>(Mixer.Voices[MixerNewestVoice(&Mixer, 1)].Position >> 32), music.Consumed);
    EXPECT_NE(again[0], 0) << "goes on once frames come";

    // Without the loop the voice ends with the decoder.
    MixerStopOwner(&Mixer, 1);
    music.Looping = 0;
    ASSERT_EQ(RestartMusicStream(&music, 49000), 0);
    MixerStartVoice(&Mixer, 1, &music.Source, &music, 0, 0, 0);
    // Uses up exactly frames 49000 to 49999. The next feed has nothing to add, and the render
    // after it must end the voice instead of leaving it waiting.
    Render(Mixer, 1000);
    FeedMusicStream(&music);
    Render(Mixer, 100);
    EXPECT_EQ(MixerOwnerPlaying(&Mixer, 1), 0);
}

} // namespace
