// Drawing graphs on a real device: the pixels read back from the screen after opaque, clipped,
// blended, alpha-tested, transparent-coloured, stretched, derived and split draws, primitives,
// and the batch counted through the draw calls it takes.
#include "windowtesting.h"

#include "graphtest.h"
#include "testing.h"
#include "mvshaderset.h"
#include "windows/mvgraphicsd3d11.h"
#include "windows/mvwindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Morva;
using namespace GraphTest;

namespace {

// Has to match the three values SetUp gives to ScreenSetBackgroundColor. No channel is 0 or 255,
// so both brightening and darkening show.
constexpr uint32_t Backdrop = 0x00406080;   // the screen's colour before each draw

// The device is started once for the suite, while SetUp resets the draw state, the load settings
// and the screen. A test may therefore leave its blend mode, clip area or brightness set.
class DeviceDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Started = StartGraphics(false); }
    static void TearDownTestSuite() { EndGraphics(); }
    void SetUp() override {
        ASSERT_TRUE(Started);
        ASSERT_EQ(GetGraphicsBackend(), 2);
        // The target is chosen before the clear at the end of SetUp, which has to reach the back
        // buffer that the tests read.
        ScreenSetTarget(ScreenBackHandle);
        // One test lowers the slot limit, and this restores it even if that test stopped early.
        BackendD3D11_LimitTextureSlots(TextureSlotCount);
        ResetDrawState();
        ResetGraphLoadSettings();
        // Has to come before ScreenClear, which fills with this colour.
        ScreenSetBackgroundColor(0x40, 0x60, 0x80);
        ASSERT_EQ(ScreenClear(), 0);
    }
    // Frees what the tests load, so they need not delete their graphs themselves.
    void TearDown() override { GraphDeleteAll(); }

    // A graph of the picture, loaded through a file as programs do.
    int Load(const Picture &picture, bool withAlpha = false) {
        // The counter gives every load in a test a file of its own. It starts again with each
        // test, as the framework builds a new fixture object, so later tests overwrite the earlier
        // files.
        const std::wstring name = L"draw" + std::to_wstring(++Files) + (withAlpha ? L".bgra" : L".bmp");
        // Only this form carries the picture's alpha. The 24-bit file below has none, so such a
        // graph can be transparent only through the colour key.
        if (withAlpha) WriteBgra(name, picture);
        else WriteBmp24(name, picture);
        return GraphLoadFile(name.c_str());
    }

    // Reads from the top left corner; tests that need another place call ReadTarget directly.
    static Picture Screen(int width, int height) { return ReadTarget(0, 0, width, height); }

    static bool Started;
    int Files = 0;
};
bool DeviceDraw::Started;

// For a colour 0xAARRGGBB the shift 0 gives blue, 8 green and 16 red.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

// A channel times the blend parameter 128 of the blend mode cases, and the alpha blend of two.
int A(int v) { return (v * 128 + 127) / 255; }
// The weights 128 and 127 add up to 255, so equal inputs come back unchanged, and the added 127
// rounds to nearest. A source of 200 over 64 gives (25600 + 8128 + 127) / 255 = 132.
int Over(int source, int dest) { return (source * 128 + dest * 127 + 127) / 255; }

// Per channel f(source, destination), opaque.
template <typename F> uint32_t Combine(uint32_t source, uint32_t dest, F f) {
    // Alpha is fixed at 255, and the loop covers only the three colour channels.
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int v = f(static_cast<int>(Channel(source, shift)), static_cast<int>(Channel(dest, shift)));
        // The formulas may leave the range 0 to 255, as a render target does not. Adding 255 at
        // half strength to 128 gives 128 + 128 = 256, cut to 255; subtracting it gives 0.
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

} // namespace

TEST_F(DeviceDraw, OpaqueDrawCopiesEveryPixel) {
    const Picture picture = Pattern(90, 70);
    const int graph = Load(picture);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    EXPECT_EQ(Difference(Screen(90, 70), picture), "");
    // Nothing beside it was touched.
    EXPECT_EQ(Difference(ReadTarget(90, 0, 10, 70), Filled(10, 70, Backdrop)), "");
}

