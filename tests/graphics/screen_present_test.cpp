// The screen: the front screen shown by its timer, the back screen by presents, mode changes,
// a recreated device with every graph restored, the software path's present, and the release
// report at the end.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvbaseimage.h"
#include "mvscreen.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11.h"
#include "windows/mvwindow.h"

#include <gtest/gtest.h>

using namespace Morva;
using namespace GraphTest;

namespace {

// Known pictures are drawn and compared with captures of the window or with pixels read back from
// the drawing target, and an empty difference text means they match. Tests on the first fixture
// start the library themselves and have it ended after each one. Tests on the second run on one
// shared start, and after each of them the graphs, load settings, draw state and target are reset.
// Anything else such a test changes, like callbacks or the screen mode, it has to put back itself.
class Screen : public ::testing::Test {
protected:
    void TearDown() override { EndGraphics(); }
};

// Tests that leave the screen as they found it share one start of the library.
class ScreenOnDevice : public ::testing::Test {
protected:
    // Runs once, before the fixture's first test. The result is kept because SetUp asserts on it,
    // which stops each test before its body when the start failed.
    static void SetUpTestSuite() { Started = StartGraphics(false); }
    static void TearDownTestSuite() { EndGraphics(); }
    void SetUp() override { ASSERT_TRUE(Started); }
    // The front screen is chosen after the graphs are deleted, because deleting a graph that is
    // the drawing target moves the target elsewhere.
    void TearDown() override {
        GraphDeleteAll();
        ResetGraphLoadSettings();
        ResetDrawState();
        ScreenSetTarget(ScreenFrontHandle);
    }
    static bool Started;
};
bool ScreenOnDevice::Started;

// Pumps until the window shows the picture at its top-left corner; the time it took, or -1.
int WaitUntilShown(const Picture &picture, int timeoutMs) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right even when the tick count wraps past zero.
    while (static_cast<int>(GetTickCount() - start) < timeoutMs) {
        MorvaTest::PumpFor(20);
        if (Difference(CaptureWindow(picture.Width, picture.Height), picture).empty())
            return static_cast<int>(GetTickCount() - start);
    }
    return -1;
}

struct Calls {
    std::vector<std::string> Order;
};

} // namespace

TEST_F(ScreenOnDevice, TheFrontScreenIsShownByItsTimer) {
    ASSERT_TRUE(MorvaTest::FocusMainWindow());
    EXPECT_EQ(ScreenGetTarget(), ScreenFrontHandle);   // where start-up leaves the program
    const Picture picture = Pattern(64, 48, 21);
    WriteBmp24(L"front.bmp", picture);
    const int graph = GraphLoadFile(L"front.bmp");
    ASSERT_GE(graph, 0);
    // The first draw and present compile their shaders: let that happen before timing the timer.
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    EXPECT_GE(WaitUntilShown(picture, 20000), 0);
    ScreenClear();
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    // Read before pumping, so the wait below ends at the first present that follows this draw.
    const int presents = ScreenState.PresentCount;
    const int drawn = LogClock();
    ASSERT_TRUE(MorvaTest::PumpUntil([&] { return ScreenState.PresentCount > presents; }, 2000));
    // The present began within the 32 ms timer, with room for a busy machine.
    EXPECT_LE(ScreenState.FlipTime - drawn, 32 + 60);
    EXPECT_EQ(Difference(CaptureWindow(64, 48), picture), "");

    // Drawing on the back screen shows nothing until a present.
    ASSERT_EQ(ScreenSetTarget(ScreenBackHandle), 0);
    ScreenClear();
    PrimitiveBox(0, 0, 64, 48, 0xFFFFFF, 1);
    // 200 ms is more than six periods of the 32 ms timer, so a timer that also showed the back
    // screen would have done so by now.
    MorvaTest::PumpFor(200);
    EXPECT_EQ(Difference(CaptureWindow(64, 48), picture), "");
    ASSERT_EQ(ScreenPresent(), 0);
    EXPECT_GE(WaitUntilShown(Filled(64, 48, 0xFFFFFFFFu), 5000), 0);
    // The box is the frame's one draw call; the clear is not counted.
    EXPECT_EQ(GetLastFrameDrawCallCount(), 1);
    EXPECT_EQ(ScreenSetTarget(graph), -1);   // not a render target
    EXPECT_EQ(ScreenSetTarget(-3), -1);
}

