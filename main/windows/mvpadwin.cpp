// Game pads: XInput pads, DirectInput game controllers and the multimedia joystick functions,
// their refresh into the joystick layout, the state bits and vibration.
#include "mvinput.h"
#include "mvwindow.h"

namespace Morva {

namespace {

// Finds game pads, keeps one PadRecord for each in InputState.Pads, reads their state and drives
// their motors. Either setup function first clears the table through EndPads, then fills records
// from index 0 and raises PadCount as each one succeeds. A record's source shows in its fields,
// tested in this order: XInputIndex of 0 or more, a non-null Device, JoystickId of 0 or more. Each
// source has its own reader, but they all write the same PadJoyState. Callers number pads from 1,
// while RefreshPad takes an index from 0. Timed vibration ends only when AdvancePadVibration is
// called.
DWORD Now() {
    OsApiTable &os = Os();
    // The slot is null when winmm.dll or the function was not found. Both clocks count
    // milliseconds and wrap at 32 bits, so compare times by subtraction.
    return os.timeGetTime != nullptr ? os.timeGetTime() : os.GetTickCount();
}

// The destination must hold 260 characters; longer names are cut to 259 and still terminated.
void CopyName(wchar_t *dest, const wchar_t *src) {
    int n = 0;
    for (; n < 259 && src[n] != 0; n++) dest[n] = src[n];
    dest[n] = 0;
}

// The word must be passed in upper case, since only the text is converted. Only a to z are
// changed, and only the first 259 characters are searched.
bool ContainsUpper(const wchar_t *text, const wchar_t *word) {
    wchar_t upper[260];
    int n = 0;
    for (; n < 259 && text[n] != 0; n++) upper[n] = (text[n] >= L'a' && text[n] <= L'z') ? text[n] - 32 : text[n];
    upper[n] = 0;
    return wcsstr(upper, word) != nullptr;
}

// Zero is a real value for these fields: XInput slot 0, joystick 0, a hat pointing up, a limit of
// 0 ms. They therefore need -1 for none. The call also wipes the device and effect pointers, so
// release those first.
void ResetPadRecord(PadRecord &pad) {
    memset(&pad, 0, sizeof(pad));
    pad.XInputIndex = -1;
    pad.JoystickId = -1;
    for (int i = 0; i < 4; i++) pad.State.Pov[i] = -1;
    for (PadMotor &motor : pad.Motors) motor.TimeLimit = -1;
}

// The caller fills in both size fields. The offset refers to the device's data format, which must
// be set before this is called.
bool SetAxisProperty(IDirectInputDevice7W *device, DWORD offset, REFGUID property, DIPROPHEADER *header) {
    header->dwObj = offset;
    header->dwHow = DIPH_BYOFFSET;
    return SUCCEEDED(device->SetProperty(property, header));
}

// Any failure here leaves the pad usable for input, just without motors.
void CreateVibrationEffects(PadRecord &pad) {
    IDirectInputDevice7W *device = AsDevice(pad.Device);
    DIDEVCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(device->GetCapabilities(&caps))) return;
    pad.CapabilityFlags = caps.dwFlags;
    if (!(caps.dwFlags & DIDC_FORCEFEEDBACK)) return;
    DIPROPDWORD autoCenter = {};
    autoCenter.diph.dwSize = sizeof(autoCenter);
    autoCenter.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    autoCenter.diph.dwHow = DIPH_DEVICE;
    autoCenter.dwData = DIPROPAUTOCENTER_OFF;
    // Switches off the self-centring spring so that it does not add to the forces played below. A
    // device that refuses is still used.
    device->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph);
    // One constant force per motor: the first on the X axis, the second on the Y axis.
    for (int motor = 0; motor < 2; motor++) {
        DWORD axis = motor == 0 ? DIJOFS_X : DIJOFS_Y;
        LONG direction = 0;
        // The effect is created with zero strength and is not started; ApplyVibration sets the
        // strength and starts it.
        DICONSTANTFORCE force = {0};
        DIEFFECT effect = {};
        effect.dwSize = sizeof(effect);
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        // The device never ends the effect by itself. Time limits are counted by
        // AdvancePadVibration.
        effect.dwDuration = INFINITE;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.cAxes = 1;
        effect.rgdwAxes = &axis;
        effect.rglDirection = &direction;
        effect.cbTypeSpecificParams = sizeof(force);
        effect.lpvTypeSpecificParams = &force;
        IDirectInputEffect *created = nullptr;
        // On failure the slot stays null and ApplyVibration skips that motor, so a device with a
        // single force axis can still use one.
        if (SUCCEEDED(device->CreateEffect(GUID_ConstantForce, &effect, &created, nullptr))) pad.Effects[motor] = created;
    }
    pad.ForceFeedback = pad.Effects[0] != nullptr || pad.Effects[1] != nullptr;
}

