// Music: tracks decoded a piece at a time into a ring that the streaming pass keeps filled ahead
// of the music's voice, from a file kept open (plain or inside an archive) or from memory;
// looping back to the loop start in the decoder, so the ring never sees the seam; fades.
#include "mvsound.h"

namespace Morva {

namespace {

MusicRecord *MusicOf(int handle) { return reinterpret_cast<MusicRecord *>(HandleRecordOf(handle, HandleType_Music)); }

void CloseMusic(MusicRecord *music) {
    if (music->Stream.Decoder != nullptr) music->Stream.Decoder->Close(music->Stream.Decoder);
    music->Stream.Decoder = nullptr;
    if (music->Stream.Ring != nullptr) MV_FREE(music->Stream.Ring);
    music->Stream.Ring = nullptr;
    if (music->File.Handle != 0) music->File.Ops.Close(music->File.Handle);
    music->File.Handle = 0;
}

void LogMusicFailure(int code, const wchar_t *path, const wchar_t *why) {
    if (path != nullptr) LogErrorFormat(code, L"音楽ファイル %s の読み込みに失敗しました: %s", path, LogTranslate(why));
    else LogErrorFormat(code, L"メモリ上の音楽データの読み込みに失敗しました: %s", LogTranslate(why));
}

int LoadMusic(const wchar_t *path, const void *data, size_t size) {
    if (!SoundSystem.Started || !HandleTables[HandleType_Music].Registered) return -1;
    const int handle = CreateHandle(HandleType_Music, 0, -1);
    if (handle < 0) return -1;
    MusicRecord *music = MusicOf(handle);
    if (path != nullptr) {
        music->File = MakeStream(FileStreamOps, FileOps.OpenFile(path, 0, 0, 0));
        if (music->File.Handle == 0) {
            LogErrorFormat(SoundErrorOpen, L"音楽ファイル %s を開けませんでした", path);
            DeleteHandle(handle);
            return -1;
        }
        music->Bytes = StreamByteSource(&music->File);
    } else {
        music->Memory = SoundMemoryBytes{static_cast<const uint8_t *>(data), static_cast<int64_t>(size)};
        music->Bytes = MemoryByteSource(&music->Memory);
    }
    int result = SoundDecoded;
    const wchar_t *why = L"";
    MusicStream &stream = music->Stream;
    stream.Decoder = OpenSoundStreamDecoder(music->Bytes, &result, &why);
    if (stream.Decoder != nullptr) {
        stream.Source.Pcm.Channels = stream.Decoder->Channels;
        stream.Source.Pcm.Rate = stream.Decoder->Rate;
        stream.Source.Volume = SoundVolumeMax;
        stream.Ring = static_cast<int16_t *>(MV_ALLOC(static_cast<size_t>(MusicRingFrames) * stream.Decoder->Channels * sizeof(int16_t)));
        if (stream.Ring == nullptr) {
            result = SoundBroken;
            why = SoundWhyNoMemory;
        } else if (RestartMusicStream(&stream, 0) != 0 || stream.Decoded == 0) {
            result = SoundBroken;
            why = SoundWhyUnreadable;
        }
    }
    if (result != SoundDecoded) {
        LogMusicFailure(result == SoundNotMine ? SoundErrorUnknown : SoundErrorBroken, path,
                        result == SoundNotMine ? SoundWhyUnknown : why);
        DeleteHandle(handle);
        return -1;
    }
    music->Fresh = 1;
    return handle;
}

// Runs an operation on a music handle under the mixer lock; -1 for a bad handle.
template <class Operation> int WithMusic(int handle, Operation operation) {
    if (MusicOf(handle) == nullptr || EnterSoundMixer() != 0) return -1;
    MusicRecord *music = MusicOf(handle);
    const int result = music != nullptr ? operation(*music, SoundSystem.Playback.Mixer) : -1;
    LeaveSoundMixer();
    return result;
}

int StartMusic(int handle, int loop, float fade, float fadeStep) {
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &mixer) {
        MixerStopOwner(&mixer, handle);
        MusicStream &stream = music.Stream;
        stream.Looping = loop ? 1 : 0;
        // A stream that has not started holds the start already; else it is decoded again from there.
        if (!music.Fresh && RestartMusicStream(&stream, 0) != 0) return -1;
        if (music.Fresh && stream.Ended && stream.Looping) {
            // The whole track fitted and the decoder stopped at its end: it has to go round.
            if (RestartMusicStream(&stream, 0) != 0) return -1;
        }
        music.Fresh = 0;
        return StartSoundVoice(handle, &stream.Source, &stream, 0, 0, 0, fade, fadeStep) < 0 ? -1 : 0;
    });
}

float FadeStepFor(int milliseconds) {
    const float frames = static_cast<float>(milliseconds) * static_cast<float>(SoundSystem.Playback.Mixer.OutputRate) / 1000.0f;
    return frames >= 1.0f ? 1.0f / frames : 1.0f;
}

} // namespace

void FeedSoundMusicStreams() {
    for (SoundVoice &v : SoundSystem.Playback.Mixer.Voices)
        if (v.Active && v.Music != nullptr) FeedMusicStream(v.Music);
}

int TermMusicRecord(HandleRecord *record) {
    if (EnterSoundMixer() == 0) {
        MixerStopOwner(&SoundSystem.Playback.Mixer, record->Handle);
        LeaveSoundMixer();
    }
    CloseMusic(reinterpret_cast<MusicRecord *>(record));
    return 0;
}

int MusicLoadFile(const wchar_t *path) { return path != nullptr ? LoadMusic(path, nullptr, 0) : -1; }

int MusicLoadMemory(const void *data, size_t size) {
    if (data == nullptr || size == 0) return -1;
    return LoadMusic(nullptr, data, size);
}

int MusicDelete(int music) {
    if (MusicOf(music) == nullptr) return -1;
    return DeleteHandle(music);
}

int MusicPlay(int music, int loop) { return StartMusic(music, loop, 1.0f, 0.0f); }

int MusicSetLoopStart(int handle, int sample) {
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        const int64_t frames = music.Stream.Decoder->Frames;
        if (sample < 0 || (frames >= 0 && sample >= frames)) return -1;
        music.Stream.LoopStart = sample;
        return 0;
    });
}

int MusicStop(int handle) {
    return WithMusic(handle, [&](MusicRecord &, SoundMixer &mixer) {
        MixerStopOwner(&mixer, handle);
        return 0;
    });
}

int MusicIsPlaying(int handle) {
    return WithMusic(handle, [&](MusicRecord &, SoundMixer &mixer) { return MixerOwnerPlaying(&mixer, handle); });
}

int MusicSetVolume(int handle, int volume) {
    if (volume < 0 || volume > SoundVolumeMax) return -1;
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        music.Stream.Source.Volume = volume;
        return 0;
    });
}

int MusicFadeIn(int music, int milliseconds, int loop) {
    if (milliseconds < 0) return -1;
    return StartMusic(music, loop, 0.0f, FadeStepFor(milliseconds));
}

int MusicFadeOut(int handle, int milliseconds) {
    if (milliseconds < 0) return -1;
    return WithMusic(handle, [&](MusicRecord &, SoundMixer &mixer) {
        const int voice = MixerNewestVoice(&mixer, handle);
        if (voice < 0) return 0;
        mixer.Voices[voice].FadeStep = -FadeStepFor(milliseconds);
        mixer.Voices[voice].FadeStops = 1;
        return 0;
    });
}

} // namespace Morva
