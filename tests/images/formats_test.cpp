// Colour formats and base image operations.
#include <algorithm>

#include "imagetest.h"

using namespace Morva;
using namespace ImageTest;

TEST(ColorFormats, MaskLayouts) {
    // One row gives a pixel layout and the fields expected from it. A shift is the position of the
    // lowest bit of a mask and a width is its number of bits: 0x7E0 covers bits 5 to 10, so shift
    // 5 and width 6. An absent channel has 0 for both.
    struct Case {
        int Bits;
        uint32_t R, G, B, A;
        int RShift, GShift, BShift, AShift, RBits, GBits, BBits, ABits;
        // The spare mask is what the four channels leave free within the pixel. 0x7C00, 0x3E0 and
        // 0x1F together cover 0x7FFF, which leaves 0x8000: shift 15, width 1.
        uint32_t Spare;
        int SpareShift, SpareBits;
    } cases[] = {
        {16, 0xF800, 0x7E0, 0x1F, 0, 11, 5, 0, 0, 5, 6, 5, 0, 0, 0, 0},
        {16, 0x7C00, 0x3E0, 0x1F, 0, 10, 5, 0, 0, 5, 5, 5, 0, 0x8000, 15, 1},
        {16, 0xF800, 0x7C0, 0x3E, 1, 11, 6, 1, 0, 5, 5, 5, 1, 0, 0, 0},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, 16, 8, 0, 0, 8, 8, 8, 0, 0xFF000000u, 24, 8},
        {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, 20, 10, 0, 30, 10, 10, 10, 2, 0, 0, 0},
        {24, 0xFF, 0xFF00, 0xFF0000, 0, 0, 8, 16, 0, 8, 8, 8, 0, 0, 0, 0},
        {8, 0xE0, 0x1C, 0x3, 0, 5, 2, 0, 0, 3, 3, 2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const ColorFormat f = MaskFormat(c.Bits, c.R, c.G, c.B, c.A);
        SCOPED_TRACE(c.R);
        EXPECT_EQ(f.BytesPerPixel, c.Bits / 8);
        EXPECT_EQ(f.BitsPerPixel, c.Bits);
        EXPECT_EQ(f.RedShift, c.RShift);
        EXPECT_EQ(f.GreenShift, c.GShift);
        EXPECT_EQ(f.BlueShift, c.BShift);
        EXPECT_EQ(f.AlphaShift, c.AShift);
        EXPECT_EQ(f.RedBits, c.RBits);
        EXPECT_EQ(f.GreenBits, c.GBits);
        EXPECT_EQ(f.BlueBits, c.BBits);
        EXPECT_EQ(f.AlphaBits, c.ABits);
        EXPECT_EQ(f.SpareMask, c.Spare);
        EXPECT_EQ(f.SpareShift, c.SpareShift);
        EXPECT_EQ(f.SpareBits, c.SpareBits);
        // Kind 0 with no channel count marks an ordinary masked pixel, neither block-compressed
        // nor per-channel.
        EXPECT_EQ(f.Kind, 0);
        EXPECT_EQ(f.ChannelCount, 0);
    }
    // Per-channel formats set only the channel fields and the byte count.
    const ColorFormat half4 = ChannelFormat(4, 16, 1);
    // Four channels of 16 bits make 64 bits, or 8 bytes. The bit count and the masks stay 0, so
    // code that relies on them must not be used on such a format.
    EXPECT_EQ(half4.BytesPerPixel, 8);
    EXPECT_EQ(half4.BitsPerPixel, 0);
    EXPECT_EQ(half4.RedMask, 0u);
    EXPECT_EQ(half4.SpareMask, 0u);
}

