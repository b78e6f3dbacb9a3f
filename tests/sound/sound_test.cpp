// The sound system on Wine's real DirectSound: start-up and end with their log lines, the device's
// buffers, the sound thread or the pump running the passes, the stop handshake, and the paths
// without a device. tests/sound/run.sh runs this program twice: with an output device (ALSA's
// null device), and with Wine's audio drivers switched off for the SoundNoDevice tests.
#include <string>
#include <vector>

#include "testing.h"
#include "windowtesting.h"

#include <dsound.h>

#include "mvmemory.h"
#include "mvsound.h"
#include "windows/mvwindow.h"

using namespace Morva;
using MorvaTest::FindLine;
using MorvaTest::LogLine;
using MorvaTest::ReadLogLines;

namespace {

IDirectSound *DeviceObject() { return static_cast<IDirectSound *>(SoundDeviceObject()); }
IDirectSoundBuffer *BufferObject(SoundBuffer *buffer) { return static_cast<IDirectSoundBuffer *>(buffer->Device); }

DSCAPS DeviceCaps() {
    DSCAPS caps = {};
    // DirectSound reads dwSize to learn which structure it was given and refuses the call when it
    // is not set. The same holds for DSBCAPS in BufferBytes.
    caps.dwSize = sizeof(caps);
    EXPECT_EQ(DeviceObject()->GetCaps(&caps), DS_OK);
    return caps;
}

std::wstring Format(const wchar_t *format, ...) {
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    // When the text is cut off, _vsnwprintf writes no terminator. The limit of 511 leaves the last
    // element free for the zero set below.
    _vsnwprintf(text, 511, format, args);
    va_end(args);
    text[511] = 0;
    return text;
}

const wchar_t *OkNo(DWORD flags, DWORD flag) { return (flags & flag) ? L"OK" : L"NO"; }

// The lines the start-up writes after the device list, from the capabilities the device reports.
std::vector<std::wstring> CapabilityLines(const DSCAPS &caps) {
    const DWORD f = caps.dwFlags;
    // Built from what the device reports, so the case holds on different drivers. Rates are
    // divided by 1000 and sizes by 1024: 44100 gives 44.10KHz, 2048 bytes give 2.00KB.
    return {Format(L"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.dwMaxSecondarySampleRate / 1000.0,
                   caps.dwMinSecondarySampleRate / 1000.0),
            Format(L"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ", caps.dwTotalHwMemBytes / 1024.0,
                   caps.dwFreeHwMemBytes / 1024.0),
            L"利用可能サンプリング精度",
            Format(L"  Primary    16bit = %ls  8bit = %ls ", OkNo(f, DSCAPS_PRIMARY16BIT), OkNo(f, DSCAPS_PRIMARY8BIT)),
            Format(L"  Secondary  16bit = %ls  8bit = %ls ", OkNo(f, DSCAPS_SECONDARY16BIT), OkNo(f, DSCAPS_SECONDARY8BIT)),
            L"利用可能チャンネル",
            Format(L"  Primary    MONO = %ls   STEREO = %ls ", OkNo(f, DSCAPS_PRIMARYMONO), OkNo(f, DSCAPS_PRIMARYSTEREO)),
            Format(L"  Secondary  MONO = %ls   STEREO = %ls ", OkNo(f, DSCAPS_SECONDARYMONO), OkNo(f, DSCAPS_SECONDARYSTEREO))};
}

// Expects `texts` as consecutive lines starting at `from`; returns the line after them.
int ExpectLinesAt(const std::vector<LogLine> &lines, int from, const std::vector<std::wstring> &texts) {
    for (size_t i = 0; i < texts.size(); i++) {
        const size_t at = static_cast<size_t>(from) + i;
        if (at >= lines.size()) {
            ADD_FAILURE() << "log ends before line " << i;
            // Returns the log's length here, so a caller that goes on can still read lines[at -
            // 1], but has to check before it reads lines[at].
            return static_cast<int>(at);
        }
        EXPECT_EQ(lines[at].Text, texts[i]) << "line " << at;
    }
    return from + static_cast<int>(texts.size());
}

void ExpectFormat(IDirectSoundBuffer *buffer, const SoundWaveFormat &expected) {
    WAVEFORMATEX format = {};
    DWORD written = 0;
    // An ASSERT leaves only this helper, not the case that called it; it keeps the comparisons
    // below from running on an empty format.
    ASSERT_EQ(buffer->GetFormat(&format, sizeof(format), &written), DS_OK);
    EXPECT_EQ(format.wFormatTag, expected.FormatTag);
    EXPECT_EQ(format.nChannels, expected.Channels);
    EXPECT_EQ(format.nSamplesPerSec, expected.SamplesPerSec);
    EXPECT_EQ(format.wBitsPerSample, expected.BitsPerSample);
    EXPECT_EQ(format.nBlockAlign, expected.BlockAlign);
    EXPECT_EQ(format.nAvgBytesPerSec, expected.AvgBytesPerSec);
}

DWORD BufferBytes(IDirectSoundBuffer *buffer) {
    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    EXPECT_EQ(buffer->GetCaps(&caps), DS_OK);
    return caps.dwBufferBytes;
}

DWORD Status(IDirectSoundBuffer *buffer) {
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
}

// Ends the sound system and starts it again with a fresh log (the library stays up).
int RestartSound() {
    // Ended before the log is renewed, so the closing line of the old run does not show up in the
    // new log.
    TerminateSoundSystem();
    MorvaTest::StartFreshLog();
    return InitializeSoundSystem();
}

bool WaitFor(const std::function<bool()> &done, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
        if (done()) return true;
        Sleep(5);
    }
    // One last look after the time is up, so a condition met during the final sleep still counts.
    // The limit adds up the sleeps asked for, so the real wait can be longer.
    return done();
}

