// Font handles: the handle record, the glyph cache and its texture, the default font, and what
// the glyph sources (GDI in main/windows/mvfontwin.cpp, font data files) supply. Platform-free.
#ifndef MVFONT_H
#define MVFONT_H

#include "mvlib.h"
#include "mvhandle.h"
#include "mvfontdata.h"
#include "mvgraph.h"

namespace Morva {

constexpr int FontHandleMax = 40;
constexpr int FontCacheSlotMax = 2024;
constexpr int FontCacheHighCodeMax = 1024;
constexpr int FontImageCharMax = 256;
constexpr int FontFaceNameUnits = 256;
constexpr uint16_t FontNoCodeFormat = 0xFFFF;

// Font types: bit 0 edge, bit 1 antialiased; 0x10 and 0x20 supersample 4 x 4 and 8 x 8.
enum FontType {
    FontType_Normal = 0x00,
    FontType_Edge = 0x01,
    FontType_Antialiasing = 0x02,
    FontType_AntialiasingEdge = 0x03,
    FontType_Antialiasing4x4 = 0x12,
    FontType_Antialiasing4x4Edge = 0x13,
    FontType_Antialiasing8x8 = 0x22,
    FontType_Antialiasing8x8Edge = 0x23,
};
constexpr int FontTypeEdgeBit = 0x01;
constexpr int FontTypeAntialiasBit = 0x02;
static_assert(FontType_Normal == FontTypeTwoLevel && FontType_Edge == FontTypeTwoLevelEdge &&
                  FontType_Antialiasing == FontTypeAntialiased && FontType_AntialiasingEdge == FontTypeAntialiasedEdge &&
                  FontType_Antialiasing4x4 == FontTypeAntialiased4x4 &&
                  FontType_Antialiasing4x4Edge == FontTypeAntialiased4x4Edge &&
                  FontType_Antialiasing8x8 == FontTypeAntialiased8x8 &&
                  FontType_Antialiasing8x8Edge == FontTypeAntialiased8x8Edge,
              "the font types of morva.h");

inline bool FontTypeIsValid(int type) {
    return type == 0x00 || type == 0x01 || type == 0x02 || type == 0x03 || type == 0x12 || type == 0x13 || type == 0x22 ||
           type == 0x23;
}
// GDI asks for faces this many times larger for the supersampled types.
inline int FontTypeScale(int type) { return (type & 0xF0) == 0x10 ? 4 : (type & 0xF0) == 0x20 ? 8 : 1; }

// Kinds of glyph image handed to StoreGlyphInCache.
enum GlyphImageKind {
    GlyphImage_Bit1 = 0,        // 1 bit per pixel, most significant bit first
    GlyphImage_Bit1x4 = 1,      // the same at 4 times the size
    GlyphImage_Bit1x8 = 2,      // the same at 8 times the size
    GlyphImage_Level16 = 4,     // 4 bits per pixel, levels 0..15, high nibble first
    GlyphImage_Ink8 = 5,        // 8 bits per pixel, non-zero is ink
    GlyphImage_Level65 = 7,     // 8 bits per pixel, levels 0..64
    GlyphImage_Level256 = 8,    // 8 bits per pixel, levels 0..255
};

// One cached glyph (or registered image character).
struct FontCacheEntry {
    uint32_t Code;
    uint8_t Used;
    uint8_t IsImageChar;
    int16_t DrawX;             // pen position to the image's left edge
    int16_t DrawY;             // line top to the image's top edge
    int16_t Advance;
    uint16_t Width;            // edge margin included
    uint16_t Height;
    int32_t Slot;              // cache slot; for an image character its graph handle
    int32_t Column;
    int32_t Row;
    const FontKerningPair *Kerning;   // the pairs whose first code is this code
    uint32_t KerningCount;
    struct FontCodeCell *MapCell;     // null for codes of 0x10000 and above
};
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(FontCacheEntry) == 56 && offsetof(FontCacheEntry, Kerning) == 32 &&
                  offsetof(FontCacheEntry, MapCell) == 48,
              "FontCacheEntry layout (64-bit)");
#else
static_assert(sizeof(FontCacheEntry) == 40 && offsetof(FontCacheEntry, Kerning) == 28 &&
                  offsetof(FontCacheEntry, KerningCount) == 32 && offsetof(FontCacheEntry, MapCell) == 36,
              "FontCacheEntry layout (32-bit)");
#endif
static_assert(offsetof(FontCacheEntry, Slot) == 16 && offsetof(FontCacheEntry, Row) == 24, "FontCacheEntry layout");

