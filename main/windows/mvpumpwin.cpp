// The message pump: draining the window's queue, holding the program while the window is
// inactive, activation changes, and the periodic work of the other subsystems.
#include "mvwindow.h"
#include "mvinput.h"
#include "mvime.h"
#include "../mvasyncload.h"
#include "../mvinputstring.h"
#include "../mvmemory.h"

namespace Morva {

namespace {

// Decides whether RunPasses may return to the program. A requested close and a queued activation
// count as well as an active window: both are dealt with after the passes, in
// ProcessWindowMessages or its caller, so a loop that waited for WindowActive alone could hold
// them up.
bool WindowMayGoOn() {
    const WindowStateRecord &state = WindowState;
    return (state.WindowActive && !state.WindowMinimized) || state.Settings.AlwaysRun || state.CloseRequested ||
           state.ActivationCount > 0;
}

// The high word of an activation code carries the minimised flag: an activation of a minimised
// window is none.
bool IsActivationCode(WPARAM code) { return code >= 1 && code <= 65535; }

// Unlike WindowMayGoOn this ignores a requested close and queued activations, so a pass may still
// sleep as inactive and then be the last one.
bool WindowHeldInactive() {
    return (!WindowState.WindowActive || WindowState.WindowMinimized) && !WindowState.Settings.AlwaysRun;
}

// Clips the cursor to the client area once it enters it, when the program asked for that.
void ClipCursorIfWanted() {
    WindowStateRecord &state = WindowState;
    if (!state.Settings.ClipCursorToWindow || !state.WindowActive || state.WindowMinimized || !LibraryState.WindowModeFlag ||
        state.ClipCursorActive || WindowState.MainWindow == nullptr)
        return;
    POINT cursor = {};
    OsApiTable &os = Os();
    if (!os.GetCursorPos(&cursor)) return;
    const RECT &client = state.ClientRect;
    if (cursor.x >= client.left && cursor.x < client.right && cursor.y >= client.top && cursor.y < client.bottom) {
        os.ClipCursor(&client);
        state.ClipCursorActive = 1;
    }
}

void DispatchOne(MSG &msg) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    if (state.Settings.AcceleratorTable != nullptr &&
        os.TranslateAcceleratorW(WindowState.MainWindow, state.Settings.AcceleratorTable, &msg))
        return;
    os.TranslateMessage(&msg);
    const int savedValid = state.DispatchValid;
    const MSG savedMessage = state.DispatchMessage;
    state.DispatchMessage = msg;
    state.DispatchValid = 1;
    os.DispatchMessageW(&msg);
    state.DispatchMessage = savedMessage;
    state.DispatchValid = savedValid;
}

// Takes one waiting message of a further window and dispatches it.
void PumpOneOf(HWND window) {
    // A null window must stop here: PeekMessageW takes null as "any window of this thread" and
    // would remove messages that belong to DispatchOne.
    if (window == nullptr) return;
    MSG msg;
    OsApiTable &os = Os();
    if (os.PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        os.TranslateMessage(&msg);
        os.DispatchMessageW(&msg);
    }
}

// Empties the queue. found: a message was taken; the result is false when the passes must end.
bool DrainMessages(bool *found) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    MSG msg;
    for (;;) {
        if (!os.PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
        // Thread messages are taken with the thread-only filter; window messages of any of this
        // thread's windows are taken too, so that none can block the queue.
        HWND filter = msg.hwnd == nullptr ? reinterpret_cast<HWND>(-1) : nullptr;
        if (!os.PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) break;
        *found = true;
        const WindowSettings &settings = state.Settings;
        if (!(settings.DialogWindow != nullptr && os.IsDialogMessageW(settings.DialogWindow, &msg))) {
            if (msg.message == WM_ACTIVATEAPP && LibraryState.WindowModeFlag) {
                state.WindowActive = LOWORD(msg.wParam) != 0;
                WindowNeedsNoWait = 0;
                if (LibraryState.WindowClosed) return false;
            }
            if (msg.message == WM_QUIT) {
                LibraryState.WindowClosed = 1;
                LibraryState.QuitRequested = 1;
            }
            DispatchOne(msg);
        }
        PumpOneOf(settings.DialogWindow);
        for (int i = 0; i < settings.ExtraWindowCount && i < MaxExtraWindows; i++) PumpOneOf(settings.ExtraWindows[i]);
    }
    return true;
}

void RunPasses(bool mainThread) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    int passes = 0;
    for (;;) {
        if (WindowHeldInactive()) {
            if (!state.InactiveMarked) {
                state.InactiveSince = LogClock();
                state.InactiveMarked = 1;
            }
            os.Sleep(1);
            const int now = LogClock();
            if (state.RepaintPending && now - state.LastRepaintTime > 64) {
                if (!ScreenDrawPauseImage()) ScreenPresentAgain();
                state.LastRepaintTime = now;
                state.RepaintPending = 0;
            }
        } else {
            state.InactiveMarked = 0;
        }
        bool found = false;
        if (!DrainMessages(&found)) break;
        if (WindowHeldInactive()) {
            StampMemoryTime();
            NetworkPeriodicWork();
            SoundPeriodicWork(SystemInfo.LogicalProcessorCount <= 1);
            GraphicsPeriodicWork();
            ProcessMainThreadCalls();
            os.Sleep(24);
        }
        passes++;
        if (LibraryState.WindowClosed || !mainThread || (LibraryState.LibraryEnding != 0 && passes >= 10)) break;
        if (WindowMayGoOn() && !found) break;
    }
}

