// The draw state: defaults, the clamping setters, the vertex colour in the device's byte order,
// and the marks that make the back end apply the state again.
#include "mvgraph.h"
#include "mvgraphbackend.h"

#include <gtest/gtest.h>

using namespace Morva;

namespace {

class DrawStateTest : public ::testing::Test {
protected:
    // GraphCaps is global, so the byte order is chosen here for each test and put back in
    // TearDown. With the flag at 1, a vertex colour reads as 0xAARRGGBB.
    void SetUp() override {
        GraphCaps.VertexColorBgra = 1;
        ResetDrawState();
    }
    // Both the flag and the draw state outlive a test, so they are restored for whatever runs next
    // in the process.
    void TearDown() override {
        GraphCaps.VertexColorBgra = 0;
        ResetDrawState();
    }
};

} // namespace

TEST_F(DrawStateTest, DefaultsAfterTheReset) {
    const DrawStateRecord &s = CurrentDrawState;
    EXPECT_EQ(s.BlendMode, 0);
    EXPECT_EQ(s.BlendParam, 255);
    EXPECT_EQ(s.BrightColor, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(s.VertexZ, 0.2f);
    EXPECT_EQ(s.FilterMode, 0);
    EXPECT_EQ(s.MaxAnisotropy, 1);
    EXPECT_EQ(s.AlphaTestMode, -1);
    EXPECT_EQ(s.BlendGraph, -1);
    EXPECT_EQ(s.StateDirty, 1);
    EXPECT_EQ(s.VertexColor, 0xFFFFFFFFu);
    EXPECT_EQ(GraphLoadSettings.Params.AlphaTest, 1);
    // Without a target the draw area is the screen.
    EXPECT_EQ(s.ClipRight, 640);
    EXPECT_EQ(s.ClipBottom, 480);
}

TEST_F(DrawStateTest, BlendParametersAreClampedAndModesChecked) {
    struct Case {
        int Mode, Param, StoredParam;
    };
    // 300 is stored as 255 and -5 as 0. Mode 27 comes last on purpose: the rejected calls below
    // are checked against what it leaves behind.
    for (const Case c : {Case{1, 300, 255}, Case{1, -5, 0}, Case{2, 128, 128}, Case{27, 1, 1}}) {
        EXPECT_EQ(DrawState_SetBlend(c.Mode, c.Param), 0);
        EXPECT_EQ(CurrentDrawState.BlendMode, c.Mode);
        EXPECT_EQ(CurrentDrawState.BlendParam, c.StoredParam);
    }
    // A mode out of range fails as a whole. The parameter 10 differs from the stored 1, so a call
    // that kept its parameter despite the bad mode would show.
    EXPECT_EQ(DrawState_SetBlend(28, 10), -1);
    EXPECT_EQ(DrawState_SetBlend(-1, 10), -1);
    EXPECT_EQ(CurrentDrawState.BlendMode, 27);
    EXPECT_EQ(CurrentDrawState.BlendParam, 1);
}

TEST_F(DrawStateTest, VertexColourFollowsBlendBrightnessAndByteOrder) {
    DrawState_SetBright(0x10, 0x20, 0x30);
    EXPECT_EQ(CurrentDrawState.VertexColor, 0xFF102030u);   // mode 0: opaque whatever the parameter
    DrawState_SetBlend(0, 100);
    EXPECT_EQ(CurrentDrawState.VertexColor, 0xFF102030u);
    // With this switch on, mode 0 takes its alpha from the blend parameter: 100 is 0x64.
    DrawState_SetUseAlphaInNoBlend(1);
    EXPECT_EQ(CurrentDrawState.VertexColor, 0x64102030u);
    // Switched off first, so that the 0x64 expected next comes from mode 1 itself.
    DrawState_SetUseAlphaInNoBlend(0);
    DrawState_SetBlend(1, 100);
    EXPECT_EQ(CurrentDrawState.VertexColor, 0x64102030u);
    DrawState_SetBright(300, -1, 0x30);
    EXPECT_EQ(CurrentDrawState.BrightColor, 0xFF0030u);
    // A back end that takes R, G, B, A in memory (Direct3D 11 below feature level 10_0).
    GraphCaps.VertexColorBgra = 0;
    // The flag is written directly, past the setters, so the colour has to be computed again by
    // hand. Red 0xFF and blue 0x30 trade places while alpha 0x64 stays on top: 0x64FF0030 becomes
    // 0x643000FF.
    UpdateVertexColor();
    EXPECT_EQ(CurrentDrawState.VertexColor, 0x643000FFu);
}

TEST_F(DrawStateTest, ChangesThatNeedTheStateAppliedAgainMarkIt) {
    struct Step {
        const char *Name;
        void (*Change)();
        int Dirty;
    };
    // The steps build on one another, so their order matters. "Same blend" repeats the defaults,
    // and "same alpha test" matches because the 300 before it was stored as 255.
    const Step steps[] = {
        {"same blend", [] { DrawState_SetBlend(0, 255); }, 0},
        {"blend mode", [] { DrawState_SetBlend(2, 255); }, 1},
        {"blend parameter only", [] { DrawState_SetBlend(2, 10); }, 0},
        {"brightness", [] { DrawState_SetBright(1, 2, 3); }, 0},
        {"alpha test", [] { DrawState_SetAlphaTest(5, 300); }, 1},
        {"same alpha test", [] { DrawState_SetAlphaTest(5, 255); }, 0},
        {"filter", [] { DrawState_SetFilter(1); }, 1},
        {"anisotropy", [] { DrawState_SetMaxAnisotropy(40); }, 1},
    };
    for (const Step &step : steps) {
        // Cleared before each step, since the reset and earlier steps leave the mark set.
        CurrentDrawState.StateDirty = 0;
        step.Change();
        EXPECT_EQ(CurrentDrawState.StateDirty, step.Dirty) << step.Name;
    }
    EXPECT_EQ(CurrentDrawState.AlphaTestParam, 255);
    EXPECT_EQ(CurrentDrawState.MaxAnisotropy, 16);
    // An unknown filter is refused, unlike the anisotropy of 40, which was cut to 16.
    EXPECT_EQ(DrawState_SetFilter(3), -1);
}

TEST_F(DrawStateTest, TheDrawAreaStaysOnTheTarget) {
    DrawState_SetClipRect(-20, 10, 5000, 100);
    EXPECT_EQ(CurrentDrawState.ClipLeft, 0);
    EXPECT_EQ(CurrentDrawState.ClipTop, 10);
    EXPECT_EQ(CurrentDrawState.ClipRight, 640);
    EXPECT_FLOAT_EQ(CurrentDrawState.ClipBottomF, 100.0f);
    // Right and bottom are raised from 10 to the left and top edges at 50; the corners are not
    // swapped.
    DrawState_SetClipRect(50, 50, 10, 10);   // an empty area, not an inverted one
    EXPECT_EQ(CurrentDrawState.ClipRight, 50);
    EXPECT_EQ(CurrentDrawState.ClipBottom, 50);
    DrawState_ResetClipRect();
    EXPECT_EQ(CurrentDrawState.ClipLeft, 0);
    EXPECT_EQ(CurrentDrawState.ClipBottom, 480);
}
