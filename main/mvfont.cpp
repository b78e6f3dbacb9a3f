// Fonts. Placeholder until font handles are built.
#include "mvgraph.h"

namespace Morva {

int CreateScreenLogFontHandle(int, int *) { return -1; }
int DeleteScreenLogFontHandle(int) { return 0; }

// Hooks of the screen code: nothing to do until fonts exist.
int InitializeFontSystem() { return 0; }
int TerminateFontSystem() { return 0; }
int RememberDefaultFont() { return 0; }
int RebuildAllFonts() { return 0; }
int DrawScreenLog() { return 0; }

} // namespace Morva
