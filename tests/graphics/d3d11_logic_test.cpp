// The back end's own logic without a device: limits per feature level, the format choice with
// devices that lack given formats, the shader choice, the constant-buffer size rule.
#include "d3d11testing.h"

#include "mvlog.h"
#include "testing.h"

#include <set>

using namespace Morva;
using namespace MorvaTest;

namespace {

// Feeds tables of inputs to the back end's choosing functions and compares the returned structs
// field by field, so a new situation mostly means a new table row. The format tests pass
// FakeSupport as the device query. Its answers come from the file-level sets Missing and
// TextureOnly, which a test fills before the call and must leave empty for the next one. The
// shader tests build their input with Input and work out the expected pixel shader number with
// Plain or Family. Tests that look at the log start a fresh one before the call and read it back
// afterwards.
struct LimitsCase {
    int Level;
    // Size is compared with the width, height and overall texture limits alike, and FeatureLevel10
    // also serves as the expected DepthTextureAvailable.
    int Size, Targets, Primitives, FeatureLevel10;
};

TEST(D3D11Limits, FollowTheFeatureLevel) {
    const LimitsCase cases[] = {
        {D3D_FEATURE_LEVEL_9_1, 2048, 1, 65535, 0},      {D3D_FEATURE_LEVEL_9_2, 2048, 1, 1048575, 0},
        {D3D_FEATURE_LEVEL_9_3, 4096, 4, 1048575, 0},    {D3D_FEATURE_LEVEL_10_0, 8192, 8, 2147483647, 1},
        {D3D_FEATURE_LEVEL_10_1, 8192, 8, 2147483647, 1}, {D3D_FEATURE_LEVEL_11_0, 16384, 8, 2147483647, 1},
        {D3D_FEATURE_LEVEL_11_1, 16384, 8, 2147483647, 1},
    };
    for (const LimitsCase &c : cases) {
        // A failure prints the level as a decimal number: 37120 is 0x9100, level 9_1, and 45056 is
        // 0xB000, level 11_0.
        SCOPED_TRACE(c.Level);
        const D3D11Limits limits = BackendD3D11_LimitsForFeatureLevel(c.Level);
        EXPECT_EQ(limits.MaxTextureWidth, c.Size);
        EXPECT_EQ(limits.MaxTextureHeight, c.Size);
        EXPECT_EQ(limits.MaxTextureSize, c.Size);
        EXPECT_EQ(limits.RenderTargetNum, c.Targets);
        // From level 10_0 on the expected count is 2147483647, the largest int, so adding to this
        // limit in int arithmetic would overflow.
        EXPECT_EQ(limits.MaxPrimitiveCount, c.Primitives);
        EXPECT_EQ(limits.FeatureLevel10, c.FeatureLevel10);
        EXPECT_EQ(limits.DepthTextureAvailable, c.FeatureLevel10);
        // The last two limits have no column because the same value is expected at every level in
        // the table.
        EXPECT_EQ(limits.NonPowerOfTwoConditional, 1);
        EXPECT_EQ(limits.SquareOnly, 0);
    }
}

// ---- Format choice ---------------------------------------------------------------------------------

std::set<int> Missing, TextureOnly;

// Stands in for the device's format query. A format in neither set reports every use the fake
// knows, so a case names only what its device lacks.
int FakeSupport(DXGI_FORMAT format) {
    // Missing is asked first, so a format in both sets counts as absent.
    if (Missing.count(format)) return 0;
    UINT bits = D3D11_FORMAT_SUPPORT_TEXTURE2D;
    // The render-target and depth bits come and go together, for colour and depth formats alike.
    // With R8_UNORM in TextureOnly, it still answers with the texture bit but can no longer be
    // drawn into.
    if (!TextureOnly.count(format)) bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    return static_cast<int>(bits);
}

struct FormatCase {
    const char *Name;
    // Inside the struct these names hide the file-level sets; the test loop copies them over
    // before each call.
    std::set<int> Missing, TextureOnly;
    // Only the entries listed here are compared; a case says nothing about the rest of the table.
    std::vector<std::pair<int, DXGI_FORMAT>> Expected;   // index (or -16, -24, -32: depth view) and format
};

TEST(D3D11Formats, CandidatesAreTakenInOrder) {
    const DXGI_FORMAT R8G8B8A8 = DXGI_FORMAT_R8G8B8A8_UNORM;
    // Indexes that begin with the same format can fall back differently. Without B5G6R5, index 6
    // moves to B5G5R5A1 while index 33 moves to B8G8R8X8. Likewise a format that cannot be drawn
    // into stays good for index 25 (R8), but index 39 goes on to R8G8.
    const FormatCase cases[] = {
        {"everything",
         {},
         {},
         {{0, R8G8B8A8}, {6, DXGI_FORMAT_B5G6R5_UNORM}, {7, DXGI_FORMAT_B8G8R8X8_UNORM}, {8, DXGI_FORMAT_B4G4R4A4_UNORM},
          {9, R8G8B8A8}, {10, DXGI_FORMAT_B5G5R5A1_UNORM}, {11, R8G8B8A8}, {12, DXGI_FORMAT_BC1_UNORM}, {13, R8G8B8A8},
          {14, DXGI_FORMAT_BC2_UNORM}, {15, R8G8B8A8}, {16, DXGI_FORMAT_BC3_UNORM}, {17, DXGI_FORMAT_UNKNOWN},
          {21, DXGI_FORMAT_UNKNOWN}, {24, DXGI_FORMAT_R32G32B32A32_FLOAT}, {25, DXGI_FORMAT_R8_UNORM},
          {28, DXGI_FORMAT_R32_FLOAT}, {32, DXGI_FORMAT_R32G32_FLOAT}, {33, DXGI_FORMAT_B5G6R5_UNORM},
          {34, DXGI_FORMAT_B8G8R8X8_UNORM}, {35, R8G8B8A8}, {46, DXGI_FORMAT_R32G32_FLOAT},
          {-16, DXGI_FORMAT_D16_UNORM}, {-24, DXGI_FORMAT_D24_UNORM_S8_UINT}, {-32, DXGI_FORMAT_D32_FLOAT}}},
        {"no B5G6R5",
         {DXGI_FORMAT_B5G6R5_UNORM},
         {},
         {{6, DXGI_FORMAT_B5G5R5A1_UNORM}, {7, DXGI_FORMAT_B8G8R8X8_UNORM}, {33, DXGI_FORMAT_B8G8R8X8_UNORM}}},
        {"no 16-bit formats",
         {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM},
         {},
         {{6, R8G8B8A8}, {7, DXGI_FORMAT_B8G8R8X8_UNORM}, {8, R8G8B8A8}, {10, R8G8B8A8}, {12, DXGI_FORMAT_BC1_UNORM}}},
        {"no B5G6R5 nor B8G8R8X8: 32 bits take the 16-bit choice",
         {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM},
         {},
         {{6, DXGI_FORMAT_B5G5R5A1_UNORM}, {7, DXGI_FORMAT_B5G5R5A1_UNORM}, {33, R8G8B8A8}, {34, R8G8B8A8}}},
        {"no block formats",
         {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM},
         {},
         {{12, DXGI_FORMAT_B5G5R5A1_UNORM}, {13, R8G8B8A8}, {14, R8G8B8A8}, {16, R8G8B8A8}}},
        {"one-channel formats that cannot be drawn into",
         {},
         {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R16_FLOAT},
         {{25, DXGI_FORMAT_R8_UNORM}, {39, DXGI_FORMAT_R8G8_UNORM}, {27, DXGI_FORMAT_R16_FLOAT},
          {41, DXGI_FORMAT_R16G16_FLOAT}}},
        {"float32 four channels missing",
         {DXGI_FORMAT_R32G32B32A32_FLOAT},
         {},
         {{24, DXGI_FORMAT_R16G16B16A16_FLOAT}, {28, DXGI_FORMAT_R32_FLOAT}, {38, DXGI_FORMAT_R16G16B16A16_FLOAT}}},
        {"nothing but R8G8B8A8",
         {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_R8_UNORM,
          DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
         {},
         {{6, R8G8B8A8}, {7, R8G8B8A8}, {25, R8G8B8A8}, {29, R8G8B8A8}, {22, DXGI_FORMAT_UNKNOWN},
          {36, DXGI_FORMAT_UNKNOWN}}},
        {"no 24- or 32-bit depth",
         {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D32_FLOAT},
         {},
         {{-24, DXGI_FORMAT_D16_UNORM}, {-32, DXGI_FORMAT_D16_UNORM}}},
        {"no 32-bit depth",
         {DXGI_FORMAT_D32_FLOAT},
         {},
         {{-24, DXGI_FORMAT_D24_UNORM_S8_UINT}, {-32, DXGI_FORMAT_D24_UNORM_S8_UINT}}},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Assignment replaces the sets of the case before, so nothing carries over between cases.
        Missing = c.Missing;
        TextureOnly = c.TextureOnly;
        // DXGI_FORMAT_UNKNOWN is 0, so an entry left unwritten reads as UNKNOWN, the same as an
        // entry without a usable format.
        D3D11FormatTable table = {};
        BackendD3D11_ChooseFormats(&table, FakeSupport);
        // No case here takes R8G8B8A8 away, but the log test below does, and its first expected
        // line still names it as the screen format.
        EXPECT_EQ(table.Screen, DXGI_FORMAT_R8G8B8A8_UNORM);
        for (const auto &expected : c.Expected) {
            SCOPED_TRACE(expected.first);
            // A negative key picks a depth view by its bits: 16 / 8 - 2 = 0, 24 / 8 - 2 = 1 and 32
            // / 8 - 2 = 2.
            if (expected.first >= 0)
                EXPECT_EQ(table.Texture[expected.first], expected.second);
            else
                EXPECT_EQ(table.DepthView[-expected.first / 8 - 2], expected.second);
        }
    }
    // The sets outlive the test. The log test fills only Missing and relies on TextureOnly being
    // empty.
    Missing.clear();
    TextureOnly.clear();
}

TEST(D3D11Formats, ChoicesAndGapsAreLogged) {
    StartFreshLog();
    // The set is picked so that one run gives all kinds of lines: a first choice (BC2), a fallback
    // (24-bit depth to D16) and a gap (the 16-bit colour format).
    Missing = {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_BC1_UNORM,
               DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT};
    D3D11FormatTable table = {};
    BackendD3D11_ChooseFormats(&table, FakeSupport);
    Missing.clear();
    const std::vector<LogLine> lines = ReadLogLines();
    // The order of these lines is part of the expectation, because each search starts after the
    // line found before.
    const wchar_t *expected[] = {
        L"画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
        L"16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
        L"24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
        L"32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です",
        L"使用できる16bit カラーフォーマットがありませんでした",
        L"32bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です",
        L"α付き 16bit カラーフォーマットは DXGI_FORMAT_B4G4R4A4_UNORM です",
        L"ＤＸＴ１テクスチャフォーマットは使えません",
        L"ＤＸＴ２テクスチャフォーマットは使えません",
        L"ＤＸＴ３テクスチャフォーマットは DXGI_FORMAT_BC2_UNORM です",
        L"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした",
        L"使用できる α付き 32bit 描画可能カラーフォーマットが見つかりませんでした",
    };
    // Where the next search starts: one past the last hit. After a miss it stays put, so one
    // absent line does not make the lines after it fail too.
    int at = 0;
    for (const wchar_t *line : expected) {
        const int found = FindLine(lines, line, at);
        // PrintToString turns the wide string into text that the narrow failure message can hold.
        EXPECT_GE(found, 0) << "missing or out of order: " << testing::PrintToString(std::wstring(line));
        if (found >= 0) at = found + 1;
    }
    // B8G8R8X8 is still available here, yet index 6 stays empty: its candidates are B5G6R5,
    // B5G5R5A1 and R8G8B8A8, and all three are missing.
    EXPECT_EQ(table.Texture[6], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(table.Texture[12], DXGI_FORMAT_UNKNOWN);   // BC1 falls back to index 10, itself empty
    EXPECT_EQ(Morva::LogState.LastErrorCode, 0x01030001);
}

// ---- Shader choice -------------------------------------------------------------------------------------

struct ChoiceCase {
    const char *Name;
    ShaderChoiceInput In;
    int Row, VertexType, PixelShader;
    // -1 means that alpha is not tested, as in the multiply row. 0 is a real reference, so the two
    // must not be mixed up.
    float Reference;
    int Generic;
};

ShaderChoiceInput Input(int mode, int blend, int test, int textured, int blendTexture = 0, int blendKind = 0) {
    // BlendParam, BlendRange and ShaderSwitch stay zero unless a test sets them afterwards.
    ShaderChoiceInput in = {};
    in.BlendMode = mode;
    in.UseAlphaBlend = blend;
    in.UseAlphaTest = test;
    // -1 means no comparison set by the user. It has to be written out, since the initialiser
    // would leave 0.
    in.AlphaTestFunction = -1;
    in.Textured = textured;
    in.BlendTexture = blendTexture;
    in.BlendKind = blendKind;
    // One target is the normal case; a count of 2 moves the choice to row 14.
    in.RenderTargetCount = 1;
    return in;
}

// Plain adds no family offset, so it counts within the first block of textured pixel shaders.
int Plain(int kind, int shaderSwitch, int ignore, int generic) {
    return ShaderFirstTexturedPixel + TexturedPixelIndex(kind, shaderSwitch, ignore, generic);
}
// Each family takes up ShaderTexturedFamilySize consecutive numbers, so family 2 starts two blocks
// after the first textured shader. The shader switch and the generic flag are fixed at 0 here.
int Family(int family, int kind, int ignore) {
    return ShaderFirstTexturedPixel + family * ShaderTexturedFamilySize + TexturedPixelIndex(kind, 0, ignore, 0);
}

TEST(D3D11Shaders, ChoiceFollowsRowsAndAlphaRules) {
    ShaderChoiceInput twoTargets = Input(0, 0, 0, 0);
    twoTargets.RenderTargetCount = 2;
    ShaderChoiceInput userGreaterEqual = Input(1, 1, 0, 1);
    userGreaterEqual.AlphaTestFunction = D3D11_COMPARISON_GREATER_EQUAL;
    userGreaterEqual.AlphaTestReference = 100;
    // A copy that differs only in its comparison, so the pair shows that the function alone
    // decides between the generic shader and the fixed test.
    ShaderChoiceInput userGreater = userGreaterEqual;
    userGreater.AlphaTestFunction = D3D11_COMPARISON_GREATER;
    ShaderChoiceInput switched = Input(0, 1, 0, 1);
    switched.ShaderSwitch = 1;
    // After the input come row, vertex type, pixel shader, reference and generic flag. Vertex type
    // is 0 without a texture, 1 with one and 2 with a blend texture as well. In the textured rows
    // the ignore argument is 1 exactly when the input asks for neither alpha blending nor alpha
    // testing. An alpha-test format gives the reference 16, while a user's test gives its own, 100
    // here.
    const ChoiceCase cases[] = {
        {"opaque texture", Input(0, 0, 0, 1), 0, 1, Plain(0, 0, 1, 0), -1, 0},
        {"texture with alpha in mode 0 blends", Input(0, 1, 0, 1), 1, 1, Plain(0, 0, 0, 0), 0, 0},
        {"alpha-test format", Input(0, 0, 1, 1), 0, 1, Plain(0, 0, 0, 0), 16, 0},
        {"alpha blending", Input(1, 1, 0, 1), 1, 1, Plain(0, 0, 0, 0), 0, 0},
        {"alpha blending without transparency", Input(1, 0, 0, 1), 1, 1, Plain(0, 0, 1, 0), 0, 0},
        {"additive", Input(2, 1, 0, 1), 2, 1, Plain(0, 0, 0, 0), 0, 0},
        {"mode 3 subtracts in reverse", Input(3, 1, 0, 1), 16, 1, Plain(0, 0, 0, 0), 0, 0},
        {"multiply row tests nothing", Input(4, 1, 0, 1), 4, 1, Plain(0, 0, 0, 0), -1, 0},
        {"untextured box", Input(0, 0, 0, 0), 0, 0, ShaderFirstUntexturedPixel + UntexturedPixelIndex(0, 0), -1, 0},
        {"untextured additive", Input(2, 0, 0, 0), 2, 0, ShaderFirstUntexturedPixel + UntexturedPixelIndex(0, 0), 0, 0},
        {"two targets", twoTargets, 14, 0, ShaderFirstUntexturedPixel, -1, 0},
        {"inverse kind", Input(10, 1, 0, 1), 10, 1, Plain(2, 0, 0, 0), 0, 0},
        {"multiply kind", Input(11, 1, 0, 1), 11, 1, Plain(1, 0, 0, 0), 0, 0},
        {"premultiplied kind", Input(17, 1, 0, 1), 17, 1, Plain(4, 0, 0, 0), 0, 0},
        {"shader switch", switched, 1, 1, Plain(0, 1, 0, 0), 0, 0},
        {"user test other than greater", userGreaterEqual, 1, 1, Plain(0, 0, 0, 1), 100, 1},
        {"user greater uses the fixed test", userGreater, 1, 1, Plain(0, 0, 0, 0), 100, 0},
        {"plain blend texture without alpha", Input(0, 0, 0, 1, 1, 0), 0, 2, Family(ShaderFamilyBlendCross, 0, 1), -1, 0},
        {"plain blend texture with alpha", Input(0, 1, 0, 1, 1, 0), 1, 2, Family(ShaderFamilyBlendCross, 0, 0), 0, 0},
        {"wipe always blends", Input(0, 0, 0, 1, 1, 1), 1, 2, Family(ShaderFamilyBlendWipe, 0, 1), 0, 0},
        {"multiply blend texture", Input(0, 0, 1, 1, 1, 2), 1, 2, Family(ShaderFamilyBlendMultiply, 0, 0), 16, 0},
        {"blend texture ignored without a texture", Input(0, 0, 0, 0, 1, 1), 0, 0, ShaderFirstUntexturedPixel, -1, 0},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const ShaderChoice choice = BackendD3D11_ChooseShaderFor(c.In);
        EXPECT_EQ(choice.Row, c.Row);
        EXPECT_EQ(choice.VertexType, c.VertexType);
        EXPECT_EQ(choice.PixelShader, c.PixelShader);
        // Exact comparison of floats is fine here: the references are small whole numbers, which a
        // float holds exactly.
        EXPECT_EQ(choice.AlphaReference, c.Reference);
        EXPECT_EQ(choice.Generic, c.Generic);
        EXPECT_EQ(choice.Suppress, 0);
    }
}

TEST(D3D11Shaders, WipeParametersFollowTheSoftwareTable) {
    // The software wipe table: value i gives clamp(i * 256 / (r + 1) - l + 256, 0, 255) with
    // l = p * (65536 / (r + 1) + 256) / 256; the shader's scale and offset give the same ramp.
    for (int p : {0, 1, 40, 128, 254}) {
        // Range 1 is left out because it must give a hard edge, checked below, and parameter 255
        // because it suppresses the draw.
        for (int r : {2, 16, 64, 65, 128, 129, 255}) {
            ShaderChoiceInput in = Input(1, 1, 0, 1, 1, 1);
            in.BlendParam = p;
            in.BlendRange = r;
            const ShaderChoice choice = BackendD3D11_ChooseShaderFor(in);
            // With p = 128 and r = 64: 65536 / 65 = 1008, plus 256 is 1264, so l = 128 * 1264 /
            // 256 = 632. Value 150 then gives 590 - 632 + 256 = 214.
            const int l = p * (65536 / (r + 1) + 256) / 256;
            // Steps of 5 still reach both ends, 0 and 255.
            for (int i = 0; i < 256; i += 5) {
                int table = i * 256 / (r + 1) - l + 256;
                table = table < 0 ? 0 : table > 255 ? 255 : table;
                float f = static_cast<float>(i) / 255.0f * choice.WipeScale + choice.WipeOffset;
                f = f < 0 ? 0 : f > 1 ? 1 : f;
                // The integer divisions of the table drop their fractions, so two steps of 255 are
                // allowed between the ramps.
                EXPECT_NEAR(f * 255.0f, table, 2.0) << "p " << p << " r " << r << " i " << i;
            }
        }
    }
    // At range 1 the table formula would give 28 for value 99 and 156 for value 100 with parameter
    // 100. The test asks for a clean step between the two instead.
    ShaderChoiceInput hard = Input(1, 1, 0, 1, 1, 1);
    hard.BlendParam = 100;
    hard.BlendRange = 1;
    const ShaderChoice edge = BackendD3D11_ChooseShaderFor(hard);
    const auto kept = [&](int i) { return static_cast<float>(i) / 255.0f * edge.WipeScale + edge.WipeOffset >= 1.0f; };
    EXPECT_FALSE(kept(99));
    EXPECT_TRUE(kept(100));
    // Being below 1 is not enough for value 99: it must be fully out, with no half tone at the
    // edge.
    EXPECT_LE(static_cast<float>(99) / 255.0f * edge.WipeScale + edge.WipeOffset, 0.0f);
    // The range is still 1 from above; at parameter 255 the whole draw is expected to be dropped.
    hard.BlendParam = 255;
    EXPECT_EQ(BackendD3D11_ChooseShaderFor(hard).Suppress, 1);
}

// ---- Constant buffers ------------------------------------------------------------------------------------

TEST(D3D11ConstantBuffers, SizeMustBeAMultipleOf16) {
    StartFreshLog();
    EXPECT_EQ(BackendD3D11_CreateConstantBuffer(100, 0), nullptr);
    // Zero is a multiple of 16 as well, so the empty size has to be refused separately from 100,
    // which is 6 * 16 + 4.
    EXPECT_EQ(BackendD3D11_CreateConstantBuffer(0, 0), nullptr);
    const std::vector<LogLine> lines = ReadLogLines();
    EXPECT_GE(FindLine(lines, L"定数バッファのサイズは１６の倍数である必要があります"), 0);
}

} // namespace
