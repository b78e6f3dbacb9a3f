// Placeholders for the work that sound and the network do for the window and the pump (graphics
// has its own in main/windows/mvscreenwin.cpp). The owning subsystems replace these with their
// real versions.
#include "mvwindowhooks.h"

namespace Morva {

int SoundPeriodicWork(int) { return 0; }
int SoundStreamBookkeeping() { return 0; }
int SoundPauseAll() { return 0; }
int SoundResumeAll() { return 0; }

int NetworkPeriodicWork() { return 0; }
intptr_t NetworkSocketMessage(uintptr_t, intptr_t) { return 0; }

} // namespace Morva