bool NoDeviceRun() {
    wchar_t value[16] = {};
    return GetEnvironmentVariableW(L"MORVA_SOUND_OUTPUT", value, 16) > 0 && wcscmp(value, L"none") == 0;
}

// A sound of two frames, 16-bit mono at 44100 Hz.
int LoadTinySound() {
    static const unsigned char wave[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                         1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0,
                                         'd', 'a', 't', 'a', 4, 0, 0, 0, 0x10, 0, 0x20, 0};
    return SoundLoadMemory(wave, sizeof(wave));
}

// One library start for the whole suite: the cases restart only the sound system.
class Sound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode()); }
    static void TearDownTestSuite() { MorvaTest::EndLibraryAndReset(); }
    void SetUp() override {
        ASSERT_FALSE(NoDeviceRun());
        ASSERT_TRUE(LibraryState.LibraryInitialized);
        SavedProcessors = SystemInfo.LogicalProcessorCount;
        SavedEnumeration = SoundEnumerationLibrary;
    }
    void TearDown() override {
        SystemInfo.LogicalProcessorCount = SavedProcessors;
        SoundEnumerationLibrary = SavedEnumeration;
        if (!SoundSystem.Started) {
            EXPECT_EQ(RestartSound(), 0);
        }
    }
    int SavedProcessors = 0;
    const wchar_t *SavedEnumeration = nullptr;
};

