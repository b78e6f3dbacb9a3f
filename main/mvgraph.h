// Graphs: the handle records of drawable images, the pixels they share (GraphOrig), the load
// settings, the draw state and the screen. Platform-free: the back ends (Direct3D 11, the software
// path) sit behind the table of main/mvgraphbackend.h and are reached only through it.
#ifndef MVGRAPH_H
#define MVGRAPH_H

#include "mvlib.h"
#include "mvhandle.h"
#include "mvwindowhooks.h"

namespace Morva {

// ---- Texture formats ------------------------------------------------------------------------------
constexpr int TextureFormatCount = 47;       // texture format indices 0 to 46
constexpr int SoftFormat16 = 49, SoftFormat16Alpha = 50, SoftFormat32 = 51, SoftFormat32Alpha = 52;

struct TextureFormatDesc {
    int IsTexture;          // 0  GPU texture rather than a software image
    int CubeMap;            // 1
    int AlphaChannel;       // 2
    int DrawValid;          // 3  render target
    int SystemMemory;       // 4  the software-image case
    int UseManagedTexture;  // 5
    int BackendHint1;       // 6
    int BackendHint2;       // 7
    int PaletteBitDepth;    // 8  0, 4 or 8
    int MipLevels;          // 9
    int AlphaTest;          // 10
    int FloatType;          // 11
    int ColorBitDepth;      // 12
    int ChannelNum;         // 13
    int ChannelBitDepth;    // 14
    int BlendGraph;         // 15
    int MultiSampleCount;   // render targets only
    int MultiSampleQuality;
};

// The ColorFormat pixels of a texture format index must have for upload (built on first use).
const ColorFormat *TextureUploadFormat(int formatIndex);

// ---- Load settings --------------------------------------------------------------------------------
// Copied from the global settings when a load starts, so that later setting changes leave a load
// in progress alone.
struct GraphSetupParams {
    int TransColor;             // 0x00RRGGBB
    int ColorBitDepth;          // 0: the library chooses
    int FloatType;
    int ChannelNum;             // 0 colour, 1 or 2 channels
    int ChannelBitDepth;
    int AlphaTest;              // images without alpha get an alpha-test format
    int Reserved1;
    int CubeMap;
    int BlendGraph;             // always 32 bits with alpha
    int UseManagedTexture;
    int BackendHint1, BackendHint2;
    int DrawValid;              // a render target
    int DrawValidAlpha;
    int DrawValidFloatType;
    int DrawValidZBuffer;
    int DrawValidMipLevels;
    int DrawValidChannelNum;
    int DrawValidZBufferDepth;
    int DrawValidMultiSampleCount;
    int DrawValidMultiSampleQuality;
    int MipLevels;              // when the image brings none: -1 a full chain, 0 one level
    int MaxTextureSize;         // 0: the device maximum
    int Reserved2, Reserved3;
    int NotUsePaletteTexture;
    int Reserved4;
    int UserTexture;
};
static_assert(sizeof(GraphSetupParams) == 28 * 4, "GraphSetupParams: 28 words in their order");

struct GraphLoadSettingsRecord {
    GraphSetupParams Params;
    int NotUseTransColor;       // the per-load switches travel with the params
    int BleedTransColorEdges;
    int TransColorFromImage;
    int NotKeepRestoreSource;
    int UseAsyncLoad;
    int NotUseManagedTexture;
};
extern GraphLoadSettingsRecord GraphLoadSettings;
void ResetGraphLoadSettings();

// What the device can do with textures, filled in by the back end's TakeCaps when it starts
// (all 0 on the software path).
struct GraphDeviceCaps {
    int MaxTextureSize;             // the smaller of the two below; what splitting uses
    int PowerOfTwoRequired;
    int NonPowerOfTwoConditional;
    int SquareOnly;
    int PaletteTextures;
    int MaxTextureWidth, MaxTextureHeight;
    int VertexColorBgra;            // vertex colours are B, G, R, A in memory (else R, G, B, A)
};
extern GraphDeviceCaps GraphCaps;

// The format index a descriptor asks for; blockKind is the image's block kind (1 to 9) or 0.
int TextureFormatIndexOf(const TextureFormatDesc &desc, int blockKind);

// ---- Graph pixels ---------------------------------------------------------------------------------
// One texture piece of an orig. The orig, its pieces and the back end's records of the pieces
// (BackendTexture points at this piece's, the back end's TextureRecordSize bytes, zeroed) are one block.
struct OrigTexture {
    void *BackendTexture;
    int X, Y;                   // position of the piece in the orig
    int UsedWidth, UsedHeight;  // pixels of the orig it covers
    int TexWidth, TexHeight;    // allocated texture size
    // The drawing side's note of the slot the back end last gave the texture (main/mvdrawbatch.cpp):
    // its rhw holds while the slots' generation is still the one noted.
    mutable unsigned DrawSlotGeneration;
    mutable float DrawSlotRhw;
};

struct GraphOrig {
    int RefCount;
    int FormatIndex;
    TextureFormatDesc FormatDesc;
    uint32_t TransColor;
    int Width, Height;
    int ZBuffer, ZBufferKind;   // kind 0 16-bit, 1 24-bit, 2 32-bit depth
    int RestoredWhole;
    int UserTexture;
    int MipLevels, TextureNum;
    OrigTexture *Pieces;        // TextureNum pieces; each BackendTexture points at its back-end record
    void *SoftImage;            // the software path's image of the whole orig (a BaseImage)
    int TexturesLive;           // the device textures exist (they go and come back around a device recreation)
};

struct TextureDrawInfo {
    int DrawX, DrawY;
    float DrawXF, DrawYF;
    int TexX, TexY;
    float TexXF, TexYF;
    int Width, Height;
    float WidthF, HeightF;
    struct Corner { float x, y, u, v; } Vertex[4];   // top-left, top-right, bottom-left, bottom-right
    uint8_t BelowAntiDiagonal[4];
    OrigTexture *Texture;
};

struct GraphRestoreSource;

struct GraphRecord {
    HandleRecord Head;
    int *LostFlag;
    GraphRestoreSource *RestoreSource;
    int ImageOriginX, ImageOriginY;
    float ImageOriginXF, ImageOriginYF;
    GraphOrig *Orig;
    int OrigX, OrigY;
    float OrigXF, OrigYF;
    int Width, Height;
    float WidthF, HeightF;
    int DrawInfoNum;
    TextureDrawInfo DrawInfo[4];    // grows through ReallocHandleRecord past 4 entries
};

inline GraphRecord *GraphRecordOf(int handle) {
    return reinterpret_cast<GraphRecord *>(HandleRecordOf(handle, HandleType_Graph));
}

constexpr int GraphRecordBaseSize = static_cast<int>(offsetof(GraphRecord, DrawInfo));
inline int GraphRecordSizeFor(int drawInfoNum) {
    return GraphRecordBaseSize + static_cast<int>(sizeof(TextureDrawInfo)) * (drawInfoNum > 4 ? drawInfoNum : 4);
}

// Where a graph's pixels came from, kept so that they can be put back after the device lost them.
// Divided and derived graphs share their source's record.
struct GraphRestoreSource {
    wchar_t *FileName;          // full path
    BaseImage *Image;
    BaseImage *AlphaImage;
    void *MemImage;
    int MemImageSize;
    void *AlphaMemImage;
    int AlphaMemImageSize;
    int ReverseX;
    int StreamSettings;
    int UseTransColor;
    int RefCount;
    uint32_t BleedTransColor;   // BleedFlag | 0x00RRGGBB when the load bled the edges of that colour, else 0
};
constexpr uint32_t BleedFlag = 0x01000000;
// A header of twelve 32-bit words on the 32-bit target; the stored data follows it.
static_assert(sizeof(void *) != 4 || sizeof(GraphRestoreSource) == 12 * 4, "32-bit GraphRestoreSource header");

// Cuts a length into texture pieces; writes at most 32 sizes and returns their number, or -1
// when more than 32 pieces would be needed. powerOfTwo: the device takes power-of-two sizes only.
constexpr int MaxPiecesPerSide = 32;
constexpr int MaxPieces = 256;
int SplitTextureLength(int length, int maximum, int block, int powerOfTwo, int *pieces);

// ---- Graph operations (platform-free) -----------------------------------------------------------------
// Named arguments of the graph and draw operations.
constexpr int OnMainThread = 0;                 // async: the caller is the main thread (a loader thread passes 1)
constexpr int IntegerPositions = 0, FloatPositions = 1;      // useFloats: which fields place a graph in its orig
constexpr int NoTransColor = 0;                 // useTransColor: the image's colours go in as they are
constexpr int WithoutTransparency = 0, WithTransparency = 1; // trans: transparent pixels stay transparent
constexpr int AtFloatPosition = 0, AtIntegerPosition = 1;    // integerPosition of the graph draws
// A finished graph (not loading) or null.
inline GraphRecord *ReadyGraph(int handle) {
    GraphRecord *graph = GraphRecordOf(handle);
    if (graph == nullptr || graph->Head.AsyncCount != 0 || graph->Orig == nullptr) return nullptr;
    return graph;
}
int RegisterGraphHandleTypes();
int EndGraphHandleTypes();
// Allocates the orig of a new graph for image (and its pieces and textures) and hangs it on the graph.
int SetupGraphOrig(const GraphSetupParams &params, int handle, const BaseImage *image, const BaseImage *alphaImage,
                   int async);
// Fills the draw info of a graph from its orig position and size; 0 or -1.
int BuildTextureDrawInfo(int handle, int useFloats);
// The draw info of the rectangle (x, y, width, height) of an orig: writes up to capacity entries
// (none with a null out) and returns how many pieces the rectangle overlaps.
int ComputeDrawInfo(const GraphOrig *orig, float x, float y, float width, float height, int useFloats,
                    TextureDrawInfo *out, int capacity);
// Room for the draw info of every piece of an orig: on the stack for a few pieces, else from the
// heap (Entries is null when that fails).
class DrawInfoScratch {
public:
    explicit DrawInfoScratch(const GraphOrig *orig)
        : Entries(orig->TextureNum <= LocalCount ? Local
                                                 : static_cast<TextureDrawInfo *>(MV_ALLOC(sizeof(TextureDrawInfo) * static_cast<size_t>(orig->TextureNum)))) {}
    ~DrawInfoScratch() {
        if (Entries != Local) MV_FREE(Entries);
    }
    DrawInfoScratch(const DrawInfoScratch &) = delete;
    DrawInfoScratch &operator=(const DrawInfoScratch &) = delete;
    TextureDrawInfo *const Entries;

private:
    static constexpr int LocalCount = 8;
    TextureDrawInfo Local[LocalCount];
};
// Replaces image by a 32-bit copy in which the transparent colour has alpha 0 and takes the colour
// of an opaque neighbour (the alpha image, or null, is merged in); 0 or -1 (image unchanged).
int BleedTransColorEdges(BaseImage *image, const BaseImage *alphaImage, uint32_t transColor);
// Copies image into the graph; the image point (sourceX, sourceY) lands on the graph's (0, 0).
// The graph's ImageOrigin (where its restore source lands) stays as it is.
int TransferImageToGraph(const BaseImage *image, const BaseImage *alphaImage, int sourceX, int sourceY, int handle,
                         int useTransColor, int async);
// Copies the rectangle (sourceX, sourceY, width, height) of image to (destX, destY) of the graph,
// clipped to both; the alpha image (or null) has the image's geometry.
int TransferImageRectToGraph(int handle, int destX, int destY, const BaseImage *image, int sourceX, int sourceY,
                             int width, int height, const BaseImage *alphaImage, int useTransColor, int async);
// Copies the rectangle of image to (origX, origY) of the orig, clipped to the image and to the
// orig's area left of clipRight and above clipBottom.
int TransferImageToOrig(GraphOrig *orig, int origX, int origY, int clipRight, int clipBottom, const BaseImage *image,
                        int sourceX, int sourceY, int width, int height, const BaseImage *alphaImage, int useTransColor,
                        int async);
// The orig of an image with its pieces and (with a GPU) their textures; null on failure.
GraphOrig *CreateGraphOrig(const GraphSetupParams &params, const BaseImage *image, const BaseImage *alphaImage,
                           uint32_t transColor, int async);
void ReleaseGraphOrig(GraphOrig *orig);   // drops one reference
// A graph of the given size with undefined pixels (fonts fill theirs piece by piece).
int GraphCreateEmpty(int width, int height, int alpha);
// Derives a graph at float or integer positions (useFloats picks the fields used).
int DeriveGraph(float x, float y, float width, float height, int source, int useFloats);
void ReleaseRestoreSource(GraphRestoreSource *source);
int RestoreAllGraphs();
int RegisterMaskHandleType();
// Hooks of the draw and screen code into graph deletion.
void DrawForgetOrig(const GraphOrig *orig);     // the orig's textures go: unbind them first
void ScreenTargetDeleted(int handle);          // a render-target graph goes: target 0 returns to the back screen
// Releases (0) or recreates (1) the device textures of every orig, around a device recreation.
int ReleaseAllGraphTextures();
int RecreateAllGraphTextures();
// Gives every graph a software image in place of its device textures (the device is gone for
// good); their pixels come back with the restore. 0, or -1 when an image could not be made.
int MoveAllGraphsToSoftware();

// ---- Draw state ----------------------------------------------------------------------------------------
// Blend modes of the draw state (DrawState_SetBlend): BlendModeNone to BlendModeInverseMultiply of
// morva.h, each a row of a back end's blend table (main/windows/mvgraphicsd3d11batch.cpp). The shader
// choice draws BlendModeSubtract through BlendModeReverseSubtract's row, and BlendModeNone through
// BlendModeCopyTargets' while several render targets are bound.
constexpr int BlendModeCount = 28;
static_assert(BlendModeInverseMultiply == BlendModeCount - 1, "the blend modes of morva.h");
// Texture filtering of the draw state (DrawState_SetFilter).
enum TextureFilter { FilterNearest = 0, FilterBilinear = 1, FilterAnisotropic = 2 };
// Kinds of the blend graph (DrawState_SetBlendGraph) and of the back end's blend texture.
enum BlendGraphKindNumber { BlendGraphCrossFade = 0, BlendGraphWipe = 1, BlendGraphMultiply = 2 };
constexpr int AlphaTestLibraryChooses = -1;   // the draw state's AlphaTestMode: no comparison of the program's
constexpr int NoBlendGraph = -1;

// The library-wide state every drawing call reads; the back end turns it into device state
// (State_Apply) when StateDirty is set or the draw flags differ.
struct DrawStateRecord {
    int BlendMode;                  // a BlendMode constant of morva.h
    int BlendParam;                 // 0..255
    uint32_t BrightColor;           // 0x00RRGGBB
    int ClipLeft, ClipTop, ClipRight, ClipBottom;          // right and bottom exclusive
    float ClipLeftF, ClipTopF, ClipRightF, ClipBottomF;
    int NotClip;
    float VertexZ;
    int FilterMode;                 // TextureFilter
    int MaxAnisotropy;              // 1..16
    int AlphaTestMode;              // AlphaTestLibraryChooses, else a comparison function
    int AlphaTestParam;             // 0..255
    int BlendGraph;                 // graph handle, NoBlendGraph
    int BlendGraphKind;             // BlendGraphKindNumber
    int BlendGraphParam;            // kind 0: 0..255; kind 1: the border parameter
    int BlendGraphBorderRange;      // kind 1
    int BlendGraphX, BlendGraphY;   // drawing offset of the blend graph
    int BlendGraphAbsolute;         // the offset is added rather than subtracted
    uint8_t BlendWipeTable[256];    // kind 1 without a GPU
    int MaskActive;
    int NotDraw;
    int UseAlphaChannelInNoBlend;
    int SceneBegun;
    int StateDirty;
    uint32_t VertexColor;           // brightness and alpha in the back end's vertex colour byte order
};
extern DrawStateRecord CurrentDrawState;

void ResetDrawState();          // the defaults; also turns the AlphaTest load setting on
void SetDefaultDrawState();     // the defaults over the whole draw target, the load settings untouched
void ResetDrawArea();           // the draw area covers the whole draw target
void UpdateVertexColor();       // after the brightness, blend or the device's colour order changed
// The vertex colour of a brightness (0x00RRGGBB) under the current blend mode and parameter.
uint32_t VertexColorOf(uint32_t rgb);
int BeginSceneIfNeeded();
// Pumps messages while the window is inactive and the program is to stop meanwhile (window code):
// 1 when it waited, else 0.
int WaitWhileInactive();
// 1 while WaitWhileInactive last found the window active and not minimised, or running in a
// window while inactive (SetAlwaysRunFlag), and none of that has changed since (the window code
// clears it at every change): the draws' checks skip the call.
extern int WindowNeedsNoWait;
inline int WaitWhileInactiveIfNeeded() { return WindowNeedsNoWait ? 0 : WaitWhileInactive(); }

// ---- Drawing into the batch (main/mvdrawbatch.cpp) ------------------------------------------------------
// The public draw calls (main/mvdraw2d.cpp) hand their primitives here once the checks passed and
// they found a device back end drawing (these do not ask again). (x, y): where the graph's (0, 0)
// lands on the target. 0 or -1.
int DrawGraphQuads(float x, float y, const GraphRecord *graph, const GraphRecord *blend, int trans,
                   int integerPosition);
int DrawGraphStretchQuads(float x1, float y1, float x2, float y2, const GraphRecord *graph, const GraphRecord *blend,
                          int trans);
// Draws prepared entries of an orig (a rectangle of a graph); width and height: the rectangle's
// size, whose (0, 0) the blend graph (or null) covers.
int DrawGraphRegionQuads(float x, float y, const TextureDrawInfo *entries, int count, const GraphOrig *orig,
                         float width, float height, const GraphRecord *blend, int trans, int integerPosition);
int DrawBoxQuads(float x1, float y1, float x2, float y2, uint32_t rgb, int fill);
int DrawCircleQuads(float cx, float cy, float radius, uint32_t rgb, int fill);
// Binds a texture piece (null: none) for triangles drawn with the flags of State_Apply; *rhw gets
// what their vertices carry (main/mvdrawprimitive.cpp). 0 or -1.
int DrawBindPrimitive(const OrigTexture *texture, int flags, float *rhw);
// The texture piece the batch draws with now (null: none, or not known since the last reset).
const OrigTexture *DrawBoundTexture();
// Deletes the white texture the primitives draw with (after the device was made again: it is
// made anew at their next draw).
void ForgetPrimitiveTexture();
// Forgets which textures and flags were handed to the back end (its state was rebuilt).
void DrawForgetBoundState();
// Told by the back end whenever the texture slots it handed out may have changed (started afresh,
// a slot emptied, a scene begun, a rule that keeps textures apart switched): the slots the drawing
// side noted are asked for again.
void DrawForgetSlots();
// The checks every draw call starts with: 1 go on and draw, 0 return 0 without drawing, -1 fail;
// device (when given): whether a device back end draws.
int DrawPrecheck(int *device = nullptr);
bool DrawsOnDevice();   // the back end in use draws (the software path does not)
// The blend graph in force for a graph of the given size: null when none; -1 when it is smaller.
int BlendGraphFor(int width, int height, const GraphRecord **blend);
// A source rectangle of a graph: it starts inside the graph (NaN does not) and is cut at the graph's
// right and bottom edges, and the blend graph in force covers it. 0 with *width, *height cut and
// *blend set, else -1.
int CutSourceRect(const GraphRecord *graph, float sourceX, float sourceY, float *width, float *height,
                  const GraphRecord **blend);
// The common checks of the whole-graph draws: 1 with the graph and its blend graph to draw (the
// scene begun), else the call's result.
int PrepareGraphDraw(int handle, const GraphRecord **graph, const GraphRecord **blend);
// Binds a piece of an orig drawn with transparency (and the blend graph's piece, or null) in the
// state of a draw whose position is (x, y) (a fraction matters with bilinear filtering); the rhw
// of the vertices that draw it, or a negative value on failure (main/mvdrawtransform.cpp).
float DrawBindGraphPiece(const OrigTexture *texture, const OrigTexture *blendTexture, int blendWidth, int blendHeight,
                         const GraphOrig *orig, float x, float y);
// A rectangle of a graph at (x, y) without making a graph of it, drawn as a graph derived from it
// would be (the blend graph included).
int GraphDrawRegion(float x, float y, float sourceX, float sourceY, float width, float height, int handle, int trans);
// One rectangle of a run drawn from the same graph.
struct GraphRegion {
    int X, Y;                       // where the rectangle's top-left lands on the target
    int SourceX, SourceY, Width, Height;
};
// A layer drawn under each rectangle of a run: the same rectangle of the graph ShiftX further
// right (glyph edges lie beside their glyphs), in its own colour.
struct GraphRegionUnder {
    int ShiftX;
    uint32_t Color;                 // 0x00RRGGBB
};
// Draws many rectangles of one graph in order with the draw state applied once (glyphs are drawn
// this way), tinted with color (0x00RRGGBB, in place of the draw state's brightness), each over
// its under layer when under is not null. A rectangle (and its under layer) must start inside the
// graph and is cut at its right and bottom edges. No blend graph. 0, or -1 when the graph is invalid.
int GraphDrawRegions(int handle, const GraphRegion *regions, int count, int trans, uint32_t color,
                     const GraphRegionUnder *under);
int DrawGraphRegionRun(const GraphRecord *graph, const GraphRegion *regions, int count, int trans, uint32_t color,
                       const GraphRegionUnder *under);

// ---- Font hooks (filled in by the fonts) ---------------------------------------------------------------
int InitializeFontSystem();     // at graphics start-up
int TerminateFontSystem();      // at graphics end, before the graphs go
int RememberDefaultFont();      // before a mode change, so that the default font can be made again
int RebuildAllFonts();          // after the device was recreated and the graphs restored
int DrawScreenLogLines();       // the on-screen log's last lines on the draw target with the draw state

// ---- Graphics start-up, end and back end -------------------------------------------------------------------
// The screen pseudo-handles are ScreenFrontHandle (-4) and ScreenBackHandle (-2) of morva.h.

// Back ends: 0 software, 1 Direct3D 9 (its place is taken by the software path), 2 Direct3D 11.
enum GraphicsBackend { Backend_Software = 0, Backend_D3D9 = 1, Backend_D3D11 = 2 };
struct GraphicsBackendOps;
// Changed by the main thread only; loader threads read the started flag and the table too.
struct GraphicsStateRecord {
    std::atomic<int> Initialized;
    int BackendKind;                // GraphicsBackend of the back end in use
    std::atomic<const GraphicsBackendOps *> Backend;   // its table (main/mvgraphbackend.h)
};
extern GraphicsStateRecord GraphicsState;
// 1 when graphics run without a back end: the device was lost and neither it nor the software
// path could be made again (drawing and presents fail).
int GraphicsBackendLost();
// The on-screen log over the picture for the window alone, before a present; 0, -1 when it
// could not be drawn.
int DrawScreenLog();

} // namespace Morva

#endif
