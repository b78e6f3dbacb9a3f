// The decoders against reference decodes of the fixtures, and their handling of broken input.
#include <stdint.h>

#include <algorithm>

#include "imagetest.h"
#include "mvmemory.h"

using namespace Morva;
using namespace ImageTest;

namespace {

struct FixtureCase {
    const char *Name;
    int Width, Height;
    int Tolerance;   // per channel, against the reference decode
};

// Every fixture with its reference decode (see make-fixtures.py). The tolerances cover
// ImageMagick's different widening of 5-bit channels and its own block-colour rounding.
const FixtureCase Fixtures[] = {
    {"grey1.png", 13, 7, 0}, {"grey2.png", 13, 7, 0}, {"grey4.png", 13, 7, 0}, {"grey8.png", 13, 7, 0},
    {"grey16.png", 13, 7, 0}, {"grey2_trns.png", 13, 7, 0}, {"greyalpha8.png", 13, 7, 0},
    {"greyalpha16.png", 13, 7, 0}, {"rgb8.png", 13, 7, 0}, {"rgba8.png", 13, 7, 0}, {"rgb16.png", 13, 7, 0},
    {"rgba16.png", 13, 7, 0}, {"rgb8_trns.png", 13, 7, 0}, {"pal1.png", 13, 7, 0}, {"pal2.png", 13, 7, 0},
    {"pal4.png", 13, 7, 0}, {"pal8.png", 13, 7, 0}, {"pal8_trns3.png", 13, 7, 0}, {"interlaced.png", 13, 7, 0},
    {"interlaced_pal.png", 13, 7, 0},
    {"jpeg420.jpg", 32, 24, 0}, {"jpeg444.jpg", 32, 24, 0}, {"progressive.jpg", 32, 24, 0}, {"grey.jpg", 32, 24, 0},
    {"cmyk.jpg", 32, 24, 1}, {"progressive_noeoi.jpg", 32, 24, 0},
    {"rgb24.bmp", 13, 7, 0}, {"bgra32.bmp", 13, 7, 0}, {"bitfields32.bmp", 13, 7, 0}, {"rgb565.bmp", 13, 7, 1},
    {"rgb555.bmp", 13, 7, 1}, {"pal8.bmp", 13, 7, 0}, {"rle8.bmp", 13, 7, 0}, {"pal4.bmp", 13, 7, 0},
    {"pal1.bmp", 13, 7, 0}, {"topdown24.bmp", 13, 7, 0}, {"rle4.bmp", 13, 7, 0}, {"core8.bmp", 13, 7, 0},
    {"bitfields32_noalpha.bmp", 13, 7, 0}, {"bitfields16_noalpha.bmp", 13, 7, 0},
    {"rgb24.tga", 13, 7, 0}, {"rgba32.tga", 13, 7, 0}, {"rle32.tga", 13, 7, 0}, {"mapped.tga", 13, 7, 0},
    {"mapped_rle.tga", 13, 7, 0}, {"topleft32.tga", 13, 7, 0}, {"bottomleft32.tga", 13, 7, 0}, {"righttoleft32.tga", 13, 7, 0},
    {"rle16.tga", 13, 7, 0}, {"mapfirst10.tga", 13, 7, 0}, {"rgbwithmap.tga", 13, 7, 0}, {"origin_topleft24.tga", 13, 7, 0},
    {"dxt1.dds", 16, 8, 3}, {"dxt3.dds", 16, 8, 3}, {"dxt5.dds", 16, 8, 3}, {"argb.dds", 13, 7, 0},
    {"d3d23.dds", 13, 7, 0}, {"d3d113.dds", 13, 7, 0}, {"d3d36.dds", 13, 7, 0}, {"d3d27.dds", 13, 7, 0},
    {"dxt2.dds", 4, 4, 0}, {"dxt4.dds", 4, 4, 0}, {"dxt5_interp.dds", 4, 4, 0}, {"dxt1_transparent.dds", 4, 4, 0},
    {"raw8.bgra", 13, 7, 0}, {"raw16.bgra", 13, 7, 0},
};

// The reference pixels: 16-bit decodes by ImageMagick (compared by their high byte, which is
// what the library keeps of 16-bit samples) or the 8-bit pixels the fixture script encoded.
std::vector<Rgba> Reference(const std::string &name) {
    std::vector<Rgba> out;
    std::vector<unsigned char> bytes = Fixture(name + ".rgba16");
    if (!bytes.empty()) {
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
            out.push_back({bytes[i + 1], bytes[i + 3], bytes[i + 5], bytes[i + 7]});
        return out;
    }
    bytes = Fixture(name + ".rgba");
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return out;
}

bool Near(const Rgba &a, const Rgba &b, int tolerance) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance &&
           std::abs(a.A - b.A) <= tolerance;
}

