// Fuzz target: any bytes through the decoders, then every decoded image through block decoding,
// mirroring, pixel access, halving and conversion into several formats.
#include "mvbaseimage.h"

#include <stdlib.h>
#include <vector>

using namespace Morva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BaseImage image;
    if (LoadBaseImageMemory(data, size, &image) != 0) return 0;
    if (GetBaseImageDataSize(&image) < 0) abort();
    // Runs before the per-pixel steps below, which address single pixels rather than compressed
    // blocks. On failure the loaded image still has to be released here, unlike after a failed
    // load.
    if (DecodeBlockBaseImage(&image, 1) != 0) {
        ReleaseBaseImage(&image);
        return 0;
    }
    FlipBaseImageHorizontal(&image);
    int r, g, b, a;
    GetBaseImagePixel(&image, 0, 0, &r, &g, &b, &a);
    // The opposite corner from the read above, so both ends of the pixel data are touched.
    GetBaseImagePixel(&image, image.Width - 1, image.Height - 1, &r, &g, &b, &a);
    GetBaseImageFirstPixel(&image);

    // Convert the first rows (at most 64) into a few destination formats.
    const int w = image.Width, h = image.Height < 64 ? image.Height : 64;
    ColorFormat formats[6];
    SetupARGB8Format(&formats[0]);
    SetupRGB8Format(&formats[1]);
    SetupColorFormat(&formats[2], 16, 0xF800, 0x7E0, 0x1F, 0);
    SetupColorFormat(&formats[3], 0, 0, 0, 0, 0, 4, 16, 1);
    SetupGreyPalette8Format(&formats[4]);
    SetupColorFormat(&formats[5], 16, 0xF00, 0xF0, 0xF, 0xF000);
    const PixelRect rect = {0, 0, w, h};
    for (const ColorFormat &f : formats) {
        // Eight bytes a pixel fit the widest entry, four channels of 16 bits; a 16-bit format at
        // width 10 fills 20 of each row's 80 bytes.
        const size_t pitch = size_t(w) * 8;
        std::vector<uint8_t> out(pitch * size_t(h));
        ConvertPixels(out.data(), int32_t(pitch), &f, image.Pixels, int32_t(image.Pitch), &image.Format, nullptr, 0,
                      nullptr, rect, 1, 0xFF00FF, 0, 0, 1, 0, 0);
    }
    // Halving takes the full height, not the capped h, and only sides that are 1 or even: 6 x 1
    // gives 3 x 1, while 5 x 4 is skipped.
    if ((w == 1 || w % 2 == 0) && (image.Height == 1 || image.Height % 2 == 0)) {
        const int dw = w > 1 ? w / 2 : 1, dh = image.Height > 1 ? image.Height / 2 : 1;
        std::vector<uint8_t> half(size_t(dw) * dh * 4 + 4);
        HalveImage(&image.Format, half.data(), dw * 4, image.Pixels, int32_t(image.Pitch), w, image.Height);
    }
    ReleaseBaseImage(&image);
    return 0;
}