TEST_F(Sound, StartUpLogsEveryStepInOrder) {
    ASSERT_EQ(RestartSound(), 0);
    const std::vector<LogLine> lines = ReadLogLines();
    int at = FindLine(lines, L"DirectSound の初期化を行います");
    ASSERT_GE(at, 0);
    // The other indents are checked relative to this one, so the case does not depend on how deep
    // the start is nested in the log.
    const int indent = lines[at].Indent;
    at = ExpectLinesAt(lines, at, {L"DirectSound の初期化を行います", L"DirectSound インターフェースの取得を行います....  成功",
                                   L"引き続きインターフェースの初期化処理...  成功", L"DirectSound デバイスを列挙します"});
    // Wine lists its primary driver and the null device's output.
    int devices = 0;
    // The number of devices depends on the machine, so the lines are counted, not compared.
    // "Module Name : " is 14 characters long; the first line that begins otherwise ends the list.
    while (at < static_cast<int>(lines.size()) && lines[at].Text.compare(0, 14, L"Module Name : ") == 0) {
        EXPECT_NE(lines[at].Text.find(L"   Description : "), std::wstring::npos);
        EXPECT_EQ(lines[at].Indent, indent + 1);
        devices++;
        at++;
    }
    EXPECT_GE(devices, 1);
    const std::vector<std::wstring> capabilities = CapabilityLines(DeviceCaps());
    // The indents are checked before ExpectLinesAt moves the position on. The bound keeps a log
    // that ends early from being read past its end; ExpectLinesAt then reports the missing lines.
    for (size_t i = 0; i < capabilities.size() && at + static_cast<int>(i) < static_cast<int>(lines.size()); i++)
        EXPECT_EQ(lines[at + i].Indent, indent + 1) << "capability line " << i;
    at = ExpectLinesAt(lines, at, capabilities);
    at = ExpectLinesAt(lines, at, {L"DirectSound の初期化は正常に終了しました"});
    EXPECT_EQ(lines[at - 1].Indent, indent);
    EXPECT_EQ(FindLine(lines, L"BEEP"), -1);
    EXPECT_EQ(FindLine(lines, L"無音バッファ"), -1);
    EXPECT_EQ(FindLine(lines, L"DirectSoundのプライマリ"), -1);

    // Renewed here so that the end's output can be counted exactly.
    MorvaTest::StartFreshLog();
    TerminateSoundSystem();
    EXPECT_FALSE(SoundSystem.Started);
    EXPECT_EQ(SoundDeviceObject(), nullptr);
    const std::vector<LogLine> end = ReadLogLines();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].Text, L"DirectSound の終了処理は正常に終了しました");
    // A second end finds nothing left to end and writes nothing.
    TerminateSoundSystem();
    EXPECT_EQ(ReadLogLines().size(), 1u);
}

