// Pixel conversion: the dispatch rules, the direct conversions against the general path, the
// options, round trips between the standard formats, and mip halving.
#include "imagetest.h"

using namespace Morva;
using namespace ImageTest;

namespace {

struct Options {
    int UseTrans = 0;
    uint32_t Trans = 0;
    int Zero = 0, RedIsAlpha = 0, Remap = 0;
    const void *Alpha = nullptr;
    const ColorFormat *AlphaFormat = nullptr;
    int AlphaPitch = 0;
    int DestX = 0, DestY = 0;
};

// Converts a w x h picture between two tightly packed buffers.
template <typename D, typename S>
int32_t Convert(const ColorFormat &dst, D *dest, const ColorFormat &src, const S *source, int w, int h,
                const Options &o = Options(), int destPitch = -1) {
    if (destPitch < 0) destPitch = dst.BitsPerPixel == 4 ? (w + 1) / 2 : w * dst.BytesPerPixel;
    const PixelRect rect = {0, 0, w, h};
    return ConvertPixels(dest, destPitch, &dst, source, w * src.BytesPerPixel, &src, o.Alpha, o.AlphaPitch, o.AlphaFormat,
                         rect, o.UseTrans, o.Trans, o.Zero, o.RedIsAlpha, o.Remap, o.DestX, o.DestY);
}

ColorFormat Named(const char *name) {
    ColorFormat f;
    const std::string n = name;
    if (n == "XRGB8") SetupXRGB8Format(&f);
    else if (n == "ARGB8") SetupARGB8Format(&f);
    else if (n == "RGB8") SetupRGB8Format(&f);
    else if (n == "XBGR8") f = MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0);
    else if (n == "ABGR8") f = MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    else if (n == "R5G6B5") f = MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    else if (n == "X1R5G5B5") f = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0);
    else if (n == "A1R5G5B5") f = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    else if (n == "R5G5B5X1") f = MaskFormat(16, 0xF800, 0x7C0, 0x3E, 0);
    else if (n == "R5G5B5A1") f = MaskFormat(16, 0xF800, 0x7C0, 0x3E, 1);
    else if (n == "A4R4G4B4") f = MaskFormat(16, 0xF00, 0xF0, 0xF, 0xF000);
    else if (n == "R8") f = ChannelFormat(1, 8, 0);
    else if (n == "R8G8") f = ChannelFormat(2, 8, 0);
    else if (n == "RGBA16") f = ChannelFormat(4, 16, 0);
    else if (n == "RGBA32F") f = ChannelFormat(4, 32, 1);
    else if (n == "RGBA16F") f = ChannelFormat(4, 16, 1);
    else SetupPalette8Format(&f);
    return f;
}

} // namespace

