// Music: tracks decoded a piece at a time into a ring that the streaming pass keeps filled ahead
// of the music's voice, from a file kept open (plain or inside an archive) or from memory;
// looping back to the loop start in the decoder, so the ring never sees the seam; fades.
#include "mvsound.h"

namespace Morva {

namespace {

// The cast relies on the HandleRecord standing at the start of MusicRecord. The result may still
// be loading, so code that touches the stream goes through ReadyMusic.
MusicRecord *MusicOf(int handle) { return reinterpret_cast<MusicRecord *>(HandleRecordOf(handle, HandleType_Music)); }

// A music handle whose load has finished (a file load may still run on a loader thread).
MusicRecord *ReadyMusic(int handle) {
    MusicRecord *music = MusicOf(handle);
    return music != nullptr && music->Head.AsyncCount == 0 ? music : nullptr;
}

// Each part is checked and cleared on its own, so a record that OpenMusic left half filled can be
// closed too. The decoder goes first because it reads through the file that is closed last.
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

// Opens the file or memory image of a music handle and decodes the start of the track into its
// ring; 0, or -1 (logged) with the handle left for the caller to delete.
int OpenMusic(int handle, const wchar_t *path, const void *data, size_t size) {
    MusicRecord *music = MusicOf(handle);
    if (music == nullptr) return -1;
    if (path != nullptr) {
        music->File = MakeStream(FileStreamOps, FileOps.OpenFile(path, 0, 0, 0));
        if (music->File.Handle == 0) {
            LogErrorFormat(SoundErrorOpen, L"音楽ファイル %s を開けませんでした", path);
            return -1;
        }
        // The byte source points at the File inside the record, not at a local, because the
        // decoder goes on reading from it while the track plays.
        music->Bytes = StreamByteSource(&music->File);
    } else {
        // No copy is made here. A streaming decoder reads the image piece by piece during
        // playback, so the caller's memory has to stay in place as long as the handle.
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
        // The ring can only be sized once the decoder has told its channels: a stereo frame takes
        // 2 * 2 = 4 bytes, a mono frame 2.
        stream.Ring = static_cast<int16_t *>(MV_ALLOC(static_cast<size_t>(MusicRingFrames) * stream.Decoder->Channels * sizeof(int16_t)));
        if (stream.Ring == nullptr) {
            result = SoundBroken;
            why = SoundWhyNoMemory;
        } else if (RestartMusicStream(&stream, 0) != 0 || stream.Decoded == 0) {
            // A decoder that opened but gave not a single frame counts as broken here, so a handle
            // that loads has something to play.
            result = SoundBroken;
            why = SoundWhyUnreadable;
        }
    }
    // Decoder, ring and file stay in the record on failure; CloseMusic releases them when the
    // handle is terminated.
    if (result != SoundDecoded) {
        LogMusicFailure(result == SoundNotMine ? SoundErrorUnknown : SoundErrorBroken, path,
                        result == SoundNotMine ? SoundWhyUnknown : why);
        return -1;
    }
    // The ring now holds the track from frame 0, which lets the first StartMusic skip decoding it
    // again.
    music->Fresh = 1;
    return 0;
}

// Runs an operation on a loaded music handle under the mixer lock; -1 for a bad or loading handle.
template <class Operation> int WithMusic(int handle, Operation operation) {
    // The first check turns bad handles away without the lock. The second lookup, under the lock,
    // is the one that counts, since the handle may have been deleted in between. A return inside
    // the operation leaves only the operation, so the lock is still released.
    if (ReadyMusic(handle) == nullptr || EnterSoundMixer() != 0) return -1;
    MusicRecord *music = ReadyMusic(handle);
    const int result = music != nullptr ? operation(*music, SoundSystem.Playback.Mixer) : -1;
    LeaveSoundMixer();
    return result;
}

// The same with the music's newest voice (null when none plays).
template <class Operation> int WithMusicVoice(int handle, Operation operation) {
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &mixer) {
        // The voice pointer leads into the mixer's own array and holds only while the lock is
        // held, so an operation must not keep it.
        const int voice = MixerNewestVoice(&mixer, handle);
        return operation(music, voice >= 0 ? &mixer.Voices[voice] : nullptr);
    });
}

int StartMusic(int handle, int loop, float fade, float fadeStep) {
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &mixer) {
        // A music has one decoder and one ring, so an old voice has to be gone before the stream
        // is moved for the new one.
        MixerStopOwner(&mixer, handle);
        MusicStream &stream = music.Stream;
        stream.Looping = loop ? 1 : 0;
        // A start set by MusicSetPosition serves one play; the next begins at frame 0 unless it is
        // set again.
        const int64_t start = music.StartFrame;
        music.StartFrame = 0;
        // A stream that has not started holds the start already; else it is decoded again from there.
        // When the whole track fitted, the decoder stopped at its end: a loop has to go round.
        const bool fresh = music.Fresh && start == 0 && !(stream.Ended && stream.Looping);
        if (!fresh && RestartMusicStream(&stream, start) != 0) return -1;
        // From here on the voice uses up the ring, so every later play has to restart the stream.
        music.Fresh = 0;
        // The voice starts at 0 and does not loop itself: its position counts ring frames since
        // the last restart, while the track offset and the loop belong to the stream.
        return StartSoundVoice(handle, &stream.Source, &stream, 0, 0, 0, fade, fadeStep) < 0 ? -1 : 0;
    });
}

// Change of level per output frame for a full fade. At 48000 Hz, 500 ms is 24000 frames and a step
// of 1/24000; 0 ms gives a step of 1, the whole fade at once.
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
    // The voices point at the stream inside this record, so they are stopped before CloseMusic
    // frees its ring. The record is closed even when the mixer cannot be entered.
    if (EnterSoundMixer() == 0) {
        MixerStopOwner(&SoundSystem.Playback.Mixer, record->Handle);
        LeaveSoundMixer();
    }
    CloseMusic(reinterpret_cast<MusicRecord *>(record));
    return 0;
}

