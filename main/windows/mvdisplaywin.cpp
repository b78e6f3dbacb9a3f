// The list of displays (monitors) and their modes, read from the operating system.
#include "mvwin.h"
#include "../mvscreen.h"
#include "../mvwindowhooks.h"

namespace Morva {

// Filled by DisplayListSetup and emptied by DisplayListRelease. Ready tells a finished list from
// one that has not been built.
DisplayListRecord DisplayList;

namespace {

// The display whose mode the library changed, kept apart from the list (which is rebuilt and
// released on its own) so that the mode is given back whatever happened to the list.
struct ChangedModeRecord {
    int Changed;
    int NamedDevice;             // 0: the primary display (a list without device names)
    wchar_t DeviceName[32];
};
ChangedModeRecord ChangedMode;

// The system's name of a display, or null for the primary one.
const wchar_t *DeviceNameOf(const DisplayRecord *display) {
    return display != nullptr && display->DeviceName[0] != 0 ? display->DeviceName : nullptr;
}

// Carries the state of both enumeration passes through the callback's LPARAM: the first pass only
// counts, the second fills Displays up to Capacity.
struct MonitorCollector {
    int Count;
    int Capacity;
    DisplayRecord *Displays;
};

BOOL CALLBACK CountMonitor(HMONITOR, HDC, LPRECT, LPARAM data) {
    reinterpret_cast<MonitorCollector *>(data)->Count++;
    return TRUE;
}

BOOL CALLBACK RecordMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MonitorCollector *collector = reinterpret_cast<MonitorCollector *>(data);
    // A monitor plugged in between the two passes would overrun the array, so the enumeration
    // stops once it is full.
    if (collector->Count >= collector->Capacity) return FALSE;
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    // A monitor that gives no information is skipped without using a slot, so the final Count can
    // be lower than the first pass found.
    if (!Os().GetMonitorInfoW(monitor, &info)) return TRUE;
    DisplayRecord &display = collector->Displays[collector->Count++];
    display.Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    display.Left = info.rcMonitor.left;
    display.Top = info.rcMonitor.top;
    display.Right = info.rcMonitor.right;
    display.Bottom = info.rcMonitor.bottom;
    // The rectangle is in desktop coordinates, where Right and Bottom are exclusive. A display
    // from 1920 to 3840 is therefore 1920 wide, and a display left of the primary one has a
    // negative Left.
    display.Width = info.rcMonitor.right - info.rcMonitor.left;
    display.Height = info.rcMonitor.bottom - info.rcMonitor.top;
    Os().lstrcpynW(display.DeviceName, info.szDevice, 32);
    return TRUE;
}

// Collects the modes of 16 bits or more of one display device.
void CollectModes(DisplayRecord &display) {
    OsApiTable &os = Os();
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    // If the current settings cannot be read, the depth and refresh rate already in the record are
    // kept.
    if (os.EnumDisplaySettingsW(display.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
        display.ColorBits = static_cast<int>(mode.dmBitsPerPel);
        display.RefreshRate = static_cast<int>(mode.dmDisplayFrequency);
    }
    // The modes are enumerated twice, first to size the array and then to fill it. The size counts
    // every mode, including those below 16 bits that are dropped later, so ModeCount may end up
    // below it.
    int total = 0;
    while (os.EnumDisplaySettingsW(display.DeviceName, static_cast<DWORD>(total), &mode)) total++;
    if (total == 0) return;
    display.Modes = static_cast<DisplayMode *>(MV_ALLOC(sizeof(DisplayMode) * static_cast<size_t>(total)));
    if (display.Modes == nullptr) return;
    for (int i = 0; i < total; i++) {
        // Stops early if the system now lists fewer modes than it did while counting; ModeCount
        // covers just the entries written.
        if (!os.EnumDisplaySettingsW(display.DeviceName, static_cast<DWORD>(i), &mode)) break;
        if (mode.dmBitsPerPel < 16) continue;
        DisplayMode &out = display.Modes[display.ModeCount++];
        out.Width = static_cast<int>(mode.dmPelsWidth);
        out.Height = static_cast<int>(mode.dmPelsHeight);
        out.ColorBits = static_cast<int>(mode.dmBitsPerPel);
        out.RefreshRate = static_cast<int>(mode.dmDisplayFrequency);
    }
}

} // namespace

// Builds the list once; later calls return 0 at once until DisplayListRelease clears Ready. It
// returns -1 only when the memory for the records cannot be had.
int DisplayListSetup() {
    if (DisplayList.Ready) return 0;
    OsApiTable &os = Os();
    LogFormat(L"ディスプレイ情報のセットアップ開始");
    LogIndentUp();

    MonitorCollector collector = {};
    os.EnumDisplayMonitors(nullptr, nullptr, CountMonitor, reinterpret_cast<LPARAM>(&collector));
    // The number of display devices is used for the log line only; the list itself is built from
    // the monitors.
    int deviceCount = 0;
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof(device);
    while (os.EnumDisplayDevicesW(nullptr, static_cast<DWORD>(deviceCount), &device, 0)) deviceCount++;
    LogFormat(L"モニターの数：%d  ディスプレイデバイスの数：%d", collector.Count, deviceCount);

    // At least one record is allocated, because the fallback below needs a slot when no monitor is
    // reported.
    const int capacity = collector.Count > 0 ? collector.Count : 1;
    collector.Displays = static_cast<DisplayRecord *>(MV_CALLOC(sizeof(DisplayRecord) * static_cast<size_t>(capacity)));
    if (collector.Displays == nullptr) {
        LogFormat(L"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました");
        LogIndentDown();
        return -1;
    }
    collector.Capacity = capacity;
    // RecordMonitor uses Count as its write index, so the total of the first pass must be cleared
    // before the second.
    collector.Count = 0;
    os.EnumDisplayMonitors(nullptr, nullptr, RecordMonitor, reinterpret_cast<LPARAM>(&collector));
    if (collector.Count == 0) {
        // No monitor reported: one display named after the screen device context.
        HDC dc = os.GetDC(nullptr);
        DisplayRecord &display = collector.Displays[collector.Count++];
        display.Primary = 1;
        display.Width = display.Right = os.GetDeviceCaps(dc, HORZRES);
        display.Height = display.Bottom = os.GetDeviceCaps(dc, VERTRES);
        // Depth is bits per plane times planes, for example 32 * 1 = 32.
        display.ColorBits = os.GetDeviceCaps(dc, BITSPIXEL) * os.GetDeviceCaps(dc, PLANES);
        display.RefreshRate = os.GetDeviceCaps(dc, VREFRESH);
        os.lstrcpynW(display.DeviceName, L"DISPLAY", 32);
        os.ReleaseDC(nullptr, dc);
    }

    DisplayList.Displays = collector.Displays;
    DisplayList.Count = collector.Count;
    // The first display stands in as primary when none carries the primary flag.
    DisplayList.PrimaryIndex = 0;
    for (int i = 0; i < DisplayList.Count; i++) {
        DisplayRecord &display = DisplayList.Displays[i];
        if (display.Primary) DisplayList.PrimaryIndex = i;
        CollectModes(display);
        LogFormat(L"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", i, display.DeviceName, display.Width, display.Height,
                  display.ColorBits, display.RefreshRate);
    }
    DisplayList.Ready = 1;
    LogIndentDown();
    LogFormat(L"ディスプレイ情報のセットアップ完了");
    return 0;
}

// The mode arrays go before the records that point to them. Clearing the whole list resets Ready
// and makes earlier pointers from SelectedDisplay invalid. A changed screen mode is not affected.
void DisplayListRelease() {
    for (int i = 0; i < DisplayList.Count; i++) MV_FREE(DisplayList.Displays[i].Modes);
    MV_FREE(DisplayList.Displays);
    memset(&DisplayList, 0, sizeof(DisplayList));
}

// Switches the selected display to the library's screen size and depth, relaxing the request step
// by step. With 16 bits at 75 Hz it tries that first, then 16 bits at the system's choice of rate,
// then, where allowed, 32 bits. failureIsError also decides whether a final failure is logged as
// an error or as a fall back to stretched output.
int DisplayEnterScreenMode(int failureIsError) {
    int width, height;
    GetScreenSize(&width, &height);
    const int bits = ScreenColorBitsInUse();
    LogFormat(L"画面モードの変更処理を開始します %u x %u  %u bit ", width, height, bits);
    if (bits != 16 && bits != 32) {
        LogFormat(L"失敗しました");
        LogErrorFormat(ScreenErrorColorMode, L"Morvaが対応していない画面カラーモードが指定されました");
        return -1;
    }
    LogText(L"画面解像度を変更します... ");
    // The result is not needed: without a list SelectedDisplay gives null, and a null device name
    // means the primary display.
    DisplayListSetup();
    const wchar_t *device = DeviceNameOf(SelectedDisplay());
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    // Only the fields flagged here are taken from the structure, so the refresh rate joins in only
    // when one was set.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (ScreenSettings.RefreshRate > 0) {
        mode.dmDisplayFrequency = static_cast<DWORD>(ScreenSettings.RefreshRate);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    OsApiTable &os = Os();
    // The mode is captured by reference, so each retry sends the fields as edited since the last
    // attempt. CDS_FULLSCREEN makes the change temporary, and the user's stored settings stay as
    // they are.
    auto change = [&]() { return os.ChangeDisplaySettingsExW(device, &mode, nullptr, CDS_FULLSCREEN, nullptr); };
    LONG result = change();
    if (result != DISP_CHANGE_SUCCESSFUL && (mode.dmFields & DM_DISPLAYFREQUENCY)) {
        mode.dmFields &= ~static_cast<DWORD>(DM_DISPLAYFREQUENCY);
        result = change();
    }
    // The device path draws at any display depth; the software path only when forced to run.
    if (result != DISP_CHANGE_SUCCESSFUL && (ScreenState.SoftwareForced || !failureIsError) && bits != 32) {
        mode.dmBitsPerPel = 32;
        result = change();
    }
    if (result != DISP_CHANGE_SUCCESSFUL) {
        LogText(L"\n");
        if (failureIsError) {
            LogErrorFormat(ScreenErrorMode, L"画面モードの変更に失敗しました");
        } else {
            LogFormat(L"画面モードの変更に失敗しました、ディスプレイ全体に拡大して表示します");
        }
        return -1;
    }
    // Recorded only after success, so DisplayRestoreMode never undoes a change that did not
    // happen. The name is copied because the list may be released before the mode is restored.
    ChangedMode.Changed = 1;
    ChangedMode.NamedDevice = device != nullptr;
    if (device != nullptr) os.lstrcpynW(ChangedMode.DeviceName, device, 32);
    LogText(L"成功しました\n");
    return 0;
}

void DisplayRestoreMode() {
    if (!ChangedMode.Changed) return;
    // A null mode returns the display to the settings stored in the registry, which the temporary
    // change left alone.
    Os().ChangeDisplaySettingsExW(ChangedMode.NamedDevice ? ChangedMode.DeviceName : nullptr, nullptr, nullptr, 0, nullptr);
    ChangedMode.Changed = 0;
}

int DisplayModeChanged() { return ChangedMode.Changed; }

void DisplayCurrentRect(int *left, int *top, int *width, int *height) {
    OsApiTable &os = Os();
    DisplayListSetup();
    const DisplayRecord *display = SelectedDisplay();
    *left = display != nullptr ? display->Left : 0;
    *top = display != nullptr ? display->Top : 0;
    *width = display != nullptr ? display->Width : 0;
    *height = display != nullptr ? display->Height : 0;
    // The list holds the desktop as it was: the display's current settings tell its mode now.
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (os.EnumDisplaySettingsExW(DeviceNameOf(display), ENUM_CURRENT_SETTINGS, &mode, 0) && mode.dmPelsWidth > 0 &&
        mode.dmPelsHeight > 0) {
        // The position is used only when the system marks it as filled in; otherwise the corner
        // from the list stands.
        if (mode.dmFields & DM_POSITION) {
            *left = mode.dmPosition.x;
            *top = mode.dmPosition.y;
        }
        *width = static_cast<int>(mode.dmPelsWidth);
        *height = static_cast<int>(mode.dmPelsHeight);
    }
    // The last resort is the size of the primary screen, for when neither the list nor the current
    // settings gave a usable one.
    if (*width <= 0 || *height <= 0) {
        *width = os.GetSystemMetrics(SM_CXSCREEN);
        *height = os.GetSystemMetrics(SM_CYSCREEN);
    }
}

// The user's choice counts only while it is a valid index: with two displays, index 2 falls back
// to the primary one. The pointer leads into the list and holds until DisplayListRelease.
const DisplayRecord *SelectedDisplay() {
    if (!DisplayList.Ready || DisplayList.Count == 0) return nullptr;
    int index = DisplayList.PrimaryIndex;
    if (ScreenSettings.DisplayChosen && ScreenSettings.DisplayIndex >= 0 && ScreenSettings.DisplayIndex < DisplayList.Count)
        index = ScreenSettings.DisplayIndex;
    return &DisplayList.Displays[index];
}

} // namespace Morva
