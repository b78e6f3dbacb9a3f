// Keyboard, mouse and pads. Placeholder: no device is read yet.
#include "mvwin.h"

namespace Morva {

int InitializeInput() { return LogPlaceholder(L"InitializeInput"); }
int EndInput() { return LogPlaceholder(L"EndInput"); }
int CheckAnyInput() { return 0; }

} // namespace Morva
