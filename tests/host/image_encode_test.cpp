// The image file writers, natively with the sanitizers: images of every kind of layout written as
// BMP, PNG and JPEG and read back through the library's own decoders (BMP and PNG exactly, JPEG
// within its loss), with the sizes that pad rows or cross the writers' pieces, and refusals.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "mvbaseimage.h"

using namespace Morva;

namespace {

// The pixels of an image as the library converts them to ARGB8 (0xAARRGGBB).
std::vector<uint32_t> Argb(const BaseImage &image) {
    BaseImage source = image, argb;
    if (source.Format.Kind != 0) EXPECT_EQ(DecodeBlockBaseImage(&source, 0), 0);
    EXPECT_EQ(CreateARGB8BaseImage(source.Width, source.Height, &argb), 0);
    const PixelRect rect = {0, 0, source.Width, source.Height};
    EXPECT_GE(ConvertPixels(argb.Pixels, int32_t(argb.Pitch), &argb.Format, source.Pixels, int32_t(source.Pitch),
                            &source.Format, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 0, 0, 0),
              0);
    std::vector<uint32_t> out;
    for (int y = 0; y < argb.Height; y++)
        for (int x = 0; x < argb.Width; x++)
            out.push_back(static_cast<const uint32_t *>(argb.Pixels)[size_t(y) * argb.Pitch / 4 + size_t(x)]);
    ReleaseBaseImage(&argb);
    if (source.Pixels != image.Pixels) MV_FREE(source.Pixels);
    return out;
}

// An image of the format whose every pixel differs (alpha too, where the format has it).
BaseImage Sample(const ColorFormat &format, int width, int height) {
    BaseImage image = {};
    image.Format = format;
    image.Width = width;
    image.Height = height;
    const int bytes = format.BytesPerPixel > 0 ? format.BytesPerPixel : (format.ChannelCount * format.ChannelBits + 7) / 8;
    image.Pitch = uint32_t(width * bytes + 3) & ~3u;
    image.Pixels = MV_CALLOC(size_t(image.Pitch) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            SetBaseImagePixel(&image, x, y, (x * 37 + y * 11) & 255, (x * 5 + y * 91) & 255, (x * 113 + 7) & 255,
                              (x * 29 + y * 57 + 13) & 255);
    return image;
}

ColorFormat Mask(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorFormat f;
    SetupColorFormat(&f, bits, r, g, b, a);
    return f;
}

struct Saved {
    int Result = -1;
    std::vector<uint8_t> File;
    BaseImage Loaded = {};
};

Saved SaveAndLoad(const BaseImage &image, int type, int quality = 0) {
    Saved s;
    EncodedImage file;
    s.Result = EncodeBaseImage(&image, type, quality, &file);
    if (s.Result != 0) {
        EXPECT_EQ(file.Data, nullptr);
        EXPECT_EQ(file.Size, 0u);
        return s;
    }
    s.File.assign(file.Data, file.Data + file.Size);
    ReleaseEncodedImage(&file);
    EXPECT_EQ(LoadBaseImageMemory(s.File.data(), s.File.size(), &s.Loaded), 0);
    return s;
}

// Mean and largest difference of the colour channels.
struct ColourError {
    double Mean = 0;
    int Largest = 0;
};
ColourError ErrorOf(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    ColourError e;
    long long sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int shift = 0; shift <= 16; shift += 8) {
            const int d = abs(int(a[i] >> shift & 255) - int(b[i] >> shift & 255));
            sum += d;
            if (d > e.Largest) e.Largest = d;
        }
    e.Mean = a.empty() ? 0 : double(sum) / double(a.size() * 3);
    return e;
}

} // namespace

