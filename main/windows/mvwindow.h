// The main window, its modes, the message pump and the window procedure: the window state and
// the internal entry points shared by the window, pump, input and IME sources.
#ifndef MVWINDOW_H
#define MVWINDOW_H

#include "mvwin.h"
#include "../mvwindowhooks.h"
#include "../mvscreen.h"

namespace Morva {

constexpr int ActivationQueueSize = 512;
constexpr int MaxDroppedFiles = 1000;
constexpr int MaxExtraWindows = 16;
constexpr int MaxSelectedMenuIds = 64;
constexpr int ToolbarFirstButtonId = 1280;
constexpr int MaxToolbarButtons = 256;

// A routine the program may give to see messages first; it sets *handled to keep the library out.
typedef LRESULT (*WindowMessageHook)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int *handled);

// Cursor choice of the program: default shows it in window mode and hides it in full screen.
enum MouseDisplayChoice { MouseDisplayDefault = 0, MouseDisplayShow = 1, MouseDisplayHide = 2 };

// Settings a program may make before InitializeLibrary; they survive the reset of the window state.
struct WindowSettings {
    wchar_t WindowText[256];
    int WindowTextSet;
    wchar_t ClassName[256];
    int StyleMode;                 // 0..11
    int IconId;
    HICON IconHandle;
    HMENU MenuHandle;
    int MenuInUse;
    int MenuAlwaysShown;
    HWND UserWindow;
    HWND UserChildWindow;
    int MaximizeBoxSwitch;         // adds the maximise box, which then toggles the window mode
    int ResizableSwitch;
    int LayeredSwitch;
    int LayeredSwitch2;
    int StartHidden;
    int StartMinimized;
    int PositionSet, PositionX, PositionY;
    int SizeSet, SizeWidth, SizeHeight;
    int KeepClientSize;
    double ExtendRateX, ExtendRateY;                 // 0 or less counts as 1.0
    int MinWidth, MinHeight, MaxWidth, MaxHeight;    // 0: not set
    int NoActivate;
    int ZOrderMode;                // index into the insert-after values 0, 1, 0, -1
    int DoubleStartAllowed;
    int AlwaysRun;
    int ClipCursorToWindow;
    int MouseDisplay;              // MouseDisplayChoice
    int NoQuitOnDestroy;
    int ProgramHandlesClose;
    int AltMenuDisabled;           // the Alt key does not open the system menu
    int SystemKeyHook;
    int BackgroundColorSet;
    COLORREF BackgroundColor;
    HWND DialogWindow;
    HWND ExtraWindows[MaxExtraWindows];
    int ExtraWindowCount;
    HACCEL AcceleratorTable;
    WindowMessageHook MessageHook;
    void (*ModeChangeCallback)(void *data);
    void *ModeChangeData;
    void (*ActivationCallback)(int active, void *data);
    void *ActivationData;
    void (*ShutdownCallback)(void *data);
    void *ShutdownData;
    wchar_t ShutdownReason[256];
};

// The last key-down or character taken, for dropping a second delivery of it.
struct DuplicateFilter {
    WPARAM Last;
    DWORD LastTime;
    int Valid;                     // 0 after a key was released: the next one is new
};

struct ActivationChange {
    WPARAM Code;
    HWND Window;
    int FromApplication;
    int NoRepaint;
};

// Everything the window keeps; zeroed by StartSystemAndWindow apart from Settings.
struct WindowStateRecord {
    WindowSettings Settings;

    // Derived at creation and kept up to date by the window procedure.
    HWND MainWindow;               // the library's window, or the program's in user-window mode
    HINSTANCE ModuleInstance;
    DWORD MainThreadId;            // the thread that started the library; the pump compares it
    RECT ClientRect;               // client area in screen coordinates
    int FrameLeft, FrameTop, FrameRight, FrameBottom;   // window rectangle minus client rectangle
    RECT WindowRect;
    RECT RestoreWindowRect, RestoreClientRect;
    int RestoreRectsKept;
    int WindowActive;
    int MenuShown;
    int CursorShown;
    int Creating;
    int ModeChanging;
    UINT TimerPeriod;              // the multimedia timer period begun at start-up
    int ScreenSaverWasActive;
    double TotalMemoryMB, FreeMemoryMB;
    WNDPROC UserWindowProc;
    HRGN WindowRegion;
    HWND Toolbar;
    HBITMAP ToolbarBitmap;
    int ToolbarHeight;
    int ToolbarButtonCount;
    unsigned char ToolbarClicked[MaxToolbarButtons];

