// The main window: start-up and end, the window class, the styles of the two window modes,
// size and position, the cursor and switching the mode of a live window.
#include "mvwindow.h"
#include "mvinput.h"
#include "mvime.h"
#include "../mvasyncload.h"
#include "../mvclock.h"
#include "../mvfile.h"
#include "../mvinputstring.h"

namespace Morva {

// StartSystemAndWindow clears everything in it except Settings, so settings made before the start
// take effect, while run-time state does not carry over from an earlier run.
WindowStateRecord WindowState;

namespace {

const wchar_t DefaultClassName[] = L"D123987X";
const wchar_t DefaultWindowText[] = L"Morva";

// Window-mode style, extended style and show command by StyleMode.
struct WindowModeStyle {
    DWORD Style;
    DWORD ExStyle;
    int ShowCommand;
};
constexpr DWORD Captioned = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD Minimizable = Captioned | WS_MINIMIZEBOX;
constexpr DWORD Maximizable = Minimizable | WS_MAXIMIZEBOX;
constexpr WindowModeStyle WindowModeStyles[12] = {
    {Minimizable, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, 0, SW_SHOW},
    {Minimizable, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW, SW_SHOW},
    {Captioned, WS_EX_WINDOWEDGE, SW_SHOW},
    {Minimizable, WS_EX_WINDOWEDGE, SW_SHOW},
    {Maximizable, WS_EX_WINDOWEDGE, SW_SHOW},
    {Maximizable | WS_MAXIMIZE, WS_EX_WINDOWEDGE, SW_SHOWMAXIMIZED},
    {Minimizable, WS_EX_WINDOWEDGE, SW_SHOW},
    {Maximizable, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION, WS_EX_WINDOWEDGE, SW_SHOW},
};
// The documented numbers of the first style and of the maximised one.
static_assert(Minimizable == 0x80CA0000 && (Maximizable | WS_MAXIMIZE) == 0x81CB0000, "window-mode styles");
constexpr DWORD FullScreenStyle = WS_POPUP;
constexpr DWORD FullScreenExStyle = WS_EX_TOPMOST;

// Insert-after windows of the z-order modes.
const HWND ZOrderValues[4] = {HWND_TOP, HWND_BOTTOM, HWND_TOP, HWND_TOPMOST};

// A mode outside 0 to 11 falls back to 0, so the tables of 12 entries are not read past their
// ends.
int StyleIndex() {
    const int mode = WindowState.Settings.StyleMode;
    return mode >= 0 && mode < 12 ? mode : 0;
}

bool OwnWindow() { return !LibraryState.UserWindowFlag; }

int Round(double value) { return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5); }

// destChars counts the terminator and must be at least 1, since the terminator is written in every
// case. A longer text is cut: with 256, at most 255 characters are kept.
void CopyText(wchar_t *dest, size_t destChars, const wchar_t *src) {
    size_t n = 0;
    for (; n + 1 < destChars && src[n] != 0; n++) dest[n] = src[n];
    dest[n] = 0;
}

// The client size of window mode before the toolbar: explicit, else the screen size times the
// extend rates.
void WantedClientSize(int *width, int *height, bool windowMode) {
    const WindowSettings &settings = WindowState.Settings;
    int screenWidth, screenHeight;
    GetScreenSize(&screenWidth, &screenHeight);
    if (windowMode) {
        *width = Round(screenWidth * EffectiveExtendRate(settings.ExtendRateX));
        *height = Round(screenHeight * EffectiveExtendRate(settings.ExtendRateY));
    } else {
        *width = screenWidth;
        *height = screenHeight;
    }
    if (settings.SizeSet) {
        *width = settings.SizeWidth;
        *height = settings.SizeHeight;
    }
}

// Adjusts the client rectangle (0, 0, width, height) for the styles and keeps the frame offsets.
RECT AdjustedRect(int width, int height, DWORD style, DWORD exStyle) {
    RECT rect = {0, 0, width, height};
    OsApiTable &os = Os();
    // The frame is as wide as the window's own monitor draws it (its DPI may not be the system's).
    const UINT dpi = WindowState.MainWindow != nullptr && os.GetDpiForWindow != nullptr ? os.GetDpiForWindow(WindowState.MainWindow) : 0;
    if (dpi != 0 && os.AdjustWindowRectExForDpi != nullptr)
        os.AdjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
    else
        os.AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    WindowState.FrameLeft = rect.left;
    WindowState.FrameTop = rect.top;
    WindowState.FrameRight = rect.right - width;
    WindowState.FrameBottom = rect.bottom - height;
    return rect;
}

// The window's top-left corner that centres a window of this size on the display.
POINT CentredPosition(int windowWidth, int windowHeight) {
    POINT at = {0, 0};
    const DisplayRecord *display = WindowDisplay();
    if (display != nullptr) {
        // On a display that starts at 1920 and is 1920 wide, an 800 wide window goes to 1920 +
        // 1120 / 2 = 2480. A window larger than the display gets a negative offset and sticks out
        // evenly on both sides.
        at.x = display->Left + (display->Width - windowWidth) / 2;
        at.y = display->Top + (display->Height - windowHeight) / 2;
    }
    return at;
}

// The system's display counter is brought to exactly 0 (shown) or -1 (hidden): each call moves
// it, so repeating a choice must not push it further away.
void SetCursorShown(bool shown) {
    OsApiTable &os = Os();
    if (shown) {
        // ShowCursor returns the counter after the change, and the loops steer by it. From 0 the
        // first call gives 1 and the second loop takes it back to 0; from -3 the first loop climbs
        // to 0.
        int count = os.ShowCursor(TRUE);
        while (count < 0) count = os.ShowCursor(TRUE);
        while (count > 0) count = os.ShowCursor(FALSE);
    } else {
        int count = os.ShowCursor(FALSE);
        while (count >= 0) count = os.ShowCursor(FALSE);
        while (count < -1) count = os.ShowCursor(TRUE);
    }
    WindowState.CursorShown = shown ? 1 : 0;
}

void RemoveToolbar() {
    OsApiTable &os = Os();
    if (WindowState.Toolbar == nullptr) return;
    for (int i = WindowState.ToolbarButtonCount - 1; i >= 0; i--) os.SendMessageW(WindowState.Toolbar, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
    os.DestroyWindow(WindowState.Toolbar);
    WindowState.Toolbar = nullptr;
    WindowState.ToolbarButtonCount = 0;
    WindowState.ToolbarHeight = 0;
    if (WindowState.ToolbarBitmap != nullptr) os.DeleteObject(WindowState.ToolbarBitmap);
    WindowState.ToolbarBitmap = nullptr;
    if (WindowState.MainWindow != nullptr && LibraryState.WindowModeFlag) FitWindowToClientSize();
}

// Checks for another window of the class. -1 when start-up has to stop.
int CheckSecondInstance() {
    LogText(L"ソフトの二重起動検査... ");
    if (Os().FindWindowW(WindowState.Settings.ClassName, nullptr) != nullptr) {
        if (!WindowState.Settings.DoubleStartAllowed) {
            LogErrorFormat(SystemErrorSecondInstance, L"二重起動されています、ソフトを終了します");
            LibraryState.WindowClosed = 1;
            LibraryState.QuitRequested = 1;
            return -1;
        }
        LogFormat(L"二重起動されていますが続行します");
    } else {
        LogFormat(L"二重起動はされていませんでした");
    }
    return 0;
}

void RegisterMainWindowClass() {
    OsApiTable &os = Os();
    const WindowSettings &settings = WindowState.Settings;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_VREDRAW | CS_HREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = WindowState.ModuleInstance;
    windowClass.hIcon = settings.IconHandle;
    if (windowClass.hIcon == nullptr) {
        const wchar_t *icon = settings.IconId != 0 ? MAKEINTRESOURCEW(settings.IconId) : IDI_APPLICATION;
        windowClass.hIcon = os.LoadIconW(WindowState.ModuleInstance, icon);
        // A program without an icon of its own gets the system's application icon.
        if (windowClass.hIcon == nullptr) windowClass.hIcon = os.LoadIconW(nullptr, IDI_APPLICATION);
    }
    windowClass.hCursor = os.LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(os.GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = settings.ClassName;
    LogText(L"ウインドウクラスを登録します... ");
    if (os.RegisterClassExW(&windowClass) != 0) {
        LogFormat(L"登録に成功しました");
    } else {
        // No line of its own: when the class is missing the creation that follows fails and
        // reports it; a class left registered by an earlier run still serves.
        LogText(L"\n");
    }
}

HWND CreateMainWindow() {
    OsApiTable &os = Os();
    DWORD style, exStyle;
    WindowStyles(&style, &exStyle);
    WindowState.Creating = 1;
    HWND window;
    if (LibraryState.WindowModeFlag) {
        LogFormat(L"ウインドウモード起動用のウインドウを作成します");
        int width, height;
        GetWindowClientSize(&width, &height);
        const WindowSettings &settings = WindowState.Settings;
        if (settings.SizeSet) {
            width = settings.SizeWidth;
            height = settings.SizeHeight;
        } else {
            width = Round(width * EffectiveExtendRate(settings.ExtendRateX));
            height = Round(height * EffectiveExtendRate(settings.ExtendRateY));
        }
        const RECT rect = AdjustedRect(width, height, style, exStyle);
        const int windowWidth = rect.right - rect.left, windowHeight = rect.bottom - rect.top;
        POINT at;
        if (settings.PositionSet) {
            at.x = settings.PositionX;
            at.y = settings.PositionY;
        } else {
            at = CentredPosition(windowWidth, windowHeight);
        }
        window = os.CreateWindowExW(exStyle, settings.ClassName, settings.WindowText, style, at.x, at.y, windowWidth,
                                    windowHeight, nullptr, settings.MenuInUse ? settings.MenuHandle : nullptr,
                                    WindowState.ModuleInstance, nullptr);
    } else {
        LogFormat(L"フルスクリーンモード用のウインドウを作成します");
        int width, height;
        GetScreenSize(&width, &height);
        const DisplayRecord *display = WindowDisplay();
        const int left = display != nullptr ? display->Left : 0, top = display != nullptr ? display->Top : 0;
        window = os.CreateWindowExW(FullScreenExStyle, WindowState.Settings.ClassName, WindowState.Settings.WindowText,
                                    FullScreenStyle, left, top, width, height, nullptr, nullptr, WindowState.ModuleInstance, nullptr);
    }
    WindowState.Creating = 0;
    return window;
}

void ShowMainWindow() {
    OsApiTable &os = Os();
    const WindowSettings &settings = WindowState.Settings;
    if (settings.StartHidden) {
        os.ShowWindow(WindowState.MainWindow, SW_HIDE);
    } else if (settings.StartMinimized) {
        os.ShowWindow(WindowState.MainWindow, SW_SHOWMINIMIZED);
        os.UpdateWindow(WindowState.MainWindow);
    } else {
        LogFormat(L"ウインドウを表示します");
        os.ShowWindow(WindowState.MainWindow, LibraryState.WindowModeFlag ? WindowModeStyles[StyleIndex()].ShowCommand : SW_SHOW);
        os.UpdateWindow(WindowState.MainWindow);
    }
    if (os.RegisterTouchWindow != nullptr) os.RegisterTouchWindow(WindowState.MainWindow, 0);
}

// Steps of the start-up that need a window (own or the program's). -1 when start-up fails.
int StartWindow() {
    OsApiTable &os = Os();
    WindowSettings &settings = WindowState.Settings;
    if (CheckSecondInstance() < 0) return -1;
    if (settings.MenuInUse) {
        WindowState.SelectedMenuIdCount = 0;
        WindowState.MenuShown = LibraryState.WindowModeFlag ? 1 : 0;
    }
    if (LibraryState.UserWindowFlag) {
        WindowState.MainWindow = settings.UserWindow;
        if (WindowState.MainWindow == nullptr) {
            LibraryState.WindowClosed = 1;
            LibraryState.QuitRequested = 1;
            LogErrorFormat(SystemErrorWindow, L"ウインドウの作成に失敗しました");
            return -1;
        }
        WindowState.UserWindowProc = reinterpret_cast<WNDPROC>(os.GetWindowLongPtrW != nullptr
                                                                    ? os.GetWindowLongPtrW(WindowState.MainWindow, GWLP_WNDPROC)
                                                                    : os.GetWindowLongW(WindowState.MainWindow, GWLP_WNDPROC));
        if (os.SetWindowLongPtrW != nullptr)
            os.SetWindowLongPtrW(WindowState.MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcedure));
        else
            os.SetWindowLongW(WindowState.MainWindow, GWLP_WNDPROC, static_cast<LONG>(reinterpret_cast<LONG_PTR>(WindowProcedure)));
        WindowState.WindowActive = 1;
        WindowNeedsNoWait = 0;
    } else {
        RegisterMainWindowClass();
        if (!settings.WindowTextSet) CopyText(settings.WindowText, 256, DefaultWindowText);
        WindowState.MainWindow = CreateMainWindow();
        if (WindowState.MainWindow == nullptr) {
            LibraryState.WindowClosed = 1;
            LibraryState.QuitRequested = 1;
            LogErrorFormat(SystemErrorWindow, L"ウインドウの作成に失敗しました");
            return -1;
        }
        LogFormat(L"ウインドウの作成に成功しました");
        ShowMainWindow();
        WindowState.CloseRequested = 0;
        WindowState.WindowDestroyed = 0;
        WindowState.WindowActive = 1;
        WindowNeedsNoWait = 0;
    }

    if (!LibraryState.WindowModeFlag) {
        LogFormat(L"カーソルを不可視にしました");
        SetCursorShown(false);
    }
    if (settings.StartMinimized || TextInputUsesIme()) {
        ImeEnableForWindow(1);
    } else {
        LogFormat(L"ＩＭＥを無効にしました");
        ImeEnableForWindow(0);
    }
    if (LibraryState.WindowModeFlag) StoreClientRect();
    UpdateCursorVisibility(-1);
    LibraryState.LibraryEnding = 0;
    if (OwnWindow() && !settings.StartHidden && !settings.StartMinimized) {
        os.BringWindowToTop(WindowState.MainWindow);
        FitWindowToClientSize();
    }
    return 0;
}

// A failed start is not followed by a window end (the library never counted as initialised):
// what the start changed in the system is undone here.
void AbandonStart() {
    OsApiTable &os = Os();
    RestoreScreenSaver();
    EndTimerPeriod();
    if (WindowState.MainWindow != nullptr && !LibraryState.UserWindowFlag) {
        os.DestroyWindow(WindowState.MainWindow);
        MSG msg;
        while (os.PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            os.TranslateMessage(&msg);
            os.DispatchMessageW(&msg);
        }
    }
    WindowState.MainWindow = nullptr;
    UnregisterMainWindowClass();
    EndAsyncLoad();
    EndFileAccess();
}

} // namespace

void StoreClientRect() {
    OsApiTable &os = Os();
    RECT client = {};
    os.GetClientRect(WindowState.MainWindow, &client);
    POINT origin = {0, 0};
    os.ClientToScreen(WindowState.MainWindow, &origin);
    WindowState.ClientRect.left = origin.x;
    WindowState.ClientRect.top = origin.y;
    WindowState.ClientRect.right = origin.x + (client.right - client.left);
    WindowState.ClientRect.bottom = origin.y + (client.bottom - client.top);
}

// Zero and negative rates count as no scaling.
double EffectiveExtendRate(double rate) { return rate > 0 ? rate : 1.0; }

// Null when the display list cannot be set up; callers then fall back to position (0, 0) or skip
// the check against the display.
const DisplayRecord *WindowDisplay() {
    if (DisplayListSetup() < 0) return nullptr;
    return SelectedDisplay();
}

void WindowStyles(DWORD *style, DWORD *exStyle) {
    const WindowSettings &settings = WindowState.Settings;
    if (!LibraryState.WindowModeFlag) {
        *style = FullScreenStyle;
        *exStyle = FullScreenExStyle;
        return;
    }
    *style = WindowModeStyles[StyleIndex()].Style;
    *exStyle = WindowModeStyles[StyleIndex()].ExStyle;
    if (LibraryState.WindowModeChosen) *style |= WS_VISIBLE;
    if (settings.MaximizeBoxSwitch) *style |= WS_MAXIMIZEBOX;
    if (settings.ResizableSwitch) *style |= WS_THICKFRAME;
    if (settings.LayeredSwitch || settings.LayeredSwitch2) *exStyle |= WS_EX_LAYERED;
}

void GetWindowClientSize(int *width, int *height) {
    if (LibraryState.WindowModeFlag) {
        if (ScreenIsDoubledSmall()) {
            *width = 640;
            *height = 480;
            return;
        }
        *width = ScreenSettings.Width > 0 ? ScreenSettings.Width : 640;
        *height = ScreenSettings.Height > 0 ? ScreenSettings.Height : 480;
        return;
    }
    GetScreenSize(width, height);
}

int StartSystemAndWindow() {
    // The settings survive the reset; everything else starts from zero.
    WindowSettings settings = WindowState.Settings;
    memset(&WindowState, 0, sizeof(WindowState));
    WindowNeedsNoWait = 0;
    WindowState.Settings = settings;

    OsApiTable &os = Os();
    WindowState.ModuleInstance = os.GetModuleHandleW(nullptr);
    WindowState.MainThreadId = os.GetCurrentThreadId();
    InitializeAsyncLoad(WindowState.MainThreadId);
    InitializeFileAccess();

    if (WindowState.Settings.ClassName[0] == 0)
        CopyText(WindowState.Settings.ClassName, 256,
                 WindowState.Settings.WindowTextSet ? WindowState.Settings.WindowText : DefaultClassName);

    LogMemoryReport();
    CheckTimers();
    StartFrameClock();   // the first start-up is the clock's origin
    SwitchScreenSaverOff();

    if (!LibraryState.NoWindowFlag && StartWindow() < 0) {
        AbandonStart();
        return -1;
    }

    if (StartAsyncLoadThreads(SystemInfo.LogicalProcessorCount) < 0) {
        LogErrorFormat(SystemErrorLoaderThreads, L"非同期読み込み処理を行うスレッドの立ち上げに失敗しました");
        LibraryState.WindowClosed = 1;
        LibraryState.QuitRequested = 1;
        AbandonStart();
        return -1;
    }
    return 0;
}

int EndWindow() {
    OsApiTable &os = Os();
    if (WindowState.MainWindow == nullptr && !LibraryState.NoWindowFlag) {
        // No window was made: only the threads and the timer period are left to release.
        EndAsyncLoad();
        EndFileAccess();
        EndTimerPeriod();
        return 0;
    }
    RestoreScreenSaver();
    if (LibraryState.NoWindowFlag) {
        LibraryState.WindowClosed = 1;
        LibraryState.QuitRequested = 1;
    } else {
        ImeEnableForWindow(1);
        SetCursorShown(true);
        if (WindowState.KeyboardHook != nullptr) os.UnhookWindowsHookEx(WindowState.KeyboardHook);
        WindowState.KeyboardHook = nullptr;
        FreeSystemLibrary(WindowState.MessageHookLibrary);
        WindowState.MessageHookLibrary = nullptr;
        if (WindowState.HookLibraryPath[0] != 0) os.DeleteFileW(WindowState.HookLibraryPath);
        WindowState.HookLibraryPath[0] = 0;
        if (WindowState.WindowRegion != nullptr) {
            os.SetWindowRgn(WindowState.MainWindow, nullptr, FALSE);
            WindowState.WindowRegion = nullptr;
        }
        if (WindowState.Settings.MenuHandle != nullptr) {
            if (!LibraryState.UserWindowFlag) os.SetMenu(WindowState.MainWindow, nullptr);
            os.DestroyMenu(WindowState.Settings.MenuHandle);
            WindowState.Settings.MenuHandle = nullptr;
            WindowState.Settings.MenuInUse = 0;
        }
        RemoveToolbar();

        if (LibraryState.UserWindowFlag) {
            if (WindowState.UserWindowProc != nullptr) {
                if (os.SetWindowLongPtrW != nullptr)
                    os.SetWindowLongPtrW(WindowState.MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowState.UserWindowProc));
                else
                    os.SetWindowLongW(WindowState.MainWindow, GWLP_WNDPROC,
                                      static_cast<LONG>(reinterpret_cast<LONG_PTR>(WindowState.UserWindowProc)));
            }
            LibraryState.WindowClosed = 1;
            LibraryState.QuitRequested = 1;
        } else {
            if (!WindowState.CloseRequested) RequestWindowClose();
            // A close message that never arrives (a full queue, a program that keeps the window)
            // must not hold the end: after 5 seconds the window is destroyed directly.
            const int start = LogClock();
            bool forced = false;
            while (ProcessWindowMessages() == 0 && !LibraryState.QuitRequested) {
                if (!forced && LogClock() - start > 5000) {
                    forced = true;
                    os.DestroyWindow(WindowState.MainWindow);
                }
            }
            UnregisterMainWindowClass();
        }

        DeleteAllTextInputs();
        FreeImeCandidates();
        FreeDroppedFiles();
        // A program's window (user-window mode) is not closed here: its clip ends with us.
        if (WindowState.ClipCursorActive) {
            os.ClipCursor(nullptr);
            WindowState.ClipCursorActive = 0;
        }
    }
    EndAsyncLoad();
    EndFileAccess();
    EndTimerPeriod();
    if (WindowState.ToolbarBitmap != nullptr) os.DeleteObject(WindowState.ToolbarBitmap);
    WindowState.ToolbarBitmap = nullptr;
    return 0;
}