uint32_t Crc32(const uint8_t *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

bool SamePixels(BaseImage &a, BaseImage &b) {
    if (a.Width != b.Width || a.Height != b.Height) return false;
    for (int y = 0; y < a.Height; y++)
        for (int x = 0; x < a.Width; x++)
            if (!Near(PixelOf(a, x, y), PixelOf(b, x, y), 0)) return false;
    return true;
}

} // namespace

TEST(ImageDecoders, EveryFixtureMatchesItsReferenceDecode) {
    for (const FixtureCase &c : Fixtures) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> bytes = Fixture(c.Name);
        ASSERT_FALSE(bytes.empty());
        const std::vector<Rgba> reference = Reference(c.Name);
        ASSERT_EQ(reference.size(), size_t(c.Width) * c.Height);
        BaseImage image;
        // Every fixture is tried, so that one refused file does not hide the others.
        if (LoadBaseImageMemory(bytes.data(), bytes.size(), &image) != 0) {
            ADD_FAILURE() << "not loaded";
            continue;
        }
        ASSERT_EQ(image.Width, c.Width);
        ASSERT_EQ(image.Height, c.Height);
        int mismatches = 0;
        for (int y = 0; y < c.Height; y++)
            for (int x = 0; x < c.Width; x++) {
                const Rgba got = PixelOf(image, x, y), want = reference[size_t(y) * c.Width + x];
                if (!Near(got, want, c.Tolerance) && mismatches++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got.R << "," << got.G << "," << got.B << ","
                                  << got.A << " instead of " << want.R << "," << want.G << "," << want.B << "," << want.A;
            }
        EXPECT_EQ(mismatches, 0);
        ReleaseBaseImage(&image);
    }
}

