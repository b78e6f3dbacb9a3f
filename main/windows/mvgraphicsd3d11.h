// The Direct3D 11 back end: device and resources, the vertex batch, the cached pipeline state and
// the shader choice. The rest of graphics reaches it only through its table, BackendD3D11Ops
// (main/mvgraphbackend.h, filled in mvgraphicsd3d11backend.cpp); these are the operations behind
// the table, named BackendD3D11_ like every function of the back end, for the back end's own
// sources and its tests. Every creating or uploading operation takes `async`: non-zero when the
// caller runs on an asynchronous loader thread, which has the main thread run the device call.
// Everything else belongs to the main thread.
#ifndef MVGRAPHICSD3D11_H
#define MVGRAPHICSD3D11_H

#include "../mvgraphbackend.h"

namespace Morva {

// ---- Settings (made by the screen set-up before BackendD3D11_Setup) ---------------------------
// The screen size, window mode, refresh rate and background colour come from ScreenSettings,
// WindowModeFlag and ScreenState.
struct D3D11Settings {
    int MinFeatureLevel;        // 0: none set (11_1 and 11_0 are tried); else a D3D_FEATURE_LEVEL (0x9100..0xb100)
    int UseWarp;                // the software rasteriser (no minimum set: 10_0 becomes the minimum)
    int MultiThreaded;          // device created without the single-threaded flag, plus a deferred context
    int MultiSampleCount;       // of the screen: used when 2 or more (feature level 10_0 and up)
    int MultiSampleQuality;
    int ZBufferBitDepth;        // 16 (also 0), 24 or 32
    int PresentBilinear;        // the present scales the screen into the window bilinearly (else point sampling)
};
extern D3D11Settings D3D11Setting;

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
    int DepthTextureAvailable;      // off below 10_0
    int DeferredDrawAvailable;      // off below 10_0
};
extern D3D11Limits D3D11DeviceLimits;   // all 0 while the back end is not set up
// The limits of a feature level (a D3D_FEATURE_LEVEL value); pure.
D3D11Limits BackendD3D11_LimitsForFeatureLevel(int featureLevel);

// ---- Start-up and end -----------------------------------------------------------------------------
int BackendD3D11_Setup();           // 0, or -1 with everything released again
void BackendD3D11_Terminate();
int BackendD3D11_Active();
// Calls on the device and its context made from any thread other than the one that set the back
// end up (the main thread; loader threads hand their device work to it). Stays 0: tests check it.
int BackendD3D11_OffThreadCalls();
// Releases and recreates the swap chain, depth buffer and sub back buffer for the current screen
// settings, keeping the device and every texture (a mode change that keeps the device); 0 or -1.
int BackendD3D11_RecreateScreen();
// 1 once the device has been removed (a present or a resize of the window's buffers reported it):
// recreate the back end and restore. ForcedDeviceFailures (main/mvgraphbackend.h) makes it happen.
int BackendD3D11_DeviceLost();
// The graph capabilities of the device's limits.
void BackendD3D11_TakeCaps(GraphDeviceCaps *caps);

// ---- Textures of graphs ---------------------------------------------------------------------------
size_t BackendD3D11_TextureRecordSize();          // bytes following each OrigTexture
int BackendD3D11_CreateOrigTextures(GraphOrig *orig, int async);
void BackendD3D11_ReleaseOrigTextures(GraphOrig *orig);
// Uploads the rectangle (x, y, width, height) of image to (destX, destY) of the piece, converting
// it (with the alpha image and the transparent colour, as ConvertPixels does) to the piece's
// device format and making the lower mip levels by halving. Block-compressed images are copied
// as they are into block-compressed pieces and decoded for the others.
int BackendD3D11_TransferImage(GraphOrig *orig, OrigTexture *piece, int destX, int destY, const BaseImage *image,
                               const BaseImage *alphaImage, int x, int y, int width, int height, int useTransColor,
                               uint32_t transColor, int async);

// ---- Batch and state (Batch_ and State_ of main/mvgraphbackend.h) -----------------------------------
int BackendD3D11_BatchFlush(int subMode, int async);
void *BackendD3D11_BatchReserve(int vertexType, int count, int topology);
void BackendD3D11_BatchUnreserve(int count);
// 1 when vertex types 3 and 4 can be drawn (their layouts and shader exist and they are not switched off).
int BackendD3D11_QuadInstances();
// Test switch: vertex types 3 and 4 off (1) or back on (0); the draws then write six vertices per rectangle.
void BackendD3D11_DisableQuadInstances(int disable);
// Test switch: how many textures a batch of textured vertices may bind at once (1..8, default 8);
// 1 is the old rule, a new batch at every texture change. Unbinds every texture.
void BackendD3D11_LimitTextureSlots(int slots);
// The slot of the bound texture: what BackendD3D11_SetTexture returned for it (for tests that
// write vertices themselves).
int BackendD3D11_TextureSlot();
int BackendD3D11_BeginScene();
int BackendD3D11_DrawCallCount();                 // draws since the last reset
void BackendD3D11_ResetDrawCallCount();

int BackendD3D11_SetTexture(OrigTexture *texture);
int BackendD3D11_SetBlendTexture(OrigTexture *texture, int width, int height);
int BackendD3D11_SetBlendTextureParam(int kind, int param, int range);
int BackendD3D11_SetBlend(int mode, int alphaTest, int useAlpha);
int BackendD3D11_SetAlphaTest(int function, int reference);  // function AlphaTestLibraryChooses: the library chooses
int BackendD3D11_SetFilter(int mode);
int BackendD3D11_SetMaxAnisotropy(int count);
int BackendD3D11_SetShaderSwitch(int on);
int BackendD3D11_SetKeepDestAlpha(int on);
int BackendD3D11_ApplyState(int flags, const BackendDrawState *state);
int BackendD3D11_ChooseShaders();
void BackendD3D11_ForceReapply();
int BackendD3D11_LastAppliedFlags();

// ---- Targets and present ------------------------------------------------------------------------------
int BackendD3D11_SetRenderTarget(int index, GraphOrig *orig);
int BackendD3D11_RenderTargetCount();             // targets bound
int BackendD3D11_SetViewport(int x, int y, int width, int height);
int BackendD3D11_ClearTarget(uint32_t colorRgb);  // render target 0, alpha 0
// Presents the screen: the screen is always drawn into the sub back buffer (its pixels must outlive
// a present, which the swap chain's buffers do not), which is copied into the window's buffer,
// scaled keeping the aspect ratio and centred on the background colour when the client size
// differs from the screen size; then Present. 0; PresentDeviceLost when the device was removed or
// reset (also told by BackendD3D11_DeviceLost: recreate the back end and restore every graph); -1 otherwise.
int BackendD3D11_Present(int waitVsync);
// Reads the rectangle of render target 0 into a new ARGB8 image (the caller releases it).
int BackendD3D11_ReadTarget(int x, int y, int width, int height, BaseImage *image);
// The table's ReadPixels: a rectangle of the screen (orig null) or of a render-target graph.
int BackendD3D11_ReadPixels(GraphOrig *orig, int x, int y, int width, int height, BaseImage *image);
// Drawing over the picture for the window alone (the on-screen log): Begin copies the screen into
// an overlay texture and makes it render target 0, screen-sized, until End binds the targets of
// before again; the next present shows the overlay instead of the screen, whose pixels stay as
// the program drew them. 0, or -1 when the overlay cannot be had (nothing changed then).
int BackendD3D11_BeginScreenOverlay();
int BackendD3D11_EndScreenOverlay();

} // namespace Morva

#endif
