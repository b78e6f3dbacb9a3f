// Drawing text from the glyph cache: layout with kerning and line feeds, lines broken to a width,
// UTF-16 and UTF-8 text, the edge drawn under the body, and the on-screen log.
#include "mvfont.h"
#include "mvfontlayout.h"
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

// The glyph a code draws with and its placement, by the full search (which may cache the glyph,
// in the slot of one gathered for drawing before it). False when the font has no glyph for it.
struct GlyphLookup {
    const FontCacheEntry *Glyph;
    const FontGlyphPlacement *Placement;
    FontGlyphPlacement Found;
};
bool FindGlyph(FontHandleData *f, uint32_t code, GlyphLookup *out) {
    out->Glyph = FindFontGlyph(f, code);
    if (out->Glyph == nullptr) return false;
    out->Found = GlyphPlacementOf(out->Glyph, f->BaseInfo.CellSize);
    out->Placement = &out->Found;
    return true;
}

// Lays out codes [begin, end) from the pen (0, penY), a line feed going back to the left edge one
// line lower; draw: each glyph is drawn. Kerning stops at end. Returns the widest pen position.
// The glyphs' rectangles are gathered and drawn a run of one graph at a time, in order; glyphs
// of an edge font carry their edge as the under layer, so each edge lies under its glyph and
// over the glyphs before it. What the loop keeps stays in locals: the run is handed out only
// when it is drawn.
int LayOutCodes(FontHandleData *f, int x, int y, const uint32_t *codes, int begin, int end, int penY, uint32_t colour,
                uint32_t edgeColour, bool draw) {
    const int baseX = x, baseY = y - f->BaseInfo.LeadingOffset / 2;
    const bool edge = (f->Type & FontTypeEdgeBit) != 0;
    const bool kerning = f->KerningPairs != nullptr && f->BaseInfo.KerningPairCount > 0;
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
    const bool imageChars = f->ImageCharCount > 0;
    const FontCodeCell *map = f->CacheCodeMap;
    const FontCacheEntry *entries = f->CacheEntries;
    const FontGlyphPlacement *placements = f->CachePlacements;
    int penX = 0, widest = 0;
    GlyphLookup look;
    for (int i = begin; i < end; i++) {
        const uint32_t code = codes[i];
        if (code == 10) {
            penX = 0;
            penY += f->BaseInfo.LineHeight;
            continue;
        }
        const FontCacheEntry *glyph;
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
            if (!FindGlyph(f, code, &look)) {
                if (kerning) penX += KerningAfter(f, nullptr, codes, i, end);
                if (penX > widest) widest = penX;
                continue;
            }
            glyph = look.Glyph;
            p = look.Placement;
            const bool image = glyph->IsImageChar != 0;
            if (draw && p->Width != 0) addToRun(*p, image ? glyph->Slot : f->CacheGraph, edge && !image, penX, penY);
        }
        penX += p->Advance;
        if (kerning && p->HasKerning) penX += KerningAfter(f, glyph, codes, i, end);
        if (penX > widest) widest = penX;
    }
    drawRun();
    return widest;
}

// Work space of wrapped layouts: the static one for texts of up to 1024 codes.
struct WrapBuffers {
    int32_t *Advances, *Kernings;
    TextLineSpan *Lines;
    void *Block;
};
int32_t StaticAdvances[1024], StaticKernings[1024];
TextLineSpan StaticLines[1025];

bool TakeWrapBuffers(int count, WrapBuffers *b) {
    b->Block = nullptr;
    if (count <= 1024) {
        *b = {StaticAdvances, StaticKernings, StaticLines, nullptr};
        return true;
    }
    const size_t n = static_cast<size_t>(count);
    b->Block = MV_ALLOC(n * 8 + (n + 1) * sizeof(TextLineSpan));
    if (b->Block == nullptr) return false;
    b->Lines = static_cast<TextLineSpan *>(b->Block);
    b->Advances = reinterpret_cast<int32_t *>(b->Lines + n + 1);
    b->Kernings = b->Advances + n;
    return true;
}

// How the text is measured and drawn: draw, or only measure; wrapWidth > 0 breaks lines to fit
// it, 0 or less only at line feeds; wrapped: the lines are broken by BreakTextLines (else the
// layout runs over the whole text as one, a line feed moving down).
struct TextLayout {
    bool Draw;
    bool Wrapped;
    int WrapWidth;
};

