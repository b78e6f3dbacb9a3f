// The glyph cache of a font: its geometry, the CPU-side image of the cache texture with the
// rectangle written since the last upload, glyph images turned into cache pixels (levels and
// edge), slot assignment and the code map.
#include "mvfont.h"
#include "mvfontlayout.h"

namespace Morva {

namespace {

// Keeps a font's glyphs as pixels in a grid of equal cells, held in a CPU-side image and, when a
// device is ready, copied to a texture. SetupFontCache must run first: it sizes the grid and
// allocates the image and work buffer the other functions write into. A lookup goes through
// FindFontGlyph or, for whole strings, PrecacheFontText; misses reach CacheFontGlyphs, which fills
// slots in ring order. StoreGlyphInCache draws each font data glyph into the image, links its code
// to the slot and widens the dirty rectangle, which is uploaded once per batch. Edge types use a
// second half of the image, CacheWidth pixels to the right, for the outline.
inline bool IsEdgeType(const FontHandleData *f) { return (f->Type & FontTypeEdgeBit) != 0; }
inline bool IsAntialiasType(const FontHandleData *f) { return (f->Type & FontTypeAntialiasBit) != 0; }

// Cache pixels are white; coverage goes into alpha. Two-level glyphs are stored as alpha 0 or 255
// in the same 32-bit layout: the cache texture has 32 bits in either case, and a 16-bit white
// would come out of the conversion as grey 248.
constexpr uint32_t Ink32 = 0xFFFFFFFFu, Clear32 = 0x00FFFFFF;

// Alpha of a level of the 0..64 scale (level 0 transparent); the 0..255 scale is stored as it is.
inline uint32_t AlphaOfLevel(int level, bool scale255) {
    // On the 0..64 scale, level 64 becomes 63 * 4 = 252 and level 33 becomes 128; levels 0 and 1
    // both give alpha 0.
    if (scale255) return static_cast<uint32_t>(level);
    return level >= 1 ? static_cast<uint32_t>((level - 1) * 4) : 0;
}

// Rows of the round edge masks of sizes 2 to 4: covered cells per row, centred.
const uint8_t EdgeMask2[5] = {3, 5, 5, 5, 3};
// Halving a row's width gives its reach on either side of the centre: 7 cells become dx -3..3 and
// 1 cell becomes dx 0 alone.
const uint8_t EdgeMask3[7] = {1, 5, 5, 7, 5, 5, 1};
const uint8_t EdgeMask4[9] = {5, 7, 9, 9, 9, 9, 9, 7, 5};

// Half width of the covered run in row dy (-size..size) of the edge mask.
inline int EdgeRowHalf(int size, int dy) {
    // Size 1 covers the full 3 x 3 block, and sizes without a table cover the full square of 2 *
    // size + 1. For sizes 2 to 4, dy must stay within -size..size because it indexes the table
    // directly.
    switch (size) {
    case 1: return 1;
    case 2: return EdgeMask2[dy + 2] / 2;
    case 3: return EdgeMask3[dy + 3] / 2;
    case 4: return EdgeMask4[dy + 4] / 2;
    default: return size;
    }
}

// Right and bottom are exclusive. Clamping to the image lets callers pass a cell area without
// checking the border, and an empty rectangle writes nothing.
void FillRect(BaseImage *image, int left, int top, int right, int bottom) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > image->Width) right = image->Width;
    if (bottom > image->Height) bottom = image->Height;
    for (int y = top; y < bottom; y++) {
        uint8_t *row = static_cast<uint8_t *>(image->Pixels) + static_cast<size_t>(y) * image->Pitch;
        uint32_t *p = reinterpret_cast<uint32_t *>(row);
        for (int x = left; x < right; x++) p[x] = Clear32;
    }
}

// There is no bounds check here, so callers must keep x and y inside the image. For two-level
// caches any level above 0 is full ink.
inline void PutLevel(BaseImage *image, int x, int y, int level, bool twoLevel, bool scale255) {
    uint8_t *row = static_cast<uint8_t *>(image->Pixels) + static_cast<size_t>(y) * image->Pitch;
    if (twoLevel)
        reinterpret_cast<uint32_t *>(row)[x] = level > 0 ? Ink32 : Clear32;
    else
        reinterpret_cast<uint32_t *>(row)[x] = AlphaOfLevel(level, scale255) << 24 | 0xFFFFFF;
}

