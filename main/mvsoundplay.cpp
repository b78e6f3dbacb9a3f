// Playing sounds: the device buffer the mix is written ahead into, loading sound files into
// "Sound" handles (at once or on the loader threads), and the operations on their voices.
#include "mvsound.h"
#include "mvasyncload.h"
#include "mvgraph.h"

namespace Morva {

namespace {

SoundPlaybackState &Playback() { return SoundSystem.Playback; }

} // namespace

// Only a return of 0 holds the lock and must be matched by LeaveSoundMixer; after -1 there is
// nothing to leave.
int EnterSoundMixer() {
    if (!SoundSystem.Started || !SoundSystem.Prepared) return -1;
    MV_ENTER(&SoundSystem.StreamListLock);
    return 0;
}

void LeaveSoundMixer() { LeaveDebugCriticalSection(&SoundSystem.StreamListLock); }

// ---- Feeds --------------------------------------------------------------------------------------
// Brings Played up to the device and returns the first frame the device has not committed to (its
// write cursor). A feed that was not looked at for a whole buffer length loses count of the laps.
int64_t AdvanceSoundFeed(SoundFeed *feed) {
    uint32_t play = 0, write = 0;
    // Without cursors the answer is Written, so SoundOutputPass sees no underrun and StartVoiceNow
    // finds no frames to mix into.
    if (SoundBufferCursors(feed->Buffer, &play, &write) != 0) return feed->Written;
    play = play / feed->FrameBytes % feed->Frames;
    write = write / feed->FrameBytes % feed->Frames;
    // The distance since the last look, taken round the end of the buffer. With 24000 frames,
    // LastPlay 23900 and play 100 it is (100 + 24000 - 23900) % 24000 = 200.
    feed->Played += (play + feed->Frames - feed->LastPlay) % feed->Frames;
    feed->LastPlay = play;
    // The write cursor's lead over the play cursor is taken round the end in the same way: play
    // 100 and write 1060 put the result 960 frames past Played.
    return feed->Played + (write + feed->Frames - play) % feed->Frames;
}

void WriteSoundFeed(SoundFeed *feed, int64_t at, const void *frames, int count) {
    // Feed positions count on without wrapping, and only here become a place in the buffer: frame
    // 24100 of a 24000-frame buffer with 4-byte frames goes to byte 400.
    SoundBufferWrite(feed->Buffer, static_cast<uint32_t>(at % feed->Frames) * feed->FrameBytes, frames,
                     static_cast<uint32_t>(count * feed->FrameBytes));
}

// ---- The output buffer ----------------------------------------------------------------------------
namespace {

// At 48000 Hz this is 24000 frames. It is also the longest time the feed may go without
// AdvanceSoundFeed before Played misses a lap.
constexpr int OutputBufferMs = 500;

// Made at the first play: 16-bit stereo at the output rate, playing zeros in a loop. While it
// plays it keeps the device running, which the silent buffer does until then: the silent buffer
// plays on, muted, so that the device's mixer no longer resamples its zeros (under Wine that
// was the larger part of the mixer's time).
int EnsureOutput() {
    SoundPlaybackState &p = Playback();
    // StartSoundVoice calls this for every voice, so a buffer that already exists ends it at once.
    if (p.Output.Valid) return 0;
    const uint32_t rate = p.Mixer.OutputRate;
    const int frames = static_cast<int>(rate * OutputBufferMs / 1000);
    if (CreateSoundBuffer(&p.Output, frames * 4, PcmFormat(2, rate, 16)) != 0) return -1;
    p.OutputFeed = SoundFeed{&p.Output, frames, 4, 0, 0, 0};
    // How far the mix is kept ahead of the device depends on whether a sound thread runs the
    // output pass.
    p.LeadFrames = static_cast<int>(rate * (SoundSystem.Thread != nullptr ? SoundOutputLeadMs : SoundOutputPumpLeadMs) / 1000);
    memset(p.Scratch, 0, sizeof(p.Scratch));
    // Scratch is written in pieces of at most MixChunkFrames, the last one shorter. The whole
    // buffer is zeroed before it plays, so the first lap holds nothing left over.
    for (int at = 0; at < frames; at += MixChunkFrames)
        WriteSoundFeed(&p.OutputFeed, at, p.Scratch, frames - at < MixChunkFrames ? frames - at : MixChunkFrames);
    if (SoundBufferPlay(&p.Output, 1) != 0) {
        ReleaseSoundBuffer(&p.Output);
        return -1;
    }
    // Muted only once the new buffer plays, so that one of the two keeps the device running at any
    // moment.
    SoundBufferSetMuted(SoundSilentBuffer(), 1);
    // Writing starts at the write cursor, since the frames before it are already taken by the
    // device; starting at 0 could count as an underrun straight away.
    p.OutputFeed.Written = AdvanceSoundFeed(&p.OutputFeed);
    // Fills the lead at once. The voice being started is not in the mixer yet, so StartVoiceNow
    // adds it to these frames afterwards.
    SoundOutputPass();
    return 0;
}

// A voice that starts inside the frames written ahead is added into them from the device's
// write cursor on, so that it is heard as soon as the device can take it.
void StartVoiceNow(int voice) {
    SoundPlaybackState &p = Playback();
    const int64_t from = AdvanceSoundFeed(&p.OutputFeed);
    // The other voices are already in the frames up to Written, so only the new one is rendered,
    // over what is read back from the buffer. With the write cursor at 10000 and Written at 12400
    // it is added to 2400 frames, and the next MixerRender carries on at 12400. If nothing is
    // written ahead the loop does not run and the voice begins with the next pass.
    for (int64_t at = from; at < p.OutputFeed.Written;) {
        const int n = static_cast<int>(p.OutputFeed.Written - at < MixChunkFrames ? p.OutputFeed.Written - at : MixChunkFrames);
        SoundBufferRead(&p.Output, static_cast<uint32_t>(at % p.OutputFeed.Frames) * 4, p.Scratch, static_cast<uint32_t>(n * 4));
        MixerRenderVoiceInto(&p.Mixer, voice, p.Scratch, n);
        WriteSoundFeed(&p.OutputFeed, at, p.Scratch, n);
        at += n;
    }
}

} // namespace

void SoundOutputPass() {
    SoundPlaybackState &p = Playback();
    // Music rings are filled before anything is mixed, so that MixerRender finds decoded frames in
    // them. This is done even while there is no output buffer.
    FeedSoundMusicStreams();
    if (!p.Output.Valid) return;
    SoundFeed &feed = p.OutputFeed;
    const int64_t committed = AdvanceSoundFeed(&feed);
    // The device has run past the written frames. With Written at 5000 and the cursor at 5600, the
    // 600 frames between are given up and writing goes on at 5600, since mixing them now would
    // come too late.
    if (feed.Written < committed) {
        p.Underruns++;
        feed.Written = committed;
    }
    const int64_t target = committed + p.LeadFrames;
    // Only the missing part is mixed: with committed 5600, a lead of 2400 and Written 7000, the
    // target is 8000 and 1000 frames are added, in pieces that fit Scratch.
    while (feed.Written < target) {
        const int n = static_cast<int>(target - feed.Written < MixChunkFrames ? target - feed.Written : MixChunkFrames);
        MixerRender(&p.Mixer, p.Scratch, n);
        WriteSoundFeed(&feed, feed.Written, p.Scratch, n);
        feed.Written += n;
    }
}

void EndSoundPlayback() {
    SoundPlaybackState &p = Playback();
    if (p.Output.Valid) {
        // The silent buffer takes over again before the output stops, the reverse of the order in
        // EnsureOutput.
        SoundBufferSetMuted(SoundSilentBuffer(), 0);
        SoundBufferStop(&p.Output);
    }
    ReleaseSoundBuffer(&p.Output);
    // Cleared together with the buffer, as the feed points at it and its counts belong to it;
    // EnsureOutput sets up a new one.
    p.OutputFeed = SoundFeed{};
    // Starts the mixer afresh but hands it the rate it already had, from which the next
    // EnsureOutput sizes its buffer.
    InitializeMixer(&p.Mixer, p.Mixer.OutputRate);
}

void PauseSoundPlayback(int pause) {
    // When the mixer cannot be entered the beeps are left as they are too. They are paused after
    // the lock is released.
    if (EnterSoundMixer() != 0) return;
    Playback().Mixer.FocusPaused = pause;
    LeaveSoundMixer();
    PauseBeeps(pause);
}

int StartSoundVoice(int owner, SoundSource *source, MusicStream *music, int64_t startFrame, int looping, int64_t loopStart,
                    float fade, float fadeStep) {
    // The caller holds the mixer lock, as WithMusic and WithSound do; nothing here takes it. The
    // output comes first because StartVoiceNow needs its feed.
    if (EnsureOutput() != 0) return -1;
    SoundMixer &mixer = Playback().Mixer;
    const int voice = MixerStartVoice(&mixer, owner, source, music, startFrame, looping, loopStart);
    if (voice < 0) return -1;
    // The fade is set before StartVoiceNow, which renders the voice's first frames at once; set
    // later, a fade-in would begin at the wrong level.
    mixer.Voices[voice].Fade = fade;
    mixer.Voices[voice].FadeStep = fadeStep;
    StartVoiceNow(voice);
    return voice;
}

// ---- Loads on the loader threads -----------------------------------------------------------------
namespace {

// Copied byte by byte into the request and out again, so it has to stay plain data that needs no
// constructor or cleanup.
struct SoundFileLoad {
    int Handle;
    SoundHandleLoader Load;
};

void SoundFileLoadRoutine(AsyncLoadRequest *request) {
    const uint8_t *bytes;
    int size;
    // The blocks come out in the order QueueRequest packed them: the load, then the path.
    const uint8_t *at = UnpackRequestBlock(request->Data, &bytes, &size);
    SoundFileLoad load;
    memcpy(&load, bytes, sizeof(load));
    UnpackRequestBlock(at, &bytes, &size);
    wchar_t path[FilePathChars];
    // The copy is bounded by the array and the last character is forced to zero, so a path that is
    // too long is cut to FilePathChars - 1 characters.
    memcpy(path, bytes, static_cast<size_t>(size) < sizeof(path) ? static_cast<size_t>(size) : sizeof(path));
    path[FilePathChars - 1] = 0;
    // A failed load deletes its handle from here, at once: a wait for the load that ends then
    // finds it gone (given up first, it would be there for a moment after the wait).
    if (load.Load(load.Handle, path, nullptr, 0) == 0) SubHandleAsyncLoad(load.Handle);
    else DeleteHandle(load.Handle);
}

int QueueRequest(int handle, const wchar_t *path, SoundHandleLoader loader) {
    const SoundFileLoad load = {handle, loader};
    // Packing into null only measures. The sizes of both blocks make up the allocation, and the
    // same calls then write for real, so the two passes must stay in step.
    const int nameSize = PackRequestString(nullptr, path);
    if (nameSize < 0) return -1;
    AsyncLoadRequest *request = AllocAsyncLoadRequest(PackRequestData(nullptr, &load, sizeof(load)) + nameSize);
    if (request == nullptr) return -1;
    uint8_t *at = request->Data;
    at += PackRequestData(at, &load, sizeof(load));
    PackRequestString(at, path);
    request->Routine = SoundFileLoadRoutine;
    // Once queued, the request belongs to the loader; only when queueing fails is it freed here.
    if (QueueHandleAsyncLoad(handle, request) != 0) {
        MV_FREE(request);
        return -1;
    }
    return 0;
}

// File loads go to the loader threads while SetUseAsyncLoad(1) is in effect (not from one of them).
int SoundLoadsAsync(const wchar_t *path) {
    // A memory load has no path and so always runs at once, while the caller's data is sure to be
    // there.
    return path != nullptr && GraphLoadSettings.UseAsyncLoad && !IsAsyncLoadThread() && AsyncLoad.Initialized;
}

} // namespace

int LoadSoundHandle(int type, const wchar_t *path, const void *data, size_t size, SoundHandleLoader load) {
    if (!SoundSystem.Started || !HandleTables[type].Registered) return -1;
    const int async = SoundLoadsAsync(path);
    // An asynchronous handle is created with a load pending, which keeps ReadySound and ReadyMusic
    // from giving it out until SoundFileLoadRoutine ends that load.
    const int handle = CreateHandle(type, async, -1);
    if (handle < 0) return -1;
    // For an asynchronous load success only means that the request was queued. A file that turns
    // out unreadable shows later, when the routine deletes the handle.
    if (async ? QueueRequest(handle, path, load) == 0 : load(handle, path, data, size) == 0) return handle;
    // The request never reached a loader thread, so the pending load is ended here before the
    // handle is deleted.
    if (async) SubHandleAsyncLoad(handle);
    DeleteHandle(handle);
    return -1;
}

// ---- Sound handles ------------------------------------------------------------------------------
int TermSoundRecord(HandleRecord *record) {
    SoundRecord *sound = reinterpret_cast<SoundRecord *>(record);
    // Voices read the samples through the sound's source, so they are stopped before the samples
    // are released.
    if (EnterSoundMixer() == 0) {
        MixerStopOwner(&Playback().Mixer, record->Handle);
        LeaveSoundMixer();
    }
    ReleaseSoundPcm(&sound->Source.Pcm);
    return 0;
}

namespace {

SoundRecord *ReadySound(int handle) {
    HandleRecord *record = HandleRecordOf(handle, HandleType_Sound);
    if (record == nullptr || record->AsyncCount > 0) return nullptr;
    return reinterpret_cast<SoundRecord *>(record);
}

void LogSoundFailure(int code, const wchar_t *path, const wchar_t *why) {
    if (path != nullptr) LogErrorFormat(code, L"サウンドファイル %s の読み込みに失敗しました: %s", path, LogTranslate(why));
    else LogErrorFormat(code, L"メモリ上のサウンドデータの読み込みに失敗しました: %s", LogTranslate(why));
}

// Decodes a file or a memory image into the sound's record; 0 or -1 (logged).
int DecodeIntoSound(int handle, const wchar_t *path, const void *data, size_t size) {
    SoundPcm pcm = {};
    const wchar_t *why = L"";
    int result;
    if (path != nullptr) {
        // A local stream is enough here, unlike for music: the file is decoded whole and closed
        // before the result is even looked at, so each outcome closes it.
        StreamData stream = MakeStream(FileStreamOps, FileOps.OpenFile(path, 0, 0, 0));
        if (stream.Handle == 0) {
            LogErrorFormat(SoundErrorOpen, L"サウンドファイル %s を開けませんでした", path);
            return -1;
        }
        result = DecodeSoundFile(StreamByteSource(&stream), &pcm, &why);
        stream.Ops.Close(stream.Handle);
    } else {
        SoundMemoryBytes memory = {static_cast<const uint8_t *>(data), static_cast<int64_t>(size)};
        result = DecodeSoundFile(MemoryByteSource(&memory), &pcm, &why);
    }
    if (result == SoundNotMine) {
        LogSoundFailure(SoundErrorUnknown, path, SoundWhyUnknown);
        return -1;
    }
    if (result != SoundDecoded) {
        LogSoundFailure(SoundErrorBroken, path, why);
        return -1;
    }
    // The record is looked up only after decoding, which can take long on a loader thread; if the
    // handle has gone by then, the samples have no owner and are released here.
    SoundRecord *sound = reinterpret_cast<SoundRecord *>(HandleRecordOf(handle, HandleType_Sound));
    if (sound == nullptr) {
        ReleaseSoundPcm(&pcm);
        return -1;
    }
    // From here the record owns the samples, and TermSoundRecord releases them.
    sound->Source.Pcm = pcm;
    sound->Source.Volume = SoundVolumeMax;
    return 0;
}


// The end itself is allowed: with 1000 frames, 1000 stays and 1001 becomes 1000.
int64_t ClampFrame(int64_t frame, int64_t frames) { return frame < 0 ? 0 : frame > frames ? frames : frame; }

// Runs an operation on a ready sound under the mixer lock; -1 for a bad handle.
template <class Operation> int WithSound(int handle, Operation operation) {
    if (ReadySound(handle) == nullptr || EnterSoundMixer() != 0) return -1;
    // Looked up again under the lock, because the handle may have been deleted since the first
    // check.
    SoundRecord *sound = ReadySound(handle);
    const int result = sound != nullptr ? operation(*sound, Playback().Mixer) : -1;
    LeaveSoundMixer();
    return result;
}

int SetVoicesPaused(int handle, int paused) {
    return WithSound(handle, [&](SoundRecord &, SoundMixer &mixer) {
        // A sound can have several voices at once, so all of them are paused or resumed, where
        // MusicPause takes only the newest.
        for (SoundVoice &v : mixer.Voices)
            if (v.Active && v.Owner == handle) v.Paused = paused;
        return 0;
    });
}

} // namespace

int SoundLoadFile(const wchar_t *path) { return path != nullptr ? LoadSoundHandle(HandleType_Sound, path, nullptr, 0, DecodeIntoSound) : -1; }

int SoundLoadMemory(const void *data, size_t size) {
    if (data == nullptr || size == 0) return -1;
    return LoadSoundHandle(HandleType_Sound, nullptr, data, size, DecodeIntoSound);
}

int SoundDelete(int sound) {
    // A sound that is still loading passes this check, so it can be deleted before it is ready.
    if (HandleRecordOf(sound, HandleType_Sound) == nullptr) return -1;
    return DeleteHandle(sound);
}

int SoundPlay(int handle, int mode) {
    if (mode < SoundPlayBack || mode > SoundPlayLoop) return -1;
    const int result = WithSound(handle, [&](SoundRecord &sound, SoundMixer &) {
        // The stored start is used up by this play. Unlike StartMusic, nothing here stops voices
        // the sound already has, as they share only its finished samples.
        const int64_t start = sound.StartFrame;
        sound.StartFrame = 0;
        return StartSoundVoice(handle, &sound.Source, nullptr, start, mode == SoundPlayLoop, sound.LoopStart, 1.0f, 0.0f) < 0 ? -1 : 0;
    });
    if (result != 0 || mode != SoundPlayWait) return result;
    // Until the mixer has its last frame, then until the device has played what was written.
    int64_t end = -1;
    while (ProcessWindowMessages() == 0) {
        // The lock is taken anew on each round and released before the sleep, so the mix can go on
        // while this waits.
        if (EnterSoundMixer() != 0) break;
        SoundPlaybackState &p = Playback();
        // Fixed once, when the mixer is done with the sound: all its frames then lie before
        // Written. With Written at 50000 and Played at 47600, 2400 frames are still to be heard,
        // 50 ms at 48000 Hz.
        if (end < 0 && !MixerOwnerPlaying(&p.Mixer, handle)) end = p.OutputFeed.Written;
        if (end >= 0 && p.Output.Valid) AdvanceSoundFeed(&p.OutputFeed);
        // Without an output buffer Played cannot move, so the wait ends as soon as the mixer is
        // done.
        const bool done = end >= 0 && (!p.Output.Valid || p.OutputFeed.Played >= end);
        LeaveSoundMixer();
        if (done) break;
        SleepMilliseconds(1);
    }
    // The sound did start, so this is 0 even when window messages or a closed mixer cut the wait
    // short.
    return 0;
}

int SoundSetLoopStart(int handle, int sample) {
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &mixer) {
        if (sample < 0 || sample >= sound.Source.Pcm.Frames) return -1;
        // Each voice got its own copy of the loop start when it began, so the voices playing now
        // are changed as well as the sound.
        sound.LoopStart = sample;
        for (SoundVoice &v : mixer.Voices)
            if (v.Active && v.Owner == handle) v.LoopStart = sample;
        return 0;
    });
}

