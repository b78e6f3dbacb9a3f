// Network handles. The network is never started in this build, so its end does nothing.
#include "mvlib.h"

namespace Morva {

namespace {
int NetworkStarted;
}

int EndNetwork() {
    if (!NetworkStarted) return 0;
    NetworkStarted = 0;
    return 0;
}

} // namespace Morva
