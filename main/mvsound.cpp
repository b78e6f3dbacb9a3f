// The sound system. Placeholder until the sound device is built.
#include "mvlib.h"

namespace Morva {

int InitializeSoundSystem() { return LogPlaceholder(L"InitializeSoundSystem"); }
int TerminateSoundSystem() { return LogPlaceholder(L"TerminateSoundSystem"); }

} // namespace Morva
