// The transformed graph draws on a real device, pixel by pixel against a reference computed here:
// every target pixel's centre mapped back into the graph (exact for right angles, flips and
// axis-aligned forms; for other angles a centre may move a little, so that edges and texel
// borders can fall either side), for graphs in one texture, split into several, divided and
// derived, clipped, into render targets, with blending and the bright colour.
#include "windowtesting.h"

#include "graphtest.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>

using namespace Morva;
using namespace GraphTest;

namespace {

constexpr uint32_t Backdrop = 0xFF406080u;
constexpr int GraphWidth = 20, GraphHeight = 12;   // every kind of graph below has this size
constexpr double Pi = 3.14159265358979323846;
constexpr double AngleSlack = 1.0 / 16;   // how far a pixel centre may move for arbitrary angles (target pixels)

// Where a target point lies in the graph: false when it shows no pixel of it.
using Inverse = std::function<bool(double x, double y, double *gx, double *gy)>;

// A map from the graph to the target by the images of its corners (0, 0), (w, 0) and (0, h).
Inverse AffineThrough(double x0, double y0, double x1, double y1, double x3, double y3, double w = GraphWidth,
                      double h = GraphHeight) {
    const double a = (x1 - x0) / w, c = (y1 - y0) / w, b = (x3 - x0) / h, d = (y3 - y0) / h;
    const double det = a * d - b * c;
    return [=](double x, double y, double *gx, double *gy) {
        const double dx = x - x0, dy = y - y0;
        *gx = (d * dx - b * dy) / det;
        *gy = (-c * dx + a * dy) / det;
        return *gx >= 0 && *gy >= 0 && *gx < w && *gy < h;
    };
}

// The turned, scaled and flipped graph as the header describes it, computed on its own.
struct Turn {
    double X, Y, PivotX, PivotY, ScaleX, ScaleY, Angle;
    int Flip;
    void Image(double gx, double gy, double *x, double *y) const {
        if (Flip & GraphFlipHorizontal) gx = GraphWidth - gx;
        if (Flip & GraphFlipVertical) gy = GraphHeight - gy;
        const double dx = (gx - PivotX) * ScaleX, dy = (gy - PivotY) * ScaleY;
        *x = X + cos(Angle) * dx - sin(Angle) * dy;
        *y = Y + sin(Angle) * dx + cos(Angle) * dy;
    }
    Inverse Map() const {
        double x0, y0, x1, y1, x3, y3;
        Image(0, 0, &x0, &y0);
        Image(GraphWidth, 0, &x1, &y1);
        Image(0, GraphHeight, &x3, &y3);
        return AffineThrough(x0, y0, x1, y1, x3, y3);
    }
    int Draw(int graph) const {
        return GraphDrawTransformedF(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(PivotX),
                                     static_cast<float>(PivotY), static_cast<float>(ScaleX), static_cast<float>(ScaleY),
                                     static_cast<float>(Angle), graph, Flip);
    }
};

// What a pixel of the graph becomes over the backdrop (the draw state's blending and brightness).
using Shade = std::function<uint32_t(uint32_t texel, uint32_t dest)>;
uint32_t Opaque(uint32_t texel, uint32_t) { return texel; }

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift)));
        worst = d > worst ? d : worst;
    }
    return worst;
}