TEST_F(ScreenOnDevice, RenderTargetGraphsTakeDrawingAndGoBackToTheScreenWhenDeleted) {
    const int target = GraphCreateRenderTarget(32, 16, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(ScreenSetTarget(target), 0);
    int w, h;
    ScreenTargetSize(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    PrimitiveBox(0, 0, 100, 100, 0xFF8000, 1);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 32, 16), Filled(32, 16, 0xFFFF8000u)), "");
    ScreenSetTarget(ScreenBackHandle);
    ScreenClear();
    ASSERT_EQ(GraphDrawAt(5, 5, target, 0), 0);
    EXPECT_EQ(Difference(ReadTarget(5, 5, 32, 16), Filled(32, 16, 0xFFFF8000u)), "");

    // A part of a render target cannot take drawing (it would land at the target's (0, 0)); a
    // graph derived over all of it can, and parts still draw from it.
    const int part = GraphDeriveRegion(8, 4, 16, 8, target);
    ASSERT_GE(part, 0);
    MorvaTest::StartFreshLog();
    EXPECT_EQ(ScreenSetTarget(part), -1);
    EXPECT_GE(MorvaTest::FindLine(MorvaTest::ReadLogLines(), L"描画可能グラフィックの一部分だけを描画先にすることはできません"), 0);
    EXPECT_EQ(ScreenGetTarget(), ScreenBackHandle);
    PrimitiveBox(0, 0, 100, 100, 0x0000FF, 1);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 16, 8), Filled(16, 8, 0xFF0000FFu)), "");   // the screen took it
    const int all = GraphDeriveRegion(0, 0, 32, 16, target);
    ASSERT_EQ(ScreenSetTarget(all), 0);
    PrimitiveBox(0, 0, 100, 100, 0x00FF00, 1);
    ScreenSetTarget(ScreenBackHandle);
    ScreenClear();
    ASSERT_EQ(GraphDrawAt(5, 5, part, 0), 0);
    EXPECT_EQ(Difference(ReadTarget(5, 5, 16, 8), Filled(16, 8, 0xFF00FF00u)), "");

    ScreenSetTarget(target);
    GraphDelete(target);
    EXPECT_EQ(ScreenGetTarget(), ScreenBackHandle);
}

TEST_F(ScreenOnDevice, ARecreatedDeviceGetsEveryGraphBack) {
    ScreenSetTarget(ScreenBackHandle);
    std::vector<SourceGraph> graphs;
    ASSERT_TRUE(LoadEverySource(&graphs));
    // A copy, since the push_back calls below may move the vector's elements and leave a reference
    // dangling.
    const Picture file = graphs[0].Expected;
    SetMaxTextureSize(16);
    graphs.push_back({GraphLoadFile(L"source_file.bmp"), file});   // in many pieces
    SetMaxTextureSize(0);
    SetUseAsyncLoad(1);
    graphs.push_back({GraphLoadFile(L"source_file.bmp"), file});
    SetUseAsyncLoad(0);
    // The asynchronous load has to be over before the device is recreated, so that this graph is
    // complete by then.
    ASSERT_EQ(WaitHandleAsyncLoad(graphs.back().Graph), 0);

    // Static, because lambdas passed as plain function pointers cannot capture a local. It
    // outlives the test, so it is cleared before use.
    static Calls calls;
    calls.Order.clear();
    ScreenSetRecreateCallbacks([](void *) { calls.Order.push_back("before"); },
                               [](void *) { calls.Order.push_back("after"); }, nullptr);
    MorvaTest::StartFreshLog();
    ASSERT_EQ(ScreenRecreateDevice(), 0);
    EXPECT_EQ(calls.Order, (std::vector<std::string>{"before", "after"}));
    const auto lines = MorvaTest::ReadLogLines();
    EXPECT_GE(MorvaTest::FindLine(lines, L"グラフィックの復帰が完了しました"), 0);
    EXPECT_GE(MorvaTest::FindLine(lines, L"Direct3D11 のオブジェクト合計数 : "), 0);

    for (const SourceGraph &graph : graphs) {
        // Cleared for each graph, so that pixels left by the one before cannot hide missing ones.
        ScreenClear();
        ASSERT_EQ(GraphDrawAt(0, 0, graph.Graph, 0), 0);
        EXPECT_EQ(Difference(ReadTarget(0, 0, graph.Expected.Width, graph.Expected.Height), graph.Expected), "")
            << graph.Graph;
    }

    // A restore routine of the program's own replaces the library's.
    static int restored;
    ScreenSetRestoreCallback([](void *) { restored++; }, nullptr);
    ASSERT_EQ(ScreenRecreateDevice(), 0);
    EXPECT_EQ(restored, 1);
    // The restore and recreate callbacks are removed because the tests that follow use the same
    // start of the library.
    ScreenSetRestoreCallback(nullptr, nullptr);
    ScreenSetRecreateCallbacks(nullptr, nullptr, nullptr);
}

