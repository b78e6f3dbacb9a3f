// The primitives through the public calls on Direct3D 11: each form drawn on the back screen and
// into a render target, with and without a draw area, compared pixel by pixel with the coverage
// the test computes (pixel centres inside the form: exact for axis-aligned forms, and for the
// others wherever the centre lies clear of the edge); alpha colours under blend modes, the blend
// parameter and the bright colour; DrawGeometry's colours and texture coordinates of plain,
// derived and split graphs; what the batch makes of many primitives; bad arguments.
#include "d3d11testing.h"

#include <math.h>

#include <functional>

using namespace Morva;
using namespace MorvaTest;

namespace {

// Draws through the public calls, reads the target back and compares it with a model worked out on
// the CPU. For shapes, Forms pairs each call with an Inside predicate, CheckForms runs the whole
// list, and Settled leaves out pixels too close to an edge to judge. Colours are checked against
// Mix and AddClamped, textures against Pattern. The library starts once for the suite, so draw
// state outlives a test: SetUp and TearDown put back the target, blend mode and bright colour, and
// whatever else a test changes it must reset itself.
class D3D11Primitive : public ::testing::Test {
  public:
    // A successful start is not enough: if the library came up on another back end, the tests are
    // skipped instead of judging that one.
    static void SetUpTestSuite() { Started = StartBackend(320, 240) && GetGraphicsBackend() == 2; }
    static void TearDownTestSuite() { EndBackend(); }

  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown still
        // runs.
        if (!Started) GTEST_SKIP() << "the library did not start on Direct3D 11";
        ScreenSetTarget(ScreenBackHandle);
        BackendD3D11_LimitTextureSlots(TextureSlotCount);
        DrawState_SetBlend(0, 255);
        DrawState_SetBright(255, 255, 255);
        // Has to come last: the clear is an ordinary filled box, drawn into the current target
        // under the current blend mode and bright colour.
        Clear();
    }
    void TearDown() override {
        ScreenSetTarget(ScreenBackHandle);
        DrawState_SetBlend(0, 255);
        DrawState_SetBright(255, 255, 255);
    }
    // The size repeats the 320 x 240 given to StartBackend, and the two have to change together.
    static void Clear(uint32_t rgb = 0) { PrimitiveBox(0, 0, 320, 240, rgb, 1); }
    static bool Started;
};
bool D3D11Primitive::Started;

// ---- Coverage -----------------------------------------------------------------------------------------------
// Whether a point (in pixel-edge coordinates) lies in the form.
typedef std::function<bool(float x, float y)> Inside;

struct Segment {
    float X1, Y1, X2, Y2;
};

// The distance from a point to a segment, and where along it (0..1 inside) the nearest point lies.
float SegmentDistance(const Segment &s, float x, float y, float *along = nullptr) {
    const float dx = s.X2 - s.X1, dy = s.Y2 - s.Y1, length2 = dx * dx + dy * dy;
    // The projection of the point onto the segment. A segment of no length would divide by zero,
    // so it takes t = 0 and the distance to its first point.
    float t = length2 > 0 ? ((x - s.X1) * dx + (y - s.Y1) * dy) / length2 : 0.0f;
    // Stored before the clamp, so a value below 0 or above 1 tells that the point lies past an
    // end.
    if (along != nullptr) *along = t;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float ex = s.X1 + t * dx - x, ey = s.Y1 + t * dy - y;
    return sqrtf(ex * ex + ey * ey);
}

// A line as DrawLineF draws it: from centre to centre of its end pixels, ends squared off half
// the width beyond.
Inside LineCover(float x1, float y1, float x2, float y2, float width) {
    return [=](float x, float y) {
        // Half a pixel is added because the call names pixels, while the cover works in edge
        // coordinates.
        const float ax = x1 + 0.5f, ay = y1 + 0.5f, dx = x2 - x1, dy = y2 - y1, length = sqrtf(dx * dx + dy * dy);
        // A line of no length has no direction, so it is taken as horizontal.
        const float ux = length > 0 ? dx / length : 1.0f, uy = length > 0 ? dy / length : 0.0f;
        const float along = (x - ax) * ux + (y - ay) * uy, across = -(x - ax) * uy + (y - ay) * ux;
        // For the line from 5 to 40 at y = 20 with width 1, along runs from -0.5 to 35.5, counted
        // from 5.5. That is x from 5 up to 41, so both end pixels belong to the line: 36 in all.
        return along >= -width / 2 && along < length + width / 2 && across >= -width / 2 && across < width / 2;
    };
}

