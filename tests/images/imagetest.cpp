/*
 * Bridges the image library and its tests: fixture names become file bytes, and decoded pixels of
 * differing layouts become Rgba values of one form.
 */
#include "imagetest.h"
#include "mvlog.h"

using namespace Morva;

namespace ImageTest {

std::wstring FixturePath(const std::string &name) {
    const std::string full = std::string(MORVA_IMAGE_FIXTURES) + "/" + name;
    // Widens char by char without decoding, so the path has to be plain ASCII.
    return std::wstring(full.begin(), full.end());
}

std::vector<unsigned char> Fixture(const std::string &name) { return MorvaTest::ReadFileBytes(FixturePath(name).c_str()); }

Rgba PixelOf(BaseImage &image, int x, int y) {
    Rgba p = {-1, -1, -1, -1};
    if (GetBaseImagePixel(&image, x, y, &p.R, &p.G, &p.B, &p.A) != 0) return p;
    // Formats with a channel count keep the alpha that was read, even with AlphaBits 0.
    if (image.Format.ChannelCount == 0 && image.Format.AlphaBits == 0) p.A = 255;
    return p;
}

int LoadQuietly(const std::vector<unsigned char> &bytes, BaseImage *image) {
    const int saved = LogState.LogDisabled;
    // This state is shared, so the earlier value is put back afterwards, not 0.
    LogState.LogDisabled = 1;
    const int result = LoadBaseImageMemory(bytes.data(), bytes.size(), image);
    LogState.LogDisabled = saved;
    return result;
}

std::vector<Rgba> AllPixels(BaseImage &image) {
    std::vector<Rgba> out;
    // Pixel (x, y) lands at y * Width + x: at width 4, (1, 2) is entry 9.
    for (int y = 0; y < image.Height; y++)
        for (int x = 0; x < image.Width; x++) out.push_back(PixelOf(image, x, y));
    return out;
}

ColorFormat MaskFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorFormat f;
    SetupColorFormat(&f, bits, r, g, b, a);
    return f;
}

ColorFormat ChannelFormat(int count, int bits, int isFloat) {
    ColorFormat f;
    SetupChannelFormat(&f, count, bits, isFloat);
    return f;
}

} // namespace ImageTest
