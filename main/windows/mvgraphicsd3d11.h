// The Direct3D 11 back end: device and resources, the vertex batch, the cached pipeline state and
// the shader choice. The rest of graphics reaches the device only through these operations.
// Every creating or uploading operation takes `async`: non-zero when the caller runs on an
// asynchronous loader thread, which has the main thread run the device call.
// Everything else belongs to the main thread.
#ifndef MVGRAPHICSD3D11_H
#define MVGRAPHICSD3D11_H

#include "../mvgraph.h"

namespace Morva {

// ---- Settings (made by the screen set-up before BackendD3D11_Setup) ---------------------------
// The screen size, window mode and refresh rate come from ScreenSettings and WindowModeFlag.
struct D3D11Settings {
    int MinFeatureLevel;        // 0: none set (11_1 and 11_0 are tried); else a D3D_FEATURE_LEVEL (0x9100..0xb100)
    int UseWarp;                // the software rasteriser (no minimum set: 10_0 becomes the minimum)
    int MultiThreaded;          // device created without the single-threaded flag, plus a deferred context
    int MultiSampleCount;       // of the screen: used when 2 or more (feature level 10_0 and up)
    int MultiSampleQuality;
    int ZBufferBitDepth;        // 16 (also 0), 24 or 32
    int PresentBilinear;        // the present scales the screen into the window bilinearly (else point sampling)
    uint32_t BackgroundColor;   // 0x00RRGGBB around a scaled picture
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
extern D3D11Limits D3D11DeviceLimits;
// The limits of a feature level (a D3D_FEATURE_LEVEL value); pure.
D3D11Limits D3D11LimitsForFeatureLevel(int featureLevel);

// The 32-bit vertex colour in the byte order of the standard input layouts: B, G, R, A in memory
// from feature level 10_0 on, R, G, B, A below. Components 0..255.
inline uint32_t D3D11VertexColor(int red, int green, int blue, int alpha) {
    const uint32_t a = uint32_t(alpha) << 24, g = uint32_t(green) << 8;
    return D3D11DeviceLimits.FeatureLevel10 ? a | uint32_t(red) << 16 | g | uint32_t(blue)
                                            : a | uint32_t(blue) << 16 | g | uint32_t(red);
}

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
// recreate the back end and restore.
int BackendD3D11_DeviceLost();
// Test switches that make the device fail as a removed one does. While DeviceRemoved is set, the
// swap chain's ResizeBuffers and Present report DXGI_ERROR_DEVICE_REMOVED (until the back end is
// released); the next SetupFailures device creations fail, and the next SoftwareFailures starts of
// the software path.
struct DeviceFailureSwitches {
    int DeviceRemoved;
    int SetupFailures;
    int SoftwareFailures;
};
extern DeviceFailureSwitches ForcedDeviceFailures;

// ---- Textures of graphs ---------------------------------------------------------------------------
size_t BackendD3D11_TextureRecordSize();          // bytes following each OrigTexture
int BackendD3D11_FormatAvailable(int formatIndex); // the format table has a device format for it
int BackendD3D11_CreateOrigTextures(GraphOrig *orig, int async);
void BackendD3D11_ReleaseOrigTextures(GraphOrig *orig);
// Uploads the rectangle (x, y, width, height) of image to (destX, destY) of the piece, converting
// it (with the alpha image and the transparent colour, as ConvertPixels does) to the piece's
// device format and making the lower mip levels by halving. Block-compressed images are copied
// as they are into block-compressed pieces and decoded for the others.
int BackendD3D11_TransferImage(GraphOrig *orig, OrigTexture *piece, int destX, int destY, const BaseImage *image,
                               const BaseImage *alphaImage, int x, int y, int width, int height, int useTransColor,
                               uint32_t transColor, int async);

// ---- Batch and state --------------------------------------------------------------------------------
// Vertex types of the 2D path: 0 untextured, 1 textured, 2 with a blend texture; 3 and 4 textured
// rectangles as instances of four-vertex strips, one QuadInstance2D each: 3 draws the rectangle,
// 4 draws its under layer and then the rectangle.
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
// The strides of the input layouts and the batch limits rest on these sizes.
static_assert(sizeof(Vertex2D) == 20 && sizeof(Vertex2DTex) == 28 && sizeof(Vertex2DBlend) == 40, "vertex formats");
static_assert(offsetof(Vertex2DTex, Color) == 16 && offsetof(Vertex2DTex, u) == 20 && offsetof(Vertex2DBlend, Specular) == 20 &&
                  offsetof(Vertex2DBlend, u) == 24 && offsetof(Vertex2DBlend, u2) == 32,
              "vertex element offsets");

// One textured rectangle of vertex types 3 and 4, drawn like the two triangles of six Vertex2DTex.
struct QuadInstance2D {    // 48 bytes
    float X0, Y0, X1, Y1;  // left, top, right, bottom
    float U0, V0, U1, V1;  // the texture coordinates at those edges
    uint32_t Color;
    uint32_t UnderColor;   // type 4: the under layer's colour (type 3: ignored)
    float z;
    float UnderShiftU;     // type 4: the under layer's texture coordinates lie this far right
};
static_assert(sizeof(QuadInstance2D) == 48 && offsetof(QuadInstance2D, Color) == 32, "QuadInstance2D layout");
constexpr int VertexTypeQuad = 3;
constexpr int VertexTypeQuadPair = 4;

constexpr int TopologyTriangleList = 4;
constexpr int TopologyLineList = 2;
constexpr int TopologyTriangleStrip = 5;

// Draws what is queued and opens a fresh batch; subMode 0 2D, 1 3D, -1 unchanged.
int Batch_Flush(int subMode, int async);
// Room for count vertices of the vertex type (flushing first when the type or topology changes
// or the batch would reach its limit); the write pointer, or null without a device. For vertex
// types 3 and 4, count records (the topology is the strip's).
void *Batch_Reserve(int vertexType, int count, int topology = TopologyTriangleList);
// Gives back the last count vertices (records) of the latest reservation, left unwritten.
void Batch_Unreserve(int count);
// 1 when vertex types 3 and 4 can be drawn (their layouts and shader exist and they are not switched off).
int BackendD3D11_QuadInstances();
// Switches vertex types 3 and 4 off (1) or back on (0); the draws then write six vertices per rectangle.
void BackendD3D11_DisableQuadInstances(int disable);
int BackendD3D11_BeginScene();
int BackendD3D11_DrawCallCount();                 // draws since the last reset
void BackendD3D11_ResetDrawCallCount();

// The state setters compare with the cached value, flush the batch when it changes, store it and
// mark it for the next draw. A piece is the OrigTexture of a GPU orig; null unbinds.
int State_SetTexture(OrigTexture *texture);
int State_SetBlendTexture(OrigTexture *texture, int width, int height);
// Blend texture kind (0 cross-fade, 1 wipe, 2 multiply), its parameter (0..255) and, for the
// wipe, the border range (0..255).
int State_SetBlendTextureParam(int kind, int param, int range);
int State_SetBlend(int mode, int alphaTest, int useAlpha);
int State_SetAlphaTest(int function, int reference);  // function -1: the library chooses
int State_SetFilter(int mode);                         // 0 nearest, 1 bilinear, 2 anisotropic
int State_SetMaxAnisotropy(int count);                 // clamped to 1..16
int State_SetShaderSwitch(int on);
int State_SetKeepDestAlpha(int on);                    // blending leaves the target's alpha as it is

// What State_Apply turns into device state: the draw state's fields it needs.
struct D3D11DrawState {
    int BlendMode;              // 0..27
    int FilterMode;             // 0 nearest, 1 bilinear, 2 anisotropic
    int MaxAnisotropy;
    int AlphaTestMode;          // -1: the library chooses; else a comparison function 1..8
    int AlphaTestParam;         // 0..255
    int ShaderSwitch;
    int KeepDestAlpha;
    int UserShaders;            // the program's own shaders are in use: alpha handling is left alone
    float PositionX, PositionY; // where the graph is drawn (a fraction matters with bilinear filtering)
};
// Flag bits of State_Apply, as the graph draw builds them.
constexpr int DrawFlagTrans = 1 << 0;
constexpr int DrawFlagIntegerPosition = 1 << 1;
constexpr int DrawFlag2D = 1 << 15;
constexpr int DrawFlagAlphaChannel = 1 << 16;
constexpr int DrawFlagAlphaTestFormat = 1 << 17;
int State_Apply(int flags, const D3D11DrawState *state);
int State_ChooseShaders();                        // the vertex type the current state draws with (0, 1, 2)
void State_ForceReapply();                        // re-apply the cached state after a present or restore
int State_LastAppliedFlags();                     // the flags of the last State_Apply (-1 none since a reset)

// ---- Targets and present ------------------------------------------------------------------------------
// Render target index (0..7): the screen when orig is null (index 0 only), else a render-target
// graph's piece 0. Binding a target flushes the batch, sets the viewport to the target and the
// 2D transform to its size. orig null with index above 0 unbinds that target.
int BackendD3D11_SetRenderTarget(int index, GraphOrig *orig);
int BackendD3D11_RenderTargetCount();             // targets bound
int BackendD3D11_SetViewport(int x, int y, int width, int height);
int BackendD3D11_ClearTarget(uint32_t colorRgb);  // render target 0, alpha 0
// Presents the screen: the screen is always drawn into the sub back buffer (its pixels must outlive
// a present, which the swap chain's buffers do not), which is copied into the window's buffer,
// scaled keeping the aspect ratio and centred on the background colour when the client size
// differs from the screen size; then Present. 0; -2 when the device was removed or reset (also
// told by BackendD3D11_DeviceLost: recreate the back end and restore every graph); -1 otherwise.
int BackendD3D11_Present(int waitVsync);
// Reads the rectangle of render target 0 into a new ARGB8 image (the caller releases it).
int BackendD3D11_ReadTarget(int x, int y, int width, int height, BaseImage *image);
// Drawing over the picture for the window alone (the on-screen log): Begin copies the screen into
// an overlay texture and makes it render target 0, screen-sized, until End binds the targets of
// before again; the next present shows the overlay instead of the screen, whose pixels stay as
// the program drew them. 0, or -1 when the overlay cannot be had (nothing changed then).
int BackendD3D11_BeginScreenOverlay();
int BackendD3D11_EndScreenOverlay();

} // namespace Morva

#endif