// A cached glyph as text drawing takes it, kept beside its cache entry: its rectangle only needs
// the pen added.
struct FontGlyphPlacement {
    int32_t DrawX, DrawY;          // the image's top-left from the pen at the line top
    int32_t SourceX, SourceY;      // the image in the cache graph
    int32_t Width, Height;         // 0 x 0: nothing is drawn (spaces, empty images)
    int32_t Advance;
    int32_t HasKerning;            // the glyph has kerning pairs
};

// The placement of a cache entry or image character whose cache cells are cellSize wide.
FontGlyphPlacement GlyphPlacementOf(const FontCacheEntry *entry, int cellSize);

// The code map cell of a code below 0x10000: Cached is 1 when the code is in the cache (and a
// scratch mark while a string is collected); Entry is its index in CacheEntries.
struct FontCodeCell {
    uint32_t Cached;
    uint32_t Entry;
};

// What the GDI side keeps per font (opaque handles so that this header stays platform-free).
struct FontPlatformData {
    int TextOutMode;           // the face gives no outlines: glyphs are drawn with text output
    void *FallbackBitmap;
    void *FallbackBits;
    int FallbackPitch;
    void *GdiFont;
    void *UnicodeRanges;
    void *GlyphBuffer;
    int GlyphBufferSize;
};

// The five option words of a creation request; all zero throughout the library.
struct FontCreateParams {
    int32_t Words[5];
};

struct FontHandleData {
    HandleRecord Head;
    FontPlatformData *PlatformData;
    int *LostFlag;                 // receives 1 when the handle is deleted
    int FromFontData;
    void *FontDataBlock;
    int FontDataSize;
    FontDataView FontData;         // the parts of the file inside FontDataBlock
    FontCacheEntry CacheEntries[FontCacheSlotMax + 1];
    FontGlyphPlacement CachePlacements[FontCacheSlotMax + 1];   // by entry
    // The slots that hold glyphs of the string being laid out have CachePinStamp as their mark:
    // new glyphs pass them over. 0 outside a layout; each layout takes the next stamp.
    uint32_t CachePinMarks[FontCacheSlotMax + 1];
    uint32_t CachePinStamp;
    uint32_t CacheLastPinStamp;
    FontCodeCell CacheCodeMap[65536];
    int CacheHighCodeCount;
    FontCacheEntry *CacheHighCodes[FontCacheHighCodeMax];
    int CacheNextSlot;
    int CacheSlotCount;
    void *MemoryCache;
    int MemoryCacheRowBytes;
    int MemoryCacheBitsPerPixel;
    FontKerningPair *KerningPairs;
    int ImageCharCount;
    FontCacheEntry ImageChars[FontImageCharMax];
    char NameNative[256];
    wchar_t FaceName[FontFaceNameUnits];
    FontBaseInfo BaseInfo;
    FontBaseInfo SourceBaseInfo;   // as the glyph source gave it, before the cache rounded the cell and line
    int Type;
    int EdgeSize;
    int CacheWidth, CacheHeight;
    int CacheRows;
    uint8_t *GlyphWork;
    int GlyphWorkSize;
    int ReservedGraphs[4];
    int CacheGraph;
    int CacheEdgeGraph;
    int CacheGraphLost;
    BaseImage CacheImage;
    int CacheTextureBits;
    int Reserved;
    int CacheTextureWidth, CacheTextureHeight;
    float CacheTextureInvWidth, CacheTextureInvHeight;
    int DirtyRectValid;
    int DirtyRect[4];              // left, top, right, bottom
    int UseTextureCache;
    int CharSetArgument;           // the character set asked for (-1: the default), kept for rebuilds
    int RequestedType;             // the type asked for, before a face or screen lowered it
    FontPlatformData Platform;
};

// ---- Library-wide font state ------------------------------------------------------------------
struct DefaultFontSettingsRecord {
    wchar_t FaceName[FontFaceNameUnits];
    int Size, Thickness, Type, CharSet, EdgeSize, Italic;
    int SetBeforeStart[7];         // face, size, thickness, type, character set, edge size, italic
    int RecreatePending;           // the character set changed
};
extern DefaultFontSettingsRecord DefaultFontSettings;
extern int DefaultFontHandle;      // -1 none
extern int FontSystemInitialized;
extern uint8_t FontBitCountTable[256];
extern uint8_t FontLevel16Table[16];

// The record of a font handle (-2 the default font, made first when needed); null when invalid.
FontHandleData *FontRecordOf(int font);
int CreateFontWithParams(const FontCreateParams *params, const wchar_t *faceName, int size, int thickness, int type,
                         int charSet, int edgeSize, int italic, int handle);
int CreateFontFromFontData(const FontCreateParams *params, const void *image, int imageSize, int edgeSize, int handle,
                           int async);
