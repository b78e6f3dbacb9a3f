// Live2D model drawing, Direct3D 9 (shader model 2.0).
float4x4 Projection : register(c0);
float4x4 ClipMatrix : register(c4);
float4 BaseColor : register(c8);
float4 ChannelFlag : register(c9);

sampler2D ModelTexture : register(s0);
sampler2D MaskTexture : register(s1);

struct VertexIn {
    float2 Position : POSITION0;
    float2 Uv : TEXCOORD0;
};

struct VertexOut {
    float4 Position : POSITION0;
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

float4 PixelNormal(VertexOut input) : COLOR0 {
    return tex2D(ModelTexture, input.Uv) * BaseColor;
}

float4 PixelMasked(VertexOut input) : COLOR0 {
    float4 mask = tex2Dproj(MaskTexture, input.ClipPosition) * ChannelFlag;
    return tex2D(ModelTexture, input.Uv) * BaseColor * (mask.r + mask.g + mask.b + mask.a);
}

float4 PixelMaskSetup(VertexOut input) : COLOR0 {
    return ChannelFlag * tex2D(ModelTexture, input.Uv).a;
}
