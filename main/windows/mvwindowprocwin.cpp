// The window procedure: turns the main window's messages into library state.
#include "mvwindow.h"
#include "mvinput.h"
#include "mvime.h"
#include "../mvinputstring.h"

namespace Morva {

namespace {

constexpr DWORD RepeatDropMs = 40;

bool IsOwnMainWindow(HWND window) { return window == WindowState.MainWindow && !LibraryState.UserWindowFlag; }

// The time the message being handled happened: the pump's message time, else now.
DWORD MessageTime(HWND window, UINT message, WPARAM wParam) {
    const WindowStateRecord &state = WindowState;
    // Window, message and wParam must all match, because a message sent directly while another is
    // being dispatched would otherwise be given that other message's time.
    if (state.DispatchValid && state.DispatchMessage.hwnd == window && state.DispatchMessage.message == message &&
        state.DispatchMessage.wParam == wParam)
        return state.DispatchMessage.time;
    OsApiTable &os = Os();
    return os.timeGetTime != nullptr ? os.timeGetTime() : os.GetTickCount();
}

// On Windows 10 and later a key-down or character message can arrive twice; a second one of the
// same key within 40 ms of the one taken is dropped. Auto-repeat messages (the "was down" bit)
// and a key pressed again after a release are never second deliveries, and only a message that
// is taken starts a new 40 ms. true when this one is dropped.
bool IsSecondDelivery(WPARAM value, LPARAM lParam, DWORD time, DuplicateFilter *filter) {
    constexpr LPARAM WasDown = LPARAM(1) << 30;
    if (SystemInfo.OsCode >= OsCode_Windows10 && !(lParam & WasDown) && filter->Valid && filter->Last == value &&
        time - filter->LastTime < RepeatDropMs)
        return true;
    filter->Last = value;
    filter->LastTime = time;
    filter->Valid = 1;
    return false;
}

// Of the control codes 0 to 31 only 1, 3, 8, 9, 10, 13, 16, 22, 24 and 27 get through, among them
// backspace, tab, line feed, return and escape; codes from 32 up all pass.
bool DroppedCharacter(WPARAM code) {
    switch (code) {
    case 0: case 2: case 4: case 5: case 6: case 7: case 11: case 12: case 14: case 15: case 17: case 18: case 19:
    case 20: case 21: case 23: case 25: case 26: case 28: case 29: case 30: case 31:
        return true;
    default:
        return false;
    }
}

// Desktop position of a client-area mouse message.
void MouseDesktopPosition(LPARAM lParam, int *x, int *y) {
    *x = static_cast<short>(LOWORD(lParam));
    *y = static_cast<short>(HIWORD(lParam));
    if (LibraryState.WindowModeFlag) {
        *x += WindowState.ClientRect.left;
        *y += WindowState.ClientRect.top;
    } else {
        RECT window = {};
        Os().GetWindowRect(WindowState.MainWindow, &window);
        *x += window.left;
        *y += window.top;
    }
}

void HandleMouseMessage(UINT message, LPARAM lParam) {
    int x, y;
    MouseDesktopPosition(lParam, &x, &y);
    // ConvertToScreenPosition changes x and y in place, but OutsideClientArea needs the desktop
    // position, so that is kept first.
    const int desktopX = x, desktopY = y;
    ConvertToScreenPosition(&x, &y);
    InputSetMousePosition(x, y);
    // Buttons are numbered 1 left, 2 right and 4 middle. A press is both recorded and latched, a
    // release is only recorded, and a plain move has done its work with the position stored above.
    switch (message) {
    case WM_LBUTTONDOWN:
        InputRecordClick(1, x, y, 1);
        InputLatchMouseDown(1);
        break;
    case WM_RBUTTONDOWN:
        InputRecordClick(2, x, y, 1);
        InputLatchMouseDown(2);
        break;
    case WM_MBUTTONDOWN:
        InputRecordClick(4, x, y, 1);
        InputLatchMouseDown(4);
        break;
    case WM_LBUTTONUP: InputRecordClick(1, x, y, 0); break;
    case WM_RBUTTONUP: InputRecordClick(2, x, y, 0); break;
    case WM_MBUTTONUP: InputRecordClick(4, x, y, 0); break;
    default: break;
    }
    // Outside the client area (the button was pressed inside and is held) the cursor shows.
    ApplyCursorVisibility(OutsideClientArea(desktopX, desktopY));
}

// Window mode: paint the background and present the screen again.
void Repaint(HDC dc, const RECT &area) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    HBRUSH brush = state.Settings.BackgroundColorSet ? os.CreateSolidBrush(state.Settings.BackgroundColor)
                                                     : static_cast<HBRUSH>(os.GetStockObject(BLACK_BRUSH));
    os.FillRect(dc, &area, brush);
    if (state.Settings.BackgroundColorSet) os.DeleteObject(brush);
    if (ScreenDrawTargetIsBack()) {
        RECT client = {};
        os.GetClientRect(WindowState.MainWindow, &client);
        const bool whole = area.left <= client.left && area.top <= client.top && area.right >= client.right &&
                           area.bottom >= client.bottom;
        const int now = LogClock();
        if (whole || now - state.LastRepaintTime >= 64) {
            ScreenPresentAgain();
            state.LastRepaintTime = now;
            state.RepaintPending = 0;
        } else {
            state.RepaintPending = 1;
        }
    }
    if (!state.WindowActive && !state.WindowMinimized) ScreenDrawPauseImage();
}

// Works on the client size: takes frame and toolbar off the dragged rectangle, lets
// ProportionalSizing choose the allowed size, stores it in the settings, then writes the rectangle
// back with frame and toolbar added.
void HandleSizing(WPARAM edge, RECT *dragged) {
    WindowStateRecord &state = WindowState;
    WindowSettings &settings = state.Settings;
    int screenWidth, screenHeight;
    GetScreenSize(&screenWidth, &screenHeight);
    // The frame values are offsets from the client rectangle, so the left one is negative or zero:
    // with 8 pixel borders, 8 - (-8) gives 16, and a dragged width of 656 means a client width of
    // 640.
    const int frameWidth = state.FrameRight - state.FrameLeft;
    const int frameHeight = state.FrameBottom - state.FrameTop + state.ToolbarHeight;
    int width = dragged->right - dragged->left - frameWidth;
    int height = dragged->bottom - dragged->top - frameHeight;
    // A size set by the program, or one it wants kept, need not follow the screen's proportion, so
    // it counts as FixedSize and is only held within the limits.
    SizingLimits limits = {screenWidth, screenHeight, settings.MinWidth, settings.MinHeight, settings.MaxWidth,
                           settings.MaxHeight, settings.SizeSet || settings.KeepClientSize};
    const int oldWidth = state.ClientRect.right - state.ClientRect.left;
    const int oldHeight = state.ClientRect.bottom - state.ClientRect.top - state.ToolbarHeight;
    ProportionalSizing(static_cast<int>(edge), limits, oldWidth, oldHeight, &width, &height);
    // The drag is stored in whichever setting governs the size: the explicit size, or else the
    // rates, where 960 on a 640 wide screen gives 1.5. With KeepClientSize alone neither is
    // changed.
    if (settings.SizeSet) {
        settings.SizeWidth = width;
        settings.SizeHeight = height;
    } else if (!settings.KeepClientSize) {
        settings.ExtendRateX = static_cast<double>(width) / screenWidth;
        settings.ExtendRateY = static_cast<double>(height) / screenHeight;
    }
    const int windowWidth = width + frameWidth, windowHeight = height + frameHeight;
    // The side opposite the dragged one stays put. When only the top or bottom is dragged, the
    // width that follows from the proportion is added or taken at the right.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        dragged->left = dragged->right - windowWidth;
    else
        dragged->right = dragged->left + windowWidth;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        dragged->top = dragged->bottom - windowHeight;
    else
        dragged->bottom = dragged->top + windowHeight;
}

void HandleDroppedFiles(HDROP drop) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = os.DragQueryFileW != nullptr ? os.DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
    // New names are appended to those not yet freed, and names beyond MaxDroppedFiles are ignored.
    // Each stored copy belongs to the window state until FreeDroppedFiles.
    for (UINT i = 0; i < count && state.DroppedFileCount < MaxDroppedFiles; i++) {
        // With no buffer the call returns the length without the terminator, hence the extra
        // character in the allocation and in the second call.
        const UINT length = os.DragQueryFileW(drop, i, nullptr, 0);
        wchar_t *name = static_cast<wchar_t *>(MV_ALLOC((length + 1) * sizeof(wchar_t)));
        if (name == nullptr) break;
        os.DragQueryFileW(drop, i, name, length + 1);
        name[length] = 0;
        state.DroppedFiles[state.DroppedFileCount++] = name;
    }
    // The drop's memory is ours to free, whether or not its names could be read; it is a global
    // memory block, which is what finishing the drop frees.
    if (os.DragFinish != nullptr)
        os.DragFinish(drop);
    else
        os.GlobalFree(drop);
}