// Sets up one DirectInput game controller; false when it is left out.
bool StartDirectInputPad(const DIDEVICEINSTANCEW *instance) {
    InputStateRecord &input = InputState;
    if (input.PadCount >= MaxPads) return false;
    void *created = nullptr;
    if (FAILED(DirectInputCreateDevice(instance->guidInstance, &created)) || created == nullptr) {
        LogFormat(L"入力装置の取得に失敗しました");
        return false;
    }
    IDirectInputDevice7W *device = AsDevice(created);
    DIDEVICEINSTANCEW info = {};
    info.dwSize = sizeof(info);
    if (FAILED(device->GetDeviceInfo(&info))) info = *instance;
    if (!input.Settings.KeepXInputDuplicates &&
        (ContainsUpper(info.tszProductName, L"XBOX 360 FOR WINDOWS") || ContainsUpper(info.tszProductName, L"XBOX ONE FOR WINDOWS"))) {
        for (int i = 0; i < input.PadCount; i++) {
            if (input.Pads[i].XInputIndex >= 0) {
                // The same pad, already read through XInput.
                device->Release();
                return false;
            }
        }
    }
    LogFormat(L"入力装置を見つけました");
    LogIndentUp();
    LogFormat(L"Device Instance Name : %s", info.tszInstanceName);
    LogFormat(L"Device Product Name  : %s", info.tszProductName);
    LogIndentDown();

    if (FAILED(device->SetDataFormat(JoystickDataFormat()))) {
        LogFormat(L"ジョイパッドデバイスではありませんでした、又は設定に失敗しました");
        device->Release();
        return false;
    }
    HWND window = GetMainWindowForInput();
    if ((input.Settings.PadExclusiveOff || FAILED(device->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE))) &&
        FAILED(device->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE))) {
        LogFormat(L"ジョイパッドデバイスの協調レベルの設定に失敗しました");
        device->Release();
        return false;
    }
    static const DWORD Axes[6] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
    for (int i = 0; i < 6; i++) {
        DIPROPRANGE range = {};
        range.diph.dwSize = sizeof(range);
        range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        range.lMin = -1000;
        range.lMax = 1000;
        if (!SetAxisProperty(device, Axes[i], DIPROP_RANGE, &range.diph)) {
            // Only the two main axes are required; the others may be missing.
            if (i == 0) LogFormat(L"ジョイパッドデバイスのＸ軸関係の設定に失敗しました");
            if (i == 1) LogFormat(L"ジョイパッドデバイスのＹ軸関係の設定に失敗しました");
        }
        DIPROPDWORD zone = {};
        zone.diph.dwSize = sizeof(zone);
        zone.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        zone.dwData = 3499;
        if (!SetAxisProperty(device, Axes[i], DIPROP_DEADZONE, &zone.diph)) {
            if (i == 0) LogFormat(L"ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました");
            if (i == 1) LogFormat(L"ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました");
        }
    }
    PadRecord &pad = input.Pads[input.PadCount];
    ResetPadRecord(pad);
    pad.Device = created;
    pad.DeadZone = DefaultPadDeadZone;
    pad.DeadZoneValue = static_cast<int>(DefaultPadDeadZone * 65535);
    CopyName(pad.InstanceName, info.tszInstanceName);
    CopyName(pad.ProductName, info.tszProductName);
    CreateVibrationEffects(pad);
    device->Acquire();
    input.PadCount++;
    return true;
}