TEST(ColorFormats, StandardFormatsAndSpareMaskUpdate) {
    ColorFormat f;
    SetupXRGB8Format(&f);
    EXPECT_EQ(f.SpareMask, 0xFF000000u);
    EXPECT_EQ(f.AlphaMask, 0u);
    // The same variable is set up again and again, so each setup has to overwrite what the one
    // before it left, here the spare mask of XRGB8.
    SetupARGB8Format(&f);
    EXPECT_EQ(f.SpareMask, 0u);
    EXPECT_EQ(f.AlphaShift, 24);
    SetupRGB8Format(&f);
    EXPECT_EQ(f.BytesPerPixel, 3);
    EXPECT_EQ(f.SpareMask, 0u);
    SetupPalette8Format(&f);
    EXPECT_EQ(f.MaxPaletteIndex, 255u);
    EXPECT_EQ(f.SpareMask, 0xFF000000u);
    EXPECT_EQ(f.BytesPerPixel, 1);
    SetupGreyPalette8Format(&f);
    // Steps of 51 visit 0, 51, 102, 153, 204 and 255, so both ends of the palette are checked.
    for (int i = 0; i < 256; i += 51) {
        EXPECT_EQ(f.Palette[i][0], i);
        EXPECT_EQ(f.Palette[i][2], i);
        EXPECT_EQ(f.Palette[i][3], 0);
    }

    // The spare mask follows the widths: a full layout has none.
    ColorFormat g = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0);
    // Changing the channel fields by hand leaves the old spare mask 0x8000 in place until
    // UpdateSpareMask is called. Alpha then owns bit 15 and nothing is left over.
    g.AlphaMask = 0x8000;
    g.AlphaBits = 1;
    g.AlphaShift = 15;
    UpdateSpareMask(&g);
    EXPECT_EQ(g.SpareMask, 0u);
    // The alpha shift still says 15; with a width of 0 it claims no bit, and bit 15 becomes spare
    // again.
    g.AlphaMask = 0;
    g.AlphaBits = 0;
    UpdateSpareMask(&g);
    EXPECT_EQ(g.SpareMask, 0x8000u);
}

TEST(ColorFormats, PackAndUnpack) {
    ColorFormat xrgb, argb, palette;
    SetupXRGB8Format(&xrgb);
    SetupARGB8Format(&argb);
    EXPECT_EQ(PackColor(&xrgb, 1, 2, 3, 4), 0xFF010203u);   // spare bits set, alpha ignored
    EXPECT_EQ(PackColor(&argb, 1, 2, 3, 4), 0x04010203u);
    const ColorFormat r565 = MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    EXPECT_EQ(PackColor(&r565, 255, 255, 255, 0), 0xFFFFu);
    // Packing keeps the top bits of each value: 8 >> 3, 4 >> 2 and 8 >> 3 are all 1, placed at
    // bits 11, 5 and 0, which gives 0x0800 + 0x0020 + 0x0001.
    EXPECT_EQ(PackColor(&r565, 8, 4, 8, 0), 0x0821u);
    const ColorFormat a1 = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    // A one-bit alpha takes the top bit of the value, so the change from 0 to 1 lies between 127
    // and 128.
    EXPECT_EQ(PackColor(&a1, 0, 0, 0, 127), 0x0000u);
    EXPECT_EQ(PackColor(&a1, 0, 0, 0, 128), 0x8000u);

    // Palettes: the nearest entry, the first of equal distances.
    SetupPalette8Format(&palette);
    memset(palette.Palette, 0, sizeof(palette.Palette));
    // Entries are stored blue, green, red, so {0, 0, 200} is a red. Entries 0 and 2 are equal on
    // purpose, to show which one wins a tie.
    const uint8_t entries[4][4] = {{0, 0, 200, 0}, {0, 200, 0, 0}, {0, 0, 200, 0}, {250, 250, 250, 0}};
    memcpy(palette.Palette, entries, sizeof(entries));
    palette.MaxPaletteIndex = 3;
    // Entries 0 and 2 are both 10 away in red and in green; the lower index is returned.
    EXPECT_EQ(PackColor(&palette, 190, 10, 0, 0), 0u);
    EXPECT_EQ(PackColor(&palette, 0, 180, 0, 0), 1u);
    EXPECT_EQ(PackColor(&palette, 255, 255, 255, 0), 3u);
    // Entry 4 is black and would match exactly, but it lies above MaxPaletteIndex. Entries 0 to 2
    // are each 200 away in one channel, and the first is returned.
    EXPECT_EQ(PackColor(&palette, 0, 0, 0, 0), 0u);        // entries 4.. are outside the palette

    int r, g, b, a;
    UnpackColor(&r565, 0xFFFF, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 0);
    // Outputs that are not wanted may be null. One step of 31 is 255 / 31, or 8 after truncation,
    // and one step of 63 is 4, so these values survive packing and unpacking.
    UnpackColor(&r565, 0x0821, &r, &g, &b, nullptr);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(g, 4);
    EXPECT_EQ(b, 8);
    const ColorFormat argb4 = MaskFormat(16, 0xF00, 0xF0, 0xF, 0xF000);
    UnpackColor(&argb4, 0x8F00, &r, nullptr, nullptr, &a);
    EXPECT_EQ(r, 255);
    // Four bits scale by 255 / 15 = 17, so alpha 8 becomes 136.
    EXPECT_EQ(a, 136);
    // 8-bit colour channels keep their bits; a narrower alpha is scaled.
    const ColorFormat rgb8a2 = MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xC0000000u);
    UnpackColor(&rgb8a2, 0x40123456, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(b, 0x12);
    // The two alpha bits hold 1 of at most 3, and 255 / 3 is 85.
    EXPECT_EQ(a, 85);
}

