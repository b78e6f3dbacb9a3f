// The active graphics interface (Backend_Software until graphics start-up picks one). Kept here
// until the graphics start-up defines it with the rest of its state.
#include "mvgraph.h"

namespace Morva {

int GraphicsBackendKind;

} // namespace Morva
