// The main window and the message pump. Placeholder: no window is made yet, and the pump reports
// at once that the program has to end.
#include "mvwin.h"

namespace Morva {

HWND MainWindow;
HINSTANCE ModuleInstance;
DWORD MainThreadId;

int StartSystemAndWindow() {
    MainThreadId = Os().GetCurrentThreadId();
    return LogPlaceholder(L"StartSystemAndWindow");
}

int EndWindow() {
    WindowClosed = 1;
    QuitRequested = 1;
    return LogPlaceholder(L"EndWindow");
}

void ApplyMenuForWindowMode() {}
int ChangeWindowModeOfLiveWindow() { return 0; }
void UnregisterMainWindowClass() {}
void DestroyLeftoverMainWindows() {}

int ProcessWindowMessages() {
    StampMemoryTime();
    return -1;
}

} // namespace Morva