// The formats the decoders choose, for the variants whose layout callers depend on.
TEST(ImageDecoders, ChooseTheLayoutOfTheirData) {
    struct Case {
        const char *Name;
        int BitsPerPixel;
        uint32_t RedMask, AlphaMask;
        int Kind;
    } cases[] = {
        {"rgb24.bmp", 24, 0xFF0000, 0, 0},        {"bgra32.bmp", 32, 0xFF0000, 0xFF000000u, 0},
        {"rgb555.bmp", 16, 0x7C00, 0, 0},         {"rgb565.bmp", 16, 0xF800, 0, 0},
        {"pal4.bmp", 8, 0xFF0000, 0, 0},          {"grey8.png", 8, 0xFF0000, 0, 0},
        {"pal8_trns3.png", 8, 0xFF0000, 0xFF000000u, 0}, {"rgb8_trns.png", 32, 0xFF0000, 0xFF000000u, 0},
        {"jpeg420.jpg", 24, 0xFF0000, 0, 0},      {"grey.jpg", 8, 0xFF0000, 0, 0},
        {"rle16.tga", 16, 0x7C00, 0, 0},          {"dxt1.dds", 4, 0xFF0000, 0xFF000000u, 1},
        {"dxt5.dds", 8, 0xFF0000, 0xFF000000u, 5}, {"raw16.bgra", 32, 0xFF0000, 0xFF000000u, 0},
        {"bitfields32.bmp", 32, 0xFF0000, 0xFF000000u, 0}, {"bitfields32_noalpha.bmp", 32, 0xFF0000, 0, 0},
        {"bitfields16_noalpha.bmp", 16, 0x7C00, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> bytes = Fixture(c.Name);
        BaseImage image;
        ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
        EXPECT_EQ(image.Format.BitsPerPixel, c.BitsPerPixel);
        EXPECT_EQ(image.Format.RedMask, c.RedMask);
        EXPECT_EQ(image.Format.AlphaMask, c.AlphaMask);
        EXPECT_EQ(image.Format.Kind, c.Kind);
        ReleaseBaseImage(&image);
    }
}

TEST(ImageDecoders, PaletteResultsKeepIndicesAndAZeroFourthByte) {
    // A 4-bit BMP: one byte per pixel with values 0..15 and a 16-entry palette.
    BaseImage image;
    std::vector<unsigned char> bytes = Fixture("pal4.bmp");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    EXPECT_EQ(image.Pitch, 16u);
    for (int y = 0; y < image.Height; y++)
        for (int x = 0; x < image.Width; x++) EXPECT_LT(static_cast<uint8_t *>(image.Pixels)[y * image.Pitch + x], 16);
    for (int i = 0; i < 256; i++) EXPECT_EQ(image.Format.Palette[i][3], 0);
    ReleaseBaseImage(&image);

    // A PNG with three tRNS entries: alpha from tRNS for entries 0..2, 255 for the rest.
    bytes = Fixture("pal8_trns3.png");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    EXPECT_EQ(image.Format.Palette[0][3], 0);
    EXPECT_EQ(image.Format.Palette[1][3], 100);
    EXPECT_EQ(image.Format.Palette[2][3], 200);
    for (int i = 3; i < 256; i++) EXPECT_EQ(image.Format.Palette[i][3], 255);
    ReleaseBaseImage(&image);

    // A 2-bit grey PNG has the levels 0, 85, 170 and 255.
    bytes = Fixture("grey2.png");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    for (int y = 0; y < image.Height; y++)
        for (int x = 0; x < image.Width; x++) {
            const int v = PixelOf(image, x, y).R;
            EXPECT_TRUE(v == 0 || v == 85 || v == 170 || v == 255) << v;
        }
    ReleaseBaseImage(&image);
}

TEST(ImageDecoders, BottomUpAndTopDownBmpGiveTheSameImage) {
    BaseImage a, b;
    std::vector<unsigned char> up = Fixture("rgb24.bmp"), down = Fixture("topdown24.bmp");
    ASSERT_EQ(LoadBaseImageMemory(up.data(), up.size(), &a), 0);
    ASSERT_EQ(LoadBaseImageMemory(down.data(), down.size(), &b), 0);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_EQ(a.Pitch, b.Pitch);
    ReleaseBaseImage(&a);
    ReleaseBaseImage(&b);
}

TEST(ImageDecoders, DdsLevelsAndCubeFaces) {
    BaseImage image;
    std::vector<unsigned char> bytes = Fixture("dxt1mips.dds");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    EXPECT_EQ(image.MipLevels, 3);
    EXPECT_EQ(GetBaseImageDataSize(&image), 64 + 16 + 8);
    // Decoding keeps the levels; level 0 is the picture of the single-level file.
    ASSERT_EQ(DecodeBlockBaseImage(&image, 1), 0);
    EXPECT_EQ(GetBaseImageDataSize(&image), (16 * 8 + 8 * 4 + 4 * 2) * 4);
    const std::vector<Rgba> reference = Reference("dxt1.dds");
    for (int i = 0; i < 16 * 8; i++) EXPECT_TRUE(Near(PixelOf(image, i % 16, i / 16), reference[i], 3)) << i;
    ReleaseBaseImage(&image);

    // Six faces of two levels each, in file order: face f has red f in every pixel.
    bytes = Fixture("cube.dds");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    EXPECT_EQ(image.CubeFaces, 6);
    EXPECT_EQ(image.MipLevels, 2);
    EXPECT_EQ(GetBaseImageDataSize(&image), 6 * (16 + 4));
    for (int face = 0; face < 6; face++) {
        const uint8_t *p = static_cast<uint8_t *>(image.Pixels) + face * GetBaseImageFaceSize(&image);
        EXPECT_EQ(p[2], face);
        EXPECT_EQ(p[16 + 1], 0x99);   // the 1 x 1 level follows the 2 x 2 one
    }
    ReleaseBaseImage(&image);

    // Only some faces: one face is read.
    bytes = Fixture("cube_partial.dds");
    ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), 0);
    EXPECT_EQ(image.CubeFaces, 0);
    EXPECT_EQ(GetBaseImageDataSize(&image), 16);
    ReleaseBaseImage(&image);
}

