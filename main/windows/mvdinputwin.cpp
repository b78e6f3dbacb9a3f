// DirectInput through COM: the object (version 7, else 8), device creation, enumeration of game
// controllers and the data formats of the keyboard, the mouse and joysticks.
#include <initguid.h>

#include "mvinput.h"
#include "mvwindow.h"

namespace Morva {

namespace {

// PrepareFormats fills these arrays once and the three formats keep pointers into them, so the
// arrays must outlive every use of the formats.
DIOBJECTDATAFORMAT KeyboardObjects[256];
DIOBJECTDATAFORMAT MouseObjects[3 + 8];
DIOBJECTDATAFORMAT JoystickObjects[6 + 2 + 4 + 32];
DIDATAFORMAT KeyboardFormat, MouseFormat, JoystickFormat;
int FormatsReady;

// DIDFT_ANYINSTANCE lets an entry take whichever matching object the device has, rather than one
// with a fixed instance number.
constexpr DWORD AnyAxis = DIDFT_AXIS | DIDFT_ANYINSTANCE;
constexpr DWORD AnyButton = DIDFT_BUTTON | DIDFT_ANYINSTANCE;
constexpr DWORD AnyPov = DIDFT_POV | DIDFT_ANYINSTANCE;

// The object array is stored by pointer, not copied. The count must not exceed the array, and
// every object's offset must lie inside dataSize.
void SetFormat(DIDATAFORMAT &format, DWORD flags, DWORD dataSize, DIOBJECTDATAFORMAT *objects, DWORD count) {
    format.dwSize = sizeof(DIDATAFORMAT);
    format.dwObjSize = sizeof(DIOBJECTDATAFORMAT);
    format.dwFlags = flags;
    format.dwDataSize = dataSize;
    format.dwNumObjs = count;
    format.rgodf = objects;
}

// The formats match the layouts the library reads: 256 key bytes, the mouse with eight buttons,
// and the joystick state with six axes, two sliders, four points of view and 32 buttons.
void PrepareFormats() {
    // The getters below call this each time, so a format is ready even when no DirectInput object
    // was ever created.
    if (FormatsReady) return;
    // The index serves as both byte offset and key instance, so key code 30 is reported in byte 30
    // of the state. The entries are optional because no keyboard has all 256 codes.
    for (DWORD i = 0; i < 256; i++)
        KeyboardObjects[i] = DIOBJECTDATAFORMAT{&GUID_Key, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i), 0};
    SetFormat(KeyboardFormat, DIDF_RELAXIS, 256, KeyboardObjects, 256);

    // X and Y are required, so a device without them refuses the format, while the wheel and the
    // buttons are optional.
    MouseObjects[0] = DIOBJECTDATAFORMAT{&GUID_XAxis, 0, AnyAxis, 0};
    MouseObjects[1] = DIOBJECTDATAFORMAT{&GUID_YAxis, 4, AnyAxis, 0};
    MouseObjects[2] = DIOBJECTDATAFORMAT{&GUID_ZAxis, 8, DIDFT_OPTIONAL | AnyAxis, 0};
    // The buttons follow the three 4-byte axes: offsets 12 to 19, which makes 20 bytes, the size
    // of DIMOUSESTATE2. A null GUID accepts a button of whatever kind.
    for (DWORD i = 0; i < 8; i++) MouseObjects[3 + i] = DIOBJECTDATAFORMAT{nullptr, 12 + i, DIDFT_OPTIONAL | AnyButton, 0};
    SetFormat(MouseFormat, DIDF_RELAXIS, sizeof(DIMOUSESTATE2), MouseObjects, 11);

