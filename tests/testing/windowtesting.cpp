/*
 * Starts the library in window mode for a test and acts on its window from outside, through X
 * programs of the host. RunX starts these through a shell, and the screenshot, the focus helpers
 * and OtherXProgram build on it. Files pass between the two sides under two names, with /tmp for
 * the shell and Z: in front for Win32 calls. PumpUntil and PumpFor keep the library's messages
 * handled while a test waits.
 */
#include "windowtesting.h"

#include "testing.h"
#include "windows/mvwindow.h"

#include <vector>

namespace MorvaTest {

// Wine cannot wait on a Linux process it started, so the shell that runs the program writes the
// exit code into a file under /tmp (drive Z: in Wine), which is polled for.
bool RunX(const std::wstring &program, const std::wstring &arguments) {
    // The process id and the call number keep the result files of parallel runs and successive
    // calls apart.
    static int calls;
    const std::wstring name = L"morva-sh-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++calls);
    const std::wstring done = L"Z:\\tmp\\" + name;
    DeleteFileW(done.c_str());
    std::wstring command = L"/bin/sh -c \"" + program + L" " + arguments + L"; echo $? > /tmp/" + name + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    const DWORD start = GetTickCount();
    std::vector<unsigned char> code;
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    while (GetTickCount() - start < 20000) {
        code = ReadFileBytes(done.c_str());
        // The newline is the last byte echo writes, so a file seen without it may still be
        // incomplete.
        if (!code.empty() && code.back() == '\n') break;
        Sleep(5);
    }
    DeleteFileW(done.c_str());
    // Exit code 0 arrives as two bytes, the digit and the newline. A code of 127 gives four bytes
    // and a timeout fewer than two, so both return false.
    return code.size() == 2 && code[0] == '0';
}

bool RunShell(const std::wstring &commandLine) { return RunX(commandLine, L""); }

bool Xdo(const std::wstring &arguments) { return RunX(L"/usr/bin/xdotool", arguments); }

bool XSet(const std::wstring &arguments) { return RunX(L"/usr/bin/xset", arguments); }

int ExpectedWindowsVersion() {
    wchar_t value[8] = {};
    if (GetEnvironmentVariableW(L"MORVA_EXPECT_WINDOWS", value, 8) == 0) return 10;
    return _wtoi(value);
}

void ExpectTheWindowsOfThisRun() {
    ASSERT_TRUE(StartLibraryInWindowMode());
    const int expected = ExpectedWindowsVersion();
    ASSERT_TRUE(expected == 10 || expected == 7) << expected;
    EXPECT_EQ(Morva::SystemInfo.OsCode, expected == 10 ? Morva::OsCode_Windows10 : Morva::OsCode_Windows7);
    const std::vector<LogLine> lines = ReadLogLines();
    const std::wstring name = expected == 10 ? L"ＯＳ  Windows 10 ( Build " : L"ＯＳ  Windows 7 ( Build ";
    EXPECT_GE(FindLine(lines, name), 0) << testing::PrintToString(name);
    EndLibraryAndReset();
}

unsigned long XWindowOf(HWND window) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetPropW(window, L"__wine_x11_whole_window")));
}

bool PumpUntil(const std::function<bool()> &done, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // A condition that came true during the last pass still counts, as done() is asked once
        // more after the limit.
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) return done();
        Morva::ProcessWindowMessages();
        Sleep(1);
    }
    return true;
}

void PumpFor(int milliseconds) {
    const DWORD start = GetTickCount();
    while (static_cast<int>(GetTickCount() - start) < milliseconds) {
        Morva::ProcessWindowMessages();
        Sleep(1);
    }
}

std::vector<uint32_t> XScreenPixels(int x, int y, int width, int height) {
    const std::wstring file = L"/tmp/morva-root-" + std::to_wstring(GetCurrentProcessId()) + L".rgb";
    std::vector<uint32_t> pixels;
    if (!RunShell(L"xwd -root -silent | convert xwd:- -crop " + std::to_wstring(width) + L"x" + std::to_wstring(height) +
                  L"+" + std::to_wstring(x) + L"+" + std::to_wstring(y) + L" -depth 8 rgb:" + file))
        return pixels;
    const std::vector<unsigned char> rgb = ReadFileBytes((L"Z:" + file).c_str());
    DeleteFileIfAny((L"Z:" + file).c_str());
    // The raw output has no header, just three bytes a pixel: 12 34 56 become 0x00123456.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return pixels;
}

bool FocusMainWindow() {
    const unsigned long x = XWindowOf(Morva::WindowState.MainWindow);
    if (x == 0) return false;
    if (!Xdo(L"windowfocus --sync " + std::to_wstring(x))) return false;
    return PumpUntil([] { return GetForegroundWindow() == Morva::WindowState.MainWindow && Morva::WindowState.WindowActive != 0; });
}

OtherXProgram::OtherXProgram() : PidFile(L"/tmp/morva-xlogo-" + std::to_wstring(GetCurrentProcessId())) {
    // xlogo runs in the background so that the shell can finish and RunX return; $! is its process
    // id. The search then waits until its window exists, so that Focus has a target.
    Started = RunShell(L"(xlogo -geometry 64x64-0-0 >/dev/null 2>&1 & echo $! > " + PidFile + L")") &&
              Xdo(L"search --sync --limit 1 --class xlogo");
}

OtherXProgram::~OtherXProgram() {
    // This runs even if Started is false, since xlogo may be running although its window was not
    // found. The id file must outlast the kill that reads it.
    RunShell(L"kill $(cat " + PidFile + L")");
    DeleteFileIfAny((L"Z:" + PidFile).c_str());
}

bool OtherXProgram::Focus() { return Started && Xdo(L"search --limit 1 --class xlogo windowfocus --sync"); }

bool StartLibraryInWindowMode() {
    StartFreshLog();
    Morva::ChangeWindowMode(1);
    return Morva::InitializeLibrary() == 0;
}

void EndLibraryAndReset() {
    Morva::EndLibrary();
    // The defaults go back before window mode is chosen again, so that they cannot overwrite that
    // choice for the next start.
    Morva::WindowState.Settings = Morva::WindowSettings{};
    Morva::ChangeWindowMode(1);
}

} // namespace MorvaTest
