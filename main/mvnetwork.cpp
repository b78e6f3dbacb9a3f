// Network handles. The network is never started in this build, so its end does nothing.
#include "mvnetwork.h"

namespace Morva {

NetworkStateRecord NetworkState;

int EndNetwork() {
    if (!NetworkState.Started) return 0;
    NetworkState.Started = 0;
    return 0;
}

} // namespace Morva