void RequestWindowClose() {
    if (WindowState.CloseRequested || WindowState.MainWindow == nullptr) return;
    WindowState.CloseRequested = 1;
    Os().PostMessageW(WindowState.MainWindow, WM_CLOSE, 0, 0);
}

void UnregisterMainWindowClass() {
    if (LibraryState.UserWindowFlag || WindowState.Settings.ClassName[0] == 0) return;
    Os().UnregisterClassW(WindowState.Settings.ClassName, WindowState.ModuleInstance);
}

void DestroyLeftoverMainWindows() {
    OsApiTable &os = Os();
    if (!LibraryState.UserWindowFlag && WindowState.MainWindow != nullptr && WindowState.Settings.ClassName[0] != 0) {
        // Bounded: a window that cannot be destroyed from here does not hold the end for ever.
        for (int tries = 0; tries < 50; tries++) {
            HWND window = os.FindWindowW(WindowState.Settings.ClassName, nullptr);
            if (window == nullptr || window != WindowState.MainWindow) break;
            os.DestroyWindow(window);
            os.Sleep(100);
        }
    }
    WindowState.MainWindow = nullptr;
}

void ApplyMenuForWindowMode() {
    const WindowSettings &settings = WindowState.Settings;
    if (!settings.MenuInUse || settings.MenuHandle == nullptr || WindowState.MainWindow == nullptr || LibraryState.UserWindowFlag) return;
    Os().SetMenu(WindowState.MainWindow, LibraryState.WindowModeFlag ? settings.MenuHandle : nullptr);
    WindowState.MenuShown = LibraryState.WindowModeFlag ? 1 : 0;
}

