#include "mvcommon.hlsli"

// Pixel shaders of 2D drawing. Built once per combination of:
//   KIND     the blend table's shader kind:
//            0 plain: texture x vertex colour
//            1 multiply with alpha: colour faded towards white as alpha falls, so that a
//              multiplying blend leaves transparent parts of the destination unchanged
//            2 inverse: the colour inverted (1 - rgb), alpha kept
//            3 double: the colour doubled (saturated), for brightening blends
//            4 premultiplied source: the texture holds premultiplied colour; the vertex colour's
//              alpha scales the colour too, so blends with ONE as the source factor stay right
//            5 premultiplied inverse: as 4, then the colour becomes alpha - rgb (the inverse in
//              premultiplied terms)
//            6 premultiply: a straight-alpha source is premultiplied (rgb x alpha) for blends
//              into premultiplied targets
//   TEXTURED 0 untextured (vertex colour only), 1 with texture 0
//   FAMILY   with a texture: 0 plain, 1 blend texture cross-fade (lerp towards the blend texture
//            by BlendParam.x), 2 wipe (alpha x saturate(blend red x BlendParam.y + BlendParam.z)),
//            3 blend texture multiply (colour and alpha x lerp(1, blend texel, BlendParam.x))
//            4 several textures: as 0, from the texture of slot TexCoords.z (0..7: t0..t7), which
//              the vertex shader takes from the vertex; a primitive has one slot, so all pixels of
//              a 2 x 2 quad take the same branch and sample with the plain family's level of detail
//   SWITCH   1: the colour channels picked by ShaderSwitch.xyz are replaced by white before the
//            vertex colour is applied (a texture drawn as a silhouette in the vertex colour)
//   IGNORE_ALPHA 1: the texture's alpha reads as 1
//   GENERIC  1: the alpha test uses AlphaTest's comparison function, 0: alpha > reference

Texture2D Texture0 : register(t0);
#if FAMILY == 4
Texture2D Texture1 : register(t1);
Texture2D Texture2 : register(t2);
Texture2D Texture3 : register(t3);
Texture2D Texture4 : register(t4);
Texture2D Texture5 : register(t5);
Texture2D Texture6 : register(t6);
Texture2D Texture7 : register(t7);
#else
Texture2D BlendTexture : register(t1);
#endif
SamplerState Sampler0 : register(s0);
SamplerState Sampler1 : register(s1);

PixelOutput main(Interpolants input) {
#if TEXTURED && FAMILY == 4
    // Branches three deep: the compiler the build uses has no ?: and no [branch].
    float2 uv = input.TexCoords.xy;
    float slot = input.TexCoords.z;
    float4 color;
    if (slot < 3.5) {
        if (slot < 1.5) {
            if (slot < 0.5) color = Texture0.Sample(Sampler0, uv);
            else color = Texture1.Sample(Sampler0, uv);
        } else {
            if (slot < 2.5) color = Texture2.Sample(Sampler0, uv);
            else color = Texture3.Sample(Sampler0, uv);
        }
    } else {
        if (slot < 5.5) {
            if (slot < 4.5) color = Texture4.Sample(Sampler0, uv);
            else color = Texture5.Sample(Sampler0, uv);
        } else {
            if (slot < 6.5) color = Texture6.Sample(Sampler0, uv);
            else color = Texture7.Sample(Sampler0, uv);
        }
    }
#elif TEXTURED
    float4 color = Texture0.Sample(Sampler0, input.TexCoords.xy);
#endif
#if TEXTURED
#if IGNORE_ALPHA
    color.a = 1.0;
#endif
#if SWITCH
    color.rgb = lerp(color.rgb, float3(1.0, 1.0, 1.0), ShaderSwitch.xyz);
#endif
#if FAMILY == 1
    color = lerp(color, BlendTexture.Sample(Sampler1, input.TexCoords.zw), BlendParam.x);
#elif FAMILY == 2
    color.a = color.a * saturate(BlendTexture.Sample(Sampler1, input.TexCoords.zw).r * BlendParam.y + BlendParam.z);
#elif FAMILY == 3
    color = color * lerp(float4(1.0, 1.0, 1.0, 1.0), BlendTexture.Sample(Sampler1, input.TexCoords.zw), BlendParam.x);
#endif
    color = color * input.Diffuse;
#else
    float4 color = input.Diffuse;
#endif
#if KIND == 1
    color.rgb = lerp(float3(1.0, 1.0, 1.0), color.rgb, color.a);
#elif KIND == 2
    color.rgb = float3(1.0, 1.0, 1.0) - color.rgb;
#elif KIND == 3
    color.rgb = saturate(color.rgb * 2.0);
#elif KIND == 4
    color.rgb = color.rgb * input.Diffuse.a;
#elif KIND == 5
    color.rgb = color.a - color.rgb * input.Diffuse.a;
#elif KIND == 6
    color.rgb = color.rgb * color.a;
#endif
    PixelOutput output;
    output.Color = color;
    ALPHA_TEST(color.a, output.Keep);
    return output;
}
