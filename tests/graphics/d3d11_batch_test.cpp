// Batching seen through the draw-call counter: the batch limit splits long runs, textures taking
// turns share a batch in slots (or flush at every change with the old rule forced), unchanged
// state never flushes. Flushed batches wait in a queue for the device: texture
// updates and releases keep their order, and more than a queue's worth still draws.
#include "d3d11testing.h"

#include "mvmemory.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

class D3D11Batch : public D3D11Suite {};

uint32_t Grey(int, int) { return 0xFF808080; }
uint32_t Red(int, int) { return 0xFFFF0000; }
uint32_t Green(int, int) { return 0xFF00FF00; }
uint32_t Blue(int, int) { return 0xFF0000FF; }

// An orig of 4 x 4 pixels filled by colour; null when it could not be made.
TestOrig *Solid(uint32_t (*colour)(int, int)) {
    TestOrig *orig = MakeOrig(4, 4, 9);
    if (orig == nullptr) return nullptr;
    BaseImage image = MakeImage(4, 4, colour);
    const int result = Upload(orig, image);
    ReleaseBaseImage(&image);
    if (result == 0) return orig;
    FreeOrig(orig);
    return nullptr;
}

TEST_F(D3D11Batch, FourHundredQuadsOfOneTextureMakeTwoDraws) {
    TestOrig *orig = MakeOrig(16, 16, 9);
    ASSERT_NE(orig, nullptr);
    State_SetTexture(&orig->Pieces[0]);
    // 2340 textured vertices fit a batch; it is drawn when 6 more would reach that: after 389 quads.
    for (int i = 0; i < 389; i++) DrawQuad(static_cast<float>(i % 20) * 16, static_cast<float>(i / 20 % 15) * 16, 16, 16);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 0);
    DrawQuad(0, 0, 16, 16);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    for (int i = 390; i < 400; i++) DrawQuad(0, 0, 16, 16);
    Batch_Flush(-1, 0);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 2);
    State_SetTexture(nullptr);
    FreeOrig(orig);
}

// Two textures taking turns share one batch in two slots; with the old rule forced (one slot)
// every change flushes.
TEST_F(D3D11Batch, AlternatingTexturesShareABatchOrFlushAtEveryChange) {
    TestOrig *a = MakeOrig(16, 16, 9), *b = MakeOrig(16, 16, 9);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (const int slots : {1, TextureSlotCount}) {
        SCOPED_TRACE(slots);
        BackendD3D11_LimitTextureSlots(slots);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(State_SetTexture(i % 2 ? &b->Pieces[0] : &a->Pieces[0]), slots == 1 ? 0 : i % 2);
            DrawQuad(static_cast<float>(i * 16), 0, 16, 16);
            DrawQuad(static_cast<float>(i * 16), 16, 16, 16);
        }
        EXPECT_EQ(BackendD3D11_DrawCallCount(), slots == 1 ? 9 : 0);
        Batch_Flush(-1, 0);
        EXPECT_EQ(BackendD3D11_DrawCallCount(), slots == 1 ? 10 : 1);
    }
    State_SetTexture(nullptr);
    FreeOrig(a);
    FreeOrig(b);
}

TEST_F(D3D11Batch, UnchangedStateNeverFlushes) {
    TestOrig *orig = MakeOrig(16, 16, 9);
    ASSERT_NE(orig, nullptr);
    BaseImage image = MakeImage(16, 16, Grey);
    ASSERT_EQ(Upload(orig, image), 0);
    const BackendDrawState state = DrawState(1);
    const int flags = DrawFlag2D | DrawFlagTrans | DrawFlagIntegerPosition | DrawFlagAlphaChannel;
    State_SetTexture(&orig->Pieces[0]);
    State_Apply(flags, &state);
    DrawQuad(0, 0, 16, 16);
    // Setting every value again, directly and through the draw state, keeps the batch open.
    State_SetTexture(&orig->Pieces[0]);
    State_Apply(flags, &state);
    State_SetBlend(1, 0, 1);
    State_SetAlphaTest(-1, 0);
    State_SetFilter(0);
    State_SetMaxAnisotropy(1);
    State_SetShaderSwitch(0);
    State_SetKeepDestAlpha(0);
    State_SetBlendTexture(nullptr, 0, 0);
    DrawQuad(16, 0, 16, 16);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 0);
    // Each change draws what is queued.
    State_SetBlend(2, 0, 1);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    DrawQuad(0, 16, 16, 16);
    State_SetFilter(1);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 2);
    DrawQuad(0, 16, 16, 16);
    State_SetAlphaTest(7, 10);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 3);
    State_SetFilter(0);   // nothing queued: nothing drawn
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 3);
    EXPECT_EQ(State_LastAppliedFlags(), flags);
    State_SetAlphaTest(-1, 0);
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
}

