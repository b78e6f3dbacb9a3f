// What the window, the message pump and input need from graphics, sound and the network. Each
// owning subsystem defines its own part: graphics in main/windows/mvscreenwin.cpp, sound in
// main/mvsound.cpp, the network in main/mvnetwork.cpp.
#ifndef MVWINDOWHOOKS_H
#define MVWINDOWHOOKS_H

#include "mvlib.h"

namespace Morva {

// ---- Graphics --------------------------------------------------------------------------------
// The size of the screen that drawing targets (the requested size until a screen exists).
void GetScreenSize(int *width, int *height);
// 1 while the small 320 x 240 screen is shown doubled in window mode.
int ScreenIsDoubledSmall();
// 1 when a device of the active graphics interface exists.
int GraphicsDeviceAvailable();
// 1 when a routine is installed that rebuilds graphics after the device was lost.
int GraphicsRestoreInstalled();
// The periodic graphics work of the pump: none (the front screen is presented by its own window
// timer, main/windows/mvscreenwin.cpp, whose message the pump's drain dispatches).
int GraphicsPeriodicWork();
// Presents the current screen once more (repaint of the window).
int ScreenPresentAgain();
// 1 when drawing goes to the back screen.
int ScreenDrawTargetIsBack();
// 1 when drawing goes to the front screen.
int ScreenDrawTargetIsFront();
// Makes the screen again for the current window mode, keeping size, colour bits and rate.
int ScreenChangeMode();
// Device work on activation changes: the full-screen state of the swap chain, the lost device
// of the older interface, the desktop display settings. -1 when the window has to close.
int GraphicsActivationChanged(int active);
// Draws the pause image into the window while it is inactive; 0 when none is set.
int ScreenDrawPauseImage();

// ---- Sound -------------------------------------------------------------------------------------
// One pass of the periodic sound work; feedStreams also feeds the streaming buffers (machines
// with one logical processor have no sound thread).
int SoundPeriodicWork(int feedStreams);
// End-of-play detection of the streaming sounds.
int SoundStreamBookkeeping();
int SoundPauseAll();
int SoundResumeAll();

// ---- Network -------------------------------------------------------------------------------
int NetworkPeriodicWork();
// The socket notification message of the window; the result goes back to the system.
intptr_t NetworkSocketMessage(uintptr_t wParam, intptr_t lParam);

} // namespace Morva

#endif
