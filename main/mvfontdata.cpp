// The font data file reader. Every count, offset and size of the file is checked against the
// data before it is used, so a damaged or hostile file is refused instead of read past its end.
#include "mvfontdata.h"
#include "mvarchiveformat.h"

#include <algorithm>
#include <string.h>

namespace Morva {

namespace {

// Unpacked body sizes up to the character records.
constexpr uint32_t BodyBytesVersion1 = FontDataCharsOffset - FontDataFileHeaderBytes;
constexpr uint32_t BodyBytesVersion0 = BodyBytesVersion1 - FontDataVersion0Shortfall;
// An LZ token of at least two bytes yields at most this many bytes: a body announcing more than
// its stream can give is refused before anything is allocated for it.
constexpr uint64_t LzMostExpansion = 4100;
// What the fixed header may ask for before the body (with the cell size) is unpacked.
constexpr uint64_t MaxGlyphImageLimit = FontDataGlyphImageBytes(FontCacheCellSide(FontDataCellSizeMax, FontDataCellSizeMax, 0));
constexpr uint64_t BodyBytesLimit =
    BodyBytesVersion1 + FontDataCharCountMax * sizeof(FontDataChar) + uint64_t{FontDataKerningPairMax} * sizeof(FontKerningPair);

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would not fit an int. Reading byte by byte also works at unaligned addresses.
inline uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline size_t AlignUp(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

struct FixedHeader {
    uint16_t Version;
    uint32_t ImageDataOffset, MaxGlyphImageSize, CharCount, HighCharCount;
    uint64_t Unpacked;                  // the body's announced size
};

int ReadFixedHeader(const uint8_t *image, size_t size, FixedHeader *h) {
    if (image == nullptr || size < static_cast<size_t>(FontDataFileHeaderBytes) + LzHeaderBytes ||
        memcmp(image, FontDataMagic, 4) != 0)
        return FontData_NotFontData;
    h->Version = Le16(image + 4);
    if (h->Version > 1) return FontData_BadVersion;
    h->ImageDataOffset = Le32(image + 8);
    h->MaxGlyphImageSize = Le32(image + 12);
    h->CharCount = Le32(image + 16);
    h->HighCharCount = Le32(image + 20);
    const uint8_t *body = image + FontDataFileHeaderBytes;
    const size_t bodyBytes = size - FontDataFileHeaderBytes;
    const int64_t unpacked = LzDecode(body, bodyBytes, nullptr, 0);
    if (unpacked < 0) return FontData_BadBody;
    h->Unpacked = static_cast<uint64_t>(unpacked);
    const uint64_t base = h->Version == 0 ? BodyBytesVersion0 : BodyBytesVersion1;
    if (h->Unpacked > static_cast<uint64_t>(Le32(body + 4)) * LzMostExpansion) return FontData_BadBody;
    if (h->Unpacked < base || h->Unpacked > BodyBytesLimit || (h->Unpacked - base) / sizeof(FontDataChar) < h->CharCount ||
        h->CharCount > FontDataCharCountMax || h->HighCharCount > h->CharCount)
        return FontData_BadCounts;
    if (h->ImageDataOffset > size) return FontData_BadImageArea;
    if (h->MaxGlyphImageSize > MaxGlyphImageLimit) return FontData_BadCounts;
    return FontData_Ok;
}

struct BlockLayout {
    size_t Header, CodeMap, HighCodes, GlyphWork, Total;
};

// Places the parts one after another as offsets from the block start, with the file copy at 0. A
// 100-byte version 1 file with a 420-byte body puts Header at 112 and, 444 bytes later, CodeMap at
// 560, rounded up from 556. Only offsets are aligned, so the block itself must be aligned for
// pointers.
bool Layout(const FixedHeader &h, size_t imageSize, BlockLayout *l) {
    // Version 0 gets 44 bytes more than it unpacks to, the room OpenFontData needs to widen its
    // FontBaseInfo in place.
    const uint64_t headerBytes = FontDataFileHeaderBytes + h.Unpacked + (h.Version == 0 ? FontDataVersion0Shortfall : 0);
    uint64_t at = AlignUp(imageSize);
    l->Header = static_cast<size_t>(at);
    at = AlignUp(static_cast<size_t>(at + headerBytes));
    l->CodeMap = static_cast<size_t>(at);
    at += 65536ull * sizeof(FontDataChar *);
    l->HighCodes = static_cast<size_t>(at);
    at = AlignUp(static_cast<size_t>(at + static_cast<uint64_t>(h.HighCharCount) * sizeof(FontDataChar *)));
    l->GlyphWork = static_cast<size_t>(at);
    at += h.MaxGlyphImageSize;
    if (at > SIZE_MAX / 2) return false;
    l->Total = static_cast<size_t>(at);
    return true;
}

// A record's image lies inside the image area (or, packed, its stream does and unpacks to no more
// than the work buffer holds).
bool GlyphFits(const FontDataView &v, const FontDataChar &c) {
    // A record without pixels passes with its offset and pitch unchecked, so those fields must not
    // be used afterwards.
    if (c.Width == 0 || c.Height == 0) return true;
    // Rows round up to whole bytes: 9 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits.
    const uint64_t rowBytes = (static_cast<uint64_t>(c.Width) * v.ImageBits + 7) / 8;
    if (c.Pitch < rowBytes) return false;
    const uint64_t need = static_cast<uint64_t>(c.Pitch) * c.Height;
    // Needed before the subtraction below, which would otherwise wrap to a huge room.
    if (c.ImageOffset > v.ImageAreaSize) return false;
    const uint64_t room = v.ImageAreaSize - c.ImageOffset;
    if (!c.Packed) return need <= room;
    if (need > v.GlyphWorkSize) return false;
    // Only the announced size is compared here. A stream that fails while unpacking is noticed
    // later, in FontDataGlyphImage.
    const int64_t announced = LzDecode(v.ImageArea + c.ImageOffset, static_cast<size_t>(room), nullptr, 0);
    return announced >= 0 && static_cast<uint64_t>(announced) >= need && static_cast<uint64_t>(announced) <= v.GlyphWorkSize;
}

// The sizes of the base information within their limits and in proportion to one another, as
// the faces GDI makes have them; cellSide receives the side of the cache cell they make.
bool SizesAreSane(const FontBaseInfo &b, uint32_t maxGlyphImage, int *cellSide) {
    const int most = std::min(FontDataCellSizeMax, FontDataCellPerSizeMax * b.Size + FontDataCellMargin);
    if (b.Size > FontDataSizeMax || b.CellSize > most || b.LineHeight > most || b.Ascent > b.LineHeight ||
        b.LeadingOffset > b.LineHeight)
        return false;
    *cellSide = FontCacheCellSide(b.CellSize, b.LineHeight, 0);
    return maxGlyphImage <= FontDataGlyphImageBytes(*cellSide);
}

// Orders by First, then Second. KerningAfter halves over the second codes of one glyph's pairs, so
// both keys matter.
bool PairLess(const FontKerningPair &a, const FontKerningPair &b) {
    return a.First != b.First ? a.First < b.First : a.Second < b.Second;
}

} // namespace

// Its header body is LZ-packed with two matches given two-byte distances, which keeps the file
// at the 79 bytes that earlier releases shipped.
extern const uint8_t DefaultFontDataFile[DefaultFontDataFileBytes] = {
    0x46, 0x4E, 0x54, 0x46, 0x00, 0x00, 0x00, 0x00, 0x4F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x78, 0x01, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x02, 0x2D, 0xFF, 0x33, 0xFF, 0x20, 0x00, 0xB4,
    0x30, 0xB7, 0x30, 0xC3, 0x30, 0xAF, 0x30, 0x00, 0x02, 0x7D, 0x07, 0x00, 0x10, 0x00, 0x12, 0x02, 0x0A, 0x07, 0x00, 0x18,
    0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x02, 0x1D, 0x02, 0x00, 0x20, 0x02, 0x2A, 0x09, 0x00, 0x08, 0x02, 0x89, 0x1F};

// The 0 for an unknown format is what OpenFontData turns into FontData_BadImageFormat.
int FontDataImageBits(int imageFormat) {
    static const int Bits[3] = {1, 4, 8};
    return imageFormat >= 0 && imageFormat < 3 ? Bits[imageFormat] : 0;
}

const char16_t *FontDataErrorText(int error) {
    switch (error) {
    case FontData_Ok: return u"";
    case FontData_NotFontData: return u"フォントデータファイルではありません";
    case FontData_BadVersion: return u"対応していないバージョンのフォントデータファイルです";
    case FontData_BadBody: return u"ヘッダー部の展開に失敗しました";
    case FontData_BadCounts: return u"文字数又はカーニングペア数がデータの大きさと合いません";
    case FontData_BadImageArea: return u"文字イメージ領域の位置がファイルの外を指しています";
    case FontData_BadImageFormat: return u"文字イメージの形式が不明です";
    case FontData_BadMetrics: return u"文字キャッシュのセルサイズが０です";
    case FontData_BadGlyph: return u"文字イメージがイメージ領域に収まっていません";
    case FontData_BadHighCount: return u"0x10000以上の文字コードの文字数がヘッダーと合いません";
    case FontData_BadSizes: return u"文字の大きさ、行の高さ又はセルサイズが上限を超えているか互いに合いません";
    default: return u"作業用メモリが足りません";
    }
}

// Uses the same header check and layout as OpenFontData, so the size always matches. A non-zero
// result does not promise that the file opens: metrics, kerning pairs and glyphs are checked only
// there.
size_t FontDataBlockSize(const uint8_t *image, size_t imageSize, int *error) {
    FixedHeader h;
    BlockLayout l;
    int result = ReadFixedHeader(image, imageSize, &h);
    if (result == FontData_Ok && !Layout(h, imageSize, &l)) result = FontData_BadCounts;
    if (error != nullptr) *error = result;
    return result == FontData_Ok ? l.Total : 0;
}

int OpenFontData(const uint8_t *image, size_t imageSize, void *block, size_t blockSize, FontDataView *view) {
    FixedHeader h;
    BlockLayout l;
    int result = ReadFixedHeader(image, imageSize, &h);
    if (result != FontData_Ok) return result;
    if (!Layout(h, imageSize, &l)) return FontData_BadCounts;
    if (block == nullptr || blockSize < l.Total) return FontData_BlockTooSmall;
    uint8_t *b = static_cast<uint8_t *>(block);
    FontDataView v = {};
    v.FileCopy = b;
    v.FileSize = imageSize;
    memcpy(b, image, imageSize);
    v.Header = b + l.Header;
    memcpy(v.Header, image, FontDataFileHeaderBytes);
    const size_t bodyCapacity = static_cast<size_t>(h.Unpacked);
    if (LzDecode(image + FontDataFileHeaderBytes, imageSize - FontDataFileHeaderBytes, v.Header + FontDataFileHeaderBytes,
                 bodyCapacity) != static_cast<int64_t>(h.Unpacked))
        return FontData_BadBody;
    size_t headerBytes = FontDataFileHeaderBytes + bodyCapacity;
    if (h.Version == 0) {
        // Version 0 lacks the last 44 bytes of FontBaseInfo: move the rest up and zero them.
        const size_t from = FontDataBaseInfoOffset + 20;
        memmove(v.Header + from + FontDataVersion0Shortfall, v.Header + from, headerBytes - from);
        memset(v.Header + from, 0, FontDataVersion0Shortfall);
        headerBytes += FontDataVersion0Shortfall;
    }
    memcpy(&v.BaseInfo, v.Header + FontDataBaseInfoOffset, sizeof(FontBaseInfo));
    if (v.BaseInfo.CellSize == 0) return FontData_BadMetrics;
    int cellSide = 0;
    if (!SizesAreSane(v.BaseInfo, h.MaxGlyphImageSize, &cellSide)) return FontData_BadSizes;
    v.ImageBits = FontDataImageBits(v.Header[FontDataImageFormatOffset]);
    if (v.ImageBits == 0) return FontData_BadImageFormat;

    v.CharCount = h.CharCount;
    v.Chars = reinterpret_cast<FontDataChar *>(v.Header + FontDataCharsOffset);
    const uint64_t charBytes = static_cast<uint64_t>(h.CharCount) * sizeof(FontDataChar);
    const uint64_t pairRoom = headerBytes - FontDataCharsOffset - charBytes;
    v.KerningPairCount = v.BaseInfo.KerningPairCount;
    if (v.KerningPairCount > pairRoom / sizeof(FontKerningPair)) return FontData_BadCounts;
    if (v.KerningPairCount > 0) {
        v.KerningPairs = reinterpret_cast<FontKerningPair *>(v.Header + FontDataCharsOffset + charBytes);
        // The cache finds the pairs of one first code as one run: keep them in key order.
        if (!std::is_sorted(v.KerningPairs, v.KerningPairs + v.KerningPairCount, PairLess))
            std::stable_sort(v.KerningPairs, v.KerningPairs + v.KerningPairCount, PairLess);
    }
    v.ImageArea = b + h.ImageDataOffset;
    v.ImageAreaSize = imageSize - h.ImageDataOffset;
    v.GlyphWork = b + l.GlyphWork;
    v.GlyphWorkSize = h.MaxGlyphImageSize;

    v.CodeMap = reinterpret_cast<FontDataChar **>(b + l.CodeMap);
    memset(v.CodeMap, 0, 65536 * sizeof(FontDataChar *));
    v.HighCodes = reinterpret_cast<FontDataChar **>(b + l.HighCodes);
    for (uint32_t i = 0; i < v.CharCount; i++) {
        FontDataChar *c = &v.Chars[i];
        // Glyphs fit inside the cell, one pixel in from its top-left (as the cache places them).
        if (c->Width >= cellSide || c->Height >= cellSide) return FontData_BadSizes;
        if (!GlyphFits(v, *c)) return FontData_BadGlyph;
        if (c->Code < 0x10000) {
            v.CodeMap[c->Code] = c;
        } else {
            if (v.HighCount == h.HighCharCount) return FontData_BadHighCount;
            v.HighCodes[v.HighCount++] = c;
        }
    }
    if (v.HighCount != h.HighCharCount) return FontData_BadHighCount;

    const char16_t *name = reinterpret_cast<const char16_t *>(v.Header + FontDataFaceNameOffset);
    int n = 0;
    for (; n < FontDataFaceNameUnits - 1; n++) {
        char16_t unit;
        memcpy(&unit, name + n, 2);
        if (unit == 0) break;
        v.FaceName[n] = unit;
    }
    v.FaceName[n] = 0;
    *view = v;
    return FontData_Ok;
}

const FontDataChar *FindFontDataChar(const FontDataView *view, uint32_t code) {
    if (code < 0x10000) return view->CodeMap[code];
    // High codes have no index, so each lookup costs a scan of up to HighCount records.
    for (uint32_t i = 0; i < view->HighCount; i++)
        if (view->HighCodes[i]->Code == code) return view->HighCodes[i];
    return nullptr;
}

// The record must belong to this view. An unpacked image is returned straight from the file copy,
// but a packed one lies in GlyphWork and lasts only until the next packed image is fetched.
const uint8_t *FontDataGlyphImage(FontDataView *view, const FontDataChar *record) {
    // Only records with pixels had their image checked when the file was opened.
    if (record->Width == 0 || record->Height == 0) return nullptr;
    if (!record->Packed) return view->ImageArea + record->ImageOffset;
    const uint64_t need = static_cast<uint64_t>(record->Pitch) * record->Height;
    // Records do not store their stream's length, so the decoder is given everything up to the end
    // of the image area.
    const int64_t got = LzDecode(view->ImageArea + record->ImageOffset, view->ImageAreaSize - record->ImageOffset,
                                 view->GlyphWork, view->GlyphWorkSize);
    return got >= 0 && static_cast<uint64_t>(got) >= need ? view->GlyphWork : nullptr;
}

} // namespace Morva
