// Text on the real screen: the library started once in window mode on Direct3D 11 for the whole
// suite (a start takes seconds under Wine), strings drawn to the back screen and read back,
// against GDI's rendering of the same string and face; glyphs evicted within a string; the
// rectangle instances against plain vertices; text outside the draw area; image characters; font
// data files; a forced device recreation; the on-screen log (at the present, scrolling, lines
// from other threads); fonts made on a loader thread.
#include "fonttest.h"
#include "testing.h"
#include "windowtesting.h"
#include "mvlog.h"
#include "mvscreen.h"
#include "windows/mvgraphicsd3d11.h"
#include "windows/mvwin.h"
#include "windows/mvgraphicsd3d11state.h"

#include <atomic>
#include <thread>

using namespace Morva;
using namespace FontTest;

namespace {

class ScreenFontsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FontTexture = {};   // the library's own graph operations
        ScreenSetSoftwareOnly(0);
        ScreenSetMode(640, 480, 32, 0);
        Started = MorvaTest::StartLibraryInWindowMode() && GetGraphicsBackend() == 2;
    }
    static void TearDownTestSuite() {
        MorvaTest::EndLibraryAndReset();
        ScreenSetMode(640, 480, 16, 0);
    }
    void SetUp() override {
        ASSERT_TRUE(Started) << "the library starts on Direct3D 11, which draws the text";
        ScreenSetTarget(ScreenBackHandle);
        DrawState_SetBright(255, 255, 255);
        DrawState_ResetClipRect();
        BackendD3D11_DisableQuadInstances(0);
    }
    // Each test's fonts go with it, so that the next test starts with the default font alone.
    void TearDown() override {
        SetScreenLogDraw(0);
        BackendD3D11_DisableQuadInstances(0);
        for (int font : Fonts) DeleteFontHandle(font);
        Fonts.clear();
    }
    int Made(int font) {
        if (font >= 0) Fonts.push_back(font);
        return font;
    }
    static bool Started;
    std::vector<int> Fonts;
};
bool ScreenFontsTest::Started = false;

// An image read back (read: what the read returned) as 0x00RRGGBB, released; black when the read
// failed.
std::vector<uint32_t> RgbOf(int read, BaseImage *image, int width = 640, int height = 480) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    if (read != 0) return pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int r, g, b, a;
            GetBaseImagePixel(image, x, y, &r, &g, &b, &a);
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(r << 16 | g << 8 | b);
        }
    ReleaseBaseImage(image);
    return pixels;
}

// The back screen after drawing.
std::vector<uint32_t> ReadScreen() {
    Batch_Flush(-1, 0);
    BaseImage image = {};
    return RgbOf(BackendD3D11_ReadTarget(0, 0, 640, 480, &image), &image);
}

// Draws the on-screen log as a present does and returns the window's picture.
std::vector<uint32_t> ShowScreenLog() {
    EXPECT_EQ(DrawScreenLog(), 0);
    EXPECT_EQ(BackendD3D11_ComposeWindowBuffer(), 0);
    BaseImage image = {};
    const int read = BackendD3D11_ReadWindowBuffer(0, 0, 640, 480, &image);
    EXPECT_EQ(read, 0) << "the window's buffer is 640 x 480";
    return RgbOf(read, &image);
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
    const int plain = Made(CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00));
    ASSERT_GE(plain, 0);
    EXPECT_TRUE(Font(plain)->UseTextureCache);
    const std::vector<uint32_t> ours = DrawOnRealScreen(plain, Latin);
    Difference d = Compare(ours, GdiOnScreen(plain, Latin, false));
    EXPECT_GT(d.Ink, 100);
    EXPECT_EQ(d.Differing, 0);
    if (HasFailure()) SavePgm(ours, "screen-plain.pgm");

    const int smooth = Made(CreateFontToHandle(L"IPAGothic", 20, 6, 0x02));
    ASSERT_GE(smooth, 0);
    const LevelDifference l = CompareLevels(DrawOnRealScreen(smooth, Japanese), GdiOnScreen(smooth, Japanese, true));
    EXPECT_GT(l.Ink, 100);
    EXPECT_EQ(l.StrongInkedInOne, 0);
    EXPECT_LE(l.InkedInOne, l.Ink / 10);
    EXPECT_LT(l.MeanOffCurve, 6.0);
}