// Covers a draw that is partly visible and two that are not visible at all, which must still
// report success.
TEST_F(DeviceDraw, ClippedAtTheTopLeftAndOffTheScreen) {
    const Picture picture = Pattern(40, 30);
    const int graph = Load(picture);
    ASSERT_EQ(GraphDrawAt(-10, -10, graph, 0), 0);
    // Shifted by -10, the first visible pixel is (10, 10) of the picture, which leaves 30 x 20 of
    // its 40 x 30.
    EXPECT_EQ(Difference(Screen(30, 20), Crop(picture, 10, 10, 30, 20)), "");
    EXPECT_EQ(Difference(ReadTarget(30, 0, 5, 20), Filled(5, 20, Backdrop)), "");
    ScreenClear();
    EXPECT_EQ(GraphDrawAt(5000, 5000, graph, 0), 0);
    // The picture is 40 wide, so it covers columns -40 to -1 and ends exactly at the screen's
    // edge.
    EXPECT_EQ(GraphDrawAt(-40, 0, graph, 0), 0);
    EXPECT_EQ(Difference(Screen(640, 480), Filled(640, 480, Backdrop)), "");
}

// Draws a graph, a stretched graph and a box under one clip area; pixels outside that area must
// keep the backdrop.
TEST_F(DeviceDraw, TheDrawAreaClipsEveryForm) {
    const Picture picture = Pattern(40, 40);
    const int graph = Load(picture);
    DrawState_SetClipRect(10, 10, 30, 30);
    GraphDrawAt(0, 0, graph, 0);
    GraphDrawStretch(100, 0, 180, 80, graph, 0);   // wholly outside the area
    // The box comes last and covers the graph, so the area ends up plain white. A leak of the
    // graph's draw would show only outside it.
    PrimitiveBox(0, 0, 200, 200, 0xFFFFFF, 1);
    Picture expected = Filled(40, 40, Backdrop);
    // The right and bottom edges of the area are exclusive: 10 to 29 is drawn, 30 is not.
    for (int y = 10; y < 30; y++)
        for (int x = 10; x < 30; x++) expected.At(x, y) = 0xFFFFFFFFu;
    EXPECT_EQ(Difference(Screen(40, 40), expected), "");
    EXPECT_EQ(Difference(ReadTarget(100, 0, 80, 80), Filled(80, 80, Backdrop)), "");
}