TEST_F(Sound, DeviceBuffersHaveTheirFormats) {
    ASSERT_EQ(RestartSound(), 0);
    const DSCAPS caps = DeviceCaps();
    // The expectation comes from the library's own PrimaryFormatFor, so this only shows that the
    // device took that format. The format rules themselves are pinned by the table of cases
    // further down.
    ExpectFormat(static_cast<IDirectSoundBuffer *>(SoundPrimaryBufferObject()),
                 PrimaryFormatFor(caps.dwFlags, caps.dwMaxSecondarySampleRate));

    SoundBuffer *silent = SoundSilentBuffer();
    ASSERT_TRUE(silent->Valid);
    ExpectFormat(BufferObject(silent), PcmFormat(1, 22050, 16));
    // At 22050 samples a second and 2 bytes a sample, 18000 bytes are 9000 samples, about 0.41
    // seconds for each turn of the loop.
    EXPECT_EQ(BufferBytes(BufferObject(silent)), 18000u);
    // Compared with the whole mask, since both bits must be set; a test for nonzero would pass
    // with one of them.
    EXPECT_EQ(Status(BufferObject(silent)) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    DWORD play1 = 0, play2 = 0, write = 0;
    BufferObject(silent)->GetCurrentPosition(&play1, &write);
    // The status flags only say that the buffer was told to play. A play position that moves shows
    // that the device really runs.
    EXPECT_TRUE(WaitFor(
        [&] {
            BufferObject(silent)->GetCurrentPosition(&play2, &write);
            return play2 != play1;
        },
        2000))
        << "the silent buffer keeps the device running";

    for (BeepChannel *beep : SoundSystem.Beeps) {
        ASSERT_NE(beep, nullptr);
        ASSERT_TRUE(beep->Buffer.Valid);
        ExpectFormat(BufferObject(&beep->Buffer), PcmFormat(1, 44100, 16));
        // 22050 samples of 2 bytes, which is half a second at 44100 samples a second.
        EXPECT_EQ(BufferBytes(BufferObject(&beep->Buffer)), 44100u);
        EXPECT_EQ(Status(BufferObject(&beep->Buffer)) & DSBSTATUS_PLAYING, 0u);
    }
    // A buffer record in use is not made again.
    EXPECT_EQ(CreateSoundBuffer(&SoundSystem.Beeps[0]->Buffer, 100, PcmFormat(1, 44100, 16)), -1);
    EXPECT_EQ(HandleTables[HandleType_Sound].MaxCount, 32768);
    EXPECT_EQ(HandleTables[HandleType_SoftSound].MaxCount, 8192);
    EXPECT_EQ(HandleTables[HandleType_Music].MaxCount, 256);
    EXPECT_STREQ(HandleTables[HandleType_Music].DisplayName, L"Music");
}

// A plain TEST outside the fixture: the function works on numbers alone and needs neither the
// library nor a device.
TEST(SoundFormat, PrimaryFormatFollowsTheReportedCapabilities) {
    struct Case {
        uint32_t Flags, MaxRate;
        int Channels, Bits;
        uint32_t Rate;
    };
    // Stereo wins over mono and 16 bits over 8 where both are reported, and the rate is the
    // reported maximum capped at 44100: 200000 becomes 44100, while 22050 stays. The last row
    // reports only secondary capabilities, which do not count, so it falls back to 8-bit mono. For
    // the first row the block is 2 * 16 / 8 = 4 bytes and the second 176400 bytes.
    const Case cases[] = {
        {SoundCaps_PrimaryStereo | SoundCaps_Primary16Bit, 200000, 2, 16, 44100},
        {SoundCaps_PrimaryStereo | SoundCaps_Primary16Bit | SoundCaps_Primary8Bit | SoundCaps_PrimaryMono, 48000, 2, 16, 44100},
        {SoundCaps_PrimaryStereo, 44100, 2, 8, 44100},
        {SoundCaps_Primary16Bit | SoundCaps_PrimaryMono, 22050, 1, 16, 22050},
        {0, 22050, 1, 8, 22050},                                    // neither: 8-bit mono
        {SoundCaps_Secondary16Bit | SoundCaps_SecondaryStereo, 11025, 1, 8, 11025},
    };
    for (const Case &c : cases) {
        const SoundWaveFormat f = PrimaryFormatFor(c.Flags, c.MaxRate);
        EXPECT_EQ(f.FormatTag, 1);
        EXPECT_EQ(f.Channels, c.Channels) << c.Flags;
        EXPECT_EQ(f.BitsPerSample, c.Bits) << c.Flags;
        EXPECT_EQ(f.SamplesPerSec, c.Rate) << c.Flags;
        EXPECT_EQ(f.BlockAlign, c.Channels * c.Bits / 8);
        EXPECT_EQ(f.AvgBytesPerSec, c.Rate * f.BlockAlign);
    }
}

TEST_F(Sound, SecondStartReturnsMinusOne) {
    ASSERT_EQ(RestartSound(), 0);
    void *device = SoundDeviceObject();
    EXPECT_EQ(InitializeSoundSystem(), -1);
    EXPECT_TRUE(SoundSystem.Started);
    // The same device object as before shows that the refused start left the running system alone;
    // the log below shows that it did not begin again.
    EXPECT_EQ(SoundDeviceObject(), device);
    const std::vector<LogLine> lines = ReadLogLines();
    const int first = FindLine(lines, L"DirectSound の初期化を行います");
    EXPECT_GE(first, 0);
    EXPECT_EQ(FindLine(lines, L"DirectSound の初期化を行います", first + 1), -1);
}

// Device enumeration loads its library by name; without it, or without its function, start-up
// only logs and goes on.
TEST_F(Sound, EnumerationFailuresOnlyLog) {
    struct Case {
        const wchar_t *Library;
        const wchar_t *Line;
    };
    // The first name cannot be loaded at all. The second is a library that loads but does not
    // export the enumeration function, so the start gets one step further.
    const Case cases[] = {{L"NoSuchSoundLibrary.dll", L"DSOUND.DLL のロードに失敗しました"},
                          {L"kernel32.dll", L"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました"}};
    for (const Case &c : cases) {
        SoundEnumerationLibrary = c.Library;
        ASSERT_EQ(RestartSound(), 0) << c.Line;
        const std::vector<LogLine> lines = ReadLogLines();
        const int enumerating = FindLine(lines, L"DirectSound デバイスを列挙します");
        ASSERT_GE(enumerating, 0);
        EXPECT_EQ(enumerating + 1, FindLine(lines, c.Line)) << c.Line;
        EXPECT_EQ(FindLine(lines, L"Module Name : "), -1);
        EXPECT_GT(FindLine(lines, L"最大サンプリングレート:"), enumerating);
        EXPECT_GE(FindLine(lines, L"DirectSound の初期化は正常に終了しました"), 0);
        EXPECT_TRUE(SoundSystem.Started);
    }
}

TEST_F(Sound, OneProcessorLeavesThePassesToThePump) {
    SystemInfo.LogicalProcessorCount = 1;
    ASSERT_EQ(RestartSound(), 0);
    EXPECT_EQ(SoundSystem.Thread, nullptr);
    const int before = SoundSystem.PassRounds;
    Sleep(50);
    EXPECT_EQ(SoundSystem.PassRounds, before) << "nothing runs the passes between pump calls";
    for (int i = 0; i < 5; i++) ProcessWindowMessages();
    EXPECT_GE(SoundSystem.PassRounds, before + 5);
    EXPECT_EQ(SoundSystem.LastPassThreadId, GetCurrentThreadId());
}

TEST_F(Sound, SeveralProcessorsRunThePassesOnTheSoundThread) {
    SystemInfo.LogicalProcessorCount = 2;
    ASSERT_EQ(RestartSound(), 0);
    ASSERT_NE(SoundSystem.Thread, nullptr);
    EXPECT_EQ(GetThreadPriority(SoundSystem.Thread), THREAD_PRIORITY_TIME_CRITICAL);
    const int before = SoundSystem.PassRounds;
    EXPECT_TRUE(WaitFor([&] { return SoundSystem.PassRounds >= before + 3; }, 2000));
    EXPECT_EQ(SoundSystem.LastPassThreadId, SoundSystem.ThreadId);
    // The pump leaves them to the thread.
    const uint32_t threadId = SoundSystem.ThreadId;
    SoundSystem.LastPassThreadId = 0;
    for (int i = 0; i < 5; i++) ProcessWindowMessages();
    EXPECT_TRUE(WaitFor([&] { return SoundSystem.LastPassThreadId != 0; }, 2000));
    EXPECT_EQ(SoundSystem.LastPassThreadId, threadId);
}

// Shared between the case and the holding thread. Ready says that the lock is held; the other two
// are read only after the holding thread has ended.
struct LockHolder {
    HANDLE Ready;
    LRESULT Answered;
    DWORD AnsweredWhileHeld;
};

// Holds the sound thread out of its round and sends the main window a message meanwhile.
DWORD WINAPI HoldSystemLockAndSend(void *parameter) {
    LockHolder *h = static_cast<LockHolder *>(parameter);
    MV_ENTER(&SoundSystem.SystemLock);
    Sleep(50);    // the sound thread wakes within 10 ms and waits for the lock in its round
    SetEvent(h->Ready);
    Sleep(100);   // the main thread is inside the end by now
    DWORD_PTR result = 0;
    h->Answered = SendMessageTimeoutW(WindowState.MainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);

    h->AnsweredWhileHeld = SoundSystem.ThreadState == SoundThread_StopRequested;
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    return 0;
}

// While the end waits for the thread, the window keeps answering: a message sent to it from
// another thread comes back although the sound thread is held in its round.
TEST_F(Sound, StopHandshakePumpsMessagesUntilTheThreadAnswers) {
    SystemInfo.LogicalProcessorCount = 2;
    ASSERT_EQ(RestartSound(), 0);
    ASSERT_NE(SoundSystem.Thread, nullptr);
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, SoundSystem.ThreadId);
    ASSERT_NE(thread, nullptr);

    LockHolder holder = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
    HANDLE holderThread = CreateThread(nullptr, 0, HoldSystemLockAndSend, &holder, 0, nullptr);
    WaitForSingleObject(holder.Ready, INFINITE);
    TerminateSoundSystem();

    WaitForSingleObject(holderThread, INFINITE);
    EXPECT_NE(holder.Answered, 0) << "the end pumped messages while it waited";
    EXPECT_TRUE(holder.AnsweredWhileHeld);
    EXPECT_EQ(SoundSystem.ThreadState, SoundThread_Stopped);
    EXPECT_EQ(SoundSystem.Thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0) << "the sound thread has exited";
    CloseHandle(thread);
    CloseHandle(holderThread);
    CloseHandle(holder.Ready);
}

