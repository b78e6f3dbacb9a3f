// Shared by every shader of the set: the constant buffers the back end fills and the one
// interpolant layout that every vertex shader writes and every pixel shader reads (identical in
// all pairs, so any vertex shader links with any pixel shader).

// Slot 0 of the vertex stage (768 bytes).
cbuffer VertexBase : register(b0) {
    float4 Transform2D;         // pixels to clip space: x * Transform2D.x + Transform2D.z, y likewise
    float4x4 ViewMatrix;        // 3D formats: row vectors, world then view then projection
    float4x4 ProjectionMatrix;
    float4x4 WorldMatrix;
    float4 VertexBaseSpare[35];
};

// Slot 1 of the pixel stage (256 bytes).
cbuffer PixelBase : register(b1) {
    float4 AlphaTest;           // x reference 0..255 (-1: no test), y comparison function 1..8
    float4 ShaderSwitch;        // xyz: 1.0 or 0.0 per colour channel while the switch is on
    float4 PixelBaseSpare[14];
};

// Slot 4 of the pixel stage (64 bytes): the blend texture.
cbuffer PixelBlend : register(b4) {
    float4 BlendParam;          // x ratio 0..1, y wipe scale, z wipe offset
    float4 PixelBlendSpare[3];
};

struct Interpolants {
    float4 Position : SV_POSITION;
    float4 Diffuse : COLOR0;
    float4 Specular : COLOR1;
    float4 TexCoords : TEXCOORD0;   // xy the texture, zw the blend texture
};

// The alpha test on 8-bit alpha, as a statement that sets keep to 1 to keep the pixel and to 0
// to drop it (a macro: the shader compiler the build uses has no user functions). With GENERIC 1
// it compares with AlphaTest.y's function (Direct3D's numbering: 1 never, 2 less, 3 equal,
// 4 less-equal, 5 greater, 6 not equal, 7 greater-equal, 8 always); otherwise alpha must exceed
// the reference.
#if GENERIC
#define ALPHA_TEST(alpha, keep) { \
    float a8 = floor((alpha) * 255.0 + 0.5); \
    float reference = AlphaTest.x; \
    float function = AlphaTest.y; \
    keep = 0.0; \
    if (function > 7.5) keep = 1.0; \
    if (function > 1.5 && function < 2.5 && a8 < reference) keep = 1.0; \
    if (function > 2.5 && function < 3.5 && a8 == reference) keep = 1.0; \
    if (function > 3.5 && function < 4.5 && a8 <= reference) keep = 1.0; \
    if (function > 4.5 && function < 5.5 && a8 > reference) keep = 1.0; \
    if (function > 5.5 && function < 6.5 && a8 != reference) keep = 1.0; \
    if (function > 6.5 && function < 7.5 && a8 >= reference) keep = 1.0; \
}
#else
#define ALPHA_TEST(alpha, keep) { \
    keep = 0.0; \
    if (floor((alpha) * 255.0 + 0.5) > AlphaTest.x) keep = 1.0; \
}
#endif

// What a pixel shader returns: the colour, and whether the pixel is kept. The build turns the
// write of Keep into a discard of the pixel where it is 0 (see tools/mvshaderc), so Keep is never
// a real render-target output.
struct PixelOutput {
    float4 Color : SV_TARGET0;
    float Keep : SV_TARGET7;
};
