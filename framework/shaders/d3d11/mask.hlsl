// Live2D clipping masks, Direct3D 11 (shader model 4.0): drawing a mask into one channel of the
// mask texture, and drawing a masked drawable through it.
cbuffer MaskConstants : register(b0) {
    float4x4 Projection;
    float4x4 ClipMatrix;
    float4 BaseColor;        // x, y, z, w: the mask's rectangle in the mask texture
    float4 ChannelFlag;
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

VertexOut VertexMaskSetup(VertexIn input) {
    VertexOut output;
    output.Position = mul(float4(input.Position, 0.0f, 1.0f), Projection);
    output.ClipPosition = output.Position;
    output.Uv = float2(input.Uv.x, 1.0f - input.Uv.y);
    return output;
}

float4 PixelMaskSetup(VertexOut input) : SV_TARGET {
    float2 p = input.ClipPosition.xy / input.ClipPosition.w;
    float inside = step(BaseColor.x, p.x) * step(BaseColor.y, p.y) * step(p.x, BaseColor.z) * step(p.y, BaseColor.w);
    return ChannelFlag * ModelTexture.Sample(LinearSampler, input.Uv).a * inside;
}

float MaskValue(float4 clipPosition) {
    float4 mask = MaskTexture.Sample(LinearSampler, clipPosition.xy / clipPosition.w) * ChannelFlag;
    return mask.r + mask.g + mask.b + mask.a;
}

float4 PixelMasked(VertexOut input) : SV_TARGET {
    return ModelTexture.Sample(LinearSampler, input.Uv) * BaseColor * MaskValue(input.ClipPosition);
}

float4 PixelMaskedInverted(VertexOut input) : SV_TARGET {
    return ModelTexture.Sample(LinearSampler, input.Uv) * BaseColor * (1.0f - MaskValue(input.ClipPosition));
}