TEST(ConvertPixels, EmptyRectanglesWriteNothing) {
    const ColorFormat argb = Named("ARGB8");
    uint32_t source[4] = {1, 2, 3, 4}, dest[4] = {9, 9, 9, 9};
    for (const PixelRect rect : {PixelRect{0, 0, 0, 2}, PixelRect{0, 0, 2, 0}, PixelRect{2, 0, 1, 2}}) {
        EXPECT_EQ(ConvertPixels(dest, 8, &argb, source, 8, &argb, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(dest[0], 9u);
        EXPECT_EQ(dest[3], 9u);
    }
}

TEST(ConvertPixels, PalettesCopyRemapAndPack) {
    ColorFormat a, b;
    SetupGreyPalette8Format(&a);
    SetupGreyPalette8Format(&b);
    const uint8_t indices[6] = {3, 0, 200, 7, 9, 1};
    uint8_t out[6] = {};
    // Plain copies return the largest index; remapping between equal palettes is a copy too.
    EXPECT_EQ(Convert(b, out, a, indices, 3, 2), 200);
    EXPECT_EQ(memcmp(out, indices, 6), 0);
    Options remap;
    remap.Remap = 1;
    EXPECT_EQ(Convert(b, out, a, indices, 3, 2, remap), 200);
    const uint8_t zeros[6] = {};
    EXPECT_EQ(Convert(b, out, a, zeros, 3, 2), 0);
    // Different palettes: the nearest entry of the destination palette, result 0.
    for (int i = 0; i < 256; i++) b.Palette[i][0] = b.Palette[i][1] = b.Palette[i][2] = uint8_t(i & ~15);
    EXPECT_EQ(Convert(b, out, a, indices, 3, 2, remap), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 192);   // 192 and 208 are equally near: the first wins
    EXPECT_EQ(out[4], 16);

    // 16-, 24- and 32-bit sources into a palette: the nearest entry of each pixel's colour.
    const uint32_t colours[2] = {0xFF0A0A0A, 0x00F0F0F0};
    EXPECT_EQ(Convert(a, out, Named("XRGB8"), colours, 2, 1), 0);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 240);
    // Sixteen-bit channels go through the general path, which also picks the nearest entry.
    const uint16_t wide[4] = {0x4000, 0x40FF, 0x4011, 0xFFFF};
    EXPECT_EQ(Convert(a, out, Named("RGBA16"), wide, 1, 1), 0);
    EXPECT_EQ(out[0], 0x40);
    // An 8-bit channel source is not converted into a palette: nothing is written.
    out[0] = 77;
    const uint8_t r8[1] = {5};
    EXPECT_EQ(Convert(a, out, Named("R8"), r8, 1, 1), 0);
    EXPECT_EQ(out[0], 77);
}

TEST(ConvertPixels, FourBitDestinations) {
    ColorFormat pal, four;
    SetupPalette8Format(&pal);
    SetupColorFormat(&four, 4, 0, 0, 0, 0);
    const uint8_t indices[3] = {1, 2, 3};
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Convert(four, out, pal, indices, 3, 1), 0);
    EXPECT_EQ(out[0], 0x21);
    EXPECT_EQ(out[1], 0x03);
    // The destination x counts half bytes: x = 4 starts at byte 2.
    Options at;
    at.DestX = 4;
    EXPECT_EQ(Convert(four, out, pal, indices, 3, 1, at, 4), 0);
    EXPECT_EQ(out[2], 0x21);
    at.DestX = 3;
    out[1] = 0x55;
    EXPECT_EQ(Convert(four, out, pal, indices, 3, 1, at, 4), -1);
    EXPECT_EQ(out[1], 0x55);
    const uint32_t wide[1] = {0};
    EXPECT_EQ(Convert(four, out, Named("XRGB8"), wide, 1, 1), -1);
}

