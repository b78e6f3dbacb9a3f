// The DirectSound output device: the object made through COM, the primary buffer's format, the
// silent looping buffer that keeps the device running, secondary buffers, the capability log and
// the sound thread.
#include <initguid.h>

#include "mvwindow.h"
#include "../mvsound.h"

#include <dsound.h>

namespace Morva {

// Opens the default DirectSound device and wraps its buffers in SoundBuffer records, whose Device
// field holds the COM object. InitializeSoundDevice has to succeed first, because
// CreateSoundBuffer needs Device.Object. Buffer operations reach the COM object through
// BufferObject, so a record without a live buffer ends in a -1 result instead of a call on null. A
// separate thread repeats RunSoundThreadRound until SoundSystem.ThreadState changes, and
// StopSoundThread waits for its answer. TerminateSoundDevice releases the two buffers held in
// Device before the device object.
static_assert(sizeof(DSCAPS) == 96, "the capability record the device fills");
static_assert(CLSCTX_ALL == 23, "DirectSound is created in any context");
// PrimaryFormatFor receives the device's dwFlags untranslated, so the library's own flag values
// must equal the DirectSound ones bit for bit.
static_assert(SoundCaps_PrimaryStereo == DSCAPS_PRIMARYSTEREO && SoundCaps_Primary16Bit == DSCAPS_PRIMARY16BIT &&
                  SoundCaps_Primary8Bit == DSCAPS_PRIMARY8BIT && SoundCaps_PrimaryMono == DSCAPS_PRIMARYMONO &&
                  SoundCaps_Secondary16Bit == DSCAPS_SECONDARY16BIT && SoundCaps_Secondary8Bit == DSCAPS_SECONDARY8BIT &&
                  SoundCaps_SecondaryMono == DSCAPS_SECONDARYMONO && SoundCaps_SecondaryStereo == DSCAPS_SECONDARYSTEREO,
              "capability flags");

const wchar_t *SoundEnumerationLibrary = L"DSound.DLL";

namespace {

constexpr DWORD PrimaryBufferFlags = DSBCAPS_PRIMARYBUFFER;
// Position of the play cursor, global focus, volume, pan and frequency control, static; some
// devices refuse part of it, so volume, pan and static alone are tried next.
constexpr DWORD SecondaryFlags = 0x180E2;
constexpr DWORD SecondaryFallbackFlags = 0xC2;
// Adds up as 0x10000 + 0x8000 + 0x80 + 0x40 + 0x20 + 0x2 = 0x180E2; a changed literal stops the
// build here.
static_assert(SecondaryFlags == (DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                 DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC),
              "secondary buffer flags");
// The same sum without cursor, focus and frequency bits: 0x80 + 0x40 + 0x2 = 0xC2.
static_assert(SecondaryFallbackFlags == (DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_STATIC), "fallback flags");

// Owns one COM reference each to Object and Primary. Silent owns its buffer through its own Device
// field.
struct SoundDevice {
    IDirectSound *Object;
    IDirectSoundBuffer *Primary;
    SoundBuffer Silent;
    // Filled once by InitializeSoundDevice and still zero before that, which SoundOutputRate takes
    // as "no limit known".
    DSCAPS Caps;
};

SoundDevice Device;

// cbSize stays 0 from the initialiser: no extra format bytes follow the structure, as plain PCM
// needs.
WAVEFORMATEX ToWaveFormat(const SoundWaveFormat &format) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = format.FormatTag;
    wave.nChannels = format.Channels;
    wave.nSamplesPerSec = format.SamplesPerSec;
    wave.nAvgBytesPerSec = format.AvgBytesPerSec;
    wave.nBlockAlign = format.BlockAlign;
    wave.wBitsPerSample = format.BitsPerSample;
    return wave;
}

// Gives null both for a null record and for one whose Valid is 0, so callers need a single test
// before they use the COM object.
IDirectSoundBuffer *BufferObject(SoundBuffer *buffer) {
    return buffer != nullptr && buffer->Valid ? static_cast<IDirectSoundBuffer *>(buffer->Device) : nullptr;
}

// Takes the pointer by reference and clears it, so a second release of the same field does
// nothing.
template <class T> void ReleaseObject(T *&object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Ends a failed start and hands back the -1 to return. A null message means the caller has logged
// the reason already. Only Object is released, since the calls come before a primary buffer is
// held.
int FailDevice(const wchar_t *message) {
    if (message != nullptr) LogFormat(L"%s", LogTranslate(message));
    ReleaseObject(Device.Object);
    return -1;
}

// The silent buffer plays zeros in a loop for the device's whole life.
void StartSilentBuffer() {
    // Needs Device.Object, so it runs late in the start-up. A failure here is logged and the
    // device stays usable without the silent buffer.
    if (CreateSoundBuffer(&Device.Silent, SilentBufferBytes, PcmFormat(1, SilentBufferRate, 16)) < 0) {
        LogFormat(L"無音バッファの作成に失敗しました");
        return;
    }
    IDirectSoundBuffer *silent = BufferObject(&Device.Silent);
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (silent->Lock(0, SilentBufferBytes, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) {
        LogFormat(L"無音バッファのロックに失敗しました");
        ReleaseSoundBuffer(&Device.Silent);
        return;
    }
    // Lock describes the range as up to two parts; the second is null when the range does not
    // wrap. Zero is the silent level of signed 16-bit samples.
    if (part1 != nullptr) memset(part1, 0, bytes1);
    if (part2 != nullptr) memset(part2, 0, bytes2);
    silent->Unlock(part1, bytes1, part2, bytes2);
    silent->Play(0, 0, DSBPLAY_LOOPING);
}

BOOL CALLBACK LogDevice(GUID *, const wchar_t *description, const wchar_t *module, void *) {
    LogFormat(L"Module Name : %15s   Description : %s ", module != nullptr ? module : L"",
              description != nullptr ? description : L"");
    // TRUE asks for the next device; FALSE would end the enumeration after this one.
    return TRUE;
}

void LogDevices() {
    LogFormat(L"DirectSound デバイスを列挙します");
    // The enumeration serves the log alone, so a missing library or function costs only these
    // lines and leaves the device start untouched.
    HMODULE library = LoadSystemLibrary(SoundEnumerationLibrary);
    if (library == nullptr) {
        LogFormat(L"DSOUND.DLL のロードに失敗しました");
        return;
    }
    typedef HRESULT(WINAPI * EnumerateFn)(LPDSENUMCALLBACKW, void *);
    EnumerateFn enumerate = reinterpret_cast<EnumerateFn>(FindSystemFunction(library, "DirectSoundEnumerateW"));
    if (enumerate == nullptr) {
        LogFormat(L"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました");
    } else {
        enumerate(LogDevice, nullptr);
    }
    // The enumeration calls LogDevice before it returns, so the library is no longer in use here.
    FreeSystemLibrary(library);
}

const wchar_t *OkNo(DWORD flags, DWORD flag) { return (flags & flag) ? L"OK" : L"NO"; }

void LogCapabilities() {
    const DSCAPS &caps = Device.Caps;
    const DWORD f = caps.dwFlags;
    LogIndentUp();
    LogDevices();
    // Rates arrive in Hz and are shown in thousands, sizes in bytes and shown in units of 1024:
    // 44100 gives 44.10KHz, 524288 gives 512.00KB.
    LogFormat(L"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.dwMaxSecondarySampleRate / 1000.0,
              caps.dwMinSecondarySampleRate / 1000.0);
    LogFormat(L"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ", caps.dwTotalHwMemBytes / 1024.0,
              caps.dwFreeHwMemBytes / 1024.0);
    LogFormat(L"利用可能サンプリング精度");
    LogFormat(L"  Primary    16bit = %s  8bit = %s ", OkNo(f, DSCAPS_PRIMARY16BIT), OkNo(f, DSCAPS_PRIMARY8BIT));
    LogFormat(L"  Secondary  16bit = %s  8bit = %s ", OkNo(f, DSCAPS_SECONDARY16BIT), OkNo(f, DSCAPS_SECONDARY8BIT));
    LogFormat(L"利用可能チャンネル");
    LogFormat(L"  Primary    MONO = %s   STEREO = %s ", OkNo(f, DSCAPS_PRIMARYMONO), OkNo(f, DSCAPS_PRIMARYSTEREO));
    LogFormat(L"  Secondary  MONO = %s   STEREO = %s ", OkNo(f, DSCAPS_SECONDARYMONO), OkNo(f, DSCAPS_SECONDARYSTEREO));
    LogIndentDown();
}

DWORD WINAPI SoundThreadMain(void *) {
    // Both conditions are tested before the first round, so ThreadState must be
    // SoundThread_Running and Started set before the thread is resumed, or it ends at once.
    while (SoundSystem.ThreadState == SoundThread_Running && SoundSystem.Started) {
        RunSoundThreadRound();
        Os().Sleep(SoundPassPeriodMs);
    }
    // This is the answer StopSoundThread waits for; it comes after the last round, so no round
    // runs once it is visible.
    SoundSystem.ThreadState = SoundThread_Stopped;
    return 0;
}

} // namespace

// Returns 0 once the primary buffer exists; later trouble with its format or the silent buffer is
// only logged. COM must be initialised on the calling thread beforehand, as InitializeLibrary does
// before it starts the sound system.
int InitializeSoundDevice() {
    OsApiTable &os = Os();
    LogFormat(L"DirectSound の初期化を行います");
    LogText(L"DirectSound インターフェースの取得を行います....  ");
    void *object = nullptr;
    if (os.CoCreateInstance == nullptr ||
        os.CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object) < 0 || object == nullptr)
        return FailDevice(L"DirectSoundインターフェースの取得に失敗しました");
    Device.Object = static_cast<IDirectSound *>(object);
    LogFormat(L"成功");

    LogText(L"引き続きインターフェースの初期化処理...  ");
    // An object made through CoCreateInstance is not bound to a device yet; Initialize must come
    // before its other methods, and null selects the default device.
    const HRESULT initialized = Device.Object->Initialize(nullptr);
    if (initialized < 0) {
        LogFormat(L"初期化に失敗しました");
        LogFormat(L"エラーコード %x", static_cast<unsigned>(initialized));
        return FailDevice(nullptr);
    }
    LogFormat(L"成功");

    // Priority level is what permits SetFormat on the primary buffer below; at the normal level
    // that call would be refused.
    if (Device.Object->SetCooperativeLevel(os.GetDesktopWindow(), DSSCL_PRIORITY) != DS_OK)
        return FailDevice(L"DirectSoundの協調レベルの設定に失敗しました");

    // Size and format stay zero and null, as DirectSound demands for a primary buffer; its format
    // is set separately afterwards.
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(description);
    description.dwFlags = PrimaryBufferFlags;
    if (Device.Object->CreateSoundBuffer(&description, &Device.Primary, nullptr) != DS_OK || Device.Primary == nullptr) {
        Device.Primary = nullptr;
        return FailDevice(L"DirectSoundのプライマリサウンドバッファの作成に失敗しました");
    }
    Device.Caps = DSCAPS{};
    // GetCaps requires dwSize to be set. It has to run before the format is chosen, which depends
    // on the flags and the highest rate.
    Device.Caps.dwSize = sizeof(DSCAPS);
    Device.Object->GetCaps(&Device.Caps);
    WAVEFORMATEX primary = ToWaveFormat(PrimaryFormatFor(Device.Caps.dwFlags, Device.Caps.dwMaxSecondarySampleRate));
    if (Device.Primary->SetFormat(&primary) != DS_OK) LogFormat(L"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました");

    StartSilentBuffer();
    LogCapabilities();
    return 0;
}

// Also works after a start that failed or never ran: the releases skip null pointers, and stopping
// a silent buffer that was never made just returns an ignored -1.
int TerminateSoundDevice() {
    if (Device.Primary != nullptr) Device.Primary->Stop();
    ReleaseObject(Device.Primary);
    SoundBufferStop(&Device.Silent);
    ReleaseSoundBuffer(&Device.Silent);
    ReleaseObject(Device.Object);
    LogFormat(L"DirectSound の終了処理は正常に終了しました");
    return 0;
}

int CreateSoundBuffer(SoundBuffer *buffer, int bytes, const SoundWaveFormat &format) {
    // A record that is already Valid is refused, since overwriting its Device would lose the
    // reference it owns.
    if (buffer == nullptr || buffer->Valid || Device.Object == nullptr || bytes <= 0) return -1;
    WAVEFORMATEX wave = ToWaveFormat(format);
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(description);
    description.dwBufferBytes = static_cast<DWORD>(bytes);
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer *object = nullptr;
    static const DWORD FlagChoices[] = {SecondaryFlags, SecondaryFallbackFlags};
    // Tries the full flag set, then the smaller one. A buffer made by the second try has no
    // frequency control and no global focus, yet volume still works for SoundBufferSetMuted.
    for (DWORD flags : FlagChoices) {
        description.dwFlags = flags;
        object = nullptr;
        if (Device.Object->CreateSoundBuffer(&description, &object, nullptr) == DS_OK && object != nullptr) break;
        object = nullptr;
    }
    if (object == nullptr) return -1;
    // The record is written only after success, so a failed call leaves it as it was.
    buffer->Device = object;
    buffer->Bytes = bytes;
    buffer->Format = format;
    buffer->Valid = 1;
    return 0;
}

void ReleaseSoundBuffer(SoundBuffer *buffer) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    if (object != nullptr) object->Release();
    // Clears the whole record, so Valid becomes 0 and the same record can be passed to
    // CreateSoundBuffer again.
    if (buffer != nullptr) *buffer = SoundBuffer{};
}