// Full screen with a menu: the menu bar appears while the cursor is in the top 60 pixels.
void ShowMenuByCursor() {
    WindowStateRecord &state = WindowState;
    if (LibraryState.WindowModeFlag || !state.Settings.MenuInUse || state.Settings.MenuHandle == nullptr) return;
    POINT cursor = {};
    if (!Os().GetCursorPos(&cursor)) return;
    int x = cursor.x, y = cursor.y;
    ConvertToScreenPosition(&x, &y);
    const int wanted = y < 60 ? 1 : 0;
    if (wanted != state.MenuShown) {
        Os().SetMenu(WindowState.MainWindow, wanted ? state.Settings.MenuHandle : nullptr);
        state.MenuShown = wanted;
        UpdateCursorVisibility(-1);
    }
}

// Once a close was requested only deactivations are handled: the window is going, but what a
// deactivation releases (the cursor clip, paused devices, the system-key hook) must not outlive it.
void HandleQueuedActivations() {
    WindowStateRecord &state = WindowState;
    while (state.ActivationCount > 0) {
        // The entry is copied and removed before it is handled, because the activation callback
        // may queue further changes. Those land behind it and the loop picks them up too.
        const ActivationChange change = state.ActivationQueue[state.ActivationHead];
        state.ActivationHead = (state.ActivationHead + 1) % ActivationQueueSize;
        state.ActivationCount--;
        if (!state.CloseRequested || !IsActivationCode(change.Code))
            HandleActivation(change.Code, change.FromApplication, change.NoRepaint);
    }
}

// The system-key hook library is told about activation changes.
void NotifyMessageHook(int active) {
    WindowStateRecord &state = WindowState;
    if (!state.Settings.SystemKeyHook || state.HookLibraryPath[0] == 0) return;
    typedef int(WINAPI * SetHookFn)(HWND, void *, int);
    if (active) {
        if (state.MessageHookLibrary == nullptr) state.MessageHookLibrary = LoadSystemLibrary(state.HookLibraryPath);
        SetHookFn set = reinterpret_cast<SetHookFn>(FindSystemFunction(state.MessageHookLibrary, "SetMSGHookDll"));
        if (set != nullptr) set(WindowState.MainWindow, &state.MessageHookData, 1);
    } else if (state.MessageHookLibrary != nullptr) {
        SetHookFn set = reinterpret_cast<SetHookFn>(FindSystemFunction(state.MessageHookLibrary, "SetMSGHookDll"));
        if (set != nullptr) set(WindowState.MainWindow, &state.MessageHookData, 0);
        FreeSystemLibrary(state.MessageHookLibrary);
        state.MessageHookLibrary = nullptr;
    }
}

} // namespace

int ProcessWindowMessages() {
    WindowStateRecord &state = WindowState;
    if (state.PumpReentryGuard) return 0;
    const int wasInPump = state.InMessagePump;
    state.InMessagePump = 1;
    OsApiTable &os = Os();
    const bool mainThread = os.GetCurrentThreadId() == WindowState.MainThreadId;

    ClipCursorIfWanted();
    if (!LibraryState.NoWindowFlag) {
        if (WindowState.MainWindow == nullptr) {
            state.InMessagePump = wasInPump;
            return LibraryState.WindowClosed ? -1 : 0;
        }
        if (!LibraryState.UserWindowFlag) {
            if (state.ModeToggleRequested && state.Settings.MaximizeBoxSwitch && mainThread) {
                state.ModeToggleRequested = 0;
                ChangeWindowMode(LibraryState.WindowModeFlag ? 0 : 1);
                if (state.Settings.ModeChangeCallback != nullptr) state.Settings.ModeChangeCallback(state.Settings.ModeChangeData);
            }
            RunPasses(mainThread);
            if (mainThread && !state.Settings.MenuAlwaysShown) ShowMenuByCursor();
        }
        HandleQueuedActivations();
    }

    SoundPeriodicWork(SystemInfo.LogicalProcessorCount <= 1);
    GraphicsPeriodicWork();
    if (!LibraryState.WindowClosed) ProcessMainThreadCalls();
    SoundStreamBookkeeping();
    InputPumpWork();
    if (!wasInPump && mainThread) FramePumpWork();
    NetworkPeriodicWork();
    StampMemoryTime();

    state.PumpReentryGuard = 1;
    ProcessTextInput();
    state.PumpReentryGuard = 0;

    state.InMessagePump = wasInPump;
    return LibraryState.WindowClosed ? -1 : 0;
}