TEST(ImageDecoders, MirroredLoadsAndTgaCornerOrders) {
    // TGA bottom-left, top-left and right-to-left orders all give the same picture.
    BaseImage a, b, c;
    std::vector<unsigned char> f1 = Fixture("bottomleft32.tga"), f2 = Fixture("topleft32.tga"), f3 = Fixture("righttoleft32.tga");
    ASSERT_EQ(LoadBaseImageMemory(f1.data(), f1.size(), &a), 0);
    ASSERT_EQ(LoadBaseImageMemory(f2.data(), f2.size(), &b), 0);
    ASSERT_EQ(LoadBaseImageMemory(f3.data(), f3.size(), &c), 0);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_TRUE(SamePixels(a, c));
    ReleaseBaseImage(&b);
    ReleaseBaseImage(&c);

    // The mirror flag of the loader mirrors every row (block images are decoded first).
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    ASSERT_EQ(LoadBaseImage(&context, nullptr, f1.data(), f1.size(), ImageFromMemory, ImageAsBaseImage, ImageMirrored, &b,
                            nullptr, nullptr),
              0);
    for (int y = 0; y < a.Height; y++)
        for (int x = 0; x < a.Width; x++) EXPECT_TRUE(Near(PixelOf(a, x, y), PixelOf(b, a.Width - 1 - x, y), 0));
    ReleaseBaseImage(&b);
    std::vector<unsigned char> dds = Fixture("dxt5.dds");
    ASSERT_EQ(LoadBaseImage(&context, nullptr, dds.data(), dds.size(), ImageFromMemory, ImageAsBaseImage, ImageMirrored, &b,
                            nullptr, nullptr),
              0);
    EXPECT_EQ(b.Format.Kind, 0);
    EXPECT_EQ(b.Format.AlphaMask, 0xFF000000u);
    ReleaseBaseImage(&b);
    ReleaseBaseImage(&a);
}

TEST(ImageDecoders, JpegWithoutItsMarkerIsHandedOn) {
    // A TGA whose ID field is 255 bytes long starts with 0xFF like a JPEG.
    std::vector<unsigned char> tga = Fixture("topleft32.tga");
    std::vector<unsigned char> withId(tga.begin(), tga.begin() + 18);
    withId[0] = 255;
    withId.insert(withId.end(), 255, 0x5A);
    withId.insert(withId.end(), tga.begin() + 18 + tga[0], tga.end());
    BaseImage a, b;
    ASSERT_EQ(LoadBaseImageMemory(withId.data(), withId.size(), &a), 0);
    ASSERT_EQ(LoadBaseImageMemory(tga.data(), tga.size(), &b), 0);
    EXPECT_TRUE(SamePixels(a, b));
    ReleaseBaseImage(&a);
    ReleaseBaseImage(&b);
}