Inside BoxCover(float x1, float y1, float x2, float y2) {
    // Left and top count as inside, right and bottom do not, so boxes that touch never share a
    // pixel. A box from 2.5 to 10.5 takes in the centre 2.5 but not 10.5: pixels 2 to 9.
    return [=](float x, float y) { return x >= x1 && x < x2 && y >= y1 && y < y2; };
}

Inside EllipseCover(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    };
}

Inside RoundBoxCover(float x1, float y1, float x2, float y2, float r) {
    return [=](float x, float y) {
        if (x < x1 || x >= x2 || y < y1 || y >= y2) return false;
        // Finds the nearest point of the rectangle inset by the radius; the point is inside if it
        // is at most r away. In the box 4, 6 to 60, 50 with radius 10, the corner pixel's centre
        // (4.5, 6.5) is nearest to (14, 16). Its squared distance of 180.5 is over 100, so it is
        // outside.
        const float cx = x < x1 + r ? x1 + r : x > x2 - r ? x2 - r : x, cy = y < y1 + r ? y1 + r : y > y2 - r ? y2 - r : y;
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

// Even-odd crossings: inside a simple polygon of any shape.
Inside PolygonCover(std::vector<float> points) {
    // The corners are captured by value, since the predicate is called long after the argument is
    // gone.
    return [=](float x, float y) {
        bool in = false;
        const size_t n = points.size() / 2;
        // j trails i and starts at the last corner, which brings in the closing edge.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
            // The unequal comparison counts a corner shared by two edges only once. It also skips
            // horizontal edges, so yj - yi is not zero when the division is reached.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}

// The outline of a closed polygon, the width centred on its edges.
Inside StrokeCover(std::vector<float> points, float width) {
    return [=](float x, float y) {
        const size_t n = points.size() / 2;
        // Measuring the distance to each edge gives round corners, where the library draws mitred
        // ones. This is why outlined forms also use NearCorners.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (SegmentDistance({points[2 * j], points[2 * j + 1], points[2 * i], points[2 * i + 1]}, x, y) <= width / 2) return true;
        return false;
    };
}

Inside Without(Inside outer, Inside hole) {
    // Describes outlines that grow inwards: the outer form less the hole that the line width
    // leaves.
    return [=](float x, float y) { return outer(x, y) && !hole(x, y); };
}

// Points near any of the corners (mitred corners are left out of outline comparisons).
Inside NearCorners(std::vector<float> points, float radius) {
    return [=](float x, float y) {
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            if (hypotf(x - points[i], y - points[i + 1]) < radius) return true;
        return false;
    };
}

// ---- The forms ------------------------------------------------------------------------------------------------
struct FormCase {
    const char *Name;
    // Gives back the result of the drawing call, which CheckForms requires to be 0.
    std::function<int(uint32_t color)> Draw;
    Inside Cover;
    bool Exact;             // every pixel; else the pixels whose centre lies clear of the edge
    Inside Ignore;          // pixels left out besides (null: none)
};

// Nine corners here and ten in Star. The calls in Forms pass these counts as plain numbers, so
// adding a corner means changing them too.
const std::vector<float> Concave = {6, 6, 58, 6, 58, 20, 24, 20, 30, 34, 58, 34, 58, 58, 6, 58, 14, 32};
const std::vector<float> Star = {32, 2, 39, 22, 60, 22, 43, 35, 50, 58, 32, 44, 14, 58, 21, 35, 4, 22, 25, 22};
const std::vector<float> Slanted = {5, 5, 60, 20, 20, 58};

std::vector<FormCase> Forms() {
    // Outlines of boxes and ellipses lie inside the given size: width 2 on the box 3, 4 to 40, 30
    // leaves the hole 5, 6 to 38, 28. Outlines of triangles and polygons are centred on their
    // edges instead. Where a round box's outline is wider than its radius, the hole has square
    // corners.
    return {
        {"point", [](uint32_t c) { return DrawPointF(10, 12, c); }, BoxCover(10, 12, 11, 13), true, nullptr},
        {"point at a fraction", [](uint32_t c) { return DrawPointF(20.5f, 7.5f, c); }, BoxCover(20.5f, 7.5f, 21.5f, 8.5f), true, nullptr},
        {"horizontal line", [](uint32_t c) { return DrawLineF(5, 20, 40, 20, c, 1); }, LineCover(5, 20, 40, 20, 1), true, nullptr},
        {"line drawn leftwards", [](uint32_t c) { return DrawLineF(40, 22, 5, 22, c, 1); }, LineCover(5, 22, 40, 22, 1), true, nullptr},
        {"vertical line", [](uint32_t c) { return DrawLineF(30, 3, 30, 50, c, 1); }, LineCover(30, 3, 30, 50, 1), true, nullptr},
        {"wide line", [](uint32_t c) { return DrawLineF(5, 30, 40, 30, c, 3); }, LineCover(5, 30, 40, 30, 3), true, nullptr},
        {"line of no length", [](uint32_t c) { return DrawLineF(9, 9, 9, 9, c, 1); }, BoxCover(9, 9, 10, 10), true, nullptr},
        {"filled box", [](uint32_t c) { return DrawBoxF(3, 4, 20, 15, c, 1, 0); }, BoxCover(3, 4, 20, 15), true, nullptr},
        {"box of swapped corners", [](uint32_t c) { return DrawBoxF(20, 15, 3, 4, c, 1, 0); }, BoxCover(3, 4, 20, 15), true, nullptr},
        {"box at fractions", [](uint32_t c) { return DrawBoxF(2.5f, 3.25f, 10.5f, 9.75f, c, 1, 0); }, BoxCover(2.5f, 3.25f, 10.5f, 9.75f), true, nullptr},
        {"outlined box", [](uint32_t c) { return DrawBoxF(3, 4, 40, 30, c, 0, 2); }, Without(BoxCover(3, 4, 40, 30), BoxCover(5, 6, 38, 28)), true, nullptr},
        {"slanted line", [](uint32_t c) { return DrawLineF(5, 5, 50, 40, c, 1); }, LineCover(5, 5, 50, 40, 1), false, nullptr},
        {"wide slanted line", [](uint32_t c) { return DrawLineF(50, 6, 10, 55, c, 5); }, LineCover(50, 6, 10, 55, 5), false, nullptr},
        {"filled triangle", [](uint32_t c) { return DrawTriangleF(5, 5, 60, 20, 20, 58, c, 1, 0); }, PolygonCover(Slanted), false, nullptr},
        {"outlined triangle", [](uint32_t c) { return DrawTriangleF(5, 5, 60, 20, 20, 58, c, 0, 2); }, StrokeCover(Slanted, 2), false,
         NearCorners(Slanted, 4)},
        {"filled ellipse", [](uint32_t c) { return DrawEllipseF(32, 32, 28, 16, c, 1, 0); }, EllipseCover(32, 32, 28, 16), false, nullptr},
        {"outlined ellipse", [](uint32_t c) { return DrawEllipseF(32, 32, 28, 16, c, 0, 3); },
         Without(EllipseCover(32, 32, 28, 16), EllipseCover(32, 32, 25, 13)), false, nullptr},
        {"small circle", [](uint32_t c) { return DrawEllipseF(10.5f, 10.5f, 3, 3, c, 1, 0); }, EllipseCover(10.5f, 10.5f, 3, 3), false, nullptr},
        {"filled round box", [](uint32_t c) { return DrawRoundBoxF(4, 6, 60, 50, 10, c, 1, 0); }, RoundBoxCover(4, 6, 60, 50, 10), false, nullptr},
        {"outlined round box", [](uint32_t c) { return DrawRoundBoxF(4, 6, 60, 50, 10, c, 0, 3); },
         Without(RoundBoxCover(4, 6, 60, 50, 10), RoundBoxCover(7, 9, 57, 47, 7)), false, nullptr},
        {"round box outline wider than its radius", [](uint32_t c) { return DrawRoundBoxF(4, 6, 60, 50, 3, c, 0, 6); },
         Without(RoundBoxCover(4, 6, 60, 50, 3), BoxCover(10, 12, 54, 44)), false, nullptr},
        {"concave polygon", [](uint32_t c) { return DrawPolygonF(Concave.data(), 9, c, 1, 0); }, PolygonCover(Concave), false, nullptr},
        {"star", [](uint32_t c) { return DrawPolygonF(Star.data(), 10, c, 1, 0); }, PolygonCover(Star), false, nullptr},
        {"outlined concave polygon", [](uint32_t c) { return DrawPolygonF(Concave.data(), 9, c, 0, 2); }, StrokeCover(Concave, 2), false,
         NearCorners(Concave, 4)},
        {"geometry fan", [](uint32_t c) {
             // The sixth vertex repeats the first and no index names it, so it must not show in
             // the picture.
             const GeometryVertex v[6] = {{10, 10, c, 0, 0}, {50, 12, c, 0, 0}, {58, 40, c, 0, 0},
                                          {30, 60, c, 0, 0}, {6, 44, c, 0, 0}, {10, 10, c, 0, 0}};
             // Three triangles sharing vertex 0, which together fill the five-cornered polygon
             // given as the cover.
             const int indices[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
             return DrawGeometry(v, 6, indices, 9, -1);
         },
         PolygonCover({10, 10, 50, 12, 58, 40, 30, 60, 6, 44}), false, nullptr},
    };
}

// Whether a pixel of the form is settled: exact forms everywhere, the others where the coverage
// is the same a little way off the centre in every direction.
bool Settled(const FormCase &form, float x, float y) {
    // An empty std::function tests as false, so forms without an Ignore go on to the next check.
    if (form.Ignore && form.Ignore(x, y)) return false;
    if (form.Exact) return true;
    const bool in = form.Cover(x, y);
    // Looks in eight directions, 45 degrees apart. The reach of 0.75 is a little more than the
    // 0.707 from a pixel's centre to its corner, so pixels that an edge cuts through mostly drop
    // out, and rounding in the rasteriser does not matter.
    for (int k = 0; k < 8; k++) {
        const float a = static_cast<float>(k) * 0.785398f;
        if (form.Cover(x + 0.75f * cosf(a), y + 0.75f * sinf(a)) != in) return false;
    }
    return true;
}

constexpr int Area = 64;   // the forms lie in the top-left 64 x 64 pixels

// Draws every form in the target (clear black) with or without a draw area and counts the pixels
// that differ from the coverage (cut to the draw area).
void CheckForms(int target, bool clipped) {
    // The top byte is 0, which the primitives take as opaque, so a covered pixel must hold exactly
    // this colour.
    const uint32_t color = 0xC0A060;
    // The same rectangle as in the SetClipRect call below; the two must be changed together.
    const float clipLeft = 15, clipTop = 11, clipRight = 47, clipBottom = 41;
    for (const FormCase &form : Forms()) {
        SCOPED_TRACE(form.Name);
        ASSERT_EQ(ScreenSetTarget(target), 0);
        // Cleared before the draw area is set, or the clear itself would be cut and leave parts of
        // the last form outside it.
        PrimitiveBox(0, 0, Area, Area, 0, 1);
        if (clipped) DrawState_SetClipRect(15, 11, 47, 41);
        ASSERT_EQ(form.Draw(color), 0);
        // Reset before the next round, whose clear has to reach the whole area.
        DrawState_ResetClipRect();
        const std::vector<uint32_t> pixels = ReadTarget(0, 0, Area, Area);
        ASSERT_EQ(pixels.size(), size_t(Area * Area));
        int wrong = 0, checked = 0, drawn = 0;
        std::string first;
        for (int y = 0; y < Area; y++)
            for (int x = 0; x < Area; x++) {
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                // The right and bottom edges are outside: with 15, 11, 47, 41, columns 15 to 46
                // and rows 11 to 40 may be drawn.
                const bool clip = cx < clipLeft || cx >= clipRight || cy < clipTop || cy >= clipBottom;
                const uint32_t got = pixels[y * Area + x] & 0xFFFFFF;
                if (got != 0) drawn++;
                // Outside the draw area every pixel has to stay black, however close to the form's
                // edge, so Settled is not asked.
                if (clipped && clip) {
                    checked++;
                    if (got != 0) wrong++;
                    continue;
                }
                if (!Settled(form, cx, cy)) continue;
                checked++;
                const uint32_t want = form.Cover(cx, cy) ? color : 0;
                if (got != want) {
                    // Only the first mismatch is described, while the rest are just counted, which
                    // keeps the failure message short.
                    if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + Hex(got);
                }
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
        // More than 2048 of the 4096 pixels must have been compared. Otherwise a form whose pixels
        // were nearly all left out would pass without proving anything.
        EXPECT_GT(checked, Area * Area / 2);
        // A slanted line one pixel wide has no settled pixel inside it, so this is what proves
        // that it was drawn at all. With a draw area nothing may remain: the point at (10, 12)
        // lies left of column 15.
        if (!clipped) EXPECT_GT(drawn, 0);
    }
}

TEST_F(D3D11Primitive, FormsCoverTheirPixels) {
    CheckForms(ScreenBackHandle, false);
}

TEST_F(D3D11Primitive, FormsAreCutToTheDrawArea) {
    CheckForms(ScreenBackHandle, true);
}

TEST_F(D3D11Primitive, FormsDrawIntoRenderTargets) {
    // Larger than the 64 x 64 area in both directions, so every form fits.
    const int target = GraphCreateRenderTarget(96, 80, 0);
    ASSERT_GE(target, 0);
    CheckForms(target, false);
    CheckForms(target, true);
    // The target is switched away before the graph is deleted. A failed ASSERT in CheckForms only
    // leaves that function, so the clean-up here still runs.
    ScreenSetTarget(ScreenBackHandle);
    GraphDelete(target);
}

// ---- Colours --------------------------------------------------------------------------------------------------
struct ColorCase {
    const char *Name;
    int Mode, Param;
    int BrightR, BrightG, BrightB;
    // Color carries alpha in its top byte, while Background and Want are compared as plain RGB.
    uint32_t Color, Background, Want;
};

// src x a + dst x (1 - a) per channel (a of 255).
uint32_t Mix(uint32_t src, uint32_t dst, int a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int s = (src >> shift) & 255, d = (dst >> shift) & 255;
        // Adding 127 rounds to the nearest value. For 192 over 32 at alpha 128: (24576 + 4064 +
        // 127) / 255 = 112.
        out |= static_cast<uint32_t>((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

uint32_t AddClamped(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = static_cast<int>((a >> shift) & 255) + static_cast<int>((b >> shift) & 255);
        // Each channel stops at 255 by itself; without that, a sum such as 300 would carry into
        // the channel above.
        out |= static_cast<uint32_t>(v > 255 ? 255 : v) << shift;
    }
    return out;
}

TEST_F(D3D11Primitive, AlphaColoursBlendWithTheParameterAndTheBrightColour) {
    // An alpha byte of 0 means opaque, the same as 255. Under mode 1 the colour's alpha and the
    // parameter multiply: 0x80 with 128 gives 128 * 128 / 255 = 64. The bright colour scales each
    // channel, so 0xC08040 under 128, 255, 0 becomes 0x608000.
    const ColorCase cases[] = {
        {"opaque in mode 0", 0, 255, 255, 255, 255, 0x00C08040, 0x204060, 0xC08040},
        {"alpha 255 in mode 0", 0, 255, 255, 255, 255, 0xFFC08040, 0x204060, 0xC08040},
        {"alpha colour in mode 0", 0, 255, 255, 255, 255, 0x80C08040, 0x204060, Mix(0xC08040, 0x204060, 0x80)},
        {"alpha colour, mode 0 ignores the parameter", 0, 100, 255, 255, 255, 0x80C08040, 0x204060, Mix(0xC08040, 0x204060, 0x80)},
        {"opaque colour with the parameter", 1, 128, 255, 255, 255, 0x00C08040, 0x204060, Mix(0xC08040, 0x204060, 128)},
        {"alpha colour times the parameter", 1, 128, 255, 255, 255, 0x80C08040, 0x204060, Mix(0xC08040, 0x204060, 0x80 * 128 / 255)},
        {"bright colour", 1, 255, 128, 255, 0, 0x00C08040, 0x204060, 0x608000},
        {"additive alpha", 2, 255, 255, 255, 255, 0x80C08040, 0x204060, AddClamped(0x204060, Mix(0xC08040, 0, 0x80))},
        {"alpha 1 of GetColorAlpha is all but clear", 1, 255, 255, 255, 255, GetColorAlpha(255, 255, 255, 0), 0x204060, 0x204060},
    };
    for (const ColorCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Back to neutral first, or the background box would be blended and tinted with the
        // settings of the case before.
        DrawState_SetBlend(0, 255);
        DrawState_SetBright(255, 255, 255);
        PrimitiveBox(0, 0, 40, 40, c.Background, 1);
        DrawState_SetBlend(c.Mode, c.Param);
        DrawState_SetBright(c.BrightR, c.BrightG, c.BrightB);
        // A filled form and a general-call quad of per-vertex colours all alike.
        ASSERT_EQ(DrawBoxF(4, 4, 16, 16, c.Color, 1, 0), 0);
        // The quad lies right of the box, at x from 20 to 32, so the two forms are read at
        // separate pixels, (10, 10) and (26, 10).
        const GeometryVertex v[4] = {{20, 4, c.Color, 0, 0}, {32, 4, c.Color, 0, 0}, {32, 16, c.Color, 0, 0}, {20, 16, c.Color, 0, 0}};
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(DrawGeometry(v, 4, quad, 6, -1), 0);
        // A difference of 2 is allowed, since the device may round its blending differently from
        // Mix.
        EXPECT_TRUE(Near(ReadPixel(10, 10) & 0xFFFFFF, c.Want, 2)) << Hex(ReadPixel(10, 10)) << " want " << Hex(c.Want);
        EXPECT_TRUE(Near(ReadPixel(26, 10) & 0xFFFFFF, c.Want, 2)) << Hex(ReadPixel(26, 10)) << " want " << Hex(c.Want);
        // A pixel outside both forms must still show the background.
        EXPECT_EQ(ReadPixel(2, 2) & 0xFFFFFF, c.Background);
    }
    // Channels out of range are clamped: 300 becomes 255 and -5 becomes 0.
    EXPECT_EQ(GetColorAlpha(300, -5, 0x12, 0x80), 0x80FF0012u);
    // Alpha 0 is raised to 1, because a colour with a zero top byte would be drawn opaque.
    EXPECT_EQ(GetColorAlpha(1, 2, 3, 0), 0x01010203u);
}

// An outline blends once everywhere: its parts do not overlap.
TEST_F(D3D11Primitive, AlphaOutlinesBlendEachPixelOnce) {
    // One blend of half-transparent white over black gives 128 per channel. A second would give
    // about 192, far beyond the allowed 2, so any overlap shows.
    const uint32_t once = Mix(0xFFFFFF, 0, 0x80);
    // The last entry is a filled concave polygon: the triangles it is split into must not overlap
    // either.
    const std::function<int()> draws[] = {
        [] { return DrawBoxF(4, 4, 40, 40, 0x80FFFFFF, 0, 3); },
        [] { return DrawEllipseF(22, 22, 18, 14, 0x80FFFFFF, 0, 4); },
        [] { return DrawRoundBoxF(4, 4, 40, 40, 8, 0x80FFFFFF, 0, 3); },
        [] { return DrawTriangleF(4, 4, 40, 10, 12, 40, 0x80FFFFFF, 0, 3); },
        [] { return DrawPolygonF(Concave.data(), 9, 0x80FFFFFF, 1, 0); },
    };
    for (const auto &draw : draws) {
        PrimitiveBox(0, 0, Area, Area, 0, 1);
        ASSERT_EQ(draw(), 0);
        const std::vector<uint32_t> pixels = ReadTarget(0, 0, Area, Area);
        int drawn = 0, twice = 0;
        for (uint32_t p : pixels) {
            // Black pixels were not touched; all others must have been blended exactly once.
            if ((p & 0xFFFFFF) == 0) continue;
            drawn++;
            if (!Near(p & 0xFFFFFF, once, 2)) twice++;
        }
        // Guards against a call that reports success but draws next to nothing, which would leave
        // no pixel to fail.
        EXPECT_GT(drawn, 100);
        EXPECT_EQ(twice, 0);
    }
}

// Per-vertex colours are interpolated across a triangle (a gradient).
TEST_F(D3D11Primitive, GeometryColoursAreInterpolated) {
    const GeometryVertex v[4] = {{0, 0, 0xFF0000, 0, 0}, {64, 0, 0x0000FF, 0, 0}, {64, 8, 0x0000FF, 0, 0}, {0, 8, 0xFF0000, 0, 0}};
    // The temporary vector lives until the end of the whole statement, so the index pointer stays
    // valid during the call.
    ASSERT_EQ(DrawGeometry(v, 4, std::vector<int>{0, 1, 2, 0, 2, 3}.data(), 6, -1), 0);
    for (int x = 0; x < 64; x += 7) {
        // Colours are sampled at pixel centres: at x = 0, t is 0.5 / 64, which gives red 253 and
        // blue 2, not pure red.
        const float t = (static_cast<float>(x) + 0.5f) / 64.0f;
        const uint32_t want = static_cast<uint32_t>(lroundf(255 * (1 - t))) << 16 | static_cast<uint32_t>(lroundf(255 * t));
        EXPECT_TRUE(Near(ReadPixel(x, 4) & 0xFFFFFF, want, 3)) << x << ": " << Hex(ReadPixel(x, 4)) << " want " << Hex(want);
    }
}

// ---- Texture coordinates ---------------------------------------------------------------------------------------
uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | uint32_t((x ^ y) * 3); }

int GraphOf(int width, int height, uint32_t (*pixel)(int, int)) {
    BaseImage image = MakeImage(width, height, pixel);
    const int graph = GraphFromBaseImage(&image);
    // Only the handle goes back to the caller, who has to delete the graph.
    ReleaseBaseImage(&image);
    return graph;
}

// A quad of U, V 0..1 (or mirrored) the graph's size at (x, y), through indices or without.
int DrawGraphQuad(float x, float y, float width, float height, int graph, bool mirrored, bool indexed) {
    // Mirroring swaps U between the left and right corners and leaves the positions alone, so the
    // order of the corners on the screen turns the same way.
    const float u0 = mirrored ? 1.0f : 0.0f, u1 = 1.0f - u0;
    // White leaves the texture's colours unchanged, so pixels can be compared with the pattern
    // directly.
    const uint32_t w = 0xFFFFFF;
    const GeometryVertex corner[4] = {{x, y, w, u0, 0}, {x + width, y, w, u1, 0}, {x + width, y + height, w, u1, 1}, {x, y + height, w, u0, 1}};
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    if (indexed) return DrawGeometry(corner, 4, quad, 6, graph);
    // Without indices every three vertices make a triangle, so the two corners on the diagonal are
    // listed twice.
    const GeometryVertex list[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
    return DrawGeometry(list, 6, nullptr, 0, graph);
}

// Expects the area at (x, y) to show the pattern from (sourceX, sourceY), mirrored or not.
int PatternMismatches(int x, int y, int width, int height, int sourceX, int sourceY, bool mirrored) {
    const std::vector<uint32_t> pixels = ReadTarget(x, y, width, height);
    // A failed read gives -1, which cannot pass for the 0 mismatches the callers expect.
    if (pixels.size() != size_t(width * height)) return -1;
    int wrong = 0;
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++) {
            // Mirrored, the leftmost column shows the last source column: for the derived graph, 8
            // + 20 - 1 = 27.
            const int sx = sourceX + (mirrored ? width - 1 - col : col);
            // The pattern's steps of 5 in red and 7 in green are small beside the tolerance of 8.
            // The XOR in blue makes larger jumps, such as from 0 to 21 between x = 3 and 4 at y =
            // 3, which bring out a shift by one pixel.
            if (!Near(pixels[row * width + col] & 0xFFFFFF, Pattern(sx, sourceY + row) & 0xFFFFFF, 8)) wrong++;
        }
    return wrong;
}

TEST_F(D3D11Primitive, GeometryMapsTheGraphsCoordinates) {
    const int graph = GraphOf(40, 30, Pattern);
    ASSERT_GE(graph, 0);
    // U and V from 0 to 1 must span only this 20 x 16 part, starting at (8, 6) of the parent.
    const int derived = GraphDeriveRegion(8, 6, 20, 16, graph);
    ASSERT_GE(derived, 0);
    // A graph split into pieces of 16 x 16 (three across, two down).
    SetMaxTextureSize(16);
    const int split = GraphOf(40, 30, Pattern);
    // Put back right after the graph is made, since the setting is global and would affect graphs
    // made later.
    SetMaxTextureSize(0);
    ASSERT_GE(split, 0);
    // Makes sure the graph really was split; otherwise the split rows would only repeat the whole
    // graph's test.
    ASSERT_GT(GraphRecordOf(split)->DrawInfoNum, 1);
    struct {
        const char *Name;
        int Graph, Width, Height, SourceX, SourceY;
    } graphs[] = {{"whole", graph, 40, 30, 0, 0}, {"derived", derived, 20, 16, 8, 6}, {"split", split, 40, 30, 0, 0}};
    for (const auto &g : graphs)
        for (const bool mirrored : {false, true})
            for (const bool indexed : {false, true}) {
                SCOPED_TRACE(std::string(g.Name) + (mirrored ? " mirrored" : "") + (indexed ? " indexed" : ""));
                Clear();
                ASSERT_EQ(DrawGraphQuad(10, 20, static_cast<float>(g.Width), static_cast<float>(g.Height), g.Graph, mirrored, indexed), 0);
                EXPECT_EQ(PatternMismatches(10, 20, g.Width, g.Height, g.SourceX, g.SourceY, mirrored), 0);
                // The pixels just left and right of the quad must stay black, so a quad one pixel
                // too wide or shifted is noticed.
                EXPECT_EQ(ReadPixel(9, 20) & 0xFFFFFF, 0u);
                EXPECT_EQ(ReadPixel(10 + g.Width, 20) & 0xFFFFFF, 0u);
            }
    // Cut to the draw area, the texture coordinates move along.
    Clear();
    // The quad starts at (10, 20), so the first visible pixel (30, 25) must show the pattern from
    // (20, 5). The cut runs across several pieces of the split graph.
    DrawState_SetClipRect(30, 25, 45, 40);
    ASSERT_EQ(DrawGraphQuad(10, 20, 40, 30, split, false, true), 0);
    DrawState_ResetClipRect();
    EXPECT_EQ(PatternMismatches(30, 25, 15, 15, 20, 5, false), 0);
    EXPECT_EQ(ReadPixel(29, 30) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadPixel(45, 30) & 0xFFFFFF, 0u);
    // The vertex colour tints the texture.
    Clear();
    // Half-transparent red: only the pattern's red survives, at half strength over black. At (4,
    // 4) it is 20 and comes out as 10.
    const GeometryVertex tinted[3] = {{0, 0, 0x80FF0000, 0, 0}, {40, 0, 0x80FF0000, 1, 0}, {0, 30, 0x80FF0000, 0, 1}};
    ASSERT_EQ(DrawGeometry(tinted, 3, nullptr, 0, graph), 0);
    EXPECT_TRUE(Near(ReadPixel(4, 4) & 0xFFFFFF, Mix(Pattern(4, 4) & 0xFF0000, 0, 0x80), 3)) << Hex(ReadPixel(4, 4));
    // The derived graph goes before the parent it was taken from.
    GraphDelete(split);
    GraphDelete(derived);
    GraphDelete(graph);
}

// ---- The batch --------------------------------------------------------------------------------------------------
TEST_F(D3D11Primitive, ManyPrimitivesShareADraw) {
    ScreenPresent();
    // The remainder keeps every form on the screen: the rightmost line ends at 299 + 20 = 319, the
    // last column.
    for (int i = 0; i < 1000; i++) ASSERT_EQ(DrawLineF(static_cast<float>(i % 300), 0, static_cast<float>(i % 300 + 20), 200, 0xFFFFFF, 1), 0);
    for (int i = 0; i < 1000; i++) {
        const float x = static_cast<float>(i % 300);
        ASSERT_EQ(DrawTriangleF(x, 10, x + 10, 20, x, 30, 0x80FF8040, 1, 0), 0);
    }
    // Sends out what the batch still holds, so that the last primitives are counted too. 9000 /
    // 1800 makes 5 draws at best; the limit of 8 leaves some room, for instance where opaque lines
    // give way to translucent triangles.
    Batch_Flush(-1, 0);
    // 2000 primitives of six and three vertices: 9000 vertices, 1800 to a reservation.
    EXPECT_LE(GetDrawCallCount(), 8);
}

// ---- Arguments ------------------------------------------------------------------------------------------------
TEST_F(D3D11Primitive, BadArgumentsFailAndNotDrawDrawsNothing) {
    const float points[6] = {0, 0, 10, 0, 0, 10};
    const GeometryVertex v[3] = {};
    // Three vertices have the indices 0 to 2, so 3 is the first one out of range.
    const int badIndex[3] = {0, 1, 3};
    // Each entry breaks one rule: a zero or negative width, a coordinate that is not a number, a
    // negative radius or count, a null array, an index past the end, or a graph handle that does
    // not exist.
    const std::function<int()> bad[] = {
        [] { return DrawLineF(0, 0, 10, 10, 0, 0); },
        [] { return DrawLineF(0, 0, NAN, 10, 0, 1); },
        [] { return DrawBoxF(0, 0, 10, 10, 0, 0, 0); },
        [] { return DrawEllipseF(5, 5, -1, 3, 0, 1, 0); },
        [] { return DrawRoundBoxF(0, 0, 10, 10, -2, 0, 1, 0); },
        [] { return DrawPolygonF(nullptr, 3, 0, 1, 0); },
        [&] { return DrawPolygonF(points, -1, 0, 1, 0); },
        [&] { return DrawPolygonF(points, 3, 0, 0, -1); },
        [] { return DrawGeometry(nullptr, 3, nullptr, 0, -1); },
        [&] { return DrawGeometry(v, 3, badIndex, 3, -1); },
        [&] { return DrawGeometry(v, 3, nullptr, 0, 123456); },
    };
    for (const auto &call : bad) EXPECT_EQ(call(), -1);
    // Filled forms take no line width.
    EXPECT_EQ(DrawBoxF(0, 0, 10, 10, 0xFFFFFF, 1, 0), 0);
    // With drawing switched off, valid calls must still report success, so callers can tell this
    // from the -1 of a bad argument.
    DrawState_SetNotDraw(1);
    EXPECT_EQ(DrawPolygonF(points, 3, 0xFFFFFF, 1, 0), 0);
    EXPECT_EQ(DrawLineF(0, 50, 40, 50, 0xFFFFFF, 1), 0);
    // SetUp does not reset this switch, so leaving it on would blank the tests that follow.
    DrawState_SetNotDraw(0);
    // The pixel lies on the line just requested, which would have turned it white.
    EXPECT_EQ(ReadPixel(20, 50) & 0xFFFFFF, 0u);
}

} // namespace
