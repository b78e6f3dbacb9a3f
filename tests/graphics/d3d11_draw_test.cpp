// Pixels drawn by the back end, read back from the draw target: textures per piece, mip levels,
// the blend rows, the alpha test, ignored texture alpha, the wipe, render targets and uploads made
// from a loader thread.
#include "d3d11testing.h"

#include "mvasyncload.h"
#include "windowtesting.h"

#include <math.h>

using namespace Morva;
using namespace MorvaTest;

namespace {

class D3D11Draw : public D3D11Suite {};

// Alpha is 0 so that a kept destination alpha differs from one written by an opaque source, and
// the three colour channels differ so that swapped channels show.
constexpr uint32_t Background = 0x00204060;

// Works out the expected colour of one blend. Each channel is scaled to 0..1, passed to the
// formula with the source alpha, clamped as the target would clamp it, and rounded. Source
// 0x80C86432 over Background with the alpha formula gives red 200 * 0.502 + 32 * 0.498 = 116. The
// alpha byte of the result stays 0, so compare it with Rgb values.
uint32_t Mix(uint32_t src, uint32_t dst, double (*channel)(double s, double d, double a)) {
    const double a = (src >> 24) / 255.0;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double v = channel((src >> shift & 0xFF) / 255.0, (dst >> shift & 0xFF) / 255.0, a);
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        out |= static_cast<uint32_t>(lround(v * 255.0)) << shift;
    }
    return out;
}

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// Green encodes x and blue encodes y without wrapping (at most 252 and 217 for 64 x 32), so no two
// pixels are equal and a shifted or swapped piece cannot pass.
uint32_t Checker(int x, int y) { return 0xFF000000u | uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t(x * 4) << 8 | uint32_t(y * 7); }

TEST_F(D3D11Draw, OpaqueQuadsCopyEveryPieceExactly) {
    // One image in two pieces, each drawn where it belongs.
    TestOrig *orig = MakeOrig(64, 32, 9, 1, 32, 32);
    ASSERT_NE(orig, nullptr);
    ASSERT_EQ(orig->Pieces.size(), 2u);
    BaseImage image = MakeImage(64, 32, Checker);
    ASSERT_EQ(Upload(orig, image), 0);
    for (int i = 0; i < 2; i++) {
        State_SetTexture(&orig->Pieces[i]);
        // Piece 0 covers columns 10 to 41 and piece 1 columns 42 to 73, so a single read of 64
        // columns gets the whole image back.
        DrawQuad(static_cast<float>(10 + 32 * i), 20, 32, 32);
    }
    const std::vector<uint32_t> pixels = ReadTarget(10, 20, 64, 32);
    ASSERT_EQ(pixels.size(), 64u * 32u);
    // Mismatches are counted so that a broken picture gives one failure instead of up to 2048.
    int wrong = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
            if (Rgb(pixels[y * 64 + x]) != Rgb(Checker(x, y))) wrong++;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Rgb(ReadPixel(9, 20)), 0u);   // nothing outside
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

// Level 0 holds 2 x 2 squares whose average is known; drawing at half size samples level 1.
uint32_t Squares(int x, int y) {
    // Within a 2 x 2 square red is 0 or 10 above its base, green 0 or 20, and blue 0 or 100 in a
    // checker pattern, so the averages are base + 5, base + 10 and 50.
    const uint32_t r = uint32_t((x / 2) * 30 + (x % 2) * 10), g = uint32_t((y / 2) * 30 + (y % 2) * 20);
    return 0xFF000000u | r << 16 | g << 8 | uint32_t((x + y) % 2 * 100);
}