TEST_F(ScreenFontsTest, EdgesAndColoursOnTheScreen) {
    const int font = Made(CreateFontToHandle(L"DejaVu Sans", 18, 6, 0x01, -1, 2));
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
    const int font = Made(CreateFontToHandle(L"IPAGothic", 18, 6, 0x03, -1, 1));
    ASSERT_GE(font, 0);
    const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> none;
        if (RunGenerator(L"\"DejaVu Sans\" 16 screen.fntf --text \"Data file\"") != 0) return none;
        return ReadBytes(L"screen.fntf");
    }();
    ASSERT_FALSE(file.empty());
    const int data = Made(LoadFontDataFromMemory(file.data(), static_cast<int>(file.size())));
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
    ASSERT_GE(LogState.ScreenLog.LineCount, 2);
    EXPECT_EQ(std::wstring(LogState.ScreenLog.Text[LogState.ScreenLog.LineCount - 1]), L"line two");
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    const std::vector<uint32_t> log = ShowScreenLog();
    // The last lines, white with a black edge, one line height apart from the top.
    const int lineHeight = GetFontLineHeight(LogState.ScreenLog.FontHandle);
    ASSERT_GT(lineHeight, 0);
    const int first = LogState.ScreenLog.LineCount > 480 / lineHeight ? LogState.ScreenLog.LineCount - 480 / lineHeight : 0;
    int lineOne = -1;
    for (int i = first; i < LogState.ScreenLog.LineCount; i++)
        if (std::wstring(LogState.ScreenLog.Text[i]) == L"画面に出るログ line one") lineOne = i - first;
    ASSERT_GE(lineOne, 0);
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    DrawTextWithFont(0, lineOne * lineHeight, L"画面に出るログ line one", -1, 0xFFFFFF, LogState.ScreenLog.FontHandle, 0);
    DrawTextWithFont(0, (lineOne + 1) * lineHeight, L"line two", -1, 0xFFFFFF, LogState.ScreenLog.FontHandle, 0);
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

TEST_F(ScreenFontsTest, TheFallbackFontDrawsAgainAfterEveryGraphWent) {
    // No face can be made: the default font is the library's own ASCII glyphs, held as graphs.
    auto createFont = OsApi.CreateFontW;
    OsApi.CreateFontW = NoFace;
    DeleteFontHandle(DefaultFontHandle);
    EXPECT_EQ(GetFontSizeValue(-2), 16);
    EXPECT_EQ(FallbackFontInUse, 1);
    const std::vector<uint32_t> before = DrawOnRealScreen(-2, L"Fallback 123");
    // Deleting every graph takes the glyph graphs too: the next use of the default font makes them again.
    GraphDeleteAll();
    const std::vector<uint32_t> after = DrawOnRealScreen(-2, L"Fallback 123");
    OsApi.CreateFontW = createFont;
    EXPECT_GT(Compare(before, std::vector<uint32_t>(before.size(), 0)).Ink, 100);
    EXPECT_EQ(Compare(after, before).Differing, 0);
    if (HasFailure()) SavePgm(after, "screen-fallback.pgm");
    // The face again for the tests that follow.
    DeleteFontHandle(DefaultFontHandle);
    EXPECT_EQ(GetFontSizeValue(-2), 16);
    EXPECT_EQ(FallbackFontInUse, 0);
}

