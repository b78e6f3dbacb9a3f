// Several textures per batch: textured vertices name their texture's slot, so textures taking
// turns share a batch until the slots are full. Seen through the draw counter and the pixels:
// where slots cannot apply (a blend texture, feature levels below 10_0, the program's shaders,
// the 3D sub-mode, a texture that is a bound target) every texture change still flushes, and a
// whole scene of public drawing calls gives the same pixels with slots as with the old rule forced.
#include "d3d11testing.h"

#include "windowtesting.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

class TextureSlots : public D3D11Suite {};

// Textures of 4 x 4 pixels, one solid colour each (texture i: ColourOf(i)).
uint32_t ColourOf(int i) { return 0xFF000000u | uint32_t(40 + i * 20) << 16 | uint32_t(200 - i * 15) << 8 | uint32_t(i * 27 % 256); }

struct SolidTextures {
    std::vector<TestOrig *> Origs;
    explicit SolidTextures(int count) {
        for (int i = 0; i < count; i++) {
            TestOrig *orig = MakeOrig(4, 4, 9);
            if (orig == nullptr) continue;
            BaseImage image = {};
            CreateARGB8BaseImage(4, 4, &image);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) {
                    const uint32_t c = ColourOf(i);
                    SetBaseImagePixel(&image, x, y, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255);
                }
            if (Upload(orig, image) == 0) Origs.push_back(orig);
            else FreeOrig(orig);
            ReleaseBaseImage(&image);
        }
    }
    ~SolidTextures() {
        State_SetTexture(nullptr);
        for (TestOrig *orig : Origs) FreeOrig(orig);
    }
    OrigTexture *Piece(int i) { return &Origs[static_cast<size_t>(i)]->Pieces[0]; }
};

// Quads of 4 x 4 pixels, texture i % count at quad i, row after row; the number of them whose
// pixel is not their texture's colour.
int DrawTurns(SolidTextures &textures, int count, int quads) {
    for (int i = 0; i < quads; i++) {
        State_SetTexture(textures.Piece(i % count));
        DrawQuad(static_cast<float>(i % 80 * 4), static_cast<float>(i / 80 * 4), 4, 4);
    }
    int wrong = 0;
    const std::vector<uint32_t> pixels = ReadTarget(0, 0, 320, (quads + 79) / 80 * 4);
    for (int i = 0; i < quads; i++)
        if (pixels.empty() || (pixels[static_cast<size_t>(i / 80 * 4 + 2) * 320 + static_cast<size_t>(i % 80 * 4 + 1)] & 0xFFFFFF) !=
                                  (ColourOf(i % count) & 0xFFFFFF))
            wrong++;
    return wrong;
}

TEST_F(TextureSlots, TexturesTakingTurnsFillTheSlotsBeforeABatchCloses) {
    SolidTextures textures(9);
    ASSERT_EQ(textures.Origs.size(), 9u);
    struct Case {
        int Slots, Textures, Quads, Draws;
    };
    const Case cases[] = {
        {8, 4, 100, 1},    // four textures in four slots: one draw
        {8, 8, 96, 1},     // every slot taken
        {8, 9, 72, 9},     // the ninth texture finds the slots full: a batch per eight quads
        {4, 8, 64, 16},    // four slots: a batch per four quads
        {1, 4, 20, 20},    // the old rule: a batch per texture change
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Slots) + " slots, " + std::to_string(c.Textures) + " textures");
        BackendD3D11_LimitTextureSlots(c.Slots);
        BackendD3D11_ClearTarget(0);
        BackendD3D11_ResetDrawCallCount();
        EXPECT_EQ(DrawTurns(textures, c.Textures, c.Quads), 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), c.Draws);
    }
}