// Coverage of the glyph image: one byte per output pixel, 0..64 (0..255 for kind 8, 0/1 for
// two-level caches), bw x bh pixels (the image clipped to what the cell holds).
void ComputeCoverage(const FontHandleData *f, int kind, const uint8_t *image, int width, int height, int pitch,
                     int originY, uint8_t *out, int bw, int bh) {
    const bool twoLevel = !IsAntialiasType(f);
    const int s = kind == GlyphImage_Bit1x4 ? 4 : kind == GlyphImage_Bit1x8 ? 8 : 1;
    for (int y = 0; y < bh; y++) {
        for (int x = 0; x < bw; x++) {
            int level = 0;
            if (s > 1) {
                // Block rows line up with multiples of s from the line top.
                const int top = y * s - originY % s;
                int count = 0;
                for (int r = top; r < top + s; r++) {
                    if (r < 0 || r >= height) continue;
                    const int bitX = x * s;
                    if (bitX >= width) break;
                    uint8_t bits = image[static_cast<size_t>(r) * pitch + bitX / 8];
                    // A block of 4 is half a byte: bitX 8 takes the high nibble and bitX 12 the
                    // low one. At size 8 a block is a whole byte.
                    if (s == 4) bits = (bitX & 4) ? bits & 0x0F : bits >> 4;
                    // Bits past the image's right edge do not count.
                    const int valid = width - bitX < s ? width - bitX : s;
                    // With width 10, s 4 and x 2, two bits are valid and the mask is binary 1100,
                    // so padding bits in the row are not counted as ink.
                    if (valid < s) bits &= static_cast<uint8_t>(((1u << valid) - 1) << (s - valid));
                    count += FontBitCountTable[bits];
                }
                // Both sizes end on the same 0..64 scale: a full 4 x 4 block has 16 bits, times 4,
                // and a full 8 x 8 block already has 64.
                level = s == 4 ? count * 4 : count;
            } else {
                const uint8_t *row = image + static_cast<size_t>(y) * pitch;
                switch (kind) {
                case GlyphImage_Bit1: level = (row[x / 8] >> (7 - x % 8)) & 1 ? 64 : 0; break;
                case GlyphImage_Level16: level = FontLevel16Table[(x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4]; break;
                case GlyphImage_Ink8: level = row[x] != 0 ? 64 : 0; break;
                case GlyphImage_Level65: level = row[x] > 64 ? 64 : row[x]; break;
                default: level = row[x]; break;   // kind 8: 0..255
                }
            }
            // Two-level caches treat the smallest coverage as ink, whatever the scale of the
            // source.
            if (twoLevel) level = level > 0 ? 1 : 0;
            out[static_cast<size_t>(y) * bw + x] = static_cast<uint8_t>(level);
        }
    }
}

// Grows one rectangle to the union of what was written; right and bottom are exclusive.
// Coordinates are those of the glyph half, and UploadDirty repeats them for the edge half.
void MergeDirty(FontHandleData *f, int left, int top, int right, int bottom) {
    if (!f->DirtyRectValid) {
        f->DirtyRect[0] = left;
        f->DirtyRect[1] = top;
        f->DirtyRect[2] = right;
        f->DirtyRect[3] = bottom;
        f->DirtyRectValid = 1;
        return;
    }
    if (left < f->DirtyRect[0]) f->DirtyRect[0] = left;
    if (top < f->DirtyRect[1]) f->DirtyRect[1] = top;
    if (right > f->DirtyRect[2]) f->DirtyRect[2] = right;
    if (bottom > f->DirtyRect[3]) f->DirtyRect[3] = bottom;
}

inline int16_t Clamp16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Needs KerningPairs sorted by First, since a lower-bound search finds the start of the run. With
// firsts 65, 65, 70 and code 65 the run starts at 0 and has 2 pairs. The entry points into the
// font's own array, so that array must outlive the cached entries.
void FindKerning(const FontHandleData *f, uint32_t code, FontCacheEntry *entry) {
    entry->Kerning = nullptr;
    entry->KerningCount = 0;
    const FontKerningPair *pairs = f->KerningPairs;
    const uint32_t count = f->BaseInfo.KerningPairCount;
    if (pairs == nullptr || count == 0) return;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (pairs[mid].First < code) lo = mid + 1; else hi = mid;
    }
    uint32_t end = lo;
    while (end < count && pairs[end].First == code) end++;
    if (end > lo) {
        entry->Kerning = &pairs[lo];
        entry->KerningCount = end - lo;
    }
}

