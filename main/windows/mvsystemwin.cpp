// Library start-up and end in their fixed order, the window-mode switch and the fatal error exit.
#include "mvwindow.h"
#include "mvime.h"
#include "mvinput.h"
#include "../mvarchive.h"
#include "../mvasyncload.h"
#include "../mvbaseimage.h"
#include "../mvchar.h"
#include "../mvlive2dcubism4.h"
#include "../mvlog.h"
#include "../mvmemory.h"
#include "../mvnetwork.h"
#include "../mvscreen.h"
#include "../mvsound.h"

namespace Morva {

LibraryStateRecord LibraryState;

namespace {

// Width and height must match exactly; accept32 loosens only the colour depth. An empty mode list
// never matches.
bool ModeMatches(const DisplayRecord &display, int width, int height, int bits, bool accept32) {
    for (int i = 0; i < display.ModeCount; i++) {
        const DisplayMode &mode = display.Modes[i];
        if (mode.Width == width && mode.Height == height && (mode.ColorBits == bits || (accept32 && mode.ColorBits == 32)))
            return true;
    }
    return false;
}

// Full-screen only: the requested mode must exist on the display; the default 640 x 480 x 16
// falls back to 32 bits (or, with the display fallback flag, accepts a 32-bit mode).
void CheckDisplayMode() {
    bool accept32 = false;
    for (;;) {
        const int width = ScreenSettings.Width != 0 ? ScreenSettings.Width : 640;
        const int height = ScreenSettings.Height != 0 ? ScreenSettings.Height : 480;
        const int bits = ScreenSettings.ColorBits != 0 ? ScreenSettings.ColorBits : 16;
        LogFormat(L"設定されている画面設定 %dx%d %dbit color", width, height, bits);
        if (DisplayListSetup() < 0) return;
        const DisplayRecord *display = SelectedDisplay();
        if (display == nullptr) return;
        if (ModeMatches(*display, width, height, bits, accept32)) return;
        LogFormat(L"対応している画面モードなし");
        // Any request other than 640 x 480 x 16 stops here with just the log line, and the start
        // goes on. This also ends the loop after the 32-bit fallback: once ScreenSetMode has
        // stored 32, the next turn has bits = 32 and cannot retry again.
        if (width != 640 || height != 480 || bits != 16) return;
        if (ScreenSettings.DisplayFallback) {
            if (accept32) return;
            accept32 = true;
        } else {
            ScreenSetMode(640, 480, 32, ScreenSettings.RefreshRate);
        }
    }
}

int DesktopColorBits() {
    OsApiTable &os = Os();
    HDC dc = os.GetDC(nullptr);
    // Depth is bits per pixel times planes, so 32 bits in 1 plane give 32. The null window stands
    // for the whole screen.
    const int bits = os.GetDeviceCaps(dc, BITSPIXEL) * os.GetDeviceCaps(dc, PLANES);
    os.ReleaseDC(nullptr, dc);
    return bits;
}

// Full-screen: make the library's window the foreground, top-most window.
void BringFullScreenWindowToFront() {
    OsApiTable &os = Os();
    HWND foreground = os.GetForegroundWindow();
    const DWORD foregroundThread = os.GetWindowThreadProcessId(foreground, nullptr);
    const DWORD thisThread = os.GetCurrentThreadId();
    os.AttachThreadInput(thisThread, foregroundThread, TRUE);
    DWORD savedTimeout = 0;
    os.SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &savedTimeout, 0);
    os.SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    os.SetForegroundWindow(WindowState.MainWindow);
    os.SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void *>(static_cast<uintptr_t>(savedTimeout)), 0);
    os.AttachThreadInput(thisThread, foregroundThread, FALSE);
    os.SetWindowPos(WindowState.MainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

// Ends every subsystem in the end order. Each end step checks its own guard, so the same order
// serves a full run and a start-up that stopped at any stage.
void EndSubsystems() {
    BindOsApiTable();
    LibraryState.LibraryEnding = 1;

    DeleteAllSoftImageHandles();
    EndScreenLog();
    EndNetwork();
    EndLive2D();
    GraphicsShutdown();
    EndBaseImage();
    EndSoftImageHandleType();
    DisplayListRelease();
    EndInput();
    EndTextServices();
    TerminateSoundSystem();
    ReleaseAudioCompressionManager();
    EndWindow();
    if (LibraryState.ComInitialized) {
        Os().CoUninitialize();
        LogText(L"ＣＯＭを終了... 完了\n");
        LibraryState.ComInitialized = 0;
    }
    LibraryState.LibraryInitialized = 0;

    if (!LibraryState.NoWindowFlag) {
        while (ProcessWindowMessages() == 0 && !LibraryState.WindowClosed && !LibraryState.QuitRequested) {
        }
        UnregisterMainWindowClass();
        DestroyLeftoverMainWindows();
    }

    FileOps.SetCurrentDir(LibraryState.SavedCurrentDirectory);
    EndArchives();
    EndMemory();
    ReleaseOsApiTable();
}

bool StageForcedToFail(int stage) { return LibraryState.StartupFailStage == stage; }

// A start-up that stopped part way: everything started so far is ended in the end order (the
// library never counted as initialised, so EndLibrary itself would do nothing).
int InitializationFailed() {
    EndSubsystems();
    LogIndentDown();
    LogFormat(L"Morvaの初期化処理失敗");
    LibraryState.LibraryInitializing = 0;
    return -1;
}

} // namespace

int IsLibraryInitialized() { return LibraryState.LibraryInitialized; }

int InitializeLibrary() {
    if (LibraryState.LibraryInitialized == 1) return 0;
    LogFormat(L"Morvaの初期化処理開始");
    LogIndentUp();

    BindOsApiTable();
    LibraryState.LibraryInitializing = 1;
    LibraryState.WindowClosed = 0;
    LibraryState.QuitRequested = 0;

    InitializeCharCodeFormats();
    InitializeArchives();
    InstallFileSystemOps();
    FileOps.GetCurrentDirBounded(LibraryState.SavedCurrentDirectory, sizeof(LibraryState.SavedCurrentDirectory));
    CreateLogFile();

    // Before the display list and any window: sizes are real pixels from here on. A program's own
    // window (user-window mode) was made under the program's own choice, which stays.
    if (!LibraryState.UserWindowFlag) DeclareDpiAwareness();
    if (LibraryState.WindowModeFlag == 0) CheckDisplayMode();

    if (!LibraryState.NoWindowFlag && ((DesktopColorBits() == 24 && LibraryState.WindowModeFlag == 1) || ScreenSettings.ColorBits == 24)) {
        LogText(L"Morvaは２４ビットカラーモードに対応していません\n");
        LogIndentDown();
        LogErrorFormat(SystemErrorStart, L"Morvaの初期化処理失敗");
        LibraryState.LibraryInitializing = 0;
        return -1;
    }

    LARGE_INTEGER frequency = {};
    Os().QueryPerformanceFrequency(&frequency);
    LibraryState.PerformanceFrequency = frequency.QuadPart;
    LibraryState.HighResTimerAvailable = LibraryState.PerformanceFrequency != 0;

    LogSystemInformation();
    InstallDefaultGraphicsRestore();

    if (!LibraryState.ComInitialized) {
        LogText(L"ＣＯＭの初期化... ");
        if (SUCCEEDED(Os().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
            LogText(L"成功\n");
            LibraryState.ComInitialized = 1;
        } else {
            LogText(L"失敗\n");
        }
    }

    if (StartSystemAndWindow() == -1 || StageForcedToFail(StartupStage_Window)) return InitializationFailed();
    if (!LibraryState.NoInputFlag && InitializeInput() == -1) return InitializationFailed();
    if (StageForcedToFail(StartupStage_Input)) return InitializationFailed();
    if (!LibraryState.NoSoundFlag) {
        BindAudioCompressionManager();
        InitializeSoundSystem();   // the library runs on without sound when it fails
    }
    if (StageForcedToFail(StartupStage_Sound)) return InitializationFailed();
    if (!LibraryState.NoGraphicsFlag) {
        InitializeImageTables();
        RegisterSoftImageHandleType();
        if (GraphicsStartup() < 0) return InitializationFailed();
    }
    if (StageForcedToFail(StartupStage_Graphics)) return InitializationFailed();
    InitializeTextInput();
    if (StageForcedToFail(StartupStage_TextInput)) return InitializationFailed();

    LibraryState.LibraryInitialized = 1;

    if (LibraryState.WindowModeFlag == 0 && !LibraryState.UserWindowFlag && WindowState.MainWindow != nullptr) BringFullScreenWindowToFront();
    StartScreenLog();
    ScreenSetTarget(-2);
    ScreenSetTarget(-4);
    if (StageForcedToFail(StartupStage_Screen)) return InitializationFailed();

    // A start that failed (no Core library) is tried again by the next start-up.
    if (!LibraryState.NoGraphicsFlag) StartLive2D();
    if (StageForcedToFail(StartupStage_Live2D)) return InitializationFailed();

    LibraryState.LibraryInitializing = 0;
    LogIndentDown();
    LogFormat(L"Morvaの初期化処理終了");
    return 0;
}

int EndLibrary() {
    if (LibraryState.LibraryInitialized == 0) return 0;
    EndSubsystems();
    return 0;
}

int ChangeWindowMode(int flag) {
    LogText(L"ChangeWindowMode実行 \n");
    if (flag == LibraryState.WindowModeFlag) return 0;
    LibraryState.WindowModeChosen = 1;
    LibraryState.WindowModeFlag = flag;
    WindowNeedsNoWait = 0;
    if (flag) {
        LogText(L"ウインドウモードフラグが立てられました\n");
    } else {
        LogText(L"ウインドウモードフラグが倒されました\n");
    }
    ApplyMenuForWindowMode();
    if (WindowState.MainWindow == nullptr || LibraryState.UserWindowFlag) return 0;
    return ChangeWindowModeOfLiveWindow();
}

void FatalError(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

void FatalErrorV(const wchar_t *format, va_list args) {
    wchar_t message[1024 + 2];
    int n = FormatLogText(message, 1024, format, args);
    if (n < 0) n = 0;
    message[n] = L'\n';
    message[n + 1] = 0;
    LogText(message);
    EndLibrary();
    BindOsApiTable();
    DestroyApiLock();
    Os().ExitProcess(static_cast<UINT>(-1));
    for (;;) {
    }
}

} // namespace Morva
