// Drawing text from the glyph cache: layout with kerning and line feeds, the edge drawn under
// the body, and the on-screen log.
#include "mvfont.h"
#include "mvwindowhooks.h"

namespace Morva {

namespace {

// Multiplies each channel by the matching channel of the drawing brightness.
uint32_t Brighten(uint32_t rgb, uint32_t bright) {
    if ((bright & 0xFFFFFF) == 0xFFFFFF) return rgb & 0xFFFFFF;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((rgb >> shift & 0xFF) * (bright >> shift & 0xFF) / 255) << shift;
    return out;
}

bool IsBlankCode(uint32_t code) { return code == 10 || code == 32 || code == 0x3000; }

// The pen advance that follows codes[i]: the glyph's own plus kerning with the next code.
int KerningAfter(const FontHandleData *f, const FontCacheEntry *glyph, const uint32_t *codes, int i, int count) {
    if (i + 1 >= count || f->KerningPairs == nullptr || f->BaseInfo.KerningPairCount == 0) return 0;
    const uint32_t next = codes[i + 1];
    if (glyph != nullptr) {
        if (glyph->IsImageChar) return 0;
        for (uint32_t k = 0; k < glyph->KerningCount; k++)
            if (glyph->Kerning[k].Second == next) return glyph->Kerning[k].Amount;
        return 0;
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
int LayOutText(FontHandleData *f, int x, int y, const wchar_t *text, int length, uint32_t colour, uint32_t edgeColour,
               bool draw) {
    uint32_t *codes;
    const int count = PrecacheFontText(f, text, length, &codes);
    if (count < 0) return -1;
    const int baseX = x, baseY = y - f->BaseInfo.LeadingOffset / 2;
    const int cell = f->BaseInfo.CellSize;
    const bool edge = (f->Type & FontTypeEdgeBit) != 0;
    int penX = 0, penY = 0, widest = 0;
    for (int i = 0; i < count; i++) {
        const uint32_t code = codes[i];
        FontCacheEntry *glyph = FindFontGlyph(f, code);
        if (draw && glyph != nullptr && !IsBlankCode(code) && (glyph->Width != 0 || glyph->Height != 0)) {
            const int gx = baseX + penX + glyph->DrawX, gy = baseY + penY + glyph->DrawY;
            if (glyph->IsImageChar) {
                FontTexture.DrawGraph(gx, gy, glyph->Slot, colour);
            } else {
                const int sx = glyph->Column * cell + 1, sy = glyph->Row * cell + 1;
                if (edge) FontTexture.DrawRect(gx, gy, sx, sy, glyph->Width, glyph->Height, f->CacheEdgeGraph, edgeColour);
                FontTexture.DrawRect(gx, gy, sx, sy, glyph->Width, glyph->Height, f->CacheGraph, colour);
            }
        }
        if (code == 10) {
            penX = 0;
            penY += f->BaseInfo.LineHeight;
            continue;
        }
        penX += glyph != nullptr ? glyph->Advance : 0;
        penX += KerningAfter(f, glyph, codes, i, count);
        if (penX > widest) widest = penX;
    }
    FreeFontTextCodes(codes);
    return widest;
}

} // namespace

int DrawTextWithFont(int x, int y, const wchar_t *text, int length, unsigned int colour, int font, unsigned int edgeColour) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) {
        LogFormat(L"フォントハンドル値が異常です");
        return -1;
    }
    if (text == nullptr || text[0] == 0 || length == 0 || FontTexture.ClipEmpty()) return 0;
    if (f->UseTextureCache && f->CacheGraphLost) CreateFontCacheGraph(f);
    if (!f->UseTextureCache || f->CacheGraph < 0 || !FontTexture.DeviceReady()) return 0;
    const uint32_t bright = FontTexture.BrightColor();
    const int widest = LayOutText(f, x, y, text, length, Brighten(colour, bright), Brighten(edgeColour, bright), true);
    FontTexture.EndText();
    return widest < 0 ? -1 : 0;
}

int GetTextWidthWithFont(const wchar_t *text, int length, int font) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    if (text == nullptr || text[0] == 0 || length == 0) return 0;
    return LayOutText(f, 0, 0, text, length, 0, 0, false);
}

// ---- On-screen log ------------------------------------------------------------------------------

int DrawScreenLog() {
    if (!ScreenLog.Started || !ScreenLogDrawEnabled || ScreenLog.LineCount == 0) return 0;
    CreateScreenLogFont();
    if (ScreenLog.FontHandle < 0) return -1;
    int lineHeight = GetFontLineHeight(ScreenLog.FontHandle);
    if (lineHeight <= 0) lineHeight = 480;
    int width = 640, height = 480;
    FontTexture.ScreenSize(&width, &height);
    int visible = height / lineHeight;
    if (visible > ScreenLogLines) visible = ScreenLogLines;
    const int first = ScreenLog.LineCount > visible ? ScreenLog.LineCount - visible : 0;
    for (int i = first; i < ScreenLog.LineCount; i++)
        DrawTextWithFont(0, (i - first) * lineHeight, ScreenLog.Text[i], -1, 0xFFFFFF, ScreenLog.FontHandle, 0x000000);
    return 0;
}

} // namespace Morva