    static const GUID *const Axes[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    DWORD n = 0;
    // The six axes take offsets 0 to 20 and are asked for as positions, not as velocity,
    // acceleration or force.
    for (DWORD i = 0; i < 6; i++)
        JoystickObjects[n++] = DIOBJECTDATAFORMAT{Axes[i], i * 4, DIDFT_OPTIONAL | AnyAxis, DIDOI_ASPECTPOSITION};
    for (DWORD i = 0; i < 2; i++)
        JoystickObjects[n++] = DIOBJECTDATAFORMAT{&GUID_Slider, 24 + i * 4, DIDFT_OPTIONAL | AnyAxis, DIDOI_ASPECTPOSITION};
    for (DWORD i = 0; i < 4; i++) JoystickObjects[n++] = DIOBJECTDATAFORMAT{&GUID_POV, 32 + i * 4, DIDFT_OPTIONAL | AnyPov, 0};
    // The last button sits at offset 48 + 31 = 79, which closes the 80 bytes of DIJOYSTATE. By now
    // n has reached 6 + 2 + 4 + 32 = 44, the full length of the array.
    for (DWORD i = 0; i < 32; i++) JoystickObjects[n++] = DIOBJECTDATAFORMAT{nullptr, 48 + i, DIDFT_OPTIONAL | AnyButton, 0};
    SetFormat(JoystickFormat, DIDF_ABSAXIS, sizeof(DIJOYSTATE), JoystickObjects, n);
    FormatsReady = 1;
}

// Creates the object of one version through COM and initialises it; logs as it goes.
int TryDirectInput(REFCLSID classId, REFIID interfaceId, DWORD version) {
    OsApiTable &os = Os();
    void *object = nullptr;
    const HRESULT created = os.CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, &object);
    if (FAILED(created) || object == nullptr) {
        LogFormat(L"取得に失敗。");
        LogFormat(L"エラーコード 0x%x", static_cast<unsigned>(created));
        return -1;
    }
    LogText(L"成功\n");
    LogText(L"引き続き初期化処理... ");
    HRESULT initialised;
    // An object made by CoCreateInstance has to be initialised before other calls work on it. The
    // cast must match the interface that was requested.
    if (version == 0x0700)
        initialised = static_cast<IDirectInput7W *>(object)->Initialize(WindowState.ModuleInstance, version);
    else
        initialised = static_cast<IDirectInput8W *>(object)->Initialize(WindowState.ModuleInstance, version);
    if (FAILED(initialised)) {
        LogFormat(L"初期化に失敗。");
        // Releasing here leaves InputState as it was, so the caller can try the next version.
        static_cast<IUnknown *>(object)->Release();
        return -1;
    }
    LogFormat(L"初期化成功");
    // The object is kept as a plain IUnknown. The version stored beside it tells the later calls
    // which interface to cast back to, so the two must change together.
    InputState.DirectInput = static_cast<IUnknown *>(object);
    InputState.DirectInputVersion = static_cast<int>(version);
    return 0;
}

} // namespace

// Version 8 is tried only after version 7 fails, and the first success ends the search. COM must
// already be initialised on the calling thread.
int CreateDirectInputObject() {
    PrepareFormats();
    LogText(L"DirectInput7 の取得中... ");
    if (TryDirectInput(CLSID_DirectInput, IID_IDirectInput7W, 0x0700) == 0) return 0;
    LogText(L"DirectInput8 の取得を試みます...");
    if (TryDirectInput(CLSID_DirectInput8, IID_IDirectInput8W, 0x0800) == 0) return 0;
    return -1;
}

void ReleaseDirectInputObject() {
    // Clearing the pointer makes a second call harmless and makes device creation and enumeration
    // return E_FAIL.
    if (InputState.DirectInput != nullptr) InputState.DirectInput->Release();
    InputState.DirectInput = nullptr;
    InputState.DirectInputVersion = 0;
}

const DIDATAFORMAT *KeyboardDataFormat() {
    PrepareFormats();
    return &KeyboardFormat;
}

const DIDATAFORMAT *MouseDataFormat() {
    PrepareFormats();
    return &MouseFormat;
}

const DIDATAFORMAT *JoystickDataFormat() {
    PrepareFormats();
    return &JoystickFormat;
}

// Both versions' devices share the method layout the library uses (up to Poll).
HRESULT DirectInputCreateDevice(REFGUID guid, void **device) {
    *device = nullptr;
    if (InputState.DirectInput == nullptr) return E_FAIL;
    if (InputState.DirectInputVersion == 0x0700)
        return static_cast<IDirectInput7W *>(static_cast<void *>(InputState.DirectInput))
            ->CreateDeviceEx(guid, IID_IDirectInputDevice7W, device, nullptr);
    // A typed local receives the interface, so a failed call hands the caller a null device
    // together with the error code.
    IDirectInputDevice8W *created = nullptr;
    const HRESULT result =
        static_cast<IDirectInput8W *>(static_cast<void *>(InputState.DirectInput))->CreateDevice(guid, &created, nullptr);
    *device = created;
    return result;
}

HRESULT DirectInputEnumGameControllers(LPDIENUMDEVICESCALLBACKW callback, void *context) {
    if (InputState.DirectInput == nullptr) return E_FAIL;
    // The two versions number their device types differently, so each needs its own filter
    // constant. Both list only controllers that are attached.
    if (InputState.DirectInputVersion == 0x0700)
        return static_cast<IDirectInput7W *>(static_cast<void *>(InputState.DirectInput))
            ->EnumDevices(DIDEVTYPE_JOYSTICK, callback, context, DIEDFL_ATTACHEDONLY);
    return static_cast<IDirectInput8W *>(static_cast<void *>(InputState.DirectInput))
        ->EnumDevices(DI8DEVCLASS_GAMECTRL, callback, context, DIEDFL_ATTACHEDONLY);
}

// Gives up the acquisition before dropping the reference, then clears the caller's pointer, so a
// repeated call does nothing.
void ReleaseDevice(void **device) {
    if (*device == nullptr) return;
    AsDevice(*device)->Unacquire();
    AsDevice(*device)->Release();
    *device = nullptr;
}

} // namespace Morva
