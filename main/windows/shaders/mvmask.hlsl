#include "mvcommon.hlsli"

// Mask shaders: texture 0 is the picture, texture 1 the mask, read at the second texture
// coordinates. REVERSED 1 swaps what the mask keeps and hides.
//   CHANNEL -1: a hard mask: the pixel is dropped where the mask's red is 0 (reversed: not 0)
//   CHANNEL 0..3: a soft mask: the mask's red, green, blue or alpha (reversed: 1 - it)
//                 multiplies the picture's alpha

Texture2D Picture : register(t0);
Texture2D Mask : register(t1);
SamplerState PictureSampler : register(s0);
SamplerState MaskSampler : register(s1);

PixelOutput main(Interpolants input) {
    float4 color = Picture.Sample(PictureSampler, input.TexCoords.xy) * input.Diffuse;
    float4 mask = Mask.Sample(MaskSampler, input.TexCoords.zw);
#if CHANNEL < 0
    PixelOutput output;
    output.Keep = REVERSED;
    if (mask.r != 0.0) output.Keep = 1 - REVERSED;
#else
#if CHANNEL == 0
    float amount = mask.r;
#elif CHANNEL == 1
    float amount = mask.g;
#elif CHANNEL == 2
    float amount = mask.b;
#else
    float amount = mask.a;
#endif
#if REVERSED
    amount = 1.0 - amount;
#endif
    PixelOutput output;
    output.Keep = 1.0;
    color.a = color.a * amount;
#endif
    output.Color = color;
    return output;
}
