// The graphics back-end table: what the platform-free draw, graph and screen code asks of the
// back end that draws, as one record of functions per back end (Direct3D 11:
// main/windows/mvgraphicsd3d11backend.cpp over the mvgraphicsd3d11* sources; the software path:
// main/windows/mvgraphicssoftware.cpp). The screen start-up chooses one (GraphicsStartup tries them
// in order), and the device-loss code switches to the software path when the device cannot be
// made again. Nothing above the table names a back end: it calls through Backend() and the
// Batch_ and State_ operations below.
#ifndef MVGRAPHBACKEND_H
#define MVGRAPHBACKEND_H

#include "mvgraph.h"

namespace Morva {

// ---- Vertex records of the batch ----------------------------------------------------------------------
// Vertex types of the 2D path: 0 untextured, 1 textured, 2 with a blend texture; 3 and 4 textured
// rectangles as instances of four-vertex strips, one QuadInstance2D each: 3 draws the rectangle,
// 4 draws its under layer and then the rectangle.
enum VertexType {
    VertexTypePlain = 0,
    VertexTypeTextured = 1,
    VertexTypeBlend = 2,
    VertexTypeQuad = 3,
    VertexTypeQuadPair = 4
};
struct Vertex2D {          // type 0, 20 bytes
    float x, y, z, rhw;
    uint32_t Color;
};
struct Vertex2DTex {       // type 1, 28 bytes
    float x, y, z, rhw;    // rhw: 1 + the texture slot (see Batch_Reserve)
    uint32_t Color;
    float u, v;
};
struct Vertex2DBlend {     // type 2, 40 bytes
    float x, y, z, rhw;
    uint32_t Color, Specular;
    float u, v, u2, v2;
};
// The back ends' input layouts and batch limits rest on these sizes.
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

// Primitive topologies of a reservation (Direct3D's numbers, which the Direct3D 9 ones share).
constexpr int TopologyTriangleList = 4;
constexpr int TopologyLineList = 2;
constexpr int TopologyTriangleStrip = 5;

// Sub-modes of Batch_Flush.
constexpr int BatchKeepSubMode = -1;
constexpr int BatchSubMode2D = 0;
constexpr int BatchSubMode3D = 1;

// The 32-bit vertex colour in the byte order of the back end's vertex records: B, G, R, A in
// memory when GraphCaps.VertexColorBgra is set, else R, G, B, A. Components 0..255.
inline uint32_t PackVertexColor(int red, int green, int blue, int alpha) {
    const uint32_t a = uint32_t(alpha) << 24, g = uint32_t(green) << 8;
    return GraphCaps.VertexColorBgra ? a | uint32_t(red) << 16 | g | uint32_t(blue) : a | uint32_t(blue) << 16 | g | uint32_t(red);
}

// ---- What State_Apply turns into device state ---------------------------------------------------------------
struct BackendDrawState {
    int BlendMode;              // BlendMode, 0..27
    int FilterMode;             // FilterMode: nearest, bilinear, anisotropic
    int MaxAnisotropy;
    int AlphaTestMode;          // AlphaTestLibraryChooses, else a comparison function 1..8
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

// Results of Present besides 0 and -1.
constexpr int PresentDeviceLost = -2;   // the device was removed or reset: make the back end again

// ---- The table -------------------------------------------------------------------------------------------------
// Every creating or uploading operation takes `async`: non-zero when the caller runs on an
// asynchronous loader thread, whose device work the back end has the main thread run. Everything
// else belongs to the main thread. Operations of a back end that is not running fail (-1, null).
struct GraphicsBackendOps {
    int Kind;                   // GraphicsBackend value that GetGraphicsBackend reports
    // 1: a device back end: graphs get its textures, drawing goes into its batch, the picture is
    // scaled into the window (a display that keeps its own mode is no failure), and its device can
    // be lost and made again. 0: the software path: graphs keep software images, drawing draws
    // nothing, the screen is an image copied to the window as it is (full screen needs the mode).
    int Device;

    // ---- Device set-up, end and recreation
    int (*Setup)();             // 0, or -1 with everything released again
    void (*Terminate)();        // does nothing when it never started
    int (*Active)();            // 1 while it runs (a device back end: while its device exists)
    const int *ActiveFlag;      // what Active gives, read without a call by every draw's checks (null: none)
    // The screen for the current screen settings: a device back end makes its window buffers and
    // screen targets again keeping the device and every texture; the software path makes its
    // screen images (also after its Setup). 0 or -1.
    int (*MakeScreen)();
    int (*DeviceLost)();        // 1 once a present or resize found the device removed
    void (*TakeCaps)(GraphDeviceCaps *caps);   // what graphs and drawing may ask of it (after Setup)