// The slot the next new glyph takes: the oldest one that holds no glyph of the string being laid
// out, or the oldest of all when they all do (a string with more glyphs than the cache).
int TakeSlot(FontHandleData *f) {
    int slot = f->CacheNextSlot;
    if (f->CachePinStamp != 0)
        for (int tried = 0; tried < f->CacheSlotCount && f->CachePinMarks[slot] == f->CachePinStamp; tried++)
            slot = slot + 1 >= f->CacheSlotCount ? 0 : slot + 1;
    return slot;
}

void UploadDirty(FontHandleData *f) {
    if (!f->DirtyRectValid) return;
    // Cleared before the texture test, so a font without a texture drops the rectangle and does
    // not let it grow.
    f->DirtyRectValid = 0;
    if (!f->UseTextureCache || f->CacheGraph < 0) return;
    const int *r = f->DirtyRect;
    FontTexture.Upload(f->CacheGraph, &f->CacheImage, r[0], r[1], r[2] - r[0], r[3] - r[1]);
    // The edge image lies at the same place in the right half of the same graph, so the same
    // rectangle is sent again, CacheWidth further right.
    if (IsEdgeType(f)) FontTexture.Upload(f->CacheGraph, &f->CacheImage, r[0] + f->CacheWidth, r[1], r[2] - r[0], r[3] - r[1]);
}

} // namespace

FontTextureOps FontTexture;