TEST_F(TextureSlots, TheOldRuleHoldsWhereSlotsCannotApply) {
    SolidTextures textures(3);
    ASSERT_EQ(textures.Origs.size(), 3u);
    TestOrig *target = MakeOrig(16, 16, 33);
    ASSERT_NE(target, nullptr);
    struct Case {
        const char *Name;
        void (*Enter)(TestOrig *target);
        void (*Leave)();
        bool TargetTakesTurns;   // the target's texture takes turns with the others
        bool Vertices3D;         // the standard vertex is the 3D one of 24 bytes
    };
    const Case cases[] = {
        {"a blend texture", [](TestOrig *t) { State_SetBlendTexture(&t->Pieces[0], 16, 16); },
         [] { State_SetBlendTexture(nullptr, 0, 0); }, false, false},
        {"feature level below 10_0", [](TestOrig *) { D3D11DeviceLimits.FeatureLevel10 = 0; },
         [] { D3D11DeviceLimits.FeatureLevel10 = 1; }, false, false},
        {"the program's shaders",
         [](TestOrig *) {
             BackendDrawState state = DrawState(0);
             state.UserShaders = 1;
             State_Apply(DrawFlag2D, &state);
         },
         [] {
             const BackendDrawState state = DrawState(0);
             State_Apply(DrawFlag2D, &state);
         },
         false, false},
        {"the 3D sub-mode", [](TestOrig *) { Batch_Flush(BatchSubMode3D, 0); }, [] { Batch_Flush(BatchSubMode2D, 0); }, false, true},
        {"a texture that is the bound target", [](TestOrig *t) { BackendD3D11_SetRenderTarget(0, &t->Orig); },
         [] { BackendD3D11_SetRenderTarget(0, nullptr); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        State_SetTexture(nullptr);
        c.Enter(target);
        Batch_Flush(-1, 0);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < 10; i++) {
            OrigTexture *piece = c.TargetTakesTurns && i % 2 ? &target->Pieces[0] : textures.Piece(i % 3);
            EXPECT_EQ(State_SetTexture(piece), 0);
            if (c.Vertices3D) {   // room written as zeros: only the draws count
                void *room = Batch_Reserve(VertexTypeTextured, 6);
                ASSERT_NE(room, nullptr);
                memset(room, 0, 6 * 24);
            } else {
                DrawQuad(static_cast<float>(i * 4), 0, 4, 4);
            }
        }
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), 10);
        c.Leave();
        // Slots again afterwards: the ten quads share a batch.
        State_SetTexture(nullptr);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < 10; i++) {
            State_SetTexture(textures.Piece(i % 3));
            DrawQuad(static_cast<float>(i * 4), 8, 4, 4);
        }
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    }
    FreeOrig(target);
}

TEST_F(TextureSlots, AReleasedTextureLeavesTheOthersInTheirSlots) {
    SolidTextures textures(4);
    ASSERT_EQ(textures.Origs.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(State_SetTexture(textures.Piece(i)), i);
        DrawQuad(static_cast<float>(i * 4), 0, 4, 4);
    }
    // Released while its quad waits in the open batch: the quad still draws, the slot stays taken.
    FreeOrig(textures.Origs[1]);
    textures.Origs.erase(textures.Origs.begin() + 1);
    EXPECT_EQ(State_SetTexture(textures.Piece(1)), 2);   // the third texture keeps slot 2
    DrawQuad(12, 0, 4, 4);
    EXPECT_EQ(State_SetTexture(textures.Piece(2)), 3);   // the fourth takes the next
    DrawQuad(16, 0, 4, 4);
    EXPECT_EQ(State_SetTexture(textures.Piece(0)), 0);
    DrawQuad(20, 0, 4, 4);
    const int colours[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ReadPixel(i * 4 + 1, 1) & 0xFFFFFF, ColourOf(colours[i]) & 0xFFFFFF) << i;
}

// ---- A scene of public calls, drawn with slots and with the old rule forced ----------------------

class SeveralTexturesPerDraw : public ::testing::Test {
  public:
    static void SetUpTestSuite() { Started = StartBackend(320, 240) && GetGraphicsBackend() == 2; }
    static void TearDownTestSuite() { EndBackend(); }

  protected:
    void SetUp() override {
        if (!Started) GTEST_SKIP() << "the library did not start on Direct3D 11";
    }
    void TearDown() override { BackendD3D11_LimitTextureSlots(TextureSlotCount); }
    static bool Started;
};
bool SeveralTexturesPerDraw::Started;

constexpr int Sprites = 10;   // graphs taking turns: more than the slots

// Sprite s: a disc of changing colour and alpha on transparent pixels (with alpha), or an
// opaque ring around black, the transparent colour (without alpha: alpha-tested).
int SpriteGraph(int s) {
    BaseImage image = {};
    const bool alpha = s % 3 != 2;
    if ((alpha ? CreateARGB8BaseImage(12, 12, &image) : CreateXRGB8BaseImage(12, 12, &image)) != 0) return -1;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            const int d = (x - 6) * (x - 6) + (y - 5) * (y - 5);
            const int r = 60 + s * 19, g = 250 - s * 17 - x * 3, b = 30 + s * 23 + y * 5;
            if (alpha) SetBaseImagePixel(&image, x, y, r, g, b, d < 30 ? 255 - d * 6 : 0);
            else SetBaseImagePixel(&image, x, y, d < 9 ? 0 : r, d < 9 ? 0 : g, d < 9 ? 0 : b, 255);
        }
    const int graph = GraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    return graph;
}

struct SceneGraphs {
    int Sprite[Sprites];
    int BlendGraph, Target;
};

void DrawSprite(const SceneGraphs &g, int i) {
    const int graph = g.Sprite[i * 7 % Sprites];
    const int x = i * 37 % 316 - 8, y = i * 53 % 236 - 8;   // some cut by the screen's edges
    switch (i % 5) {
    case 0: GraphDrawAt(x, y, graph, i % 2); break;
    case 1: GraphDrawAtF(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.25f, graph); break;
    case 2: GraphDrawStretch(x, y, x + 19, y + 8, graph, 1); break;
    case 3: GraphDrawRectAtF(static_cast<float>(x), static_cast<float>(y), 2, 3, 9, 8, graph); break;
    default: GraphDrawStretch(x + 14, y, x, y + 14, graph, 1); break;   // mirrored
    }
}

