// Live2D model drawing, Direct3D 11 (shader model 4.0).
// Vertex: position in model units and texture coordinate. The projection maps model units to the
// screen; ClipMatrix maps them into the mask texture for masked drawables.
cbuffer ModelConstants : register(b0) {
    float4x4 Projection;
    float4x4 ClipMatrix;
    float4 BaseColor;        // premultiplied colour and opacity of the drawable
    float4 MultiplyColor;
    float4 ScreenColor;
    float4 ChannelFlag;      // the mask texture channel the drawable's mask lives in
};

Texture2D ModelTexture : register(t0);
Texture2D MaskTexture : register(t1);
SamplerState LinearSampler : register(s0);

struct VertexIn {
    float2 Position : POSITION0;
    float2 Uv : TEXCOORD0;
};

struct VertexOut {
    float4 Position : SV_POSITION;
    float2 Uv : TEXCOORD0;
    float4 ClipPosition : TEXCOORD1;
};

VertexOut VertexNormal(VertexIn input) {
    VertexOut output;
    output.Position = mul(float4(input.Position, 0.0f, 1.0f), Projection);
    output.Uv = float2(input.Uv.x, 1.0f - input.Uv.y);
    output.ClipPosition = mul(float4(input.Position, 0.0f, 1.0f), ClipMatrix);
    return output;
}

float4 Shade(float2 uv) {
    float4 texel = ModelTexture.Sample(LinearSampler, uv);
    texel.rgb *= MultiplyColor.rgb;
    texel.rgb = texel.rgb + ScreenColor.rgb - texel.rgb * ScreenColor.rgb;
    return texel * BaseColor;
}

float4 PixelNormal(VertexOut input) : SV_TARGET {
    return Shade(input.Uv);
}

float4 PixelNormalPremultipliedAlpha(VertexOut input) : SV_TARGET {
    float4 color = Shade(input.Uv);
    color.rgb *= color.a;
    return color;
}
