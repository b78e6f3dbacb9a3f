// Graphics: screen settings, start-up and end, graphs. Placeholder apart from the screen settings.
#include "mvscreen.h"

namespace Morva {

// Checks and stores the screen mode; the remaining calls are placeholders that log or return fixed
// results, apart from starting and ending the font system.
ScreenSettingsRecord ScreenSettings;

// Nothing is stored unless all values pass.
int ScreenSetMode(int width, int height, int colorBits, int refreshRate) {
    if (width <= 0 || height <= 0) return -1;
    // A depth of 0 selects 16 and must be replaced before the check below, which would refuse it.
    if (colorBits == 0) colorBits = 16;
    if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
    ScreenSettings.Width = width;
    ScreenSettings.Height = height;
    ScreenSettings.ColorBits = colorBits;
    ScreenSettings.RefreshRate = refreshRate;
    return 0;
}

int GraphicsStartup() {
    LogPlaceholder(L"GraphicsStartup");
    InitializeFontSystem();
    return 0;
}

int GraphicsShutdown() {
    EndFontSystem();
    return LogPlaceholder(L"GraphicsShutdown");
}
int ScreenSetTarget(int) { return 0; }
void InstallDefaultGraphicsRestore() {}
int ScreenLogAvailable() { return 0; }

int GraphLoadFile(const wchar_t *) {
    LogPlaceholder(L"GraphLoadFile");
    return -1;
}

int GraphDrawAt(int, int, int graph, int) { return graph < 0 ? -1 : 0; }

} // namespace Morva