// Everything that batches: sprites of ten graphs taking turns, overlapping, in blend modes,
// bright colours and both filters; boxes, circles and text among them; a draw area; a blend
// graph; sprites drawn into a render target that is then drawn among the others.
void DrawScene(const SceneGraphs &g) {
    ScreenSetTarget(ScreenBackHandle);
    ScreenClear();
    for (int i = 0; i < 8; i++) PrimitiveBox(i * 40, 0, i * 40 + 40, 240, 0x203040u + uint32_t(i) * 0x181008u, 1);
    const int modes[] = {1, 0, 2, 3, 4, 10, 12, 15, 17, 21, 25, 27};
    for (int i = 0; i < 360; i++) {
        if (i % 30 == 0) DrawState_SetBlend(modes[i / 30 % 12], 96 + i % 160);
        if (i % 45 == 0) DrawState_SetBright(255 - i % 128, 200 + i % 56, 100 + i % 156);
        if (i % 60 == 0) DrawState_SetFilter(i % 120 == 0 ? 0 : 1);
        DrawSprite(g, i);
        if (i % 17 == 0) PrimitiveBox(i % 300, i % 220, i % 300 + 9, i % 220 + 7, 0x30C0F0, i % 2);
        if (i % 23 == 0) PrimitiveCircle(i * 13 % 320, i * 7 % 240, 6, 0xF0A030, i % 2);
        if (i % 29 == 0) DrawTextWithFont(i * 11 % 280, i * 19 % 220, L"Ab9漢", -1, 0xFFFF80, -2);
    }
    DrawState_SetBlend(1, 200);
    DrawState_SetBright(255, 255, 255);
    DrawState_SetClipRect(40, 30, 200, 150);
    for (int i = 360; i < 420; i++) DrawSprite(g, i);
    DrawState_ResetClipRect();
    DrawState_SetBlendGraph(g.BlendGraph, 0, 128, 0);
    for (int i = 420; i < 440; i++) DrawSprite(g, i * 5);
    DrawState_SetBlendGraph(0, 0, 0, 0);
    ScreenSetTarget(g.Target);
    ScreenClear();
    for (int i = 440; i < 500; i++) GraphDrawAt(i * 7 % 56, i * 11 % 56, g.Sprite[i % Sprites], 1);
    ScreenSetTarget(ScreenBackHandle);
    for (int i = 500; i < 540; i++) {
        DrawSprite(g, i);
        if (i % 10 == 0) GraphDrawAt(i % 250, i * 3 % 170, g.Target, 1);
    }
    DrawState_SetBlend(0, 255);
}

TEST_F(SeveralTexturesPerDraw, ASceneDrawsTheSamePixelsWithFewerDraws) {
    SceneGraphs g = {};
    for (int s = 0; s < Sprites; s++) ASSERT_GE(g.Sprite[s] = SpriteGraph(s), 0);
    g.BlendGraph = SpriteGraph(3);
    g.Target = GraphCreateRenderTarget(64, 64, 1);
    ASSERT_GE(g.BlendGraph, 0);
    ASSERT_GE(g.Target, 0);
    std::vector<uint32_t> pixels[2];
    int draws[2];
    for (const int slots : {1, TextureSlotCount}) {
        BackendD3D11_LimitTextureSlots(slots);
        ScreenPresent();   // counting starts anew
        DrawScene(g);
        draws[slots == 1 ? 0 : 1] = GetDrawCallCount();
        pixels[slots == 1 ? 0 : 1] = ReadTarget(0, 0, 320, 240);
        ASSERT_EQ(pixels[slots == 1 ? 0 : 1].size(), 320u * 240u);
    }
    int wrong = 0, first = -1;
    for (size_t i = 0; i < pixels[0].size(); i++)
        if (pixels[0][i] != pixels[1][i] && wrong++ == 0) first = static_cast<int>(i);
    EXPECT_EQ(wrong, 0) << "first at " << first % 320 << "," << first / 320 << ": " << Hex(pixels[0][static_cast<size_t>(first < 0 ? 0 : first)])
                        << " against " << Hex(pixels[1][static_cast<size_t>(first < 0 ? 0 : first)]);
    // The sprites drew something, and in far fewer draws.
    int backdrop = 0;
    for (int x = 0; x < 320; x++) backdrop += (pixels[1][120 * 320 + static_cast<size_t>(x)] & 0xFFFFFF) == 0x203040u + uint32_t(x / 40) * 0x181008u;
    EXPECT_LT(backdrop, 300);
    EXPECT_GT(draws[0], 500);
    EXPECT_LT(draws[1] * 2, draws[0]) << draws[1] << " draws with slots, " << draws[0] << " without";
    for (int s = 0; s < Sprites; s++) GraphDelete(g.Sprite[s]);
    GraphDelete(g.BlendGraph);
    GraphDelete(g.Target);
}

} // namespace
