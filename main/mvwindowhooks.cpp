// Placeholders for the work that the network does for the window and the pump (graphics has its
// own in main/windows/mvscreenwin.cpp, sound in main/mvsound.cpp). The owning subsystems replace
// these with their real versions.
#include "mvwindowhooks.h"

namespace Morva {

int NetworkPeriodicWork() { return 0; }
intptr_t NetworkSocketMessage(uintptr_t, intptr_t) { return 0; }

} // namespace Morva