// Every mode draws the same opaque picture over the backdrop with the parameter 128, and the
// result is compared with integer arithmetic per channel.
TEST_F(DeviceDraw, BlendModesAgainstTheirFormulas) {
    const Picture picture = Pattern(16, 16, 5);
    const int graph = Load(picture);
    struct Case {
        const char *Name;
        int Mode;
        // A plain function pointer, so the lambdas in the table cannot capture anything. They rely
        // on A and Over, which have the parameter 128 built in.
        uint32_t (*Expected)(uint32_t source, uint32_t dest);
    };
    const Case cases[] = {
        {"alpha", 1,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (a * 128 + b * 127 + 127) / 255; }); }},
        {"additive", 2,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b + (a * 128 + 127) / 255; }); }},
        {"subtractive", 3,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b - (a * 128 + 127) / 255; }); }},
        {"multiplicative", 4,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (a * b + 127) / 255; }); }},
        // The rest of the named modes, as morva.h describes them (a = 128 / 255 for this opaque graph).
        {"BlendModeNone", BlendModeNone, [](uint32_t s, uint32_t) { return s | 0xFF000000u; }},
        {"BlendModeReserved5", BlendModeReserved5, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b + A(a); }); }},
        {"BlendModeReserved6", BlendModeReserved6, [](uint32_t s, uint32_t) { return s | 0xFF000000u; }},
        {"BlendModeReserved7", BlendModeReserved7, [](uint32_t s, uint32_t) { return s | 0xFF000000u; }},
        {"BlendModeKeepTarget", BlendModeKeepTarget, [](uint32_t, uint32_t d) { return d | 0xFF000000u; }},
        {"BlendModeInvertTarget", BlendModeInvertTarget,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (a * (255 - b) + 127) / 255; }); }},
        {"BlendModeInvertSource", BlendModeInvertSource, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return Over(255 - a, b); }); }},
        {"BlendModeMultiplyAlpha", BlendModeMultiplyAlpha,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (b * Over(a, 255) + 127) / 255; }); }},
        {"BlendModeDoubleAlpha", BlendModeDoubleAlpha,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return Over(a * 2 > 255 ? 255 : a * 2, b); }); }},
        {"BlendModeDoubleAdd", BlendModeDoubleAdd,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b + A(a * 2 > 255 ? 255 : a * 2); }); }},
        {"BlendModeCopyTargets", BlendModeCopyTargets, [](uint32_t s, uint32_t) { return s | 0xFF000000u; }},
        {"BlendModePremultipliedOver", BlendModePremultipliedOver,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return a + b - A(b); }); }},
        {"BlendModeReverseSubtract", BlendModeReverseSubtract, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b - A(a); }); }},
        {"BlendModePremultipliedAlpha", BlendModePremultipliedAlpha, [](uint32_t s, uint32_t d) { return Combine(s, d, Over); }},
        {"BlendModePremultipliedAdd", BlendModePremultipliedAdd, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b + A(a); }); }},
        {"BlendModePremultipliedSubtract", BlendModePremultipliedSubtract,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b - A(a); }); }},
        {"BlendModePremultipliedInvert", BlendModePremultipliedInvert,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return Over(255 - a, b); }); }},
        {"BlendModePremultiplyAlpha", BlendModePremultiplyAlpha, [](uint32_t s, uint32_t d) { return Combine(s, d, Over); }},
        {"BlendModePremultiplyAdd", BlendModePremultiplyAdd, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return b + A(a); }); }},
        {"BlendModeClear", BlendModeClear, [](uint32_t, uint32_t) { return 0xFF000000u; }},
        {"BlendModeReserved24", BlendModeReserved24, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return a + b - A(b); }); }},
        {"BlendModeAddKeepAlpha", BlendModeAddKeepAlpha, [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return a + b; }); }},
        {"BlendModeMultiplyKeepAlpha", BlendModeMultiplyKeepAlpha,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (a * b + 127) / 255 + b - A(b); }); }},
        {"BlendModeInverseMultiply", BlendModeInverseMultiply,
         [](uint32_t s, uint32_t d) { return Combine(s, d, [](int a, int b) { return (b * (255 - a) + 127) / 255; }); }},
    };
    for (const Case &c : cases) {
        // Each mode has to start from the plain backdrop, since the formulas take that as the
        // destination.
        ScreenClear();
        // Changing this parameter means changing the 128 and 127 in A, Over and the first three
        // formulas too.
        DrawState_SetBlend(c.Mode, 128);
        ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
        Picture expected = picture;
        // The picture's own pixel is the source and is replaced in place by the blended colour.
        for (uint32_t &p : expected.Pixels) p = c.Expected(p, Backdrop);
        // The tolerance of 2 allows for the device rounding differently from the integer formulas.
        EXPECT_EQ(Difference(Screen(16, 16), expected, 2), "") << c.Name;
    }
}

// Three kinds of row share one picture: faint, half transparent and untouched. One draw with
// transparency and one without show how each is treated.
TEST_F(DeviceDraw, AlphaChannelsBlendAndAlphaTestsCut) {
    Picture picture = Pattern(8, 8, 2);
    for (int x = 0; x < 8; x++) {
        picture.At(x, 0) = (picture.At(x, 0) & 0xFFFFFF) | 0x0A000000u;   // below 16: cut by the alpha test
        // An alpha of 0x80 is 128 of 255, which gives the same weights 128 and 127 as the blend
        // parameter cases.
        picture.At(x, 1) = (picture.At(x, 1) & 0xFFFFFF) | 0x80000000u;   // half: blended
    }
    // Loaded with its alpha channel; through the 24-bit file the two prepared rows would lose
    // theirs.
    const int graph = Load(picture, true);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 1), 0);
    const Picture screen = Screen(8, 8);
    for (int x = 0; x < 8; x++) {
        const uint32_t half = Combine(picture.At(x, 1), Backdrop, [](int a, int b) { return (a * 128 + b * 127 + 127) / 255; });
        EXPECT_EQ(Difference(Crop(screen, x, 1, 1, 1), Filled(1, 1, half), 2), "") << x;
        // Row 2 kept the pattern's own alpha and must come out as a plain copy even though
        // transparency is on.
        EXPECT_EQ(Difference(Crop(screen, x, 2, 1, 1), Crop(picture, x, 2, 1, 1)), "") << x;
    }
    // The faint row blends to almost nothing; without transparency everything is copied.
    EXPECT_EQ(Difference(Crop(screen, 0, 0, 8, 1), Filled(8, 1, Backdrop), 12), "");
    ScreenClear();
    GraphDrawAt(0, 0, graph, 0);
    EXPECT_EQ(Difference(Screen(8, 8), picture), "");
}