// Lays out and draws the text; the widest line (-1 when memory ran out), with the number of lines
// in *lineCount when the layout is wrapped.
int LayOutText(FontHandleData *f, int x, int y, const FontText &text, uint32_t colour, uint32_t edgeColour,
               const TextLayout &layout, int *lineCount) {
    uint32_t *codes;
    const int count = PrecacheFontText(f, text, &codes);
    if (count < 0) return -1;
    if (!layout.Wrapped) {
        const int widest = LayOutCodes(f, x, y, codes, 0, count, 0, colour, edgeColour, layout.Draw);
        FreeFontTextCodes(f, codes);
        return widest;
    }
    WrapBuffers b;
    if (!TakeWrapBuffers(count, &b)) {
        FreeFontTextCodes(f, codes);
        return -1;
    }
    // Each code's advance and its kerning with the next, as the layout of one line adds them.
    const bool kerning = f->KerningPairs != nullptr && f->BaseInfo.KerningPairCount > 0;
    GlyphLookup look;
    for (int i = 0; i < count; i++) {
        const bool found = codes[i] != 10 && FindGlyph(f, codes[i], &look);
        b.Advances[i] = found ? look.Placement->Advance : 0;
        b.Kernings[i] = kerning && codes[i] != 10 && (!found || look.Placement->HasKerning)
                            ? KerningAfter(f, found ? look.Glyph : nullptr, codes, i, count)
                            : 0;
    }
    const int lines = BreakTextLines(codes, b.Advances, b.Kernings, count, layout.WrapWidth, b.Lines);
    int widest = 0;
    for (int k = 0; k < lines; k++) {
        const TextLineSpan &line = b.Lines[k];
        if (line.Width > widest) widest = line.Width;
        if (layout.Draw && line.End > line.Start)
            LayOutCodes(f, x, y, codes, line.Start, line.End, k * f->BaseInfo.LineHeight, colour, edgeColour, true);
    }
    if (b.Block != nullptr) MV_FREE(b.Block);
    FreeFontTextCodes(f, codes);
    *lineCount = lines;
    return widest;
}

bool EmptyText(const FontText &text) {
    return text.Text == nullptr || text.Length == 0 ||
           (text.Utf8 ? static_cast<const char *>(text.Text)[0] == 0 : static_cast<const wchar_t *>(text.Text)[0] == 0);
}

int DrawFontText(int x, int y, const FontText &text, unsigned int colour, int font, unsigned int edgeColour, int wrapWidth,
                 bool wrapped) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) {
        LogErrorFormat(FontErrorHandle, L"フォントハンドル値が異常です");
        return -1;
    }
    if (EmptyText(text) || FontTexture.ClipEmpty()) return 0;
    if (f->UseTextureCache && f->CacheGraphLost) CreateFontCacheGraph(f);
    if (!f->UseTextureCache || f->CacheGraph < 0 || !FontTexture.DeviceReady()) return 0;
    const uint32_t bright = FontTexture.BrightColor();
    int lines = 0;
    const int widest = LayOutText(f, x, y, text, Brighten(colour, bright), Brighten(edgeColour, bright),
                                  TextLayout{true, wrapped, wrapWidth}, &lines);
    return widest < 0 ? -1 : 0;
}

int FontTextWidth(const FontText &text, int font) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    if (EmptyText(text)) return 0;
    int lines = 0;
    return LayOutText(f, 0, 0, text, 0, 0, TextLayout{false, false, 0}, &lines);
}

int FontTextWrappedSize(const FontText &text, int wrapWidth, int font, int *width, int *height) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    int lines = 0, widest = 0;
    if (!EmptyText(text)) {
        widest = LayOutText(f, 0, 0, text, 0, 0, TextLayout{false, true, wrapWidth}, &lines);
        if (widest < 0) return -1;
    }
    if (width != nullptr) *width = widest;
    if (height != nullptr) *height = lines * f->BaseInfo.LineHeight;
    return lines;
}

FontText Utf16(const wchar_t *text, int length) { return FontText{text, length, 0}; }
FontText Utf8(const char *text, int length) { return FontText{text, length, 1}; }

} // namespace

int DrawTextWithFont(int x, int y, const wchar_t *text, int length, unsigned int colour, int font, unsigned int edgeColour) {
    return DrawFontText(x, y, Utf16(text, length), colour, font, edgeColour, 0, false);
}

int DrawTextUtf8WithFont(int x, int y, const char *text, int length, unsigned int colour, int font, unsigned int edgeColour) {
    return DrawFontText(x, y, Utf8(text, length), colour, font, edgeColour, 0, false);
}

int DrawTextWrappedWithFont(int x, int y, int wrapWidth, const wchar_t *text, int length, unsigned int colour, int font,
                            unsigned int edgeColour) {
    return DrawFontText(x, y, Utf16(text, length), colour, font, edgeColour, wrapWidth, true);
}

int DrawTextWrappedUtf8WithFont(int x, int y, int wrapWidth, const char *text, int length, unsigned int colour, int font,
                                unsigned int edgeColour) {
    return DrawFontText(x, y, Utf8(text, length), colour, font, edgeColour, wrapWidth, true);
}

int GetTextWidthWithFont(const wchar_t *text, int length, int font) { return FontTextWidth(Utf16(text, length), font); }

int GetTextWidthUtf8WithFont(const char *text, int length, int font) { return FontTextWidth(Utf8(text, length), font); }

int GetTextWrappedSizeWithFont(const wchar_t *text, int length, int wrapWidth, int font, int *width, int *height) {
    return FontTextWrappedSize(Utf16(text, length), wrapWidth, font, width, height);
}

int GetTextWrappedSizeUtf8WithFont(const char *text, int length, int wrapWidth, int font, int *width, int *height) {
    return FontTextWrappedSize(Utf8(text, length), wrapWidth, font, width, height);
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
