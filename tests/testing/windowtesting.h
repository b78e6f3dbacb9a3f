// Helpers for tests that drive the library's real window under Xvfb: starting the library,
// pumping until something happens, and sending keys and clicks through xdotool.
#ifndef MORVA_WINDOWTESTING_H
#define MORVA_WINDOWTESTING_H

// The system headers in the order the library includes them.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>

namespace MorvaTest {

// Runs a command line with /bin/sh and waits for it; true when it exited with 0.
bool RunShell(const std::wstring &commandLine);
// Runs /usr/bin/xdotool with the arguments and waits for it; true when it ran and exited with 0.
bool Xdo(const std::wstring &arguments);
// The X window of a Win32 window (Wine keeps it as a window property); 0 when unknown.
unsigned long XWindowOf(HWND window);
// Gives the main window the X input focus and waits until the library sees it active.
bool FocusMainWindow();
// Pumps messages (1 ms apart) until done() or timeoutMs passed; returns done().
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// Pumps a few passes so that input already sent has been handled.
void PumpFor(int milliseconds);

// Fresh log, window mode, library started; false when the start failed.
bool StartLibraryInWindowMode();
void EndLibraryAndReset();

} // namespace MorvaTest

#endif