TEST_F(D3D11Draw, LowerMipLevelsAreHalvedImages) {
    // Four levels take 8 x 8 down to 1 x 1, which the last draw needs.
    TestOrig *orig = MakeOrig(8, 8, 9, 4);
    ASSERT_NE(orig, nullptr);
    BaseImage image = MakeImage(8, 8, Squares);
    ASSERT_EQ(Upload(orig, image), 0);
    State_SetTexture(&orig->Pieces[0]);
    DrawQuad(0, 0, 4, 4);
    const std::vector<uint32_t> level1 = ReadTarget(0, 0, 4, 4);
    ASSERT_EQ(level1.size(), 16u);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // The square at x = 2, y = 1 must average to red 65, green 40 and blue 50.
            const uint32_t expected = uint32_t(x * 30 + 5) << 16 | uint32_t(y * 30 + 10) << 8 | 50;
            EXPECT_EQ(Rgb(level1[y * 4 + x]), expected) << x << "," << y;
        }
    // Level 3 is the average of everything.
    DrawQuad(10, 0, 1, 1);
    // The bases 0, 30, 60 and 90 average 45, written 3 * 15, so the whole image comes to red 50,
    // green 55 and blue 50.
    EXPECT_EQ(Rgb(ReadPixel(10, 0)), uint32_t(3 * 15 + 5) << 16 | uint32_t(3 * 15 + 10) << 8 | 50);
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

struct BlendCase {
    const char *Name;
    int Mode;
    // A plain function pointer, so the formulas below must be lambdas without captures. All values
    // are in 0..1, and Mix clamps what comes out.
    double (*Channel)(double s, double d, double a);
};

TEST_F(D3D11Draw, BlendRowsMatchTheirFormulas) {
    // The sources reach both clamps: subtracting 0x80C86432 takes red to 32 - 100, which becomes
    // 0, and adding 0xFF102030 stays in range at 0x30, 0x60, 0x90.
    const BlendCase cases[] = {
        {"alpha", 1, [](double s, double d, double a) { return s * a + d * (1 - a); }},
        {"additive", 2, [](double s, double d, double a) { return s * a + d; }},
        {"subtractive", 3, [](double s, double d, double a) { return d - s * a; }},
        {"multiply", 4, [](double s, double d, double) { return d * s; }},
        {"opaque", 0, [](double s, double, double) { return s; }},
    };
    const uint32_t sources[] = {0x80C86432u, 0x40FFFFFFu, 0xFF102030u, 0x20FF8000u};
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(c.Name);
        BackendD3D11_ClearTarget(Background);
        const BackendDrawState state = DrawState(c.Mode);
        State_Apply(DrawFlag2D, &state);
        for (int i = 0; i < 4; i++) DrawBox(static_cast<float>(i * 8), 0, 8, 8, sources[i]);
        const std::vector<uint32_t> pixels = ReadTarget(0, 0, 32, 8);
        ASSERT_EQ(pixels.size(), 256u);
        for (int i = 0; i < 4; i++) {
            const uint32_t expected = Mix(c.Mode == 0 ? sources[i] | 0xFF000000u : sources[i], Background, c.Channel);
            // Samples the middle of each 8 x 8 box, row 4 and column i * 8 + 4 of a 32 wide read,
            // away from the edges. The tolerance of 2 allows for rounding on the device.
            EXPECT_TRUE(Near(Rgb(pixels[4 * 32 + i * 8 + 4]), expected, 2))
                << "source " << Hex(sources[i]) << " got " << Hex(pixels[4 * 32 + i * 8 + 4]) << " expected " << Hex(expected);
        }
    }
}

TEST_F(D3D11Draw, KeepingDestinationAlphaHoldsEvenWithoutBlending) {
    // Mode 0 matters most: with blending off, the destination alpha can't be held by a blend
    // factor, yet it must still survive.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        BackendD3D11_ClearTarget(Background);   // alpha 0
        BackendDrawState state = DrawState(mode);
        state.KeepDestAlpha = 1;
        State_Apply(DrawFlag2D, &state);
        DrawBox(0, 0, 4, 4, 0xFF808080);
        // The change takes effect only through the next State_Apply, so the first box keeps alpha
        // 0 while the second writes its own 255.
        state.KeepDestAlpha = 0;
        State_Apply(DrawFlag2D, &state);
        DrawBox(4, 0, 4, 4, 0xFF808080);
        EXPECT_EQ(ReadPixel(1, 1) >> 24, 0u);
        EXPECT_EQ(ReadPixel(5, 1) >> 24, 255u);
        EXPECT_NE(ReadPixel(1, 1) & 0xFFFFFF, Background);   // the colour was drawn
    }
}