// Puts one glyph into the slot of entry, which must belong to f->CacheEntries with Slot, Column
// and Row already set by ClearFontCache. Origin, advance and size arrive in source pixels, s times
// larger for the supersampled kinds. Pixels go to the CPU image; the caller uploads them.
int StoreGlyphInCache(FontHandleData *f, FontCacheEntry *entry, uint32_t code, int isSpace, int kind,
                      const uint8_t *image, int width, int height, int pitch, int originX, int originY, int advance,
                      int hasImage) {
    // Slots are reused in ring order, so the entry may still hold another code. That code must be
    // unlinked first, or a later lookup would return this slot with the new glyph in it.
    if (entry->Used) {
        if (entry->MapCell != nullptr) {
            entry->MapCell->Cached = 0;
            entry->MapCell->Entry = 0;
        } else {
            for (int i = 0; i < f->CacheHighCodeCount; i++) {
                if (f->CacheHighCodes[i] != entry) continue;
                // Closing the gap keeps the list in order of insertion, which the eviction of the
                // oldest entry below relies on.
                memmove(&f->CacheHighCodes[i], &f->CacheHighCodes[i + 1],
                        sizeof(FontCacheEntry *) * static_cast<size_t>(f->CacheHighCodeCount - i - 1));
                f->CacheHighCodeCount--;
                break;
            }
        }
        entry->Used = 0;
    }
    const int s = kind == GlyphImage_Bit1x4 ? 4 : kind == GlyphImage_Bit1x8 ? 8 : 1;
    const int edge = IsEdgeType(f) ? f->EdgeSize : 0;
    const int cell = f->BaseInfo.CellSize;
    entry->Code = code;
    entry->IsImageChar = 0;
    FindKerning(f, code, entry);

    if (isSpace) {
        entry->DrawX = entry->DrawY = 0;
        entry->Width = entry->Height = 0;
        // Adding s / 4 before dividing rounds up from a remainder of three quarters: at s 4, 15
        // gives 4 but 14 gives 3. The edge widens the advance on both sides, so 15 with edge 1
        // becomes 6.
        entry->Advance = Clamp16((advance + s / 4) / s + 2 * edge);
    } else if (hasImage && image != nullptr && width > 0 && height > 0 && pitch > 0) {
        entry->DrawX = Clamp16((originX + s / 4) / s);
        entry->DrawY = Clamp16(originY / s);
        const int outWidth = (width + s - 1) / s;
        // The rows above the image inside its first block count too. Height 10 at originY 5 with s
        // 4 touches line rows 5..14, which lie in three blocks: (10 + 1 + 3) / 4 = 3.
        const int outHeight = (height + ((originY % s) + s) % s + s - 1) / s;
        entry->Advance = Clamp16((advance + s / 4) / s + 2 * edge);

        // The cell's usable area starts one pixel in; glyphs larger than it are cut at its border.
        const int cx = entry->Column * cell + 1, cy = entry->Row * cell + 1;
        const int room = cell - 1;
        // The glyph is drawn edge pixels in from the left and top, so at most room - edge pixels
        // fit before the cell's border.
        const int bw = outWidth < room - edge ? outWidth : room - edge > 0 ? room - edge : 0;
        const int bh = outHeight < room - edge ? outHeight : room - edge > 0 ? room - edge : 0;
        const bool twoLevel = !IsAntialiasType(f);
        const bool scale255 = kind == GlyphImage_Level256;
        // The whole usable area is cleared, since the slot's former glyph may have been larger
        // than the new one.
        FillRect(&f->CacheImage, cx, cy, cx + room, cy + room);
        if (edge > 0) FillRect(&f->CacheImage, cx + f->CacheWidth, cy, cx + f->CacheWidth + room, cy + room);
        // The work buffer holds two planes of room x room bytes, coverage first and edge levels
        // second. SetupFontCache allocates both from the same cell size with some spare.
        uint8_t *coverage = f->GlyphWork;
        uint8_t *edgeLevels = f->GlyphWork + static_cast<size_t>(room) * room;
        ComputeCoverage(f, kind, image, width, height, pitch, originY, coverage, bw, bh);
        for (int y = 0; y < bh; y++)
            for (int x = 0; x < bw; x++)
                PutLevel(&f->CacheImage, cx + edge + x, cy + edge + y, coverage[y * bw + x], twoLevel, scale255);
        // Each inked pixel stamps the round mask around itself. Overlapping stamps close part of
        // the remaining distance to full instead of adding up, so they cannot overflow: two pixels
        // of level 32 take a cell from 0 to 32 and then to 48.
        if (edge > 0) {
            memset(edgeLevels, 0, static_cast<size_t>(room) * room);
            const int top = scale255 ? 255 : 64;
            for (int y = 0; y < bh; y++)
                for (int x = 0; x < bw; x++) {
                    const int k = coverage[y * bw + x];
                    if (k == 0) continue;
                    for (int dy = -edge; dy <= edge; dy++) {
                        const int ey = edge + y + dy;
                        if (ey < 0 || ey >= room) continue;
                        const int half = EdgeRowHalf(edge, dy);
                        for (int dx = -half; dx <= half; dx++) {
                            const int ex = edge + x + dx;
                            if (ex < 0 || ex >= room) continue;
                            uint8_t &e = edgeLevels[ey * room + ex];
                            if (twoLevel)
                                e = 1;
                            else if (scale255)
                                e = static_cast<uint8_t>(e + ((top - e) * k >> 8));
                            else
                                e = static_cast<uint8_t>(e + (top - e) * k / 64);
                        }
                    }
                }
            // Zero levels are skipped because FillRect already left those pixels transparent.
            for (int y = 0; y < room; y++)
                for (int x = 0; x < room; x++)
                    if (edgeLevels[y * room + x] != 0)
                        PutLevel(&f->CacheImage, cx + f->CacheWidth + x, cy + y, edgeLevels[y * room + x], twoLevel, scale255);
        }
        // The full usable area is marked, not just the new image, so that the cleared remains of
        // the former glyph reach the texture as well.
        MergeDirty(f, cx, cy, cx + room, cy + room);
        const int fullWidth = outWidth + 2 * edge, fullHeight = outHeight + 2 * edge;
        // Limited to the usable area, so drawing does not take pixels from the neighbouring cell.
        entry->Width = static_cast<uint16_t>(fullWidth < room ? fullWidth : room);
        entry->Height = static_cast<uint16_t>(fullHeight < room ? fullHeight : room);
    } else {
        // With neither a space nor a usable image the entry is empty and does not move the pen. It
        // is still linked below, so the code counts as cached and is not requested again at each
        // lookup.
        entry->DrawX = entry->DrawY = 0;
        entry->Width = entry->Height = 0;
        entry->Advance = 0;
    }

    const int index = static_cast<int>(entry - f->CacheEntries);
    // Taken after all fields of the entry are final, since text drawing reads this copy. Any later
    // change to the entry needs the placement rebuilt.
    f->CachePlacements[index] = GlyphPlacementOf(entry, cell);
    if (code >= 0x10000) {
        entry->MapCell = nullptr;
        if (f->CacheHighCodeCount >= FontCacheHighCodeMax) {
            // The list is full: the oldest other entry leaves the cache.
            int drop = f->CacheHighCodes[0] != entry ? 0 : 1;
            // Clearing Used tells a later reuse of that slot that there is no link left to remove.
            // The slot itself waits for its turn in the ring.
            f->CacheHighCodes[drop]->Used = 0;
            memmove(&f->CacheHighCodes[drop], &f->CacheHighCodes[drop + 1],
                    sizeof(FontCacheEntry *) * static_cast<size_t>(f->CacheHighCodeCount - drop - 1));
            f->CacheHighCodeCount--;
        }
        f->CacheHighCodes[f->CacheHighCodeCount++] = entry;
    } else {
        // Codes below 0x10000 index the map directly, so finding them takes no search. The entry
        // keeps the cell's address to unlink itself when its slot is reused.
        FontCodeCell *cellOfCode = &f->CacheCodeMap[code];
        cellOfCode->Cached = 1;
        cellOfCode->Entry = static_cast<uint32_t>(index);
        entry->MapCell = cellOfCode;
    }
    entry->Used = 1;
    return 0;
}