TEST(BaseImages, DataSizes) {
    struct Case {
        int Kind, Width, Height, Levels, Faces;
        // Block kinds count 4 x 4 blocks, of 8 bytes for kind 1 and 16 for kinds 2, 3 and 5. Kind
        // 1 at 64 x 64 has 256 blocks, so 2048 bytes, and each further level halves both sides.
        // Level count 0 means one level, face count 0 one face.
        int64_t Size;
    } cases[] = {
        {1, 64, 64, 3, 0, 2048 + 512 + 128},
        {5, 64, 64, 3, 0, 4096 + 1024 + 256},
        {1, 4, 4, 3, 0, 8 + 8 + 8},         // levels below a block still take one block
        {3, 8, 8, 4, 0, 64 + 16 + 16 + 16},
        {1, 6, 6, 0, 0, 32},                 // partial blocks are whole blocks
        {2, 8, 4, 0, 6, 6 * 32},
        {0, 10, 3, 0, 0, 40 * 3},
        {0, 4, 4, 3, 0, 64 + 16 + 4},
        {6, 8, 8, 0, 0, -1},
        {9, 8, 8, 0, 0, -1},
    };
    for (const Case &c : cases) {
        BaseImage image = {};
        SetupARGB8Format(&image.Format);
        image.Format.Kind = uint8_t(c.Kind);
        image.Width = c.Width;
        image.Height = c.Height;
        // Plain pixels are measured by their pitch, 10 x 4 = 40 bytes for a row of ten. Block
        // kinds leave the pitch at 0, so their size has to come from width and height.
        image.Pitch = c.Kind == 0 ? uint32_t(c.Width) * 4 : 0;
        image.MipLevels = c.Levels;
        image.CubeFaces = c.Faces;
        // Kinds 6 and 9 have no known block size, and the answer is -1 and not 0, so callers must
        // check for it before using the result as a length.
        EXPECT_EQ(GetBaseImageDataSize(&image), c.Size) << c.Kind << " " << c.Width;
    }
}

