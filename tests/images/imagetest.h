// Helpers shared by the image tests: fixtures, reading decoded pixels, small formats.
#ifndef MORVA_IMAGETEST_H
#define MORVA_IMAGETEST_H

#include <string>
#include <vector>

#include "mvbaseimage.h"
#include "testing.h"

namespace ImageTest {

// The bytes of tests/images/fixtures/<name>; empty when missing.
std::vector<unsigned char> Fixture(const std::string &name);
std::wstring FixturePath(const std::string &name);

// A pixel of any decoded image as red, green, blue, alpha; layouts without alpha read as opaque.
struct Rgba {
    int R, G, B, A;
};
Rgba PixelOf(Morva::BaseImage &image, int x, int y);

// Loads from memory with the log quiet (for sweeps over many broken inputs).
int LoadQuietly(const std::vector<unsigned char> &bytes, Morva::BaseImage *image);

// The pixels of an image (every one through PixelOf), row by row.
std::vector<Rgba> AllPixels(Morva::BaseImage &image);

Morva::ColorFormat MaskFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
Morva::ColorFormat ChannelFormat(int count, int bits, int isFloat);

} // namespace ImageTest

#endif