BOOL CALLBACK EnumPad(LPCDIDEVICEINSTANCEW instance, LPVOID) {
    StartDirectInputPad(instance);
    return InputState.PadCount < MaxPads ? DIENUM_CONTINUE : DIENUM_STOP;
}

void RefreshXInputPad(PadRecord &pad) {
    InputStateRecord &input = InputState;
    XINPUT_STATE state = {};
    PadJoyState &joy = pad.State;
    memset(&joy, 0, sizeof(joy));
    for (int i = 0; i < 4; i++) joy.Pov[i] = -1;
    if (input.XInputGetState == nullptr || input.XInputGetState(static_cast<DWORD>(pad.XInputIndex), &state) != ERROR_SUCCESS)
        return;   // reads as released
    const XINPUT_GAMEPAD &g = state.Gamepad;
    joy.X = ScaleStickValue(g.sThumbLX, pad.DeadZone);
    // XInput counts up as positive and this layout counts down as positive, hence the sign change
    // on both vertical axes.
    joy.Y = -ScaleStickValue(g.sThumbLY, pad.DeadZone);
    joy.Rx = ScaleStickValue(g.sThumbRX, pad.DeadZone);
    joy.Ry = -ScaleStickValue(g.sThumbRY, pad.DeadZone);
    // Both triggers share the one Z axis, and Rz stays 0 for these pads.
    joy.Z = ScaleTriggers(g.bLeftTrigger, g.bRightTrigger, pad.DeadZone);
    joy.Pov[0] = PovFromDpad(g.wButtons);
    // The position in this array is the button number: A is 0 and the right stick press is 9. The
    // direction pad is reported through Pov[0] instead.
    static const WORD Buttons[10] = {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y,
                                     XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK,
                                     XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int i = 0; i < 10; i++) joy.Buttons[i] = (g.wButtons & Buttons[i]) ? 0x80 : 0;
}

void RefreshDirectInputPad(PadRecord &pad) {
    IDirectInputDevice7W *device = AsDevice(pad.Device);
    DIJOYSTATE state = {};
    device->Poll();
    HRESULT result = device->GetDeviceState(sizeof(state), &state);
    for (int attempt = 0; FAILED(result) && attempt < 2; attempt++) {
        // Lost: acquire again, letting the window handle its messages in between (the pump
        // polls the pads itself, so it does not refresh them while it runs from here).
        InputState.PadRefreshing++;
        // The counter is above zero during this call, so PollPads returns at once and cannot enter
        // this function again.
        const int pump = ProcessWindowMessages();
        InputState.PadRefreshing--;
        // A non-zero result ends the retries with the read still failed, so the pad reads as
        // released below.
        if (pump != 0) break;
        device->Acquire();
        device->Poll();
        result = device->GetDeviceState(sizeof(state), &state);
    }
    PadJoyState &joy = pad.State;
    // Clearing the old state keeps a button from seeming held after the device is lost.
    if (FAILED(result)) {
        memset(&joy, 0, sizeof(joy));
        for (int i = 0; i < 4; i++) joy.Pov[i] = -1;
        return;
    }
    joy.X = state.lX;
    joy.Y = state.lY;
    joy.Z = state.lZ;
    joy.Rx = state.lRx;
    joy.Ry = state.lRy;
    joy.Rz = state.lRz;
    joy.Slider[0] = state.rglSlider[0];
    joy.Slider[1] = state.rglSlider[1];
    // Drivers may report a centred hat as 0xFFFFFFFF or 0x0000FFFF, so only the low word is
    // tested. Both become -1, while 9000, which is right, passes unchanged.
    for (int i = 0; i < 4; i++) joy.Pov[i] = LOWORD(state.rgdwPOV[i]) == 0xFFFF ? -1 : static_cast<int32_t>(state.rgdwPOV[i]);
    memcpy(joy.Buttons, state.rgbButtons, sizeof(joy.Buttons));
}

