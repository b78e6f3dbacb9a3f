// Internal declarations shared by every source file of the library. No platform headers here:
// Windows-only declarations live in main/windows/mvwin.h.
#ifndef MVLIB_H
#define MVLIB_H

#include "morva.h"

#include <stdint.h>
#include <string.h>

#include <atomic>

// Allocation with the call site recorded in the block's tag.
#define MV_ALLOC(size) ::Morva::AllocMemory((size), __FILE__, __LINE__)
#define MV_ALLOC_ALIGNED(size, alignment) ::Morva::AllocMemoryAligned((size), (alignment), __FILE__, __LINE__)
#define MV_CALLOC(size) ::Morva::CallocMemory((size), __FILE__, __LINE__)
#define MV_REALLOC(pointer, size) ::Morva::ReallocMemory((pointer), (size), __FILE__, __LINE__)
#define MV_FREE(pointer) ::Morva::FreeMemory(pointer)

namespace Morva {

// ---- Debug critical section -------------------------------------------------------------------
// An operating-system critical section plus where and by whom it was last entered.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr size_t OsCriticalSectionBytes = 40;
#else
constexpr size_t OsCriticalSectionBytes = 24;
#endif

struct DebugCriticalSection {
    alignas(8) unsigned char Os[OsCriticalSectionBytes];
    char File[512];
    int Line;
    uint32_t ThreadId;
    const char *FileSource;   // the name File was last copied from: hot call sites copy it once
};

void InitializeDebugCriticalSection(DebugCriticalSection *section);
void DeleteDebugCriticalSection(DebugCriticalSection *section);
void EnterDebugCriticalSection(DebugCriticalSection *section, const char *file, int line);
void LeaveDebugCriticalSection(DebugCriticalSection *section);
// The number of threads queued for the API lock (for diagnostics and tests).
int ApiLockQueueLength();
#define MV_ENTER(section) ::Morva::EnterDebugCriticalSection((section), __FILE__, __LINE__)

// Holds a debug critical section until the end of its scope; the entry records the file and line
// of the code that takes it. Release leaves early, Take enters (again).
class ScopedLock {
public:
    ScopedLock() = default;   // holds nothing until Take
    explicit ScopedLock(DebugCriticalSection *section, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
        Take(section, file, line);
    }
    ~ScopedLock() { Release(); }
    void Take(DebugCriticalSection *section, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
        Release();
        EnterDebugCriticalSection(section, file, line);
        Held = section;
    }
    void Release() {
        if (Held != nullptr) LeaveDebugCriticalSection(Held);
        Held = nullptr;
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    DebugCriticalSection *Held = nullptr;
};

// ---- Library lifecycle state (mvsystemwin.cpp) ------------------------------------------------
// The flags every subsystem reads. Those that change while other threads run (loader threads, the
// sound thread, a program's own threads) are atomic.
struct LibraryStateRecord {
    std::atomic<int> LibraryInitialized;
    std::atomic<int> LibraryInitializing;
    std::atomic<int> LibraryEnding;   // 0 running, 1 ending, 4 once the window handled its close
    std::atomic<int> WindowModeFlag;  // 1 window mode, 0 full-screen
    std::atomic<int> QuitRequested;
    std::atomic<int> WindowClosed;
    int WindowModeChosen;             // ChangeWindowMode was called (the window is created visible)
    int ComInitialized;
    int HighResTimerAvailable;
    int64_t PerformanceFrequency;
    wchar_t SavedCurrentDirectory[3072 / sizeof(wchar_t)];

    // Start-up switches: all 0 unless a program sets them before InitializeLibrary.
    int NoWindowFlag;
    int NoGraphicsFlag;
    int NoSoundFlag;
    int NoInputFlag;
    int UserWindowFlag;
    // Test switch: InitializeLibrary fails right after this stage (a StartupStage) has run (0: never).
    int StartupFailStage;
};
extern LibraryStateRecord LibraryState;

// The late stages of InitializeLibrary, in start-up order. When one fails, the end order of
// EndLibrary runs in full: every subsystem's end must do nothing when its start-up never ran and
// undo whatever a start-up that stopped part way did.
enum StartupStage {
    StartupStage_None = 0,
    StartupStage_Window,           // system and window start-up (with the loader threads)
    StartupStage_Input,
    StartupStage_Sound,
    StartupStage_Graphics,         // base images, the SoftImage type and graphics start-up
    StartupStage_TextInput,
    StartupStage_Screen,           // on-screen log and the draw screens
    StartupStage_Live2D,
    StartupStage_Count
};

// ---- Log entry points every subsystem uses (the log's state and the rest: mvlog.h) ----------
// The text in the log's language: its English form (main/mvlogenglish.cpp) when SetLogEnglish(1)
// is in effect and it has one, else the text itself. The log entry points translate whole texts
// and formats; code that puts a Japanese piece into a line (a %s argument, a part) translates it.
const wchar_t *LogTranslate(const wchar_t *text);
// The indent of a start-up or end section: + 1 after its opening line, - 1 (never below 0) before
// its closing line.
void LogIndentUp();
void LogIndentDown();

// ---- The va_list forms of the public functions taking "..." --------------------------------------
// Each public one calls its form here, and so does its counterpart in the C interface (the DLL's
// variadic C functions cannot hand their arguments on otherwise). Same parameters, args for "...".
[[noreturn]] void FatalErrorV(const wchar_t *format, va_list args);       // mvsystemwin.cpp
int LogFormatV(const wchar_t *format, va_list args);                       // mvlog.cpp
int LogErrorFormatV(int code, const wchar_t *format, va_list args);
int LogFormatShiftJisV(const char *format, va_list args);
int LogPrintfV(const wchar_t *format, va_list args);
int LogNetworkFormatV(const wchar_t *format, va_list args);                // mvlogwin.cpp
int FormatStringBoundedV(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer,
                         int sizeInUnits, const void *format, va_list args);   // mvformat.cpp
int FormatWideUnboundedV(wchar_t *buffer, const wchar_t *format, va_list args);   // mvcharwide.cpp
int FormatWideBoundedV(wchar_t *buffer, int sizeInUnits, const wchar_t *format, va_list args);

// ---- Start-up and end of sound (every other subsystem's are in its own header) ---------------
int InitializeSoundSystem();
int TerminateSoundSystem();

} // namespace Morva

#endif
