// Keyboard, mouse and pads: the input state and the internal entry points of the input sources.
#ifndef MVINPUT_H
#define MVINPUT_H

#include "mvwin.h"
#include "../mvpadstate.h"
#include "../mvkeycodes.h"

#include <dinput.h>
#include <xinput.h>

namespace Morva {

constexpr int ClickLogSize = 64;
constexpr int TouchHistorySize = 120;
constexpr int MaxTouchPoints = 16;
constexpr double DefaultPadDeadZone = 0.35;

struct PadMotor {
    int Power;                 // 0..10000
    int TimeLimit;             // ms; -1 none
    int Elapsed;
    DWORD LastUpdate;
    int AppliedPower;
    int Playing;
};

struct PadRecord {
    DWORD LastUpdate;
    int XInputIndex;           // -1 for DirectInput and multimedia joystick pads
    int JoystickId;            // multimedia joystick id; -1 otherwise
    void *Device;              // the DirectInput device (IDirectInputDevice7W layout)
    HANDLE Event;
    double DeadZone;
    int DeadZoneValue;         // DeadZone × 65535
    PadJoyState State;
    PadMotor Motors[2];
    void *Effects[2];          // DirectInput force-feedback effects
    int ForceFeedback;
    wchar_t InstanceName[260];
    wchar_t ProductName[260];
    DWORD CapabilityFlags;
    JOYCAPSW JoystickCaps;
};

struct ClickRecord {
    int Button;                // 1 left, 2 right, 4 middle
    int X, Y;                  // screen coordinates
    int Pressed;               // second log only: 1 press, 0 release
};

struct TouchPoint {
    int Id;
    int X, Y;
};

struct TouchFrame {
    int Time;
    int PointCount;
    TouchPoint Points[MaxTouchPoints];
};

// A replacement for the XInput library's state functions (tests feed pads through it).
struct XInputSource {
    DWORD(WINAPI *GetState)(DWORD index, XINPUT_STATE *state);
    DWORD(WINAPI *SetState)(DWORD index, XINPUT_VIBRATION *vibration);
};

// Input switches a program may set before the start; kept when the input state is reset.
struct InputSettings {
    int XInputOff;
    int KeyboardOff;               // no DirectInput keyboard: the system key state is used
    int KeyboardExclusive;         // foreground + exclusive keyboard
    int PadExclusiveOff;           // pads always background + non-exclusive
    int KeepXInputDuplicates;      // keep DirectInput views of XInput pads
    int UseDirectInputMouse;
    XInputSource XInputSubstitute;             // used instead of the XInput library when set
    const wchar_t *const *XInputLibraryNames;  // tried in order (null-terminated); null: the system's three
};

struct InputStateRecord {
    InputSettings Settings;
    int DirectInputGivenUp;        // kept: DirectInput is not tried again
    int PadKeyMapFilled;           // kept: the default key map is filled once per process

    int InputInitialized;
    uint8_t KeyState[256];
    DWORD KeyStateTime;
    int KeyStateUpdating;          // re-entry guard: a pump inside the update dispatches messages
    // Presses seen by the window since the last query: a key or button tapped between two
    // polls of the state still counts once.
    uint8_t KeyLatch[256];
    unsigned MouseLatch;
    int PadRefreshing;             // the same for a pad that is acquired again
    int PadCount;
    PadRecord Pads[MaxPads];
    unsigned MouseButtons;
    int MouseButtonsValid;
    int MouseWheelTotal;
    int MouseX, MouseY;
    ClickRecord Clicks[ClickLogSize];
    int ClickCount;
    ClickRecord ClicksWithRelease[ClickLogSize];
    int ClickWithReleaseCount;
    TouchFrame Touch[TouchHistorySize];
    int TouchHead, TouchCount;
    int HookKeyFlags[2];           // F10 and the second flag, set by the private window messages

    IUnknown *DirectInput;
    int DirectInputVersion;        // 0x0700 or 0x0800
    void *KeyboardDevice;
    HANDLE KeyboardEvent;
    void *MouseDevice;
    HMODULE XInputLibrary;
    DWORD(WINAPI *XInputGetState)(DWORD, XINPUT_STATE *);
    DWORD(WINAPI *XInputSetState)(DWORD, XINPUT_VIBRATION *);
};
extern InputStateRecord InputState;

// Start-up (devices and pads; failures are logged and it goes on) and end.
int InitializeInput();
int EndInput();
int UpdateKeyState(int pumpFirst);
// The pump's share: the key state, the vibration timers and the pads.
void InputPumpWork();
void ResetInputState();
int ReacquireInputDevices();
void ConvertToScreenPosition(int *x, int *y);
void InputSetMousePosition(int x, int y);
void InputRecordClick(int button, int x, int y, int pressed);
void InputStoreTouch(const TouchFrame &frame);
void InputSetHookKeyFlag(int which, int on);
// Key-down and button-down messages of the window (lParam of the key message).
void InputLatchKeyDown(LPARAM lParam);
void InputLatchMouseDown(int button);
void ConsumeInputLatches();
// The frame pump (a pump the program called: the frame clock and the input edges) and what the
// edges keep of the key state and the messages (mvinputedgewin.cpp).
void FramePumpWork();
void KeepRawKeyState(const uint8_t *keyState);
void LatchKeyPress(int code, LPARAM lParam);
void LatchMouseButtonPress(int button);

// Pads (mvpadwin.cpp).
int StartDirectInputPads();
int StartJoystickPads();
void EndPads();
void RefreshPad(int index, int force);
void AdvancePadVibration();
void PollPads();
void ReacquirePads();
// DirectInput helpers (mvdinputwin.cpp).
HRESULT DirectInputCreateDevice(REFGUID guid, void **device);
HRESULT DirectInputEnumGameControllers(LPDIENUMDEVICESCALLBACKW callback, void *context);
// Creates the DirectInput object (7, else 8) and logs each step; -1 when neither can be had.
int CreateDirectInputObject();
void ReleaseDirectInputObject();
const DIDATAFORMAT *KeyboardDataFormat();
const DIDATAFORMAT *MouseDataFormat();
const DIDATAFORMAT *JoystickDataFormat();
inline IDirectInputDevice7W *AsDevice(void *device) { return static_cast<IDirectInputDevice7W *>(device); }
void ReleaseDevice(void **device);

} // namespace Morva

#endif
