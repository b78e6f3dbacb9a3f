// Input start-up and end, the any-input test, the mouse and the conversion of window positions to
// screen coordinates.
#include "mvinput.h"
#include "mvwindow.h"

namespace Morva {

// Keeps one shared record of keyboard, mouse, pad, click and touch input, read from DirectInput
// devices where they start and from the system's key state otherwise. InitializeInput must run
// before the pump work does anything; the key queries start it themselves. UpdateKeyState merges
// presses latched by window messages into KeyState, so a tap between two reads still shows, and
// ConsumeInputLatches drops them once a query has reported them. KeyStateUpdating is raised around
// each update because an update may pump messages, and it keeps a second update from starting
// inside the first.
InputStateRecord InputState;

namespace {

// A substitute with a GetState function is tested first, so it wins even when XInputOff is set.
// With XInputOff and no substitute both function pointers stay null, as InitializeInput cleared
// them.
void LoadXInput() {
    InputStateRecord &input = InputState;
    const XInputSource &substitute = input.Settings.XInputSubstitute;
    if (substitute.GetState != nullptr) {
        input.XInputGetState = substitute.GetState;
        input.XInputSetState = substitute.SetState;
        return;
    }
    if (input.Settings.XInputOff) return;
    LogText(L"XInput DLL の読み込み中... ");
    static const wchar_t *const DefaultNames[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", nullptr};
    const wchar_t *const *names = input.Settings.XInputLibraryNames != nullptr ? input.Settings.XInputLibraryNames : DefaultNames;
    // The first name that loads ends the search, and so does the null entry, so a list given in
    // the settings must end with null too.
    for (int i = 0; names[i] != nullptr && input.XInputLibrary == nullptr; i++) input.XInputLibrary = LoadSystemLibrary(names[i]);
    if (input.XInputLibrary == nullptr) {
        LogFormat(L"失敗、XInputは使用しません");
        return;
    }
    LogText(L"成功\n");
    input.XInputGetState = reinterpret_cast<DWORD(WINAPI *)(DWORD, XINPUT_STATE *)>(
        FindSystemFunction(input.XInputLibrary, "XInputGetState"));
    input.XInputSetState = reinterpret_cast<DWORD(WINAPI *)(DWORD, XINPUT_VIBRATION *)>(
        FindSystemFunction(input.XInputLibrary, "XInputSetState"));
}

// The chain of tests stops at the first failure, so the device is used only after it was created.
// A failure ends just the mouse's start; InitializeInput goes on to the keyboard. The device is
// not acquired here: GetMouseButtons does that when a read fails.
void StartMouse() {
    InputStateRecord &input = InputState;
    LogText(L"マウスデバイスの初期化... ");
    HWND window = GetMainWindowForInput();
    if (FAILED(DirectInputCreateDevice(GUID_SysMouse, &input.MouseDevice)) ||
        FAILED(AsDevice(input.MouseDevice)->SetDataFormat(MouseDataFormat())) ||
        FAILED(AsDevice(input.MouseDevice)->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE))) {
        ReleaseDevice(&input.MouseDevice);
        LogFormat(L"マウスデバイスの取得に失敗しました");
        return;
    }
    LogFormat(L"初期化成功");
}

// Data format, cooperative level, buffer size and event are all set before Acquire, because
// DirectInput refuses to change them on an acquired device. Each failure path undoes what was made
// up to that point.
void StartKeyboard() {
    InputStateRecord &input = InputState;
    OsApiTable &os = Os();
    LogText(L"キーボードデバイスの初期化... ");
    HWND window = GetMainWindowForInput();
    if (FAILED(DirectInputCreateDevice(GUID_SysKeyboard, &input.KeyboardDevice))) {
        LogFormat(L"キーボードデバイスの取得に失敗しました");
        return;
    }
    IDirectInputDevice7W *device = AsDevice(input.KeyboardDevice);
    const DWORD level = input.Settings.KeyboardExclusive ? (DISCL_FOREGROUND | DISCL_EXCLUSIVE)
                                                         : (DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    // DIPH_DEVICE addresses the device as a whole and needs dwObj to be 0, which the empty
    // initialiser gives. The buffer holds 100 key events.
    DIPROPDWORD buffer = {};
    buffer.diph.dwSize = sizeof(buffer);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 100;
    if (FAILED(device->SetDataFormat(KeyboardDataFormat())) || FAILED(device->SetCooperativeLevel(window, level)) ||
        FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
        LogFormat(L"キーボードのプロパティ設定に失敗しました");
        ReleaseDevice(&input.KeyboardDevice);
        return;
    }
    // An auto-reset event, unsignalled at first: the wait in UpdateKeyState that finds it
    // signalled also clears it.
    input.KeyboardEvent = os.CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (input.KeyboardEvent == nullptr || FAILED(device->SetEventNotification(input.KeyboardEvent))) {
        LogFormat(L"キーボードイベントのセットアップが失敗しました");
        // Both a failed creation and a failed notification lead here, so the handle may be null.
        if (input.KeyboardEvent != nullptr) os.CloseHandle(input.KeyboardEvent);
        input.KeyboardEvent = nullptr;
        ReleaseDevice(&input.KeyboardDevice);
        return;
    }
    // The second Acquire runs only when the first has failed. An exclusive keyboard that fails
    // both times is kept with its event and counts as started.
    if (FAILED(device->Acquire()) && FAILED(device->Acquire())) {
        // A foreground keyboard cannot be had while the window is in the background; it is
        // acquired again on activation.
        if (!input.Settings.KeyboardExclusive) {
            LogFormat(L"キーボードデバイスの取得に失敗しました");
            // The device lets go of the event before the handle is closed, so it never holds a
            // closed one.
            device->SetEventNotification(nullptr);
            os.CloseHandle(input.KeyboardEvent);
            input.KeyboardEvent = nullptr;
            ReleaseDevice(&input.KeyboardDevice);
            return;
        }
    }
    LogFormat(L"初期化成功");
}

// Tests the converted position against the screen size, so the bars beside a centred picture count
// as outside. The upper bounds are exclusive: on a screen 640 wide, x 639 is inside and 640 is
// not.
bool MouseInsideActiveClient() {
    if (!WindowState.WindowActive || WindowState.MainWindow == nullptr) return false;
    POINT cursor = {};
    if (!Os().GetCursorPos(&cursor)) return false;
    int x = cursor.x, y = cursor.y;
    ConvertToScreenPosition(&x, &y);
    int width, height;
    GetScreenSize(&width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

} // namespace

// A second call returns at once. Otherwise the record is cleared, the devices are started, and a
// failed DirectInput falls through to the joystick start in the same call. The result is 0 on
// every path.
int InitializeInput() {
    InputStateRecord &input = InputState;
    if (input.InputInitialized) return 0;
    // These three survive the clearing: the settings are made before the start, a DirectInput once
    // given up is not tried again, and a filled key map is not overwritten with the defaults.
    const InputSettings settings = input.Settings;
    const int givenUp = input.DirectInputGivenUp;
    const int keyMapFilled = input.PadKeyMapFilled;
    memset(&input, 0, sizeof(input));
    input.Settings = settings;
    input.DirectInputGivenUp = givenUp;
    input.PadKeyMapFilled = keyMapFilled;
    for (int i = 0; i < MaxPads; i++) {
        // Index 0 is a valid XInput user and a valid joystick, so the cleared record would name a
        // real device; -1 stands for none.
        input.Pads[i].XInputIndex = -1;
        input.Pads[i].JoystickId = -1;
    }

    if (!input.DirectInputGivenUp) {
        LogFormat(L"DirectInput関係初期化処理");
        LogIndentUp();
        LoadXInput();
        if (CreateDirectInputObject() == 0) {
            ProcessWindowMessages();
            StartDirectInputPads();
            StartMouse();
            if (!input.Settings.KeyboardOff) StartKeyboard();
            LogFormat(L"DirectInput 関連の初期化は正常に終了しました");
        } else {
            input.DirectInputGivenUp = 1;
        }
        LogIndentDown();
    }
    // Not an else of the block above, which may itself have set the flag a moment ago.
    if (input.DirectInputGivenUp) {
        LogFormat(L"DirectInput を使用しません。");
        ReleaseDirectInputObject();
        StartJoystickPads();
        LogFormat(L"パッドの数は %d 個です", input.PadCount);
        LogFormat(L"入力関連の初期化をしました");
    }
    if (!input.PadKeyMapFilled) {
        FillDefaultPadKeyMap();
        input.PadKeyMapFilled = 1;
    }
    for (int i = 0; i < MaxPads; i++)
        for (PadMotor &motor : input.Pads[i].Motors) {
            motor.Playing = 0;
            motor.Power = 0;
            motor.TimeLimit = -1;
        }
    // Set last: a pump during the start finds it 0, and InputPumpWork then leaves the half-started
    // devices alone.
    input.InputInitialized = 1;
    return 0;
}

// Does nothing when input is not running, so a repeated call is harmless. Devices are released
// before the DirectInput object they were created from, and the keyboard's event is closed only
// after the device has dropped it.
int EndInput() {
    InputStateRecord &input = InputState;
    if (!input.InputInitialized) return 0;
    if (input.DirectInputGivenUp) {
        LogFormat(L"入力関連の終了処理... 完了");
        EndPads();
    } else {
        LogFormat(L"DirectInput 関連の終了処理... 完了");
        EndPads();
        if (input.KeyboardDevice != nullptr) AsDevice(input.KeyboardDevice)->SetEventNotification(nullptr);
        ReleaseDevice(&input.KeyboardDevice);
        if (input.KeyboardEvent != nullptr) Os().CloseHandle(input.KeyboardEvent);
        input.KeyboardEvent = nullptr;
        ReleaseDevice(&input.MouseDevice);
        ReleaseDirectInputObject();
    }
    // The XInput library is not unloaded: some versions keep a device thread of their own running,
    // which would crash once the library's code is gone. Loading it again only counts up.
    input.XInputLibrary = nullptr;
    input.XInputGetState = nullptr;
    input.XInputSetState = nullptr;
    input.InputInitialized = 0;
    return 0;
}

// Refreshes KeyState from the keyboard device, or without one from the system key state, which
// then gives the mouse buttons too. The result is 0 whether or not anything was read; a failed
// read leaves the previous keys in place.
int UpdateKeyState(int pumpFirst) {
    InputStateRecord &input = InputState;
    OsApiTable &os = Os();
    const DWORD now = os.timeGetTime != nullptr ? os.timeGetTime() : os.GetTickCount();
    if (input.KeyboardDevice != nullptr) {
        const bool signalled = input.KeyboardEvent != nullptr && os.WaitForSingleObject(input.KeyboardEvent, 0) == WAIT_OBJECT_0;
        // At most one read for each clock value, unless the device has signalled a change. With
        // KeyStateTime 5000, a second query at 5000 returns here; after ConsumeInputLatches has
        // set it to 0, the same query reads again.
        if (now == input.KeyStateTime && !signalled) return 0;
        input.KeyStateTime = now;
        // Pumped before the read, so that key-down messages waiting in the queue are latched in
        // time for this state. A nonzero result ends the update with the old keys.
        if (pumpFirst && ProcessWindowMessages() != 0) return 0;
        IDirectInputDevice7W *device = AsDevice(input.KeyboardDevice);
        // Read into a local buffer, so a failed read cannot spoil KeyState.
        uint8_t state[256];
        if (FAILED(device->GetDeviceState(sizeof(state), state))) {
            // A device that lost its acquisition fails to read; it is acquired again and read once
            // more.
            device->Acquire();
            if (FAILED(device->GetDeviceState(sizeof(state), state))) return 0;
        }
        memcpy(input.KeyState, state, sizeof(state));
        // A change signalled since the wait above is already in the state just read, so it need
        // not force another read.
        if (input.KeyboardEvent != nullptr) os.ResetEvent(input.KeyboardEvent);
        // The right Shift key comes from the system key state.
        uint8_t keys[256];
        if (os.GetKeyboardState(keys)) input.KeyState[KeyCodeRightShift] = keys[VK_RSHIFT] & 0x80;
        // Kept before the latches are merged: the input edges have a press latch of their own and
        // need the keys as the device gave them.
        KeepRawKeyState(input.KeyState);
        for (int key = 0; key < 256; key++) input.KeyState[key] |= input.KeyLatch[key];
        return 0;
    }
    if (now == input.KeyStateTime) return 0;
    input.KeyStateTime = now;
    if (pumpFirst && ProcessWindowMessages() != 0) return 0;
    uint8_t keys[256];
    if (!os.GetKeyboardState(keys)) return 0;
    KeyStateFromVirtualKeys(keys, input.KeyState);
    // Again the state without the latches, as in the device branch.
    KeepRawKeyState(input.KeyState);
    for (int key = 0; key < 256; key++) input.KeyState[key] |= input.KeyLatch[key];
    // One bit for each button: left and middle held together give 1 | 4 = 5.
    input.MouseButtons = ((keys[VK_LBUTTON] & 0x80) ? 1u : 0u) | ((keys[VK_RBUTTON] & 0x80) ? 2u : 0u) |
                         ((keys[VK_MBUTTON] & 0x80) ? 4u : 0u);
    if (SystemInfo.OsCode >= OsCode_WindowsVista)
        input.MouseButtons |= ((keys[VK_XBUTTON1] & 0x80) ? 8u : 0u) | ((keys[VK_XBUTTON2] & 0x80) ? 16u : 0u);
    input.MouseButtonsValid = 1;
    return 0;
}

// Returns a bit mask of held buttons, 0 when the read fails. The device is used only while the
// window is active, and then only when the settings ask for it or the system is older than Vista.
int GetMouseButtons() {
    InputStateRecord &input = InputState;
    if (input.MouseDevice != nullptr && (input.Settings.UseDirectInputMouse || SystemInfo.OsCode < OsCode_WindowsVista) && WindowState.WindowActive) {
        IDirectInputDevice7W *device = AsDevice(input.MouseDevice);
        DIMOUSESTATE2 state = {};
        if (FAILED(device->GetDeviceState(sizeof(state), &state))) {
            device->Acquire();
            if (FAILED(device->GetDeviceState(sizeof(state), &state))) return 0;
        }
        // The wheel value is the movement since the last read, so every read has to add it or that
        // movement is lost.
        input.MouseWheelTotal += state.lZ;
        int buttons = 0;
        for (int i = 0; i < 8; i++)
            if (state.rgbButtons[i] & 0x80) buttons |= 1 << i;
        return buttons;
    }
    // The key state update also reads the mouse buttons; read them now when it has not.
    if (!input.MouseButtonsValid || input.KeyboardDevice != nullptr) {
        // With a keyboard device UpdateKeyState never reaches its mouse part, so the buttons are
        // read afresh on each call.
        uint8_t keys[256];
        if (!Os().GetKeyboardState(keys)) return 0;
        input.MouseButtons = ((keys[VK_LBUTTON] & 0x80) ? 1u : 0u) | ((keys[VK_RBUTTON] & 0x80) ? 2u : 0u) |
                             ((keys[VK_MBUTTON] & 0x80) ? 4u : 0u);
        if (SystemInfo.OsCode >= OsCode_WindowsVista)
            input.MouseButtons |= ((keys[VK_XBUTTON1] & 0x80) ? 8u : 0u) | ((keys[VK_XBUTTON2] & 0x80) ? 16u : 0u);
        input.MouseButtonsValid = 1;
    }
    return static_cast<int>(input.MouseButtons);
}

// Returns the lowest code among the pressed keys, -1 for a pad or mouse press or when there is no
// window, and 0 for nothing. The call that starts input reports nothing yet.
int CheckAnyInput() {
    InputStateRecord &input = InputState;
    if (WindowState.MainWindow == nullptr) return -1;
    WaitWhileInactive();
    if (!input.InputInitialized) {
        if (WindowState.CloseRequested) return 0;
        return InitializeInput();
    }
    if (!input.KeyStateUpdating) {
        input.KeyStateUpdating = 1;
        UpdateKeyState(1);
        input.KeyStateUpdating = 0;
    }
    for (int key = 0; key < 256; key++) {
        if (key == KeyCodeCapsLock || key == KeyCodeKana || key == KeyCodeKanji) continue;
        if (input.KeyState[key] & 0x80) {
            // Drops all latches, not just this key's: of two keys tapped together only the lower
            // code is reported.
            ConsumeInputLatches();
            return key;
        }
    }
    if (input.HookKeyFlags[0]) return KeyCodeF10;
    for (int pad = 1; pad <= input.PadCount; pad++)
        if (GetPadInputState(pad) != 0) return -1;
    // Taken before the latches are cleared. A latched click counts wherever it fell while the
    // window is active; a button still held counts only inside the picture.
    const bool clicked = input.MouseLatch != 0 && WindowState.WindowActive;
    ConsumeInputLatches();
    if (clicked || (GetMouseButtons() != 0 && MouseInsideActiveClient())) return -1;
    return 0;
}

// Passes 0 so that the key update does not pump messages from within a pump. Vibration and pads
// move on even when a key update is already running.
void InputPumpWork() {
    InputStateRecord &input = InputState;
    if (!input.InputInitialized) return;
    if (!input.KeyStateUpdating) {
        input.KeyStateUpdating = 1;
        UpdateKeyState(0);
        input.KeyStateUpdating = 0;
    }
    AdvancePadVibration();
    PollPads();
}

void ResetInputState() {
    InputStateRecord &input = InputState;
    memset(input.KeyState, 0, sizeof(input.KeyState));
    ConsumeInputLatches();
    // Set here as well, because ConsumeInputLatches returns early without touching it when nothing
    // was latched.
    input.KeyStateTime = 0;
    input.MouseButtons = 0;
    input.MouseButtonsValid = 0;
    for (int i = 0; i < MaxPads; i++) input.Pads[i].LastUpdate = 0;
}

// Acquire does nothing on a device that still counts as acquired, hence the Unacquire first. The
// mouse is left out, since GetMouseButtons acquires it again after a failed read.
int ReacquireInputDevices() {
    InputStateRecord &input = InputState;
    if (!input.InputInitialized) return 0;
    ReacquirePads();
    if (input.KeyboardDevice != nullptr) {
        AsDevice(input.KeyboardDevice)->Unacquire();
        AsDevice(input.KeyboardDevice)->Acquire();
    }
    return 0;
}

namespace {

// A position in the client area to the screen pixel the present shows there: it draws the screen
// into the client area as large as it fits keeping its aspect, centred, and a window pixel shows
// the screen pixel under its centre (at a scale of 1.5 window pixel 1 shows screen pixel 1, not 0).
// Rounded down, so that positions left of or above the picture stay negative.
void UnscaleFromClient(int *x, int *y, int clientWidth, int clientHeight) {
    int screenWidth, screenHeight, left, top, width, height;
    GetScreenSize(&screenWidth, &screenHeight);
    ScaledScreenRect(screenWidth, screenHeight, clientWidth, clientHeight, &left, &top, &width, &height);
    // An empty picture would divide by zero below; the position then keeps only the offset already
    // taken off.
    if (width <= 0 || height <= 0) return;
    const auto unscale = [](int at, int size, int screenSize) {
        // The pixel's centre, at + 1/2, times screenSize / size, with both sides doubled to stay
        // in whole numbers. For a 640 screen shown 960 wide, pixel 1 gives 3 * 640 / 1920 = 1. The
        // 64-bit product cannot overflow.
        const int64_t scaled = (2 * static_cast<int64_t>(at) + 1) * screenSize, twice = 2 * static_cast<int64_t>(size);
        // Division cuts toward zero, so negative values are rounded down by hand: pixel -1 gives
        // -((640 + 1919) / 1920) = -1, not 0.
        return static_cast<int>(scaled >= 0 ? scaled / twice : -((-scaled + twice - 1) / twice));
    };
    *x = unscale(*x - left, width, screenWidth);
    *y = unscale(*y - top, height, screenHeight);
}

} // namespace

// Changes the position in place: first relative to the client area, then through
// UnscaleFromClient. The result may lie outside the screen and is not clamped.
void ConvertToScreenPosition(int *x, int *y) {
    const WindowStateRecord &state = WindowState;
    if (!LibraryState.WindowModeFlag) {
        // Full screen covers the display; the picture sits in it scaled as the present puts it.
        if (WindowState.MainWindow == nullptr) return;
        OsApiTable &os = Os();
        RECT client = {};
        POINT origin = {0, 0};
        os.GetClientRect(WindowState.MainWindow, &client);
        // Finds where the client area starts on the desktop: with an origin of x 1920, a cursor at
        // 1930 becomes 10.
        os.ClientToScreen(WindowState.MainWindow, &origin);
        *x -= origin.x;
        *y -= origin.y;
        UnscaleFromClient(x, y, client.right, client.bottom);
        return;
    }
    // Window mode: the extend rates (or a maximised window) give the client size, and the picture
    // fills it the same way: with rates that differ it is centred, not stretched.
    *x -= state.ClientRect.left;
    *y -= state.ClientRect.top + state.ToolbarHeight;
    // The toolbar takes the top of the client rectangle, so its height comes off both y and the
    // height left for the picture.
    UnscaleFromClient(x, y, state.ClientRect.right - state.ClientRect.left,
                      state.ClientRect.bottom - state.ClientRect.top - state.ToolbarHeight);
}

// Either pointer may be null. When the cursor cannot be read the result is -1 and neither value is
// written.
int GetMousePosition(int *x, int *y) {
    POINT cursor = {};
    if (!Os().GetCursorPos(&cursor)) return -1;
    int px = cursor.x, py = cursor.y;
    ConvertToScreenPosition(&px, &py);
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return 0;
}

// The buffer must hold 256 bytes. The latches are consumed after the copy, so a short tap appears
// in one result and is gone from the next read.
int GetKeyStateAll(unsigned char *keys) {
    InputStateRecord &input = InputState;
    if (keys == nullptr) return -1;
    WaitWhileInactive();
    if (!input.InputInitialized && !WindowState.CloseRequested) InitializeInput();
    if (!input.KeyStateUpdating) {
        input.KeyStateUpdating = 1;
        UpdateKeyState(1);
        input.KeyStateUpdating = 0;
    }
    memcpy(keys, input.KeyState, 256);
    ConsumeInputLatches();
    return 0;
}

void InputSetMousePosition(int x, int y) {
    InputState.MouseX = x;
    InputState.MouseY = y;
}

// Keeps two logs, one of presses alone and one of presses and releases. Each drops new entries
// once it is full, so the oldest clicks stay.
void InputRecordClick(int button, int x, int y, int pressed) {
    InputStateRecord &input = InputState;
    if (pressed && input.ClickCount < ClickLogSize) input.Clicks[input.ClickCount++] = ClickRecord{button, x, y, 1};
    if (input.ClickWithReleaseCount < ClickLogSize)
        input.ClicksWithRelease[input.ClickWithReleaseCount++] = ClickRecord{button, x, y, pressed};
}

// A ring with the oldest frame at TouchHead. When it is full the slot equals TouchHead: with 8
// places, head 2 and count 8, the frame goes to 10 % 8 = 2 and the head moves to 3.
void InputStoreTouch(const TouchFrame &frame) {
    InputStateRecord &input = InputState;
    const int slot = (input.TouchHead + input.TouchCount) % TouchHistorySize;
    input.Touch[slot] = frame;
    if (input.TouchCount < TouchHistorySize)
        input.TouchCount++;
    else
        input.TouchHead = (input.TouchHead + 1) % TouchHistorySize;
}

void InputLatchKeyDown(LPARAM lParam) {
    // DirectInput key codes are the keyboard's scan codes, 0x80 added for the extended keys, but
    // for the two keys of scan code 0x45: Num Lock comes extended and is 0x45, Pause comes plain
    // and is 0xC5.
    const int scan = static_cast<int>((lParam >> 16) & 0x7F);
    // Right Ctrl, scan code 0x1D and extended, gives 0x9D.
    int code = scan | (((lParam >> 24) & 1) ? 0x80 : 0);
    if (scan == 0x45) code ^= 0x80;
    // A message without a scan code names no key, and latching it would report code 0 or 0x80 as
    // pressed.
    if (scan == 0) return;
    // Latched for repeats too, while LatchKeyPress takes only the first press. The queries clear
    // this latch, the frame pump clears the other.
    InputState.KeyLatch[code] = 0x80;
    LatchKeyPress(code, lParam);
}

// The button is a bit of the same mask GetMouseButtons returns. It is latched twice because the
// queries and the frame pump clear their latches at different times.
void InputLatchMouseDown(int button) {
    InputState.MouseLatch |= static_cast<unsigned>(button);
    LatchMouseButtonPress(button);
}

// With nothing latched KeyStateTime stays as it is, so repeated queries within one clock value
// cost no new device read.
void ConsumeInputLatches() {
    InputStateRecord &input = InputState;
    bool any = input.MouseLatch != 0;
    for (int key = 0; key < 256 && !any; key++) any = input.KeyLatch[key] != 0;
    if (!any) return;
    memset(input.KeyLatch, 0, sizeof(input.KeyLatch));
    input.MouseLatch = 0;
    // The state still holds the latched presses: read it again at the next query.
    input.KeyStateTime = 0;
}

// An index other than 0 or 1 is ignored. CheckAnyInput reports flag 0 as F10.
void InputSetHookKeyFlag(int which, int on) {
    if (which >= 0 && which < 2) InputState.HookKeyFlags[which] = on ? 1 : 0;
}

} // namespace Morva
