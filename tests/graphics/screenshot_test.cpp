// Reading back and screenshots: the screen and render targets read into base images against the
// pixels the test drew (computed), and saved as BMP, PNG and JPEG files that the library's own
// decoders read back as the read-back pixels (BMP and PNG exactly, JPEG within its loss); on
// Direct3D 11 and on the software path.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvbaseimage.h"
#include "mvscreen.h"
#include "windows/mvgraphicsd3d11.h"
#include "windows/mvgraphicsd3d11state.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>

using namespace Morva;
using namespace GraphTest;

namespace {

constexpr int Width = 320, Height = 240;
constexpr uint32_t Backdrop = 0xFF203040u;

Picture Loaded(const wchar_t *path) {
    BaseImage image = {};
    if (LoadBaseImageFile(path, &image) != 0) return Picture();
    Picture p = FromBaseImage(image);
    ReleaseBaseImage(&image);
    return p;
}

// The read-back as a picture, and the image released.
Picture Taken(int result, BaseImage *image) {
    if (result != 0) return Picture();
    Picture p = FromBaseImage(*image);
    ReleaseBaseImage(image);
    return p;
}

Picture ScreenPixels(int x, int y, int width, int height) {
    BaseImage image;
    return Taken(ScreenReadPixels(x, y, width, height, &image), &image);
}

Picture GraphPixels(int graph) {
    BaseImage image;
    return Taken(GraphReadPixels(graph, &image), &image);
}

// Mean and largest difference of the colour channels (the pictures have one size).
struct Loss {
    double Mean = 0;
    int Largest = 0;
};
Loss LossOf(const Picture &a, const Picture &b) {
    Loss l;
    long long sum = 0;
    for (size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); i++)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = abs(static_cast<int>(a.Pixels[i] >> shift & 255) - static_cast<int>(b.Pixels[i] >> shift & 255));
            sum += d;
            if (d > l.Largest) l.Largest = d;
        }
    l.Mean = a.Pixels.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(a.Pixels.size() * 3);
    return l;
}

Picture Paint(Picture p, int x, int y, const Picture &over) {
    for (int row = 0; row < over.Height; row++)
        for (int column = 0; column < over.Width; column++) p.At(x + column, y + row) = over.At(column, row);
    return p;
}

// Saves with each file type and expects the file to load back as the read-back: BMP and PNG
// exactly (alpha too), JPEG within its loss.
void ExpectFilesLoadAsRead(const std::function<int(const wchar_t *, int, int)> &save, const Picture &read) {
    struct Kind {
        const wchar_t *Path;
        int Type, Quality;
    };
    for (const Kind &k : {Kind{L"shot.bmp", ImageFileBmp, 0}, Kind{L"shot.png", ImageFilePng, 0}, Kind{L"shot.jpg", ImageFileJpeg, 100}}) {
        SCOPED_TRACE(testing::Message() << "type " << k.Type);
        DeleteFileW(k.Path);
        ASSERT_EQ(save(k.Path, k.Type, k.Quality), 0);
        const Picture file = Loaded(k.Path);
        ASSERT_EQ(file.Width, read.Width);
        ASSERT_EQ(file.Height, read.Height);
        if (k.Type == ImageFileJpeg) {
            const Loss loss = LossOf(file, read);
            EXPECT_LT(loss.Mean, 3.0);
            EXPECT_LT(loss.Largest, 64);
        } else {
            EXPECT_EQ(Difference(file, read, 0, true), "");
        }
    }
}

class Screenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Started = StartGraphics(false, Width, Height, 32) && GetGraphicsBackend() == 2; }
    static void TearDownTestSuite() { EndGraphics(); }
    void SetUp() override {
        ASSERT_TRUE(Started) << "the library starts on Direct3D 11";
        ScreenSetBackgroundColor(0x20, 0x30, 0x40);
        ASSERT_EQ(ScreenSetTarget(ScreenBackHandle), 0);
        ScreenClear();
    }
    void TearDown() override {
        GraphDeleteAll();
        ResetDrawState();
        ScreenSetBackgroundColor(0, 0, 0);   // the default, which later suites clear with
        ScreenSetTarget(ScreenFrontHandle);
    }
    static bool Started;
};
bool Screenshots::Started;

} // namespace