// Compares a read-back rectangle at (left, top) of the target with the reference: each pixel
// centre (moved by up to slack target pixels, corners and centre tried) must show one of the
// values the reference gives there; pixels outside the clip rectangle keep the backdrop. Empty
// when every pixel matches, else the first mismatch and how many there are.
std::string Compare(const Picture &screen, int left, int top, const Picture &graph, const Inverse &inverse, double slack,
                    const Shade &shade = Opaque, int tolerance = 0, int clipLeft = -100000, int clipTop = -100000,
                    int clipRight = 100000, int clipBottom = 100000) {
    std::string first;
    int wrong = 0;
    for (int py = 0; py < screen.Height; py++)
        for (int px = 0; px < screen.Width; px++) {
            const int x = left + px, y = top + py;
            const uint32_t got = screen.At(px, py);
            const bool clipped = x < clipLeft || y < clipTop || x >= clipRight || y >= clipBottom;
            bool match = false;
            uint32_t want = Backdrop;
            const double moves[5][2] = {{0, 0}, {-slack, -slack}, {slack, -slack}, {-slack, slack}, {slack, slack}};
            for (int m = 0; m < (slack > 0 ? 5 : 1) && !match; m++) {
                double gx, gy;
                want = Backdrop;
                if (!clipped && inverse(x + 0.5 + moves[m][0], y + 0.5 + moves[m][1], &gx, &gy))
                    want = shade(graph.At(static_cast<int>(floor(gx)), static_cast<int>(floor(gy))), Backdrop);
                match = ChannelDistance(got, want) <= tolerance;
            }
            if (match) continue;
            if (wrong++ == 0) {
                char text[96];
                snprintf(text, sizeof(text), "at (%d, %d): 0x%08X, not 0x%08X", x, y, got, want);
                first = text;
            }
        }
    return wrong == 0 ? "" : first + " (" + std::to_string(wrong) + " pixels)";
}

class TransformedDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Started = StartGraphics(false); }
    static void TearDownTestSuite() { EndGraphics(); }
    void SetUp() override {
        ASSERT_TRUE(Started);
        ASSERT_EQ(GetGraphicsBackend(), 2);
        ScreenSetTarget(ScreenBackHandle);
        ResetDrawState();
        ResetGraphLoadSettings();
        ScreenSetBackgroundColor(0x40, 0x60, 0x80);
        ASSERT_EQ(ScreenClear(), 0);
    }
    void TearDown() override {
        GraphDeleteAll();
        ResetGraphLoadSettings();
        ScreenSetBackgroundColor(0, 0, 0);   // the default, which other suites clear targets to
    }

    int Load(const Picture &picture) {
        const std::wstring name = L"transform" + std::to_wstring(++Files) + L".bmp";
        WriteBmp24(name, picture);
        return GraphLoadFile(name.c_str());
    }

    // A graph of GraphWidth x GraphHeight of each kind, with the picture it shows.
    struct Kind {
        const char *Name;
        int Graph;
        Picture Shows;
    };
    std::vector<Kind> EveryKind() {
        std::vector<Kind> kinds;
        const Picture whole = Pattern(GraphWidth, GraphHeight, 3);
        kinds.push_back({"one texture", Load(whole), whole});
        const Picture sheet = Pattern(GraphWidth * 2, GraphHeight, 5);
        int cells[2] = {-1, -1};
        const std::wstring name = L"transform_sheet.bmp";
        WriteBmp24(name, sheet);
        GraphLoadFileDivided(name.c_str(), 2, 2, 1, GraphWidth, GraphHeight, cells);
        kinds.push_back({"divided", cells[1], Crop(sheet, GraphWidth, 0, GraphWidth, GraphHeight)});
        SetMaxTextureSize(8);   // pieces of 8 pixels at most
        const Picture split = Pattern(GraphWidth, GraphHeight, 7);
        kinds.push_back({"several textures", Load(split), split});
        const Picture big = Pattern(30, 25, 9);
        const int bigGraph = Load(big);
        kinds.push_back({"derived over several textures", GraphDeriveRegion(3, 5, GraphWidth, GraphHeight, bigGraph),
                         Crop(big, 3, 5, GraphWidth, GraphHeight)});
        SetMaxTextureSize(0);
        for (const Kind &k : kinds) EXPECT_GE(k.Graph, 0) << k.Name;
        EXPECT_GT(ReadyGraph(kinds[2].Graph)->Orig->TextureNum, 2);
        EXPECT_GT(ReadyGraph(kinds[3].Graph)->DrawInfoNum, 2);
        return kinds;
    }

    static bool Started;
    int Files = 0;
};
bool TransformedDraw::Started;

// One draw of a graph and where its pixels must land; slack 0 for the exact forms.
struct Form {
    const char *Name;
    std::function<int(int graph)> Draw;
    Inverse Expected;
    double Slack;
};

