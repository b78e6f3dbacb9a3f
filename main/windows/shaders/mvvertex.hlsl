#include "mvcommon.hlsli"

// The standard vertex shaders, one per standard vertex format (FORMAT):
//   0 2D untextured     x, y, z, rhw, colour
//   1 2D textured       x, y, z, rhw, colour, u, v
//   2 2D blend texture  x, y, z, rhw, colour, specular, u, v, u2, v2
//   3 3D untextured     position, colour
//   4 3D textured       position, colour, u, v
//   5 3D lit            position, normal, diffuse, specular, u, v, u2, v2
//   6 3D extended       position, normal, diffuse, specular, tangent, binormal, u, v, s, t (x2)
// 2D positions are pixels of the draw target, turned into clip space by Transform2D. rhw is 1
// plus the texture slot of a batch of several textures (format 1; 1 for every other batch):
// the slot goes on in TexCoords.z. 3D positions go through the world, view and projection matrices.

struct VertexInput {
#if FORMAT <= 2
    float4 Position : POSITION;
#else
    float3 Position : POSITION;
#endif
#if FORMAT >= 5
    float3 Normal : NORMAL;
#endif
    float4 Diffuse : COLOR0;
#if FORMAT == 2 || FORMAT >= 5
    float4 Specular : COLOR1;
#endif
#if FORMAT == 6
    float3 Tangent : TANGENT;
    float3 Binormal : BINORMAL;
#endif
#if FORMAT == 1 || FORMAT == 4
    float2 TexCoord : TEXCOORD0;
#elif FORMAT == 2 || FORMAT == 5
    float2 TexCoord : TEXCOORD0;
    float2 TexCoord2 : TEXCOORD1;
#elif FORMAT == 6
    float4 TexCoord : TEXCOORD0;
    float4 TexCoord2 : TEXCOORD1;
#endif
};

Interpolants main(VertexInput input) {
    Interpolants output;
#if FORMAT <= 2
    output.Position = float4(input.Position.x * Transform2D.x + Transform2D.z,
                             input.Position.y * Transform2D.y + Transform2D.w, input.Position.z, 1.0);
#else
    float4 world = mul(float4(input.Position, 1.0), WorldMatrix);
    output.Position = mul(mul(world, ViewMatrix), ProjectionMatrix);
#endif
    output.Diffuse = input.Diffuse;
#if FORMAT == 2 || FORMAT >= 5
    output.Specular = input.Specular;
#else
    output.Specular = float4(0.0, 0.0, 0.0, 0.0);
#endif
#if FORMAT == 1
    output.TexCoords = float4(input.TexCoord, input.Position.w - 1.0, 0.0);
#elif FORMAT == 4
    output.TexCoords = float4(input.TexCoord, 0.0, 0.0);
#elif FORMAT == 2 || FORMAT == 5
    output.TexCoords = float4(input.TexCoord, input.TexCoord2);
#elif FORMAT == 6
    output.TexCoords = float4(input.TexCoord.xy, input.TexCoord2.xy);
#else
    output.TexCoords = float4(0.0, 0.0, 0.0, 0.0);
#endif
    return output;
}