// The colour key acts without any alpha channel in the file: the black diagonal disappears when
// transparency is asked for.
TEST_F(DeviceDraw, TransparentColourPixelsStayUnchanged) {
    Picture picture = Pattern(12, 12, 4);
    for (int i = 0; i < 12; i++) picture.At(i, i) = 0xFF000000u;   // black: the default key
    const int graph = Load(picture);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 1), 0);
    Picture expected = picture;
    // Where the key was, the backdrop shows through. Every other pixel must match the picture
    // exactly, so the pattern may hold no further black.
    for (int i = 0; i < 12; i++) expected.At(i, i) = 0xFF000000u | Backdrop;
    EXPECT_EQ(Difference(Screen(12, 12), expected), "");
    ScreenClear();
    GraphDrawAt(0, 0, graph, 0);   // without transparency the key is drawn as it is
    EXPECT_EQ(Difference(Screen(12, 12), picture), "");
}

// Checks that source pixels are picked exactly, without a shift or smoothing, when a draw scales,
// takes a part or mirrors.
TEST_F(DeviceDraw, StretchedDerivedAndRegionDraws) {
    const Picture picture = Pattern(20, 10, 6);
    const int graph = Load(picture);
    // The second corner is exclusive, so 40 x 20 is exactly twice the picture.
    ASSERT_EQ(GraphDrawStretch(0, 0, 40, 20, graph, 0), 0);
    Picture doubled = Filled(40, 20, 0);
    // Each source pixel fills a 2 x 2 block: screen pixel (7, 3) comes from picture pixel (3, 1).
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) doubled.At(x, y) = picture.At(x / 2, y / 2);
    EXPECT_EQ(Difference(Screen(40, 20), doubled), "");

    ScreenClear();
    const int derived = GraphDeriveRegion(5, 2, 10, 6, graph);
    ASSERT_EQ(GraphDrawAt(3, 4, derived, 0), 0);
    EXPECT_EQ(Difference(ReadTarget(3, 4, 10, 6), Crop(picture, 5, 2, 10, 6)), "");
    ASSERT_EQ(GraphDrawRectAtF(50, 50, 1, 1, 4, 3, graph), 0);
    EXPECT_EQ(Difference(ReadTarget(50, 50, 4, 3), Crop(picture, 1, 1, 4, 3)), "");
    // A rectangle without width is an error, unlike a draw that lies off the screen, which
    // succeeds.
    EXPECT_EQ(GraphDrawRectAtF(0, 0, 0, 0, 0, 3, graph), -1);
    // Mirrored by the stretch's corners.
    ScreenClear();
    // The left corner is given as 20 and the right one as 0, which turns the picture round: column
    // 0 shows picture column 19.
    GraphDrawStretch(20, 0, 0, 10, graph, 0);
    Picture mirrored = picture;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) mirrored.At(x, y) = picture.At(19 - x, y);
    EXPECT_EQ(Difference(Screen(20, 10), mirrored), "");
}

