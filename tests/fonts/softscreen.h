// A software stand-in for graphics under the font tests: graphs are CPU images, the screen is a
// 640 x 480 ARGB canvas, and a drawn rectangle is blended onto it by its alpha with the colour as
// tint. It lets the tests compare whole strings with GDI's rendering pixel by pixel.
#ifndef MORVA_FONTS_SOFTSCREEN_H
#define MORVA_FONTS_SOFTSCREEN_H

#include <stdint.h>

#include <vector>

#include "mvfont.h"

namespace FontTest {

struct SoftScreen {
    int Width = 640, Height = 480;
    std::vector<uint32_t> Pixels;            // 0x00RRGGBB
    int Uploads = 0;                         // Upload calls
    int DrawRects = 0;
    int DeviceReady = 1;
    int ScreenBits = 32;
    int MaxTextureSize = 2048;
    void Clear(uint32_t rgb = 0) { Pixels.assign(static_cast<size_t>(Width) * Height, rgb); }
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

extern SoftScreen Screen;
// Installs the software operations in Morva::FontTexture (and clears the screen).
void InstallSoftScreen();
// Deletes every graph the software operations made (as a device loss would).
void LoseAllSoftGraphs();
int LiveSoftGraphs();

} // namespace FontTest

#endif