// Cutting a file anywhere either fails the load or (when only trailing bytes are lost, such as a
// JPEG's end marker or a BMP's last padding) still gives the complete picture.
TEST(ImageDecoders, TruncatedFilesFailOrGiveTheWholePicture) {
    for (const FixtureCase &c : Fixtures) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> bytes = Fixture(c.Name);
        BaseImage full;
        ASSERT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &full), 0);
        for (size_t length = 0; length < bytes.size(); length++) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + length);
            BaseImage image;
            if (LoadQuietly(cut, &image) == 0) {
                EXPECT_TRUE(SamePixels(image, full)) << "cut at " << length;
                ReleaseBaseImage(&image);
            }
        }
        ReleaseBaseImage(&full);
    }
}

// A progressive JPEG cut anywhere between or inside its scans is refused, even though every scan
// that is there decodes; only the end marker may be missing (progressive_noeoi.jpg).
TEST(ImageDecoders, ProgressiveJpegCutBeforeItsLastScanIsRefused) {
    const std::vector<unsigned char> bytes = Fixture("progressive.jpg");
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < bytes.size(); i++)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_GE(scans.size(), 3u);
    for (size_t k = 1; k < scans.size(); k++) {
        for (size_t length : {scans[k], scans[k] - 1, (scans[k - 1] + scans[k]) / 2}) {
            SCOPED_TRACE(length);
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + length);
            BaseImage image;
            EXPECT_EQ(LoadQuietly(cut, &image), -1);
        }
    }
}

// Changed bytes never crash a decoder; whatever decodes survives the image operations.
TEST(ImageDecoders, CorruptBytesNeverCrash) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    ColorFormat argb;
    SetupARGB8Format(&argb);
    for (const FixtureCase &c : Fixtures) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> bytes = Fixture(c.Name);
        const size_t headerBytes = std::min<size_t>(bytes.size(), 160);
        for (int round = 0; round < 400; round++) {
            std::vector<unsigned char> broken = bytes;
            const size_t at = round < 3 * int(headerBytes) ? size_t(round / 3) : next() % bytes.size();
            static const unsigned char Values[3] = {0x00, 0xFF, 0x80};
            broken[at] = round < 3 * int(headerBytes) ? Values[round % 3] : uint8_t(next());
            if (round % 7 == 6) broken[next() % broken.size()] ^= uint8_t(1 << (next() % 8));
            BaseImage image;
            if (LoadQuietly(broken, &image) != 0) continue;
            ASSERT_GT(GetBaseImageDataSize(&image), 0);
            if (int64_t(image.Width) * image.Height > (1 << 22)) {   // a forged size that the data allowed
                ReleaseBaseImage(&image);
                continue;
            }
            ASSERT_EQ(DecodeBlockBaseImage(&image, 1), 0);
            std::vector<uint8_t> out(size_t(image.Width) * image.Height * 4);
            const PixelRect rect = {0, 0, image.Width, image.Height};
            ConvertPixels(out.data(), image.Width * 4, &argb, image.Pixels, int32_t(image.Pitch), &image.Format, nullptr, 0,
                          nullptr, rect, 1, 0xFF00FF, 0, 0, 0, 0, 0);
            FlipBaseImageHorizontal(&image);
            ReleaseBaseImage(&image);
        }
    }
}