TEST_F(DeviceDraw, GraphsCutIntoManyPiecesDrawSeamlessly) {
    // The limit has to be lowered before the load, because the picture is cut into textures when
    // its graph is made.
    SetMaxTextureSize(32);
    const Picture picture = Pattern(150, 70, 8);
    const int graph = Load(picture);
    ASSERT_GE(graph, 0);
    // Pieces of at most 32 x 32 need at least 5 columns and 3 rows for 150 x 70, so well over 4
    // textures.
    EXPECT_GT(ReadyGraph(graph)->Orig->TextureNum, 4);
    // The whole graph needs one draw entry per texture; the derived graph below covers only some
    // of them.
    EXPECT_EQ(ReadyGraph(graph)->DrawInfoNum, ReadyGraph(graph)->Orig->TextureNum);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    EXPECT_EQ(Difference(Screen(150, 70), picture), "");
    ScreenClear();
    GraphDrawAt(-7, -3, graph, 0);   // clipped across piece edges
    // With 7 columns and 3 rows cut off, 143 x 67 pixels remain. A wrong offset in any piece would
    // show as a seam.
    EXPECT_EQ(Difference(Screen(143, 67), Crop(picture, 7, 3, 143, 67)), "");
    // The part is 60 x 40 and a piece at most 32 each way, so it must cross piece edges in both
    // directions.
    const int derived = GraphDeriveRegion(20, 20, 60, 40, graph);   // across pieces too
    ScreenClear();
    GraphDrawAt(0, 0, derived, 0);
    EXPECT_EQ(Difference(Screen(60, 40), Crop(picture, 20, 20, 60, 40)), "");
}

// Checks the edges of filled and outlined shapes at single pixels, then the brightness applied to
// a box.
TEST_F(DeviceDraw, BoxesAndCircles) {
    ASSERT_EQ(PrimitiveBox(10, 10, 20, 16, 0xFF0000, 1), 0);
    ASSERT_EQ(PrimitiveBox(30, 10, 40, 16, 0x00FF00, 0), 0);
    ASSERT_EQ(PrimitiveCircle(100, 100, 20, 0x0000FF, 1), 0);
    const Picture screen = Screen(200, 200);
    EXPECT_EQ(screen.At(10, 10) & 0xFFFFFF, 0xFF0000u);
    // The second corner is exclusive, so (19, 15) is the last pixel filled and (20, 16) is already
    // outside.
    EXPECT_EQ(screen.At(19, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(screen.At(20, 16) & 0xFFFFFF, Backdrop);
    EXPECT_EQ(screen.At(30, 10) & 0xFFFFFF, 0x00FF00u);   // outline
    EXPECT_EQ(screen.At(39, 15) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(screen.At(35, 13) & 0xFFFFFF, Backdrop);    // hollow
    EXPECT_EQ(screen.At(100, 100) & 0xFFFFFF, 0x0000FFu);
    // This lies 18 above the centre, inside the radius of 20. The point (82, 82) is about 25 away,
    // though still within the square around the circle.
    EXPECT_EQ(screen.At(100, 82) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(screen.At(82, 82) & 0xFFFFFF, Backdrop);    // outside the circle's corner
    DrawState_SetBright(128, 128, 128);
    PrimitiveBox(0, 0, 4, 4, 0xFFFFFF, 1);
    // White at a brightness of 128 gives 255 * 128 / 255 = 128, which is 0x80; one step of
    // rounding is allowed.
    EXPECT_EQ(Difference(Screen(4, 4), Filled(4, 4, 0xFF808080u), 1), "");
}

// A blend graph must be at least as large as what is drawn, and a draw that breaks this rule
// fails. The second half applies the rule to parts of a graph.
TEST_F(DeviceDraw, BlendGraphsAndTheirSizeRule) {
    const Picture picture = Pattern(16, 16, 3);
    const int graph = Load(picture);
    const int small = Load(Pattern(8, 8, 9));
    ASSERT_EQ(DrawState_SetBlendGraph(small, 0, 128, 0), 0);
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), -1);   // the blend graph must cover the graph
    const int big = Load(Pattern(32, 32, 9));
    ASSERT_EQ(DrawState_SetBlendGraph(big, 0, 128, 0), 0);
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    // A handle that names no graph is refused, while 0 below is accepted and takes the blend graph
    // off.
    EXPECT_EQ(DrawState_SetBlendGraph(big + 12345, 0, 0, 0), -1);
    EXPECT_EQ(DrawState_SetBlendGraph(0, 0, 0, 0), 0);
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), 0);

    // A rectangle drawn straight from a graph blends as the graph derived from it does, and the
    // blend graph has to cover the rectangle (cut at the graph's edges), not the whole graph.
    const Picture sheetPicture = Pattern(40, 30, 4);
    const int sheet = Load(sheetPicture);
    const int derived = GraphDeriveRegion(6, 4, 12, 10, sheet);
    // Exactly as large as the derived part, so one more column or row in the draws below is
    // already too much.
    ASSERT_EQ(DrawState_SetBlendGraph(Load(Pattern(12, 10, 11)), 0, 128, 0), 0);
    ScreenClear();
    ASSERT_EQ(GraphDrawAtF(20, 10, derived), 0);
    // Kept as the reference for the direct rectangle draw, which has to give the same pixels at
    // the same place.
    const Picture blended = ReadTarget(20, 10, 12, 10);
    // Without this check the comparison below would also pass if both draws ignored the blend
    // graph.
    EXPECT_NE(Difference(blended, Crop(sheetPicture, 6, 4, 12, 10), 8), "");   // the blend graph took part
    ScreenClear();
    ASSERT_EQ(GraphDrawRectAtF(20, 10, 6, 4, 12, 10, sheet), 0);
    EXPECT_EQ(Difference(ReadTarget(20, 10, 12, 10), blended), "");
    EXPECT_EQ(GraphDrawRectAtF(20, 10, 6, 4, 13, 10, sheet), -1);
    EXPECT_EQ(GraphDrawRectAtF(20, 10, 6, 4, 12, 11, sheet), -1);
    // From (30, 21) the 40 x 30 sheet has only columns 30 to 39 and rows 21 to 29 left. The size
    // is compared after that cut, so the 12 x 10 blend graph covers it.
    EXPECT_EQ(GraphDrawRectAtF(20, 10, 30, 21, 12, 10, sheet), 0);   // cut to 10 x 9
    // Taken off before TearDown deletes the graph it refers to.
    EXPECT_EQ(DrawState_SetBlendGraph(0, 0, 0, 0), 0);
}

