// The back end end to end through the library's public calls: graphs made and drawn with
// GraphDrawAt land on the back screen pixel for pixel, batch as the back end says, blend and
// alpha-test as the draw state asks.
#include "d3d11testing.h"

#include "windowtesting.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

class D3D11Public : public ::testing::Test {
  public:
    static void SetUpTestSuite() { Started = StartBackend(320, 240) && GetGraphicsBackend() == 2; }
    static void TearDownTestSuite() { EndBackend(); }

  protected:
    void SetUp() override {
        if (!Started) GTEST_SKIP() << "the library did not start on Direct3D 11";
        ScreenSetTarget(ScreenBackHandle);
        BackendD3D11_LimitTextureSlots(TextureSlotCount);
        DrawState_SetBlend(0, 255);
        PrimitiveBox(0, 0, 320, 240, 0x000000, 1);
        ScreenPresent();   // starts counting draws anew
    }
    static bool Started;
};
bool D3D11Public::Started;

uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | uint32_t((x ^ y) * 3); }

// The base image is released before the handle is returned, so a graph is used without it. A
// failed creation comes back as a negative handle, which callers check.
int GraphOf(int width, int height, uint32_t (*pixel)(int, int)) {
    BaseImage image = MakeImage(width, height, pixel);
    const int graph = GraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    return graph;
}

TEST_F(D3D11Public, GraphDrawAtCopiesClipsAndSkips) {
    const int graph = GraphOf(40, 30, Pattern);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    // Ten columns fall off the left edge, so target column 0 shows pattern column 10 and 30
    // columns remain.
    ASSERT_EQ(GraphDrawAt(-10, 100, graph, 0), 0);
    EXPECT_EQ(GraphDrawAt(5000, 5000, graph, 0), 0);
    const std::vector<uint32_t> top = ReadTarget(0, 0, 40, 30), clipped = ReadTarget(0, 100, 30, 30);
    ASSERT_EQ(top.size(), 1200u);
    ASSERT_EQ(clipped.size(), 900u);
    int wrong = 0;
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 40; x++)
            if ((top[y * 40 + x] & 0xFFFFFF) != (Pattern(x, y) & 0xFFFFFF)) wrong++;
        for (int x = 0; x < 30; x++)
            if ((clipped[y * 30 + x] & 0xFFFFFF) != (Pattern(x + 10, y) & 0xFFFFFF)) wrong++;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ReadPixel(40, 0) & 0xFFFFFF, 0u);
    GraphDelete(graph);
}

uint32_t Grey(int, int) { return 0xFF808080; }

TEST_F(D3D11Public, SpritesBatchAsTheBackEndSays) {
    const int a = GraphOf(16, 16, Grey), b = GraphOf(16, 16, Pattern);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int i = 0; i < 400; i++) ASSERT_EQ(GraphDrawAt(i % 20 * 16, i / 20 % 15 * 16, a, 1), 0);
    Batch_Flush(-1, 0);
    EXPECT_EQ(GetDrawCallCount(), 2);   // 389 quads, then 11
    ScreenPresent();
    // Two graphs taking turns: one draw in two texture slots, or one per change with the old rule.
    for (const int slots : {TextureSlotCount, 1}) {
        BackendD3D11_LimitTextureSlots(slots);
        ScreenPresent();
        for (int i = 0; i < 10; i++) ASSERT_EQ(GraphDrawAt(i * 16, 0, i % 2 ? b : a, 1), 0);
        Batch_Flush(-1, 0);
        EXPECT_EQ(GetDrawCallCount(), slots == 1 ? 10 : 1);
    }
    BackendD3D11_LimitTextureSlots(TextureSlotCount);
    GraphDelete(a);
    GraphDelete(b);
}

uint32_t White(int, int) { return 0xFFFFFFFF; }

TEST_F(D3D11Public, SubtractiveBlendTakesTheParameterOffTheTarget) {
    const int graph = GraphOf(8, 8, White);
    ASSERT_GE(graph, 0);
    PrimitiveBox(0, 0, 8, 8, 0xC08040, 1);
    // White at parameter 100 takes 100 off each channel of 0xC08040: 192 becomes 92 (0x5C), 128
    // becomes 28 (0x1C), and 64 stops at 0.
    DrawState_SetBlend(3, 100);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 1), 0);
    DrawState_SetBlend(0, 255);
    EXPECT_TRUE(Near(ReadPixel(4, 4) & 0xFFFFFF, 0x5C1C00, 1)) << Hex(ReadPixel(4, 4));
    GraphDelete(graph);
}

// Black is the transparent colour: an image without alpha becomes an alpha-test graph.
TEST_F(D3D11Public, TransparentColourIsAlphaTestedAway) {
    PrimitiveBox(0, 0, 16, 16, 0x102030, 1);
    BaseImage image = {};
    ASSERT_EQ(CreateXRGB8BaseImage(16, 16, &image), 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // A disc of radius 6 around (8, 8): the centre read below lies in the hole, while (1,
            // 1) has distance squared 98 and keeps its colour.
            const bool hole = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 36;
            SetBaseImagePixel(&image, x, y, hole ? 0 : 0x30, hole ? 0 : 0xA0, hole ? 0 : 0xF0, 255);
        }
    const int graph = GraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    EXPECT_EQ(GraphRecordOf(graph)->Orig->FormatDesc.AlphaTest, 1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 1), 0);
    EXPECT_EQ(ReadPixel(8, 8) & 0xFFFFFF, 0x102030u);
    EXPECT_TRUE(Near(ReadPixel(1, 1) & 0xFFFFFF, 0x30A0F0u, 8)) << Hex(ReadPixel(1, 1));   // 16 bits by default
    GraphDelete(graph);
}

// A new target unbinds every texture: the graph drawn last before the change still draws after it.
TEST_F(D3D11Public, TheGraphDrawnBeforeATargetChangeDrawsAfterIt) {
    const int graph = GraphOf(8, 8, White);
    const int target = GraphCreateRenderTarget(16, 16, 0);
    ASSERT_GE(graph, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    ASSERT_EQ(ScreenSetTarget(target), 0);
    ASSERT_EQ(ScreenClear(), 0);
    ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
    EXPECT_EQ(ReadPixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(ReadPixel(12, 12) & 0xFFFFFF, 0u);
    ScreenSetTarget(ScreenBackHandle);
    GraphDelete(graph);
    GraphDelete(target);
}

} // namespace
