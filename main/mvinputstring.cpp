// Text input and the IME. Placeholder until text input is built.
#include "mvlib.h"

namespace Morva {

int InitializeTextInput() { return LogPlaceholder(L"InitializeTextInput"); }
int EndTextServices() { return LogPlaceholder(L"EndTextServices"); }

} // namespace Morva