int SoundStop(int handle) {
    return WithSound(handle, [&](SoundRecord &, SoundMixer &mixer) {
        MixerStopOwner(&mixer, handle);
        return 0;
    });
}

int SoundPause(int handle) { return SetVoicesPaused(handle, 1); }
int SoundResume(int handle) { return SetVoicesPaused(handle, 0); }

int SoundIsPlaying(int handle) {
    return WithSound(handle, [&](SoundRecord &, SoundMixer &mixer) { return MixerOwnerPlaying(&mixer, handle); });
}

int SoundGetPosition(int handle) {
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &mixer) {
        const int voice = MixerNewestVoice(&mixer, handle);
        // Whole frames are the upper 32 bits of Position. With no voice the answer is where the
        // next play will start.
        return static_cast<int>(voice >= 0 ? static_cast<int64_t>(mixer.Voices[voice].Position >> 32) : sound.StartFrame);
    });
}

int SoundSetPosition(int handle, int sample) {
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &mixer) {
        const int64_t frame = ClampFrame(sample, sound.Source.Pcm.Frames);
        const int voice = MixerNewestVoice(&mixer, handle);
        // The shift clears the fraction, so the voice goes on exactly at the frame. Only the
        // newest voice moves; without one the frame is kept for the next SoundPlay.
        if (voice >= 0) mixer.Voices[voice].Position = static_cast<uint64_t>(frame) << 32;
        else sound.StartFrame = frame;
        return 0;
    });
}