TEST_F(Screenshots, TheScreenReadsAsDrawnAndItsFilesLoadAsRead) {
    const Picture pattern = Pattern(64, 48, 5);
    WriteBmp24(L"pattern.bmp", pattern);
    const int graph = GraphLoadFile(L"pattern.bmp");
    ASSERT_GE(graph, 0);
    ASSERT_EQ(GraphDrawAt(10, 20, graph, 0), 0);
    // The box leaves alpha 100 in the screen's pixels, which the window does not show: it reads opaque.
    DrawState_SetUseAlphaInNoBlend(1);
    DrawState_SetBlend(0, 100);
    ASSERT_EQ(PrimitiveBox(200, 100, 260, 140, 0xC08020, 1), 0);
    ResetDrawState();
    Picture expected = Paint(Filled(Width, Height, Backdrop), 10, 20, pattern);
    expected = Paint(expected, 200, 100, Filled(60, 40, 0xFFC08020u));

    const Picture screen = ScreenPixels(0, 0, Width, Height);
    EXPECT_EQ(Difference(screen, expected, 0, true), "");   // opaque, as the window shows it
    EXPECT_EQ(Difference(GraphPixels(ScreenBackHandle), screen, 0, true), "");
    EXPECT_EQ(Difference(GraphPixels(ScreenFrontHandle), screen, 0, true), "");
    EXPECT_EQ(Difference(ScreenPixels(200, 100, 60, 40), Filled(60, 40, 0xFFC08020u), 0, true), "");
    ExpectFilesLoadAsRead([](const wchar_t *path, int type, int quality) { return ScreenSaveFile(path, type, quality); },
                          screen);
    ExpectFilesLoadAsRead(
        [](const wchar_t *path, int type, int quality) { return ScreenSaveRectFile(10, 20, 64, 48, path, type, quality); },
        pattern);

    // Paths as the file layer takes them: "/" or "\\" between folders, any characters.
    CreateDirectoryW(L"shots", nullptr);
    DeleteFileW(L"shots\\画面.png");
    ASSERT_EQ(ScreenSaveFile(L"shots/画面.png", ImageFilePng), 0);
    EXPECT_EQ(Difference(Loaded(L"shots\\画面.png"), screen, 0, true), "");
    // The default JPEG quality keeps the flat parts close.
    ASSERT_EQ(ScreenSaveRectFile(200, 100, 60, 40, L"box.jpg", ImageFileJpeg), 0);
    EXPECT_LE(LossOf(Loaded(L"box.jpg"), Filled(60, 40, 0xFFC08020u)).Largest, 4);

    // What the screenshot holds is what the window shows once presented.
    ASSERT_TRUE(MorvaTest::FocusMainWindow());
    std::string shown = "not shown";
    for (const DWORD start = GetTickCount(); !shown.empty() && GetTickCount() - start < 20000;) {
        ASSERT_EQ(ScreenPresent(), 0);
        MorvaTest::PumpFor(20);
        shown = Difference(CaptureWindow(Width, Height), screen);
    }
    EXPECT_EQ(shown, "");
}