int ReadFontData(FontHandleData *font, const void *image, int imageSize, int edgeSize);
int InitializeFontSystem();
int ResetFontHandles(int keepDeleted);
int RefreshDefaultFont();
int RebuildAllFonts();
int TerminateFontSystem();
// Keeps the default font's settings across a restart of graphics (a screen mode change).
int RememberDefaultFont();
// Draws the on-screen log's last lines that fit, with the log font, on the draw target with the
// current draw state (the present gives it a state and a target of their own).
int DrawScreenLogLines();

// ---- Glyph cache (mvfontcache.cpp) ----------------------------------------------------------
int SetupFontCache(FontHandleData *font);
int CreateFontCacheGraph(FontHandleData *font);
void ClearFontCache(FontHandleData *font);
int StoreGlyphInCache(FontHandleData *font, FontCacheEntry *entry, uint32_t code, int isSpace, int kind,
                      const uint8_t *image, int width, int height, int pitch, int originX, int originY, int advance,
                      int hasImage);
FontCacheEntry *CacheFontGlyphs(FontHandleData *font, const uint32_t *codes, int count);
FontCacheEntry *FindFontGlyph(FontHandleData *font, uint32_t code);
FontCacheEntry *FindImageChar(FontHandleData *font, uint32_t code);
// Text as the drawing calls take it: UTF-16 units or UTF-8 bytes (Utf8 1), Length of them or -1 up
// to the terminator (a zero unit ends it either way).
struct FontText {
    const void *Text;
    int Length;
    int Utf8;
};
// Decodes the text into code points (UTF-16 pairs joined, unpaired surrogates kept as they are;
// ill-formed UTF-8 as U+FFFD, see DecodeUtf8Char) and caches every new one in one batch; returns
// the number of code points, -1 when memory ran out. *codes is a static buffer for up to 1024
// characters, else a block. Until FreeFontTextCodes the text's glyphs keep their slots while the
// cache has others to give.
int PrecacheFontText(FontHandleData *font, const FontText &text, uint32_t **codes);
void FreeFontTextCodes(FontHandleData *font, uint32_t *codes);
void ReleaseFontCache(FontHandleData *font);

// ---- Glyph sources (GDI side) ---------------------------------------------------------------------
int CreatePlatformFont(const FontCreateParams *params, FontHandleData *font, int checkFace);
void ReleasePlatformFont(FontHandleData *font);
int OpenGlyphBatch(FontHandleData *font);     // the device context of one batch of glyphs
void CloseGlyphBatch(FontHandleData *font);
int RasterizeGlyph(FontHandleData *font, FontCacheEntry *entry, uint32_t code);
// Whether GDI lists a face of this name for the library character set (-1: any).
int FontFaceExists(const wchar_t *face, int charSet);
// The face GDI actually draws a font with (after substitution); units copied, -1 on failure.
int FontFaceInUse(FontHandleData *font, wchar_t *face, int faceChars);
// Converts a face name into the narrow character set (NameNative).
void FontNameToNative(const wchar_t *name, char *native, int nativeBytes);

// ---- The cache texture and drawing ---------------------------------------------------------
// What fonts need from graphics: graphs to hold the cache and the fallback glyphs, uploads of
// rectangles of the CPU-side cache image, and runs of textured rectangles in a colour, each over
// an under layer in another (the edge).
struct FontTextureOps {
    int (*DeviceReady)();                                  // a 3D device draws text
    int (*MaxTextureSize)();
    int (*ScreenBits)();
    void (*ScreenSize)(int *width, int *height);
    int (*CreateCacheGraph)(int width, int height, int alphaBits);   // 1 alpha test, 8 full alpha
    int (*DeriveGraph)(int x, int y, int width, int height, int source);
    int (*GraphFromImage)(const BaseImage *image);
    int (*DeleteGraph)(int graph);
    int (*SetGraphLostFlag)(int graph, int *flag);
    int (*GraphTextureSize)(int graph, int *width, int *height);
    int (*GraphSize)(int graph, int *width, int *height);
    int (*Upload)(int graph, const BaseImage *image, int x, int y, int width, int height);
    // Draws the rectangles of graph in order tinted with rgb, each over its under layer (or null).
    int (*DrawRegions)(int graph, const GraphRegion *regions, int count, uint32_t rgb, const GraphRegionUnder *under);
    int (*ClipEmpty)();
    uint32_t (*BrightColor)();                              // 0xRRGGBB
};
extern FontTextureOps FontTexture;
// Fills FontTexture with graphics' own operations.
void InstallGraphFontTexture();

// The fallback font of the default font: its glyph graphs and whether it is in use.
extern int FallbackFontInUse;
extern int FallbackGlyphGraphs[128];
void ReleaseFallbackGlyphs();

} // namespace Morva

#endif
