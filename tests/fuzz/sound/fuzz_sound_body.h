// The bodies of the sound fuzz targets: a file read by the WAV reader or the Vorbis glue, whole
// and as a music stream, then played through the mixer with settings taken from its last bytes
// (volume, pan, pitch, loop start, start frame), so the resampling and looping paths see every
// length and step. Shared by the libFuzzer targets and their replays.
#ifndef FUZZ_SOUND_BODY_H
#define FUZZ_SOUND_BODY_H

#include <stdlib.h>
#include <string.h>

#include "mvsoundmix.h"

namespace MorvaFuzz {

using namespace Morva;

inline uint32_t Tail(const uint8_t *data, size_t size, size_t back) { return size > back ? data[size - 1 - back] : 0; }

inline void PlayThroughMixer(SoundSource *source, MusicStream *music, const uint8_t *data, size_t size) {
    static SoundMixer mixer;
    InitializeMixer(&mixer, 44100);
    source->Volume = static_cast<int>(Tail(data, size, 0));
    source->Pan = static_cast<int>(Tail(data, size, 1)) * 2 - 255;
    source->Frequency = Tail(data, size, 2) * 1500 % SoundMaxRate;
    mixer.MasterVolume = static_cast<int>(Tail(data, size, 3));
    const int64_t frames = music != nullptr ? 0 : source->Pcm.Frames;
    const int64_t loopStart = frames > 0 ? Tail(data, size, 4) * 997 % frames : 0;
    const int64_t start = frames > 0 ? Tail(data, size, 5) * 389 % (frames + 1) : 0;
    const int voice = MixerStartVoice(&mixer, 1, source, music, start, Tail(data, size, 6) & 1, loopStart);
    if (voice >= 0 && (Tail(data, size, 6) & 2)) {
        mixer.Voices[voice].Fade = 0;
        mixer.Voices[voice].FadeStep = 1.0f / 300;
    }
    static int16_t out[4096 * 2];
    for (int round = 0; round < 6; round++) {
        if (music != nullptr) FeedMusicStream(music);
        if (round == 2) MixerRenderVoiceInto(&mixer, voice, out, 777);
        MixerRender(&mixer, out, 4096);
    }
}

inline void SoundFile(const uint8_t *data, size_t size, bool vorbis) {
    SoundMemoryBytes memory = {data, static_cast<int64_t>(size)};
    const SoundByteSource source = MemoryByteSource(&memory);
    const wchar_t *why = nullptr;
    SoundSource sound = {};
    const int whole = vorbis ? DecodeVorbis(source, &sound.Pcm, int64_t(16) << 20, &why) : DecodeWave(source, &sound.Pcm, &why);
    if (whole == SoundDecoded) {
        if (sound.Pcm.Channels < 1 || sound.Pcm.Channels > 2 || sound.Pcm.Frames <= 0) abort();
        PlayThroughMixer(&sound, nullptr, data, size);
    } else if (sound.Pcm.Samples != nullptr) {
        abort();   // a failed decode keeps nothing
    }
    ReleaseSoundPcm(&sound.Pcm);

    int result = 0;
    SoundStreamDecoder *decoder = vorbis ? OpenVorbisStreamDecoder(source, &result, &why) : OpenSoundStreamDecoder(source, &result, &why);
    if (decoder == nullptr) return;
    MusicStream music = {};
    music.Decoder = decoder;
    music.Source.Pcm.Channels = decoder->Channels;
    music.Source.Pcm.Rate = decoder->Rate;
    music.Ring = static_cast<int16_t *>(malloc(sizeof(int16_t) * MusicRingFrames * decoder->Channels));
    music.Looping = Tail(data, size, 7) & 1;
    music.LoopStart = decoder->Frames > 0 ? Tail(data, size, 8) * 131 % decoder->Frames : 0;
    if (RestartMusicStream(&music, 0) == 0) PlayThroughMixer(&music.Source, &music, data, size);
    decoder->Close(decoder);
    free(music.Ring);
}

} // namespace MorvaFuzz

#endif