FontGlyphPlacement GlyphPlacementOf(const FontCacheEntry *entry, int cellSize) {
    // Spaces and empty images draw nothing; an image character is its whole graph and never kerns.
    const bool drawn = entry->Code != 32 && entry->Code != 0x3000 && entry->Width != 0 && entry->Height != 0;
    const bool image = entry->IsImageChar != 0;
    // The source position repeats the one-pixel inset used by StoreGlyphInCache: column 2 in cells
    // of 24 starts at 49. Both must change together. Advance is kept even when the size is zeroed,
    // so spaces still move the pen.
    return {entry->DrawX,
            entry->DrawY,
            image ? 0 : entry->Column * cellSize + 1,
            image ? 0 : entry->Row * cellSize + 1,
            drawn ? entry->Width : 0,
            drawn ? entry->Height : 0,
            entry->Advance,
            !image && entry->KerningCount > 0 ? 1 : 0};
}

void ClearFontCache(FontHandleData *f) {
    memset(f->CacheCodeMap, 0, sizeof(f->CacheCodeMap));
    memset(f->CacheEntries, 0, sizeof(f->CacheEntries));
    memset(f->CachePlacements, 0, sizeof(f->CachePlacements));
    memset(f->CachePinMarks, 0, sizeof(f->CachePinMarks));
    memset(f->CacheHighCodes, 0, sizeof(f->CacheHighCodes));
    f->CacheHighCodeCount = 0;
    const int rows = f->CacheRows > 0 ? f->CacheRows : 1;
    for (int i = 0; i < f->CacheSlotCount; i++) {
        f->CacheEntries[i].Slot = i;
        f->CacheEntries[i].Column = i / rows;
        f->CacheEntries[i].Row = i % rows;
    }
    f->CacheEntries[f->CacheSlotCount].Slot = -1;
    f->CacheNextSlot = 0;
}

// Does nothing unless CacheGraphLost is set, so it can be called when the texture may still be
// there. A rebuild empties the cache, and glyphs come back as they are looked up. On failure both
// graph handles are -1.
int CreateFontCacheGraph(FontHandleData *f) {
    if (!f->CacheGraphLost) return 0;
    f->CacheGraphLost = 0;
    // Whatever is left of a lost cache goes first (deleting a graph whose handle is gone is harmless).
    if (f->CacheEdgeGraph >= 0) FontTexture.DeleteGraph(f->CacheEdgeGraph);
    if (f->CacheGraph >= 0) {
        // The flag is detached first, so deleting the old graph cannot report the new one as lost.
        FontTexture.SetGraphLostFlag(f->CacheGraph, nullptr);
        FontTexture.DeleteGraph(f->CacheGraph);
    }
    f->CacheGraph = f->CacheEdgeGraph = -1;
    const int edge = IsEdgeType(f);
    // Edge types get double width, glyphs on the left and outlines on the right. Two-level glyphs
    // need just an alpha test, antialiased ones full alpha.
    f->CacheGraph = FontTexture.CreateCacheGraph(f->CacheWidth * (edge ? 2 : 1), f->CacheHeight, IsAntialiasType(f) ? 8 : 1);
    if (f->CacheGraph < 0) return -1;
    if (edge) {
        f->CacheEdgeGraph = FontTexture.DeriveGraph(f->CacheWidth, 0, f->CacheWidth, f->CacheHeight, f->CacheGraph);
        if (f->CacheEdgeGraph < 0) {
            FontTexture.DeleteGraph(f->CacheGraph);
            f->CacheGraph = -1;
            return -1;
        }
    }
    // Attached once both graphs exist, so the failure paths above have no flag to detach.
    FontTexture.SetGraphLostFlag(f->CacheGraph, &f->CacheGraphLost);
    // The texture starts as the cleared cache image: nothing undefined is ever sampled.
    FillRect(&f->CacheImage, 0, 0, f->CacheImage.Width, f->CacheImage.Height);
    FontTexture.Upload(f->CacheGraph, &f->CacheImage, 0, 0, f->CacheImage.Width, f->CacheImage.Height);
    int w = 0, h = 0;
    FontTexture.GraphTextureSize(f->CacheGraph, &w, &h);
    f->CacheTextureWidth = w;
    f->CacheTextureHeight = h;
    f->CacheTextureInvWidth = w > 0 ? 1.0f / static_cast<float>(w) : 0.0f;
    f->CacheTextureInvHeight = h > 0 ? 1.0f / static_cast<float>(h) : 0.0f;
    // The image was just wiped, so entries that still claimed to be cached would draw as blank.
    ClearFontCache(f);
    return 0;
}

