// The network: only its end is present in this build, which never starts it.
#ifndef MVNETWORK_H
#define MVNETWORK_H

#include "mvlib.h"

namespace Morva {

struct NetworkStateRecord {
    int Started;
};
extern NetworkStateRecord NetworkState;

int EndNetwork();

} // namespace Morva

#endif