// false when the touch handle is left to the default handling, which closes it.
bool HandleTouch(WPARAM wParam, LPARAM lParam) {
    OsApiTable &os = Os();
    // This test must come before the handle is used, since a false return hands it on to the
    // default handling.
    if (os.CloseTouchInputHandle == nullptr) return false;
    HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lParam);
    const UINT count = LOWORD(wParam);
    TOUCHINPUT local[16];
    TOUCHINPUT *inputs = local;
    // Up to 16 points need no allocation. If the allocation for more fails, the reading is
    // skipped, but the handle is still closed below and the message counts as handled.
    if (count > 16) inputs = static_cast<TOUCHINPUT *>(MV_ALLOC(sizeof(TOUCHINPUT) * count));
    if (inputs != nullptr && os.GetTouchInputInfo != nullptr && os.GetTouchInputInfo(handle, count, inputs, sizeof(TOUCHINPUT))) {
        TouchFrame frame = {};
        frame.Time = LogClock();
        for (UINT i = 0; i < count && frame.PointCount < MaxTouchPoints; i++) {
            // Lifted points are left out, so the frame holds the touches still down; when the last
            // finger lifts, a frame with no points is stored, which is how the release becomes
            // known.
            if (inputs[i].dwFlags & TOUCHEVENTF_UP) continue;
            // Touch positions come in hundredths of a pixel: 12345 is pixel 123.
            int x = inputs[i].x / 100, y = inputs[i].y / 100;
            ConvertToScreenPosition(&x, &y);
            TouchPoint &point = frame.Points[frame.PointCount++];
            point.Id = static_cast<int>(inputs[i].dwID);
            point.X = x;
            point.Y = y;
        }
        InputStoreTouch(frame);
    }
    if (inputs != local && inputs != nullptr) MV_FREE(inputs);
    os.CloseTouchInputHandle(handle);
    return true;
}