// Four columns of alpha 15, 16, 17 and 255.
uint32_t AlphaColumns(int x, int) {
    // The table has four entries, so x must stay below 16; the image made from it is exactly that
    // wide.
    static const uint32_t alphas[4] = {15, 16, 17, 255};
    return alphas[x / 4] << 24 | 0xE0C0A0;
}

TEST_F(D3D11Draw, AlphaTestFormatsDropAlphaUpTo16) {
    TestOrig *orig = MakeOrig(16, 4, 11);
    ASSERT_NE(orig, nullptr);
    BaseImage image = MakeImage(16, 4, AlphaColumns);
    ASSERT_EQ(Upload(orig, image), 0);
    BackendD3D11_ClearTarget(Background);
    State_SetTexture(&orig->Pieces[0]);
    // Mode 0 copies the source, so a pixel that passes the test shows its full colour even at
    // alpha 17, and a dropped one leaves Background.
    const BackendDrawState state = DrawState(0);
    State_Apply(DrawFlag2D | DrawFlagTrans | DrawFlagIntegerPosition | DrawFlagAlphaTestFormat, &state);
    DrawQuad(0, 0, 16, 4);
    const std::vector<uint32_t> row = ReadTarget(0, 1, 16, 1);
    ASSERT_EQ(row.size(), 16u);
    // Columns 0 to 7 hold alpha 15 and 16 and must vanish; 17 is the first alpha that passes.
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(Rgb(row[x]), x < 8 ? Background : 0xE0C0A0u) << "column " << x;
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

// Alpha 0 with a visible colour: the red shows only if the alpha is ignored.
uint32_t TransparentRed(int, int) { return 0x00FF0000; }

TEST_F(D3D11Draw, TextureAlphaIsIgnoredWithoutTransparency) {
    TestOrig *orig = MakeOrig(8, 8, 9);
    ASSERT_NE(orig, nullptr);
    BaseImage image = MakeImage(8, 8, TransparentRed);
    ASSERT_EQ(Upload(orig, image), 0);
    BackendD3D11_ClearTarget(Background);
    State_SetTexture(&orig->Pieces[0]);
    // Both quads use the same alpha blending and the same texture, so only the flags can make the
    // difference between solid red and nothing.
    const BackendDrawState state = DrawState(1);
    State_Apply(DrawFlag2D | DrawFlagIntegerPosition, &state);   // no transparency: alpha unused
    DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
    State_Apply(DrawFlag2D | DrawFlagTrans | DrawFlagIntegerPosition | DrawFlagAlphaChannel, &state);
    DrawQuad(8, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(ReadPixel(4, 4)), 0xFF0000u);
    EXPECT_EQ(Rgb(ReadPixel(12, 4)), Background);
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

uint32_t White(int, int) { return 0xFFFFFFFF; }
// Column x holds red x, so across 256 columns the wipe meets each blend value once, and the column
// number is the blend value.
uint32_t RedRamp(int x, int) { return 0xFF000000u | uint32_t(x) << 16; }

// Queues one quad with a graph and a blend graph. The texture coordinates are given twice, the
// same for both, so the two images line up pixel for pixel. A failed assertion leaves only this
// helper, not the calling test.
void DrawBlendQuad(float x, float y, float width, float height) {
    Vertex2DBlend *v = static_cast<Vertex2DBlend *>(Batch_Reserve(2, 6));
    ASSERT_NE(v, nullptr);
    const uint32_t color = PackVertexColor(255, 255, 255, 255);
    const Vertex2DBlend corners[4] = {{x, y, 0.2f, 1.0f, color, 0, 0, 0, 0, 0},
                                      {x + width, y, 0.2f, 1.0f, color, 0, 1, 0, 1, 0},
                                      {x, y + height, 0.2f, 1.0f, color, 0, 0, 1, 0, 1},
                                      {x + width, y + height, 0.2f, 1.0f, color, 0, 1, 1, 1, 1}};
    // Two triangles that share the diagonal from corner 1 to corner 2.
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; i++) v[i] = corners[order[i]];
}

TEST_F(D3D11Draw, WipeFollowsBorderParameterAndRange) {
    TestOrig *graph = MakeOrig(256, 4, 9);
    TestOrig *blend = MakeOrig(256, 4, 9);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(blend, nullptr);
    BaseImage white = MakeImage(256, 4, White), ramp = MakeImage(256, 4, RedRamp);
    ASSERT_EQ(Upload(graph, white), 0);
    ASSERT_EQ(Upload(blend, ramp), 0);
    const BackendDrawState state = DrawState(0);
    struct {
        // These cover a soft edge, a very wide one, the hard edge of range 1, a border at 0 where
        // everything shows, and 255 where nothing is drawn.
        int Param, Range;
    } cases[] = {{100, 64}, {30, 200}, {100, 1}, {0, 0}, {255, 64}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.Param << " range " << c.Range);
        BackendD3D11_ClearTarget(0);
        State_SetTexture(&graph->Pieces[0]);
        State_SetBlendTexture(&blend->Pieces[0], 256, 4);
        State_SetBlendTextureParam(1, c.Param, c.Range);
        State_Apply(DrawFlag2D | DrawFlagIntegerPosition, &state);
        BackendD3D11_ResetDrawCallCount();
        DrawBlendQuad(0, 0, 256, 4);
        const std::vector<uint32_t> row = ReadTarget(0, 2, 256, 1);
        ASSERT_EQ(row.size(), 256u);
        // Counted after the read, since the quad waits in the open batch until the read makes it
        // draw.
        EXPECT_EQ(BackendD3D11_DrawCallCount(), c.Param == 255 ? 0 : 1);
        // Integer arithmetic throughout. For param 100 and range 64: 65536 / 65 = 1008, plus 256
        // is 1264, times 100 / 256 gives 493.
        const int l = c.Param * (65536 / (c.Range + 1) + 256) / 256;
        for (int i = 0; i < 256; i += 3) {
            int expected;
            if (c.Param == 255)
                expected = 0;
            else if (c.Range <= 1)
                expected = i >= c.Param ? 255 : 0;
            else {
                // With that 493, blend value 60 gives 236 - 493 + 256 = -1, clamped to 0; 99 gives
                // 152; 126 gives 259, clamped to 255. The edge is thus about range + 1 values wide
                // and ends near 126.
                expected = i * 256 / (c.Range + 1) - l + 256;
                expected = expected < 0 ? 0 : expected > 255 ? 255 : expected;
            }
            // The graph is white on a black target, so the blue channel alone shows how strongly
            // each column came through.
            EXPECT_NEAR(static_cast<int>(row[i] & 0xFF), expected, 3) << "blend value " << i;
        }
    }
    State_SetBlendTexture(nullptr, 0, 0);
    State_SetTexture(nullptr);
    FreeOrig(graph);
    FreeOrig(blend);
    ReleaseBaseImage(&white);
    ReleaseBaseImage(&ramp);
}