int WindowNeedsNoWait;

int WaitWhileInactive() {
    WindowStateRecord &state = WindowState;
    if (state.Painting) return 0;
    if (state.WindowActive && !state.WindowMinimized) {
        WindowNeedsNoWait = 1;
        return 0;
    }
    if (LibraryState.UserWindowFlag || LibraryState.NoWindowFlag || LibraryState.WindowClosed || WindowState.MainWindow == nullptr) return 0;
    if (LibraryState.WindowModeFlag && state.Settings.AlwaysRun) {
        WindowNeedsNoWait = 1;
        return 0;
    }
    state.InactiveSince = LogClock();
    state.InactiveMarked = 1;
    while (ProcessWindowMessages() == 0 && !(state.WindowActive && !state.WindowMinimized)) {
    }
    return 1;
}

int QueueActivation(WPARAM code, HWND window, int fromApplication, int noRepaint) {
    WindowStateRecord &state = WindowState;
    // Outside the pump nothing would empty the queue soon, so the change is handled at once, as it
    // is during window creation or when the queue is full.
    if (!state.InMessagePump || state.Creating || state.ActivationCount >= ActivationQueueSize)
        return HandleActivation(code, fromApplication, noRepaint);
    ActivationChange &change = state.ActivationQueue[state.ActivationTail];
    change.Code = code;
    change.Window = window;
    change.FromApplication = fromApplication;
    change.NoRepaint = noRepaint;
    // Head and tail wrap to 0 after the last slot. They are equal both when the queue is empty and
    // when it is full, so ActivationCount tells the two apart.
    state.ActivationTail = (state.ActivationTail + 1) % ActivationQueueSize;
    state.ActivationCount++;
    return 0;
}

int HandleActivation(WPARAM code, int fromApplication, int noRepaint) {
    (void)fromApplication;
    WindowStateRecord &state = WindowState;
    OsApiTable &os = Os();
    if (state.Creating) {
        state.WindowActive = LOWORD(code) != 0;
        WindowNeedsNoWait = 0;
        return 0;
    }
    const int active = IsActivationCode(code) ? 1 : 0;
    if (active == state.WindowActive) return 0;
    state.WindowActive = active;
    WindowNeedsNoWait = 0;
    const bool alwaysRun = state.Settings.AlwaysRun != 0;

    if (active) {
        GraphicsActivationChanged(1);
        if (!alwaysRun) SoundResumeAll();
        ReacquireInputDevices();
    } else {
        if (GraphicsActivationChanged(0) < 0) {
            if (!LibraryState.UserWindowFlag) {
                LogFormat(L"復元関数が登録されていないため終了します");
                RequestWindowClose();
                return -1;
            }
        }
        if (!LibraryState.WindowModeFlag && LibraryState.LibraryInitialized && WindowState.MainWindow != nullptr && !alwaysRun) {
            // Full screen gives the desktop back and steps aside while another program is used.
            if (SystemInfo.OsCode >= OsCode_WindowsVista || !GraphicsDeviceAvailable()) {
                DisplayRestoreMode();
                os.ShowWindow(WindowState.MainWindow, SW_MINIMIZE);
            }
        }
        if (!alwaysRun) SoundPauseAll();
        ReacquireInputDevices();
        if (state.ClipCursorActive) {
            os.ClipCursor(nullptr);
            state.ClipCursorActive = 0;
        }
        if (!noRepaint) ScreenDrawPauseImage();
    }

    ResetInputState();
    ImeActivationChanged(active);
    if (state.Settings.ActivationCallback != nullptr) state.Settings.ActivationCallback(active, state.Settings.ActivationData);
    NotifyMessageHook(active);
    return 0;
}

} // namespace Morva
