// Graphs: the handle records of drawable images, the pixels they share (GraphOrig), the load
// settings, the draw state and the screen. Platform-free: the Direct3D 11 back end sits behind
// main/windows/mvgraphicsd3d11.h and is reached through the operations declared there.
#ifndef MVGRAPH_H
#define MVGRAPH_H

#include "mvlib.h"
#include "mvhandle.h"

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

// ---- Graph pixels ---------------------------------------------------------------------------------
// One texture piece of an orig; the back end's texture record follows it in memory
// (BackendTexture points there).
struct OrigTexture {
    void *BackendTexture;
    int X, Y;                   // position of the piece in the orig
    int UsedWidth, UsedHeight;  // pixels of the orig it covers
    int TexWidth, TexHeight;    // allocated texture size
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
    OrigTexture *Pieces;        // TextureNum pieces, each followed by its back-end record
    void *SoftImage;            // the software path's image of the whole orig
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

// Cuts a length into texture pieces; writes at most 32 sizes and returns their number.
int SplitTextureLength(int length, int maximum, int block, int *pieces);

// ---- Draw state ----------------------------------------------------------------------------------------
// The library-wide state every drawing call reads; the back end turns it into device state
// (State_Apply) when StateDirty is set, the texture changed or the draw flags differ.
struct DrawStateRecord {
    int BlendMode;                  // 0..27, a row of the back end's blend table
    int BlendParam;                 // 0..255
    uint32_t BrightColor;           // 0x00RRGGBB
    int ClipLeft, ClipTop, ClipRight, ClipBottom;          // right and bottom exclusive
    float ClipLeftF, ClipTopF, ClipRightF, ClipBottomF;
    int NotClip;
    float VertexZ;
    int FilterMode;                 // 0 nearest, 1 bilinear, 2 anisotropic
    int MaxAnisotropy;              // 1..16
    int AlphaTestMode;              // -1: the library chooses; else a comparison function
    int AlphaTestParam;             // 0..255
    int BlendGraph;                 // graph handle, -1 none
    int BlendGraphKind;             // 0 plain, 1 wipe, 2 the other kind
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
extern DrawStateRecord DrawState;

// Flag bits a graph draw hands to State_Apply.
enum DrawFlagBits {
    DrawFlag_Trans = 1 << 0,             // the graph's transparent pixels stay transparent
    DrawFlag_IntegerPosition = 1 << 1,   // drawn at whole pixels
    DrawFlag_2D = 1 << 15,
    DrawFlag_AlphaChannel = 1 << 16,     // the orig has an alpha channel
    DrawFlag_AlphaTestFormat = 1 << 17,  // the orig uses an alpha-test format
};

// ---- Screen -----------------------------------------------------------------------------------------
constexpr int ScreenFront = -4;
constexpr int ScreenBack = -2;

// Back ends: 0 software, 1 Direct3D 9 (its place is taken by the software path), 2 Direct3D 11.
enum GraphicsBackend { Backend_Software = 0, Backend_D3D9 = 1, Backend_D3D11 = 2 };
extern int GraphicsBackendKind;
extern int GraphicsInitialized;

} // namespace Morva

#endif