    // ---- Textures of graph origs
    size_t (*TextureRecordSize)();                   // bytes of its record following each OrigTexture
    int (*CreateOrigTextures)(GraphOrig *orig, int async);
    void (*ReleaseOrigTextures)(GraphOrig *orig);
    // Uploads the rectangle (x, y, width, height) of image to (destX, destY) of the piece,
    // converting it (with the alpha image and the transparent colour, as ConvertPixels does).
    int (*TransferImage)(GraphOrig *orig, OrigTexture *piece, int destX, int destY, const BaseImage *image,
                         const BaseImage *alphaImage, int x, int y, int width, int height, int useTransColor,
                         uint32_t transColor, int async);

    // ---- The batch (Batch_ below)
    int (*BatchFlush)(int subMode, int async);
    void *(*BatchReserve)(int vertexType, int count, int topology);
    void (*BatchUnreserve)(int count);
    int (*BatchQuadInstances)();
    int (*BeginScene)();

    // ---- Pipeline state (State_ below)
    int (*SetTexture)(OrigTexture *texture);
    int (*SetBlendTexture)(OrigTexture *texture, int width, int height);
    int (*SetBlendTextureParam)(int kind, int param, int range);
    int (*SetBlend)(int mode, int alphaTest, int useAlpha);
    int (*SetAlphaTest)(int function, int reference);
    int (*SetFilter)(int mode);
    int (*SetMaxAnisotropy)(int count);
    int (*SetShaderSwitch)(int on);
    int (*SetKeepDestAlpha)(int on);
    int (*Apply)(int flags, const BackendDrawState *state);
    int (*ChooseShaders)();
    void (*ForceReapply)();
    int (*LastAppliedFlags)();

    // ---- Targets, viewport, clear, present and read-back
    // Render target index (0..7): the screen when orig is null (index 0 only), else a render-target
    // graph's piece 0; binding flushes the batch and sets the viewport and the 2D transform to the
    // target. orig null with index above 0 unbinds that target.
    int (*SetRenderTarget)(int index, GraphOrig *orig);
    int (*RenderTargetCount)();
    int (*SetViewport)(int x, int y, int width, int height);
    int (*ClearTarget)(uint32_t colorRgb);           // render target 0 (the software path: its screen)
    // Shows the screen in the window: 0; PresentDeviceLost (DeviceLost tells it too); -1 otherwise.
    int (*Present)(int waitVsync);
    // Reads a rectangle into a new ARGB8 image (the caller releases it): of the screen when orig is
    // null (the picture the front and back screens draw into, whichever target is bound; drawing
    // queued for it is done first), else of a render-target graph's pixels. 0, or -1 for a
    // rectangle outside them. Alpha is as stored: the caller decides what it means.
    int (*ReadPixels)(GraphOrig *orig, int x, int y, int width, int height, BaseImage *image);
    // Drawing over the picture for the window alone (the on-screen log): Begin makes a copy of the
    // screen render target 0 until End binds the targets of before again; the next present shows
    // the copy. 0, or -1 when there is none to be had (nothing changed then).
    int (*BeginScreenOverlay)();
    int (*EndScreenOverlay)();

