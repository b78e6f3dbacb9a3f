// The sound system: start-up and end in their order, the sound handle types, the periodic passes
// and what the message pump and the window procedure ask of sound.
#include "mvsound.h"
#include "mvsystem.h"
#include "mvwindowhooks.h"

namespace Morva {

SoundSystemState SoundSystem;

SoundWaveFormat PcmFormat(int channels, uint32_t rate, int bits) {
    SoundWaveFormat format = {};
    format.FormatTag = 1;
    format.Channels = static_cast<uint16_t>(channels);
    format.SamplesPerSec = rate;
    format.BitsPerSample = static_cast<uint16_t>(bits);
    format.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.AvgBytesPerSec = rate * format.BlockAlign;
    return format;
}

SoundWaveFormat PrimaryFormatFor(uint32_t capsFlags, uint32_t maxSecondaryRate) {
    const int channels = (capsFlags & SoundCaps_PrimaryStereo) ? 2 : 1;
    const int bits = (capsFlags & SoundCaps_Primary16Bit) ? 16 : 8;
    return PcmFormat(channels, maxSecondaryRate < SoundDeviceMaxRate ? maxSecondaryRate : SoundDeviceMaxRate, bits);
}

namespace {

// ---- Handle types ------------------------------------------------------------------------------
int TermSoftSound(HandleRecord *record) {
    SoftSoundRecord *soft = reinterpret_cast<SoftSoundRecord *>(record);
    if (soft->Samples != nullptr) MV_FREE(soft->Samples);
    soft->Samples = nullptr;
    return 0;
}

struct SoundHandleType {
    int Type;
    int RecordSize;
    int MaxCount;
    HandleTermRoutine Term;
    const wchar_t *Name;
};

const SoundHandleType SoundHandleTypes[] = {
    {HandleType_Sound, sizeof(SoundRecord), 32768, TermSoundRecord, L"Sound"},
    {HandleType_SoftSound, sizeof(SoftSoundRecord), 8192, TermSoftSound, L"SoftSound"},
    {HandleType_Music, sizeof(MusicRecord), 256, TermMusicRecord, L"Music"},
};

DebugCriticalSection *const SoundLocks[] = {&SoundSystem.SystemLock, &SoundSystem.StreamListLock, &SoundSystem.VoiceListLock,
                                            &SoundSystem.PlayingListLock};

void ClearList(SoundListNode *list) { list->Next = list->Prev = list; }

// Handle types, locks and empty lists: everything the passes need before the device exists.
void PrepareSoundSystem() {
    for (const SoundHandleType &type : SoundHandleTypes)
        RegisterHandleType(type.Type, type.RecordSize, type.MaxCount, nullptr, type.Term, type.Name);
    for (DebugCriticalSection *lock : SoundLocks) InitializeDebugCriticalSection(lock);
    ClearList(&SoundSystem.StreamingSounds);
    ClearList(&SoundSystem.Voices);
    ClearList(&SoundSystem.PlayingSounds);
    SoundSystem.Prepared = 1;
}

void ReleaseBeepChannels() {
    for (BeepChannel *&beep : SoundSystem.Beeps) {
        if (beep == nullptr) continue;
        ReleaseSoundBuffer(&beep->Buffer);
        MV_FREE(beep);
        beep = nullptr;
    }
}

int CreateBeepChannels() {
    const SoundWaveFormat format = PcmFormat(1, BeepRate, 16);
    // The sound thread already runs and reads the channels in its passes.
    MV_ENTER(&SoundSystem.SystemLock);
    int result = 0;
    for (BeepChannel *&beep : SoundSystem.Beeps) {
        beep = static_cast<BeepChannel *>(MV_CALLOC(sizeof(BeepChannel)));
        if (beep == nullptr || CreateSoundBuffer(&beep->Buffer, BeepBufferBytes, format) < 0) {
            result = -1;
            break;
        }
    }
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    return result;
}

// ---- Passes ------------------------------------------------------------------------------------
// What plays is the mixer's (main/mvsoundplay.cpp): the streaming pass feeds the music streams and
// writes the mix ahead of the device under the streaming-list lock. The lists stay for the passes
// that walk them under their locks.
int WalkList(SoundListNode *list) {
    int count = 0;
    for (SoundListNode *node = list->Next; node != list; node = node->Next) count++;
    return count;
}

void StreamAndBeepPass() {
    MV_ENTER(&SoundSystem.StreamListLock);
    WalkList(&SoundSystem.StreamingSounds);
    SoundOutputPass();
    LeaveDebugCriticalSection(&SoundSystem.StreamListLock);
    for (BeepChannel *beep : SoundSystem.Beeps)
        if (beep != nullptr) SoundBufferPlaying(&beep->Buffer);
    BeepPass();
}

void VoiceIdlePass() {
    MV_ENTER(&SoundSystem.VoiceListLock);
    WalkList(&SoundSystem.Voices);
    LeaveDebugCriticalSection(&SoundSystem.VoiceListLock);
}

void PlayingPass() {
    MV_ENTER(&SoundSystem.PlayingListLock);
    WalkList(&SoundSystem.PlayingSounds);
    LeaveDebugCriticalSection(&SoundSystem.PlayingListLock);
}

void CountPassRound() {
    SoundSystem.PassRounds++;
    SoundSystem.LastPassThreadId = CurrentSoundThreadId();
}

// Losing the focus holds every voice and beep; regaining it lets them go on.
int PauseOrResumeAll(bool pause) {
    if (!SoundSystem.Started || !SoundSystem.Prepared) return -1;
    PauseSoundPlayback(pause ? 1 : 0);
    return 0;
}

} // namespace

int InitializeSoundSystem() {
    if (SoundSystem.Started) return -1;
    if (!SoundSystem.Prepared) PrepareSoundSystem();
    if (InitializeSoundDevice() < 0) {
        TerminateSoundSystem();
        return -1;
    }
    InitializeMixer(&SoundSystem.Playback.Mixer, SoundOutputRate());
    SoundSystem.Started = 1;
    SoundSystem.ThreadState = SoundThread_Running;
    if (SystemInfo.LogicalProcessorCount > 1) StartSoundThread();
    LogFormat(L"DirectSound の初期化は正常に終了しました");
    if (CreateBeepChannels() < 0) {
        LogFormat(L"BEEP音用のサウンドバッファの作成に失敗しました");
        TerminateSoundSystem();
        return -1;
    }
    return 0;
}

int TerminateSoundSystem() {
    // Nothing to end when start-up never ran (no sound) or the end already ran.
    if (!SoundSystem.Prepared) return 0;
    if (SoundSystem.Thread != nullptr) StopSoundThread();
    ReleaseBeepChannels();
    for (const SoundHandleType &type : SoundHandleTypes) {
        DeleteAllHandles(type.Type, nullptr);
        TerminateHandleType(type.Type);
    }
    EndSoundPlayback();
    for (DebugCriticalSection *lock : SoundLocks) DeleteDebugCriticalSection(lock);
    SoundSystem.Prepared = 0;
    TerminateSoundDevice();
    SoundSystem.Started = 0;
    return 0;
}

int RunSoundPasses() {
    if (!SoundSystem.Started) return -1;
    MV_ENTER(&SoundSystem.SystemLock);
    StreamAndBeepPass();
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    PlayingPass();
    VoiceIdlePass();
    CountPassRound();
    return 0;
}

int RunSoundThreadRound() {
    if (!SoundSystem.Started) return -1;
    MV_ENTER(&SoundSystem.SystemLock);
    StreamAndBeepPass();
    VoiceIdlePass();
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    PlayingPass();
    CountPassRound();
    return 0;
}

// The pump runs the passes itself when there is no sound thread: on machines with one logical
// processor, and also when the thread could not be created.
int SoundPeriodicWork(int feedStreams) {
    if (!SoundSystem.Started) return -1;
    if (feedStreams || SoundSystem.Thread == nullptr) return RunSoundPasses();
    return 0;
}

// The finished-sound pass: the playing list is walked for sounds whose buffers stopped.
int SoundStreamBookkeeping() {
    if (!SoundSystem.Started) return -1;
    PlayingPass();
    return 0;
}

int SoundPauseAll() { return PauseOrResumeAll(true); }
int SoundResumeAll() { return PauseOrResumeAll(false); }

} // namespace Morva