TEST_F(D3D11Draw, MultisampledRenderTargetIsDrawnIntoAndSampled) {
    TestOrig *target = MakeOrig(32, 32, 35, 1, 0, 0, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Records[0].SampleCount, 4);
    // Drawing goes to a separate multisampled texture, so its content has to reach the ordinary
    // texture before the graph can be sampled.
    EXPECT_NE(target->Records[0].MultiSampleTexture, nullptr);
    EXPECT_EQ(target->Records[0].RenderTargetViewCount, 1);
    ASSERT_EQ(BackendD3D11_SetRenderTarget(0, &target->Orig), 0);
    BackendD3D11_ClearTarget(0x00FF00);
    const BackendDrawState state = DrawState(0);
    State_Apply(DrawFlag2D, &state);
    DrawBox(8, 8, 16, 16, 0xFF0000FF);
    EXPECT_EQ(Rgb(ReadPixel(16, 16)), 0x0000FFu);   // read from the target itself
    // Direct3D 11 does not let a texture be drawn into and sampled at once, so the target is given
    // up before it is set as a texture.
    ASSERT_EQ(BackendD3D11_SetRenderTarget(0, nullptr), 0);
    BackendD3D11_ClearTarget(0);
    State_SetTexture(&target->Pieces[0]);
    DrawQuad(100, 100, 32, 32);
    // The quad is placed at 100, 100, so this is target pixel 2, 2, outside the box and still the
    // clear colour; 116, 116 is pixel 16, 16 inside it.
    EXPECT_EQ(Rgb(ReadPixel(102, 102)), 0x00FF00u);
    EXPECT_EQ(Rgb(ReadPixel(116, 116)), 0x0000FFu);
    State_SetTexture(nullptr);
    FreeOrig(target);
}

