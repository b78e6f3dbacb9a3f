// Text on the real screen: the library started in window mode on Direct3D 11, strings drawn to
// the back screen and read back, against GDI's rendering of the same string and face; font data
// files; a forced device recreation; the on-screen log; fonts made on a loader thread.
#include "fonttest.h"
#include "testing.h"
#include "windowtesting.h"
#include "mvscreen.h"
#include "windows/mvgraphicsd3d11.h"

using namespace Morva;
using namespace FontTest;

namespace {

class ScreenFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FontTexture = {};   // the library's own graph operations
        ScreenSetSoftwareOnly(0);
        ScreenSetMode(640, 480, 32, 0);
        ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode());
        ASSERT_EQ(GetGraphicsBackend(), 2) << "Direct3D 11 draws the text";
        ScreenSetTarget(ScreenBackHandle);
    }
    void TearDown() override {
        SetScreenLogDraw(0);
        MorvaTest::EndLibraryAndReset();
        ScreenSetMode(640, 480, 16, 0);
    }
};

// The back screen after drawing, as 0x00RRGGBB.
std::vector<uint32_t> ReadScreen() {
    Batch_Flush(-1, 0);
    std::vector<uint32_t> pixels(static_cast<size_t>(640) * 480, 0);
    BaseImage image = {};
    if (BackendD3D11_ReadTarget(0, 0, 640, 480, &image) != 0) return pixels;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            int r, g, b, a;
            GetBaseImagePixel(&image, x, y, &r, &g, &b, &a);
            pixels[static_cast<size_t>(y) * 640 + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
        }
    ReleaseBaseImage(&image);
    return pixels;
}

std::vector<uint32_t> DrawOnRealScreen(int font, const std::wstring &text, uint32_t edge = 0) {
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    EXPECT_EQ(DrawTextWithFont(10, 10, text.c_str(), -1, 0xFFFFFF, font, edge), 0);
    return ReadScreen();
}

const wchar_t Latin[] = L"Hello, World! AVATAR To gjpq {}|@ 0123";
const wchar_t Japanese[] = L"日本語のテキスト、ひらがな。カタカナ";

} // namespace

TEST_F(ScreenFontsTest, TextOnTheScreenIsGdisRendering) {
    const int plain = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    ASSERT_GE(plain, 0);
    EXPECT_TRUE(Font(plain)->UseTextureCache);
    const std::vector<uint32_t> ours = DrawOnRealScreen(plain, Latin);
    Difference d = Compare(ours, GdiOnScreen(plain, Latin, false));
    EXPECT_GT(d.Ink, 100);
    EXPECT_EQ(d.Differing, 0);
    if (HasFailure()) SavePgm(ours, "screen-plain.pgm");

    const int smooth = CreateFontToHandle(L"IPAGothic", 20, 6, 0x02);
    ASSERT_GE(smooth, 0);
    const LevelDifference l = CompareLevels(DrawOnRealScreen(smooth, Japanese), GdiOnScreen(smooth, Japanese, true));
    EXPECT_GT(l.Ink, 100);
    EXPECT_EQ(l.StrongInkedInOne, 0);
    EXPECT_LE(l.InkedInOne, l.Ink / 10);
    EXPECT_LT(l.MeanOffCurve, 6.0);
}

TEST_F(ScreenFontsTest, EdgesAndColoursOnTheScreen) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 18, 6, 0x01, -1, 2);
    ASSERT_GE(font, 0);
    const std::vector<uint32_t> screen = DrawOnRealScreen(font, L"I", 0x0000FF);
    // The body stays white, with blue around it: the edge is drawn under the body.
    int white = 0, blue = 0, other = 0;
    for (uint32_t p : screen) {
        if (p == 0xFFFFFF) white++;
        else if (p == 0x0000FF) blue++;
        else if (p != 0) other++;
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(blue, white);
    EXPECT_EQ(other, 0);
    // The brightness multiplies both colours.
    DrawState_SetBright(255, 0, 255);
    const std::vector<uint32_t> dimmed = DrawOnRealScreen(font, L"I", 0x00FFFF);
    DrawState_SetBright(255, 255, 255);
    int magenta = 0, edgeBlue = 0;
    for (uint32_t p : dimmed) {
        magenta += p == 0xFF00FF;
        edgeBlue += p == 0x0000FF;
    }
    EXPECT_EQ(magenta, white);
    EXPECT_EQ(edgeBlue, blue);
}