TEST(BaseImages, PixelsInEveryFormatFamily) {
    struct Case {
        const char *Name;
        ColorFormat Format;
        int R, G, B, A;              // written
        // What comes back differs where a format is coarse. In R5G6B5 green 128 is stored as 32,
        // and 32 x 255 / 63 truncates to 129. The half format cuts 128 / 255 to a slightly smaller
        // number, read as 127. Masked formats without alpha read 0 for it, while channels missing
        // from per-channel formats read 255.
        int ER, EG, EB, EA;          // read back
    };
    ColorFormat xrgb, argb, rgb, grey;
    SetupXRGB8Format(&xrgb);
    SetupARGB8Format(&argb);
    SetupRGB8Format(&rgb);
    SetupGreyPalette8Format(&grey);
    const Case cases[] = {
        {"XRGB8", xrgb, 10, 20, 30, 40, 10, 20, 30, 0},
        {"ARGB8", argb, 10, 20, 30, 40, 10, 20, 30, 40},
        {"RGB8", rgb, 10, 20, 30, 40, 10, 20, 30, 0},
        {"R5G6B5", MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0), 255, 128, 0, 0, 255, 129, 0, 0},
        {"A4R4G4B4", MaskFormat(16, 0xF00, 0xF0, 0xF, 0xF000), 255, 0, 255, 128, 255, 0, 255, 136},
        {"grey palette", grey, 100, 110, 120, 0, 110, 110, 110, 0},
        {"float x4", ChannelFormat(4, 32, 1), 255, 51, 0, 102, 255, 51, 0, 102},
        {"half x4", ChannelFormat(4, 16, 1), 255, 128, 0, 64, 255, 127, 0, 63},
        {"float x1", ChannelFormat(1, 32, 1), 51, 0, 0, 0, 51, 255, 255, 255},
        {"int16 x2", ChannelFormat(2, 16, 0), 200, 7, 0, 0, 200, 7, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        BaseImage image = {};
        image.Format = c.Format;
        image.Width = 3;
        image.Height = 2;
        // The extra byte makes the pitch differ from the width in bytes, so an address worked out
        // without the pitch would miss. For a 4-byte pixel (2, 1) is at 13 + 8 = 21.
        image.Pitch = 3 * c.Format.BytesPerPixel + 1;
        std::vector<uint8_t> pixels(image.Pitch * 2);
        // The vector owns the pixels, so the image must not be released.
        image.Pixels = pixels.data();
        EXPECT_EQ(SetBaseImagePixel(&image, 2, 1, c.R, c.G, c.B, c.A), 0);
        int r, g, b, a;
        ASSERT_EQ(GetBaseImagePixel(&image, 2, 1, &r, &g, &b, &a), 0);
        EXPECT_EQ(r, c.ER);
        EXPECT_EQ(g, c.EG);
        EXPECT_EQ(b, c.EB);
        EXPECT_EQ(a, c.EA);
        // Outside the image: -1 and nothing written.
        const std::vector<uint8_t> before = pixels;
        EXPECT_EQ(SetBaseImagePixel(&image, 3, 0, 1, 1, 1, 1), -1);
        EXPECT_EQ(SetBaseImagePixel(&image, 0, -1, 1, 1, 1, 1), -1);
        EXPECT_EQ(GetBaseImagePixel(&image, -1, 0, &r, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(GetBaseImagePixel(&image, 0, 2, &r, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(pixels, before);
    }
}

TEST(BaseImages, HalfFloats) {
    // A half has 1 sign bit, 5 exponent bits with bias 15, and 10 mantissa bits. 0x3C00 has
    // exponent 15 and mantissa 0, which is 1.
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
    EXPECT_EQ(HalfToFloat(0x0000), 0.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604645e-8f);        // the smallest subnormal
    // The largest finite half: exponent 30 and mantissa 1023 give (1 + 1023 / 1024) x 2^15.
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_TRUE(HalfToFloat(0x7C00) > 1e30f);              // infinity
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalf(0.5f), 0x3800);
    // 2^-16 becomes zero, although HalfToFloat can read values that small, so tiny numbers do not
    // survive a round trip.
    EXPECT_EQ(FloatToHalf(1.0f / 65536.0f), 0);           // below 2^-15
    // The value is lost but the sign stays, which gives negative zero.
    EXPECT_EQ(FloatToHalf(-1e-6f), 0x8000);
    EXPECT_EQ(FloatToHalf(65536.0f) >> 10 & 31, 31);      // above the range: exponent code 31
    EXPECT_EQ(FloatToHalf(100000.0f), 0x7C00);            // ... and no mantissa: infinity, not NaN
    // A third is 1.3333 x 2^-2: the exponent field is 13, and the mantissa 341.33 is cut to 341,
    // or 0x155.
    EXPECT_EQ(FloatToHalf(0.33333334f), 0x3555);          // truncated
}

TEST(BaseImages, FillsClipToTheImage) {
    BaseImage image;
    ASSERT_EQ(CreateARGB8BaseImage(5, 4, &image), 0);
    EXPECT_EQ(image.Pitch, 20u);
    EXPECT_EQ(FillBaseImage(&image, 1, 2, 3), 0);
    EXPECT_EQ(GetBaseImageFirstPixel(&image), 0x00010203u);   // alpha 0
    // Columns 3 to 12 are cut to 3 and 4, and rows -1 and 0 to row 0. The white has alpha 0, so it
    // is 0x00FFFFFF.
    EXPECT_EQ(FillBaseImageRectWhite(&image, 3, -1, 10, 2), 0);
    // Columns -2 to 0 leave column 0 alone, so one pixel of row 2 is cleared.
    EXPECT_EQ(ClearBaseImageRect(&image, -2, 2, 3, 1), 0);
    const uint32_t *p = static_cast<uint32_t *>(image.Pixels);
    EXPECT_EQ(p[0 * 5 + 3], 0x00FFFFFFu);
    EXPECT_EQ(p[0 * 5 + 4], 0x00FFFFFFu);
    EXPECT_EQ(p[1 * 5 + 3], 0x00010203u);
    EXPECT_EQ(p[2 * 5 + 0], 0u);
    EXPECT_EQ(p[2 * 5 + 1], 0x00010203u);
    // A rectangle with nothing left after clipping is reported as -1, unlike BltBaseImage, which
    // returns 0 in that case.
    EXPECT_EQ(FillBaseImageRectWhite(&image, 5, 0, 2, 2), -1);   // wholly outside
    EXPECT_EQ(ClearBaseImageRect(&image, 0, 0, 0, 3), -1);       // empty
    ReleaseBaseImage(&image);
    // Release also resets the fields, so an image that was released cannot be mistaken for a
    // loaded one.
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, 0);

    // One-byte pixels take the red value itself.
    BaseImage grey = {};
    SetupGreyPalette8Format(&grey.Format);
    uint8_t bytes[6] = {};
    grey.Width = 3, grey.Height = 2, grey.Pitch = 3, grey.Pixels = bytes;
    FillBaseImage(&grey, 77, 0, 0);
    EXPECT_EQ(bytes[5], 77);
    // The one pixel at (1, 1) is byte 1 x 3 + 1 = 4.
    FillBaseImageRectWhite(&grey, 1, 1, 1, 1);
    EXPECT_EQ(bytes[4], 255);
}

TEST(BaseImages, BltClipsAndConverts) {
    BaseImage source, dest;
    ASSERT_EQ(CreateXRGB8BaseImage(4, 3, &source), 0);
    ASSERT_EQ(CreateARGB8BaseImage(3, 3, &dest), 0);
    // Pixel i has red i x 16, so a colour tells where it came from: 0x500000 is number 5, column 1
    // of row 1.
    for (int i = 0; i < 12; i++) static_cast<uint32_t *>(source.Pixels)[i] = 0x00100000u * uint32_t(i);
    // The destination is cleared so that pixels the copy must not touch can be told from copied
    // ones.
    memset(dest.Pixels, 0, 36);
    // A negative destination x skips source columns; the rest is cut at the destination's edge.
    EXPECT_EQ(BltBaseImage(4, 2, -1, 1, &source, &dest), 0);
    const uint32_t *d = static_cast<uint32_t *>(dest.Pixels);
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[3 + 0], 0xFF100000u);     // source (1, 0), made opaque
    EXPECT_EQ(d[3 + 2], 0xFF300000u);
    EXPECT_EQ(d[6 + 0], 0xFF500000u);     // source (1, 1)
    EXPECT_EQ(BltBaseImage(2, 2, 3, 0, &source, &dest), 0);   // nothing left: still fine
    ReleaseBaseImage(&dest);

    // A block-compressed source is decoded first.
    std::vector<unsigned char> dds = Fixture("dxt1_transparent.dds");
    BaseImage block;
    ASSERT_EQ(LoadBaseImageMemory(dds.data(), dds.size(), &block), 0);
    ASSERT_EQ(CreateARGB8BaseImage(4, 4, &dest), 0);
    EXPECT_EQ(BltBaseImage(&block, &dest), 0);
    // The decoding happens in the source image itself: after the copy it holds plain pixels, so a
    // caller cannot go on treating it as compressed.
    EXPECT_EQ(block.Format.Kind, 0);
    EXPECT_EQ(static_cast<uint32_t *>(dest.Pixels)[0], 0u);            // index 3: transparent black
    EXPECT_EQ(static_cast<uint32_t *>(dest.Pixels)[3], 0xFF0000FFu);   // index 0: blue
    ReleaseBaseImage(&block);
    ReleaseBaseImage(&dest);
    ReleaseBaseImage(&source);
}

TEST(BaseImages, HorizontalFlip) {
    for (int bpp : {1, 2, 3, 4, 8, 16}) {
        SCOPED_TRACE(bpp);
        BaseImage image = {};
        if (bpp <= 4)
            image.Format = MaskFormat(bpp * 8, bpp == 1 ? 0xE0 : 0xFF, 0, 0, 0);
        else
            image.Format = ChannelFormat(bpp / 4, 32, 1);
        if (bpp == 1) SetupPalette8Format(&image.Format);
        image.Width = 3;
        image.Height = 1;
        image.Pitch = uint32_t(3 * bpp);
        std::vector<uint8_t> row(3 * size_t(bpp));
        // Numbered bytes show both the order of the pixels and the order inside them. With 3 bytes
        // a pixel, 0 to 8 must become 6 7 8 3 4 5 0 1 2; a plain reversal of the bytes would fail.
        for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(i);
        const std::vector<uint8_t> before = row;
        image.Pixels = row.data();
        ASSERT_EQ(FlipBaseImageHorizontal(&image), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.begin() + bpp, before.begin() + 2 * bpp));
        EXPECT_TRUE(std::equal(row.begin() + bpp, row.begin() + 2 * bpp, before.begin() + bpp));
        EXPECT_TRUE(std::equal(row.begin() + 2 * bpp, row.end(), before.begin()));
        image.Width = 0;
        EXPECT_EQ(FlipBaseImageHorizontal(&image), -1);
    }
}