void HandleCommand(WPARAM wParam, LPARAM lParam) {
    WindowStateRecord &state = WindowState;
    const int id = LOWORD(wParam);
    // Toolbar buttons become flags indexed from the first id, so 1283 sets entry 3. A toolbar
    // command never enters the menu list, even with an id out of range.
    if (state.Toolbar != nullptr && reinterpret_cast<HWND>(lParam) == state.Toolbar) {
        if (id >= ToolbarFirstButtonId && id < ToolbarFirstButtonId + MaxToolbarButtons)
            state.ToolbarClicked[id - ToolbarFirstButtonId] = 1;
        return;
    }
    // lParam is zero for menu items and accelerators, while controls send their window handle. Ids
    // are kept in order of arrival, and once the list is full further ones are dropped.
    if (lParam == 0 && state.SelectedMenuIdCount < MaxSelectedMenuIds) state.SelectedMenuIds[state.SelectedMenuIdCount++] = id;
}

void HandleShutdown() {
    OsApiTable &os = Os();
    const WindowSettings &settings = WindowState.Settings;
    if (settings.ShutdownCallback == nullptr || os.ShutdownBlockReasonCreate == nullptr) return;
    os.ShutdownBlockReasonCreate(WindowState.MainWindow, settings.ShutdownReason);
    settings.ShutdownCallback(settings.ShutdownData);
    if (os.ShutdownBlockReasonDestroy != nullptr) os.ShutdownBlockReasonDestroy(WindowState.MainWindow);
}

// Steps in one direction add up, while a turn the other way discards the old total: 240 followed
// by -120 leaves -120, not 120. A zero step changes nothing.
void AddWheel(int *total, int delta) {
    if (*total == 0 || delta == 0 || (*total > 0) == (delta > 0))
        *total += delta;
    else
        *total = delta;
}

void BeginMoveOrMenu() {
    if (!LibraryState.WindowModeFlag) return;
    WindowState.MovingOrMenu = 1;
    HandleActivation(WA_INACTIVE, ActivationFromWindow, ActivationNoRepaint);
}

void EndMoveOrMenu() {
    WindowState.MovingOrMenu = 0;
    HandleActivation(WA_ACTIVE, ActivationFromWindow, ActivationNoRepaint);
}

} // namespace