// Has three results: 1 playing, 0 stopped, -1 no buffer or failed query. A plain truth test would
// count -1 as playing.
int SoundBufferPlaying(SoundBuffer *buffer) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    DWORD status = 0;
    if (object == nullptr || object->GetStatus(&status) != DS_OK) return -1;
    return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

// Playback starts from the current cursor, not from the beginning; SoundBufferSetCursor moves it
// first where a restart is wanted.
int SoundBufferPlay(SoundBuffer *buffer, int looping) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    if (object == nullptr || object->Play(0, 0, looping ? DSBPLAY_LOOPING : 0) != DS_OK) return -1;
    return 0;
}

int SoundBufferStop(SoundBuffer *buffer) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    if (object == nullptr || object->Stop() != DS_OK) return -1;
    return 0;
}

int SoundBufferCursors(SoundBuffer *buffer, uint32_t *play, uint32_t *write) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    DWORD p = 0, w = 0;
    // On failure the outputs are left unwritten, so callers must check the result before using
    // them.
    if (object == nullptr || object->GetCurrentPosition(&p, &w) != DS_OK) return -1;
    *play = p;
    *write = w;
    return 0;
}

namespace {

// Locks the bytes from offset (wrapping at the end) and hands both parts to copy.
template <class Copy> int WithLockedBytes(SoundBuffer *buffer, uint32_t offset, uint32_t bytes, Copy copy) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    // More bytes than the buffer holds would overlap themselves after wrapping, so they are
    // refused, as is an empty range.
    if (object == nullptr || bytes == 0 || bytes > static_cast<uint32_t>(buffer->Bytes)) return -1;
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // With a 1000-byte buffer, offset 1900 and 300 bytes, the lock starts at 900: part1 gets 100
    // bytes, part2 the 200 from the start, and copy sees positions 0 and 100.
    HRESULT locked = object->Lock(offset % buffer->Bytes, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    // A lost buffer has had its memory taken away. Restore gets memory back but not the old
    // contents, and the lock is retried just once.
    if (locked == DSERR_BUFFERLOST) {
        object->Restore();
        locked = object->Lock(offset % buffer->Bytes, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (locked != DS_OK) return -1;
    copy(part1, bytes1, 0);
    if (part2 != nullptr) copy(part2, bytes2, bytes1);
    object->Unlock(part1, bytes1, part2, bytes2);
    return 0;
}

} // namespace

int SoundBufferWrite(SoundBuffer *buffer, uint32_t offset, const void *data, uint32_t bytes) {
    const uint8_t *from = static_cast<const uint8_t *>(data);
    // The position passed as at counts from the start of data, so the second part continues where
    // the first ended.
    return WithLockedBytes(buffer, offset, bytes, [&](void *part, DWORD size, DWORD at) { memcpy(part, from + at, size); });
}

int SoundBufferRead(SoundBuffer *buffer, uint32_t offset, void *data, uint32_t bytes) {
    uint8_t *to = static_cast<uint8_t *>(data);
    return WithLockedBytes(buffer, offset, bytes, [&](void *part, DWORD size, DWORD at) { memcpy(to + at, part, size); });
}

// The offset goes to DirectSound as it is, in bytes and without the wrapping that reads and writes
// get.
int SoundBufferSetCursor(SoundBuffer *buffer, uint32_t offset) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    if (object == nullptr || object->SetCurrentPosition(offset) != DS_OK) return -1;
    return 0;
}

int SoundBufferSetMuted(SoundBuffer *buffer, int muted) {
    IDirectSoundBuffer *object = BufferObject(buffer);
    // Unmuting sets full, unattenuated volume; a level set earlier is not brought back.
    if (object == nullptr || object->SetVolume(muted ? DSBVOLUME_MIN : DSBVOLUME_MAX) != DS_OK) return -1;
    return 0;
}

uint32_t SoundOutputRate() {
    const DWORD highest = Device.Caps.dwMaxSecondarySampleRate;
    // The smaller of the device's highest rate and SoundDeviceMaxRate; a reported 0 counts as
    // unknown and gives SoundDeviceMaxRate.
    return highest != 0 && highest < SoundDeviceMaxRate ? highest : SoundDeviceMaxRate;
}

int StartSoundThread() {
    OsApiTable &os = Os();
    DWORD id = 0;
    // Created suspended so that handle, id and priority are in place before the first round runs.
    HANDLE thread = os.CreateThread(nullptr, 0, SoundThreadMain, nullptr, CREATE_SUSPENDED, &id);
    if (thread == nullptr) return -1;
    SoundSystem.Thread = thread;
    SoundSystem.ThreadId = id;
    os.SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    os.ResumeThread(thread);
    return 0;
}

// Must not be called from the sound thread, which would then wait for its own end.
void StopSoundThread() {
    OsApiTable &os = Os();
    HANDLE thread = static_cast<HANDLE>(SoundSystem.Thread);
    if (thread == nullptr) return;
    SoundSystem.ThreadState = SoundThread_StopRequested;
    // The window stays responsive while the thread finishes its round; a thread that ended
    // without answering ends the wait too.
    while (SoundSystem.ThreadState == SoundThread_StopRequested) {
        ProcessWindowMessages();
        // The 2 ms wait paces the loop and also notices a thread that had left its loop before the
        // request was written, and so will never set Stopped.
        if (os.WaitForSingleObject(thread, 2) == WAIT_OBJECT_0) break;
    }
    os.CloseHandle(thread);
    SoundSystem.Thread = nullptr;
    SoundSystem.ThreadId = 0;
}

// The pointers are lent without an added reference: callers must not release them, and they are
// null while no device is open.
void *SoundDeviceObject() { return Device.Object; }
void *SoundPrimaryBufferObject() { return Device.Primary; }
// Never null, even without a device; the record's Valid tells whether the silent buffer exists.
SoundBuffer *SoundSilentBuffer() { return &Device.Silent; }

uint32_t CurrentSoundThreadId() { return Os().GetCurrentThreadId(); }

} // namespace Morva