TEST(ImageDecoders, BrokenDataFailsWithALogLine) {
    // The reason is logged and kept as the last error, with the code of its kind.
    struct Case {
        const char *Name;
        size_t CutTo;        // 0: keep the length
        size_t Offset;       // a byte to change, or SIZE_MAX
        uint8_t Value;
        const wchar_t *Logged;
        int Code;
    } cases[] = {
        {"rgb8.png", 60, SIZE_MAX, 0, L"PNG 画像の読み込みに失敗しました", ImageErrorBroken},
        {"jpeg420.jpg", 400, SIZE_MAX, 0, L"JPEG 画像の読み込みに失敗しました", ImageErrorBroken},
        {"rgb24.bmp", 100, SIZE_MAX, 0, L"BMP 画像の読み込みに失敗しました", ImageErrorBroken},
        {"rle8.bmp", 0, 0x436, 0xF0, L"BMP 画像の読み込みに失敗しました", ImageErrorBroken},   // a run far past the row's end
        {"mapfirst10.tga", 0, 18 + 48, 3, L"TGA 画像の読み込みに失敗しました", ImageErrorBroken},  // an index below the map
        {"rle32.tga", 0, 18, 0xFF, L"TGA 画像の読み込みに失敗しました", ImageErrorBroken},   // a run past the last pixel
        {"dxt1.dds", 140, SIZE_MAX, 0, L"DDS 画像の読み込みに失敗しました", ImageErrorBroken},
        {"raw8.bgra", 40, SIZE_MAX, 0, L"BGRA 画像の読み込みに失敗しました", ImageErrorBroken},
        {"rgb8.png", 0, 1, 'Q', L"画像データの形式を判別できませんでした", ImageErrorUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<unsigned char> bytes = Fixture(c.Name);
        if (c.CutTo != 0) bytes.resize(c.CutTo);
        if (c.Offset != SIZE_MAX) bytes[c.Offset] = c.Value;
        MorvaTest::StartFreshLog();
        LogErrorText(0x01010001, L"an earlier error\n");
        BaseImage image;
        memset(&image, 0x55, sizeof(image));
        EXPECT_EQ(LoadBaseImageMemory(bytes.data(), bytes.size(), &image), -1);
        EXPECT_EQ(image.Pixels, nullptr);
        const std::wstring log = MorvaTest::ReadLog();
        EXPECT_NE(log.find(c.Logged), std::wstring::npos) << c.Logged;
        EXPECT_EQ(GetLastErrorCode(), c.Code);
        const std::wstring reason = GetLastErrorMessage();
        EXPECT_EQ(reason.find(c.Logged), 0u) << testing::PrintToString(reason);
        EXPECT_NE(log.find(reason.substr(0, reason.size() - 1)), std::wstring::npos);
    }
    MorvaTest::StartFreshLog();
}

TEST(ImageDecoders, AbsurdSizesAreRefusedBeforeAllocating) {
    // Headers claiming 30000 x 30000 pixels (or more) over a few bytes of data.
    std::vector<unsigned char> bmp = Fixture("rgb24.bmp");
    bmp[18] = 0x30, bmp[19] = 0x75, bmp[22] = 0x30, bmp[23] = 0x75;
    // A PNG of 16000 x 16000 pixels whose header is intact (its CRC made anew) over a few bytes.
    std::vector<unsigned char> png = Fixture("rgb8.png");
    png[18] = 0x3E, png[19] = 0x80, png[22] = 0x3E, png[23] = 0x80;
    const uint32_t crc = Crc32(png.data() + 12, 17);
    png[29] = uint8_t(crc >> 24), png[30] = uint8_t(crc >> 16), png[31] = uint8_t(crc >> 8), png[32] = uint8_t(crc);
    std::vector<unsigned char> bgra = Fixture("raw8.bgra");
    bgra[8] = 0xFF, bgra[9] = 0xFF, bgra[10] = 0xFF, bgra[11] = 0x7F;
    std::vector<unsigned char> tga = Fixture("rle16.tga");
    tga[12] = 0x00, tga[13] = 0x80, tga[14] = 0x00, tga[15] = 0x80;
    std::vector<unsigned char> dds = Fixture("argb.dds");
    dds[12] = 0x00, dds[13] = 0x00, dds[14] = 0x01;
    const struct {
        const char *Name;
        const std::vector<unsigned char> *Bytes;
    } cases[] = {{"bmp", &bmp}, {"png", &png}, {"bgra", &bgra}, {"tga", &tga}, {"dds", &dds}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        MorvaTest::StartFreshLog();
        MemoryManager.LargestRequest = 0;
        BaseImage image;
        EXPECT_EQ(LoadBaseImageMemory(c.Bytes->data(), c.Bytes->size(), &image), -1);
        // Nothing near the claimed size (hundreds of megabytes) was even asked for.
        EXPECT_LT(MemoryManager.LargestRequest, size_t{1} << 20);
    }
    MorvaTest::StartFreshLog();
}

TEST(ImageLoading, AlphaImageNames) {
    struct Case {
        const wchar_t *Name, *Expected;
    } cases[] = {
        {L"a.png", L"a_a.png"},
        {L"dir\\pic.tga", L"dir\\pic_a.tga"},
        {L"data.old/pic", L"data.old/pic_a"},          // a dot in a folder name is no extension
        {L"x.y.z", L"x.y_a.z"},
        {L"noext", L"noext_a"},
    };
    for (const Case &c : cases) {
        wchar_t out[3072 / sizeof(wchar_t)];
        ASSERT_EQ(MakeAlphaImageName(c.Name, out, sizeof(out)), 0);
        EXPECT_STREQ(out, c.Expected);
    }
    wchar_t small[6];
    EXPECT_EQ(MakeAlphaImageName(L"abc.png", small, sizeof(small)), -1);
}

TEST(ImageLoading, SeparateAlphaFromMemory) {
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    std::vector<unsigned char> main = Fixture("rgb24.bmp"), alpha = Fixture("grey8.png");
    BaseImage image, alphaImage;
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, nullptr, main.data(), main.size(), 1, alpha.data(), alpha.size(), 1, &image,
                                     &alphaImage, 0),
              0);
    EXPECT_EQ(alphaImage.Width, 13);
    EXPECT_NE(alphaImage.Pixels, nullptr);

    // The alpha image's red channel becomes the alpha of a source without alpha.
    ColorFormat argb;
    SetupARGB8Format(&argb);
    std::vector<uint32_t> out(13 * 7);
    const PixelRect rect = {0, 0, 13, 7};
    ConvertPixels(out.data(), 13 * 4, &argb, image.Pixels, int32_t(image.Pitch), &image.Format, alphaImage.Pixels,
                  int32_t(alphaImage.Pitch), &alphaImage.Format, rect, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < 13 * 7; i++) EXPECT_EQ(out[i] >> 24, PixelOf(alphaImage, i % 13, i / 13).R);
    ReleaseBaseImage(&image);
    ReleaseBaseImage(&alphaImage);

    // No alpha wanted, or an alpha image that fails: 1. A main image that fails: -1.
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, nullptr, main.data(), main.size(), 1, nullptr, 0, 1, &image, nullptr, 0), 1);
    ReleaseBaseImage(&image);
    const unsigned char junk[4] = {1, 2, 3, 4};
    MorvaTest::StartFreshLog();
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, nullptr, main.data(), main.size(), 1, junk, 4, 1, &image, &alphaImage, 0), 1);
    EXPECT_EQ(alphaImage.Pixels, nullptr);
    ReleaseBaseImage(&image);
    EXPECT_EQ(LoadBaseImageWithAlpha(&context, nullptr, junk, 4, 1, alpha.data(), alpha.size(), 1, &image, &alphaImage, 0), -1);
    MorvaTest::StartFreshLog();
}

// Every load, successful or failed, leaves the memory manager as it found it once the image is
// released.
TEST(ImageLoading, LoadsLeaveNoBlocksBehind) {
    const int before = MemoryAllocCount();
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    for (const FixtureCase &c : Fixtures) {
        SCOPED_TRACE(c.Name);
        const std::vector<unsigned char> bytes = Fixture(c.Name);
        for (size_t length : {bytes.size(), bytes.size() / 2, bytes.size() - 1, size_t(40)}) {
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
            BaseImage image;
            if (LoadQuietly(cut, &image) == 0) ReleaseBaseImage(&image);
        }
        // The DIB form hands over a header and bits, which the caller frees.
        BaseImage image;
        void *info = nullptr, *bits = nullptr;
        ASSERT_EQ(LoadBaseImage(&context, nullptr, bytes.data(), bytes.size(), ImageFromMemory, ImageAsDib, ImageMirrored,
                                &image, &info, &bits),
                  0);
        MV_FREE(info);
        MV_FREE(bits);
        ASSERT_EQ(MemoryAllocCount(), before);
    }
}