// A draw while the window is minimised waits until it is restored, as the pump does: also right
// after draws that found the window active, which the next draws then do not ask again.
TEST_F(DeviceDraw, ADrawOnAMinimisedWindowWaitsUntilRestored) {
    const int graph = Load(Pattern(4, 4));
    // With the flag on, the library would not wait for its window, and the wait is what is tested
    // here.
    SetAlwaysRunFlag(0);
    ASSERT_TRUE(MorvaTest::FocusMainWindow());
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    ASSERT_EQ(GraphDrawAt(4, 0, graph, 0), 0);
    HWND window = WindowState.MainWindow;
    ShowWindow(window, SW_MINIMIZE);
    // ShowWindow delivers its messages to this thread's window before it returns, so the state is
    // already up to date without pumping.
    ASSERT_EQ(WindowState.WindowMinimized, 1);
    std::atomic<bool> restoreSent{false};
    // The restore has to come from another thread, because this one is held inside the draw until
    // the window is back.
    std::thread restorer([&] {
        Sleep(1000);
        // Set before the message is posted, so a draw released by the restore is certain to find
        // it true.
        restoreSent = true;
        // Posting puts the request in the queue of the window's own thread and returns at once;
        // that thread has to fetch it while it waits in the draw.
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    });
    EXPECT_EQ(GraphDrawAt(8, 0, graph, 0), 0);
    // Had the draw returned without waiting, the restorer would still be in its one-second sleep
    // and this would be false.
    EXPECT_TRUE(restoreSent.load());
    // The thread uses local variables by reference and has to end before they do.
    restorer.join();
    EXPECT_TRUE(MorvaTest::PumpUntil([] { return WindowState.WindowMinimized == 0; }));
}