TEST_F(D3D11Batch, ChangingVertexTypeDrawsTheQueuedRun) {
    TestOrig *orig = MakeOrig(16, 16, 9);
    ASSERT_NE(orig, nullptr);
    State_SetTexture(&orig->Pieces[0]);
    DrawQuad(0, 0, 16, 16);
    DrawBox(20, 0, 8, 8, 0xFFFF0000);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    DrawBox(30, 0, 8, 8, 0xFF00FF00);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 1);
    EXPECT_EQ(Batch_Reserve(1, 2340), nullptr);   // never fits a batch
    Batch_Flush(-1, 0);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 2);
    EXPECT_EQ(ReadPixel(24, 4) & 0xFFFFFF, 0xFF0000u);
    State_SetTexture(nullptr);
    FreeOrig(orig);
}

TEST_F(D3D11Batch, QueuedDrawsSeeTexturesAsTheyWereWhenDrawn) {
    TestOrig *a = Solid(Red), *b = Solid(Blue);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    State_SetTexture(&a->Pieces[0]);
    DrawQuad(0, 0, 4, 4);
    State_SetTexture(&b->Pieces[0]);   // the red quad waits in the queue
    DrawQuad(4, 0, 4, 4);
    BaseImage green = MakeImage(4, 4, Green);
    ASSERT_EQ(Upload(a, green), 0);
    State_SetTexture(&a->Pieces[0]);
    DrawQuad(8, 0, 4, 4);
    // Released with a quad of it queued: that quad still draws.
    State_SetTexture(nullptr);
    FreeOrig(b);
    // Released while its quad is still in the open batch: that one draws too.
    TestOrig *c = Solid(Grey);
    ASSERT_NE(c, nullptr);
    State_SetTexture(&c->Pieces[0]);
    DrawQuad(12, 0, 4, 4);
    FreeOrig(c);
    EXPECT_EQ(ReadPixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(5, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(9, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(ReadPixel(13, 1) & 0xFFFFFF, 0x808080u);
    FreeOrig(a);
    ReleaseBaseImage(&green);
}

TEST_F(D3D11Batch, MoreThanAQueueOfDrawsAndVerticesAllLand) {
    TestOrig *a = Solid(Red), *b = Solid(Blue);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // One pixel each, row by row: 9000 quads of textures taking turns, then 13000 quads of one
    // texture (34 full batches). With the old rule (one slot) the turns are 9000 draws, more than
    // a queue holds; with slots they share batches.
    constexpr int Width = 320, Turns = 9000, Single = 13000;
    for (const int slots : {1, TextureSlotCount}) {
        SCOPED_TRACE(slots);
        BackendD3D11_LimitTextureSlots(slots);
        BackendD3D11_ClearTarget(0);
        BackendD3D11_ResetDrawCallCount();
        for (int i = 0; i < Turns + Single; i++) {
            State_SetTexture(i < Turns && i % 2 ? &b->Pieces[0] : &a->Pieces[0]);
            DrawQuad(static_cast<float>(i % Width), static_cast<float>(i / Width), 1, 1);
        }
        // Every texture change drew one, or only full batches did (389 quads each).
        EXPECT_EQ(BackendD3D11_DrawCallCount(), slots == 1 ? Turns + Single / 389 : (Turns + Single) / 389);
        const int rows = (Turns + Single + Width - 1) / Width;
        const std::vector<uint32_t> pixels = ReadTarget(0, 0, Width, rows);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(Width * rows));
        int wrong = 0;
        for (int i = 0; i < Turns + Single; i++) {
            const uint32_t expected = i < Turns && i % 2 ? 0x0000FFu : 0xFF0000u;
            if ((pixels[static_cast<size_t>(i)] & 0xFFFFFF) != expected) wrong++;
        }
        EXPECT_EQ(wrong, 0);
        // The queue stayed inside its blocks.
        EXPECT_EQ(HeapErrorCheck(&MemoryManager.Large.Blocks), 0);
    }
    State_SetTexture(nullptr);
    FreeOrig(a);
    FreeOrig(b);
}

} // namespace