const std::vector<Form> &EveryForm() {
    static const Turn turns[] = {
        {30, 20, 0, 0, 1, 1, 0, 0},                                      // as GraphDrawAt
        {60, 40, 10, 6, 1, 1, Pi / 2, 0},                                // a right angle about the centre
        {60, 40, 10, 6, 1, 1, Pi, 0},
        {60, 40, 4, 2, 1, 1, -Pi / 2, 0},                                // about another pixel
        {60, 40, 10, 6, 1, 1, 0, GraphFlipHorizontal},
        {60, 40, 10, 6, 1, 1, 0, GraphFlipVertical},
        {60, 40, 0, 0, 1, 1, Pi / 2, GraphFlipHorizontal | GraphFlipVertical},
        {10, 10, 0, 0, 2, 3, 0, 0},                                      // scaled, axis-aligned
        {70, 50, 5, 3, -2, 1, 3 * Pi / 2, GraphFlipVertical},            // mirrored by the scale, turned
        {60, 40, 10, 6, 1, 1, 0.5, 0},                                   // arbitrary angles: a little slack
        {60, 40, 3.5, 7.25, 1.7, 2.3, -2.2, GraphFlipHorizontal},
        {60.5, 40.25, 10, 6, 0.6, 0.8, 4.0, 0},
    };
    static std::vector<Form> forms;
    if (!forms.empty()) return forms;
    for (const Turn &t : turns) {
        const bool exact = fabs(remainder(t.Angle, Pi / 2)) < 1e-9;
        forms.push_back({"transformed", [t](int g) { return t.Draw(g); }, t.Map(), exact ? 0.0 : AngleSlack});
    }
    const Turn centred = {50, 30, GraphWidth / 2.0, GraphHeight / 2.0, 2, 2, -Pi / 2, GraphFlipHorizontal};
    forms.push_back({"rotated about the centre",
                     [](int g) { return GraphDrawRotatedF(50, 30, 2, static_cast<float>(-Pi / 2), g, GraphFlipHorizontal); },
                     centred.Map(), 0});
    const Turn turned = {50, 30, GraphWidth / 2.0, GraphHeight / 2.0, 2, 2, 0.8, 0};
    forms.push_back({"rotated, arbitrary angle", [](int g) { return GraphDrawRotatedF(50, 30, 2, 0.8f, g, 0); },
                     turned.Map(), AngleSlack});
    // Free corners: a rectangle, the same turned by the corners' order, a parallelogram.
    forms.push_back({"quad, a rectangle", [](int g) { return GraphDrawQuadF(5, 7, 45, 7, 45, 31, 5, 31, g); },
                     AffineThrough(5, 7, 45, 7, 5, 31), 0});
    forms.push_back({"quad, turned by its corners", [](int g) { return GraphDrawQuadF(40, 10, 40, 30, 28, 30, 28, 10, g); },
                     AffineThrough(40, 10, 40, 30, 28, 10), 0});
    // (Off the grid, so that no edge runs through a pixel centre: a centre right on a derived
    // graph's edge may show the source's texel beyond it, as with any sprite cut from a sheet.)
    forms.push_back({"quad, a parallelogram",
                     [](int g) { return GraphDrawQuadF(20.25f, 10.1f, 60.25f, 18.1f, 50.25f, 45.1f, 10.25f, 37.1f, g); },
                     AffineThrough(20.25, 10.1f, 60.25, 18.1f, 10.25, 37.1f), AngleSlack});
    // A source rectangle stretched, also mirrored by the destination's corners and cut at the graph's edge.
    forms.push_back({"rect stretched", [](int g) { return GraphDrawRectStretchF(10, 10, 34, 30, 2, 3, 8, 5, g); },
                     [](double x, double y, double *gx, double *gy) {
                         *gx = 2 + (x - 10) / 3, *gy = 3 + (y - 10) / 4;
                         return x >= 10 && x < 34 && y >= 10 && y < 30;
                     },
                     0});
    forms.push_back({"rect stretched, mirrored", [](int g) { return GraphDrawRectStretchF(50, 10, 26, 20, 2, 3, 8, 5, g); },
                     [](double x, double y, double *gx, double *gy) {
                         *gx = 2 + (50 - x) / 3, *gy = 3 + (y - 10) / 2;
                         return x >= 26 && x < 50 && y >= 10 && y < 20;
                     },
                     0});
    forms.push_back({"rect stretched past the edge", [](int g) { return GraphDrawRectStretchF(0, 0, 20, 40, 15, 7, 10, 10, g); },
                     [](double x, double y, double *gx, double *gy) {
                         *gx = 15 + x / 2, *gy = 7 + y / 4;
                         return x >= 0 && x < 10 && y >= 0 && y < 20;
                     },
                     0});
    forms.push_back({"rect stretched at fractions", [](int g) { return GraphDrawRectStretchF(10, 10, 40, 22, 1.5f, 2.5f, 7.5f, 6, g); },
                     [](double x, double y, double *gx, double *gy) {
                         *gx = 1.5 + (x - 10) / 4, *gy = 2.5 + (y - 10) / 2;
                         return x >= 10 && x < 40 && y >= 10 && y < 22;
                     },
                     AngleSlack});
    // Tiles from an offset copy, cut to the rectangle.
    forms.push_back({"tiled", [](int g) { return GraphDrawTiledF(5, 7, 77, 50, 3, 25, g); },
                     [](double x, double y, double *gx, double *gy) {
                         *gx = fmod(x - 2, GraphWidth), *gy = fmod(y + 18, GraphHeight);   // from (5 - 3, 7 - 25)
                         return x >= 5 && x < 77 && y >= 7 && y < 50;
                     },
                     0});
    return forms;
}

} // namespace

