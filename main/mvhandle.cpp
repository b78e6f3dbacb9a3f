// Handles. Placeholder: the lifecycle's handle type calls log their names.
#include "mvlib.h"

namespace Morva {

int RegisterSoftImageHandleType() { return LogPlaceholder(L"RegisterSoftImageHandleType"); }
int DeleteAllSoftImageHandles() { return 0; }
int EndSoftImageHandleType() { return 0; }

} // namespace Morva