// After a recreation each graph shows what it showed before: a reloaded graph its new file, edges
// bled at the load their colours, and graphs that had images transferred into them (a graph and
// one derived from it) their own files again at their own places.
TEST_F(ScreenOnDevice, ARecreatedDeviceRestoresReloadsBledEdgesAndTransfers) {
    ScreenSetTarget(ScreenBackHandle);
    const Picture first = Pattern(30, 20, 7), second = Pattern(30, 20, 8);
    WriteBmp24(L"first.bmp", first);
    WriteBmp24(L"second.bmp", second);
    const int reloaded = GraphLoadFile(L"first.bmp");
    ASSERT_GE(reloaded, 0);
    ASSERT_EQ(GraphReloadFile(L"second.bmp", reloaded), 0);

    // Red, key, green, key, key over a row of keys: a key takes the colour of the last opaque
    // neighbour, and one without any stays the key (drawn without transparency to show them).
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, key = 0xFFFF00FFu;
    Picture keyed;
    keyed.Width = 5;
    keyed.Height = 2;
    keyed.Pixels = {red, key, green, key, key, key, key, key, key, key};
    WriteBmp24(L"keyed.bmp", keyed);
    Picture bledColours = keyed;
    bledColours.Pixels = {red, green, green, green, key, red, key, green, key, key};
    SetTransColor(255, 0, 255);
    SetBleedTransColorEdges(1);
    const int bled = GraphLoadFile(L"keyed.bmp");
    BaseImage keyedImage = ToBaseImage(keyed);
    const int bledImage = GraphFromBaseImage(&keyedImage);   // restored from a kept copy of the image
    ReleaseBaseImage(&keyedImage);
    ResetGraphLoadSettings();
    ASSERT_GE(bled, 0);
    ASSERT_GE(bledImage, 0);

    const int whole = GraphLoadFile(L"first.bmp");
    const int part = GraphDeriveRegion(10, 5, 12, 8, whole);
    ASSERT_GE(part, 0);
    BaseImage other = ToBaseImage(Pattern(40, 30, 10));
    EXPECT_EQ(TransferImageToGraph(&other, nullptr, 5, 5, whole, 0), 0);
    EXPECT_EQ(TransferImageToGraph(&other, nullptr, 0, 0, part, 0), 0);
    ReleaseBaseImage(&other);

    const SourceGraph graphs[] = {{reloaded, second},
                                  {bled, bledColours},
                                  {bledImage, bledColours},
                                  {whole, first},
                                  {part, Crop(first, 10, 5, 12, 8)}};
    auto shows = [](const SourceGraph &graph) {
        ScreenClear();
        if (GraphDrawAt(0, 0, graph.Graph, 0) != 0) return std::string("not drawn");
        return Difference(ReadTarget(0, 0, graph.Expected.Width, graph.Expected.Height), graph.Expected);
    };
    for (int i = 0; i < 3; i++) EXPECT_EQ(shows(graphs[i]), "") << graphs[i].Graph;
    ASSERT_EQ(ScreenRecreateDevice(), 0);
    for (const SourceGraph &graph : graphs) EXPECT_EQ(shows(graph), "") << graph.Graph;
}