TEST_F(Screenshots, TheScreenIsReadWhicheverTargetIsSetAndTargetsKeepTheirAlpha) {
    ASSERT_EQ(PrimitiveBox(0, 0, 50, 50, 0x00FF00, 1), 0);
    const Picture screen = ScreenPixels(0, 0, Width, Height);
    ASSERT_EQ(Difference(Crop(screen, 0, 0, 50, 50), Filled(50, 50, 0xFF00FF00u), 0, true), "");

    // A target with alpha: blend mode 0 that keeps the blend parameter writes it as the alpha.
    const int target = GraphCreateRenderTarget(40, 24, 1);
    ASSERT_GE(target, 0);
    ASSERT_EQ(ScreenSetTarget(target), 0);
    DrawState_SetUseAlphaInNoBlend(1);
    DrawState_SetBlend(0, 128);
    PrimitiveBox(0, 0, 40, 24, 0x102030, 1);
    DrawState_SetBlend(0, 255);
    PrimitiveBox(4, 4, 12, 10, 0xFFFFFF, 1);
    Picture expected = Paint(Filled(40, 24, 0x80102030u), 4, 4, Filled(8, 6, 0xFFFFFFFFu));
    const Picture drawn = GraphPixels(target);
    EXPECT_EQ(Difference(drawn, expected, 0, true), "");
    EXPECT_EQ(Difference(ScreenPixels(0, 0, Width, Height), screen, 0, true), "") << "the screen, not the target";
    ExpectFilesLoadAsRead([target](const wchar_t *path, int type, int quality) { return GraphSaveFile(target, path, type, quality); },
                          drawn);
    // A part of it reads as that part of it.
    const int part = GraphDeriveRegion(2, 3, 16, 8, target);
    EXPECT_EQ(Difference(GraphPixels(part), Crop(drawn, 2, 3, 16, 8), 0, true), "");

    // A target without alpha reads opaque.
    const int opaque = GraphCreateRenderTarget(16, 16, 0);
    ASSERT_EQ(ScreenSetTarget(opaque), 0);
    DrawState_SetBlend(0, 128);
    PrimitiveBox(0, 0, 16, 16, 0x405060, 1);
    EXPECT_EQ(Difference(GraphPixels(opaque), Filled(16, 16, 0xFF405060u), 0, true), "");

    // Drawing on the front screen is read before its timer presents it.
    ResetDrawState();
    ASSERT_EQ(ScreenSetTarget(ScreenFrontHandle), 0);
    PrimitiveBox(100, 100, 110, 105, 0xFF0000, 1);
    EXPECT_EQ(Difference(ScreenPixels(100, 100, 10, 5), Filled(10, 5, 0xFFFF0000u), 0, true), "");
}