TEST(ImageWriters, BmpAndPngReadBackExactlyFromEveryLayout) {
    ColorFormat argb8, xrgb8, rgb8, palette, grey;
    SetupARGB8Format(&argb8);
    SetupXRGB8Format(&xrgb8);
    SetupRGB8Format(&rgb8);
    SetupPalette8Format(&palette);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 4; c++) palette.Palette[i][c] = uint8_t(i * (c + 3) + c);
    SetupGreyPalette8Format(&grey);
    ColorFormat rgba16, rgba16f;
    SetupColorFormat(&rgba16, 0, 0, 0, 0, 0, 4, 16, 0);
    SetupColorFormat(&rgba16f, 0, 0, 0, 0, 0, 4, 16, 1);
    struct Case {
        const char *Name;
        ColorFormat Format;
        bool HasAlpha;
    };
    const Case cases[] = {
        {"ARGB8", argb8, true},
        {"XRGB8", xrgb8, false},
        {"RGB8", rgb8, false},
        {"R5G6B5", Mask(16, 0xF800, 0x07E0, 0x001F, 0), false},
        {"A1R5G5B5", Mask(16, 0x7C00, 0x03E0, 0x001F, 0x8000), true},
        {"A2B10G10R10", Mask(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), true},
        {"palette", palette, false},
        {"grey", grey, false},
        {"RGBA16", rgba16, true},
        {"RGBA16F", rgba16f, true},
    };
    // Sizes whose rows need padding in a BMP, and rows longer than the BMP writer's piece.
    const int sizes[][2] = {{1, 1}, {3, 5}, {257, 2}, {5000, 1}};
    for (const Case &c : cases) {
        for (const auto &size : sizes) {
            const BaseImage image = Sample(c.Format, size[0], size[1]);
            const std::vector<uint32_t> expected = Argb(image);
            bool opaque = true, transparent = true;
            for (uint32_t p : expected) opaque = opaque && p >> 24 == 255, transparent = transparent && p >> 24 == 0;
            if (expected.size() > 1) EXPECT_EQ(opaque, !c.HasAlpha) << c.Name;
            for (int type : {ImageFileBmp, ImageFilePng}) {
                SCOPED_TRACE(testing::Message() << c.Name << " " << size[0] << " x " << size[1] << " type " << type);
                Saved s = SaveAndLoad(image, type);
                ASSERT_EQ(s.Result, 0);
                EXPECT_EQ(s.Loaded.Width, size[0]);
                EXPECT_EQ(s.Loaded.Height, size[1]);
                // A BMP whose every alpha is 0 loads opaque (the single pixel of a 1 x 1 image may be so).
                std::vector<uint32_t> loads = expected;
                if (type == ImageFileBmp && transparent)
                    for (uint32_t &p : loads) p |= 0xFF000000u;
                EXPECT_EQ(Argb(s.Loaded), loads);
                // Opaque pictures store no alpha: 24-bit BMP, RGB PNG.
                if (type == ImageFileBmp) EXPECT_EQ(s.File[28], opaque ? 24 : 32);
                else EXPECT_EQ(s.File[25], opaque ? 2 : 6);
                ReleaseBaseImage(&s.Loaded);
            }
            BaseImage owned = image;
            ReleaseBaseImage(&owned);
        }
    }
}

TEST(ImageWriters, BlockCompressedImagesAreSavedAsTheyDecode) {
    // One BC1 block per 4 x 4 pixels: two 5:6:5 end colours and 2-bit indices.
    BaseImage image = {};
    image.Format.Kind = 1;
    image.Width = 8;
    image.Height = 4;
    image.Pitch = 16;
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0xE4, 0x1B, 0xE4, 0xE0, 0x07, 0xFF, 0xFF, 0x55, 0xAA, 0x00, 0xFF};
    image.Pixels = MV_ALLOC(sizeof(blocks));
    memcpy(image.Pixels, blocks, sizeof(blocks));
    const std::vector<uint32_t> expected = Argb(image);
    Saved s = SaveAndLoad(image, ImageFilePng);
    ASSERT_EQ(s.Result, 0);
    EXPECT_EQ(Argb(s.Loaded), expected);
    EXPECT_EQ(image.Format.Kind, 1) << "the image saved is left as it was";
    ReleaseBaseImage(&s.Loaded);
    ReleaseBaseImage(&image);
}