void RefreshJoystickPad(PadRecord &pad) {
    OsApiTable &os = Os();
    PadJoyState &joy = pad.State;
    memset(&joy, 0, sizeof(joy));
    for (int i = 0; i < 4; i++) joy.Pov[i] = -1;
    if (os.joyGetPosEx == nullptr) return;
    JOYINFOEX info = {};
    info.dwSize = sizeof(info);
    info.dwFlags = JOY_RETURNALL;
    if (os.joyGetPosEx(static_cast<UINT>(pad.JoystickId), &info) != JOYERR_NOERROR) return;
    const JOYCAPSW &caps = pad.JoystickCaps;
    // Raw ranges differ between devices, so each axis is scaled by the limits read in
    // SetupJoystickPads.
    joy.X = ScaleRangeValue(info.dwXpos, caps.wXmin, caps.wXmax, pad.DeadZone);
    joy.Y = ScaleRangeValue(info.dwYpos, caps.wYmin, caps.wYmax, pad.DeadZone);
    // Axes the device does not have stay at 0, the centre.
    if (caps.wCaps & JOYCAPS_HASZ) joy.Z = ScaleRangeValue(info.dwZpos, caps.wZmin, caps.wZmax, pad.DeadZone);
    if (caps.wCaps & JOYCAPS_HASR) joy.Rz = ScaleRangeValue(info.dwRpos, caps.wRmin, caps.wRmax, pad.DeadZone);
    if (caps.wCaps & JOYCAPS_HASU) joy.Rx = ScaleRangeValue(info.dwUpos, caps.wUmin, caps.wUmax, pad.DeadZone);
    if (caps.wCaps & JOYCAPS_HASV) joy.Ry = ScaleRangeValue(info.dwVpos, caps.wVmin, caps.wVmax, pad.DeadZone);
    if ((caps.wCaps & JOYCAPS_HASPOV) && info.dwPOV != JOY_POVCENTERED) joy.Pov[0] = static_cast<int32_t>(info.dwPOV);
    // Bits become bytes in the DirectInput style: a dwButtons value of 5 marks buttons 0 and 2
    // with 0x80.
    for (int i = 0; i < 24; i++) joy.Buttons[i] = (info.dwButtons & (1u << i)) ? 0x80 : 0;
}

void ApplyVibration(PadRecord &pad) {
    InputStateRecord &input = InputState;
    if (pad.XInputIndex >= 0) {
        if (input.XInputSetState == nullptr) return;
        XINPUT_VIBRATION vibration = {};
        // Maps 0 to 10000 onto the 16-bit motor range: 5000 gives 32767 and 10000 gives 65535. The
        // product stays below 2^31 because StartPadVibration limits the power.
        vibration.wLeftMotorSpeed = static_cast<WORD>(pad.Motors[0].Power * 65535 / 10000);
        vibration.wRightMotorSpeed = static_cast<WORD>(pad.Motors[1].Power * 65535 / 10000);
        input.XInputSetState(static_cast<DWORD>(pad.XInputIndex), &vibration);
        for (PadMotor &motor : pad.Motors) motor.AppliedPower = motor.Power;
        return;
    }
    for (int m = 0; m < 2; m++) {
        IDirectInputEffect *effect = static_cast<IDirectInputEffect *>(pad.Effects[m]);
        PadMotor &motor = pad.Motors[m];
        // Multimedia joysticks have no effects, so for them the whole loop does nothing.
        if (effect == nullptr) continue;
        if (motor.Power > 0) {
            // DirectInput's nominal maximum force is also 10000, so the power needs no scaling.
            DICONSTANTFORCE force = {motor.Power};
            DIEFFECT params = {};
            params.dwSize = sizeof(params);
            params.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
            params.cbTypeSpecificParams = sizeof(force);
            params.lpvTypeSpecificParams = &force;
            // Only the force is sent; the axis and duration set at creation remain. DIEP_START
            // starts the effect, or restarts it if it is already playing.
            effect->SetParameters(&params, DIEP_TYPESPECIFICPARAMS | DIEP_START);
        } else {
            effect->Stop();
        }
        motor.AppliedPower = motor.Power;
    }
}

bool ValidPad(int pad) { return pad >= 1 && pad <= InputState.PadCount; }

} // namespace

