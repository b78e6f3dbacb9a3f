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
Picture Filled(int width, int height, uint32_t colour);
// Writes a 24-bit BMP (alpha dropped) or a 32-bit "BGRA" file (alpha kept).
void WriteBmp24(const std::wstring &path, const Picture &picture);
void WriteBgra(const std::wstring &path, const Picture &picture);
Morva::BaseImage ToBaseImage(const Picture &picture);   // ARGB8 copy; release it with ReleaseBaseImage

// Graphs of every kind of source a graph can be restored from (a file, an image file in memory,
// a base image, cells of a divided load, a graph derived from another), each with the picture it
// shows; false when one could not be made.
struct SourceGraph {
    int Graph;
    Picture Expected;
};
bool LoadEverySource(std::vector<SourceGraph> *graphs);

// Starts the library in window mode with the screen size and colour bits given; software: the
// software path instead of Direct3D 11. False when the start failed.
bool StartGraphics(bool software, int width = 640, int height = 480, int colorBits = 32);
void EndGraphics();

// The pixels the software path keeps for a graph's rectangle, as 0xAARRGGBB.
Picture SoftPixels(int graph);

// Screen pixels read back from the draw target (a device is needed).
Picture ReadTarget(int x, int y, int width, int height);
// What the X server shows of the main window's client area, top-left width x height.
Picture CaptureWindow(int width, int height);
Picture FromBaseImage(const Morva::BaseImage &image);   // any format the library reads
Picture Crop(const Picture &p, int x, int y, int width, int height);
// Empty when equal in size and (within tolerance per channel, alpha ignored unless withAlpha)
// every pixel; else where they first differ.
std::string Difference(const Picture &a, const Picture &b, int tolerance = 0, bool withAlpha = false);

} // namespace GraphTest

#endif