    // Message pump and window procedure.
    int InMessagePump;
    int PumpReentryGuard;
    int WindowMinimized;
    int CloseRequested;
    int WindowDestroyed;
    int MovingOrMenu;
    int Painting;
    int InactiveSince;
    int InactiveMarked;
    int RepaintPending;
    int LastRepaintTime;
    int ModeToggleRequested;
    ActivationChange ActivationQueue[ActivationQueueSize];
    int ActivationHead, ActivationTail, ActivationCount;
    int WheelDelta, HWheelDelta;
    wchar_t *DroppedFiles[MaxDroppedFiles];
    int DroppedFileCount;
    int FullScreenCursorCount;     // 0..5
    int SelectedMenuIds[MaxSelectedMenuIds];
    int SelectedMenuIdCount;
    WPARAM LastSystemChar;
    int ClipCursorActive;
    // The message being dispatched by the pump (the duplicate rule uses when a key happened,
    // not when it is handled).
    MSG DispatchMessage;
    int DispatchValid;
    DuplicateFilter KeyDownFilter, CharFilter;
    HMODULE MessageHookLibrary;
    int MessageHookData;           // handed to the hook library, which keeps its address
    HHOOK KeyboardHook;
    wchar_t HookLibraryPath[MAX_PATH];
};
extern WindowStateRecord WindowState;

// The system and window start-up of InitializeLibrary (with the loader threads) and the window's
// end; the end's last steps (the class, windows of the class that survived).
int StartSystemAndWindow();
int EndWindow();
void UnregisterMainWindowClass();
void DestroyLeftoverMainWindows();
// ChangeWindowMode's work: the library's menu for the current mode, the live window's style and screen.
void ApplyMenuForWindowMode();
int ChangeWindowModeOfLiveWindow();

// System part of the start-up (mvsystemstartwin.cpp).
HMODULE LoadSystemLibrary(const wchar_t *name);
void *FindSystemFunction(HMODULE module, const char *name);
void FreeSystemLibrary(HMODULE module);
void LogMemoryReport();
void CheckTimers();
void EndTimerPeriod();
void SwitchScreenSaverOff();
void RestoreScreenSaver();

// Main window: size, style and position.
void GetWindowClientSize(int *width, int *height);
int ApplyWindowStyle(int centreOnDisplay);
int FitWindowToClientSize();
// Full screen: the window covers the chosen display as it is now (top-most, at its mode's size).
void FitFullScreenWindow();
int UpdateCursorVisibility(int mode);
// Whether the cursor is to be shown: the program's choice (by default shown in window mode only),
// an open menu, and in window mode a cursor outside the client area.
bool CursorWanted(bool outsideClient);
// Whether a desktop position lies outside the client area below the toolbar.
bool OutsideClientArea(int x, int y);
// Shows or hides the cursor as CursorWanted says, for a cursor outside the client area or not,
// or for where the cursor is now.
void ApplyCursorVisibility(bool outsideClient);
void ApplyCursorVisibilityAtCursor();
HWND GetMainWindowForInput();
// The display the window is centred on and full screen covers (null when none is known).
const DisplayRecord *WindowDisplay();
void WindowStyles(DWORD *style, DWORD *exStyle);
double EffectiveExtendRate(double rate);
// Posts the close message to the main window once.
void RequestWindowClose();
// Stores the main window's client area in screen coordinates in WindowState.ClientRect.
void StoreClientRect();

// Message pump and window procedure. An activation change comes from the window (WM_ACTIVATE) or
// from the application losing the focus (WM_ACTIVATEAPP); a deactivation draws the pause image
// unless told not to (moving the window, an open menu).
constexpr int ActivationFromWindow = 0, ActivationFromApplication = 1;
constexpr int ActivationRepaints = 0, ActivationNoRepaint = 1;
int WaitWhileInactive();
extern int WindowNeedsNoWait;   // cleared wherever WindowActive, WindowMinimized, the window mode or AlwaysRun change (main/mvgraph.h)
int QueueActivation(WPARAM code, HWND window, int fromApplication, int noRepaint);
int HandleActivation(WPARAM code, int fromApplication, int noRepaint);
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FreeDroppedFiles();

// Sizing with a fixed aspect ratio (pure arithmetic, shared with tests).
struct SizingLimits {
    int ScreenWidth, ScreenHeight;
    int MinWidth, MinHeight;       // 0: 16 x 16
    int MaxWidth, MaxHeight;       // 0: none
    int FixedSize;                 // the client size may not take the screen's proportion
};
// edge: WMSZ_* value; old size: the client size before the drag; width, height: the dragged
// client size, changed in place to the allowed one.
void ProportionalSizing(int edge, const SizingLimits &limits, int oldWidth, int oldHeight, int *width, int *height);

// Private window messages.
constexpr UINT PrivateF10Message = 0x046F;
constexpr UINT PrivateSecondInputMessage = 0x0470;
constexpr UINT PrivateSocketMessage = 0x0505;

} // namespace Morva

#endif