TEST(ConvertPixels, TransparentColour) {
    // XRGB8 to ARGB8: opaque, or alpha 0 where the colour (not the spare byte) is the key.
    const uint32_t source[4] = {0x12FF00FF, 0x00FF00FE, 0xFFFF00FF, 0x00000000};
    uint32_t out[4];
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("XRGB8"), source, 4, 1), 0);
    EXPECT_EQ(out[0], 0xFFFF00FFu);
    EXPECT_EQ(out[1], 0xFFFF00FEu);
    Options trans;
    trans.UseTrans = 1;
    trans.Trans = 0x00FF00FF;
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("XRGB8"), source, 4, 1, trans), 0);
    EXPECT_EQ(out[0], 0x00FF00FFu);
    EXPECT_EQ(out[1], 0xFFFF00FEu);
    EXPECT_EQ(out[2], 0x00FF00FFu);
    EXPECT_EQ(out[3], 0xFF000000u);
    // A source with its own alpha keeps it: the transparent colour is ignored.
    const uint32_t withAlpha[1] = {0x80FF00FF};
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("ARGB8"), withAlpha, 1, 1, trans), 0);
    EXPECT_EQ(out[0], 0x80FF00FFu);

    // X1R5G5B5 with bit 15 set matches on its fifteen colour bits.
    const uint16_t x555[2] = {0xFC1F, 0x7C1E};   // magenta with bit 15, and a near magenta
    uint16_t o16[2];
    EXPECT_EQ(Convert(Named("A1R5G5B5"), o16, Named("X1R5G5B5"), x555, 2, 1, trans), 0);
    EXPECT_EQ(o16[0], 0x7C1F);
    EXPECT_EQ(o16[1], 0xFC1E);
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("X1R5G5B5"), x555, 2, 1, trans), 0);
    EXPECT_EQ(out[0], 0x00F800F8u);
    EXPECT_EQ(out[1] >> 24, 0xFFu);
    EXPECT_EQ(Convert(Named("ABGR8"), out, Named("X1R5G5B5"), x555, 2, 1, trans), 0);
    EXPECT_EQ(out[0], 0x00F800F8u);
    EXPECT_EQ(out[1], 0xFFF000F8u);

    // The general path (RGB8 to A4R4G4B4) compares the source channels with the key.
    const uint8_t rgb[6] = {0xFF, 0x00, 0xFF, 0xFE, 0x00, 0xFF};
    EXPECT_EQ(Convert(Named("A4R4G4B4"), o16, Named("RGB8"), rgb, 2, 1, trans), 0);
    EXPECT_EQ(o16[0], 0x0F0F);
    EXPECT_EQ(o16[1], 0xFF0F);
    // A palette: alpha 0 for the entries of the key colour.
    ColorFormat pal;
    SetupGreyPalette8Format(&pal);
    pal.Palette[5][0] = 0xFF, pal.Palette[5][1] = 0x00, pal.Palette[5][2] = 0xFF;
    const uint8_t idx[2] = {5, 6};
    EXPECT_EQ(Convert(Named("ARGB8"), out, pal, idx, 2, 1, trans), 0);
    EXPECT_EQ(out[0], 0x00FF00FFu);
    EXPECT_EQ(out[1], 0xFF060606u);
}

TEST(ConvertPixels, DirectConversionsShiftAndTheGeneralPathScales) {
    const uint16_t white565[1] = {0xFFFF};
    uint32_t out[1];
    EXPECT_EQ(Convert(Named("XRGB8"), out, Named("R5G6B5"), white565, 1, 1), 0);
    EXPECT_EQ(out[0], 0x00F8FCF8u);
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("R5G6B5"), white565, 1, 1), 0);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    const uint16_t red16[1] = {16 << 11};
    EXPECT_EQ(Convert(Named("ARGB8"), out, Named("R5G6B5"), red16, 1, 1), 0);
    EXPECT_EQ(out[0] >> 16 & 0xFF, 131u);
    EXPECT_EQ(Convert(Named("XRGB8"), out, Named("R5G6B5"), red16, 1, 1), 0);
    EXPECT_EQ(out[0] >> 16 & 0xFF, 128u);
}

