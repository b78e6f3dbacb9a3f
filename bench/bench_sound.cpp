// Sound, side by side in one run (bench/run.sh bench_sound, with the clock-paced test device of
// tests/sound/run.sh as the output):
//   - Ogg Vorbis decoding through the library (a file into a sound handle) against libvorbisfile
//     alone (ov_read into a buffer), medians of interleaved rounds;
//   - the process's CPU time per second of audio with 32 voices looping, against SDL_mixer playing
//     32 channels of the same sounds under the same Wine (each with the other's audio shut);
//   - the sound thread's share of it taken apart: its sleeps and wakes, its passes;
//   - the time from a play call to its first sample at the device (read from the recording),
//     against SDL_mixer's and against a bare DirectSound buffer written at its write cursor (what
//     Wine itself takes); bench/run.sh runs it once more with ALSA periods of 5.8 ms;
//   - the memory of a streamed 5-minute track: the library's blocks and everything malloc gives
//     libvorbis (this program counts malloc through the linker's --wrap).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "benchutil.h"

#include <vorbis/vorbisfile.h>

#include "mvmemory.h"
#include "mvsound.h"

#ifdef MORVA_BENCH_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>
#endif

using namespace Morva;
using MorvaBench::Seconds;

// ---- malloc, counted ------------------------------------------------------------------------
extern "C" {
// The linker's --wrap sends calls of malloc, free, calloc and realloc to the __wrap_ functions
// below, and the __real_ names reach the C runtime's own. Calling plain malloc inside a wrapper
// would come back to the wrapper and never end.
void *__real_malloc(size_t size);
void __real_free(void *pointer);
void *__real_realloc(void *pointer, size_t size);
}

namespace {
// The mark that tells a block counted here from one the C runtime handed out by itself. Free and
// realloc see only a pointer, so the 8 bytes at the start of the head are all they have to decide
// by.
constexpr uint64_t CountedMagic = 0x4D56424E43484D4Bull;
// Sits directly before the bytes the caller gets. Its two 8-byte fields make 16 bytes, so a
// pointer moved past the head keeps a 16-byte alignment that malloc gave; a field added here must
// keep the size a multiple of 16.
struct CountedHead {
    uint64_t Magic;
    uint64_t Size;
};
// Sum of the sizes asked for by blocks still alive, heads not included. It is atomic because the
// sound thread can allocate while the main thread reads the sum.
std::atomic<int64_t> MallocBytes{0};
} // namespace

// Asks for 16 bytes more than the caller wants, fills the head and returns the address after it: a
// request of 100 bytes takes 116 and adds 100 to the sum. The pointer returned is therefore not
// the one the runtime knows, and must come back through the wrappers.
extern "C" void *__wrap_malloc(size_t size) {
    CountedHead *head = static_cast<CountedHead *>(__real_malloc(size + sizeof(CountedHead)));
    if (head == nullptr) return nullptr;
    head->Magic = CountedMagic;
    head->Size = size;
    MallocBytes += static_cast<int64_t>(size);
    return head + 1;
}

// Blocks that the C runtime made itself carry no head: they go back to it as they are.
extern "C" void __wrap_free(void *pointer) {
    if (pointer == nullptr) return;
    CountedHead *head = static_cast<CountedHead *>(pointer) - 1;
    if (head->Magic != CountedMagic) {
        __real_free(pointer);
        return;
    }
    // The mark is wiped before the block goes back, so that a stale head left in reused memory is
    // not taken for a counted block later.
    head->Magic = 0;
    MallocBytes -= static_cast<int64_t>(head->Size);
    __real_free(head);
}

// Goes through the counting malloc, so the block carries a head like the others; the bytes must be
// cleared here because malloc leaves them undefined.
extern "C" void *__wrap_calloc(size_t count, size_t size) {
    void *p = __wrap_malloc(count * size);
    if (p != nullptr) memset(p, 0, count * size);
    return p;
}