// Changes the size in place. With a free proportion each side is clamped alone; otherwise one side
// leads, the other is computed from it, and each limit that applies recomputes its partner.
void ProportionalSizing(int edge, const SizingLimits &limits, int oldWidth, int oldHeight, int *width, int *height) {
    const int minWidth = limits.MinWidth > 0 ? limits.MinWidth : 16;
    const int minHeight = limits.MinHeight > 0 ? limits.MinHeight : 16;
    int w = *width, h = *height;
    // An unknown screen size also takes this branch, which keeps the division for the aspect below
    // away from zero.
    if (limits.FixedSize || limits.ScreenWidth <= 0 || limits.ScreenHeight <= 0) {
        if (w < minWidth) w = minWidth;
        if (h < minHeight) h = minHeight;
        if (limits.MaxWidth > 0 && w > limits.MaxWidth) w = limits.MaxWidth;
        if (limits.MaxHeight > 0 && h > limits.MaxHeight) h = limits.MaxHeight;
    } else {
        const double aspect = static_cast<double>(limits.ScreenWidth) / limits.ScreenHeight;
        // Adding 0.5 rounds to the nearest pixel: for a 640 x 480 screen, a width of 801 gives
        // 600.75 and so a height of 601.
        auto heightOf = [aspect](int value) { return static_cast<int>(value / aspect + 0.5); };
        auto widthOf = [aspect](int value) { return static_cast<int>(value * aspect + 0.5); };
        bool widthLeads;
        switch (edge) {
        case WMSZ_LEFT:
        case WMSZ_RIGHT: widthLeads = true; break;
        case WMSZ_TOP:
        case WMSZ_BOTTOM: widthLeads = false; break;
        // At a corner the side that changed by the larger share leads, and a tie goes to the
        // width. From 640 x 480 dragged to 700 x 500 the shares are about 0.094 and 0.042, so the
        // width leads and the height becomes 525.
        default: {
            const double dw = oldWidth > 0 ? static_cast<double>(w - oldWidth) / oldWidth : 0;
            const double dh = oldHeight > 0 ? static_cast<double>(h - oldHeight) / oldHeight : 0;
            widthLeads = (dw < 0 ? -dw : dw) >= (dh < 0 ? -dh : dh);
            break;
        }
        }
        if (widthLeads)
            h = heightOf(w);
        else
            w = widthOf(h);
        // The maximum checks come after the minimum ones and so win when the two conflict. At 4:3
        // with a maximum height of 600, 1000 x 750 becomes 800 x 600.
        if (w < minWidth) {
            w = minWidth;
            h = heightOf(w);
        }
        if (h < minHeight) {
            h = minHeight;
            w = widthOf(h);
        }
        if (limits.MaxWidth > 0 && w > limits.MaxWidth) {
            w = limits.MaxWidth;
            h = heightOf(w);
        }
        if (limits.MaxHeight > 0 && h > limits.MaxHeight) {
            h = limits.MaxHeight;
            w = widthOf(h);
        }
    }
    // The floor of 16 comes last and holds even against a smaller maximum or at the cost of the
    // proportion.
    if (w < 16) w = 16;
    if (h < 16) h = 16;
    *width = w;
    *height = h;
}

