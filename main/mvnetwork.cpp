// Network handles. The network is never started in this build: its end does nothing, and the
// window's socket notifications and the pump's network work find nothing to serve.
#include "mvnetwork.h"
#include "mvwindowhooks.h"

namespace Morva {

NetworkStateRecord NetworkState;

int EndNetwork() {
    if (!NetworkState.Started) return 0;
    NetworkState.Started = 0;
    return 0;
}

int NetworkPeriodicWork() { return 0; }
intptr_t NetworkSocketMessage(uintptr_t, intptr_t) { return 0; }

} // namespace Morva
