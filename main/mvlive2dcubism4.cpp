// Live2D models. Placeholder until the Core binding is built.
#include "mvlib.h"

namespace Morva {

int StartLive2D() { return LogPlaceholder(L"StartLive2D"); }
int EndLive2D() { return LogPlaceholder(L"EndLive2D"); }

} // namespace Morva
