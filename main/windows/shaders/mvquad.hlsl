#include "mvcommon.hlsli"

// Textured rectangles drawn as instances of a four-vertex strip. A record (QuadInstance2D) holds
// one rectangle: its edges in pixels of the draw target, the texture coordinates at those edges,
// its colour and depth, and an under layer (a colour and a shift of the texture coordinates) that
// is drawn first. Each record is drawn once (Top is always 1) or twice, under layer then top
// (the layout steps the record every second instance and Top alternates 0, 1). Corners and layers
// are picked by multiplying with 0 and 1, which keeps positions and texture coordinates exact.

struct QuadInput {
    float2 Corner : POSITION;      // (0, 0) top-left, (1, 0), (0, 1), (1, 1) bottom-right
    float4 Edges : TEXCOORD0;      // left, top, right, bottom
    float4 TexEdges : TEXCOORD1;   // u, v at the left and top edges, u, v at the right and bottom
    float4 Diffuse : COLOR0;
    float4 UnderDiffuse : COLOR1;
    float2 DepthShift : TEXCOORD2; // depth, and the under layer's shift of u
    float Top : TEXCOORD3;         // 1 the rectangle itself, 0 its under layer
};

Interpolants main(QuadInput input) {
    Interpolants output;
    float2 near = float2(1.0, 1.0) - input.Corner;
    float under = 1.0 - input.Top;
    float x = input.Edges.x * near.x + input.Edges.z * input.Corner.x;
    float y = input.Edges.y * near.y + input.Edges.w * input.Corner.y;
    output.Position = float4(x * Transform2D.x + Transform2D.z, y * Transform2D.y + Transform2D.w, input.DepthShift.x, 1.0);
    output.Diffuse = input.Diffuse * input.Top + input.UnderDiffuse * under;
    output.Specular = float4(0.0, 0.0, 0.0, 0.0);
    output.TexCoords = float4(input.TexEdges.x * near.x + input.TexEdges.z * input.Corner.x + input.DepthShift.y * under,
                              input.TexEdges.y * near.y + input.TexEdges.w * input.Corner.y, 0.0, 0.0);
    return output;
}
