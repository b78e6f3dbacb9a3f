// Font data files ("FNTF"): pre-rendered glyph images with their metrics and kerning pairs. The
// layouts shared by the file and the glyph cache, and the reader. Pure code: no platform headers
// and no allocation (the caller hands in the block), so host tools and fuzzers share it.
#ifndef MVFONTDATA_H
#define MVFONTDATA_H

#include <stddef.h>
#include <stdint.h>

namespace Morva {

// Copied verbatim from and to font data files: the layout is fixed.
struct FontBaseInfo {
    uint16_t Thickness;          // the face is asked for with weight Thickness x 100
    uint16_t Size;               // requested character height in pixels
    uint16_t LineHeight;
    uint16_t LeadingOffset;      // glyphs are drawn LeadingOffset / 2 higher
    uint8_t Italic;
    uint8_t Reserved0;
    uint16_t CellSize;           // side of one square cache cell
    uint16_t CharSet;
    uint16_t CharSetCodeFormat;  // 0xFFFF none
    uint16_t Ascent;
    uint16_t Reserved1;
    uint32_t KerningPairCount;
    uint8_t Reserved2[40];
};
static_assert(sizeof(FontBaseInfo) == 64, "FontBaseInfo is stored in files");
static_assert(offsetof(FontBaseInfo, CellSize) == 10 && offsetof(FontBaseInfo, Ascent) == 16 &&
                  offsetof(FontBaseInfo, KerningPairCount) == 20,
              "FontBaseInfo field offsets");

struct FontKerningPair {
    uint32_t First;
    uint32_t Second;
    int32_t Amount;              // pixels added to the advance when First is followed by Second
    uint32_t Reserved;
};
static_assert(sizeof(FontKerningPair) == 16, "FontKerningPair is stored in files");

// One character record of a file.
struct FontDataChar {
    uint32_t Code;
    uint8_t Packed;              // 1: the image is an LZ stream
    uint8_t Reserved0;
    int16_t OriginX;
    int16_t OriginY;             // from the line top to the image top
    int16_t Advance;
    uint16_t Width;
    uint16_t Height;
    uint32_t ImageOffset;        // from the file's image area
    uint32_t Pitch;              // bytes per image row
    uint8_t Reserved1[8];
};
static_assert(sizeof(FontDataChar) == 32, "FontDataChar is stored in files");

constexpr char FontDataMagic[4] = {'F', 'N', 'T', 'F'};
constexpr int FontDataFileHeaderBytes = 24;     // magic to HighCharCount; the packed body follows
constexpr int FontDataFaceNameOffset = 24;
constexpr int FontDataBaseInfoOffset = 280;
constexpr int FontDataImageFormatOffset = 344;
constexpr int FontDataCharsOffset = 412;
constexpr int FontDataVersion0Shortfall = 44;   // version 0 has no KerningPairCount and reserved area
constexpr int FontDataFaceNameUnits = 128;

// Limits of the sizes a file may give, checked before the font takes memory by them. The
// generator (tools/mvfont) makes faces of at most FontDataSizeMax pixels, and its cache, made
// without a device, is at most 2048 pixels square, so no cell it writes is larger than
// FontDataCellSizeMax (IPAGothic italic at 1024 pixels needs 2016). Cells and lines of a face are
// a few times its character height (DejaVu Sans italic: 5 times), never FontDataCellPerSizeMax
// times (plus FontDataCellMargin for the smallest sizes). A file holds each code point once.
constexpr int FontDataSizeMax = 1024;
constexpr int FontDataCellSizeMax = 2048;
constexpr int FontDataCellPerSizeMax = 8;
constexpr int FontDataCellMargin = 16;
constexpr uint32_t FontDataCharCountMax = 0x110000;
constexpr uint32_t FontDataKerningPairMax = 0x100000;
// Edge sizes of fonts (given when a file is loaded); above 4 the full square mask is used.
constexpr int FontEdgeSizeMax = 16;
// The glyph cache's texture is at most this wide and high (the edge half takes half the width).
constexpr int FontCacheTextureSideMax = 8192;

// The side of a glyph cache cell for a cell size and line height with an edge of edge pixels:
// cells are multiples of 8 pixels, lines even, and a cell is at least one line high.
constexpr int FontCacheCellSide(int cellSize, int lineHeight, int edge) {
    const int cell = (cellSize + 2 * edge + 7) / 8 * 8;
    const int line = (lineHeight + 2 * edge + 1) / 2 * 2;
    return cell > line ? (cell > 8 ? cell : 8) : (line > 8 ? line : 8);
}
// Every file the reader accepts gets at least one cache cell, whatever its edge.
static_assert(FontCacheCellSide(FontDataCellSizeMax, FontDataCellSizeMax, FontEdgeSizeMax) <= FontCacheTextureSideMax / 2,
              "the largest cell fits the edge font's cache texture");
// The unpack buffer a file may ask for: one cell at 8 bits per pixel, rows padded to 4 bytes.
constexpr uint64_t FontDataGlyphImageBytes(int cellSide) {
    return static_cast<uint64_t>(cellSide) * ((cellSide + 3) / 4 * 4);
}

// Why a file was refused (FontDataErrorText gives the log wording).
enum FontDataError {
    FontData_Ok = 0,
    FontData_NotFontData,        // too short for the header or no "FNTF"
    FontData_BadVersion,
    FontData_BadBody,            // the packed header body does not unpack
    FontData_BadCounts,          // character or kerning records beyond the unpacked body
    FontData_BadImageArea,       // ImageDataOffset beyond the file
    FontData_BadImageFormat,
    FontData_BadMetrics,         // cell size 0
    FontData_BadGlyph,           // a glyph image outside the image area, or a pitch too small
    FontData_BadHighCount,       // HighCharCount differs from the records with codes of 0x10000 and above
    FontData_BlockTooSmall,
    FontData_BadSizes,           // a size beyond its limit or out of proportion to the others
};
const char16_t *FontDataErrorText(int error);

// The parts of an opened file, all inside the caller's block.
struct FontDataView {
    uint8_t *FileCopy;
    size_t FileSize;
    uint8_t *Header;                 // the first 24 file bytes, then the unpacked body (version 0 moved up)
    FontDataChar *Chars;
    uint32_t CharCount;
    FontKerningPair *KerningPairs;   // null when the file has none
    uint32_t KerningPairCount;
    const uint8_t *ImageArea;        // the file copy from ImageDataOffset on
    size_t ImageAreaSize;
    int ImageBits;                   // 1, 4 or 8
    FontDataChar **CodeMap;          // 65536 cells
    FontDataChar **HighCodes;        // records with codes of 0x10000 and above, in file order
    uint32_t HighCount;
    uint8_t *GlyphWork;              // MaxGlyphImageSize bytes for unpacking one image
    uint32_t GlyphWorkSize;
    FontBaseInfo BaseInfo;
    char16_t FaceName[FontDataFaceNameUnits];   // zero-terminated
};

// The block size that OpenFontData needs for this file image; 0 with *error set when the fixed
// header already shows it cannot be read.
size_t FontDataBlockSize(const uint8_t *image, size_t imageSize, int *error);
// Copies and unpacks the file image into block and checks every count, offset and size against
// the data, so that later glyph reads stay inside it. FontData_Ok or the reason for refusing.
int OpenFontData(const uint8_t *image, size_t imageSize, void *block, size_t blockSize, FontDataView *view);
// The record of a code; null when the file has none.
const FontDataChar *FindFontDataChar(const FontDataView *view, uint32_t code);
// The image rows of a record (unpacked into GlyphWork when packed); null for a record without
// pixels and when a packed image does not unpack to Pitch x Height bytes.
const uint8_t *FontDataGlyphImage(FontDataView *view, const FontDataChar *record);

// Bits per pixel of each ImageFormat value (0 for unknown values).
int FontDataImageBits(int imageFormat);

// The default font's file when no face can be created: version 0, face "ＭＳ ゴシック", size 16,
// only the space; the fallback glyph image supplies ASCII.
constexpr int DefaultFontDataFileBytes = 79;
extern const uint8_t DefaultFontDataFile[DefaultFontDataFileBytes];
// ASCII 0..127 in 16 columns x 8 rows of 8 x 16 cells, one bit per pixel, 16 bytes per row.
constexpr int FallbackGlyphImageBytes = 128 * 16;
extern const uint8_t FallbackGlyphImage[FallbackGlyphImageBytes];

} // namespace Morva

#endif