int StartDirectInputPads() {
    InputStateRecord &input = InputState;
    LogFormat(L"ジョイパッドの初期化... ");
    EndPads();
    if (input.XInputGetState != nullptr) {
        for (int index = 0; index < 4 && input.PadCount < MaxPads; index++) {
            XINPUT_STATE state = {};
            if (input.XInputGetState(static_cast<DWORD>(index), &state) != ERROR_SUCCESS) continue;
            LogFormat(L"ジョイパッドナンバー %d は Xbox360 Controller です", input.PadCount);
            PadRecord &pad = input.Pads[input.PadCount++];
            ResetPadRecord(pad);
            pad.XInputIndex = index;
            pad.DeadZone = DefaultPadDeadZone;
            pad.DeadZoneValue = static_cast<int>(DefaultPadDeadZone * 65535);
            CopyName(pad.InstanceName, L"Controller (XBOX 360 For Windows)");
            CopyName(pad.ProductName, L"Controller (XBOX 360 For Windows)");
        }
    }
    DirectInputEnumGameControllers(EnumPad, nullptr);
    LogFormat(L"ジョイパッドの初期化は正常に終了しました");
    return 0;
}

int StartJoystickPads() {
    InputStateRecord &input = InputState;
    OsApiTable &os = Os();
    EndPads();
    if (os.joyGetDevCapsW == nullptr || os.joyGetPosEx == nullptr) return 0;
    for (UINT id = 0; id < MaxPads; id++) {
        JOYINFOEX info = {};
        info.dwSize = sizeof(info);
        info.dwFlags = JOY_RETURNALL;
        if (os.joyGetPosEx(id, &info) != JOYERR_NOERROR) break;
        PadRecord &pad = input.Pads[input.PadCount];
        ResetPadRecord(pad);
        if (os.joyGetDevCapsW(id, &pad.JoystickCaps, sizeof(JOYCAPSW)) != JOYERR_NOERROR) break;
        pad.JoystickId = static_cast<int>(id);
        pad.DeadZone = DefaultPadDeadZone;
        pad.DeadZoneValue = static_cast<int>(DefaultPadDeadZone * 65535);
        CopyName(pad.ProductName, pad.JoystickCaps.szPname);
        input.PadCount++;
    }
    return 0;
}

// The order matters: motors are stopped while the pad can still be reached, effects are released
// before their device, and the record is wiped last.
void EndPads() {
    InputStateRecord &input = InputState;
    for (int i = 0; i < input.PadCount; i++) {
        PadRecord &pad = input.Pads[i];
        for (PadMotor &motor : pad.Motors) motor.Power = 0;
        if (pad.XInputIndex >= 0 && input.XInputSetState != nullptr) ApplyVibration(pad);
        for (void *&effect : pad.Effects) {
            if (effect == nullptr) continue;
            static_cast<IDirectInputEffect *>(effect)->Stop();
            static_cast<IDirectInputEffect *>(effect)->Release();
            effect = nullptr;
        }
        ReleaseDevice(&pad.Device);
        ResetPadRecord(pad);
    }
    input.PadCount = 0;
}

void RefreshPad(int index, int force) {
    InputStateRecord &input = InputState;
    if (index < 0 || index >= input.PadCount) return;
    PadRecord &pad = input.Pads[index];
    const DWORD now = Now();
    // Repeated calls within the same millisecond reuse the state already read, unless force is
    // set.
    if (!force && pad.LastUpdate == now) return;
    pad.LastUpdate = now;
    if (pad.XInputIndex >= 0)
        RefreshXInputPad(pad);
    else if (pad.Device != nullptr)
        RefreshDirectInputPad(pad);
    else if (pad.JoystickId >= 0)
        RefreshJoystickPad(pad);
}

void PollPads() {
    if (InputState.PadRefreshing) return;
    for (int i = 0; i < InputState.PadCount; i++) RefreshPad(i, 0);
}