TEST_F(Screenshots, WhatCannotBeReadOrWrittenFailsAndLeavesNoFile) {
    BaseImage image;
    const int graph = GraphCreateEmpty(8, 8, 0);
    ASSERT_GE(graph, 0);
    struct Case {
        const char *Name;
        std::function<int()> Call;
        int Code;
    };
    DeleteFileW(L"never.png");
    const Case cases[] = {
        {"a graph that is no render target", [&] { return GraphReadPixels(graph, &image); }, GraphErrorRead},
        {"outside the screen", [&] { return ScreenReadPixels(Width - 4, 0, 8, 8, &image); }, GraphErrorRead},
        {"an empty rectangle", [&] { return ScreenReadPixels(0, 0, 0, 8, &image); }, GraphErrorRead},
        {"a negative corner", [&] { return ScreenReadPixels(-1, 0, 8, 8, &image); }, GraphErrorRead},
        {"no such file type", [] { return ScreenSaveFile(L"never.png", 7); }, ImageErrorSave},
        {"a quality above 100", [] { return ScreenSaveFile(L"never.png", ImageFileJpeg, 101); }, ImageErrorSave},
        {"a folder that does not exist", [] { return ScreenSaveFile(L"no such folder\\never.png", ImageFilePng); },
         ImageErrorWrite},
        {"an empty path", [] { return ScreenSaveFile(L"", ImageFilePng); }, ImageErrorWrite},
    };
    // Each failure leaves its own code, whatever failed before it.
    for (const Case &c : cases) {
        LogErrorFormat(0x7FFF0001, L"before");
        EXPECT_EQ(c.Call(), -1) << c.Name;
        EXPECT_EQ(GetLastErrorCode(), c.Code) << c.Name;
    }
    EXPECT_EQ(GetFileAttributesW(L"never.png"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(L"no such folder"), INVALID_FILE_ATTRIBUTES);
    // A bad handle fails without a log line, as for every call.
    MorvaTest::StartFreshLog();
    EXPECT_EQ(GraphReadPixels(0x12345, &image), -1);
    EXPECT_EQ(GraphSaveFile(0x12345, L"never.png", ImageFilePng), -1);
    EXPECT_EQ(MorvaTest::ReadLogLines().size(), 0u);
    EXPECT_EQ(ScreenReadPixels(0, 0, 8, 8, nullptr), -1);
}

TEST(ScreenshotsInSoftware, TheSoftwareScreenAndItsGraphsReadAsTheyAre) {
    for (int bits : {32, 16}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        ASSERT_TRUE(StartGraphics(true, 160, 120, bits));
        ASSERT_EQ(GetGraphicsBackend(), 0);
        ScreenSetBackgroundColor(0x20, 0x30, 0x40);
        ASSERT_EQ(ScreenClear(), 0);
        // The software path draws nothing: the test paints its screen image itself.
        BaseImage *soft = ScreenState.SoftScreen;
        ASSERT_NE(soft, nullptr);
        const Picture pattern = Pattern(32, 16, 9);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++) {
                const uint32_t c = pattern.At(x, y);
                SetBaseImagePixel(soft, 40 + x, 30 + y, c >> 16 & 255, c >> 8 & 255, c & 255, 255);
            }
        const Picture screen = ScreenPixels(0, 0, 160, 120);
        ASSERT_EQ(screen.Width, 160);
        // 16 bits keep the top bits of each channel.
        const int tolerance = bits == 16 ? 8 : 0;
        EXPECT_EQ(Difference(Crop(screen, 40, 30, 32, 16), pattern, tolerance, true), "");
        EXPECT_EQ(Difference(Crop(screen, 0, 0, 40, 30), Filled(40, 30, Backdrop), tolerance, true), "");
        EXPECT_EQ(Difference(ScreenPixels(40, 30, 32, 16), Crop(screen, 40, 30, 32, 16), 0, true), "");
        ExpectFilesLoadAsRead([](const wchar_t *path, int type, int quality) { return ScreenSaveFile(path, type, quality); },
                              screen);

        // A render target keeps a software image, read as it is.
        const int target = GraphCreateRenderTarget(32, 16, 1);
        ASSERT_GE(target, 0);
        BaseImage image = ToBaseImage(pattern);
        ASSERT_EQ(TransferImageToGraph(&image, nullptr, 0, 0, target, 0), 0);
        ReleaseBaseImage(&image);
        EXPECT_EQ(Difference(GraphPixels(target), SoftPixels(target), 0, true), "");
        EXPECT_EQ(Difference(GraphPixels(target), pattern, tolerance, true), "");
        EndGraphics();
    }
    ScreenSetBackgroundColor(0, 0, 0);
}

// A device without B8G8R8X8 and B5G6R5 render targets gives a target made without alpha a format
// that stores alpha (R8G8B8A8): the alpha drawn into it is still not read.
UINT WithoutTargetsWithoutAlpha(DXGI_FORMAT format, UINT support) {
    return format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B5G6R5_UNORM ? 0 : support;
}

TEST(ScreenshotsOnANarrowDevice, ATargetWithoutAlphaReadsOpaqueOnAFormatWithAlpha) {
    D3D11FormatSupportHook = WithoutTargetsWithoutAlpha;
    const bool started = StartGraphics(false, 160, 120, 32) && GetGraphicsBackend() == 2;
    D3D11FormatSupportHook = nullptr;
    ASSERT_TRUE(started);
    const int target = GraphCreateRenderTarget(16, 16, 0);
    ASSERT_GE(target, 0);
    EXPECT_EQ(BackendD3D11_TextureRecordOf(&GraphRecordOf(target)->Orig->Pieces[0])->Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(ScreenSetTarget(target), 0);
    DrawState_SetUseAlphaInNoBlend(1);
    DrawState_SetBlend(0, 128);
    ASSERT_EQ(PrimitiveBox(0, 0, 16, 16, 0x405060, 1), 0);
    EXPECT_EQ(Difference(GraphPixels(target), Filled(16, 16, 0xFF405060u), 0, true), "");
    ResetDrawState();
    ScreenSetTarget(ScreenBackHandle);
    GraphDeleteAll();
    EndGraphics();
}