TEST(BaseImages, FirstPixelMovesChannelsToTheTopOfTheirBytes) {
    uint16_t pixel = 0xFFFF;
    BaseImage image = {};
    image.Format = MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    image.Width = image.Height = 1;
    image.Pitch = 2;
    image.Pixels = &pixel;
    // The channels are shifted up and not scaled, so full red is 31 << 3 = 0xF8 and full green 63
    // << 2 = 0xFC, where UnpackColor gives 255.
    EXPECT_EQ(GetBaseImageFirstPixel(&image), 0x00F8FCF8u);
    image.Format = MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    pixel = 0x8001;
    // The alpha bit moves to 0x80, and blue 1 becomes 1 << 3 = 8.
    EXPECT_EQ(GetBaseImageFirstPixel(&image), 0x80000008u);
    image.Pixels = nullptr;
    EXPECT_EQ(GetBaseImageFirstPixel(&image), 0u);
}

TEST(BaseImages, PremultiplyTables) {
    // The tables are read directly below, so they must be filled first.
    InitializeImageTables();
    EXPECT_EQ(PremultiplyTable[255 * 256 + 200], 200);
    // An entry is the product of the two index bytes divided by 255: 128 x 255 / 255 = 128.
    EXPECT_EQ(PremultiplyTable[128 * 256 + 255], 128);
    EXPECT_EQ(PremultiplyTable[0 * 256 + 255], 0);
    // Here the high index byte is the colour and the low one the alpha. Alpha 0 has no quotient,
    // and the table holds 0 for it.
    EXPECT_EQ(UnpremultiplyTable[100 * 256 + 0], 0);
    EXPECT_EQ(UnpremultiplyTable[100 * 256 + 50], 255);   // clamped
    // 50 x 255 / 100 is 127.5, cut to 127. The entry above would be 510 and stops at 255.
    EXPECT_EQ(UnpremultiplyTable[50 * 256 + 100], 127);
    EXPECT_EQ(UnpremultiplyTable[255 * 256 + 255], 255);
}

