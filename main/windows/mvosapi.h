// The operating-system function table: every system library the library uses, loaded by name,
// and every function of it looked up by name, in binding order.
#ifndef MVOSAPI_H
#define MVOSAPI_H

// On 32-bit Windows these are macros for the non-Ptr functions and user32 does not export them;
// the table keeps its own slots for them, which then stay null.
#undef SetWindowLongPtrA
#undef SetWindowLongPtrW
#undef GetWindowLongPtrA
#undef GetWindowLongPtrW
#undef SetClassLongPtrW

namespace Morva {

// Gives the program one table of pointers to Windows functions that are looked up by name at run
// time, so a system lacking some of them need not stop it from loading. MV_OS_API_LIST is the
// single source: one expansion numbers the libraries and another makes the table's fields, so the
// two cannot drift apart. Callers take the table from Os(), which has it bound on first use, and
// then call through fields named like the functions themselves. A function that may be absent has
// to be tested for null first, as the log and input code do with timeGetTime.
typedef LONG_PTR(WINAPI *OsSetWindowLongPtrFn)(HWND, int, LONG_PTR);
// Serves both the A and the W entry, as neither takes any text. LONG_PTR is as wide as a pointer,
// 4 bytes in a 32-bit build and 8 in a 64-bit one, so a window procedure or an object address read
// through it keeps all its bits.
typedef LONG_PTR(WINAPI *OsGetWindowLongPtrFn)(HWND, int);
// Kept apart from the window type because the old class value comes back unsigned, as ULONG_PTR,
// although the new one is passed as LONG_PTR. The two function types differ, so one pointer type
// could not serve both without a cast.
typedef ULONG_PTR(WINAPI *OsSetClassLongPtrFn)(HWND, int, LONG_PTR);
// Written out because the ordinary Windows headers do not declare RtlGetVersion, which leaves
// nothing for decltype to take the type from. The LONG is an NTSTATUS, 0 on success, and the
// caller must fill in dwOSVersionInfoSize before the call. Unlike GetVersionExW, it reports the
// real system version even when the program's manifest does not name that version.
typedef LONG(WINAPI *OsRtlGetVersionFn)(OSVERSIONINFOW *);
// An int is passed the same way as the enumeration, so the header that declares
// PROCESS_DPI_AWARENESS is not needed here. Systems before Windows 8.1 do not have the function,
// so its slot has to be tested before use.
typedef HRESULT(WINAPI *OsSetProcessDpiAwarenessFn)(int);   // shcore's, with PROCESS_DPI_AWARENESS

// LIB(id, file name) starts a library; FN(id, name) and FNT(id, name, type) are its functions.
#define MV_OS_API_LIST(LIB, FN, FNT) \
    LIB(Ws2_32, L"ws2_32.dll") \
    FN(Ws2_32, WSAGetLastError) \
    FN(Ws2_32, WSAStartup) \
    FN(Ws2_32, WSACleanup) \
    FN(Ws2_32, WSAAsyncSelect) \
    FN(Ws2_32, getaddrinfo) \
    FN(Ws2_32, freeaddrinfo) \
    FN(Ws2_32, gethostbyaddr) \
    FN(Ws2_32, gethostbyname) \
    FN(Ws2_32, gethostname) \
    FN(Ws2_32, ntohs) \
    FN(Ws2_32, htons) \
    FN(Ws2_32, connect) \
    FN(Ws2_32, socket) \
    FN(Ws2_32, send) \
    FN(Ws2_32, sendto) \
    FN(Ws2_32, recvfrom) \
    FN(Ws2_32, accept) \
    FN(Ws2_32, closesocket) \
    FN(Ws2_32, shutdown) \
    FN(Ws2_32, listen) \
    FN(Ws2_32, bind) \
    FN(Ws2_32, inet_addr) \
    FN(Ws2_32, recv) \
    FN(Ws2_32, setsockopt) \
    LIB(Imm32, L"Imm32.dll") \
    FN(Imm32, ImmAssociateContext) \
    FN(Imm32, ImmGetContext) \
    FN(Imm32, ImmReleaseContext) \
    FN(Imm32, ImmGetOpenStatus) \
    FN(Imm32, ImmGetConversionStatus) \
    FN(Imm32, ImmNotifyIME) \
    FN(Imm32, ImmSetOpenStatus) \
    FN(Imm32, ImmGetCandidateListW) \
    FN(Imm32, ImmGetCandidateListCountW) \
    FN(Imm32, ImmGetCompositionStringW) \
    FN(Imm32, ImmSetCompositionStringW) \
    LIB(Winmm, L"winmm.dll") \
    FN(Winmm, timeSetEvent) \
    FN(Winmm, timeKillEvent) \
    FN(Winmm, timeBeginPeriod) \
    FN(Winmm, timeEndPeriod) \
    FN(Winmm, timeGetTime) \
    FN(Winmm, timeGetDevCaps) \
    FN(Winmm, joyGetPosEx) \
    FN(Winmm, joyGetDevCapsW) \
    FN(Winmm, mciSendCommandW) \
    LIB(Kernel32, L"kernel32.dll") \
    FN(Kernel32, GetModuleHandleW) \
    FN(Kernel32, GetModuleFileNameW) \
    FN(Kernel32, LoadLibraryExW) \
    FN(Kernel32, AddDllDirectory) \
    FN(Kernel32, VerifyVersionInfoW) \
    FN(Kernel32, VerSetConditionMask) \
    FN(Kernel32, CreateEventA) \
    FN(Kernel32, SetEvent) \
    FN(Kernel32, ResetEvent) \
    FN(Kernel32, CreateThread) \
    FN(Kernel32, SetThreadPriority) \
    FN(Kernel32, GetThreadPriority) \
    FN(Kernel32, ExitThread) \
    FN(Kernel32, GetExitCodeThread) \
    FN(Kernel32, GetCurrentThread) \
    FN(Kernel32, GetCurrentThreadId) \
    FN(Kernel32, SuspendThread) \
    FN(Kernel32, ResumeThread) \
    FN(Kernel32, WaitForSingleObject) \
    FN(Kernel32, WaitForMultipleObjects) \
    FN(Kernel32, GetProcessHeap) \
    FN(Kernel32, HeapAlloc) \
    FN(Kernel32, HeapFree) \
    FN(Kernel32, VirtualAlloc) \
    FN(Kernel32, VirtualFree) \
    FN(Kernel32, VirtualQuery) \
    FN(Kernel32, GlobalAlloc) \
    FN(Kernel32, GlobalFree) \
    FN(Kernel32, GlobalLock) \
    FN(Kernel32, GlobalUnlock) \
    FN(Kernel32, GlobalSize) \
    FN(Kernel32, CreateSemaphoreA) \
    FN(Kernel32, ReleaseSemaphore) \
    FN(Kernel32, GetVersionExA) \
    FN(Kernel32, GetVersionExW) \
    FN(Kernel32, GetSystemInfo) \
    FN(Kernel32, lstrlenA) \
    FN(Kernel32, lstrlenW) \
    FN(Kernel32, lstrcmpA) \
    FN(Kernel32, lstrcmpW) \
    FN(Kernel32, lstrcpyA) \
    FN(Kernel32, lstrcpyW) \
    FN(Kernel32, lstrcpynA) \
    FN(Kernel32, lstrcpynW) \
    FN(Kernel32, GetTickCount) \
    FN(Kernel32, QueryPerformanceCounter) \
    FN(Kernel32, QueryPerformanceFrequency) \
    FN(Kernel32, CloseHandle) \
    FN(Kernel32, GetTempPathA) \
    FN(Kernel32, GetTempPathW) \
    FN(Kernel32, GetTempFileNameW) \
    FN(Kernel32, CreateFileA) \
    FN(Kernel32, CreateFileW) \
    FN(Kernel32, DeleteFileA) \
    FN(Kernel32, DeleteFileW) \
    FN(Kernel32, MoveFileExW) \
    FN(Kernel32, GetFileSize) \
    FN(Kernel32, WriteFile) \
    FN(Kernel32, ReadFile) \
    FN(Kernel32, SetFilePointer) \
    FN(Kernel32, FindFirstFileW) \
    FN(Kernel32, FindNextFileW) \
    FN(Kernel32, FindClose) \
    FN(Kernel32, SetCurrentDirectoryW) \
    FN(Kernel32, GetCurrentDirectoryW) \
    FN(Kernel32, Sleep) \
    FN(Kernel32, InitializeCriticalSection) \
    FN(Kernel32, DeleteCriticalSection) \
    FN(Kernel32, EnterCriticalSection) \
    FN(Kernel32, LeaveCriticalSection) \
    FN(Kernel32, ExitProcess) \
    FN(Kernel32, TerminateProcess) \
    FN(Kernel32, GetCurrentProcess) \
    FN(Kernel32, LoadResource) \
    FN(Kernel32, FindResourceW) \
    FN(Kernel32, LockResource) \
    FN(Kernel32, SizeofResource) \
    FN(Kernel32, GetOEMCP) \
    FN(Kernel32, OutputDebugStringW) \
    FN(Kernel32, GlobalMemoryStatus) \
    FN(Kernel32, MulDiv) \
    FN(Kernel32, GetLocalTime) \
    FN(Kernel32, GetSystemPowerStatus) \
    FN(Kernel32, FileTimeToLocalFileTime) \
    FN(Kernel32, FileTimeToSystemTime) \
    FN(Kernel32, GetLastError) \
    FN(Kernel32, MultiByteToWideChar) \
    LIB(Ole32, L"ole32.dll") \
    FN(Ole32, CoCreateInstance) \
    FN(Ole32, CoTaskMemAlloc) \
    FN(Ole32, CoTaskMemFree) \
    FN(Ole32, CoInitializeEx) \
    FN(Ole32, CoFreeUnusedLibraries) \
    FN(Ole32, CoUninitialize) \
    LIB(OleAut32, L"oleaut32.dll") \
    FN(OleAut32, SysFreeString) \
    LIB(ComCtl32, L"comctl32.dll") \
    FN(ComCtl32, InitCommonControls) \
    LIB(User32, L"User32.dll") \
    FN(User32, WINNLSEnableIME) \
    FN(User32, UpdateLayeredWindow) \
    FN(User32, CreateWindowExA) \
    FN(User32, CreateWindowExW) \
    FN(User32, DestroyWindow) \
    FN(User32, ShowWindow) \
    FN(User32, UpdateWindow) \
    FN(User32, BringWindowToTop) \
    FN(User32, SetForegroundWindow) \
    FN(User32, GetWindowThreadProcessId) \
    FN(User32, SetActiveWindow) \
    FN(User32, GetForegroundWindow) \
    FN(User32, GetActiveWindow) \
    FN(User32, GetDesktopWindow) \
    FN(User32, FindWindowW) \
    FN(User32, MoveWindow) \
    FN(User32, SetWindowPos) \
    FN(User32, GetClientRect) \
    FN(User32, AdjustWindowRectEx) \
    FN(User32, AdjustWindowRectExForDpi) \
    FN(User32, GetDpiForWindow) \
    FN(User32, SetProcessDpiAwarenessContext) \
    FN(User32, SetProcessDPIAware) \
    FN(User32, GetWindowRect) \
    FN(User32, IsIconic) \
    FN(User32, SetWindowLongA) \
    FN(User32, SetWindowLongW) \
    FNT(User32, SetWindowLongPtrA, OsSetWindowLongPtrFn) \
    FNT(User32, SetWindowLongPtrW, OsSetWindowLongPtrFn) \
    FN(User32, GetWindowLongA) \
    FN(User32, GetWindowLongW) \
    FNT(User32, GetWindowLongPtrA, OsGetWindowLongPtrFn) \
    FNT(User32, GetWindowLongPtrW, OsGetWindowLongPtrFn) \
    FN(User32, SetWindowTextW) \
    FN(User32, ClientToScreen) \
    FN(User32, EnumDisplayDevicesW) \
    FN(User32, ShutdownBlockReasonCreate) \
    FN(User32, ShutdownBlockReasonDestroy) \
    FN(User32, SetTimer) \
    FN(User32, PostThreadMessageA) \
    FN(User32, PostThreadMessageW) \
    FN(User32, PeekMessageA) \
    FN(User32, PeekMessageW) \
    FN(User32, GetMessageA) \
    FN(User32, GetMessageW) \
    FN(User32, SendMessageA) \
    FN(User32, SendMessageW) \
    FN(User32, PostMessageA) \
    FN(User32, PostMessageW) \
    FN(User32, PostQuitMessage) \
    FN(User32, DefWindowProcA) \
    FN(User32, DefWindowProcW) \
    FN(User32, CallWindowProcW) \
    FN(User32, TranslateAcceleratorW) \
    FN(User32, TranslateMessage) \
    FN(User32, DispatchMessageA) \
    FN(User32, DispatchMessageW) \
    FN(User32, MsgWaitForMultipleObjects) \
    FN(User32, GetQueueStatus) \
    FN(User32, RegisterWindowMessageA) \
    FN(User32, RegisterWindowMessageW) \
    FN(User32, RegisterClassA) \
    FN(User32, RegisterClassW) \
    FN(User32, RegisterClassExA) \
    FN(User32, RegisterClassExW) \
    FN(User32, UnregisterClassA) \
    FN(User32, UnregisterClassW) \
    FN(User32, SetClassLongW) \
    FNT(User32, SetClassLongPtrW, OsSetClassLongPtrFn) \
    FN(User32, GetDC) \
    FN(User32, ReleaseDC) \
    FN(User32, BeginPaint) \
    FN(User32, EndPaint) \
    FN(User32, MessageBoxA) \
    FN(User32, MessageBoxW) \
    FN(User32, GetSystemMetrics) \
    FN(User32, ChangeDisplaySettingsA) \
    FN(User32, ChangeDisplaySettingsW) \
    FN(User32, ChangeDisplaySettingsExW) \
    FN(User32, EnumDisplaySettingsExW) \
    FN(User32, ShowCursor) \
    FN(User32, SetCursorPos) \
    FN(User32, GetCursorPos) \
    FN(User32, SetCursor) \
    FN(User32, LoadCursorW) \
    FN(User32, LoadIconW) \
    FN(User32, ClipCursor) \
    FN(User32, LoadMenuW) \
    FN(User32, CreateMenu) \
    FN(User32, DeleteMenu) \
    FN(User32, DestroyMenu) \
    FN(User32, EnableMenuItem) \
    FN(User32, GetSubMenu) \
    FN(User32, SetMenuItemInfoW) \
    FN(User32, GetMenuItemInfoW) \
    FN(User32, SetMenu) \
    FN(User32, DrawMenuBar) \
    FN(User32, GetMenuItemCount) \
    FN(User32, InsertMenuItemW) \
    FN(User32, SetWindowRgn) \
    FN(User32, FillRect) \
    FN(User32, SystemParametersInfoW) \
    FN(User32, AttachThreadInput) \
    FN(User32, UnhookWindowsHookEx) \
    FN(User32, GetKeyboardState) \
    FN(User32, KillTimer) \
    FN(User32, EnumDisplaySettingsW) \
    FN(User32, EnumDisplayMonitors) \
    FN(User32, IsDialogMessageW) \
    FN(User32, OpenClipboard) \
    FN(User32, CloseClipboard) \
    FN(User32, EmptyClipboard) \
    FN(User32, SetClipboardData) \
    FN(User32, GetClipboardData) \
    FN(User32, IsClipboardFormatAvailable) \
    FN(User32, CreateAcceleratorTableW) \
    FN(User32, DestroyAcceleratorTable) \
    FN(User32, CopyAcceleratorTableW) \
    FN(User32, GetMonitorInfoW) \
    FN(User32, CloseTouchInputHandle) \
    FN(User32, GetTouchInputInfo) \
    FN(User32, IsTouchWindow) \
    FN(User32, RegisterTouchWindow) \
    FN(User32, UnregisterTouchWindow) \
    LIB(Gdi32, L"gdi32.dll") \
    FN(Gdi32, AddFontMemResourceEx) \
    FN(Gdi32, RemoveFontMemResourceEx) \
    FN(Gdi32, GetFontUnicodeRanges) \
    FN(Gdi32, GetDeviceCaps) \
    FN(Gdi32, EnumFontFamiliesExA) \
    FN(Gdi32, EnumFontFamiliesExW) \
    FN(Gdi32, CreateFontA) \
    FN(Gdi32, CreateFontW) \
    FN(Gdi32, GetTextMetricsW) \
    FN(Gdi32, GetTextExtentPoint32W) \
    FN(Gdi32, GetCharacterPlacementW) \
    FN(Gdi32, GetGlyphOutlineW) \
    FN(Gdi32, TextOutW) \
    FN(Gdi32, SetTextColor) \
    FN(Gdi32, SetBkColor) \
    FN(Gdi32, SetBkMode) \
    FN(Gdi32, CreateCompatibleDC) \
    FN(Gdi32, CreateDCW) \
    FN(Gdi32, GetObjectA) \
    FN(Gdi32, GetObjectW) \
    FN(Gdi32, GetStockObject) \
    FN(Gdi32, SelectObject) \
    FN(Gdi32, DeleteObject) \
    FN(Gdi32, DeleteDC) \
    FN(Gdi32, CreateSolidBrush) \
    FN(Gdi32, Rectangle) \
    FN(Gdi32, BitBlt) \
    FN(Gdi32, CreateDIBSection) \
    FN(Gdi32, StretchDIBits) \
    FN(Gdi32, SetStretchBltMode) \
    FN(Gdi32, SetDIBitsToDevice) \
    FN(Gdi32, GdiFlush) \
    FN(Gdi32, CreateRectRgn) \
    FN(Gdi32, CombineRgn) \
    FN(Gdi32, GetKerningPairsW) \
    FN(Gdi32, GetTextFaceW) \
    FN(Gdi32, GetOutlineTextMetricsW) \
    LIB(Shell32, L"shell32.dll") \
    FN(Shell32, DragQueryFileW) \
    FN(Shell32, DragFinish) \
    FN(Shell32, DragAcceptFiles) \
    LIB(Ntdll, L"ntdll.dll") \
    FNT(Ntdll, RtlGetVersion, OsRtlGetVersionFn) \
    LIB(Mfplat, L"Mfplat.dll") \
    FN(Mfplat, MFStartup) \
    FN(Mfplat, MFShutdown) \
    FN(Mfplat, MFCreateMediaType) \
    FN(Mfplat, MFCreateWaveFormatExFromMFMediaType) \
    FN(Mfplat, MFCreateAttributes) \
    FN(Mfplat, MFCreateAsyncResult) \
    FN(Mfplat, MFInvokeCallback) \
    LIB(Mfreadwrite, L"Mfreadwrite.dll") \
    FN(Mfreadwrite, MFCreateSourceReaderFromURL) \
    FN(Mfreadwrite, MFCreateSourceReaderFromByteStream) \
    LIB(Propsys, L"Propsys.dll") \
    FN(Propsys, PropVariantToInt64) \
    LIB(Shcore, L"shcore.dll") \
    FNT(Shcore, SetProcessDpiAwareness, OsSetProcessDpiAwarenessFn) \
    LIB(Dwmapi, L"dwmapi.dll") \
    FN(Dwmapi, DwmEnableComposition) \
    FN(Dwmapi, DwmGetWindowAttribute) \
    /* end */

enum OsLibraryId {
// Turns each LIB entry into an enumerator and leaves the file name unused: LIB(Winmm, ...) becomes
// OsLib_Winmm with the value 2, after Ws2_32 and Imm32. The comma belongs to this macro, so
// entries that expand to nothing leave no stray commas behind.
#define MV_OS_LIB_ID(id, file) OsLib_##id,
// Makes an entry of two arguments vanish. The enumeration uses it to skip the functions; the table
// below uses it again to skip the libraries, which works because LIB entries have two arguments as
// well.
#define MV_OS_IGNORE_FN(id, name)
// The same for FNT entries. A macro must be given the number of arguments it declares, so the
// third one, the type, calls for a version of its own.
#define MV_OS_IGNORE_FNT(id, name, type)
    // Values run from 0 in list order without gaps, so the name that follows, OsLibraryCount,
    // equals the number of libraries, 16 with the present list. Adding or moving a LIB entry
    // renumbers the ones after it, so these values must not be stored outside the program.
    MV_OS_API_LIST(MV_OS_LIB_ID, MV_OS_IGNORE_FN, MV_OS_IGNORE_FNT)
    OsLibraryCount
};

// The audio compression manager functions, bound separately by library initialisation.
#define MV_ACM_LIST(FN) \
    FN(acmFormatSuggest) FN(acmStreamOpen) FN(acmStreamClose) FN(acmMetrics) \
    FN(acmStreamPrepareHeader) FN(acmStreamConvert) FN(acmStreamUnprepareHeader) FN(acmStreamSize)

// Fields carry the names of the Windows functions, so os.Sleep(1) reads like a direct call but
// goes through the pointer. The flags come first, then the module handles, the functions in list
// order, and the audio compression functions with their own module. Before binding the pointers
// are null, and calling through one would crash.
struct OsApiTable {
    // Atomic so that the flag also orders the memory around it: a thread that reads 1 here sees
    // the pointers written before the flag was set. With a plain int, another thread could see the
    // flag while some pointers still looked null to it.
    std::atomic<int> Bound;        // 1 once every function is in place: set last
    // Threads that use the table for the first time all at once: one binds it, the others wait
    // until it is bound (a thread that went on meanwhile would call functions not looked up yet).
    std::atomic<int> Binding;
    // One handle for each LIB entry, indexed by its OsLib_ value; User32, for instance, is at
    // index 7. The array grows by itself when a library is added to the list.
    HMODULE Module[OsLibraryCount];
// Takes the exact type, calling convention included, from the Windows header: FN(Kernel32, Sleep)
// becomes a field Sleep of the type of &::Sleep. The leading :: is needed because the field has
// the same name as the function. decltype does not evaluate its operand, so no import of the
// function is created. A name the headers do not declare fails to compile here and needs an FNT
// entry instead.
#define MV_OS_FIELD(id, name) decltype(&::name) name;
// Takes the type from the entry, for names the headers give no function for. In a 32-bit build
// SetWindowLongPtrW is only a macro, undefined at the top, yet the field exists in both builds, so
// code naming it compiles either way. Callers must use SetWindowLongW when the slot is null.
#define MV_OS_FIELD_T(id, name, type) type name;
    // Makes one field for each FN and FNT entry. The library plays no part in the field's name, so
    // the same function listed twice, even under two libraries, is a duplicate member and does not
    // compile.
    MV_OS_API_LIST(MV_OS_IGNORE_FN, MV_OS_FIELD, MV_OS_FIELD_T)
    HMODULE AcmModule;
// Needs no library argument, since these functions all belong to AcmModule. They are not part of
// MV_OS_API_LIST, so Bound says nothing about them: having called Os() is not enough to count on
// these pointers, library initialisation must have bound them too.
#define MV_ACM_FIELD(name) decltype(&::name) name;
    MV_ACM_LIST(MV_ACM_FIELD)
};

// The one table all threads share. Reading it directly skips the check in Os() and may find null
// pointers, so ordinary code should not name it.
extern OsApiTable OsApi;

// Every use of the table goes through Os(), which binds it first when it is not bound.
inline OsApiTable &Os() {
    // Once the table is bound this costs a single atomic read for each call. Until then every
    // caller enters BindOsApiTable, possibly several threads at once, so that function may return
    // only when the table is ready for use.
    if (!OsApi.Bound) BindOsApiTable();
    // Returned by reference, as the atomic members make the table impossible to copy. A function
    // that makes several calls can keep the reference, as in OsApiTable &os = Os(), and pay for
    // the check once.
    return OsApi;
}

} // namespace Morva

#endif