int SetupFontCache(FontHandleData *f) {
    f->SourceBaseInfo = f->BaseInfo;
    const int edge = IsEdgeType(f) ? f->EdgeSize : 0;
    const int line = (f->BaseInfo.LineHeight + 2 * edge + 1) / 2 * 2;
    int cell = FontCacheCellSide(f->BaseInfo.CellSize, f->BaseInfo.LineHeight, edge);
    f->BaseInfo.LineHeight = static_cast<uint16_t>(line > 0xFFFF ? 0xFFFF : line);
    if (cell > 0xFFF8) cell = 0xFFF8;
    f->BaseInfo.CellSize = static_cast<uint16_t>(cell);

    f->UseTextureCache = FontTexture.DeviceReady() ? 1 : 0;
    f->CacheTextureBits = 32;
    f->DirtyRectValid = 0;

    // The cache grows by doubling from 8 x 8 until it covers 85 % of the screen or holds the
    // most slots, within the texture size (halved across for the edge half).
    int t = FontTexture.MaxTextureSize();
    if (t <= 0 || t > FontCacheTextureSideMax) t = t <= 0 ? 2048 : FontCacheTextureSideMax;
    const int tw = edge > 0 ? t / 2 : t;
    int screenW = 640, screenH = 480;
    FontTexture.ScreenSize(&screenW, &screenH);
    const int64_t wanted = static_cast<int64_t>(screenW) * screenH * 85 / 100;
    int w = 8, h = 8;
    int64_t slots = static_cast<int64_t>(8 / cell) * (8 / cell);
    while (slots <= FontCacheSlotMax - 1) {
        if (static_cast<int64_t>(w) * h >= wanted && slots > 9) break;
        if (w >= tw) {
            if (h >= t) break;
            h *= 2;
        } else if (h >= t || h >= w) {
            w *= 2;
        } else {
            h *= 2;
        }
        slots = static_cast<int64_t>(h / cell) * (w / cell);
    }
    if (slots > FontCacheSlotMax - 1) slots = FontCacheSlotMax;
    if (slots < 1) {
        LogErrorFormat(FontErrorCache, L"文字キャッシュに一文字分の領域も確保できません( セルサイズ %d )", cell);
        return -1;
    }
    f->CacheWidth = w;
    f->CacheHeight = h;
    f->CacheSlotCount = static_cast<int>(slots);
    f->CacheRows = h / cell;

    BaseImage &image = f->CacheImage;
    memset(&image, 0, sizeof(image));
    SetupARGB8Format(&image.Format);
    image.Width = w * (edge > 0 ? 2 : 1);
    image.Height = h;
    image.Pitch = static_cast<uint32_t>(image.Format.BytesPerPixel * image.Width);
    image.Pixels = MV_ALLOC(static_cast<size_t>(image.Pitch) * image.Height);
    if (image.Pixels == nullptr) {
        LogErrorFormat(FontErrorMemory, L"文字キャッシュ基本イメージ用のメモリの確保に失敗しました");
        return -1;
    }
    FillRect(&image, 0, 0, image.Width, image.Height);

    if (f->UseTextureCache) {
        f->CacheGraphLost = 1;
        if (CreateFontCacheGraph(f) != 0) {
            LogErrorFormat(FontErrorCache, L"テクスチャ文字キャッシュの作成に失敗しました");
            f->UseTextureCache = 0;
        }
    }
    // Without a texture the glyphs still go to the cache image, so text can be measured.
    const size_t work = static_cast<size_t>(cell + 4) * (cell + 4) * 2;
    f->GlyphWork = static_cast<uint8_t *>(MV_ALLOC(work));
    if (f->GlyphWork == nullptr) {
        LogErrorFormat(FontErrorMemory, L"フォントの作業用バッファの作成に失敗しました");
        return -1;
    }
    f->GlyphWorkSize = static_cast<int>(work);
    ClearFontCache(f);
    return 0;
}

