// The Direct3D 11 back end: device and resources, the vertex batch, the cached pipeline state and
// the shader choice. The rest of graphics reaches the device only through these operations.
// Every creating or uploading operation takes `async`: non-zero when the caller runs on an
// asynchronous loader thread, which has the main thread run the device call.
#ifndef MVGRAPHICSD3D11_H
#define MVGRAPHICSD3D11_H

#include "../mvgraph.h"

namespace Morva {

// ---- Device limits (from the feature level) ---------------------------------------------------
struct D3D11Limits {
    int MaxTextureWidth, MaxTextureHeight;
    int MaxTextureSize;             // the smaller of the two; what splitting uses
    int RenderTargetNum;            // simultaneous render targets, at most 8
    int MaxPrimitiveCount;
    int PowerOfTwoRequired;
    int NonPowerOfTwoConditional;
    int SquareOnly;
    int FeatureLevel10;             // at least 10_0: B8G8R8A8 vertex colours
};
extern D3D11Limits D3D11DeviceLimits;

// ---- Start-up and end -----------------------------------------------------------------------------
int BackendD3D11_Setup();           // 0, or -1 with everything released again
void BackendD3D11_Terminate();
int BackendD3D11_Active();

// ---- Textures of graphs ---------------------------------------------------------------------------
size_t BackendD3D11_TextureRecordSize();          // bytes following each OrigTexture
int BackendD3D11_FormatAvailable(int formatIndex); // the format table has a device format for it
int BackendD3D11_CreateOrigTextures(GraphOrig *orig, int async);
void BackendD3D11_ReleaseOrigTextures(GraphOrig *orig);
// Uploads the rectangle (x, y, width, height) of image to (destX, destY) of the piece, converting
// to the layout of the piece's device format and making the lower mip levels. alphaImage (or
// null) has the image's geometry and gives alpha from its red channel; with useTransColor the
// pixels of orig->TransColor get alpha 0 (ConvertPixels does both). Block-compressed images go
// to block-compressed device formats as they are and are decoded for any other device format.
int BackendD3D11_TransferImage(GraphOrig *orig, OrigTexture *piece, int destX, int destY, const BaseImage *image,
                               int x, int y, int width, int height, const BaseImage *alphaImage, int useTransColor,
                               int async);

// ---- Batch and state --------------------------------------------------------------------------------
// Vertex types of the 2D path: 0 untextured, 1 textured, 2 with a blend texture.
struct Vertex2D {          // format 0, 20 bytes
    float x, y, z, rhw;
    uint32_t Color;
};
struct Vertex2DTex {       // format 1, 28 bytes
    float x, y, z, rhw;
    uint32_t Color;
    float u, v;
};
struct Vertex2DBlend {     // format 2, 40 bytes
    float x, y, z, rhw;
    uint32_t Color, Specular;
    float u, v, u2, v2;
};

int Batch_Flush(int subMode, int async);
void *Batch_Reserve(int vertexType, int count);   // null when there is no device or mapping failed
int BackendD3D11_BeginScene();
int BackendD3D11_DrawCallCount();                 // draws of the current frame
void BackendD3D11_ResetDrawCallCount();

int State_SetTexture(OrigTexture *texture);       // null unbinds
int State_SetBlendTexture(OrigTexture *texture, int width, int height);
int State_SetBlend(int mode, int alphaTest, int useAlpha);
int State_SetAlphaTest(int function, int reference);
int State_SetFilter(int mode);
int State_SetMaxAnisotropy(int count);
int State_SetShaderSwitch(int on);
int State_Apply(int flags);                       // from the draw state; flag bits as the graph draw builds them
int State_ChooseShaders();
void State_ForceReapply();                        // re-apply the cached state after a present or restore

// ---- Targets and present ------------------------------------------------------------------------------
// Render target 0: the screen (back or front) when graph is null, else a render-target graph.
int BackendD3D11_SetRenderTarget(int index, GraphOrig *graph);
int BackendD3D11_SetViewport(int x, int y, int width, int height);
int BackendD3D11_ClearTarget(uint32_t colorRgb);
// Sub back buffer blit when in use, then Present; 0, -1, or -2 when the device was removed or
// reset (the screen code then recreates the back end and restores every graph).
int BackendD3D11_Present(int waitVsync);
// Reads the current draw target's pixels into an ARGB8 image (the caller releases it).
int BackendD3D11_ReadTarget(int x, int y, int width, int height, BaseImage *image);

} // namespace Morva

#endif