// A thread that ended without answering does not keep the end waiting.
TEST_F(Sound, StopHandshakeEndsWhenTheThreadIsGone) {
    SystemInfo.LogicalProcessorCount = 2;
    ASSERT_EQ(RestartSound(), 0);
    ASSERT_NE(SoundSystem.Thread, nullptr);
    // Held at the start of its next round, the thread holds no lock when it is ended.
    MV_ENTER(&SoundSystem.SystemLock);
    Sleep(30);
    TerminateThread(SoundSystem.Thread, 0);
    WaitForSingleObject(SoundSystem.Thread, INFINITE);
    LeaveDebugCriticalSection(&SoundSystem.SystemLock);
    const DWORD start = GetTickCount();
    TerminateSoundSystem();
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(SoundSystem.Thread, nullptr);
    EXPECT_FALSE(SoundSystem.Started);
}

// Losing the focus holds every voice (tests/sound/playback_test.cpp hears it); the end deletes a
// sound's handle with its samples.
TEST_F(Sound, FocusChangesHoldTheMixerAndTheEndDeletesSounds) {
    ASSERT_EQ(RestartSound(), 0);
    const int handle = LoadTinySound();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(SoundPlay(handle, SoundPlayLoop), 0);
    EXPECT_EQ(SoundPauseAll(), 0);
    EXPECT_EQ(SoundSystem.Playback.Mixer.FocusPaused, 1);
    EXPECT_EQ(SoundIsPlaying(handle), 1) << "held, not stopped";
    EXPECT_EQ(SoundResumeAll(), 0);
    EXPECT_EQ(SoundSystem.Playback.Mixer.FocusPaused, 0);
    const int count = MemoryAllocCount();
    TerminateSoundSystem();
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
    EXPECT_LT(MemoryAllocCount(), count);
    EXPECT_FALSE(SoundSystem.Playback.Output.Valid);
}

