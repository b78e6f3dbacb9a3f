// Drawing text from the glyph cache: layout with kerning and line feeds, the edge drawn under
// the body, and the on-screen log.
#include "mvfont.h"
#include "mvlog.h"
#include "mvwindowhooks.h"

namespace Morva {

namespace {

typedef int Int4 __attribute__((vector_size(16)));

// Multiplies each channel by the matching channel of the drawing brightness.
uint32_t Brighten(uint32_t rgb, uint32_t bright) {
    if ((bright & 0xFFFFFF) == 0xFFFFFF) return rgb & 0xFFFFFF;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((rgb >> shift & 0xFF) * (bright >> shift & 0xFF) / 255) << shift;
    return out;
}

// The pen advance that follows codes[i]: the glyph's own plus kerning with the next code.
int KerningAfter(const FontHandleData *f, const FontCacheEntry *glyph, const uint32_t *codes, int i, int count) {
    if (i + 1 >= count || f->KerningPairs == nullptr || f->BaseInfo.KerningPairCount == 0) return 0;
    const uint32_t next = codes[i + 1];
    if (glyph != nullptr) {
        if (glyph->IsImageChar) return 0;
        // A glyph's pairs are in ascending order of the second code: the first match is found by halving.
        const FontKerningPair *pairs = glyph->Kerning;
        uint32_t lo = 0, hi = glyph->KerningCount;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (pairs[mid].Second < next) lo = mid + 1; else hi = mid;
        }
        return lo < glyph->KerningCount && pairs[lo].Second == next ? pairs[lo].Amount : 0;
    }
    const FontKerningPair *pairs = f->KerningPairs;
    const uint32_t n = f->BaseInfo.KerningPairCount;
    uint32_t k = 0;
    while (k < n && pairs[k].First != codes[i]) k++;
    for (; k < n && pairs[k].First == codes[i]; k++)
        if (pairs[k].Second == next) return pairs[k].Amount;
    return 0;
}

// Walks the text as drawing does; draw non-zero draws each glyph. Returns the widest line.
// The glyphs' rectangles are gathered and drawn a run of one graph at a time, in order; glyphs
// of an edge font carry their edge as the under layer, so each edge lies under its glyph and
// over the glyphs before it. What the loop keeps stays in locals: the run is handed out only
// when it is drawn.
int LayOutText(FontHandleData *f, int x, int y, const wchar_t *text, int length, uint32_t colour, uint32_t edgeColour,
               bool draw) {
    uint32_t *codes;
    const int count = PrecacheFontText(f, text, length, &codes);
    if (count < 0) return -1;
    const int baseX = x, baseY = y - f->BaseInfo.LeadingOffset / 2;
    const int cell = f->BaseInfo.CellSize;
    const bool edge = (f->Type & FontTypeEdgeBit) != 0;
    const bool kerning = f->KerningPairs != nullptr && f->BaseInfo.KerningPairCount > 0;
    const bool imageChars = f->ImageCharCount > 0;
    const FontCodeCell *map = f->CacheCodeMap;
    const FontCacheEntry *entries = f->CacheEntries;
    const FontGlyphPlacement *placements = f->CachePlacements;
    // The edge half of the cache lies right of the body half.
    const GraphRegionUnder under = {f->CacheWidth, edgeColour};
    constexpr int RunCapacity = 128;
    GraphRegion run[RunCapacity];
    int runCount = 0, runGraph = -1;
    bool runEdge = false;
    auto drawRun = [&] {
        if (runCount > 0) FontTexture.DrawRegions(runGraph, run, runCount, colour, runEdge ? &under : nullptr);
        runCount = 0;
    };
    auto addToRun = [&](const FontGlyphPlacement &p, int graph, bool withEdge, int penX, int penY) {
        if (graph != runGraph || withEdge != runEdge || runCount == RunCapacity) {
            drawRun();
            runGraph = graph;
            runEdge = withEdge;
        }
        Int4 corner;
        memcpy(&corner, &p.DrawX, sizeof(corner));
        corner += Int4{baseX + penX, baseY + penY, 0, 0};
        GraphRegion &r = run[runCount++];
        memcpy(&r.X, &corner, sizeof(corner));
        r.Width = p.Width;
        r.Height = p.Height;
    };
    int penX = 0, penY = 0, widest = 0;
    for (int i = 0; i < count; i++) {
        const uint32_t code = codes[i];
        if (code == 10) {
            penX = 0;
            penY += f->BaseInfo.LineHeight;
            continue;
        }
        const FontCacheEntry *glyph;
        FontGlyphPlacement found;
        const FontGlyphPlacement *p;
        if (code < 0x10000 && !imageChars && map[code].Cached) {
            // A cached code below 0x10000 is one index away, its rectangle ready beside its entry.
            const uint32_t index = map[code].Entry;
            glyph = &entries[index];
            p = &placements[index];
            if (draw && p->Width != 0) addToRun(*p, f->CacheGraph, edge, penX, penY);
        } else {
            // The rest takes the full search, which may cache the glyph in the slot of one gathered
            // before it: those are drawn first.
            drawRun();
            glyph = FindFontGlyph(f, code);
            if (glyph == nullptr) {
                if (kerning) penX += KerningAfter(f, nullptr, codes, i, count);
                if (penX > widest) widest = penX;
                continue;
            }
            found = GlyphPlacementOf(glyph, cell);
            p = &found;
            const bool image = glyph->IsImageChar != 0;
            if (draw && p->Width != 0) addToRun(*p, image ? glyph->Slot : f->CacheGraph, edge && !image, penX, penY);
        }
        penX += p->Advance;
        if (kerning && p->HasKerning) penX += KerningAfter(f, glyph, codes, i, count);
        if (penX > widest) widest = penX;
    }
    drawRun();
    FreeFontTextCodes(f, codes);
    return widest;
}

} // namespace