// The log goes onto the picture the window shows, with its own state: white over the whole
// screen, whatever target, brightness, draw area and blending the program has; these, the
// program's render target and the screen's own pixels stay as they were.
TEST_F(ScreenFontsTest, TheOnScreenLogKeepsToItselfAtThePresent) {
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    const int target = GraphCreateRenderTarget(320, 240, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(ScreenSetTarget(target), 0);
    PrimitiveBox(0, 0, 320, 240, 0x203040, 1);
    DrawState_SetBright(0, 0, 0);
    DrawState_SetClipRect(10, 10, 50, 50);
    DrawState_SetBlend(1, 128);
    SetScreenLogDraw(1);
    LogFormat(L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const std::vector<uint32_t> window = ShowScreenLog();
    int white = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 60; x < 640; x++) white += window[static_cast<size_t>(y) * 640 + x] == 0xFFFFFF;
    EXPECT_GT(white, 200) << "white text beyond the program's draw area";

    EXPECT_EQ(ScreenGetTarget(), target);
    EXPECT_EQ(CurrentDrawState.BrightColor, 0x000000u);
    EXPECT_EQ(CurrentDrawState.ClipLeft, 10);
    EXPECT_EQ(CurrentDrawState.ClipBottom, 50);
    int mode = 0, param = 0;
    DrawState_GetBlend(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, 128);
    BaseImage image = {};
    const int read = BackendD3D11_ReadTarget(0, 0, 320, 240, &image);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(RgbOf(read, &image, 320, 240), std::vector<uint32_t>(320 * 240, 0x203040)) << "the program's render target";
    DrawState_SetBlend(0, 255);
    ScreenSetTarget(ScreenBackHandle);
    const std::vector<uint32_t> screen = ReadScreen();
    EXPECT_EQ(Compare(screen, std::vector<uint32_t>(screen.size(), 0)).Ink, 0) << "the screen's own pixels";
    GraphDelete(target);
}

// On the front screen, which nobody clears, lines that scrolled on leave nothing behind: the
// window shows exactly the lines of now.
TEST_F(ScreenFontsTest, ScrolledLogLinesLeaveNothingBehind) {
    ASSERT_EQ(ScreenSetTarget(ScreenFrontHandle), 0);
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    SetScreenLogDraw(1);
    for (int i = 0; i < 40; i++) LogFormat(L"scrolled %d: %s", i, i % 2 ? L"WWWWWWWWWW" : L"iiii");
    ShowScreenLog();
    for (int i = 40; i < 47; i++) LogFormat(L"scrolled %d: %s", i, i % 2 ? L"WWWWWWWWWW" : L"iiii");
    const std::vector<uint32_t> shown = ShowScreenLog();
    EXPECT_EQ(Compare(ReadScreen(), std::vector<uint32_t>(shown.size(), 0)).Ink, 0) << "the front screen itself";

    const int lineHeight = GetFontLineHeight(LogState.ScreenLog.FontHandle);
    ASSERT_GT(lineHeight, 0);
    static wchar_t lines[ScreenLogLines][ScreenLogLineChars];
    const int count = CopyScreenLogLines(lines, 480 / lineHeight);
    ASSERT_GT(count, 20);
    for (int i = 0; i < count; i++) DrawTextWithFont(0, i * lineHeight, lines[i], -1, 0xFFFFFF, LogState.ScreenLog.FontHandle, 0);
    const std::vector<uint32_t> expected = ReadScreen();
    const Difference d = Compare(shown, expected);
    EXPECT_GT(d.Ink, 1000);
    EXPECT_EQ(d.Differing, 0);
    if (HasFailure()) SavePgm(shown, "screen-log-scrolled.pgm");
    ScreenSetTarget(ScreenBackHandle);
}

// Loader and sound threads log while the main thread draws the log: every line the log holds, and
// every line the drawing takes, is one whole line of one thread.
TEST_F(ScreenFontsTest, TheOnScreenLogTakesLinesFromAnyThread) {
    EndScreenLog();
    ASSERT_EQ(StartScreenLog(), 0);
    SetScreenLogDraw(1);
    constexpr int Threads = 4, Lines = 4000;
    // A thread's line: "#", its number, its sequence number, and a tail; no other log line has "#".
    auto lineOf = [](int thread, int n) {
        wchar_t text[64];
        swprintf(text, 64, L"#%d %05d ########################", thread, n);
        return std::wstring(text);
    };
    auto whole = [&](const wchar_t *line) {
        if (wcschr(line, L'#') == nullptr) return true;
        int thread = -1, n = -1;
        return swscanf(line, L"#%d %d", &thread, &n) == 2 && thread >= 0 && thread < Threads && n >= 0 && n < Lines &&
               lineOf(thread, n) == line;
    };
    std::atomic<int> running(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++)
        threads.emplace_back([&, t] {
            for (int n = 0; n < Lines; n++) ScreenLogAddText((lineOf(t, n) + L"\n").c_str());
            running--;
        });
    static wchar_t taken[ScreenLogLines][ScreenLogLineChars];
    int torn = 0, rounds = 0;
    while (running > 0) {
        const int count = CopyScreenLogLines(taken, ScreenLogLines);
        for (int i = 0; i < count; i++) torn += !whole(taken[i]);
        if (++rounds % 50 == 0) DrawScreenLog();
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(torn, 0) << "lines taken while the threads wrote";
    int held = 0;
    for (int i = 0; i < LogState.ScreenLog.LineCount; i++) held += !whole(LogState.ScreenLog.Text[i]);
    EXPECT_EQ(held, 0) << "lines the log holds";
    EXPECT_EQ(LogState.ScreenLog.LineCount, ScreenLogLines);
    EXPECT_EQ(DrawScreenLog(), 0);
}

TEST_F(ScreenFontsTest, FontDataLoadsOnALoaderThread) {
    ASSERT_EQ(RunGenerator(L"IPAGothic 16 async.fntf --text \"非同期 async\""), 0u);
    const std::vector<uint8_t> file = ReadBytes(L"async.fntf");
    const int font = Made(LoadFontDataFromMemory(file.data(), static_cast<int>(file.size()), 1, 1));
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

TEST_F(ScreenFontsTest, GlyphsEvictedWithinAStringStillDrawTheirOwnPixels) {
    // A large face leaves few cache slots: the last glyphs of a long string take the slots of its
    // first ones, which must be on the screen before their slots are written again.
    const int font = Made(CreateFontToHandle(L"IPAGothic", 120, 6, 0x00));
    ASSERT_GE(font, 0);
    const int slots = Font(font)->CacheSlotCount;
    ASSERT_LT(slots, 40);
    std::wstring text;
    for (int i = 0; i < slots + 5; i++) text.push_back(static_cast<wchar_t>(0x4E00 + i * 7));
    const std::vector<uint32_t> ours = DrawOnRealScreen(font, text);
    EXPECT_EQ(Font(font)->CacheCodeMap[text[0]].Cached, 0u) << "the first glyph was evicted";
    const Difference d = Compare(ours, GdiOnScreen(font, text, false));
    EXPECT_GT(d.Ink, 1000);
    EXPECT_EQ(d.Differing, 0);
    if (HasFailure()) SavePgm(ours, "screen-evicted.pgm");
}

TEST_F(ScreenFontsTest, RectangleInstancesDrawWhatVerticesDrawInEveryType) {
    if (!BackendD3D11_QuadInstances()) GTEST_SKIP() << "the device draws no rectangle instances";
    for (const int type : {0x00, 0x01, 0x02, 0x03, 0x12, 0x13, 0x22, 0x23}) {
        const int font = Made(CreateFontToHandle(L"IPAGothic", 18, 6, type, -1, 2));
        ASSERT_GE(font, 0);
        // Strings cut by the screen's edges and by a draw area are clipped alike.
        auto draw = [font] {
            PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
            DrawTextWithFont(-7, 10, Japanese, -1, 0xFFC040, font, 0x2040FF);
            DrawTextWithFont(560, 140, Latin, -1, 0xFFFFFF, font, 0x0000FF);
            DrawTextWithFont(20, 470, Latin, -1, 0x80FF80, font, 0xFF0000);
            DrawState_SetClipRect(100, 50, 300, 80);
            DrawTextWithFont(90, 45, Latin, -1, 0xFFFFFF, font, 0x0000FF);
            DrawState_ResetClipRect();
            return ReadScreen();
        };
        const std::vector<uint32_t> instanced = draw();
        // A string is one draw, edges and colours included.
        BackendD3D11_ResetDrawCallCount();
        DrawTextWithFont(0, 100, Japanese, -1, 0xFFC040, font, 0x2040FF);
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), 1) << "type " << type;
        BackendD3D11_DisableQuadInstances(1);
        const std::vector<uint32_t> vertices = draw();
        BackendD3D11_DisableQuadInstances(0);
        const Difference d = Compare(instanced, vertices);
        EXPECT_GT(d.Ink, 500) << "type " << type;
        EXPECT_EQ(d.Differing, 0) << "type " << type;
        if (HasFailure()) SavePgm(instanced, "screen-instanced.pgm");
    }
}

TEST_F(ScreenFontsTest, TextOutsideTheDrawAreaLeavesNothingToDraw) {
    if (!BackendD3D11_QuadInstances()) GTEST_SKIP() << "the device draws no rectangle instances";
    for (const int type : {0x00, 0x01}) {
        const int font = Made(CreateFontToHandle(L"IPAGothic", 18, 6, type, -1, 2));
        ASSERT_GE(font, 0);
        DrawTextWithFont(0, 0, Latin, -1, 0xFFFFFF, font, 0x0000FF);   // every glyph cached
        Batch_Flush(-1, 0);
        // Right of and below the screen, and beside a draw area: no rectangle is left to draw.
        BackendD3D11_ResetDrawCallCount();
        DrawTextWithFont(700, 10, Latin, -1, 0xFFFFFF, font, 0x0000FF);
        DrawTextWithFont(10, 500, Latin, -1, 0xFFFFFF, font, 0x0000FF);
        DrawState_SetClipRect(100, 50, 300, 80);
        DrawTextWithFont(10, 200, Latin, -1, 0xFFFFFF, font, 0x0000FF);
        DrawState_ResetClipRect();
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), 0) << "type " << type;
    }
}