// Conversions of single pixels against the values their rules give: the direct conversions, and
// the general path into 16-bit layouts.
TEST(ConvertPixels, DirectConversionTable) {
    struct Case {
        const char *From, *To;
        uint32_t In, Out;
    } cases[] = {
        {"ARGB8", "ABGR8", 0x80112233, 0x80332211},
        {"ARGB8", "XRGB8", 0x80112233, 0x80112233},
        {"A1R5G5B5", "ABGR8", 0x8421, 0xFF080808},
        {"A1R5G5B5", "ABGR8", 0x0421, 0x00080808},
        {"R5G6B5", "RGB8", 0x0821, 0x080408},
        {"R5G6B5", "ABGR8", 0xF800, 0xFF0000F8},
        {"R5G6B5", "X1R5G5B5", 0xFFFF, 0x7FFF},
        {"R5G6B5", "A1R5G5B5", 0x07E0, 0x83E0},
        {"R5G5B5X1", "R5G6B5", 0x07C0, 0x07C0},
        {"R5G5B5X1", "X1R5G5B5", 0xF801, 0xFC00},
        {"R5G5B5X1", "A4R4G4B4", 0xFFFE, 0xFFFF},
        {"R5G5B5X1", "ARGB8", 0x003E, 0xFF0000F8},
        {"X1R5G5B5", "R5G6B5", 0x0020, 0x0060},
        {"X1R5G5B5", "R5G6B5", 0x03E0, 0x07E0},
        {"X1R5G5B5", "A1R5G5B5", 0x1234, 0x9234},
        {"X1R5G5B5", "A4R4G4B4", 0x7FFF, 0xFFFF},
        {"X1R5G5B5", "ABGR8", 0x7C00, 0xFF0000F8},
        {"XRGB8", "R5G6B5", 0xFFFFFFFF, 0xFFFF},
        {"XRGB8", "X1R5G5B5", 0x00FFFFFF, 0x7FFF},
        {"XRGB8", "ABGR8", 0x00112233, 0xFF332211},
        {"XBGR8", "ARGB8", 0x00112233, 0xFF332211},
        {"XBGR8", "R5G6B5", 0x000000FF, 0xF800},
        {"XBGR8", "X1R5G5B5", 0x00FF0000, 0x001F},
        {"RGB8", "R5G6B5", 0x00FF00, 0x07E0},
        {"RGB8", "X1R5G5B5", 0x000000, 0x8000},
        {"RGB8", "XRGB8", 0x112233, 0xFF112233},
        {"RGB8", "ABGR8", 0x112233, 0xFF332211},
        {"R8", "R8G8", 0x7B, 0x7B7B},
        {"R8", "XRGB8", 0x7B, 0x7B7B7B7B},
        {"R8G8", "ABGR8", 0x2211, 0x22112211},
        // General path into the 16-bit texture layouts: channels keep their top bits.
        {"ARGB8", "A4R4G4B4", 0x80FF7F3F, 0x8F73},
        {"XRGB8", "A4R4G4B4", 0x00FF7F3F, 0xFF73},
        {"ARGB8", "A1R5G5B5", 0x80FF7F3F, 0xFDE7},
        {"ARGB8", "A1R5G5B5", 0x7FFF7F3F, 0x7DE7},
        {"ARGB8", "R5G6B5", 0x80FF7F3F, 0xFBE7},
        {"ARGB8", "X1R5G5B5", 0x00FF7F3F, 0xFDE7},
        {"RGB8", "A4R4G4B4", 0xFF7F3F, 0xFF73},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.From) + " to " + c.To);
        const ColorFormat src = Named(c.From), dst = Named(c.To);
        uint8_t in[4] = {uint8_t(c.In), uint8_t(c.In >> 8), uint8_t(c.In >> 16), uint8_t(c.In >> 24)};
        uint8_t out[4] = {0xAB, 0xAB, 0xAB, 0xAB};
        ASSERT_EQ(Convert(dst, out, src, in, 1, 1), 0);
        uint32_t got = 0;
        for (int i = 0; i < dst.BytesPerPixel; i++) got |= uint32_t(out[i]) << (8 * i);
        EXPECT_EQ(got, c.Out);
    }
}

