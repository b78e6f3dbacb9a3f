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

// ---- Library lifecycle state --------------------------------------------------------------------
extern int LibraryInitialized;
extern int LibraryInitializing;
extern int LibraryEnding;          // 0 running, 1 ending, 4 once the window handled its close
extern int WindowModeFlag;         // 1 window mode, 0 full-screen
extern int WindowModeChosen;       // ChangeWindowMode was called (the window is created visible)
extern int QuitRequested;
extern int WindowClosed;
extern int ComInitialized;
extern int HighResTimerAvailable;
extern int64_t PerformanceFrequency;
extern wchar_t SavedCurrentDirectory[3072 / sizeof(wchar_t)];

// Start-up switches: all 0 unless a program sets them before InitializeLibrary.
extern int NoWindowFlag;
extern int NoGraphicsFlag;
extern int NoSoundFlag;
extern int NoInputFlag;
extern int UserWindowFlag;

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
// Test switch: InitializeLibrary fails right after this stage has run (0: never).
extern int StartupFailStage;

// ---- Log ------------------------------------------------------------------------------------------
extern int LogIndent;              // tab characters in front of each new line
extern int LogFileCreated;
extern int LogDisabled;
extern int LogNoTimeStamp;
extern int LogDateFileName;
extern wchar_t LogFileNameSetting[256];
extern wchar_t LogFolderSetting[1536];
extern wchar_t LogFileName[256];
extern int LogStartTime;
extern int LogLineOpen;
extern int LogUtf8;
extern int LastErrorCode;
extern wchar_t LastErrorMessage[8192 / sizeof(wchar_t)];
extern int LogEnglish;             // SetLogEnglish: texts go through LogTranslate
// The text in the log's language: its English form (main/mvlogenglish.cpp) when SetLogEnglish(1)
// is in effect and it has one, else the text itself. The log entry points translate whole texts
// and formats; code that puts a Japanese piece into a line (a %s argument, a part) translates it.
const wchar_t *LogTranslate(const wchar_t *text);

int CreateLogFile();
void LogIndentUp();
void LogIndentDown();              // never below 0

// On-screen log: 80 lines of 255 UTF-16 characters drawn over the screen by the flip. Any thread
// may add log text while the main thread draws: the lines are changed and read under a lock.
constexpr int ScreenLogLines = 80;
constexpr int ScreenLogLineChars = 255;
struct ScreenLogState {
    std::atomic<int> Started;
    int LineHeight;
    int FontHandle;                // -1 none, -2 creation failed (not tried again)
    int FontWanted;
    std::atomic<int> LineCount;    // read without the lock to see whether there is anything to draw
    int WriteX, WriteY;
    wchar_t Text[ScreenLogLines][ScreenLogLineChars];
};
extern ScreenLogState ScreenLog;
extern std::atomic<int> ScreenLogDrawEnabled;   // log lines also go to the on-screen log, drawn by the flip
int StartScreenLog();
// Adds log text to the on-screen lines (a line feed ends a line; the oldest line goes when all 80 are used).
void ScreenLogAddText(const wchar_t *text);
// Copies the last `lines` lines of the on-screen log (all of them when it holds fewer) into dest,
// oldest first; their count.
int CopyScreenLogLines(wchar_t (*dest)[ScreenLogLineChars], int lines);

// Hooks of the on-screen log into graphics and fonts.
int ScreenLogAvailable();          // a main window and a graphics device exist
int CreateScreenLogFontHandle(int size, int *lostFlag);
int DeleteScreenLogFontHandle(int handle);
int CreateScreenLogFont();
int EndScreenLog();

// ---- Character codes ------------------------------------------------------------------------------
// The library's narrow and wide character code sets, chosen once by InitializeCharCodeFormats.
// The conversions and the formatter are declared in morva.h; the tables in mvchar.h.
extern int NarrowCharCodeFormat;
extern int WideCharCodeFormat;
int InitializeCharCodeFormats();
int OsOemCodePage();
// Converts zero-terminated text of a character code set to UTF-16 (the library's wide text),
// cut to destChars units including the terminator; returns the units written without it.
int ConvertToWide(int charCodeFormat, const char *text, wchar_t *dest, int destChars);
// Converts count UTF-16 units to UTF-8 (no terminator); returns the bytes written, -1 if they do not fit.
int ConvertWideToUtf8(const wchar_t *text, int count, char *dest, int destBytes);

// ---- OS information kept by the system information step ----------------------------------
extern int OsCode;                 // 0 Win3.1 … 268 Windows 10 or later
extern int LogicalProcessorCount;
extern int CpuHasMmx, CpuHasSse, CpuHasSse2, CpuHasTsc, CpuIdAvailable;
extern double CpuClockGHz;
int BindOsApiTable();
int ReleaseOsApiTable();
int IsOsApiTableBound();
int LogSystemInformation();
extern const char MorvaVersionText[];

// ---- Memory manager ------------------------------------------------------------------------------
int EndMemory();
int StampMemoryTime();

// ---- Subsystem start-up and end (each lives with its own area) ------------------------------
// System and window
int StartSystemAndWindow();
int EndWindow();
void ApplyMenuForWindowMode();     // attach or remove the library's menu for the current mode
int ChangeWindowModeOfLiveWindow();
void UnregisterMainWindowClass();
void DestroyLeftoverMainWindows(); // windows of the library's class that survived the end
// Asynchronous loading
int InitializeAsyncLoad(uint32_t mainThreadId);
int StartAsyncLoadThreads(int logicalProcessors);
int ProcessMainThreadCalls();
int WaitAllAsyncLoads();
int EndAsyncLoad();
// Character codes, archives, files
int InitializeFileAccess();        // registers the "File" handle type; once per library run
int EndFileAccess();
int InitializeArchives();
int EndArchives();
int InstallFileSystemOps();
// Display and screen
int DisplayListSetup();
extern int ScreenDisplayFallback;  // accept a 32-bit mode for the default 640x480x16 request
int GraphicsStartup();
int GraphicsShutdown();
void InstallDefaultGraphicsRestore();
int InitializeImageTables();
void EndBaseImage();          // marks the base image start-up as undone
// Input and text input
int InitializeInput();
int EndInput();
int InitializeTextInput();
int EndTextServices();
// Network, Live2D (sound's start-up and end are in mvsound.h)
int EndNetwork();
int StartLive2D();
int EndLive2D();
// Handles used by the lifecycle
int RegisterSoftImageHandleType();
int DeleteAllSoftImageHandles();
int EndSoftImageHandleType();

// Optional libraries loaded by name at run time, for callers without platform headers; null when
// the library or the function is missing. A library shipped with the program is looked for in the
// program's own folder and the system's folders only, never in the current directory; foundPath
// (foundChars units, may be null) receives the file that was loaded.
void *LoadOptionalLibrary(const wchar_t *name, wchar_t *foundPath, int foundChars);
void *FindOptionalFunction(void *library, const char *name);
void FreeOptionalLibrary(void *library);

// A placeholder for a subsystem that is not built yet: logs its name and succeeds.
int LogPlaceholder(const wchar_t *name);

} // namespace Morva

#endif