// Draws that are switched off report success and leave no pixel, while unusable handles report
// failure.
TEST_F(DeviceDraw, NotDrawAndBadHandles) {
    const int graph = Load(Pattern(4, 4));
    DrawState_SetNotDraw(1);
    // Returning 0 here alone proves little; the unchanged backdrop read further down shows that
    // nothing was drawn.
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    EXPECT_EQ(PrimitiveBox(0, 0, 4, 4, 0xFFFFFF, 1), 0);
    DrawState_SetNotDraw(0);
    EXPECT_EQ(Difference(Screen(4, 4), Filled(4, 4, Backdrop)), "");
    EXPECT_EQ(GraphDrawAt(0, 0, -1, 0), -1);
    EXPECT_EQ(GraphDrawAtF(0, 0, graph ^ 0x10000), -1);   // a stale check value
    EXPECT_EQ(GraphDrawStretch(0, 0, 4, 4, 0x12345, 0), -1);
}

// Counts device draws under three influences: the vertex limit, the number of texture slots, and
// state calls that change nothing.
TEST_F(DeviceDraw, TheBatchDrawsOncePerFullBufferOrFullTextureSlots) {
    const int a = Load(Pattern(4, 4, 1));
    const int b = Load(Pattern(4, 4, 2));
    GraphDrawAt(0, 0, a, 0);
    // Sends out the first quad before the counter is reset, so only the draws below are counted.
    Batch_Flush(-1, 0);
    BackendD3D11_ResetDrawCallCount();
    // 2340 vertices per batch; a batch goes out when it would reach that: 389 quads, then 11.
    for (int i = 0; i < 400; i++) GraphDrawAt(i % 600, i / 600, a, 0);
    Batch_Flush(-1, 0);
    // A quad takes 6 vertices: 389 quads are 2334, and one more would reach 2340. The first draw
    // call therefore carries 389 quads and the flush the other 11.
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 2);

    // Two graphs taking turns share a batch in two texture slots; the old rule flushes at each change.
    for (const int slots : {TextureSlotCount, 1}) {
        BackendD3D11_LimitTextureSlots(slots);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < 10; i++) GraphDrawAt(i * 5, 0, i % 2 ? b : a, 0);
        Batch_Flush(-1, 0);
        // With one slot, the 9 changes of texture each send out a quad and the flush sends the
        // last, 10 in all. With more slots, both textures stay bound and the flush alone draws.
        EXPECT_EQ(BackendD3D11_DrawCallCount(), slots == 1 ? 10 : 1);
    }
    BackendD3D11_LimitTextureSlots(TextureSlotCount);

    BackendD3D11_ResetDrawCallCount();
    for (int i = 0; i < 50; i++) {
        // Setting values that are already in force must not close the batch, or the 50 quads would
        // take far more than one draw.
        DrawState_SetBlend(0, 255);   // the same state again
        DrawState_SetBright(255, 255, 255);
        GraphDrawAt(i, 0, a, 0);
    }
    Batch_Flush(-1, 0);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    EXPECT_EQ(GetDrawCallCount(), 1);
}

// As the README says: a change of blend mode draws what the batch holds, a change of the blend
// parameter alone does not, so draws sorted by mode take one device draw per mode.
TEST_F(DeviceDraw, ABlendModeChangeDrawsTheBatch) {
    const int a = Load(Pattern(4, 4, 1));
    GraphDrawAt(0, 0, a, 0);
    // Empties the batch so that the first case counts only its own draws. Each case then ends with
    // a flush for the same reason.
    Batch_Flush(-1, 0);
    struct Case {
        const char *Name;
        int (*Mode)(int i);
        int (*Param)(int i);
        int Draws;
    };
    const Case cases[] = {
        {"modes taking turns", [](int i) { return i % 2 ? BlendModeAdd : BlendModeAlpha; }, [](int) { return 128; }, 20},
        {"sorted by mode", [](int i) { return i < 10 ? BlendModeAlpha : BlendModeAdd; }, [](int) { return 128; }, 2},
        {"one mode, the parameter changing", [](int) { return BlendModeAlpha; }, [](int i) { return i * 12; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < 20; i++) {
            // Comes before the quad it applies to, so a change of mode sends out only quads drawn
            // under the old one. For the first quad the batch is empty and nothing is counted.
            DrawState_SetBlend(c.Mode(i), c.Param(i));
            GraphDrawAt(i * 4, 0, a, 0);
        }
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), c.Draws);
    }
}