// Keeps the sum right by adding only the difference: growing a block from 1000 to 1500 bytes adds
// 500. A block without the mark stays with the runtime and remains uncounted.
extern "C" void *__wrap_realloc(void *pointer, size_t size) {
    if (pointer == nullptr) return __wrap_malloc(size);
    CountedHead *head = static_cast<CountedHead *>(pointer) - 1;
    if (head->Magic != CountedMagic) return __real_realloc(pointer, size);
    const uint64_t old = head->Size;
    // The head moves with the contents, so the mark survives and only the size is written again.
    // On failure the old block is still valid and still counted, hence nothing is changed before
    // the null test.
    CountedHead *moved = static_cast<CountedHead *>(__real_realloc(head, size + sizeof(CountedHead)));
    if (moved == nullptr) return nullptr;
    moved->Size = size;
    MallocBytes += static_cast<int64_t>(size) - static_cast<int64_t>(old);
    return moved + 1;
}

namespace {

// Takes a copy, since sorting would reorder the caller's rounds. With an even count it gives the
// upper of the two middle values: of 10 values, v[5], the sixth smallest. No values give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The file's bytes, or an empty vector when it can't be opened or is read short; callers test for
// empty and need no other error.
std::vector<uint8_t> ReadAll(const char *path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return bytes;
    fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(ftell(f)));
    fseek(f, 0, SEEK_SET);
    if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    fclose(f);
    return bytes;
}

// CPU seconds per wall second over `seconds` (the sound thread and SDL's audio thread run by
// themselves; the main thread only sleeps): of the whole process (Linux's clock of the process under
// Wine, in nanoseconds), of its threads by name, and of Wine's server (another process).
struct CpuUse {
    // Rates, not totals: CPU seconds per second of wall time, so 0.01 means 10 ms of CPU for each
    // second of audio. The same holds for the Seconds of the threads once CpuPerSecond has divided
    // them.
    double Process;
    std::vector<MorvaBench::NamedCpu> Threads;
    double Server;
};

// strtod stops after the first number of the line, the time spent on the CPU in nanoseconds, and
// 1e-9 turns it into seconds. An empty text gives 0.
double ServerSeconds() { return strtod(MorvaBench::HostProcFile("/proc/self/schedstat").c_str(), nullptr) * 1e-9; }

// Reads the counters, sleeps, reads them again and divides the differences by the time that really
// passed, because Sleep may last longer than asked. A process that used 0.08 s over 8 s gives
// 0.01. What plays has to run on other threads, as this one sleeps throughout.
CpuUse CpuPerSecond(double seconds) {
    const std::vector<MorvaBench::NamedCpu> before = MorvaBench::CpuByThreadName();
    const double wall = Seconds(), cpu = MorvaBench::ProcessCpuSeconds(), server = ServerSeconds();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const double elapsed = Seconds() - wall;
    CpuUse use = {(MorvaBench::ProcessCpuSeconds() - cpu) / elapsed, MorvaBench::CpuByThreadName(), (ServerSeconds() - server) / elapsed};
    for (MorvaBench::NamedCpu &thread : use.Threads) {
        // Matched by name, as the two lists need not have the same order or length. A name that is
        // missing from the earlier list keeps its whole time, which is right for a thread born
        // during the window.
        for (const MorvaBench::NamedCpu &earlier : before)
            if (earlier.Name == thread.Name) thread.Seconds -= earlier.Seconds;
        thread.Seconds /= elapsed;
    }
    return use;
}

// Medians over rounds: of the process, and of each thread name and the server.
struct CpuRounds {
    std::vector<CpuUse> Rounds;
    // The median over the rounds keeps one disturbed round from shifting the result.
    double Process() const {
        std::vector<double> v;
        for (const CpuUse &use : Rounds) v.push_back(use.Process);
        return Median(v);
    }
    // The names come from the first round, and the values for each are gathered from all rounds.
    // When that round has no thread times, the server's line is left out too.
    void PrintThreads(const char *indent) const {
        if (Rounds.empty() || Rounds[0].Threads.empty()) return;
        printf("%sby thread:", indent);
        for (const MorvaBench::NamedCpu &thread : Rounds[0].Threads) {
            std::vector<double> v;
            for (const CpuUse &use : Rounds)
                for (const MorvaBench::NamedCpu &t : use.Threads)
                    if (t.Name == thread.Name) v.push_back(t.Seconds);
            // 0.00005 is 0.05 ms per second, the least that does not print as 0.0 with one
            // decimal; quieter threads are skipped.
            if (Median(v) >= 0.00005) printf(" %s %.1f ms,", thread.Name.c_str(), Median(v) * 1000);
        }
        std::vector<double> server;
        for (const CpuUse &use : Rounds) server.push_back(use.Server);
        printf(" and Wine's server (another process) %.1f ms\n", Median(server) * 1000);
    }
};