TEST_F(ScreenOnDevice, ModeChangesKeepTheGraphs) {
    ScreenSetTarget(ScreenBackHandle);
    const Picture picture = Pattern(30, 20, 5);
    WriteBmp24(L"mode.bmp", picture);
    const int graph = GraphLoadFile(L"mode.bmp");
    MorvaTest::StartFreshLog();
    ASSERT_EQ(ScreenSetMode(320, 240, 32, 0), 0);
    int w, h;
    GraphQuerySize(ScreenBackHandle, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    RECT client;
    GetClientRect(WindowState.MainWindow, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    const auto lines = MorvaTest::ReadLogLines();
    const int start = MorvaTest::FindLine(lines, L"画面モード変更処理を開始します");
    EXPECT_GE(start, 0);
    EXPECT_GT(MorvaTest::FindLine(lines, L"画面モード変更処理は正常に終了しました", start), start);
    ScreenClear();
    ASSERT_EQ(GraphDrawAt(300, 230, graph, 0), 0);   // clipped by the smaller screen
    EXPECT_EQ(Difference(ReadTarget(300, 230, 20, 10), Crop(picture, 0, 0, 20, 10)), "");
    EXPECT_EQ(ScreenSetMode(640, 480, 32, 0), 0);
    EXPECT_EQ(ScreenSetMode(800, 600, 24, 0), -1);
    EXPECT_EQ(ScreenSetMode(100000, 600, 32, 0), -1);   // larger than the desktop
    GraphQuerySize(ScreenBackHandle, &w, &h);
    EXPECT_EQ(w, 640);
}

TEST_F(Screen, TheSoftwarePathCopiesItsScreenToTheWindow) {
    MorvaTest::StartFreshLog();
    ASSERT_TRUE(StartGraphics(true, 640, 480, 32));
    EXPECT_EQ(GetGraphicsBackend(), 0);
    EXPECT_GE(MorvaTest::FindLine(MorvaTest::ReadLogLines(), L"DirectDraw オブジェクトの取得を行います....  初期化に成功しました"),
              0);
    // Red, green and blue in this order give the 0xFF20C060 expected below. Nothing else is drawn,
    // so the clear alone has to fill the window.
    ScreenSetBackgroundColor(0x20, 0xC0, 0x60);
    ASSERT_EQ(ScreenClear(), 0);
    ASSERT_EQ(ScreenPresent(), 0);
    EXPECT_GE(WaitUntilShown(Filled(16, 16, 0xFF20C060u), 5000), 0);
}

// The software path draws no primitives: they return 0 and leave the screen as it was (a bad
// graph still fails).
TEST_F(Screen, TheSoftwarePathDrawsNoPrimitives) {
    ASSERT_TRUE(StartGraphics(true, 640, 480, 32));
    ASSERT_EQ(GetGraphicsBackend(), 0);
    ScreenSetBackgroundColor(0x20, 0xC0, 0x60);
    ASSERT_EQ(ScreenClear(), 0);
    const float points[6] = {0, 0, 40, 0, 0, 40};
    const GeometryVertex vertices[3] = {{0, 0, 0xFFFFFF, 0, 0}, {40, 0, 0xFFFFFF, 1, 0}, {0, 40, 0xFFFFFF, 0, 1}};
    EXPECT_EQ(DrawPointF(1, 1, 0xFFFFFF), 0);
    EXPECT_EQ(DrawLineF(0, 0, 30, 30, 0xFFFFFF, 2), 0);
    EXPECT_EQ(DrawBoxF(0, 0, 30, 30, 0xFFFFFF, 0, 2), 0);
    EXPECT_EQ(DrawTriangleF(0, 0, 30, 0, 0, 30, 0xFFFFFF, 1, 0), 0);
    EXPECT_EQ(DrawEllipseF(20, 20, 10, 5, 0xFFFFFF, 1, 0), 0);
    EXPECT_EQ(DrawRoundBoxF(0, 0, 30, 30, 5, 0xFFFFFF, 0, 1), 0);
    EXPECT_EQ(DrawPolygonF(points, 3, 0xFFFFFF, 1, 0), 0);
    EXPECT_EQ(DrawGeometry(vertices, 3, nullptr, 0, -1), 0);
    EXPECT_EQ(DrawGeometry(vertices, 3, nullptr, 0, 424242), -1);
    ASSERT_EQ(ScreenPresent(), 0);
    EXPECT_GE(WaitUntilShown(Filled(16, 16, 0xFF20C060u), 5000), 0);
}

// A screen no back end can make is refused with a log line, before the start (when the mode is
// only stored) and while running (bounded by the device's largest texture); the mode stays.
TEST_F(Screen, SizesNoBackEndMakesAreRefused) {
    ASSERT_EQ(ScreenSetMode(800, 600, 16, 0), 0);
    MorvaTest::StartFreshLog();
    const int sizes[][2] = {{65536, 32768}, {ScreenMaxSide + 1, 100}, {100, ScreenMaxSide + 1}};
    for (const auto &size : sizes) EXPECT_EQ(ScreenSetMode(size[0], size[1], 16, 0), -1) << size[0] << "x" << size[1];
    int w = 0, h = 0, bits = 0;
    ScreenGetMode(&w, &h, &bits);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_GE(MorvaTest::FindLine(MorvaTest::ReadLogLines(), L"画面サイズ 65536 x 32768 は作成できません（最大 16384 x 16384）"), 0);

    ASSERT_TRUE(StartGraphics(false, 640, 480, 32));
    const int largest = D3D11DeviceLimits.MaxTextureWidth;
    ASSERT_GT(largest, 0);
    MorvaTest::StartFreshLog();
    EXPECT_EQ(ScreenSetMode(largest + 1, 480, 32, 0), -1);
    const std::wstring line = L"画面サイズ " + std::to_wstring(largest + 1) + L" x 480 は作成できません（最大 " +
                              std::to_wstring(largest) + L" x " + std::to_wstring(D3D11DeviceLimits.MaxTextureHeight) + L"）";
    EXPECT_GE(MorvaTest::FindLine(MorvaTest::ReadLogLines(), line), 0);
    ScreenGetMode(&w, &h, &bits);
    EXPECT_EQ(w, 640);
}

TEST_F(Screen, TheEndReleasesEveryDeviceObject) {
    ASSERT_TRUE(StartGraphics(false));
    WriteBmp24(L"end.bmp", Pattern(20, 20));
    GraphLoadFile(L"end.bmp");            // left for the end to delete
    GraphCreateRenderTarget(16, 16, 1);
    PrimitiveCircle(50, 50, 10, 0xFFFFFF, 0);
    ScreenPresent();
    // Started just before the end, so the log holds only what the end itself writes.
    MorvaTest::StartFreshLog();
    EndGraphics();
    const auto lines = MorvaTest::ReadLogLines();
    const int report = MorvaTest::FindLine(lines, L"Direct3D11 のオブジェクト数を出力");
    ASSERT_GE(report, 0);
    // The total has to be on the line right after the report's heading, and it must be zero
    // although a graph and a render target were left undeleted.
    EXPECT_EQ(MorvaTest::FindLine(lines, L"Direct3D11 のオブジェクト合計数 : 0", report), report + 1);
    int memoryLine = -1;
    // Finding the text at position 0 means the line begins with it; when several do, the last one
    // is kept.
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].Text.find(L"Total size:") == 0) memoryLine = static_cast<int>(i);
    ASSERT_GE(memoryLine, 0);
    EXPECT_EQ(lines[static_cast<size_t>(memoryLine)].Text, L"Total size:0(0.000kb)  Alloc num:0");
}