int MusicLoadFile(const wchar_t *path) { return path != nullptr ? LoadSoundHandle(HandleType_Music, path, nullptr, 0, OpenMusic) : -1; }

int MusicLoadMemory(const void *data, size_t size) {
    if (data == nullptr || size == 0) return -1;
    return LoadSoundHandle(HandleType_Music, nullptr, data, size, OpenMusic);
}

int MusicDelete(int music) {
    // MusicOf is used, not ReadyMusic, so a music that is still loading can be deleted, while a
    // handle of another type is refused.
    if (MusicOf(music) == nullptr) return -1;
    return DeleteHandle(music);
}

int MusicPlay(int music, int loop) { return StartMusic(music, loop, 1.0f, 0.0f); }

int MusicSetLoopStart(int handle, int sample) {
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        const int64_t frames = music.Stream.Decoder->Frames;
        // A negative length means unknown, and then any sample from 0 up is accepted. With 1000
        // frames the range is 0 to 999.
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
    // A bad or loading handle gives -1, so the result must not be tested as a plain true or false.
    return WithMusic(handle, [&](MusicRecord &, SoundMixer &mixer) { return MixerOwnerPlaying(&mixer, handle); });
}

int MusicSetVolume(int handle, int volume) {
    if (volume < 0 || volume > SoundVolumeMax) return -1;
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        // The volume sits on the source, not on a voice, so it can be set before a play and holds
        // for later ones.
        music.Stream.Source.Volume = volume;
        return 0;
    });
}

int MusicSetPan(int handle, int pan) {
    if (pan < -SoundPanMax || pan > SoundPanMax) return -1;
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        music.Stream.Source.Pan = pan;
        return 0;
    });
}

int MusicSetFrequency(int handle, int hz) {
    if (!SoundFrequencyValid(hz)) return -1;
    return WithMusic(handle, [&](MusicRecord &music, SoundMixer &) {
        music.Stream.Source.Frequency = static_cast<uint32_t>(hz);
        return 0;
    });
}

int MusicPause(int handle) {
    return WithMusicVoice(handle, [&](MusicRecord &, SoundVoice *voice) {
        // With no voice there is nothing to pause, and the call still succeeds.
        if (voice != nullptr) voice->Paused = 1;
        return 0;
    });
}

int MusicResume(int handle) {
    return WithMusicVoice(handle, [&](MusicRecord &, SoundVoice *voice) {
        if (voice != nullptr) voice->Paused = 0;
        return 0;
    });
}

int MusicGetPosition(int handle) {
    return WithMusicVoice(handle, [&](MusicRecord &music, SoundVoice *voice) {
        if (voice == nullptr) return static_cast<int>(music.StartFrame);
        // Position is fixed point with whole frames in its upper 32 bits. It counts on from the
        // last restart, so MusicTrackFrame turns it into a frame of the track.
        return static_cast<int>(MusicTrackFrame(music.Stream, static_cast<int64_t>(voice->Position >> 32)));
    });
}

int MusicSetPosition(int handle, int sample) {
    return WithMusicVoice(handle, [&](MusicRecord &music, SoundVoice *voice) {
        const int64_t frames = music.Stream.Decoder->Frames;
        // With 1000 frames, -5 becomes 0 and 1500 becomes 1000; with an unknown length only the
        // lower bound applies.
        const int64_t frame = sample < 0 ? 0 : frames >= 0 && sample > frames ? frames : sample;
        // Nothing is decoded yet; StartMusic restarts the stream at this frame.
        if (voice == nullptr) {
            music.StartFrame = frame;
            return 0;
        }
        // The stream starts again there; the voice reads the ring from its start.
        if (RestartMusicStream(&music.Stream, frame) != 0) return -1;
        voice->Position = 0;
        return 0;
    });
}

int MusicGetPositionMs(int handle) {
    const int sample = MusicGetPosition(handle);
    MusicRecord *music = ReadyMusic(handle);
    // The conversion uses the track's own rate, so a frequency set with MusicSetFrequency does not
    // change the milliseconds.
    return sample < 0 || music == nullptr ? -1 : static_cast<int>(SoundFramesToMs(sample, music->Stream.Source.Pcm.Rate));
}

int MusicSetPositionMs(int handle, int milliseconds) {
    MusicRecord *music = ReadyMusic(handle);
    if (music == nullptr) return -1;
    return MusicSetPosition(handle, static_cast<int>(SoundMsToFrames(milliseconds, music->Stream.Source.Pcm.Rate)));
}

int MusicGetLength(int handle) {
    MusicRecord *music = ReadyMusic(handle);
    // An unknown length gives -1, as a bad handle does. A Vorbis track whose pages did not tell
    // its length gets one when decoding reaches the end.
    return music != nullptr && music->Stream.Decoder->Frames >= 0 ? static_cast<int>(music->Stream.Decoder->Frames) : -1;
}

int MusicGetLengthMs(int handle) {
    const int frames = MusicGetLength(handle);
    MusicRecord *music = ReadyMusic(handle);
    return frames < 0 || music == nullptr ? -1 : static_cast<int>(SoundFramesToMs(frames, music->Stream.Source.Pcm.Rate));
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
        // Fade itself is left alone, so a fade-out during a fade-in goes down from the level
        // reached. The step is made for the full range: from half level the voice is silent in
        // half the time.
        mixer.Voices[voice].FadeStep = -FadeStepFor(milliseconds);
        mixer.Voices[voice].FadeStops = 1;
        return 0;
    });
}

} // namespace Morva
