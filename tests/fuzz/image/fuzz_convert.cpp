// Fuzz target: ConvertPixels between formats and options taken from the input, over a small
// source image (and alpha image) also taken from the input.
#include "mvbaseimage.h"

#include <vector>

using namespace Morva;

namespace {

struct Reader {
    const uint8_t *Data;
    size_t Size, At;
    uint32_t Byte() { return At < Size ? Data[At++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }
};

// A format from the input: one of the shapes the library uses, with masks from the input.
void MakeFormat(Reader &in, ColorFormat *f) {
    const uint32_t kind = in.Byte() % 8;
    static const int Bits[4] = {8, 16, 24, 32};
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        const int bits = Bits[in.Byte() % 4];
        const uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        SetupColorFormat(f, bits, in.Word() & all, in.Word() & all, in.Word() & all, in.Word() & all);
        break;
    }
    case 3: SetupARGB8Format(f); break;
    case 4: SetupPalette8Format(f); break;
    case 5: SetupColorFormat(f, 0, 0, 0, 0, 0, 1 + int(in.Byte() % 4), 16, int(in.Byte() & 1)); break;
    case 6: SetupColorFormat(f, 0, 0, 0, 0, 0, 1 + int(in.Byte() % 4), 32, 1); break;
    default: SetupColorFormat(f, 0, 0, 0, 0, 0, 1 + int(in.Byte() % 2), 8, 0); break;
    }
    if ((in.Byte() & 7) == 7) SetupColorFormat(f, 4, 0, 0, 0, 0);
    // The palette comes from one seed byte, so that short inputs still reach every format.
    uint32_t seed = in.Byte() * 2654435761u + 1;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 4; c++) f->Palette[i][c] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in = {data, size, 0};
    ColorFormat src, dst, alpha;
    MakeFormat(in, &src);
    MakeFormat(in, &dst);
    MakeFormat(in, &alpha);
    const int w = 1 + int(in.Byte() % 9), h = 1 + int(in.Byte() % 4);
    const int options = int(in.Byte());
    const uint32_t trans = in.Word();
    if (src.BitsPerPixel == 4) SetupPalette8Format(&src);
    if (alpha.BitsPerPixel == 4) SetupPalette8Format(&alpha);
    const int sp = w * 16, dp = (w + 2) * 16;   // room for a destination x of 2
    std::vector<uint8_t> s(size_t(sp) * h), a(size_t(sp) * h), d(size_t(dp) * h);
    for (uint8_t &v : s) v = uint8_t(in.Byte());
    for (uint8_t &v : a) v = uint8_t(in.Byte());
    const PixelRect rect = {0, 0, w, h};
    ConvertPixels(d.data(), dp, &dst, s.data(), sp, &src, options & 1 ? a.data() : nullptr, sp, options & 1 ? &alpha : nullptr,
                  rect, options >> 1 & 1, trans, options >> 2 & 1, options >> 3 & 1, options >> 4 & 1, (options >> 5) & 2, 0);
    if (dst.BitsPerPixel != 4 && (w == 1 || w % 2 == 0) && (h == 1 || h % 2 == 0))
        HalveImage(&dst, s.data(), sp, d.data(), dp, w, h);
    return 0;
}
