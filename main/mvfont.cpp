// Fonts. Placeholder until font handles are built.
#include "mvlib.h"

namespace Morva {

int CreateScreenLogFontHandle(int, int *) { return -1; }
int DeleteScreenLogFontHandle(int) { return 0; }

} // namespace Morva