TEST(ConvertPixels, EveryPixelOfRowsOfAnyWidth) {
    // R5G6B5 to A1R5G5B5 sets the alpha bit at every position; R8 to R8G8 doubles every value;
    // RGB8 widens to 32 bits; nothing is written past a row.
    for (int w = 1; w <= 19; w++) {
        std::vector<uint16_t> source(size_t(w) * 2), out(size_t(w) * 2 + 2, 0x1111);
        for (int i = 0; i < w * 2; i++) source[i] = uint16_t(i * 2311);
        ASSERT_EQ(Convert(Named("A1R5G5B5"), out.data(), Named("R5G6B5"), source.data(), w, 2), 0);
        for (int i = 0; i < w * 2; i++) EXPECT_TRUE(out[i] & 0x8000) << w << " " << i;
        EXPECT_EQ(out[w * 2], 0x1111);
        std::vector<uint8_t> grey(static_cast<size_t>(w)), pairs(static_cast<size_t>(w) * 2 + 1, 0xEE);
        for (int i = 0; i < w; i++) grey[i] = uint8_t(i + 1);
        ASSERT_EQ(Convert(Named("R8G8"), pairs.data(), Named("R8"), grey.data(), w, 1), 0);
        for (int i = 0; i < w; i++) EXPECT_EQ(pairs[2 * i] + 256 * pairs[2 * i + 1], (i + 1) * 257);
        EXPECT_EQ(pairs[w * 2], 0xEE);
        // RGB8 rows into ARGB8 and ABGR8 (several pixels at a time where the processor allows).
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3 * 2);
        for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(i * 37 + 11);
        for (const char *to : {"ARGB8", "ABGR8"}) {
            std::vector<uint32_t> wide(static_cast<size_t>(w) * 2 + 1, 0x12345678);
            ASSERT_EQ(Convert(Named(to), wide.data(), Named("RGB8"), rgb.data(), w, 2), 0);
            const bool swap = to[1] == 'B';
            for (int i = 0; i < w * 2; i++) {
                const uint32_t b = rgb[3 * i], g = rgb[3 * i + 1], r = rgb[3 * i + 2];
                EXPECT_EQ(wide[i], 0xFF000000u | (swap ? b << 16 | g << 8 | r : r << 16 | g << 8 | b)) << to << " " << i;
            }
            EXPECT_EQ(wide[w * 2], 0x12345678u);
        }
    }
}

TEST(ConvertPixels, FloatAndSixteenBitChannels) {
    // Floats into a mask format: above 1 gives 255, the rest x 255 truncated, below 0 gives 0.
    const float floats[4] = {1.5f, 0.5f, -0.25f, 1.0f};
    uint32_t out[1];
    ASSERT_EQ(Convert(Named("ARGB8"), out, Named("RGBA32F"), floats, 1, 1), 0);
    EXPECT_EQ(out[0], 0xFFFF7F00u);
    // A one-channel float image reads its missing channels as 1.0.
    const ColorFormat r32f = ChannelFormat(1, 32, 1);
    const float one[1] = {0.2f};
    ASSERT_EQ(Convert(Named("ARGB8"), out, r32f, one, 1, 1), 0);
    EXPECT_EQ(out[0], 0xFF33FFFFu);
    // A mask source into floats: a channel the source lacks is 1.0, alpha included.
    const uint16_t x565[1] = {0xF800};
    float f[4];
    ASSERT_EQ(Convert(Named("RGBA32F"), f, Named("R5G6B5"), x565, 1, 1), 0);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[3], 1.0f);
    // Mask into 16-bit integers scales to 65535; floats into 16-bit integers clamp.
    uint16_t w16[4];
    const uint32_t argb[1] = {0x80FF0001};
    ASSERT_EQ(Convert(Named("RGBA16"), w16, Named("ARGB8"), argb, 1, 1), 0);
    EXPECT_EQ(w16[0], 65535);
    EXPECT_EQ(w16[2], 257);
    EXPECT_EQ(w16[3], 128 * 65535 / 255);
    ASSERT_EQ(Convert(Named("RGBA16"), w16, Named("RGBA32F"), floats, 1, 1), 0);
    EXPECT_EQ(w16[0], 65535);
    EXPECT_EQ(w16[1], 32767);
    EXPECT_EQ(w16[2], 0);
    // Half floats in and out; equal float layouts are copied.
    uint16_t halves[4];
    ASSERT_EQ(Convert(Named("RGBA16F"), halves, Named("RGBA32F"), floats, 1, 1), 0);
    EXPECT_EQ(halves[1], 0x3800);
    EXPECT_EQ(halves[3], 0x3C00);
    float back[4];
    ASSERT_EQ(Convert(Named("RGBA32F"), back, Named("RGBA16F"), halves, 1, 1), 0);
    EXPECT_EQ(back[0], 1.5f);
    EXPECT_EQ(back[2], -0.25f);
}

