// The sound system: the output device with its silent and beep buffers, the sound handle types,
// the periodic passes and the sound thread. Platform-free; the device and the thread live in
// main/windows/mvsoundwin.cpp behind the operations declared at the end.
#ifndef MVSOUND_H
#define MVSOUND_H

#include <atomic>

#include "mvhandle.h"
#include "mvsoundmix.h"

namespace Morva {

// ---- Formats ------------------------------------------------------------------------------------
// A PCM wave format as the system's format record holds it.
struct SoundWaveFormat {
    uint16_t FormatTag;        // 1 PCM
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
};

SoundWaveFormat PcmFormat(int channels, uint32_t rate, int bits);

// Capability flags of the device as the system reports them.
enum SoundCapsFlag : uint32_t {
    SoundCaps_PrimaryMono = 0x1,
    SoundCaps_PrimaryStereo = 0x2,
    SoundCaps_Primary8Bit = 0x4,
    SoundCaps_Primary16Bit = 0x8,
    SoundCaps_SecondaryMono = 0x100,
    SoundCaps_SecondaryStereo = 0x200,
    SoundCaps_Secondary8Bit = 0x400,
    SoundCaps_Secondary16Bit = 0x800,
};

// The primary buffer takes the best format the device reports, at most SoundDeviceMaxRate: stereo
// and 16-bit only where the device says it can, else mono and 8-bit.
constexpr uint32_t SoundDeviceMaxRate = 44100;   // the primary format's and the mix's highest rate
SoundWaveFormat PrimaryFormatFor(uint32_t capsFlags, uint32_t maxSecondaryRate);

constexpr uint32_t SilentBufferRate = 22050;
constexpr int SilentBufferBytes = 18000;   // 9000 samples of 16-bit mono at SilentBufferRate
constexpr int BeepChannelCount = 3;
constexpr uint32_t BeepRate = 44100;
constexpr int BeepBufferBytes = 44100;     // 0.5 s of 16-bit mono at BeepRate
constexpr int SoundPassPeriodMs = 10;      // the sound thread's sleep between two rounds of passes

// ---- Buffers and handles -----------------------------------------------------------------------
// One secondary buffer of the device; Device is the system's buffer object.
struct SoundBuffer {
    int Valid;
    void *Device;
    int Bytes;
    SoundWaveFormat Format;
};

// A looping device buffer written ahead of its play cursor. Frames are counted from the start
// of its play: Played follows the device, Written is where the next frame goes.
struct SoundFeed {
    SoundBuffer *Buffer;
    int Frames;
    int FrameBytes;
    int64_t Played;
    int64_t Written;
    uint32_t LastPlay;         // the play cursor at the last look, in frames
};

struct BeepChannel {
    SoundBuffer Buffer;
    SoundFeed Feed;
    int Active;                // a tone is sounding (or waiting for the focus to come back)
    int PausedByFocus;
    int64_t ToneFrames;        // frames of tone from the start of the play
    double Phase;
    double PhaseStep;
};

struct SoundRecord {           // "Sound": samples decoded whole, played by the mixer
    HandleRecord Head;
    SoundSource Source;
    int64_t StartFrame;        // where the next play starts (set while no voice plays)
    int64_t LoopStart;         // where a looping play goes back to
};

struct SoftSoundRecord {       // "SoftSound": samples kept in memory
    HandleRecord Head;
    SoundWaveFormat Format;
    void *Samples;
    int SampleCount;
};

struct MusicRecord {           // "Music": a track decoded a piece at a time as it plays
    HandleRecord Head;
    MusicStream Stream;
    StreamData File;           // the open file (Handle 0 for memory)
    SoundMemoryBytes Memory;
    SoundByteSource Bytes;
    int Fresh;                 // the ring holds the start of the track and nothing played it yet
    int64_t StartFrame;        // where the next play starts (set while no voice plays)
};

// A list the periodic passes walk; the sentinel links to itself while it is empty.
struct SoundListNode {
    SoundListNode *Next;
    SoundListNode *Prev;
};

// ---- Start-up and end ------------------------------------------------------------------------
// Run by library start-up unless sound is switched off (NoSoundFlag): the audio compression
// manager is bound first, then the sound system starts; 0 or -1 (-1 when already started).
int InitializeSoundSystem();
// Run by library end, and by start-up when a beep channel cannot be made; 0.
int TerminateSoundSystem();
// The audio compression manager ("msacm32.dll") that converts compressed WAV forms; 0, or -1 when
// the library or one of its functions is missing.
int BindAudioCompressionManager();
int ReleaseAudioCompressionManager();   // 0

// ---- State -----------------------------------------------------------------------------------
enum SoundThreadStateValue { SoundThread_Running = 0, SoundThread_StopRequested = 1, SoundThread_Stopped = 2 };

// What plays: the mixer and the device buffer its frames are written into (made at the first
// play). Guarded by StreamListLock; the pass that writes the frames runs inside SystemLock.
// Frames written ahead of the device's write cursor: three rounds of the sound thread, so that a
// round late by two periods is still covered; where the pump runs the passes (once a frame, no
// sound thread) a frame of 30 fps and more.
constexpr int SoundOutputLeadMs = 3 * SoundPassPeriodMs;
constexpr int SoundOutputPumpLeadMs = 46;
struct SoundPlaybackState {
    SoundMixer Mixer;
    SoundBuffer Output;
    SoundFeed OutputFeed;
    int LeadFrames;
    std::atomic<int> Underruns;                // passes that found the device past the frames written
    int16_t Scratch[MixChunkFrames * 2];
};

struct SoundSystemState {
    std::atomic<int> Started;        // read by the sound thread
    int Prepared;                    // handle types and locks exist
    DebugCriticalSection SystemLock;      // a whole pass over streaming sounds and beeps
    DebugCriticalSection StreamListLock;  // nested inside SystemLock
    DebugCriticalSection VoiceListLock;
    DebugCriticalSection PlayingListLock; // the pass over playing sounds
    SoundListNode StreamingSounds;
    SoundListNode Voices;
    SoundListNode PlayingSounds;
    BeepChannel *Beeps[BeepChannelCount];
    void *Thread;                    // the sound thread's system handle, null without one
    uint32_t ThreadId;
    std::atomic<int> ThreadState;
    // Diagnostics: how many rounds of the periodic passes ran, and on which thread the last one.
    std::atomic<int> PassRounds;
    std::atomic<uint32_t> LastPassThreadId;
    SoundPlaybackState Playback;
};

extern SoundSystemState SoundSystem;

// One round of the periodic passes as the pump runs it: streaming and beeps, the playing sounds,
// the idle voices. -1 when the sound system is not started.
int RunSoundPasses();
// The sound thread's round: streaming, beeps and idle voices under the system lock, then the
// playing sounds.
int RunSoundThreadRound();

// ---- Playback (main/mvsoundplay.cpp, main/mvsoundbeep.cpp) ---------------------------------------
// The part of the streaming pass that feeds music streams and writes the mix ahead.
void SoundOutputPass();
void BeepPass();
void EndSoundPlayback();           // releases the output buffer; before the device goes
void PauseSoundPlayback(int pause);  // the focus: no voice moves while paused; beeps stop and resume
// The mixer's lock (StreamListLock); -1 without a started sound system.
int EnterSoundMixer();
void LeaveSoundMixer();
// Starts a voice (making the output buffer at the first play) and adds it into what was written
// ahead; its index or -1. Under the mixer's lock.
int StartSoundVoice(int owner, SoundSource *source, MusicStream *music, int64_t startFrame, int looping,
                    int64_t loopStart, float fade, float fadeStep);
int64_t AdvanceSoundFeed(SoundFeed *feed);
void WriteSoundFeed(SoundFeed *feed, int64_t at, const void *frames, int count);
// Decodes ahead for every music voice (main/mvsoundmusic.cpp).
void FeedSoundMusicStreams();
// Fills a handle from a file (path) or a memory image: 0, or -1 after logging why.
typedef int (*SoundHandleLoader)(int handle, const wchar_t *path, const void *data, size_t size);
// A new handle of the type filled by `load`, at once or on a loader thread (a file while
// SetUseAsyncLoad(1) is in effect and the loader runs); a load that fails deletes it. The handle, or -1.
int LoadSoundHandle(int type, const wchar_t *path, const void *data, size_t size, SoundHandleLoader load);
void PauseBeeps(int pause);
// Term routines: a handle's voices stop before its samples or stream go.
int TermMusicRecord(HandleRecord *record);
int TermSoundRecord(HandleRecord *record);

// ---- Device and thread (platform part) ----------------------------------------------------------
int InitializeSoundDevice();
int TerminateSoundDevice();
// A secondary buffer of `bytes` bytes in `format`; -1 when the record is in use or the device refuses.
int CreateSoundBuffer(SoundBuffer *buffer, int bytes, const SoundWaveFormat &format);
void ReleaseSoundBuffer(SoundBuffer *buffer);
// 1 while the buffer plays, 0 when stopped, -1 when it cannot be asked.
int SoundBufferPlaying(SoundBuffer *buffer);
int SoundBufferPlay(SoundBuffer *buffer, int looping);
int SoundBufferStop(SoundBuffer *buffer);
// Cursors in bytes; writes and reads wrap at the buffer's end. 0 or -1.
int SoundBufferCursors(SoundBuffer *buffer, uint32_t *play, uint32_t *write);
int SoundBufferWrite(SoundBuffer *buffer, uint32_t offset, const void *data, uint32_t bytes);
int SoundBufferRead(SoundBuffer *buffer, uint32_t offset, void *data, uint32_t bytes);
int SoundBufferSetCursor(SoundBuffer *buffer, uint32_t offset);
// 1: the buffer plays on at the lowest volume, which the device's mixer skips; 0: at full volume. 0 or -1.
int SoundBufferSetMuted(SoundBuffer *buffer, int muted);
// The rate the mix is written at: SoundDeviceMaxRate, or the device's highest rate when that is lower.
uint32_t SoundOutputRate();
// The sound thread: created suspended, given time-critical priority and resumed.
int StartSoundThread();
// Asks the thread to stop and pumps messages until it has; closes its handle.
void StopSoundThread();
uint32_t CurrentSoundThreadId();
// The system's device object and primary buffer, and the silent buffer (null / invalid without a device).
void *SoundDeviceObject();
void *SoundPrimaryBufferObject();
SoundBuffer *SoundSilentBuffer();
// The library that device enumeration loads (a setting so that its absence can be tried).
extern const wchar_t *SoundEnumerationLibrary;

} // namespace Morva

#endif
