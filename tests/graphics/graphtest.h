// Helpers of the graphics tests: pictures written as image files, the library started with a
// chosen back end, and the pixels of graphs and of the screen.
#ifndef MORVA_GRAPHTEST_H
#define MORVA_GRAPHTEST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mvgraph.h"

namespace GraphTest {

// A picture as 0xAARRGGBB values, rows top to bottom.
struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
    uint32_t &At(int x, int y) { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]; }
};

// A picture whose every pixel differs from its neighbours (no black, which is the default
// transparent colour), opaque.
Picture Pattern(int width, int height, uint32_t seed = 1);
// Writes a 24-bit BMP (alpha dropped) or a 32-bit "BGRA" file (alpha kept).
void WriteBmp24(const std::wstring &path, const Picture &picture);
void WriteBgra(const std::wstring &path, const Picture &picture);
Morva::BaseImage ToBaseImage(const Picture &picture);   // ARGB8 copy; release it with ReleaseBaseImage

// Starts the library in window mode with the screen size and colour bits given; software: the
// software path instead of Direct3D 11. False when the start failed.
bool StartGraphics(bool software, int width = 640, int height = 480, int colorBits = 32);
void EndGraphics();

// The pixels the software path keeps for a graph's rectangle, as 0xAARRGGBB.
Picture SoftPixels(int graph);

// Screen pixels read back from the draw target (a device is needed).
Picture ReadTarget(int x, int y, int width, int height);

} // namespace GraphTest

#endif