TEST_F(TransformedDraw, EveryFormOfEveryKindOfGraph) {
    for (const Kind &kind : EveryKind())
        for (const Form &form : EveryForm()) {
            ScreenClear();
            ASSERT_EQ(form.Draw(kind.Graph), 0) << kind.Name << ", " << form.Name;
            EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, kind.Shows, form.Expected, form.Slack), "")
                << kind.Name << ", " << form.Name;
        }
}

// The draw area cuts every form, across piece edges too; the rectangle here crosses them all.
TEST_F(TransformedDraw, TheDrawAreaCutsEveryForm) {
    for (const Kind &kind : EveryKind())
        for (const Form &form : EveryForm()) {
            ScreenClear();
            DrawState_SetClipRect(17, 13, 52, 38);
            ASSERT_EQ(form.Draw(kind.Graph), 0) << kind.Name << ", " << form.Name;
            DrawState_ResetClipRect();
            EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, kind.Shows, form.Expected, form.Slack, Opaque, 0, 17, 13, 52, 38), "")
                << kind.Name << ", " << form.Name;
        }
}

TEST_F(TransformedDraw, IntoARenderTarget) {
    const int target = GraphCreateRenderTarget(100, 80, 0);
    ASSERT_GE(target, 0);
    const std::vector<Kind> kinds = EveryKind();
    for (const Kind &kind : {kinds[0], kinds[2]})
        for (const Form &form : EveryForm()) {
            ASSERT_EQ(ScreenSetTarget(target), 0);
            ScreenClear();
            ASSERT_EQ(form.Draw(kind.Graph), 0);
            EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, kind.Shows, form.Expected, form.Slack), "")
                << kind.Name << ", " << form.Name;
            // The target's pixels, drawn onto the screen, are the same.
            ASSERT_EQ(ScreenSetTarget(ScreenBackHandle), 0);
            ScreenClear();
            ASSERT_EQ(GraphDrawAt(0, 0, target, 0), 0);
            EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, kind.Shows, form.Expected, form.Slack), "")
                << kind.Name << ", " << form.Name << " (shown)";
        }
}