TEST(ImageWriters, JpegKeepsThePictureWithinItsLoss) {
    // A smooth picture: what JPEG is for.
    ColorFormat xrgb8;
    SetupXRGB8Format(&xrgb8);
    BaseImage image = Sample(xrgb8, 96, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) SetBaseImagePixel(&image, x, y, x * 2, y * 3, 255 - x - y, 255);
    const std::vector<uint32_t> expected = Argb(image);
    Saved best = SaveAndLoad(image, ImageFileJpeg, 100), normal = SaveAndLoad(image, ImageFileJpeg, 0),
          rough = SaveAndLoad(image, ImageFileJpeg, 10);
    ASSERT_EQ(best.Result | normal.Result | rough.Result, 0);
    const ColourError e100 = ErrorOf(Argb(best.Loaded), expected), e90 = ErrorOf(Argb(normal.Loaded), expected),
                      e10 = ErrorOf(Argb(rough.Loaded), expected);
    EXPECT_LT(e100.Mean, 1.0);
    EXPECT_LE(e100.Largest, 4);
    EXPECT_LT(e90.Mean, 2.0);
    EXPECT_LE(e90.Largest, 12);
    // The quality is the one asked for: in the error and in the bytes (measured here: 0.36, 0.61
    // and 7.8 mean; 4559, 1666 and 808 bytes).
    EXPECT_LT(e100.Mean, e90.Mean);
    EXPECT_GT(e10.Mean, 4 * e90.Mean);
    EXPECT_GT(best.File.size(), 2 * normal.File.size());
    EXPECT_GT(normal.File.size(), rough.File.size());
    for (uint32_t p : Argb(normal.Loaded)) ASSERT_EQ(p >> 24, 255u);
    for (Saved *s : {&best, &normal, &rough}) ReleaseBaseImage(&s->Loaded);

    // Columns of red and blue one pixel wide: from quality 90 on the colour is not halved.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 96; x++) SetBaseImagePixel(&image, x, y, x % 2 ? 255 : 0, 0, x % 2 ? 0 : 255, 255);
    const std::vector<uint32_t> columns = Argb(image);
    Saved full = SaveAndLoad(image, ImageFileJpeg, 90), halved = SaveAndLoad(image, ImageFileJpeg, 89);
    ASSERT_EQ(full.Result | halved.Result, 0);
    const ColourError fullError = ErrorOf(Argb(full.Loaded), columns), halvedError = ErrorOf(Argb(halved.Loaded), columns);
    EXPECT_LT(fullError.Mean, 2.0);     // measured 0.71
    EXPECT_GT(halvedError.Mean, 40.0);  // measured 89: the two colours averaged
    ReleaseBaseImage(&full.Loaded);
    ReleaseBaseImage(&halved.Loaded);
    ReleaseBaseImage(&image);
}

TEST(ImageWriters, ABmpTransparentEverywhereLoadsOpaqueAsTheLoaderReadsUnusedAlpha) {
    ColorFormat argb8;
    SetupARGB8Format(&argb8);
    BaseImage image = Sample(argb8, 4, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) SetBaseImagePixel(&image, x, y, 10 * x, 20 * y, 99, 0);
    Saved bmp = SaveAndLoad(image, ImageFileBmp), png = SaveAndLoad(image, ImageFilePng);
    ASSERT_EQ(bmp.Result | png.Result, 0);
    const std::vector<uint32_t> expected = Argb(image);
    EXPECT_EQ(Argb(png.Loaded), expected);
    std::vector<uint32_t> opaque = expected;
    for (uint32_t &p : opaque) p |= 0xFF000000u;
    EXPECT_EQ(Argb(bmp.Loaded), opaque);
    ReleaseBaseImage(&bmp.Loaded);
    ReleaseBaseImage(&png.Loaded);
    ReleaseBaseImage(&image);
}

TEST(ImageWriters, WhatCannotBeSavedIsRefused) {
    ColorFormat argb8;
    SetupARGB8Format(&argb8);
    BaseImage image = Sample(argb8, 2, 2), empty = {};
    empty.Format = argb8;
    empty.Width = empty.Height = 2;
    struct Case {
        const BaseImage *Image;
        int Type, Quality;
    };
    const Case cases[] = {
        {&image, 3, 0}, {&image, -1, 0}, {&image, ImageFileJpeg, 101}, {&image, ImageFileJpeg, -1},
        {nullptr, ImageFilePng, 0}, {&empty, ImageFilePng, 0},
    };
    for (const Case &c : cases) {
        EncodedImage file;
        EXPECT_EQ(EncodeBaseImage(c.Image, c.Type, c.Quality, &file), -1) << c.Type << " " << c.Quality;
        EXPECT_EQ(file.Data, nullptr);
    }
    ReleaseBaseImage(&image);
}
