// The software mixer: voices read their samples at their own rate (linear interpolation between
// frames when it differs from the output rate), apply volume, pan and fade, and add into a stereo
// float mix that becomes 16-bit frames. Music voices read the ring their stream's decoder fills.
#include "mvsoundmix.h"

namespace Morva {

namespace {

constexpr uint64_t One = uint64_t(1) << 32;
constexpr int FadeChunkFrames = 64;   // the fade gain is held for this many frames

inline int16_t ToSample(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    return static_cast<int16_t>(x >= 0 ? static_cast<int>(x + 0.5f) : -static_cast<int>(-x + 0.5f));
}

// Adds frames of a contiguous run of runFrames frames at `base` while the position (relative to
// base) stays inside the run; `after` is the frame that follows the run (null: silence). The
// output frames done.
template <int Channels>
int RenderRun(float *mix, int outFrames, uint64_t *position, const int16_t *base, int64_t runFrames,
              const int16_t *after, uint64_t step, float left, float right) {
    uint64_t pos = *position;
    const uint64_t limit = static_cast<uint64_t>(runFrames) << 32;
    if (pos >= limit) return 0;
    int i = 0;
    if (step == One && (pos & 0xFFFFFFFFu) == 0) {
        // At the output rate: the frames themselves.
        const int64_t first = static_cast<int64_t>(pos >> 32);
        const int64_t left64 = runFrames - first;
        const int n = left64 < outFrames ? static_cast<int>(left64) : outFrames;
        const int16_t *s = base + first * Channels;
        for (int k = 0; k < n; k++) {
            const float l = s[k * Channels], r = s[k * Channels + Channels - 1];
            mix[2 * k] += l * left;
            mix[2 * k + 1] += r * right;
        }
        *position = pos + (static_cast<uint64_t>(n) << 32);
        return n;
    }
    for (; i < outFrames && pos < limit; i++) {
        const int64_t index = static_cast<int64_t>(pos >> 32);
        const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
        const int16_t *a = base + index * Channels;
        const int16_t *b = index + 1 < runFrames ? a + Channels : after;
        const float al = a[0], ar = a[Channels - 1];
        const float bl = b != nullptr ? b[0] : 0.0f, br = b != nullptr ? b[Channels - 1] : 0.0f;
        mix[2 * i] += (al + (bl - al) * frac) * left;
        mix[2 * i + 1] += (ar + (br - ar) * frac) * right;
        pos += step;
    }
    *position = pos;
    return i;
}

int RenderRunAny(int channels, float *mix, int outFrames, uint64_t *position, const int16_t *base, int64_t runFrames,
                 const int16_t *after, uint64_t step, float left, float right) {
    return channels == 2 ? RenderRun<2>(mix, outFrames, position, base, runFrames, after, step, left, right)
                         : RenderRun<1>(mix, outFrames, position, base, runFrames, after, step, left, right);
}

// A sound voice: the samples, looping back to LoopStart at their end. Ends the voice at the end.
int RenderSoundFrames(SoundVoice &v, float *mix, int frames, uint64_t step, float left, float right) {
    const SoundPcm &pcm = v.Source->Pcm;
    const int64_t end = pcm.Frames;
    const bool looping = v.Looping && v.LoopStart >= 0 && v.LoopStart < end;
    int done = 0;
    while (done < frames) {
        int64_t index = static_cast<int64_t>(v.Position >> 32);
        if (index >= end) {
            if (!looping) {
                v.Active = 0;
                break;
            }
            index = v.LoopStart + (index - v.LoopStart) % (end - v.LoopStart);
            v.Position = (static_cast<uint64_t>(index) << 32) | (v.Position & 0xFFFFFFFFu);
        }
        const int16_t *after = looping ? pcm.Samples + v.LoopStart * pcm.Channels : nullptr;
        done += RenderRunAny(pcm.Channels, mix + 2 * done, frames - done, &v.Position, pcm.Samples, end, after, step,
                             left, right);
    }
    return done;
}

// A music voice: the ring from its position on, as far as the decoder has got. Without a decoded
// frame the voice waits (silence) unless the stream has ended, which ends the voice.
int RenderMusicFrames(SoundVoice &v, float *mix, int frames, uint64_t step, float left, float right) {
    MusicStream &music = *v.Music;
    const int channels = music.Source.Pcm.Channels;
    int done = 0;
    while (done < frames) {
        const int64_t index = static_cast<int64_t>(v.Position >> 32);
        if (index >= music.Decoded) {
            if (music.Ended) v.Active = 0;
            else music.Underruns += frames - done;
            break;
        }
        const int64_t slot = index & (MusicRingFrames - 1);
        int64_t run = music.Decoded - index;
        if (run > MusicRingFrames - slot) run = MusicRingFrames - slot;
        const int64_t next = index + run;
        const int16_t *after = nullptr;
        if (next < music.Decoded) after = music.Ring + (next & (MusicRingFrames - 1)) * channels;
        else if (!music.Ended && step != One) {
            // The frame after the last decoded one is still to come: stop short of it.
            if (--run <= 0) {
                music.Underruns += frames - done;
                break;
            }
        }
        uint64_t relative = v.Position - (static_cast<uint64_t>(index) << 32);
        const int n = RenderRunAny(channels, mix + 2 * done, frames - done, &relative, music.Ring + slot * channels, run,
                                   after, step, left, right);
        v.Position = (static_cast<uint64_t>(index) << 32) + relative;
        done += n;
        if (n == 0) break;
    }
    music.Consumed = static_cast<int64_t>(v.Position >> 32);
    if (music.Consumed > music.Decoded) music.Consumed = music.Decoded;
    return done;
}

void RenderVoice(const SoundMixer &mixer, SoundVoice &v, float *mix, int frames) {
    const SoundSource &source = *v.Source;
    const uint64_t step = MixerStep(source, mixer.OutputRate);
    const float gain = static_cast<float>(source.Volume) / SoundVolumeMax * static_cast<float>(mixer.MasterVolume) / SoundVolumeMax;
    const float left = gain * (source.Pan > 0 ? static_cast<float>(SoundPanMax - source.Pan) / SoundPanMax : 1.0f);
    const float right = gain * (source.Pan < 0 ? static_cast<float>(SoundPanMax + source.Pan) / SoundPanMax : 1.0f);
    int done = 0;
    while (done < frames && v.Active) {
        const bool fading = v.FadeStep != 0 || v.Fade != 1.0f;
        int chunk = frames - done;
        if (fading && chunk > FadeChunkFrames) chunk = FadeChunkFrames;
        const float fade = fading ? v.Fade : 1.0f;
        const int n = v.Music != nullptr ? RenderMusicFrames(v, mix + 2 * done, chunk, step, left * fade, right * fade)
                                         : RenderSoundFrames(v, mix + 2 * done, chunk, step, left * fade, right * fade);
        if (v.FadeStep != 0) {
            v.Fade += v.FadeStep * static_cast<float>(chunk);
            if (v.Fade >= 1.0f) {
                v.Fade = 1.0f;
                v.FadeStep = 0;
            } else if (v.Fade <= 0.0f) {
                v.Fade = 0.0f;
                v.FadeStep = 0;
                if (v.FadeStops) v.Active = 0;
            }
        }
        if (n < chunk) break;   // ended, or music waiting for its decoder
        done += n;
    }
}

bool VoiceMoves(const SoundMixer &mixer, const SoundVoice &v) { return v.Active && !v.Paused && !mixer.FocusPaused; }

// The samples each voice of a sound reads in the next `frames` frames are asked of memory at once,
// before the mix reads them a voice after another: they lie far apart and no cache keeps them from
// one pass to the next, so the waits for them overlap instead of adding up. (Music reads its ring,
// which its decoder has just written.)
constexpr int CacheLineBytes = 64;
void PrefetchSoundFrames(const SoundMixer &mixer, int frames) {
    for (int i = 0; i < mixer.VoiceEnd; i++) {
        const SoundVoice &v = mixer.Voices[i];
        if (!VoiceMoves(mixer, v) || v.Music != nullptr) continue;
        const SoundPcm &pcm = v.Source->Pcm;
        const int64_t first = static_cast<int64_t>(v.Position >> 32);
        if (first >= pcm.Frames) continue;
        int64_t count = static_cast<int64_t>((MixerStep(*v.Source, mixer.OutputRate) * static_cast<uint64_t>(frames)) >> 32) + 2;
        if (count > pcm.Frames - first) count = pcm.Frames - first;
        const char *at = reinterpret_cast<const char *>(pcm.Samples + first * pcm.Channels);
        const char *end = reinterpret_cast<const char *>(pcm.Samples + (first + count) * pcm.Channels);
        for (; at < end; at += CacheLineBytes) __builtin_prefetch(at);
    }
}

} // namespace

uint64_t MixerStep(const SoundSource &source, uint32_t outputRate) {
    const uint64_t rate = source.Frequency != 0 ? source.Frequency : source.Pcm.Rate;
    if (outputRate == 0) return One;
    return (rate << 32) / outputRate;
}

void InitializeMixer(SoundMixer *mixer, uint32_t outputRate) {
    memset(mixer, 0, sizeof(*mixer));
    mixer->OutputRate = outputRate;
    mixer->MasterVolume = SoundVolumeMax;
}

int MixerStartVoice(SoundMixer *mixer, int owner, SoundSource *source, MusicStream *music, int64_t startFrame,
                    int looping, int64_t loopStart) {
    if (source == nullptr) return -1;
    int chosen = -1, ownerOldest = -1, oldest = -1, ownerCount = 0;
    for (int i = 0; i < SoundVoiceCount; i++) {
        const SoundVoice &v = mixer->Voices[i];
        if (!v.Active) {
            if (chosen < 0) chosen = i;
            continue;
        }
        if (oldest < 0 || v.Started - mixer->Voices[oldest].Started > 0x80000000u) oldest = i;
        if (v.Owner == owner) {
            ownerCount++;
            if (ownerOldest < 0 || v.Started - mixer->Voices[ownerOldest].Started > 0x80000000u) ownerOldest = i;
        }
    }
    if (ownerCount >= SoundVoicesPerSound) chosen = ownerOldest;
    else if (chosen < 0) chosen = oldest;
    SoundVoice &v = mixer->Voices[chosen];
    if (chosen >= mixer->VoiceEnd) mixer->VoiceEnd = chosen + 1;
    memset(&v, 0, sizeof(v));
    v.Active = 1;
    v.Started = ++mixer->StartCounter;
    v.Owner = owner;
    v.Source = source;
    v.Music = music;
    v.Position = static_cast<uint64_t>(startFrame < 0 ? 0 : startFrame) << 32;
    v.Looping = looping;
    v.LoopStart = loopStart;
    v.Fade = 1.0f;
    return chosen;
}

void MixerRender(SoundMixer *mixer, int16_t *out, int frames) {
    while (frames > 0) {
        const int n = frames < MixChunkFrames ? frames : MixChunkFrames;
        PrefetchSoundFrames(*mixer, n);
        memset(mixer->Mix, 0, sizeof(float) * 2 * static_cast<size_t>(n));
        for (int i = 0; i < mixer->VoiceEnd; i++)
            if (VoiceMoves(*mixer, mixer->Voices[i])) RenderVoice(*mixer, mixer->Voices[i], mixer->Mix, n);
        // Free voices are taken lowest first, so the active ones gather at the start.
        while (mixer->VoiceEnd > 0 && !mixer->Voices[mixer->VoiceEnd - 1].Active) mixer->VoiceEnd--;
        for (int i = 0; i < 2 * n; i++) out[i] = ToSample(mixer->Mix[i]);
        out += 2 * n;
        frames -= n;
    }
}

void MixerRenderVoiceInto(SoundMixer *mixer, int voice, int16_t *inout, int frames) {
    if (voice < 0 || voice >= SoundVoiceCount) return;
    SoundVoice &v = mixer->Voices[voice];
    while (frames > 0 && VoiceMoves(*mixer, v)) {
        const int n = frames < MixChunkFrames ? frames : MixChunkFrames;
        memset(mixer->Mix, 0, sizeof(float) * 2 * static_cast<size_t>(n));
        RenderVoice(*mixer, v, mixer->Mix, n);
        for (int i = 0; i < 2 * n; i++) inout[i] = ToSample(mixer->Mix[i] + static_cast<float>(inout[i]));
        inout += 2 * n;
        frames -= n;
    }
}

void MixerStopOwner(SoundMixer *mixer, int owner) {
    for (SoundVoice &v : mixer->Voices)
        if (v.Active && v.Owner == owner) v.Active = 0;
}

int MixerNewestVoice(const SoundMixer *mixer, int owner) {
    int newest = -1;
    for (int i = 0; i < SoundVoiceCount; i++) {
        const SoundVoice &v = mixer->Voices[i];
        if (v.Active && v.Owner == owner && (newest < 0 || v.Started - mixer->Voices[newest].Started < 0x80000000u))
            newest = i;
    }
    return newest;
}

int MixerOwnerPlaying(const SoundMixer *mixer, int owner) {
    for (const SoundVoice &v : mixer->Voices)
        if (v.Active && !v.Paused && v.Owner == owner) return 1;
    return 0;
}

// ---- Music streams ------------------------------------------------------------------------------
namespace {

// Marks of frames the voice has left behind are no longer needed: the newest one at or before
// Consumed still maps it. False when every mark is still in use.
bool RoomForMark(MusicStream *music) {
    int drop = 0;
    while (drop + 1 < music->MarkCount && music->Marks[drop + 1].Ring <= music->Consumed) drop++;
    if (drop > 0) {
        music->MarkCount -= drop;
        memmove(music->Marks, music->Marks + drop, sizeof(MusicMark) * static_cast<size_t>(music->MarkCount));
    }
    return music->MarkCount < MusicMarkCount;
}

} // namespace

int64_t MusicTrackFrame(const MusicStream &music, int64_t ringFrame) {
    int at = music.MarkCount - 1;
    while (at > 0 && music.Marks[at].Ring > ringFrame) at--;
    if (at < 0) return ringFrame;
    return music.Marks[at].Track + (ringFrame - music.Marks[at].Ring);
}

int FeedMusicStream(MusicStream *music) {
    if (music->Decoder == nullptr || music->Ring == nullptr) return -1;
    const int channels = music->Source.Pcm.Channels;
    bool emptyLoop = false;   // a seek back found nothing to read: the loop holds no frame
    while (!music->Ended && music->Decoded - music->Consumed <= MusicRingFrames - MusicSegmentFrames) {
        const int64_t slot = music->Decoded & (MusicRingFrames - 1);
        const int want = static_cast<int>(MusicRingFrames - slot < MusicSegmentFrames ? MusicRingFrames - slot : MusicSegmentFrames);
        const int got = music->Decoder->Read(music->Decoder, music->Ring + slot * channels, want);
        if (got < 0) {
            music->Failed = 1;
            music->Ended = 1;
            return -1;
        }
        if (got > 0) {
            music->Decoded += got;
            emptyLoop = false;
            continue;
        }
        if (music->Looping && !emptyLoop && !RoomForMark(music)) break;   // goes on once the voice has moved
        if (!music->Looping || emptyLoop || music->Decoder->Seek(music->Decoder, music->LoopStart) != 0) {
            music->Ended = 1;
            break;
        }
        if (music->MarkCount > 0 && music->Marks[music->MarkCount - 1].Ring == music->Decoded) music->MarkCount--;
        music->Marks[music->MarkCount++] = MusicMark{music->Decoded, music->LoopStart};
        emptyLoop = true;
    }
    return 0;
}

int RestartMusicStream(MusicStream *music, int64_t frame) {
    if (music->Decoder == nullptr) return -1;
    music->Decoded = music->Consumed = 0;
    music->Ended = music->Failed = 0;
    music->Underruns = 0;
    music->Marks[0] = MusicMark{0, frame};
    music->MarkCount = 1;
    if (music->Decoder->Seek(music->Decoder, frame) != 0) return -1;
    return FeedMusicStream(music);
}

} // namespace Morva