TEST(ConvertPixels, AlphaOptions) {
    // RedIsAlpha with ZeroColorChannels gives alpha-only pixels: (source red) << 24.
    const uint32_t source[2] = {0x00AB1234, 0x00017777};
    uint32_t out[2];
    Options alphaOnly;
    alphaOnly.Zero = 1;
    alphaOnly.RedIsAlpha = 1;
    ASSERT_EQ(Convert(Named("ARGB8"), out, Named("XRGB8"), source, 2, 1, alphaOnly), 0);
    EXPECT_EQ(out[0], 0xAB000000u);
    EXPECT_EQ(out[1], 0x01000000u);
    // An alpha image is ignored when the source has alpha of its own.
    const uint32_t own[1] = {0x40102030};
    const uint8_t alphaPixels[1] = {200};
    ColorFormat grey;
    SetupGreyPalette8Format(&grey);
    Options withImage;
    withImage.Alpha = alphaPixels;
    withImage.AlphaFormat = &grey;
    withImage.AlphaPitch = 1;
    ASSERT_EQ(Convert(Named("ARGB8"), out, Named("ARGB8"), own, 1, 1, withImage), 0);
    EXPECT_EQ(out[0], 0x40102030u);
    ASSERT_EQ(Convert(Named("ARGB8"), out, Named("XRGB8"), own, 1, 1, withImage), 0);
    EXPECT_EQ(out[0], 0xC8102030u);
    // Into A4R4G4B4 the alpha image's 8-bit red is narrowed to 4 bits.
    uint16_t o16[1];
    ASSERT_EQ(Convert(Named("A4R4G4B4"), o16, Named("XRGB8"), own, 1, 1, withImage), 0);
    EXPECT_EQ(o16[0], 0xC123);
}

TEST(ConvertPixels, FullWidthChannels) {
    // A channel of all 32 bits narrowed to 5 bits or dropped (a fuzzing find: the shift by 32).
    const ColorFormat red32 = MaskFormat(32, 0xFFFFFFFFu, 0, 0, 0);
    const uint32_t source[2] = {0xFFFFFFFFu, 0x7FFFFFFFu};
    uint16_t out[2];
    ASSERT_EQ(Convert(Named("R5G6B5"), out, red32, source, 2, 1), 0);
    EXPECT_EQ(out[0], 0xF800);
    EXPECT_EQ(out[1], 0x7800);
    const ColorFormat noRed = MaskFormat(16, 0, 0x7E0, 0x1F, 0);
    ASSERT_EQ(Convert(noRed, out, red32, source, 2, 1), 0);
    EXPECT_EQ(out[0], 0xF800);   // only the spare bits, which are set
}