TEST(BaseImages, BlockDecodingEdgeCases) {
    // BC1 with c0 > c1 has four opaque colours; partial blocks of a 6 x 5 image are clipped.
    const uint8_t bc1[4][8] = {
        {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4},   // red, blue; indices 0 1 2 3 per row
        {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55},
        {0x00, 0xF8, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    std::vector<uint8_t> blocks(sizeof(bc1));
    memcpy(blocks.data(), bc1, sizeof(bc1));
    BaseImage image = {};
    SetupARGB8Format(&image.Format);
    image.Format.Kind = 1;
    image.Width = 6;
    image.Height = 5;
    // Decoding needs 24 x 5 = 120 bytes where the blocks take 32, so it has to replace Pixels.
    // That is why the image gets its own MV_ALLOC memory and not the vector's.
    image.Pixels = MV_ALLOC(blocks.size());
    memcpy(image.Pixels, blocks.data(), blocks.size());
    ASSERT_EQ(DecodeBlockBaseImage(&image, 1), 0);
    EXPECT_EQ(image.Pitch, 24u);
    EXPECT_EQ(image.Format.Kind, 0);
    const uint32_t *p = static_cast<uint32_t *>(image.Pixels);
    EXPECT_EQ(p[0], 0xFFFF0000u);
    EXPECT_EQ(p[1], 0xFF0000FFu);
    // Index 2 lies a third of the way from red to blue: 2 x 255 / 3 = 170 = 0xAA and 255 / 3 = 85
    // = 0x55.
    EXPECT_EQ(p[2], 0xFFAA0055u);     // (2 red + blue) / 3
    EXPECT_EQ(p[3], 0xFF5500AAu);
    EXPECT_EQ(p[4], 0xFFFF0000u);     // second block, index 0
    // Row 4 belongs to the second row of blocks: column 0 comes from the third block, index 1, and
    // column 5 from the fourth, index 3.
    EXPECT_EQ(p[4 * 6 + 0], 0xFF0000FFu);
    EXPECT_EQ(p[4 * 6 + 5], 0xFF5500AAu);
    ReleaseBaseImage(&image);

    // Unknown kinds cannot be decoded, and neither can their pixels be read.
    uint8_t data[16] = {};
    image = {};
    image.Format.Kind = 7;
    image.Width = image.Height = 4;
    image.Pixels = data;
    EXPECT_EQ(DecodeBlockBaseImage(&image, 0), -1);
    // The refusal comes before the null outputs or the pixel bytes could matter; the pixels are a
    // local array, so nothing is released.
    EXPECT_EQ(GetBaseImagePixel(&image, 0, 0, nullptr, nullptr, nullptr, nullptr), -1);
}
