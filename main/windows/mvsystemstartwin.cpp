// The system part of the window start-up: the memory report, the timer check and the screen saver,
// and the loading of optional system libraries (XInput, the message-hook library, …).
#include "mvwindow.h"
#include "../mvfile.h"

namespace Morva {

// Optional libraries are loaded the way the function table loads its own: by name, at run time.
HMODULE LoadSystemLibrary(const wchar_t *name) { return LoadLibraryW(name); }

void *FindSystemFunction(HMODULE module, const char *name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

void FreeSystemLibrary(HMODULE module) {
    if (module != nullptr) FreeLibrary(module);
}

// Where the system has the safe search flags (AddDllDirectory comes with them), the loader looks
// in the program's folder, the system folder and the folders the program added itself; elsewhere
// the program's folder is named in full. A plain search would try the current directory too,
// where anyone may plant a library of that name.
void *LoadOptionalLibrary(const wchar_t *name, wchar_t *foundPath, int foundChars) {
    OsApiTable &os = Os();
    if (foundPath != nullptr && foundChars > 0) foundPath[0] = 0;
    if (os.LoadLibraryExW == nullptr || os.GetModuleFileNameW == nullptr) return nullptr;
    HMODULE module = nullptr;
    if (os.AddDllDirectory != nullptr) {
        module = os.LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    } else {
        wchar_t path[FilePathChars];
        const DWORD length = os.GetModuleFileNameW(nullptr, path, FilePathChars);
        if (length == 0 || length >= FilePathChars) return nullptr;
        DWORD folder = length;
        while (folder > 0 && path[folder - 1] != L'\\' && path[folder - 1] != L'/') folder--;
        const size_t nameLength = wcslen(name);
        if (folder == 0 || folder + nameLength >= FilePathChars) return nullptr;
        memcpy(path + folder, name, (nameLength + 1) * sizeof(wchar_t));
        module = os.LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module != nullptr && foundPath != nullptr && foundChars > 0) {
        const DWORD length = os.GetModuleFileNameW(module, foundPath, static_cast<DWORD>(foundChars));
        foundPath[length < static_cast<DWORD>(foundChars) ? length : foundChars - 1] = 0;
    }
    return module;
}

void *FindOptionalFunction(void *library, const char *name) {
    return FindSystemFunction(static_cast<HMODULE>(library), name);
}

void FreeOptionalLibrary(void *library) { FreeSystemLibrary(static_cast<HMODULE>(library)); }

// The process draws in real pixels: a display scaled above 100 % must not stretch its window.
// Per monitor where the system has it (v2 from Windows 10 1703, then the first per-monitor kind,
// then Windows 8.1's shcore), else for the system's DPI (Vista); a program that declared its
// awareness already (by its manifest) keeps it.
void DeclareDpiAwareness() {
    OsApiTable &os = Os();
    LogText(L"高DPIへの対応を宣言します... ");
    const wchar_t *kind = nullptr;
    bool declared = false;
    if (os.SetProcessDpiAwarenessContext != nullptr) {
        if (os.SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
            kind = L"モニター毎 (v2)";
        } else if (os.GetLastError() == ERROR_ACCESS_DENIED) {
            declared = true;
        } else if (os.SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
            kind = L"モニター毎";
        } else {
            declared = os.GetLastError() == ERROR_ACCESS_DENIED;
        }
    }
    if (kind == nullptr && !declared && os.SetProcessDpiAwareness != nullptr) {
        const HRESULT result = os.SetProcessDpiAwareness(2);   // PROCESS_PER_MONITOR_DPI_AWARE
        if (SUCCEEDED(result)) kind = L"モニター毎";
        declared = result == E_ACCESSDENIED;
    }
    if (kind == nullptr && !declared && os.SetProcessDPIAware != nullptr && os.SetProcessDPIAware()) kind = L"システム";
    if (kind != nullptr) {
        LogFormat(L"%s", LogTranslate(kind));
    } else if (declared) {
        LogFormat(L"宣言済みです");
    } else {
        LogFormat(L"対応していません");
    }
}

void LogMemoryReport() {
    OsApiTable &os = Os();
    constexpr double MB = 1048576.0;
    if (SystemInfo.OsCode >= OsCode_Windows2000) {
        HMODULE kernel = LoadSystemLibrary(L"Kernel32.dll");
        typedef BOOL(WINAPI * StatusExFn)(MEMORYSTATUSEX *);
        StatusExFn statusEx = reinterpret_cast<StatusExFn>(FindSystemFunction(kernel, "GlobalMemoryStatusEx"));
        if (statusEx != nullptr) {
            MEMORYSTATUSEX status = {};
            status.dwLength = sizeof(status);
            if (statusEx(&status)) {
                WindowState.TotalMemoryMB = static_cast<double>(status.ullTotalPhys) / MB;
                WindowState.FreeMemoryMB = static_cast<double>(status.ullAvailPhys) / MB;
                LogFormat(L"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", WindowState.TotalMemoryMB, WindowState.FreeMemoryMB);
            }
            FreeSystemLibrary(kernel);
            return;
        }
        FreeSystemLibrary(kernel);
    }
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    os.GlobalMemoryStatus(&status);
    WindowState.TotalMemoryMB = static_cast<double>(status.dwTotalPhys) / MB;
    WindowState.FreeMemoryMB = static_cast<double>(status.dwAvailPhys) / MB;
    LogFormat(L"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", WindowState.TotalMemoryMB, WindowState.FreeMemoryMB);
}

// Begins the finest multimedia timer period and, with a performance counter, compares how often
// each clock moves within a short span: the finer one is used for timing.
void CheckTimers() {
    OsApiTable &os = Os();
    LARGE_INTEGER frequency = {};
    os.QueryPerformanceFrequency(&frequency);
    LibraryState.PerformanceFrequency = frequency.QuadPart;
    LibraryState.HighResTimerAvailable = LibraryState.PerformanceFrequency != 0;

    TIMECAPS caps = {};
    if (os.timeGetDevCaps != nullptr && os.timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR) {
        WindowState.TimerPeriod = caps.wPeriodMin;
        os.timeBeginPeriod(WindowState.TimerPeriod);
    }
    if (!LibraryState.HighResTimerAvailable || os.timeGetTime == nullptr) return;

    LogFormat(L"タイマーの精度を検査します");
    const DWORD start = os.timeGetTime();
    DWORD lastTime = start;
    LARGE_INTEGER lastCounter = {};
    os.QueryPerformanceCounter(&lastCounter);
    int timeChanges = 0, counterChanges = 0;
    while (timeChanges < 60 && counterChanges < 60) {
        const DWORD now = os.timeGetTime();
        if (now - start >= 1000) break;
        if (now != lastTime) {
            timeChanges++;
            lastTime = now;
        }
        LARGE_INTEGER counter = {};
        os.QueryPerformanceCounter(&counter);
        if (counter.QuadPart != lastCounter.QuadPart) {
            counterChanges++;
            lastCounter = counter;
        }
    }
    LogFormat(L"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d ", timeChanges, counterChanges);
    if (counterChanges < timeChanges) {
        LogFormat(L"Multi Media Timer を使用します Timer 精度 : %d.00 ms ", static_cast<int>(WindowState.TimerPeriod));
        LibraryState.HighResTimerAvailable = 0;
    } else {
        LogFormat(L"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ", static_cast<double>(LibraryState.PerformanceFrequency) / 1000.0);
    }
}

void EndTimerPeriod() {
    if (WindowState.TimerPeriod != 0 && Os().timeEndPeriod != nullptr) Os().timeEndPeriod(WindowState.TimerPeriod);
    WindowState.TimerPeriod = 0;
}

// The screen saver stays off while the library runs; its earlier state comes back at the end.
void SwitchScreenSaverOff() {
    OsApiTable &os = Os();
    BOOL active = FALSE;
    if (os.SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) WindowState.ScreenSaverWasActive = active ? 1 : 2;
    os.SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
}

void RestoreScreenSaver() {
    // Unknown earlier state: switch it on, as the system default is.
    const BOOL active = WindowState.ScreenSaverWasActive != 2;
    Os().SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active, nullptr, SPIF_SENDCHANGE);
}

} // namespace Morva