TEST_F(ScreenFontsTest, ImageCharactersDrawTheirGraphsInTheTextColour) {
    const int font = Made(CreateFontToHandle(L"IPAGothic", 18, 6, 0x00));
    ASSERT_GE(font, 0);
    BaseImage image = {};
    ASSERT_EQ(CreateARGB8BaseImage(12, 10, &image), 0);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++) SetBaseImagePixel(&image, x, y, 255, 255 - x * 10, 128 + y * 10, (x + y) % 3 ? 255 : 0);
    const int graph = GraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(RegisterFontImageChar(font, L"★", graph, 2, 3, 14), 0);
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    DrawTextWithFont(10, 10, L"A★B", -1, 0x40C0FF, font, 0);
    const std::vector<uint32_t> text = ReadScreen();
    // Where the pen stands after "A": the graph, tinted like a graph drawn with that brightness.
    const int x = 10 + GetTextWidthWithFont(L"A", -1, font) + 2, y = 10 - Font(font)->BaseInfo.LeadingOffset / 2 + 3;
    PrimitiveBox(0, 0, 640, 480, 0x000000, 1);
    DrawState_SetBright(0x40, 0xC0, 0xFF);
    GraphDrawAt(x, y, graph, 1);
    DrawState_SetBright(0xFF, 0xFF, 0xFF);
    const std::vector<uint32_t> alone = ReadScreen();
    int differing = 0, ink = 0;
    for (int j = y; j < y + 10; j++)
        for (int i = x; i < x + 12; i++) {
            differing += text[static_cast<size_t>(j) * 640 + i] != alone[static_cast<size_t>(j) * 640 + i];
            ink += alone[static_cast<size_t>(j) * 640 + i] != 0;
        }
    EXPECT_GT(ink, 60);
    EXPECT_EQ(differing, 0);
    GraphDelete(graph);
}
