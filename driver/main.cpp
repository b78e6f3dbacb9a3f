// The test driver: window mode, start the library, load and draw one image, wait for a key, end.
// With --english on its command line it logs in English.
#include <string.h>
#include <windows.h>

#include "morva.h"

using namespace Morva;

namespace {

// Pumps messages until the pump reports the end or heldWanted matches whether input is held.
void WaitForInput(bool heldWanted) {
    for (;;) {
        LockApi();
        const int pump = ProcessWindowMessages();
        UnlockApi();
        if (pump != 0 || (CheckAnyInput() != 0) == heldWanted) return;
        Sleep(1);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (commandLine != nullptr && strstr(commandLine, "--english") != nullptr) SetLogEnglish(1);
    ChangeWindowMode(1);
    if (!IsLibraryInitialized()) {
        LockApi();
        const int result = InitializeLibrary();
        UnlockApi();
        if (result < 0) return -1;
    }
    SetArchiveKeyString("mva");

    const int graph = GraphLoadFile(L"data\\img\\obj\\object.png");
    GraphDrawAt(0, 0, graph, 0);

    WaitForInput(false);   // until nothing is held
    WaitForInput(true);    // until something is pressed

    if (IsLibraryInitialized()) {
        LockApi();
        EndLibrary();
        UnlockApi();
        DestroyApiLock();
    }
    return 0;
}