int SoundGetPositionMs(int handle) {
    const int sample = SoundGetPosition(handle);
    SoundRecord *sound = ReadySound(handle);
    // The sound is looked up again after the position was read, since it may have gone in the
    // meantime; either failure gives -1.
    return sample < 0 || sound == nullptr ? -1 : static_cast<int>(SoundFramesToMs(sample, sound->Source.Pcm.Rate));
}

int SoundSetPositionMs(int handle, int milliseconds) {
    SoundRecord *sound = ReadySound(handle);
    if (sound == nullptr) return -1;
    return SoundSetPosition(handle, static_cast<int>(SoundMsToFrames(milliseconds, sound->Source.Pcm.Rate)));
}

int SoundGetLength(int handle) {
    SoundRecord *sound = ReadySound(handle);
    return sound != nullptr ? static_cast<int>(sound->Source.Pcm.Frames) : -1;
}

int SoundGetLengthMs(int handle) {
    SoundRecord *sound = ReadySound(handle);
    return sound != nullptr ? static_cast<int>(SoundFramesToMs(sound->Source.Pcm.Frames, sound->Source.Pcm.Rate)) : -1;
}

int SoundSetVolume(int handle, int volume) {
    if (volume < 0 || volume > SoundVolumeMax) return -1;
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &) {
        // Voices hold a pointer to this source, so the volume belongs to the sound as a whole and
        // not to a single play.
        sound.Source.Volume = volume;
        return 0;
    });
}

int SoundSetPan(int handle, int pan) {
    if (pan < -SoundPanMax || pan > SoundPanMax) return -1;
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &) {
        sound.Source.Pan = pan;
        return 0;
    });
}

int SoundSetFrequency(int handle, int hz) {
    if (!SoundFrequencyValid(hz)) return -1;
    return WithSound(handle, [&](SoundRecord &sound, SoundMixer &) {
        sound.Source.Frequency = static_cast<uint32_t>(hz);
        return 0;
    });
}

int SetSoundMasterVolume(int volume) {
    if (volume < 0 || volume > SoundVolumeMax || EnterSoundMixer() != 0) return -1;
    // Applies to what is mixed from now on; frames already written ahead keep the level they were
    // mixed with.
    Playback().Mixer.MasterVolume = volume;
    LeaveSoundMixer();
    return 0;
}

} // namespace Morva