TEST_F(ScreenFontsTest, FontsSurviveAForcedDeviceRecreation) {
    const int font = CreateFontToHandle(L"IPAGothic", 18, 6, 0x03, -1, 1);
    ASSERT_GE(font, 0);
    const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> none;
        if (RunGenerator(L"\"DejaVu Sans\" 16 screen.fntf --text \"Data file\"") != 0) return none;
        return ReadBytes(L"screen.fntf");
    }();
    ASSERT_FALSE(file.empty());
    const int data = LoadFontDataFromMemory(file.data(), static_cast<int>(file.size()));
    ASSERT_GE(data, 0);
    const std::vector<uint32_t> before = DrawOnRealScreen(font, Japanese, 0x0000FF);
    const std::vector<uint32_t> dataBefore = DrawOnRealScreen(data, L"Data file");
    EXPECT_GT(Compare(dataBefore, std::vector<uint32_t>(dataBefore.size(), 0)).Ink, 50);
    ASSERT_EQ(ScreenRecreateDevice(), 0);
    ScreenSetTarget(ScreenBackHandle);
    EXPECT_EQ(GetFontSizeValue(font), 18);
    EXPECT_EQ(Compare(DrawOnRealScreen(font, Japanese, 0x0000FF), before).Differing, 0);
    EXPECT_EQ(Compare(DrawOnRealScreen(data, L"Data file"), dataBefore).Differing, 0);
    // Deleting every graph (a screen mode change does) makes the caches again on the next string.
    GraphDeleteAll();
    EXPECT_EQ(Compare(DrawOnRealScreen(font, Japanese, 0x0000FF), before).Differing, 0);
}

TEST_F(ScreenFontsTest, DefaultFontAndTheOnScreenLog) {
    // The default font draws Japanese with the default face's substitution.
    const std::vector<uint32_t> text = DrawOnRealScreen(-2, Japanese);
    EXPECT_GT(Compare(text, std::vector<uint32_t>(text.size(), 0)).Ink, 100);

    SetScreenLogDraw(1);
    LogFormat(L"画面に出るログ line one");
    LogFormat(L"line two");
    ASSERT_GE(ScreenLog.LineCount, 2);
    EXPECT_EQ(std::wstring(ScreenLog.Text[ScreenLog.LineCount - 1]), L"line two");
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    ASSERT_EQ(DrawScreenLog(), 0);
    const std::vector<uint32_t> log = ReadScreen();
    // The last lines, white with a black edge, one line height apart from the top.
    const int lineHeight = GetFontLineHeight(ScreenLog.FontHandle);
    ASSERT_GT(lineHeight, 0);
    const int first = ScreenLog.LineCount > 480 / lineHeight ? ScreenLog.LineCount - 480 / lineHeight : 0;
    int lineOne = -1;
    for (int i = first; i < ScreenLog.LineCount; i++)
        if (std::wstring(ScreenLog.Text[i]) == L"画面に出るログ line one") lineOne = i - first;
    ASSERT_GE(lineOne, 0);
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    DrawTextWithFont(0, lineOne * lineHeight, L"画面に出るログ line one", -1, 0xFFFFFF, ScreenLog.FontHandle, 0);
    DrawTextWithFont(0, (lineOne + 1) * lineHeight, L"line two", -1, 0xFFFFFF, ScreenLog.FontHandle, 0);
    const std::vector<uint32_t> expected = ReadScreen();
    int ink = 0, mismatch = 0;
    for (int y = lineOne * lineHeight; y < (lineOne + 2) * lineHeight; y++)
        for (int x = 0; x < 640; x++) {
            const size_t i = static_cast<size_t>(y) * 640 + x;
            ink += expected[i] != 0;
            mismatch += expected[i] != log[i];
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(mismatch, 0);
}

TEST_F(ScreenFontsTest, FontDataLoadsOnALoaderThread) {
    ASSERT_EQ(RunGenerator(L"IPAGothic 16 async.fntf --text \"非同期 async\""), 0u);
    const std::vector<uint8_t> file = ReadBytes(L"async.fntf");
    const int font = LoadFontDataFromMemory(file.data(), static_cast<int>(file.size()), 1, 1);
    ASSERT_GE(font, 0);
    EXPECT_TRUE(MorvaTest::PumpUntil([font] { return IsHandleAsyncLoading(font) == 0; }));
    const std::vector<uint32_t> screen = DrawOnRealScreen(font, L"非同期 async");
    EXPECT_GT(Compare(screen, std::vector<uint32_t>(screen.size(), 0)).Ink, 100);
    // A damaged file fails there and its handle goes.
    std::vector<uint8_t> damaged = file;
    damaged[4] = 9;
    const int bad = LoadFontDataFromMemory(damaged.data(), static_cast<int>(damaged.size()), 0, 1);
    ASSERT_GE(bad, 0);
    EXPECT_TRUE(MorvaTest::PumpUntil([bad] { return IsHandleAsyncLoading(bad) == -1; }));
}