// ---- Vorbis decoding ----------------------------------------------------------------------
struct Memory {
    // A read position over bytes the caller owns; the vector must outlive the decoding.
    const std::vector<uint8_t> *Bytes;
    size_t At;
};
// Keeps fread's contract, which vorbisfile expects: the result is a count of items, cut to what is
// left. With 10 bytes left and 4096 items of 1 byte asked for, it copies 10 and returns 10, and
// the next call returns 0, the end of the stream.
size_t MemoryRead(void *to, size_t size, size_t count, void *source) {
    Memory *m = static_cast<Memory *>(source);
    size_t n = std::min(count, (m->Bytes->size() - m->At) / size);
    memcpy(to, m->Bytes->data() + m->At, n * size);
    m->At += n * size;
    return n;
}

// Decodes the whole file to 16-bit samples and returns their size in bytes, or -1 when the stream
// can't be opened. The samples are overwritten by each read, as only the decoding time matters.
int64_t DecodeBare(const std::vector<uint8_t> &file) {
    Memory memory = {&file, 0};
    OggVorbis_File vf;
    // Without a seek callback vorbisfile treats the source as a stream read once from front to
    // back. Without a close callback nothing is freed, since the bytes belong to the caller.
    const ov_callbacks callbacks = {MemoryRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return -1;
    static char buffer[1 << 16];
    int64_t bytes = 0;
    int section = 0;
    // 0, 2, 1 ask for little-endian, 16-bit, signed samples. The loop ends at 0 for the end of the
    // stream and also at a negative error code, so after an error the sum is short and the frame
    // comparison in BenchVorbis shows it.
    for (long got; (got = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0;) bytes += got;
    ov_clear(&vf);
    return bytes;
}

// Both ways decode the same bytes in each round, so a change in the machine's speed meets them
// alike. Loading into a handle is timed; asking for the length and deleting are not.
void BenchVorbis(const std::vector<uint8_t> &file) {
    std::vector<double> bare, ours;
    int64_t frames = 0;
    for (int round = 0; round < 5; round++) {
        double start = Seconds();
        const int64_t bytes = DecodeBare(file);
        bare.push_back(Seconds() - start);
        start = Seconds();
        const int sound = SoundLoadMemory(file.data(), file.size());
        ours.push_back(Seconds() - start);
        frames = SoundGetLength(sound);
        SoundDelete(sound);
        // A stereo frame of 16-bit samples is 4 bytes: 20 s at 44,100 Hz are 882,000 frames or
        // 3,528,000 bytes. Differing counts mean the two times are not for the same work.
        if (bytes / 4 != frames) printf("  (the two decoded %lld and %lld frames)\n", bytes / 4LL, static_cast<long long>(frames));
    }
    const double seconds = frames / 44100.0;
    printf("Vorbis decoding of %.0f s of stereo (medians of 5): libvorbisfile %.1f ms, the library %.1f ms: %.3fx\n", seconds,
           Median(bare) * 1000, Median(ours) * 1000, Median(ours) / Median(bare));
}

// ---- 32 voices ------------------------------------------------------------------------------
constexpr int Voices = 32;

// Builds a WAV file in memory: a 44-byte header, then 16-bit stereo PCM at 44,100 Hz with the same
// sine in both channels. For 4410 frames the data is 17,640 bytes, the file 17,684, and the RIFF
// size 17,676, as it leaves out the first 8 bytes.
std::vector<uint8_t> ToneWave(double hz, int frames) {
    std::vector<uint8_t> file(44 + frames * 4);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&file[at], &v, 2); };
    memcpy(&file[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(file.size() - 8));
    memcpy(&file[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(&file[36], "data", 4);
    put32(40, static_cast<uint32_t>(frames * 4));
    for (int i = 0; i < frames; i++) {
        // The low amplitude leaves room for the sum of all voices: 32 times 800 is 25,600, still
        // below 32,767, so the mix doesn't clip at full volume.
        const int16_t s = static_cast<int16_t>(800 * sin(2 * 3.14159265358979 * hz * i / 44100));
        put16(44 + i * 4, static_cast<uint16_t>(s));
        put16(46 + i * 4, static_cast<uint16_t>(s));
    }
    return file;
}

// One second each, from 200 Hz up to 1347 Hz in steps of 37. A whole number of hertz fits whole
// cycles into one second, so the loops join without a jump.
std::vector<std::vector<uint8_t>> Tones() {
    std::vector<std::vector<uint8_t>> tones;
    for (int i = 0; i < Voices; i++) tones.push_back(ToneWave(200 + 37 * i, 44100));
    return tones;
}

constexpr double CpuWindow = 8.0;
// Added up over all the library's windows: three setups in three rounds of 8 s, 72 s in all.
int OutputUnderruns = 0;   // passes of the measured windows that found the device past the frames written

// Starts the sound system, measures and shuts it again, so the system must be down on entry and
// nothing of it runs while SDL_mixer is measured. With playing 0, all sounds are started once and
// stopped, which leaves an idle output to measure.
CpuUse MorvaVoicesCpu(const std::vector<std::vector<uint8_t>> &tones, int playing, bool silentStopped = false) {
    InitializeSoundSystem();
    if (silentStopped) SoundBufferStop(SoundSilentBuffer());
    std::vector<int> sounds;
    for (const auto &tone : tones) sounds.push_back(SoundLoadMemory(tone.data(), tone.size()));
    for (int i = 0; i < Voices; i++)
        if (i < playing || playing == 0) SoundPlay(sounds[i], playing ? SoundPlayLoop : SoundPlayBack);
    if (playing == 0)
        for (int s : sounds) SoundStop(s);   // the output buffer exists and plays silence
    // Half a second thrown away, so that loading and starting the voices stay out of the window.
    CpuPerSecond(0.5);
    // Read after the settling time; only the difference over the window counts, not what starting
    // up caused.
    const int underruns = SoundSystem.Playback.Underruns;
    const CpuUse cpu = CpuPerSecond(CpuWindow);
    OutputUnderruns += SoundSystem.Playback.Underruns - underruns;
    for (int s : sounds) SoundDelete(s);
    TerminateSoundSystem();
    return cpu;
}

#ifdef MORVA_BENCH_SDL_MIXER
const char *SdlDriver = "";
std::string SdlDefaultDriver;

// SDL's own choice of audio driver (WASAPI here), or the one named.
bool OpenSdlMixer(const wchar_t *driver = nullptr) {
    // A null value removes the variable, so a driver named for an earlier run does not stick.
    SetEnvironmentVariableW(L"SDL_AUDIODRIVER", driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SdlDriver = SDL_GetCurrentAudioDriver();
    // Kept as a copy of its own, because SdlDriver is replaced at each opening and the report is
    // printed after the DirectSound runs.
    if (driver == nullptr && SdlDriver != nullptr) SdlDefaultDriver = SdlDriver;
    // 512 frames are 11.6 ms at 44,100 Hz. If the device doesn't open, the subsystem started above
    // is shut here, since the caller won't call CloseSdlMixer after a failure.
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(Voices);
    return true;
}

void CloseSdlMixer() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The counterpart of MorvaVoicesCpu with the same tones, settling time and window. A Process of -1
// marks a mixer that could not be opened.
CpuUse SdlVoicesCpu(const std::vector<std::vector<uint8_t>> &tones, int playing, const wchar_t *driver = nullptr) {
    if (!OpenSdlMixer(driver)) return CpuUse{-1, {}, 0};
    std::vector<Mix_Chunk *> chunks;
    for (const auto &tone : tones) chunks.push_back(Mix_LoadWAV_RW(SDL_RWFromConstMem(tone.data(), static_cast<int>(tone.size())), 1));
    for (int i = 0; i < playing; i++) Mix_PlayChannel(i, chunks[i], -1);
    CpuPerSecond(0.5);
    const CpuUse cpu = CpuPerSecond(CpuWindow);
    // Playing channels point into the chunks, so they are halted before the chunks are freed.
    Mix_HaltChannel(-1);
    for (Mix_Chunk *c : chunks) Mix_FreeChunk(c);
    CloseSdlMixer();
    return cpu;
}
#endif

// The mixer alone: 32 voices rendered for a second of audio, without the device.
double MixerSeconds(const std::vector<std::vector<uint8_t>> &tones) {
    static SoundMixer mixer;
    InitializeMixer(&mixer, 44100);
    std::vector<SoundPcm> pcms(tones.size());
    std::vector<SoundSource> sources(tones.size());
    for (size_t i = 0; i < tones.size(); i++) {
        SoundMemoryBytes memory = {tones[i].data(), static_cast<int64_t>(tones[i].size())};
        const wchar_t *why = nullptr;
        DecodeWave(MemoryByteSource(&memory), &sources[i].Pcm, &why);
        sources[i].Volume = SoundVolumeMax;
        MixerStartVoice(&mixer, static_cast<int>(i), &sources[i], nullptr, 0, 1, 0);
    }
    static int16_t out[44100 * 2];
    // Each run renders 44,100 frames, one second of audio, so the time of the best of 5 runs
    // compares directly with the CPU time per second measured with the device.
    const double seconds = MorvaBench::BestSeconds(5, [&] { MixerRender(&mixer, out, 44100); });
    for (SoundSource &source : sources) ReleaseSoundPcm(&source.Pcm);
    return seconds;
}

void BenchVoices() {
    const std::vector<std::vector<uint8_t>> tones = Tones();
    CpuRounds ours, oursIdle, oursNoSilent, sdl, sdlIdle, sdlDirectSound;
    // WinMain has started the sound system, but each measurement starts and stops its own; it is
    // shut first and started again after the rounds for the parts that follow.
    TerminateSoundSystem();
    // The setups take turns within each round, so a slow drift of the machine falls on all of
    // them. With 8.5 s a setup, the three of the library take about 77 s, and twice that with
    // SDL's three.
    for (int round = 0; round < 3; round++) {
        ours.Rounds.push_back(MorvaVoicesCpu(tones, Voices));
        oursIdle.Rounds.push_back(MorvaVoicesCpu(tones, 0));
        oursNoSilent.Rounds.push_back(MorvaVoicesCpu(tones, Voices, true));
#ifdef MORVA_BENCH_SDL_MIXER
        sdl.Rounds.push_back(SdlVoicesCpu(tones, Voices));
        sdlIdle.Rounds.push_back(SdlVoicesCpu(tones, 0));
        sdlDirectSound.Rounds.push_back(SdlVoicesCpu(tones, Voices, L"directsound"));
#endif
    }
    InitializeSoundSystem();
    printf("CPU time per second of audio, %d voices looping (medians of 3 rounds of %.0f s):\n", Voices, CpuWindow);
    printf("  the library: %.1f ms (its output idle: %.1f ms; with the silent buffer stopped: %.1f ms; the mixer alone:"
           " %.2f ms)\n",
           ours.Process() * 1000, oursIdle.Process() * 1000, oursNoSilent.Process() * 1000, MixerSeconds(tones) * 1000);
    ours.PrintThreads("    ");
    printf("    passes that found the device past the frames written ahead (%d ms): %d\n", SoundOutputLeadMs, OutputUnderruns);
#ifdef MORVA_BENCH_SDL_MIXER
    printf("  SDL_mixer (SDL's own choice of audio driver, \"%s\"): %.1f ms (idle: %.1f ms); ratio %.3fx\n",
           SdlDefaultDriver.c_str(), sdl.Process() * 1000, sdlIdle.Process() * 1000, ours.Process() / sdl.Process());
    sdl.PrintThreads("    ");
    printf("  SDL_mixer through SDL's DirectSound driver, as the library plays: %.1f ms; ratio %.3fx\n",
           sdlDirectSound.Process() * 1000, ours.Process() / sdlDirectSound.Process());
    sdlDirectSound.PrintThreads("    ");
#else
    printf("  SDL_mixer: not built (bench/sdlmixer.sh)\n");
#endif
}

// ---- Latency --------------------------------------------------------------------------------
std::wstring CapturePath() {
    // Without the variable the path is empty, opening it fails, and BenchLatency reports that
    // there is no recording.
    wchar_t value[1024] = {};
    return GetEnvironmentVariableW(L"MORVA_SOUND_CAPTURE", value, 1024) > 0 ? value : L"";
}

int64_t CaptureBytes(HANDLE file) {
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    return size.QuadPart;
}

// Seconds from start() to the first frame at the device after the mark that is not silent.
double FirstSampleAfter(HANDLE file, const std::function<void()> &start) {
    // Rounded down to a whole 4-byte frame, so 10,007 becomes 10,004. Whatever was recorded
    // earlier is skipped, but sound still on its way to the device would be taken for the new one;
    // the output must be silent before the call.
    const int64_t mark = CaptureBytes(file) / 4 * 4;
    // Taken before start(), so the time of the play call itself is part of the latency.
    const double t0 = Seconds();
    start();
    static int16_t buffer[1 << 16];
    int64_t at = mark;
    // Watches the growing recording about once a millisecond, which bounds how finely the latency
    // is resolved. After 2 s without a sound the result is -1.
    while (Seconds() - t0 < 2.0) {
        const int64_t size = CaptureBytes(file);
        while (at + 4 <= size) {
            LARGE_INTEGER to;
            to.QuadPart = at;
            SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<int64_t>(size - at, sizeof(buffer)) / 4 * 4);
            ReadFile(file, buffer, want, &got, nullptr);
            // Nothing read although the size promised more: back to the outer loop, which waits
            // and tries again instead of spinning here.
            if (got == 0) break;
            // 400 is half the tone's peak. At full volume the 1000 Hz sine first passes it at its
            // frame 4 (431), about 0.09 ms after it starts, which hardly touches the result.
            for (DWORD i = 0; i < got / 2; i++)
                if (abs(buffer[i]) > 400) return Seconds() - t0;
            at += got;
        }
        Sleep(1);
    }
    return -1;
}

void BenchLatency() {
    // Sharing for writing is needed because the device keeps appending to the recording while it
    // is read.
    HANDLE file = CreateFileW(CapturePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("Latency: no recording of the device (run through bench/run.sh bench_sound)\n");
        return;
    }
    const std::vector<uint8_t> tone = ToneWave(1000, 4410);
    std::vector<double> ours, bare, sdl, sdlDirectSound;
    const int sound = SoundLoadMemory(tone.data(), tone.size());
    SoundBuffer buffer = {};
    CreateSoundBuffer(&buffer, 44100 * 4, PcmFormat(2, 44100, 16));
    // The click is 100 ms at a constant 8000, so its very first frame passes the threshold. The
    // looping buffer around it holds one second of silence.
    std::vector<int16_t> click(4410 * 2, 8000), silence(44100 * 2, 0);
    SoundBufferWrite(&buffer, 0, silence.data(), 44100 * 4);
    SoundBufferPlay(&buffer, 1);
    for (int round = 0; round < 10; round++) {
        // Longer than the 100 ms tone, so the previous sound has ended before the next mark is
        // set.
        Sleep(300);
        ours.push_back(FirstSampleAfter(file, [&] { SoundPlay(sound, SoundPlayBack); }));
        Sleep(300);
        bare.push_back(FirstSampleAfter(file, [&] {
            uint32_t play = 0, write = 0;
            // The write cursor is the nearest place ahead of playback where DirectSound lets new
            // data be written, so this is the shortest way through a buffer that is already
            // playing.
            SoundBufferCursors(&buffer, &play, &write);
            SoundBufferWrite(&buffer, write, click.data(), 4410 * 4);
        }));
        // By now the 100 ms click has played; it is erased before the one-second loop comes round
        // and plays it again.
        Sleep(200);
        SoundBufferWrite(&buffer, 0, silence.data(), 44100 * 4);
    }
    SoundBufferStop(&buffer);
    ReleaseSoundBuffer(&buffer);
    SoundDelete(sound);
#ifdef MORVA_BENCH_SDL_MIXER
    // The library's output is shut while SDL_mixer is timed, so that only SDL's sound reaches the
    // recording; it is started again below for the later parts.
    TerminateSoundSystem();
    // Null stands for SDL's own choice of driver. The cast gives both entries of the list the same
    // type, without which it would not compile.
    for (const wchar_t *driver : {static_cast<const wchar_t *>(nullptr), L"directsound"}) {
        if (!OpenSdlMixer(driver)) continue;
        Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(tone.data(), static_cast<int>(tone.size())), 1);
        for (int round = 0; round < 10; round++) {
            Sleep(300);
            (driver ? sdlDirectSound : sdl).push_back(FirstSampleAfter(file, [&] { Mix_PlayChannel(0, chunk, 0); }));
        }
        Mix_FreeChunk(chunk);
        CloseSdlMixer();
    }
    InitializeSoundSystem();
#endif
    CloseHandle(file);
    printf("From a play call to its first sample at the device (medians of 10): the library %.1f ms", Median(ours) * 1000);
    printf(", a bare DirectSound buffer written at its write cursor %.1f ms", Median(bare) * 1000);
    if (!sdl.empty()) printf(", SDL_mixer %.1f ms", Median(sdl) * 1000);
    if (!sdlDirectSound.empty()) printf(" (through SDL's DirectSound driver %.1f ms)", Median(sdlDirectSound) * 1000);
    wchar_t period[32] = {};
    // 256 frames, for example, print as 5.8 ms. An unset variable or one that is not a positive
    // number leaves this part out.
    if (GetEnvironmentVariableW(L"MORVA_SOUND_PERIOD", period, 32) > 0 && _wtoi(period) > 0)
        printf("; with the device's ALSA periods at most %d frames (%.1f ms)", _wtoi(period), _wtoi(period) * 1000.0 / 44100);
    printf("\n");
}

// ---- The sound thread's rounds ----------------------------------------------------------------
// The thread's share of the process, taken apart on the main thread in its place (the thread
// stopped, 32 voices looping): its sleeps and wakes alone, then its rounds with them. Linux's
// clock of the calling thread.
double ThreadCpuSeconds() { return MorvaBench::CpuClockDetail::LinuxClockSeconds(3); }

// Runs for about 2 s, or longer as the sleeps overrun, and returns the CPU seconds this thread
// used per wall second. With passes false only the sleeps remain, the baseline that BenchRounds
// subtracts.
double RoundsCpuPerSecond(bool passes) {
    const int rounds = 2000 / SoundPassPeriodMs;
    const double cpu = ThreadCpuSeconds(), wall = Seconds();
    for (int i = 0; i < rounds; i++) {
        if (passes) RunSoundThreadRound();
        Sleep(SoundPassPeriodMs);
    }
    return (ThreadCpuSeconds() - cpu) / (Seconds() - wall);
}

void BenchRounds() {
    // A negative reading means the thread's clock is not available; the part is then skipped
    // without a word.
    if (ThreadCpuSeconds() < 0) return;
    const std::vector<std::vector<uint8_t>> tones = Tones();
    std::vector<int> sounds;
    for (const auto &tone : tones) sounds.push_back(SoundLoadMemory(tone.data(), tone.size()));
    for (int s : sounds) SoundPlay(s, SoundPlayLoop);
    // The voices are set looping first, then the thread is stopped, so that the rounds run by hand
    // below are the only ones and have all 32 voices to mix.
    StopSoundThread();
    std::vector<double> sleeps, rounds;
    for (int round = 0; round < 3; round++) {
        sleeps.push_back(RoundsCpuPerSecond(false));
        rounds.push_back(RoundsCpuPerSecond(true));
    }
    // Set before the thread is started, not after, so that the new thread can't meet the older
    // state.
    SoundSystem.ThreadState = SoundThread_Running;
    StartSoundThread();
    for (int s : sounds) SoundDelete(s);
    printf("The sound thread's rounds with %d voices, per second (medians of 3, on the main thread in its place): its %d ms"
           " sleeps and wakes %.2f ms, its passes %.2f ms more (the mixer with the samples in the cache: %.2f ms)\n",
           Voices, SoundPassPeriodMs, Median(sleeps) * 1000, (Median(rounds) - Median(sleeps)) * 1000, MixerSeconds(tones) * 1000);
}

// ---- A streamed 5-minute track --------------------------------------------------------------
void BenchStreamMemory(const char *path) {
    // Both sums are noted before the track is loaded, and everything below is a difference from
    // them; blocks that were alive before don't count.
    const long long blocks0 = MemoryTotalAllocSize();
    const int64_t malloc0 = MallocBytes;
    wchar_t wide[512];
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 512);
    const int music = MusicLoadFile(wide);
    if (music < 0) {
        printf("Streamed track: %s did not load\n", path);
        return;
    }
    auto ours = [&] { return static_cast<int64_t>(MemoryTotalAllocSize() - blocks0); };
    auto theirs = [&] { return static_cast<int64_t>(MallocBytes - malloc0); };
    const int64_t loaded = ours() + theirs();
    MusicPlay(music, 1);
    // The peak of the sum is kept apart from the two single peaks, which may fall at different
    // moments: 100 + 50 and then 60 + 80 give peaks of 100 and 80, but a total of 150, not 180.
    int64_t peak = loaded, peakOurs = 0, peakTheirs = 0;
    // Thirty samples 100 ms apart cover 3 s. A rise that comes and goes between two samples is not
    // seen, so the peaks are those of the samples.
    for (int i = 0; i < 30; i++) {
        ProcessWindowMessages();
        Sleep(100);
        peakOurs = std::max(peakOurs, ours());
        peakTheirs = std::max(peakTheirs, theirs());
        peak = std::max(peak, ours() + theirs());
    }
    MusicDelete(music);
    printf("Streamed 5-minute track: %.1f KB after loading, at most %.1f KB while playing 3 s (the library's blocks"
           " at most %.1f KB, libvorbis's malloc at most %.1f KB); %.1f KB left after deleting it\n",
           loaded / 1024.0, peak / 1024.0, peakOurs / 1024.0, peakTheirs / 1024.0, (ours() + theirs()) / 1024.0);
}

} // namespace

