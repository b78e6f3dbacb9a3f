// The Direct3D 11 back end's fixed shader set: the groups of the built-in shader code block, in
// block order, and the index of each shader inside its group. Shared by the library and by the
// build tool that compiles the HLSL sources (tools/mvshaderc), so both agree on the layout.
// The block is a header of one 16-bit byte-code size per entry (0: entry absent), then the byte
// codes back to back.
#ifndef MVSHADERSET_H
#define MVSHADERSET_H

namespace Morva {

// Shader kinds of the blend table (what each computes: main/windows/shaders/mvpixel.hlsl).
enum ShaderKindNumber {
    ShaderKindPlain = 0,                // texture x vertex colour
    ShaderKindMultiplyAlpha = 1,        // faded towards white as alpha falls, for multiplying blends
    ShaderKindInverse = 2,              // the colour inverted
    ShaderKindDouble = 3,               // the colour doubled
    ShaderKindPremultipliedSource = 4,  // the texture holds premultiplied colour
    ShaderKindPremultipliedInverse = 5, // as 4, then the inverse in premultiplied terms
    ShaderKindPremultiply = 6           // a straight-alpha source premultiplied
};
constexpr int ShaderKindCount = 7;
constexpr int ShaderStandardVertexCount = 7;       // one per standard vertex format
constexpr int ShaderUntexturedPixelCount = ShaderKindCount * 2;
constexpr int ShaderTexturedFamilySize = ShaderKindCount * 8;
constexpr int ShaderTexturedFamilyCount = 5;       // plain; blend texture kinds 0, 1 (wipe), 2; several textures
constexpr int ShaderTexturedPixelCount = ShaderTexturedFamilySize * ShaderTexturedFamilyCount;
constexpr int ShaderMaskSetCount = 4;              // the four-channel mask sets
constexpr int ShaderMaskCount = 1 + 1 + ShaderMaskSetCount * 2;
constexpr int ShaderBlitVertexCount = 2;           // two coordinates; eight coordinates
constexpr int ShaderBlitPixelCount = 1;
constexpr int ShaderQuadVertexCount = 1;           // textured rectangles drawn as instances

// First entry of each group in the block.
constexpr int ShaderFirstStandardVertex = 0;
constexpr int ShaderFirstUntexturedPixel = ShaderFirstStandardVertex + ShaderStandardVertexCount;
constexpr int ShaderFirstTexturedPixel = ShaderFirstUntexturedPixel + ShaderUntexturedPixelCount;
constexpr int ShaderFirstMask = ShaderFirstTexturedPixel + ShaderTexturedPixelCount;
constexpr int ShaderFirstBlitVertex = ShaderFirstMask + ShaderMaskCount;
constexpr int ShaderFirstBlitPixel = ShaderFirstBlitVertex + ShaderBlitVertexCount;
constexpr int ShaderFirstQuadVertex = ShaderFirstBlitPixel + ShaderBlitPixelCount;
constexpr int ShaderCodeEntryCount = ShaderFirstQuadVertex + ShaderQuadVertexCount;

// Families of the textured set.
enum ShaderTexturedFamily {
    ShaderFamilyPlain = 0,
    ShaderFamilyBlendCross = 1,   // blend texture kind 0
    ShaderFamilyBlendWipe = 2,    // blend texture kind 1
    ShaderFamilyBlendMultiply = 3, // blend texture kind 2
    ShaderFamilySeveral = 4       // as plain, the texture picked per vertex from up to TextureSlotCount bound
};
// Textures a batch of the several-textures family binds at once (t0..t7); the vertex's slot
// picks one (main/windows/shaders/mvpixel.hlsl).
constexpr int TextureSlotCount = 8;

// Index inside the untextured set.
constexpr int UntexturedPixelIndex(int kind, int genericTest) { return kind * 2 + genericTest; }
// Index inside one textured family.
constexpr int TexturedPixelIndex(int kind, int shaderSwitch, int ignoreTextureAlpha, int genericTest) {
    return 8 * kind + 4 * shaderSwitch + 2 * ignoreTextureAlpha + genericTest;
}
// Mask entries: the plain and the reversed mask, then the four plain and four reversed channel masks.
constexpr int MaskPlainIndex = 0;
constexpr int MaskReversedIndex = 1;
constexpr int MaskChannelIndex(int reversed, int channel) { return 2 + reversed * ShaderMaskSetCount + channel; }

} // namespace Morva

#endif