// Shared by the test and the loader thread. It lives on the test's stack and points to objects the
// test owns, so the test has to wait for Done. Result starts at -2, which means the routine never
// finished; it then becomes 0 or -1.
struct LoaderWork {
    TestOrig *Orig;
    BaseImage *Image;
    volatile int Done;
    int Result;
};

TEST_F(D3D11Draw, LoaderThreadsCreateAndFillTexturesThroughTheMainThread) {
    BaseImage image = MakeImage(40, 30, Checker);
    // NewOrig is used instead of MakeOrig because the textures are to be created by the loader
    // thread.
    TestOrig *orig = NewOrig(40, 30, 9, 2);
    LoaderWork work = {orig, &image, 0, -2};
    AsyncLoadRequest *request = AllocAsyncLoadRequest(sizeof(LoaderWork *));
    ASSERT_NE(request, nullptr);
    LoaderWork *pointer = &work;
    // The request carries raw bytes and the routine captures nothing, so the address of the work
    // is copied in here and copied out again on the loader thread.
    memcpy(request->Data, &pointer, sizeof(pointer));
    request->Routine = [](AsyncLoadRequest *r) {
        LoaderWork *w;
        memcpy(&w, r->Data, sizeof(w));
        // The chain stops at the first failure: running on the wrong thread or failing to create
        // the textures skips the transfer and gives -1.
        w->Result = IsAsyncLoadThread() && BackendD3D11_CreateOrigTextures(&w->Orig->Orig, 1) == 0 &&
                            BackendD3D11_TransferImage(&w->Orig->Orig, &w->Orig->Pieces[0], 0, 0, w->Image, nullptr, 0, 0,
                                                       40, 30, 0, 0, 1) == 0
                        ? 0
                        : -1;
        // Set after Result, because the test reads Result once it sees Done.
        w->Done = 1;
    };
    ASSERT_EQ(AddAsyncLoadRequest(request), 0);
    // The main thread must keep pumping here, since the loader's device work is carried out
    // through it; simply blocking would leave both waiting.
    ASSERT_TRUE(PumpUntil([&] { return work.Done != 0; }, 20000));
    EXPECT_EQ(work.Result, 0);
    if (work.Result != 0) orig->Pieces.clear();   // nothing to release
    ASSERT_EQ(work.Result, 0);
    State_SetTexture(&orig->Pieces[0]);
    DrawQuad(0, 0, 40, 30);
    const std::vector<uint32_t> pixels = ReadTarget(0, 0, 40, 30);
    ASSERT_EQ(pixels.size(), 1200u);
    int wrong = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            if (Rgb(pixels[y * 40 + x]) != Rgb(Checker(x, y))) wrong++;
    EXPECT_EQ(wrong, 0);
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

} // namespace