// The blend parameter and the bright colour shade every form as they shade GraphDrawAt.
TEST_F(TransformedDraw, BlendingAndTheBrightColour) {
    struct Case {
        const char *Name;
        int Mode, Param, Red, Green, Blue;
        Shade Expected;
        int Tolerance;
    };
    const Case cases[] = {
        {"bright", 0, 255, 128, 255, 64,
         [](uint32_t s, uint32_t) {
             return 0xFF000000u | (Channel(s, 16) * 128 / 255) << 16 | Channel(s, 8) << 8 | (Channel(s, 0) * 64 / 255);
         },
         1},
        {"alpha 128", 1, 128, 255, 255, 255,
         [](uint32_t s, uint32_t d) {
             uint32_t out = 0xFF000000u;
             for (int shift = 0; shift < 24; shift += 8)
                 out |= ((Channel(s, shift) * 128 + Channel(d, shift) * 127 + 127) / 255) << shift;
             return out;
         },
         2},
        {"additive 100, bright", 2, 100, 255, 128, 255,
         [](uint32_t s, uint32_t d) {
             uint32_t out = 0xFF000000u;
             for (int shift = 0; shift < 24; shift += 8) {
                 const uint32_t source = shift == 8 ? Channel(s, shift) * 128 / 255 : Channel(s, shift);
                 const uint32_t v = Channel(d, shift) + (source * 100 + 127) / 255;
                 out |= (v > 255 ? 255 : v) << shift;
             }
             return out;
         },
         2},
    };
    const std::vector<Kind> kinds = EveryKind();
    for (const Case &c : cases)
        for (const Kind &kind : {kinds[0], kinds[2]})
            for (const Form &form : EveryForm()) {
                ScreenClear();
                DrawState_SetBlend(c.Mode, c.Param);
                DrawState_SetBright(c.Red, c.Green, c.Blue);
                ASSERT_EQ(form.Draw(kind.Graph), 0);
                DrawState_SetBlend(0, 255);
                DrawState_SetBright(255, 255, 255);
                EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, kind.Shows, form.Expected, form.Slack, c.Expected, c.Tolerance), "")
                    << c.Name << ", " << kind.Name << ", " << form.Name;
            }
}

// Transparent pixels stay transparent, and a blend graph lies over the graph's own pixels: an
// unturned transformed draw blends as GraphDrawAt does, and the size rule holds.
TEST_F(TransformedDraw, TransparencyAndBlendGraphs) {
    Picture picture = Pattern(GraphWidth, GraphHeight, 4);
    for (int i = 0; i < GraphHeight; i++) picture.At(i, i) = 0xFF000000u;   // black: the default key
    const int graph = Load(picture);
    ASSERT_EQ(GraphDrawRotatedF(40, 30, 1, static_cast<float>(Pi / 2), graph, 0), 0);
    const Turn turn = {40, 30, GraphWidth / 2.0, GraphHeight / 2.0, 1, 1, Pi / 2, 0};
    const Shade keyed = [](uint32_t s, uint32_t d) { return s == 0xFF000000u ? d : s; };
    EXPECT_EQ(Compare(ReadTarget(0, 0, 100, 80), 0, 0, picture, turn.Map(), 0, keyed), "");

    const int blendGraph = Load(Pattern(GraphWidth + 4, GraphHeight + 4, 11));
    ASSERT_EQ(DrawState_SetBlendGraph(blendGraph, 0, 128, 0), 0);
    DrawState_SetBlendGraphPosition(-2, -3, 0);
    ScreenClear();
    ASSERT_EQ(GraphDrawAtF(10, 10, graph), 0);
    const Picture reference = ReadTarget(0, 0, 100, 80);
    ScreenClear();
    ASSERT_EQ(GraphDrawTransformedF(15, 16, 5, 6, 1, 1, 0, graph, 0), 0);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 100, 80), reference), "");
    ScreenClear();
    ASSERT_EQ(GraphDrawRectStretchF(10, 10, 30, 22, 0, 0, GraphWidth, GraphHeight, graph), 0);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 100, 80), reference), "");
    ScreenClear();
    ASSERT_EQ(GraphDrawQuadF(10, 10, 30, 10, 30, 22, 10, 22, graph), 0);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 100, 80), reference), "");
    ASSERT_EQ(DrawState_SetBlendGraph(Load(Pattern(8, 8, 2)), 0, 128, 0), 0);
    EXPECT_EQ(GraphDrawRotatedF(40, 30, 1, 1, graph, 0), -1);   // smaller than the graph
    EXPECT_EQ(GraphDrawTiledF(0, 0, 50, 50, 0, 0, graph), -1);
    EXPECT_EQ(GraphDrawRectStretchF(0, 0, 50, 50, 0, 0, 8, 8, graph), 0);   // covers the rectangle
    DrawState_SetBlendGraph(0, 0, 0, 0);
}