void ReleaseFontCache(FontHandleData *f) {
    MV_FREE(f->MemoryCache);
    f->MemoryCache = nullptr;
    MV_FREE(f->GlyphWork);
    f->GlyphWork = nullptr;
    for (int &g : f->ReservedGraphs) {
        if (g != -1) FontTexture.DeleteGraph(g);
        g = -1;
    }
    // Detached before the deletion below, so the graph does not keep a pointer into this font's
    // record.
    if (f->CacheGraph >= 0) FontTexture.SetGraphLostFlag(f->CacheGraph, nullptr);
    if (f->CacheEdgeGraph >= 0) FontTexture.DeleteGraph(f->CacheEdgeGraph);
    if (f->CacheGraph >= 0) FontTexture.DeleteGraph(f->CacheGraph);
    f->CacheGraph = f->CacheEdgeGraph = -1;
    MV_FREE(f->CacheImage.Pixels);
    f->CacheImage.Pixels = nullptr;
}

FontCacheEntry *CacheFontGlyphs(FontHandleData *f, const uint32_t *codes, int count) {
    if (f->UseTextureCache && !FontTexture.DeviceReady()) return nullptr;
    if (!f->FromFontData && OpenGlyphBatch(f) != 0) return nullptr;
    FontCacheEntry *last = nullptr;
    const int dataKind = f->FontData.ImageBits == 1 ? GlyphImage_Bit1 : f->FontData.ImageBits == 4 ? GlyphImage_Level16 : GlyphImage_Level256;
    for (int i = 0; i < count; i++) {
        const uint32_t code = codes[i];
        const FontDataChar *record = f->FromFontData ? FindFontDataChar(&f->FontData, code) : nullptr;
        if (f->FromFontData && record == nullptr) continue;
        const int slot = TakeSlot(f);
        FontCacheEntry *entry = &f->CacheEntries[slot];
        if (f->FromFontData) {
            const uint8_t *image = record->Width > 0 && record->Height > 0 ? FontDataGlyphImage(&f->FontData, record) : nullptr;
            // A record without an image (a space) still advances the pen.
            StoreGlyphInCache(f, entry, code, image == nullptr, dataKind, image, record->Width, record->Height,
                              static_cast<int>(record->Pitch), record->OriginX, record->OriginY, record->Advance, image != nullptr);
        } else if (RasterizeGlyph(f, entry, code) != 0) {
            continue;
        }
        f->CachePinMarks[slot] = f->CachePinStamp;
        f->CacheNextSlot = slot + 1 >= f->CacheSlotCount ? 0 : slot + 1;
        last = entry;
    }
    UploadDirty(f);
    if (!f->FromFontData) CloseGlyphBatch(f);
    return last;
}

FontCacheEntry *FindImageChar(FontHandleData *f, uint32_t code) {
    for (int i = 0; i < f->ImageCharCount; i++)
        if (f->ImageChars[i].Code == code) return &f->ImageChars[i];
    return nullptr;
}

// Registered image characters win over glyphs of the same code. A miss is rasterized on the spot,
// which may recycle the slot of an entry returned earlier; null means the glyph could not be had.
FontCacheEntry *FindFontGlyph(FontHandleData *f, uint32_t code) {
    if (f->ImageCharCount > 0) {
        FontCacheEntry *image = FindImageChar(f, code);
        if (image != nullptr) return image;
    }
    if (code > 0xFFFF) {
        for (int i = 0; i < f->CacheHighCodeCount; i++)
            if (f->CacheHighCodes[i]->Code == code) return f->CacheHighCodes[i];
    } else if (f->CacheCodeMap[code].Cached) {
        return &f->CacheEntries[f->CacheCodeMap[code].Entry];
    }
    return CacheFontGlyphs(f, &code, 1);
}