void FreeDroppedFiles() {
    WindowStateRecord &state = WindowState;
    for (int i = 0; i < state.DroppedFileCount; i++) MV_FREE(state.DroppedFiles[i]);
    state.DroppedFileCount = 0;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsApiTable &os = Os();
    WindowStateRecord &state = WindowState;
    WindowSettings &settings = state.Settings;

    bool userResultSet = false;
    LRESULT userResult = 0;
    if (LibraryState.UserWindowFlag && state.UserWindowProc != nullptr) {
        userResult = os.CallWindowProcW(state.UserWindowProc, window, message, wParam, lParam);
        userResultSet = true;
    }
    if (settings.MessageHook != nullptr) {
        int handled = 0;
        const LRESULT result = settings.MessageHook(window, message, wParam, lParam, &handled);
        if (handled) return result;
    }
    auto defaultResult = [&]() -> LRESULT {
        if (userResultSet) return userResult;
        return os.DefWindowProcW(window, message, wParam, lParam);
    };

    switch (message) {
    case WM_CREATE:
        if (state.WindowRegion != nullptr) os.SetWindowRgn(window, state.WindowRegion, TRUE);
        break;

    case WM_DESTROY:
        if (IsOwnMainWindow(window) || (WindowState.MainWindow == nullptr && !LibraryState.UserWindowFlag)) {
            LogFormat(L"ウインドウが破棄されようとしています");
            state.WindowDestroyed = 1;
            if (!settings.NoQuitOnDestroy) os.PostQuitMessage(0);
            LibraryState.WindowClosed = 1;
            LibraryState.QuitRequested = 1;
            LogFormat(L"ソフトを終了する準備が整いました");
        }
        break;

    case WM_MOVE:
        if (window != WindowState.MainWindow) break;
        os.GetWindowRect(window, &state.WindowRect);
        if (LibraryState.WindowModeFlag && !state.ModeChanging) StoreClientRect();
        break;

    case WM_SIZE: {
        if (window != WindowState.MainWindow) break;
        os.GetWindowRect(window, &state.WindowRect);
        const bool restored = state.WindowMinimized && wParam != SIZE_MINIMIZED;
        state.WindowMinimized = wParam == SIZE_MINIMIZED;
        WindowNeedsNoWait = 0;
        // An activation that came while minimised counted as none, and restoring a window that
        // is still the active one brings no new activation: ask the system.
        if (restored && !state.Creating && !state.WindowActive && os.GetActiveWindow() == window)
            QueueActivation(WA_ACTIVE, window, ActivationFromWindow, ActivationRepaints);
        if (wParam == SIZE_MAXIMIZED) {
            if (settings.MaximizeBoxSwitch) {
                if (LibraryState.WindowModeFlag && !state.ModeChanging && !state.Creating) state.ModeToggleRequested = 1;
            } else {
                if (!state.RestoreRectsKept) {
                    state.RestoreWindowRect = state.WindowRect;
                    state.RestoreClientRect = state.ClientRect;
                    state.RestoreRectsKept = 1;
                }
                if (LibraryState.WindowModeFlag) StoreClientRect();
            }
        } else if (wParam != SIZE_MINIMIZED && !state.ModeChanging && !state.Creating && LibraryState.WindowModeFlag && !LibraryState.UserWindowFlag) {
            state.RestoreRectsKept = 0;
            FitWindowToClientSize();
        }
        if (state.Toolbar != nullptr) os.SendMessageW(state.Toolbar, WM_SIZE, wParam, lParam);
        break;
    }

    case WM_ACTIVATE:
        QueueActivation(wParam, reinterpret_cast<HWND>(lParam), ActivationFromWindow, ActivationRepaints);
        break;

    case WM_PAINT: {
        PAINTSTRUCT paint = {};
        HDC dc = os.BeginPaint(window, &paint);
        state.Painting = 1;
        if (LibraryState.WindowModeFlag && dc != nullptr) Repaint(dc, paint.rcPaint);
        state.Painting = 0;
        os.EndPaint(window, &paint);
        return 0;
    }

    case WM_CLOSE:
        if (!IsOwnMainWindow(window)) break;
        LogFormat(L"ウインドウを閉じようとしています");
        if (!settings.ProgramHandlesClose || LibraryState.LibraryEnding == 1) os.DestroyWindow(window);
        if (LibraryState.LibraryEnding == 0) LibraryState.LibraryEnding = 4;
        return 0;

    case WM_ENDSESSION:
        HandleShutdown();
        break;

    case WM_ACTIVATEAPP:
        if (!wParam) QueueActivation(WA_INACTIVE, reinterpret_cast<HWND>(lParam), ActivationFromApplication, ActivationRepaints);
        break;

    case WM_SETCURSOR:
        if (state.MovingOrMenu) EndMoveOrMenu();
        if (GraphicsDeviceAvailable() && LOWORD(lParam) == HTCLIENT && window == WindowState.MainWindow) {
            POINT cursor = {};
            if (os.GetCursorPos(&cursor)) {
                int x = cursor.x, y = cursor.y;
                ConvertToScreenPosition(&x, &y);
                InputSetMousePosition(x, y);
            }
        }
        // Over the frame the cursor shows even when the program hides it.
        if (window == WindowState.MainWindow) ApplyCursorVisibilityAtCursor();
        if (!LibraryState.WindowModeFlag && settings.MenuInUse && GraphicsDeviceAvailable()) {
            const int hit = LOWORD(lParam);
            if ((hit == HTMENU || hit == HTCAPTION) && state.FullScreenCursorCount < 5) {
                os.DrawMenuBar(window);
                state.FullScreenCursorCount++;
            } else if (hit == HTCLIENT) {
                state.FullScreenCursorCount = 0;
            }
        }
        break;

    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (window == WindowState.MainWindow) HandleMouseMessage(message, lParam);
        break;

    case WM_DISPLAYCHANGE:
        if (LibraryState.WindowModeFlag && !state.ModeChanging) {
            const int bits = static_cast<int>(wParam);
            const int requested = ScreenSettings.ColorBits != 0 ? ScreenSettings.ColorBits : 16;
            if ((bits == 24 || bits == 8 || !GraphicsRestoreInstalled()) && bits != requested) {
                LogFormat(L"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します");
                RequestWindowClose();
            }
        }
        break;

    case WM_NCHITTEST:
        if (!LibraryState.WindowModeFlag && settings.MenuInUse && GraphicsDeviceAvailable()) {
            RECT rect = {};
            os.GetWindowRect(window, &rect);
            if (static_cast<short>(HIWORD(lParam)) - rect.top < 8) return HTMENU;
        }
        break;

    case WM_NCLBUTTONDOWN:
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        BeginMoveOrMenu();
        break;

    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        EndMoveOrMenu();
        break;

    case WM_SYSKEYDOWN:
        if (window == GetMainWindowForInput()) InputLatchKeyDown(lParam);
        break;

    case WM_KEYUP:
    case WM_SYSKEYUP:
        state.KeyDownFilter.Valid = 0;
        state.CharFilter.Valid = 0;
        break;

    case WM_KEYDOWN: {
        if (window == GetMainWindowForInput()) InputLatchKeyDown(lParam);
        const bool second = IsSecondDelivery(wParam, lParam, MessageTime(window, message, wParam), &state.KeyDownFilter);
        const int code = EditingCodeOfKey(static_cast<int>(wParam));
        if (code != 0 && !second) PushInputChar(code);
        break;
    }

    case WM_CHAR: {
        if (IsSecondDelivery(wParam, lParam, MessageTime(window, message, wParam), &state.CharFilter)) return 0;
        if (DroppedCharacter(wParam)) return 0;
        PushInputChar(wParam == 10 ? 13 : static_cast<int>(wParam & 0xFFFF));
        return 0;
    }

    case WM_SYSCHAR:
        state.LastSystemChar = wParam;
        if (wParam == 13 && settings.MaximizeBoxSwitch) state.ModeToggleRequested = 1;
        return 0;

    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
        return HandleImeMessage(window, message, wParam, lParam);

    case WM_COMMAND:
        HandleCommand(wParam, lParam);
        break;

    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MOVE: BeginMoveOrMenu(); break;
        case SC_KEYMENU:
            if (settings.AltMenuDisabled) return 0;
            break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER: return 1;
        default: break;
        }
        break;

    case WM_MOUSEWHEEL:
        AddWheel(&state.WheelDelta, static_cast<short>(HIWORD(wParam)));
        break;

    case WM_MOUSEHWHEEL:
        AddWheel(&state.HWheelDelta, static_cast<short>(HIWORD(wParam)));
        break;

    case WM_SIZING:
        if (LibraryState.WindowModeFlag && IsOwnMainWindow(window)) {
            HandleSizing(wParam, reinterpret_cast<RECT *>(lParam));
            return TRUE;
        }
        break;

    case WM_MOVING:
        if (window != WindowState.MainWindow) break;
        if (!LibraryState.WindowModeFlag) {
            // Full screen stays where it is.
            os.GetWindowRect(window, reinterpret_cast<RECT *>(lParam));
            return TRUE;
        }
        state.WindowRect = *reinterpret_cast<RECT *>(lParam);
        break;

    case WM_DPICHANGED:
        // Moved to a monitor of another DPI: the client area keeps its size in pixels (the system
        // suggests one scaled for the new DPI); only the frame follows the monitor.
        if (!IsOwnMainWindow(window)) break;
        if (LibraryState.WindowModeFlag)
            FitWindowToClientSize();
        else
            FitFullScreenWindow();
        return 0;

    case WM_DROPFILES:
        HandleDroppedFiles(reinterpret_cast<HDROP>(wParam));
        return 0;

    case WM_TOUCH:
        if (HandleTouch(wParam, lParam)) return 0;
        break;

    case MM_MCINOTIFY:
        // Ends music playback; nothing plays music in this build.
        return 0;

    case PrivateF10Message:
        InputSetHookKeyFlag(0, wParam == 1);
        return 0;

    case PrivateSecondInputMessage:
        InputSetHookKeyFlag(1, wParam == 1);
        return 0;

    case PrivateSocketMessage:
        return NetworkSocketMessage(wParam, lParam);

    default:
        break;
    }
    return defaultResult();
}

} // namespace Morva