// A removed device, found by the present or, when the window changed size, by the resize of its
// buffers: the back end is made again (after failed attempts too), else the software path takes
// its place with every graph, else drawing and presents fail until a later recreation succeeds.
// The reason is logged each time.
TEST_F(Screen, ARemovedDeviceIsMadeAgainOrReplaced) {
    const struct {
        const char *Name;
        bool Resize;            // the window changed size: ResizeBuffers finds the removal
        int SetupFailures;      // device creations that fail after it
        int SoftwareFailures;   // starts of the software path that fail
        int Backend;            // GetGraphicsBackend afterwards
    } cases[] = {
        {"present", false, 0, 0, 2},
        {"resize", true, 0, 0, 2},
        {"made on the third try", false, 2, 0, 2},
        {"nothing", false, 3, 1, -1},
        {"software", true, 3, 0, 0},   // last: the device path does not come back
    };
    const Picture picture = Pattern(40, 30, 9);
    WriteBmp24(L"lost.bmp", picture);
    ASSERT_TRUE(StartGraphics(false, 320, 240));
    ScreenSetTarget(ScreenBackHandle);
    const int graph = GraphLoadFile(L"lost.bmp");
    ASSERT_GE(graph, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(GetGraphicsBackend(), 2);
        ASSERT_EQ(ScreenPresent(), 0);   // the window's buffers have its size
        if (c.Resize) {
            SetWindowSizeExtendRate(2.0, 2.0);
            MorvaTest::PumpFor(50);
        }
        MorvaTest::StartFreshLog();
        ForcedDeviceFailures = {1, c.SetupFailures, c.SoftwareFailures};
        EXPECT_EQ(ScreenPresent(), -1);   // the frame is lost
        ForcedDeviceFailures = {};
        const auto lines = MorvaTest::ReadLogLines();
        const std::wstring call = c.Resize ? L"IDXGISwapChain->ResizeBuffers" : L"IDXGISwapChain->Present";
        const int found = MorvaTest::FindLine(lines, call + L" の戻り値：0x887a0005　デバイスが失われた理由( GetDeviceRemovedReason )：0x");
        EXPECT_GE(found, 0);
        EXPECT_GT(MorvaTest::FindLine(lines, L"デバイスロストが発生しました", found < 0 ? 0 : found), found);
        for (int attempt = 1; attempt < 3; attempt++) {
            const std::wstring retry = L"Direct3D 11 の再初期化に失敗しました( " + std::to_wstring(attempt) + L" 回目 )";
            EXPECT_EQ(MorvaTest::FindLine(lines, retry) >= 0, attempt <= c.SetupFailures) << attempt;
        }
        EXPECT_EQ(MorvaTest::FindLine(lines, L"Direct3D 11 を再初期化できないためソフトウェア描画に切り替えます") >= 0,
                  c.SetupFailures >= 3);
        EXPECT_EQ(MorvaTest::FindLine(lines, L"ソフトウェア描画も開始できませんでした") >= 0, c.Backend == -1);
        EXPECT_EQ(GetGraphicsBackend(), c.Backend);

        if (c.Backend == 2) {
            // Every graph is back on the new device.
            ASSERT_EQ(ScreenClear(), 0);
            ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
            EXPECT_EQ(Difference(ReadTarget(0, 0, 40, 30), picture), "");
            EXPECT_EQ(ScreenPresent(), 0);
            SetWindowSizeExtendRate(1.0, 1.0);
        } else if (c.Backend == 0) {
            // The graphs keep their pictures in software images; new ones are made there too.
            EXPECT_EQ(Difference(SoftPixels(graph), picture), "");
            EXPECT_EQ(Difference(SoftPixels(GraphLoadFile(L"lost.bmp")), picture), "");
            EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
            EXPECT_GT(GetTextWidthWithFont(L"Morva", -1, -2), 0);   // the fonts were made again for it
            EXPECT_EQ(DrawTextWithFont(0, 0, L"Morva", -1, 0xFFFFFF, -2), 0);
            EXPECT_EQ(ScreenPresent(), 0);
        } else {
            EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), -1);
            EXPECT_EQ(PrimitiveBox(0, 0, 10, 10, 0xFFFFFF, 1), -1);
            EXPECT_EQ(ScreenClear(), -1);
            EXPECT_EQ(ScreenPresent(), -1);
            // A later recreation that succeeds brings the device and every graph back.
            ASSERT_EQ(ScreenRecreateDevice(), 0);
            ASSERT_EQ(ScreenClear(), 0);
            ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
            EXPECT_EQ(Difference(ReadTarget(0, 0, 40, 30), picture), "");
        }
    }
}
