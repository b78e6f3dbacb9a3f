// The smallest Morva program: a window showing picture.png (from the working folder) until a key
// is pressed.
#include <windows.h>

#include <morva.h>

using namespace Morva;

// Runs the message pump until the window closes (false) or whether any key or button is held
// matches held (true).
static bool WaitForInput(bool held) {
    for (;;) {
        if (ProcessWindowMessages() != 0) return false;
        if ((CheckAnyInput() != 0) == held) return true;
        Sleep(1);
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ChangeWindowMode(1);   // a window rather than the full screen
    SetMainWindowText(L"Minimal");
    if (InitializeLibrary() < 0) return 1;

    const int picture = GraphLoadFile(L"picture.png");
    GraphDrawAt(0, 0, picture, 0);

    // Wait for every key to be let go, then for one press. The line says the program is ready
    // for that press: a key pressed before the first look would count as held from the start.
    if (WaitForInput(false)) {
        LogFormat(L"minimal: picture.png is graph %d", picture);
        WaitForInput(true);
    }

    EndLibrary();
    return 0;
}
