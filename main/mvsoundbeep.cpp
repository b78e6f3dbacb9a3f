// Beeps: a sine tone of a frequency for a time on one of the three beep channels. Each channel's
// half-second buffer plays in a loop while the streaming pass writes the tone ahead of it (as
// far as the buffer allows), then silence; the pass stops the buffer once the tone has played.
#include "mvsound.h"

#include <math.h>

namespace Morva {

namespace {

constexpr int BeepFrames = BeepBufferBytes / 2;
constexpr float BeepAmplitude = 8192.0f;          // a quarter of full scale
constexpr int BeepEdgeFrames = 220;               // 5 ms rise and fall, so the tone does not click
constexpr double TwoPi = 6.283185307179586;
constexpr int BeepBlockFrames = 512;              // frames made at a time on the stack

BeepChannel *Channel(int channel) {
    if (channel < 0 || channel >= BeepChannelCount) return nullptr;
    return SoundSystem.Beeps[channel];
}

// Writes the channel's frames from Written up to `until`: the tone while it lasts, then zeros.
void WriteBeep(BeepChannel *beep, int64_t until) {
    int16_t block[BeepBlockFrames];
    const float level = BeepAmplitude * static_cast<float>(SoundSystem.Playback.Mixer.MasterVolume) / SoundVolumeMax;
    SoundFeed &feed = beep->Feed;
    while (feed.Written < until) {
        const int n = static_cast<int>(until - feed.Written < BeepBlockFrames ? until - feed.Written : BeepBlockFrames);
        for (int i = 0; i < n; i++) {
            const int64_t frame = feed.Written + i;
            float sample = 0;
            if (frame < beep->ToneFrames) {
                const int64_t edge = frame < beep->ToneFrames - frame - 1 ? frame : beep->ToneFrames - frame - 1;
                const float envelope = edge < BeepEdgeFrames ? static_cast<float>(edge) / BeepEdgeFrames : 1.0f;
                sample = static_cast<float>(sin(beep->Phase)) * level * envelope;
                beep->Phase += beep->PhaseStep;
                if (beep->Phase > TwoPi) beep->Phase -= TwoPi;
            }
            block[i] = static_cast<int16_t>(sample);
        }
        WriteSoundFeed(&feed, feed.Written, block, n);
        feed.Written += n;
    }
}

} // namespace

// In the streaming pass (under SystemLock): tops up the playing channels and stops those whose
// tone has been played.
void BeepPass() {
    for (BeepChannel *beep : SoundSystem.Beeps) {
        if (beep == nullptr || !beep->Active || beep->PausedByFocus) continue;
        const int64_t committed = AdvanceSoundFeed(&beep->Feed);
        if (beep->Feed.Played >= beep->ToneFrames + BeepEdgeFrames) {
            SoundBufferStop(&beep->Buffer);
            beep->Active = 0;
            continue;
        }
        // Everything up to a lap ahead of the play cursor is free to be written.
        const int64_t free = beep->Feed.Played + BeepFrames - (committed - beep->Feed.Played);
        if (beep->Feed.Written < committed) beep->Feed.Written = committed;
        WriteBeep(beep, free);
    }
}

void PauseBeeps(int pause) {
    if (!SoundSystem.Prepared) return;
    MV_ENTER(&SoundSystem.SystemLock);
    for (BeepChannel *beep : SoundSystem.Beeps) {
        if (beep == nullptr || !beep->Active) continue;
        if (pause && !beep->PausedByFocus) SoundBufferStop(&beep->Buffer);
        if (!pause && beep->PausedByFocus) SoundBufferPlay(&beep->Buffer, 1);
        beep->PausedByFocus = pause;
    }
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
}

int BeepPlay(int channel, int frequency, int milliseconds) {
    if (!SoundSystem.Started || frequency <= 0 || frequency >= static_cast<int>(BeepRate / 2) || milliseconds <= 0) return -1;
    MV_ENTER(&SoundSystem.SystemLock);
    BeepChannel *beep = Channel(channel);
    int result = -1;
    if (beep != nullptr && beep->Buffer.Valid) {
        SoundBufferStop(&beep->Buffer);
        SoundBufferSetCursor(&beep->Buffer, 0);
        beep->Feed = SoundFeed{&beep->Buffer, BeepFrames, 2, 0, 0, 0};
        beep->ToneFrames = static_cast<int64_t>(milliseconds) * BeepRate / 1000;
        beep->Phase = 0;
        beep->PhaseStep = TwoPi * frequency / BeepRate;
        beep->PausedByFocus = SoundSystem.Playback.Mixer.FocusPaused;
        WriteBeep(beep, BeepFrames);
        beep->Active = 1;
        result = beep->PausedByFocus ? 0 : SoundBufferPlay(&beep->Buffer, 1);
    }
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    return result;
}

int BeepStop(int channel) {
    if (!SoundSystem.Started) return -1;
    MV_ENTER(&SoundSystem.SystemLock);
    BeepChannel *beep = Channel(channel);
    if (beep != nullptr && beep->Active) {
        SoundBufferStop(&beep->Buffer);
        beep->Active = 0;
    }
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    return beep != nullptr ? 0 : -1;
}

int BeepIsPlaying(int channel) {
    if (!SoundSystem.Started) return -1;
    BeepChannel *beep = Channel(channel);
    return beep == nullptr ? -1 : beep->Active ? 1 : 0;
}

} // namespace Morva