    // ---- Counters
    int (*DrawCallCount)();     // draws since the last reset
    void (*ResetDrawCallCount)();
};

extern const GraphicsBackendOps BackendD3D11Ops;     // main/windows/mvgraphicsd3d11backend.cpp
extern const GraphicsBackendOps SoftwareBackendOps;  // main/windows/mvgraphicssoftware.cpp

// The back end in use (the software path's table until graphics start). The tables are constants:
// the pointer is all a loader thread reads, so the load needs no ordering.
inline const GraphicsBackendOps &Backend() { return *GraphicsState.Backend.load(std::memory_order_relaxed); }
void SelectGraphicsBackend(const GraphicsBackendOps *backend);
// 1 when a device back end is in use and its device exists.
inline int BackendDeviceActive() {
    const GraphicsBackendOps &backend = Backend();
    return backend.Device && (backend.ActiveFlag != nullptr ? *backend.ActiveFlag : backend.Active()) ? 1 : 0;
}

// ---- The batch ----------------------------------------------------------------------------------------------
// Every 2D primitive ends as records appended to the back end's batch, drawn when something
// forces it out (a state change, a full batch, a present, read-back or target change).
// Draws what is queued and opens a fresh batch; subMode BatchSubMode2D or 3D, BatchKeepSubMode unchanged.
inline int Batch_Flush(int subMode, int async) { return Backend().BatchFlush(subMode, async); }
// Room for count records of the vertex type (flushing first when the type or topology changes or
// the batch would reach its limit); the write pointer, or null without a device. For vertex types
// 3 and 4, count rectangles (the topology is the strip's). Textured vertices (type 1) name their
// texture: rhw is 1 + the slot State_SetTexture returned for it, so that one batch can draw
// several textures (a back end binding one at a time gives slot 0: rhw 1). The records of the
// other types name none: they draw with the texture bound when they were written.
inline void *Batch_Reserve(int vertexType, int count, int topology = TopologyTriangleList) {
    return Backend().BatchReserve(vertexType, count, topology);
}
// Gives back the last count records of the latest reservation, left unwritten.
inline void Batch_Unreserve(int count) { Backend().BatchUnreserve(count); }
// 1 when vertex types 3 and 4 can be drawn; else rectangles go in as six vertices each.
inline int Batch_QuadInstances() { return Backend().BatchQuadInstances(); }

// ---- Pipeline state ---------------------------------------------------------------------------------------
// The setters compare with the cached value, flush the batch when it changes, store it and mark
// it for the next draw. A piece is the OrigTexture of a device orig; null unbinds.
// State_SetTexture: the texture slot the batch's textured vertices name it by (0..7), or -1. The
// slot holds until the next State_SetTexture (or until the drawing side is told to forget what it
// bound, DrawForgetBoundState); a texture may keep its slot while others take turns beside it.
// Vertices name the current slot or one State_SetTexture returned since the scene began: a new
// scene (after a present) reads only the slots asked for again.
inline int State_SetTexture(OrigTexture *texture) { return Backend().SetTexture(texture); }
inline int State_SetBlendTexture(OrigTexture *texture, int width, int height) {
    return Backend().SetBlendTexture(texture, width, height);
}
// Blend texture kind (BlendGraphKind), its parameter (0..255) and, for the wipe, the border range (0..255).
inline int State_SetBlendTextureParam(int kind, int param, int range) { return Backend().SetBlendTextureParam(kind, param, range); }
inline int State_SetBlend(int mode, int alphaTest, int useAlpha) { return Backend().SetBlend(mode, alphaTest, useAlpha); }
inline int State_SetAlphaTest(int function, int reference) { return Backend().SetAlphaTest(function, reference); }
inline int State_SetFilter(int mode) { return Backend().SetFilter(mode); }
inline int State_SetMaxAnisotropy(int count) { return Backend().SetMaxAnisotropy(count); }   // clamped to 1..16
inline int State_SetShaderSwitch(int on) { return Backend().SetShaderSwitch(on); }
inline int State_SetKeepDestAlpha(int on) { return Backend().SetKeepDestAlpha(on); }   // blending keeps the target's alpha
// Turns the draw state into the cached state: alpha blending and test decided from the flags.
inline int State_Apply(int flags, const BackendDrawState *state) { return Backend().Apply(flags, state); }
// The vertex type the current state draws with (0, 1, 2).
inline int State_ChooseShaders() { return Backend().ChooseShaders(); }
// Re-applies the cached state after a present, a blit or a restore.
inline void State_ForceReapply() { Backend().ForceReapply(); }
// The flags of the last State_Apply (-1 none since a reset).
inline int State_LastAppliedFlags() { return Backend().LastAppliedFlags(); }

// ---- Test switches ----------------------------------------------------------------------------------------
// Failures forced on the back ends: while DeviceRemoved is set, a device back end's buffer resizes
// and presents report the device removed, as a removed device does (until it is released); the
// next SetupFailures device creations fail, and the next SoftwareFailures starts of the software path.
struct DeviceFailureSwitches {
    int DeviceRemoved;
    int SetupFailures;
    int SoftwareFailures;
};
extern DeviceFailureSwitches ForcedDeviceFailures;

} // namespace Morva

#endif