// While the output buffer plays it keeps the device running: the silent buffer plays on, muted,
// so that the device does not mix (and resample) its zeros; its volume comes back when the
// output goes.
TEST_F(Sound, SilentBufferPlaysOnMutedWhileTheOutputPlays) {
    ASSERT_EQ(RestartSound(), 0);
    IDirectSoundBuffer *silent = BufferObject(SoundSilentBuffer());
    LONG volume = 1;
    ASSERT_EQ(silent->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, DSBVOLUME_MAX) << "as the start-up leaves it";
    const int handle = LoadTinySound();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(SoundPlay(handle, SoundPlayBack), 0);
    ASSERT_TRUE(SoundSystem.Playback.Output.Valid);
    EXPECT_EQ(Status(BufferObject(&SoundSystem.Playback.Output)) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    ASSERT_EQ(silent->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    EXPECT_EQ(Status(silent) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    DWORD play1 = 0, play2 = 0, write = 0;
    silent->GetCurrentPosition(&play1, &write);
    EXPECT_TRUE(WaitFor(
        [&] {
            silent->GetCurrentPosition(&play2, &write);
            return play2 != play1;
        },
        2000))
        << "it plays on";
    SoundDelete(handle);
    ASSERT_EQ(EnterSoundMixer(), 0);
    EndSoundPlayback();
    LeaveSoundMixer();
    ASSERT_EQ(silent->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, DSBVOLUME_MAX);
}

// Start-up and end leave no memory block and no system handle behind.
TEST_F(Sound, StartAndEndLeaveNothingBehind) {
    for (int processors : {1, 2}) {
        SystemInfo.LogicalProcessorCount = processors;
        TerminateSoundSystem();
        ASSERT_EQ(RestartSound(), 0);   // warms up what the system keeps for the process
        TerminateSoundSystem();
        DWORD handles = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handles);
        const int blocks = MemoryAllocCount();
        const long long bytes = MemoryTotalAllocSize();
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(InitializeSoundSystem(), 0);
            ProcessWindowMessages();
            TerminateSoundSystem();
        }
        EXPECT_EQ(MemoryAllocCount(), blocks) << processors;
        EXPECT_EQ(MemoryTotalAllocSize(), bytes) << processors;
        DWORD handlesAfter = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
        EXPECT_LE(handlesAfter, handles) << processors;
    }
}

// The whole library on a machine without an output device (run by tests/sound/run.sh with Wine's
// audio drivers off): sound start-up logs the failure and the library goes on without sound.
TEST(SoundNoDevice, DISABLED_LibraryStartsWithoutSound) {
    ASSERT_TRUE(NoDeviceRun()) << "run by tests/sound/run.sh without audio drivers";
    ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode());
    EXPECT_FALSE(SoundSystem.Started);
    EXPECT_FALSE(HandleTables[HandleType_Sound].Registered);
    EXPECT_FALSE(HandleTables[HandleType_Music].Registered);
    EXPECT_EQ(SoundSystem.Thread, nullptr);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(SoundPeriodicWork(1), -1);
    EXPECT_EQ(SoundPauseAll(), -1);
    // Nothing loads or plays: every sound operation gives -1.
    const unsigned char wave[] = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                  0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 0};
    EXPECT_EQ(SoundLoadMemory(wave, sizeof(wave)), -1);
    EXPECT_EQ(MusicLoadMemory(wave, sizeof(wave)), -1);
    EXPECT_EQ(BeepPlay(0, 440, 100), -1);
    EXPECT_EQ(SetSoundMasterVolume(100), -1);

    std::vector<LogLine> lines = ReadLogLines();
    int at = FindLine(lines, L"DirectSound の初期化を行います");
    ASSERT_GE(at, 0);
    at = ExpectLinesAt(lines, at, {L"DirectSound の初期化を行います", L"DirectSound インターフェースの取得を行います....  成功",
                                   L"引き続きインターフェースの初期化処理...  初期化に失敗しました"});
    ASSERT_LT(at, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[at].Text.compare(0, 7, L"エラーコード "), 0) << "the system's result follows";
    EXPECT_EQ(lines[at + 1].Text, L"DirectSound の終了処理は正常に終了しました");
    EXPECT_EQ(FindLine(lines, L"DirectSound の初期化は正常に終了しました"), -1);
    EXPECT_GT(FindLine(lines, L"Morvaの初期化処理終了"), at);

    MorvaTest::EndLibraryAndReset();
    lines = ReadLogLines();
    const int ended = FindLine(lines, L"DirectSound の終了処理は正常に終了しました");
    EXPECT_EQ(FindLine(lines, L"DirectSound の終了処理は正常に終了しました", ended + 1), -1) << "nothing more to end";
}

} // namespace