void AdvancePadVibration() {
    InputStateRecord &input = InputState;
    const DWORD now = Now();
    for (int i = 0; i < input.PadCount; i++) {
        PadRecord &pad = input.Pads[i];
        bool changed = false;
        for (PadMotor &motor : pad.Motors) {
            // Motors that are idle or have no limit only keep their time stamp current.
            if (!motor.Playing || motor.TimeLimit < 0) {
                motor.LastUpdate = now;
                continue;
            }
            // The unsigned difference survives the clock wrapping: from 0xFFFFFFF0 to 0x10 is 32
            // ms.
            motor.Elapsed += static_cast<int>(now - motor.LastUpdate);
            motor.LastUpdate = now;
            if (motor.Elapsed >= motor.TimeLimit) {
                motor.Power = 0;
                motor.TimeLimit = -1;
                motor.Playing = 0;
                changed = true;
            }
        }
        if (changed) ApplyVibration(pad);
    }
}

void ReacquirePads() {
    InputStateRecord &input = InputState;
    HWND window = GetMainWindowForInput();
    for (int i = 0; i < input.PadCount; i++) {
        PadRecord &pad = input.Pads[i];
        if (pad.Device == nullptr) continue;
        IDirectInputDevice7W *device = AsDevice(pad.Device);
        // DirectInput does not allow the cooperative level to change while the device is acquired,
        // so it is released first and acquired again afterwards.
        device->Unacquire();
        if (!WindowState.WindowActive || input.Settings.PadExclusiveOff ||
            FAILED(device->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE)))
            device->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
        device->Acquire();
    }
}

int GetPadInputState(int pad) {
    InputStateRecord &input = InputState;
    WaitWhileInactive();
    if (!input.InputInitialized && !WindowState.CloseRequested) InitializeInput();
    // Bit 0x1000 asks for keyboard input to be added: 0x1001 is pad 1 with keys, and 0x1000 alone
    // is keys only, because number 0 is not a valid pad.
    const int number = pad & ~0x1000;
    uint32_t bits = 0;
    if (ValidPad(number)) {
        RefreshPad(number - 1, 0);
        bits = PadStateBits(input.Pads[number - 1].State);
    }
    if (pad & 0x1000) {
        // If this is reached again while the keys are being updated, the inner call uses the key
        // state as it stands instead of updating it again.
        if (!input.KeyStateUpdating) {
            input.KeyStateUpdating = 1;
            UpdateKeyState(0);
            input.KeyStateUpdating = 0;
        }
        bits |= PadBitsFromKeys(number - 1, input.KeyState);
        ConsumeInputLatches();
    }
    return static_cast<int>(bits);
}

int GetPadCount() { return InputState.PadCount; }

// Motor -1 means both. Power outside 0 to 10000 is clamped, but a bad pad or motor number returns
// -1 and changes nothing.
int StartPadVibration(int pad, int power, int timeMs, int motor) {
    if (!ValidPad(pad) || motor < -1 || motor > 1) return -1;
    if (power < 0) power = 0;
    if (power > 10000) power = 10000;
    PadRecord &record = InputState.Pads[pad - 1];
    const DWORD now = Now();
    for (int m = 0; m < 2; m++) {
        if (motor >= 0 && motor != m) continue;
        PadMotor &target = record.Motors[m];
        target.Power = power;
        // A negative time means no limit; a time of 0 ends at the next AdvancePadVibration.
        target.TimeLimit = timeMs < 0 ? -1 : timeMs;
        target.Elapsed = 0;
        target.LastUpdate = now;
        target.Playing = power > 0;
    }
    ApplyVibration(record);
    return 0;
}

int StopPadVibration(int pad, int motor) {
    if (!ValidPad(pad)) return -1;
    PadRecord &record = InputState.Pads[pad - 1];
    for (int m = 0; m < 2; m++) {
        if (motor >= 0 && motor != m) continue;
        record.Motors[m].Power = 0;
        record.Motors[m].TimeLimit = -1;
        record.Motors[m].Playing = 0;
    }
    // Sends both motors again, so one that was not selected keeps its power.
    ApplyVibration(record);
    return 0;
}

// Gives the power last requested, which is 0 once a time limit has run out. It does not show
// whether the pad has a motor.
int GetPadVibrationPower(int pad, int motor) {
    if (!ValidPad(pad) || motor < 0 || motor > 1) return -1;
    return InputState.Pads[pad - 1].Motors[motor].Power;
}

} // namespace Morva