TEST_F(TransformedDraw, BadArgumentsAndNothingToDraw) {
    const int graph = Load(Pattern(GraphWidth, GraphHeight, 1));
    struct Case {
        const char *Name;
        std::function<int()> Draw;
        int Result;
    };
    const Case cases[] = {
        {"bad handle", [] { return GraphDrawTransformedF(0, 0, 0, 0, 1, 1, 0, -1, 0); }, -1},
        {"stale handle", [graph] { return GraphDrawRotatedF(0, 0, 1, 0, graph ^ 0x10000, 0); }, -1},
        {"bad handle quad", [] { return GraphDrawQuadF(0, 0, 1, 0, 1, 1, 0, 1, 0x12345); }, -1},
        {"bad handle tiles", [] { return GraphDrawTiledF(0, 0, 10, 10, 0, 0, -3); }, -1},
        {"empty source", [graph] { return GraphDrawRectStretchF(0, 0, 10, 10, 0, 0, 0, 5, graph); }, -1},
        {"source left of the graph", [graph] { return GraphDrawRectStretchF(0, 0, 10, 10, -1, 0, 5, 5, graph); }, -1},
        {"source past the graph", [graph] { return GraphDrawRectStretchF(0, 0, 10, 10, GraphWidth, 0, 5, 5, graph); }, -1},
        {"source not a number", [graph] { return GraphDrawRectStretchF(0, 0, 10, 10, NAN, 0, 5, 5, graph); }, -1},
        {"tiles of no area", [graph] { return GraphDrawTiledF(10, 10, 10, 50, 0, 0, graph); }, 0},
        {"tiles at an offset not a number", [graph] { return GraphDrawTiledF(0, 0, 50, 50, NAN, 0, graph); }, -1},
        {"corners not numbers", [graph] { return GraphDrawQuadF(NAN, 0, 10, 0, 10, 10, 0, INFINITY, graph); }, 0},
        {"off the target", [graph] { return GraphDrawRotatedF(5000, 5000, 3, 1, graph, 0); }, 0},
        {"scaled to nothing", [graph] { return GraphDrawTransformedF(30, 30, 0, 0, 0, 0, 0, graph, 0); }, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.Draw(), c.Result) << c.Name;
    DrawState_SetNotDraw(1);
    EXPECT_EQ(GraphDrawRotatedF(30, 30, 1, 1, graph, 0), 0);
    EXPECT_EQ(GraphDrawTiledF(0, 0, 50, 50, 0, 0, graph), 0);
    DrawState_SetNotDraw(0);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 640, 480), Filled(640, 480, Backdrop)), "");
    // A rectangle far larger than the target takes as many tiles as the draw area holds.
    EXPECT_EQ(GraphDrawTiledF(-1e30f, -1e30f, 1e30f, 1e30f, 0, 0, graph), 0);
    EXPECT_EQ(GraphDrawTiledF(-1e6f, -1e6f, 1e6f, 1e6f, 7e5f, 1e9f, graph), 0);
}

// The software path draws nothing and succeeds, failing bad graphs as the device does.
TEST(TransformedDrawSoftware, SucceedsWithoutDrawing) {
    ASSERT_TRUE(StartGraphics(true));
    ASSERT_EQ(GetGraphicsBackend(), 0);
    const Picture picture = Pattern(8, 8, 1);
    WriteBmp24(L"transform_soft.bmp", picture);
    const int graph = GraphLoadFile(L"transform_soft.bmp");
    ASSERT_GE(graph, 0);
    EXPECT_EQ(GraphDrawTransformedF(1, 1, 0, 0, 2, 2, 1, graph, 3), 0);
    EXPECT_EQ(GraphDrawRotatedF(1, 1, 1, 1, graph, 0), 0);
    EXPECT_EQ(GraphDrawQuadF(0, 0, 4, 0, 4, 4, 0, 4, graph), 0);
    EXPECT_EQ(GraphDrawRectStretchF(0, 0, 4, 4, 1, 1, 2, 2, graph), 0);
    EXPECT_EQ(GraphDrawTiledF(0, 0, 40, 40, 1, 1, graph), 0);
    EXPECT_EQ(GraphDrawRotatedF(1, 1, 1, 1, graph + 1, 0), -1);
    EXPECT_EQ(GraphDrawRectStretchF(0, 0, 4, 4, 9, 1, 2, 2, graph), -1);
    GraphDeleteAll();
    EndGraphics();
}