// The parts named on the command line (vorbis, voices, rounds, latency, stream), or all of them.
bool Runs(const char *commandLine, const char *part) { return commandLine[0] == 0 || strstr(commandLine, part) != nullptr; }

// Sets the library up once, then runs the chosen parts in a fixed order, whatever their order on
// the command line. Each part has to leave the sound system running for the next.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    ChangeWindowMode(1);
    SetAlwaysRunFlag(1);
    // Without graphics: the front screen's presents would cost more than all the sound.
    LibraryState.NoGraphicsFlag = 1;
    if (InitializeLibrary() < 0 || !SoundSystem.Started) {
        printf("no sound device\n");
        return 1;
    }
    // Unbuffered, so each result shows as soon as its part is done, though the whole run takes
    // minutes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::vector<uint8_t> track = ReadAll("bench-20s.ogg");
    // The empty branch ends the chain when the part was not asked for, so a missing track is
    // reported only when it is needed.
    if (!Runs(commandLine, "vorbis")) {
    } else if (track.empty()) printf("bench-20s.ogg is missing (bench/run.sh makes it)\n");
    else BenchVorbis(track);
    if (Runs(commandLine, "voices")) BenchVoices();
    if (Runs(commandLine, "latency")) BenchLatency();
    if (Runs(commandLine, "rounds")) BenchRounds();
    if (Runs(commandLine, "stream")) BenchStreamMemory("bench-5min.ogg");
    EndLibrary();
    return 0;
}
