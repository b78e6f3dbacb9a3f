// The simple blit: a textured rectangle given in clip space, copied without any colour change.
// BlitVertex passes its two texture coordinates, BlitVertex8 eight (both feed BlitPixel, which
// samples texture 0 at the first).

struct BlitInput {
    float4 Position : POSITION;
    float2 TexCoord0 : TEXCOORD0;
    float2 TexCoord1 : TEXCOORD1;
};

struct BlitOutput {
    float4 Position : SV_POSITION;
    float2 TexCoord0 : TEXCOORD0;
    float2 TexCoord1 : TEXCOORD1;
};

BlitOutput BlitVertex(BlitInput input) {
    BlitOutput output;
    output.Position = input.Position;
    output.TexCoord0 = input.TexCoord0;
    output.TexCoord1 = input.TexCoord1;
    return output;
}

struct Blit8Input {
    float4 Position : POSITION;
    float2 TexCoord0 : TEXCOORD0;
    float2 TexCoord1 : TEXCOORD1;
    float2 TexCoord2 : TEXCOORD2;
    float2 TexCoord3 : TEXCOORD3;
    float2 TexCoord4 : TEXCOORD4;
    float2 TexCoord5 : TEXCOORD5;
    float2 TexCoord6 : TEXCOORD6;
    float2 TexCoord7 : TEXCOORD7;
};

struct Blit8Output {
    float4 Position : SV_POSITION;
    float2 TexCoord0 : TEXCOORD0;
    float2 TexCoord1 : TEXCOORD1;
    float2 TexCoord2 : TEXCOORD2;
    float2 TexCoord3 : TEXCOORD3;
    float2 TexCoord4 : TEXCOORD4;
    float2 TexCoord5 : TEXCOORD5;
    float2 TexCoord6 : TEXCOORD6;
    float2 TexCoord7 : TEXCOORD7;
};

Blit8Output BlitVertex8(Blit8Input input) {
    Blit8Output output;
    output.Position = input.Position;
    output.TexCoord0 = input.TexCoord0;
    output.TexCoord1 = input.TexCoord1;
    output.TexCoord2 = input.TexCoord2;
    output.TexCoord3 = input.TexCoord3;
    output.TexCoord4 = input.TexCoord4;
    output.TexCoord5 = input.TexCoord5;
    output.TexCoord6 = input.TexCoord6;
    output.TexCoord7 = input.TexCoord7;
    return output;
}

Texture2D BlitTexture : register(t0);
SamplerState BlitSampler : register(s0);

float4 BlitPixel(BlitOutput input) : SV_TARGET {
    return BlitTexture.Sample(BlitSampler, input.TexCoord0);
}