int DrawTextWithFont(int x, int y, const wchar_t *text, int length, unsigned int colour, int font, unsigned int edgeColour) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) {
        LogErrorFormat(FontErrorHandle, L"フォントハンドル値が異常です");
        return -1;
    }
    if (text == nullptr || text[0] == 0 || length == 0 || FontTexture.ClipEmpty()) return 0;
    if (f->UseTextureCache && f->CacheGraphLost) CreateFontCacheGraph(f);
    if (!f->UseTextureCache || f->CacheGraph < 0 || !FontTexture.DeviceReady()) return 0;
    const uint32_t bright = FontTexture.BrightColor();
    const int widest = LayOutText(f, x, y, text, length, Brighten(colour, bright), Brighten(edgeColour, bright), true);
    return widest < 0 ? -1 : 0;
}

int GetTextWidthWithFont(const wchar_t *text, int length, int font) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    if (text == nullptr || text[0] == 0 || length == 0) return 0;
    return LayOutText(f, 0, 0, text, length, 0, 0, false);
}

// ---- On-screen log ------------------------------------------------------------------------------

namespace {

// The lines being drawn, copied out under the log's lock: other threads may add lines meanwhile.
wchar_t ScreenLogDrawnLines[ScreenLogLines][ScreenLogLineChars];

} // namespace

int DrawScreenLogLines() {
    if (!LogState.ScreenLog.Started || !LogState.ScreenLogDrawEnabled || LogState.ScreenLog.LineCount == 0) return 0;
    CreateScreenLogFont();
    if (LogState.ScreenLog.FontHandle < 0) return -1;
    int lineHeight = GetFontLineHeight(LogState.ScreenLog.FontHandle);
    if (lineHeight <= 0) lineHeight = 480;
    int width = 640, height = 480;
    FontTexture.ScreenSize(&width, &height);
    int visible = height / lineHeight;
    if (visible > ScreenLogLines) visible = ScreenLogLines;
    const int count = CopyScreenLogLines(ScreenLogDrawnLines, visible);
    for (int i = 0; i < count; i++)
        DrawTextWithFont(0, i * lineHeight, ScreenLogDrawnLines[i], -1, 0xFFFFFF, LogState.ScreenLog.FontHandle, 0x000000);
    return 0;
}

} // namespace Morva