namespace {
// Shared by all fonts and calls: the next PrecacheFontText overwrites codes returned in this
// buffer.
uint32_t StaticCodes[1024];
uint32_t StaticNewCodes[1024];

// Decodes the text up to the terminator or its length into at most capacity codes; -1 when there
// are more. uncached gets 1 when a code is not in the code map.
int DecodeTextCodes(const FontHandleData *f, const FontText &text, uint32_t *codes, int capacity, uint32_t *uncached) {
    const int length = text.Length;
    int n = 0;
    auto add = [&](uint32_t c) {
        codes[n++] = c;
        *uncached |= c < 0x10000 ? f->CacheCodeMap[c].Cached ^ 1 : 1;
    };
    if (text.Utf8) {
        const uint8_t *bytes = static_cast<const uint8_t *>(text.Text);
        for (int i = 0; (length < 0 || i < length) && bytes[i] != 0;) {
            if (n == capacity) return -1;
            int taken;
            add(DecodeUtf8Char(bytes + i, length < 0 ? SIZE_MAX : static_cast<size_t>(length - i), &taken));
            i += taken;
        }
        return n;
    }
    const wchar_t *units = static_cast<const wchar_t *>(text.Text);
    for (int i = 0; (length < 0 || i < length) && units[i] != 0; i++) {
        if (n == capacity) return -1;
        uint32_t c = static_cast<uint16_t>(units[i]);
        if (c >= 0xD800 && c < 0xDC00 && (length < 0 || i + 1 < length)) {
            const uint32_t low = static_cast<uint16_t>(units[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i++;
            }
        }
        add(c);
    }
    return n;
}

// The units (UTF-16) or bytes (UTF-8) of the text up to its terminator or length: no more codes.
int TextUnits(const FontText &text) {
    int units = 0;
    if (text.Utf8) {
        const char *bytes = static_cast<const char *>(text.Text);
        while ((text.Length < 0 || units < text.Length) && bytes[units] != 0) units++;
    } else {
        const wchar_t *wide = static_cast<const wchar_t *>(text.Text);
        while ((text.Length < 0 || units < text.Length) && wide[units] != 0) units++;
    }
    return units;
}

} // namespace

int PrecacheFontText(FontHandleData *f, const FontText &text, uint32_t **codesOut) {
    // Text whose codes are all cached (the usual case) needs nothing more than decoding, in one
    // pass while it fits the static buffer.
    uint32_t *codes = StaticCodes, *newCodes = StaticNewCodes;
    uint32_t uncached = f->ImageCharCount > 0 ? 1 : 0;
    int n = DecodeTextCodes(f, text, codes, 1024, &uncached);
    if (n < 0) {
        const int units = TextUnits(text);
        codes = static_cast<uint32_t *>(MV_ALLOC(static_cast<size_t>(units) * 8));
        if (codes == nullptr) return -1;
        newCodes = codes + units;
        n = DecodeTextCodes(f, FontText{text.Text, units, text.Utf8}, codes, units, &uncached);
    }
    *codesOut = codes;
    if (!uncached) return n;
    // The text's glyphs in the cache mark their slots with a stamp of this text, so that the new
    // ones pass them over (while the text is laid out). New codes in order of first appearance,
    // at most one cache's worth; the code map's first word is 2 for the ones already collected.
    if (++f->CacheLastPinStamp == 0) {
        memset(f->CachePinMarks, 0, sizeof(f->CachePinMarks));
        f->CacheLastPinStamp = 1;
    }
    f->CachePinStamp = f->CacheLastPinStamp;
    int collected = 0, pinned = 0;
    for (int i = 0; i < n && collected < f->CacheSlotCount; i++) {
        const uint32_t c = codes[i];
        if (f->ImageCharCount > 0 && FindImageChar(f, c) != nullptr) continue;
        const FontCacheEntry *cached = nullptr;
        if (c < 0x10000) {
            FontCodeCell &cell = f->CacheCodeMap[c];
            if (cell.Cached == 0) {
                cell.Cached = 2;
                newCodes[collected++] = c;
                continue;
            }
            if (cell.Cached != 1) continue;
            cached = &f->CacheEntries[cell.Entry];
        } else {
            for (int k = 0; k < f->CacheHighCodeCount && cached == nullptr; k++)
                if (f->CacheHighCodes[k]->Code == c) cached = f->CacheHighCodes[k];
            if (cached == nullptr) {
                bool seen = false;
                for (int k = 0; k < collected && !seen; k++) seen = newCodes[k] == c;
                if (!seen) newCodes[collected++] = c;
                continue;
            }
        }
        uint32_t &mark = f->CachePinMarks[cached - f->CacheEntries];
        pinned += mark != f->CachePinStamp;
        mark = f->CachePinStamp;
    }
    for (int k = 0; k < collected; k++)
        if (newCodes[k] < 0x10000) f->CacheCodeMap[newCodes[k]].Cached = 0;
    // The batch takes only the slots the text leaves free; the rest is cached while it is drawn.
    if (collected > f->CacheSlotCount - pinned) collected = f->CacheSlotCount - pinned;
    if (collected > 0) CacheFontGlyphs(f, newCodes, collected);
    return n;
}

void FreeFontTextCodes(FontHandleData *f, uint32_t *codes) {
    f->CachePinStamp = 0;
    if (codes != StaticCodes) MV_FREE(codes);
}

} // namespace Morva