int ChangeWindowModeOfLiveWindow() {
    WindowState.ModeChanging = 1;
    ApplyWindowStyle(1);
    const int result = ScreenChangeMode();
    WindowState.ModeChanging = 0;
    if (!LibraryState.WindowModeFlag) WindowState.FullScreenCursorCount = 0;
    return result;
}

int ApplyWindowStyle(int centreOnDisplay) {
    if (WindowState.MainWindow == nullptr || LibraryState.UserWindowFlag) return 0;
    OsApiTable &os = Os();
    const WindowSettings &settings = WindowState.Settings;
    RECT windowRect = {}, clientRect = {};
    os.GetWindowRect(WindowState.MainWindow, &windowRect);
    os.GetClientRect(WindowState.MainWindow, &clientRect);
    DWORD style, exStyle;
    WindowStyles(&style, &exStyle);
    const DisplayRecord *display = WindowDisplay();
    if (LibraryState.WindowModeFlag) {
        // The desktop gets its own mode back before the window is placed on it.
        DisplayRestoreMode();
        LogText(L"ウインドウスタイルをウインドウモード用に変更します... ");
        os.SetWindowLongW(WindowState.MainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        os.SetWindowLongW(WindowState.MainWindow, GWL_STYLE, static_cast<LONG>(style));
        int width, height;
        if (settings.SizeSet) {
            width = settings.SizeWidth;
            height = settings.SizeHeight;
        } else if (settings.KeepClientSize) {
            width = clientRect.right - clientRect.left;
            height = clientRect.bottom - clientRect.top - WindowState.ToolbarHeight;
        } else {
            WantedClientSize(&width, &height, true);
        }
        height += WindowState.ToolbarHeight;
        const RECT rect = AdjustedRect(width, height, style, exStyle);
        const int windowWidth = rect.right - rect.left, windowHeight = rect.bottom - rect.top;
        POINT at = {windowRect.left, windowRect.top};
        if (centreOnDisplay) at = CentredPosition(windowWidth, windowHeight);
        const int zMode = settings.ZOrderMode >= 0 && settings.ZOrderMode < 4 ? settings.ZOrderMode : 0;
        const UINT activate = settings.NoActivate ? SWP_NOACTIVATE : 0;
        const UINT flags = SWP_FRAMECHANGED | SWP_SHOWWINDOW | activate;
        if (zMode == 0) {
            os.SetWindowPos(WindowState.MainWindow, HWND_NOTOPMOST, at.x, at.y, windowWidth, windowHeight, flags);
            os.SetWindowPos(WindowState.MainWindow, nullptr, at.x, at.y, windowWidth, windowHeight, flags | SWP_NOZORDER);
        } else {
            os.SetWindowPos(WindowState.MainWindow, ZOrderValues[zMode], at.x, at.y, windowWidth,
                            windowHeight, flags);
        }
        // Keep the client area on the display.
        StoreClientRect();
        if (display != nullptr && (WindowState.ClientRect.left < display->Left || WindowState.ClientRect.top < display->Top)) {
            int x = at.x, y = at.y;
            if (WindowState.ClientRect.left < display->Left) x = display->Left;
            if (WindowState.ClientRect.top < display->Top) y = display->Top;
            os.SetWindowPos(WindowState.MainWindow, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | activate);
            StoreClientRect();
        }
    } else {
        LogText(L"ウインドウスタイルをフルスクリーンモード用に変更します... ");
        os.SetWindowLongW(WindowState.MainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        os.SetWindowLongW(WindowState.MainWindow, GWL_STYLE, static_cast<LONG>(style));
        os.ShowWindow(WindowState.MainWindow, SW_SHOW);
        os.UpdateWindow(WindowState.MainWindow);
        FitFullScreenWindow();
    }
    UpdateCursorVisibility(-1);
    LogText(L"完了\n");
    if (!settings.NoActivate) os.SetActiveWindow(WindowState.MainWindow);
    os.PostMessageW(WindowState.MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(WindowState.MainWindow), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return 0;
}

void FitFullScreenWindow() {
    if (WindowState.MainWindow == nullptr || LibraryState.UserWindowFlag) return;
    int left, top, width, height;
    DisplayCurrentRect(&left, &top, &width, &height);
    WindowState.ClientRect = RECT{left, top, left + width, top + height};
    WindowState.FrameLeft = WindowState.FrameTop = WindowState.FrameRight = WindowState.FrameBottom = 0;
    Os().SetWindowPos(WindowState.MainWindow, HWND_TOPMOST, left, top, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

int FitWindowToClientSize() {
    if (WindowState.MainWindow == nullptr || LibraryState.UserWindowFlag) return 0;
    OsApiTable &os = Os();
    const WindowSettings &settings = WindowState.Settings;
    int width, height;
    WantedClientSize(&width, &height, LibraryState.WindowModeFlag != 0);
    if (settings.MinWidth > 0 && width < settings.MinWidth) width = settings.MinWidth;
    if (settings.MinHeight > 0 && height < settings.MinHeight) height = settings.MinHeight;
    if (settings.MaxWidth > 0 && width > settings.MaxWidth) width = settings.MaxWidth;
    if (settings.MaxHeight > 0 && height > settings.MaxHeight) height = settings.MaxHeight;
    height += WindowState.ToolbarHeight;
    DWORD style = static_cast<DWORD>(os.GetWindowLongW(WindowState.MainWindow, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(os.GetWindowLongW(WindowState.MainWindow, GWL_EXSTYLE));
    const RECT rect = AdjustedRect(width, height, style, exStyle);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0, y = 0;
    if (settings.PositionSet && LibraryState.WindowModeFlag) {
        x = settings.PositionX;
        y = settings.PositionY;
    } else {
        flags |= SWP_NOMOVE;
    }
    os.SetWindowPos(WindowState.MainWindow, nullptr, x, y, rect.right - rect.left, rect.bottom - rect.top, flags);
    if (LibraryState.WindowModeFlag) StoreClientRect();
    return 0;
}

bool CursorWanted(bool outsideClient) {
    const WindowSettings &settings = WindowState.Settings;
    bool shown;
    if (settings.MouseDisplay == MouseDisplayDefault)
        shown = LibraryState.WindowModeFlag != 0;
    else
        shown = settings.MouseDisplay == MouseDisplayShow;
    // An open menu needs the cursor; so does a window-mode cursor over the frame or elsewhere.
    if (settings.MenuInUse && WindowState.MenuShown) shown = true;
    if (LibraryState.WindowModeFlag && outsideClient) shown = true;
    return shown;
}

// The right and bottom edges count as outside, and so does the toolbar strip. With the client top
// at 100 and a 30 high toolbar, y = 129 is outside and y = 130 inside. The answer is only as
// current as the last stored ClientRect.
bool OutsideClientArea(int x, int y) {
    const RECT &client = WindowState.ClientRect;
    return x < client.left || x >= client.right || y < client.top + WindowState.ToolbarHeight || y >= client.bottom;
}

// Acts only when the result differs from the last one applied, so frequent calls do not move the
// system's counter; UpdateCursorVisibility sets it every time.
void ApplyCursorVisibility(bool outsideClient) {
    const bool shown = CursorWanted(outsideClient);
    if (shown != (WindowState.CursorShown != 0)) SetCursorShown(shown);
}

void ApplyCursorVisibilityAtCursor() {
    POINT cursor = {};
    ApplyCursorVisibility(Os().GetCursorPos(&cursor) && OutsideClientArea(cursor.x, cursor.y));
}

int UpdateCursorVisibility(int mode) {
    WindowSettings &settings = WindowState.Settings;
    if (mode == 0) settings.MouseDisplay = MouseDisplayHide;
    if (mode == 1) settings.MouseDisplay = MouseDisplayShow;
    POINT cursor = {};
    SetCursorShown(CursorWanted(WindowState.MainWindow != nullptr && Os().GetCursorPos(&cursor) && OutsideClientArea(cursor.x, cursor.y)));
    if (WindowState.MainWindow != nullptr)
        Os().PostMessageW(WindowState.MainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(WindowState.MainWindow), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return 0;
}

HWND GetMainWindowForInput() {
    return WindowState.Settings.UserChildWindow != nullptr ? WindowState.Settings.UserChildWindow : WindowState.MainWindow;
}

} // namespace Morva

// ---- Settings ----------------------------------------------------------------------------------
namespace Morva {

namespace {

// Keeps at most 255 characters plus the terminator, so dest must hold 256. A null text returns -1
// and leaves dest untouched.
int CopySetting(wchar_t *dest, const wchar_t *text) {
    if (text == nullptr) return -1;
    size_t n = 0;
    for (; n < 255 && text[n] != 0; n++) dest[n] = text[n];
    dest[n] = 0;
    return 0;
}

} // namespace

int SetMainWindowText(const wchar_t *text) {
    WindowSettings &settings = WindowState.Settings;
    if (CopySetting(settings.WindowText, text) < 0) return -1;
    settings.WindowTextSet = 1;
    if (WindowState.MainWindow != nullptr) Os().SetWindowTextW(WindowState.MainWindow, settings.WindowText);
    return 0;
}

int SetMainWindowClassName(const wchar_t *name) {
    if (WindowState.MainWindow != nullptr) return -1;
    return CopySetting(WindowState.Settings.ClassName, name);
}

int SetAlwaysRunFlag(int flag) {
    WindowState.Settings.AlwaysRun = flag ? 1 : 0;
    WindowNeedsNoWait = 0;
    return 0;
}

int SetWindowSizeExtendRate(double x, double y) {
    WindowState.Settings.ExtendRateX = x;
    WindowState.Settings.ExtendRateY = y;
    if (WindowState.MainWindow != nullptr && LibraryState.WindowModeFlag) FitWindowToClientSize();
    return 0;
}

int SetMaximizeBoxSwitch(int flag) {
    WindowState.Settings.MaximizeBoxSwitch = flag ? 1 : 0;
    if (WindowState.MainWindow != nullptr && LibraryState.WindowModeFlag) ApplyWindowStyle(0);
    return 0;
}

// Within this file only CheckSecondInstance reads the flag, during the start, so it has to be set
// before that.
int SetDoubleStartAllowed(int flag) {
    WindowState.Settings.DoubleStartAllowed = flag ? 1 : 0;
    return 0;
}

int GetWindowActiveFlag() { return WindowState.WindowActive && !WindowState.WindowMinimized ? 1 : 0; }

// total refers to the counter of the chosen axis, so clearing it resets that counter and leaves
// the other one as it was. The value returned is the one from before the clearing.
int GetMouseWheelDelta(int horizontal, int clear) {
    int &total = horizontal ? WindowState.HWheelDelta : WindowState.WheelDelta;
    const int value = total;
    if (clear) total = 0;
    return value;
}

} // namespace Morva
