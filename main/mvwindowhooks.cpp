// Placeholders for the work that graphics and the network do for the window and the pump (sound's
// part lives in main/mvsound.cpp).
// The owning subsystems replace these with their real versions.
#include "mvwindowhooks.h"
#include "mvscreen.h"

namespace Morva {

void GetScreenSize(int *width, int *height) {
    *width = ScreenSettings.Width > 0 ? ScreenSettings.Width : 640;
    *height = ScreenSettings.Height > 0 ? ScreenSettings.Height : 480;
}

int ScreenIsDoubledSmall() { return 0; }
int GraphicsDeviceAvailable() { return 0; }
int GraphicsRestoreInstalled() { return 1; }
int GraphicsPeriodicWork() { return 0; }
int ScreenPresentAgain() { return 0; }
int ScreenDrawTargetIsBack() { return 0; }
int ScreenDrawTargetIsFront() { return 1; }
int ScreenChangeMode() { return 0; }
int GraphicsActivationChanged(int) { return 0; }
int ScreenDrawPauseImage() { return 0; }

int NetworkPeriodicWork() { return 0; }
intptr_t NetworkSocketMessage(uintptr_t, intptr_t) { return 0; }

} // namespace Morva