TEST(ConvertPixels, RoundTripsBetweenStandardFormats) {
    // Lossless pairs: there and back gives the original pixels.
    struct Pair {
        const char *A, *B;
    } pairs[] = {
        {"ARGB8", "ABGR8"}, {"ARGB8", "RGBA32F"}, {"ARGB8", "RGBA16"}, {"XRGB8", "RGB8"}, {"RGB8", "XBGR8"},
        {"R5G6B5", "XRGB8"}, {"R5G6B5", "ARGB8"}, {"X1R5G5B5", "ARGB8"}, {"A1R5G5B5", "ARGB8"}, {"A4R4G4B4", "ARGB8"},
        {"R5G6B5", "RGBA32F"}, {"A1R5G5B5", "ABGR8"},
    };
    uint32_t seed = 99;
    for (const Pair &p : pairs) {
        SCOPED_TRACE(std::string(p.A) + " and " + p.B);
        const ColorFormat a = Named(p.A), b = Named(p.B);
        const int w = 11, h = 3;
        std::vector<uint8_t> source(size_t(w) * h * a.BytesPerPixel), middle(size_t(w) * h * b.BytesPerPixel),
            back(source.size());
        for (uint8_t &v : source) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        // Spare bits come back set; compare through the format's channels.
        ASSERT_EQ(Convert(b, middle.data(), a, source.data(), w, h), 0);
        ASSERT_EQ(Convert(a, back.data(), b, middle.data(), w, h), 0);
        const uint32_t used = a.RedMask | a.GreenMask | a.BlueMask | a.AlphaMask;
        for (int i = 0; i < w * h; i++) {
            uint32_t x = 0, y = 0;
            memcpy(&x, source.data() + i * a.BytesPerPixel, a.BytesPerPixel);
            memcpy(&y, back.data() + i * a.BytesPerPixel, a.BytesPerPixel);
            ASSERT_EQ(x & used, y & used) << i;
        }
    }
    // A palette through ARGB8 and back maps every colour to its own entry.
    ColorFormat pal;
    SetupPalette8Format(&pal);
    for (int i = 0; i < 256; i++) pal.Palette[i][0] = uint8_t(i), pal.Palette[i][1] = uint8_t(255 - i), pal.Palette[i][2] = uint8_t(i * 7);
    std::vector<uint8_t> idx(256), again(256);
    std::vector<uint32_t> argb(256);
    for (int i = 0; i < 256; i++) idx[i] = uint8_t(i);
    ASSERT_EQ(Convert(Named("ARGB8"), argb.data(), pal, idx.data(), 16, 16), 0);
    ASSERT_EQ(Convert(pal, again.data(), Named("ARGB8"), argb.data(), 16, 16), 0);
    EXPECT_EQ(idx, again);
}

TEST(HalveImage, SizesAndAverages) {
    const ColorFormat xrgb = Named("XRGB8");
    uint32_t out[4] = {};
    const uint32_t odd[6] = {};
    EXPECT_EQ(HalveImage(&xrgb, out, 8, odd, 12, 3, 2), -1);
    const uint32_t single[1] = {0x12345678};
    EXPECT_EQ(HalveImage(&xrgb, out, 4, single, 4, 1, 1), 0);
    EXPECT_EQ(out[0], 0x12345678u);
    // 2 x 2 with reds 1, 2, 2, 2: red (7 / 4) = 1, and the spare byte becomes 0.
    const uint32_t square[4] = {0xFF010000, 0xFF020000, 0xFF020000, 0xFF020000};
    EXPECT_EQ(HalveImage(&xrgb, out, 4, square, 8, 2, 2), 0);
    EXPECT_EQ(out[0], 0x00010000u);
    // A column and a row: pairs are averaged.
    const uint16_t column[4] = {0xF800, 0x0800, 0x001F, 0x0001};
    uint16_t o16[2];
    const ColorFormat r565 = Named("R5G6B5");
    EXPECT_EQ(HalveImage(&r565, o16, 2, column, 2, 1, 4), 0);
    EXPECT_EQ(o16[0], 0x8000);
    EXPECT_EQ(o16[1], 0x0010);
    EXPECT_EQ(HalveImage(&r565, o16, 4, column, 8, 4, 1), 0);
    EXPECT_EQ(o16[0], 0x8000);
    // Other depths are not halved; a 1 x 1 of them succeeds and writes nothing.
    const ColorFormat rgb = Named("RGB8");
    const uint8_t three[6] = {1, 2, 3, 4, 5, 6};
    uint8_t o8[3] = {9, 9, 9};
    EXPECT_EQ(HalveImage(&rgb, o8, 3, three, 6, 2, 1), -1);
    EXPECT_EQ(HalveImage(&rgb, o8, 3, three, 3, 1, 1), 0);
    EXPECT_EQ(o8[0], 9);
}
