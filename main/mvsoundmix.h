// The software mixer: voices of sounds held in memory and of streamed music, each with its
// volume, pan, pitch, loop and fade, added up in stereo and written out as 16-bit frames at the
// output rate. Platform-free; the caller holds the lock that guards it.
#ifndef MVSOUNDMIX_H
#define MVSOUNDMIX_H

#include "mvsounddata.h"

namespace Morva {

constexpr int SoundVoiceCount = 256;       // voices playing at once in the whole library
constexpr int SoundVoicesPerSound = 8;     // of one sound: a further play takes its oldest voice
constexpr int SoundVolumeMax = 255;
constexpr int SoundPanMax = 255;
constexpr int SoundMinFrequency = 100;    // the lowest playback rate a sound or music can be given, in Hz
inline int64_t SoundFramesToMs(int64_t frames, uint32_t rate) { return rate != 0 ? frames * 1000 / rate : 0; }
inline int64_t SoundMsToFrames(int64_t milliseconds, uint32_t rate) { return milliseconds * rate / 1000; }
// A playback rate a sound or music may be given: 0 (its own) or SoundMinFrequency..SoundMaxRate.
inline bool SoundFrequencyValid(int hz) { return hz == 0 || (hz >= SoundMinFrequency && hz <= static_cast<int>(SoundMaxRate)); }
constexpr int MixChunkFrames = 1024;

// A sound's samples and the settings its voices play with (changeable while they play).
struct SoundSource {
    SoundPcm Pcm;
    int Volume;                // 0..255, linear
    int Pan;                   // -255 left only .. 0 both .. 255 right only
    uint32_t Frequency;        // playback rate in Hz; 0: the samples' own
};

// Decoded music frames between the decoder (the streaming pass) and the music's voice. Frames
// are numbered from the start of the play; the ring holds those from Consumed to Decoded.
constexpr int MusicSegmentFrames = 8192;
constexpr int MusicSegmentCount = 4;
constexpr int MusicRingFrames = MusicSegmentFrames * MusicSegmentCount;
// Where the ring's frames come from in the track: from ring frame Ring on they follow the track
// from its frame Track. A play starts one; each loop back to the loop start adds one.
constexpr int MusicMarkCount = 64;
struct MusicMark {
    int64_t Ring;
    int64_t Track;
};

struct MusicStream {
    SoundSource Source;        // Pcm.Channels and Pcm.Rate describe the decoded frames; no samples
    SoundStreamDecoder *Decoder;
    int16_t *Ring;             // MusicRingFrames x channels
    int64_t Decoded;
    int64_t Consumed;
    int Looping;
    int64_t LoopStart;         // frame of the track the decoder goes back to at its end
    int Ended;                 // the decoder has met the end and does not loop
    int Failed;                // the decoder reported broken data
    int64_t Underruns;         // output frames the voice had no decoded frame for
    MusicMark Marks[MusicMarkCount];   // oldest first; the decoder waits while all are in use
    int MarkCount;
};

struct SoundVoice {
    int Active;
    int Paused;                // by the program
    uint32_t Started;          // start order: the smallest is the oldest
    int Owner;                 // the handle the voice plays
    SoundSource *Source;       // sounds: its samples; music: the stream's settings
    MusicStream *Music;        // null for sounds
    uint64_t Position;         // 32.32 fixed point: sample frame (sounds), ring frame number (music)
    int Looping;
    int64_t LoopStart;
    float Fade;                // multiplier 0..1
    float FadeStep;            // change per output frame
    int FadeStops;             // the voice ends when the fade reaches 0
};

struct SoundMixer {
    uint32_t OutputRate;
    int MasterVolume;          // 0..255
    int FocusPaused;           // the window lost the focus: no voice moves
    uint32_t StartCounter;
    int VoiceEnd;              // one past the last voice that may be active: the mix looks no further
    SoundVoice Voices[SoundVoiceCount];
    float Mix[MixChunkFrames * 2];
};

void InitializeMixer(SoundMixer *mixer, uint32_t outputRate);
// A new voice of the owner (sound or music): a free one, else the owner's oldest when it has
// SoundVoicesPerSound, else the oldest of all. Its index; -1 for no source.
int MixerStartVoice(SoundMixer *mixer, int owner, SoundSource *source, MusicStream *music, int64_t startFrame,
                    int looping, int64_t loopStart);
// Every frame of the mix added up and written as 16-bit stereo; voices move on and end.
void MixerRender(SoundMixer *mixer, int16_t *out, int frames);
// One voice added into frames mixed already (a voice starting inside what was written ahead).
void MixerRenderVoiceInto(SoundMixer *mixer, int voice, int16_t *inout, int frames);
void MixerStopOwner(SoundMixer *mixer, int owner);
// The owner's newest voice, or -1.
int MixerNewestVoice(const SoundMixer *mixer, int owner);
int MixerOwnerPlaying(const SoundMixer *mixer, int owner);   // 1 while a voice of it is active and not paused
// Playback step of a source at the output rate, 32.32 fixed point.
uint64_t MixerStep(const SoundSource &source, uint32_t outputRate);

// Music: fills the ring from the decoder as far as there is room; -1 when the decoder failed.
int FeedMusicStream(MusicStream *music);
// Starts the stream again at a frame of the track (the ring is emptied and refilled).
int RestartMusicStream(MusicStream *music, int64_t frame);
// The frame of the track that a ring frame holds.
int64_t MusicTrackFrame(const MusicStream &music, int64_t ringFrame);

} // namespace Morva

#endif
