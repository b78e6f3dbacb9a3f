// Batching seen through the draw-call counter: the batch limit splits long runs, texture changes
// flush, unchanged state never does.
#include "d3d11testing.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

class D3D11Batch : public D3D11Suite {};

uint32_t Grey(int, int) { return 0xFF808080; }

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

TEST_F(D3D11Batch, AlternatingTexturesFlushAtEveryChange) {
    TestOrig *a = MakeOrig(16, 16, 9), *b = MakeOrig(16, 16, 9);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 10; i++) {
        State_SetTexture(i % 2 ? &b->Pieces[0] : &a->Pieces[0]);
        DrawQuad(static_cast<float>(i * 16), 0, 16, 16);
        DrawQuad(static_cast<float>(i * 16), 16, 16, 16);
    }
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 9);
    Batch_Flush(-1, 0);
    EXPECT_EQ(BackendD3D11_DrawCallCount(), 10);
    State_SetTexture(nullptr);
    FreeOrig(a);
    FreeOrig(b);
}

TEST_F(D3D11Batch, UnchangedStateNeverFlushes) {
    TestOrig *orig = MakeOrig(16, 16, 9);
    ASSERT_NE(orig, nullptr);
    BaseImage image = MakeImage(16, 16, Grey);
    ASSERT_EQ(Upload(orig, image), 0);
    const D3D11DrawState state = DrawState(1);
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

} // namespace
