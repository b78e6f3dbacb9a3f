// Helpers for tests that drive the library's real window under Xvfb: starting the library,
// pumping until something happens, and sending keys and clicks through xdotool.
#ifndef MORVA_WINDOWTESTING_H
#define MORVA_WINDOWTESTING_H

// The system headers in the order the library includes them.
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace MorvaTest {

// Runs an X program of the host (/usr/bin/xdotool, /usr/bin/xset) with the arguments and waits
// for it; true when it ran and exited with 0.
bool RunX(const std::wstring &program, const std::wstring &arguments);
// Runs a whole command line with /bin/sh (no double quotes in it) and waits for it; true when it
// exited with 0.
bool RunShell(const std::wstring &commandLine);
bool Xdo(const std::wstring &arguments);
bool XSet(const std::wstring &arguments);
// The Windows version the test runs as: 10, or the value of MORVA_EXPECT_WINDOWS (7 for the
// registrations that run a copy of the executable as Windows 7).
int ExpectedWindowsVersion();
// Starts and ends the library, expecting it to see the Windows version of this run (the test of
// the prefix's set-up that each executable with a Windows 7 run has).
void ExpectTheWindowsOfThisRun();
// Pixels of the X screen (0x00RRGGBB), row by row, from a screenshot of the root window.
std::vector<uint32_t> XScreenPixels(int x, int y, int width, int height);
// The X window of a Win32 window (Wine keeps it as a window property); 0 when unknown.
unsigned long XWindowOf(HWND window);
// Gives the main window the X input focus and waits until the library sees it active.
bool FocusMainWindow();
// Pumps messages (1 ms apart) until done() or timeoutMs passed; returns done().
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// Pumps a few passes so that input already sent has been handled.
void PumpFor(int milliseconds);

// Another X program to give the X focus to (an xlogo in the corner of the display), started with
// the object and ended by its process id with it.
class OtherXProgram {
public:
    OtherXProgram();
    ~OtherXProgram();
    bool Focus();                  // gives it the X focus
    bool Started;

private:
    std::wstring PidFile;
};

// Fresh log, window mode, library started; false when the start failed.
bool StartLibraryInWindowMode();
void EndLibraryAndReset();

} // namespace MorvaTest

#endif
