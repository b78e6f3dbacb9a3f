// Glyphs from GDI: face creation with the leading adjustment, metrics and kerning pairs, the
// text-output fallback for faces without outlines, and glyph bitmaps.
#include "mvwin.h"
#include "../mvfont.h"

#include <algorithm>

namespace Morva {

namespace {

// Turns a font handle's settings into a GDI face and then into glyph pictures for the font cache.
// CreatePlatformFont comes first: it fills the handle's metrics and decides, once for the font,
// whether characters are read as outlines or drawn as text into a bitmap. Pictures are then made
// between OpenGlyphBatch and CloseGlyphBatch, which keep the font selected in one shared device
// context while RasterizeGlyph passes each character to StoreGlyphInCache. That context is a
// single file-wide state, so one batch can be open at a time. ReleasePlatformFont frees what
// creation and rasterising left in the handle.
const BYTE GdiCharSets[8] = {1, 128, 129, 136, 134, 0, 0, 1};
const wchar_t DefaultFaceName[] = L"ＭＳ ゴシック";

// One batch of glyphs: the memory device context and what it held before.
struct GlyphBatchState {
    HDC Dc;
    HGDIOBJ OldFont;
    HGDIOBJ OldBitmap;
    TEXTMETRICW Metrics;
};
GlyphBatchState Batch;

// Fixed-point pairs of fraction and whole part, so {0, 1} is 1.0. GetGlyphOutlineW requires a
// matrix even when nothing is transformed.
const MAT2 Identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// An index outside 0 to 7 becomes 1, GDI's default character set, instead of reading past the
// table.
BYTE GdiCharSet(int charSet) { return charSet >= 0 && charSet <= 7 ? GdiCharSets[charSet] : 1; }

// A positive height asks GDI for the height of the whole cell, internal leading included, which is
// why CreatePlatformFont corrects it afterwards. Thickness counts in hundreds of GDI weight: 4
// gives 400.
HFONT MakeFace(const wchar_t *face, int height, const FontHandleData *f, int italic, BYTE charSet) {
    return Os().CreateFontW(height, 0, 0, 0, f->BaseInfo.Thickness * 100, italic, 0, 0, charSet, 0, 0,
                            NONANTIALIASED_QUALITY, 1, face);
}

// Creates the face for the font's settings in the fixed fallback order; null when none works.
HFONT CreateFace(FontHandleData *f, int height) {
    const BYTE charSet = GdiCharSet(f->BaseInfo.CharSet);
    HFONT font;
    // Without a name the fallbacks give up italic and character set together, and finally the
    // name, leaving the choice to GDI. A named face keeps its name and italic throughout and only
    // the character set is relaxed.
    if (f->FaceName[0] == 0) {
        font = MakeFace(DefaultFaceName, height, f, f->BaseInfo.Italic, charSet);
        if (font == nullptr) font = MakeFace(DefaultFaceName, height, f, 0, 1);
        if (font == nullptr) font = MakeFace(nullptr, height, f, 0, 1);
        if (font == nullptr) LogErrorFormat(FontErrorSystem, L"フォントの作成に失敗しました");
    } else {
        font = MakeFace(f->FaceName, height, f, f->BaseInfo.Italic, charSet);
        if (font == nullptr) font = MakeFace(f->FaceName, height, f, f->BaseInfo.Italic, 1);
        if (font == nullptr) font = MakeFace(f->FaceName, height, f, f->BaseInfo.Italic, 128);
        if (font == nullptr) LogErrorFormat(FontErrorSystem, L"指定のフォントの作成に失敗しました");
    }
    return font;
}

// Works in two modes. With Names set, distinct names are collected up to Capacity, and Counting
// turns to 1 when one more would not fit. With Names null and Counting 1, nothing is stored and
// only Count grows.
struct FaceList {
    wchar_t (*Names)[64];
    int Count;
    int Capacity;
    int Counting;            // only count distinct faces
};

// GDI calls this once per enumerated face; returning 1 continues the enumeration and 0 stops it.
int CALLBACK CollectFace(const LOGFONTW *logFont, const TEXTMETRICW *, DWORD, LPARAM context) {
    FaceList *list = reinterpret_cast<FaceList *>(context);
    const wchar_t *name = reinterpret_cast<const ENUMLOGFONTEXW *>(logFont)->elfFullName;
    // Names with a leading @ are the vertical variants. FaceExists strips the @ from the name it
    // looks for, so such a request is matched by its upright face.
    if (name[0] == L'@') return 1;
    // Duplicates can be recognised only when names are stored. A counting pass therefore counts
    // repeats too, and its result is an upper bound for the distinct names.
    for (int i = 0; i < list->Count && list->Names != nullptr; i++)
        if (wcsncmp(list->Names[i], name, 63) == 0) return 1;
    if (list->Counting && list->Names == nullptr) {
        list->Count++;
        return 1;
    }
    // The list is full: Counting tells FaceExists that the names are incomplete, and there is no
    // use in going on.
    if (list->Count >= list->Capacity) {
        list->Counting = 1;
        return 0;
    }
    wcsncpy(list->Names[list->Count], name, 63);
    list->Names[list->Count][63] = 0;
    list->Count++;
    return 1;
}

void EnumerateInto(FaceList *list, const wchar_t *face, int charSet) {
    HDC screen = Os().GetDC(nullptr);
    LOGFONTW description = {};
    // A negative value enumerates every character set, as 1 does.
    description.lfCharSet = charSet < 0 ? 1 : GdiCharSet(charSet);
    // lfFaceName holds 32 characters with its terminator, so longer names are cut at 31. An empty
    // name enumerates all faces.
    wcsncpy(description.lfFaceName, face != nullptr ? face : L"", 31);
    description.lfFaceName[31] = 0;
    Os().EnumFontFamiliesExW(screen, &description, CollectFace, reinterpret_cast<LPARAM>(list), 0);
    Os().ReleaseDC(nullptr, screen);
}

// Whether a face of this name exists for the character set.
bool FaceExists(const wchar_t *face, int charSet) {
    if (face[0] == 0) return false;
    // Sixteen names fit on the stack; the heap is used only when a seventeenth distinct name turns
    // up.
    wchar_t names[16][64];
    FaceList list = {names, 0, 16, 0};
    EnumerateInto(&list, face, charSet);
    wchar_t (*found)[64] = names;
    int count = list.Count;
    void *block = nullptr;
    if (list.Counting) {
        // The first list filled up: count every distinct face, then collect them all.
        FaceList counter = {nullptr, 0, 0, 1};
        EnumerateInto(&counter, face, charSet);
        // The extra entry keeps the size above zero even if the counting pass found nothing.
        block = MV_ALLOC(sizeof(wchar_t[64]) * static_cast<size_t>(counter.Count + 1));
        if (block == nullptr) return false;
        FaceList all = {static_cast<wchar_t(*)[64]>(block), 0, counter.Count + 1, 0};
        EnumerateInto(&all, face, charSet);
        found = all.Names;
        count = all.Count;
    }
    // The comparison needs the full name to match over its first 63 characters, the most
    // CollectFace stores: "Name Bold" does not stand for "Name".
    const wchar_t *name = face[0] == L'@' ? face + 1 : face;
    bool exists = false;
    for (int i = 0; i < count && !exists; i++) exists = wcsncmp(found[i], name, 63) == 0;
    MV_FREE(block);
    return exists;
}

} // namespace

// The name of the face the device context draws with, from its outline metrics (a substitution
// shows the real face there, where GetTextFace and the family repeat the name asked for).
int FaceInUse(HDC dc, wchar_t *face, int faceChars) {
    const UINT size = Os().GetOutlineTextMetricsW != nullptr ? Os().GetOutlineTextMetricsW(dc, 0, nullptr) : 0;
    if (size >= sizeof(OUTLINETEXTMETRICW)) {
        OUTLINETEXTMETRICW *metrics = static_cast<OUTLINETEXTMETRICW *>(MV_ALLOC(size));
        if (metrics != nullptr && Os().GetOutlineTextMetricsW(dc, size, metrics) != 0) {
            // GDI fills this pointer field with a byte offset from the start of the structure, not
            // with an address.
            const uintptr_t offset = reinterpret_cast<uintptr_t>(metrics->otmpFaceName);
            if (offset > 0 && offset < size) {
                const wchar_t *name = reinterpret_cast<const wchar_t *>(reinterpret_cast<const uint8_t *>(metrics) + offset);
                int n = 0;
                // Stops at the caller's buffer and at the end of the metrics block, whichever is
                // nearer. With size 300 and offset 280, index 9 still passes (280 + 20) and index
                // 10 does not, so at most ten characters are read.
                for (; n < faceChars - 1 && static_cast<size_t>(offset) + 2 * (n + 1) <= size && name[n] != 0; n++) face[n] = name[n];
                face[n] = 0;
                MV_FREE(metrics);
                return n;
            }
        }
        MV_FREE(metrics);
    }
    if (Os().GetTextFaceW == nullptr) return -1;
    const int n = Os().GetTextFaceW(dc, faceChars, face);
    // The count from GetTextFaceW includes the terminator.
    return n > 0 ? n - 1 : -1;
}

int FontFaceExists(const wchar_t *face, int charSet) { return face != nullptr && FaceExists(face, charSet) ? 1 : 0; }

// Returns -1 for a font made from font data or one without a GDI face. The face is put into a
// temporary device context because GDI reports metrics only for a selected font.
int FontFaceInUse(FontHandleData *f, wchar_t *face, int faceChars) {
    if (f->FromFontData || f->Platform.GdiFont == nullptr) return -1;
    HDC dc = Os().CreateCompatibleDC(nullptr);
    if (dc == nullptr) return -1;
    HGDIOBJ old = Os().SelectObject(dc, static_cast<HGDIOBJ>(f->Platform.GdiFont));
    const int n = FaceInUse(dc, face, faceChars);
    Os().SelectObject(dc, old);
    Os().DeleteDC(dc);
    return n;
}

// Clears every pointer it frees, so it can run on a half-built font and run twice. Kerning pairs
// are not freed here. No device context may still hold the font or the bitmap, since GDI objects
// must not be deleted while selected.
void ReleasePlatformFont(FontHandleData *f) {
    FontPlatformData &p = f->Platform;
    MV_FREE(p.GlyphBuffer);
    p.GlyphBuffer = nullptr;
    p.GlyphBufferSize = 0;
    if (p.GdiFont != nullptr) Os().DeleteObject(static_cast<HGDIOBJ>(p.GdiFont));
    if (p.FallbackBitmap != nullptr) Os().DeleteObject(static_cast<HGDIOBJ>(p.FallbackBitmap));
    // FallbackBits points into the DIB section and went with FallbackBitmap, so it is only
    // cleared.
    p.GdiFont = p.FallbackBitmap = p.FallbackBits = nullptr;
    MV_FREE(p.UnicodeRanges);
    p.UnicodeRanges = nullptr;
}

int CreatePlatformFont(const FontCreateParams *, FontHandleData *f, int checkFace) {
    if (f->FromFontData) return 0;
    if (LibraryState.LibraryEnding == 4) return -1;
    FontPlatformData &p = f->Platform;
    // The face is made s times larger than asked and its metrics are divided by s again: size 16
    // at a scale of 4 is created with height 64.
    const int s = FontTypeScale(f->Type);
    int height = f->BaseInfo.Size * s;
    // A face missing in the requested character set is asked for with entry 0 of the table, the
    // default set.
    if (checkFace && !FaceExists(f->FaceName, f->BaseInfo.CharSet)) f->BaseInfo.CharSet = 0;

    HFONT font = nullptr;
    HDC dc = nullptr;
    TEXTMETRICW metrics;
    int firstHeight = -1;
    f->BaseInfo.LeadingOffset = 0;
    // Runs twice at most: the first pass may set firstHeight to a positive value, and the
    // correction below is then skipped.
    for (;;) {
        font = CreateFace(f, height);
        if (font == nullptr) return -1;
        if (f->FaceName[0] != 0) {
            LOGFONTW description;
            if (Os().GetObjectW(font, sizeof(description), &description) != 0) {
                wcsncpy(f->FaceName, description.lfFaceName, 31);
                f->FaceName[31] = 0;
            }
        }
        dc = Os().CreateCompatibleDC(nullptr);
        if (dc == nullptr) {
            LogErrorFormat(FontErrorSystem, L"デバイスコンテキストの取得に失敗しました");
            Os().DeleteObject(font);
            return -1;
        }
        Os().SelectObject(dc, font);
        Os().GetTextMetricsW(dc, &metrics);
        const int leading = metrics.tmInternalLeading + metrics.tmExternalLeading;
        // Requiring a cell taller than its leading keeps the divisor below positive.
        if (firstHeight < 0 && leading >= 1 && metrics.tmHeight > leading) {
            // Ask again so that the characters themselves get the requested height.
            firstHeight = metrics.tmHeight;
            // Height 64 with a cell of 64 and leading of 8 becomes 64 / 0.875, cut to 73.
            height = static_cast<int>(static_cast<float>(height) /
                                      (1.0f - static_cast<float>(leading) / static_cast<float>(metrics.tmHeight)));
            // The context goes first, because the font is still selected into it.
            Os().DeleteDC(dc);
            Os().DeleteObject(font);
            continue;
        }
        // The growth of the cell in final pixels: from 64 to 73 at scale 4 gives 9 / 4 = 2. It
        // stays 0 when no correction was needed.
        if (firstHeight >= 0) f->BaseInfo.LeadingOffset = static_cast<uint16_t>((metrics.tmHeight - firstHeight) / s);
        break;
    }
    p.GdiFont = font;

    // Say which face GDI really draws with when it substituted another for the name asked for.
    wchar_t used[64] = {};
    if (FaceInUse(dc, used, 64) > 0) {
        const wchar_t *asked = f->FaceName[0] != 0 ? f->FaceName : DefaultFaceName;
        // A style of the face asked for ("Name Bold") is that face.
        if (wcsncmp(used, asked, wcslen(asked)) != 0) LogFormat(L"書体 %s の代わりに %s を使用します", LogTranslate(asked), used);
    }

    const int maxWidth = metrics.tmMaxCharWidth;
    // Four pixels of slack, and 35 percent more for the slant of italics. A maximum width of 64 at
    // scale 4 gives 20 upright and (2160 + 540) / 100 = 27 italic.
    const int cell = f->BaseInfo.Italic ? (maxWidth * 135 / s + 540) / 100 : maxWidth / s + 4;
    f->BaseInfo.CellSize = static_cast<uint16_t>(cell > 0xFFF0 ? 0xFFF0 : cell);
    f->BaseInfo.LineHeight = static_cast<uint16_t>(metrics.tmHeight / s + 1);
    // Rounded to the nearest pixel of the reduced glyphs (half up); a face of scale 1 keeps its own.
    const unsigned ascent = static_cast<unsigned>(metrics.tmAscent);
    // At scale 4 an ascent of 53 gives 13, while 54 and 55 give 14.
    f->BaseInfo.Ascent = static_cast<uint16_t>(ascent / s + (ascent % s * 2 >= static_cast<unsigned>(s) ? 1 : 0));

    GLYPHMETRICS gm;
    // A size query for the space character as a probe. An outline face answers without error even
    // though a space has no bitmap; an error selects the text-output path for the whole font.
    if (Os().GetGlyphOutlineW(dc, 32, GGO_BITMAP, &gm, 0, nullptr, &Identity) == GDI_ERROR) p.TextOutMode = 1;

    // The order matters: deleting the context releases the font and bitmap before
    // ReleasePlatformFont deletes them. Failures after this point must leave through here.
    auto fail = [&]() {
        Os().DeleteDC(dc);
        MV_FREE(f->KerningPairs);
        f->KerningPairs = nullptr;
        ReleasePlatformFont(f);
        return -1;
    };
    if (Os().GetFontUnicodeRanges != nullptr) {
        const DWORD size = Os().GetFontUnicodeRanges(dc, nullptr);
        if (size > 0) {
            p.UnicodeRanges = MV_ALLOC(size);
            if (p.UnicodeRanges == nullptr) {
                LogErrorFormat(FontErrorMemory, L"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
                return fail();
            }
            Os().GetFontUnicodeRanges(dc, static_cast<GLYPHSET *>(p.UnicodeRanges));
        }
    }

    if (p.TextOutMode) {
        // The text path draws at one size and skips the format choice in RasterizeGlyph, so the
        // enlarged and grey types fall back to the plain type of their pair.
        if (f->Type == 0x02 || f->Type == 0x12 || f->Type == 0x22) f->Type = 0x00;
        if (f->Type == 0x03 || f->Type == 0x13 || f->Type == 0x23) f->Type = 0x01;
        // The bitmap holds a whole character cell: the line height may exceed the cell size.
        int side = f->BaseInfo.CellSize;
        if (metrics.tmHeight > side) side = metrics.tmHeight;
        // An 8-bit DIB needs its full table of 256 colours behind the header.
        BITMAPINFO *info = static_cast<BITMAPINFO *>(MV_CALLOC(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
        if (info == nullptr) {
            LogErrorFormat(FontErrorMemory, L"メモリの確保に失敗しました in CFont");
            return fail();
        }
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = side;
        // A negative height makes the rows run from the top down, so FallbackBits starts at the
        // top row of the character.
        info->bmiHeader.biHeight = -side;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 8;
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(side * side);
        for (int i = 0; i < 256; i++) {
            // A grey ramp makes each pixel's index equal to its brightness, so white text on black
            // can be read directly as ink.
            info->bmiColors[i].rgbRed = info->bmiColors[i].rgbGreen = info->bmiColors[i].rgbBlue = static_cast<BYTE>(i);
        }
        void *bits = nullptr;
        HBITMAP bitmap = Os().CreateDIBSection(dc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        MV_FREE(info);
        if (bitmap == nullptr) {
            LogErrorFormat(FontErrorSystem, L"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
            return fail();
        }
        p.FallbackBitmap = bitmap;
        p.FallbackBits = bits;
        BITMAP description;
        Os().GetObjectA(bitmap, sizeof(description), &description);
        // DIB rows are padded to four bytes: a side of 21 has a pitch of 24.
        p.FallbackPitch = description.bmWidthBytes;
    }

    f->BaseInfo.KerningPairCount = 0;
    const DWORD pairCount = Os().GetKerningPairsW != nullptr ? Os().GetKerningPairsW(dc, 0, nullptr) : 0;
    // A count outside this range leaves the font without kerning instead of failing its creation.
    if (pairCount > 0 && pairCount < 0x1000000) {
        KERNINGPAIR *raw = static_cast<KERNINGPAIR *>(MV_ALLOC(sizeof(KERNINGPAIR) * pairCount));
        if (raw == nullptr) {
            LogErrorFormat(FontErrorMemory, L"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
            return fail();
        }
        f->KerningPairs = static_cast<FontKerningPair *>(MV_CALLOC(sizeof(FontKerningPair) * pairCount));
        if (f->KerningPairs == nullptr) {
            MV_FREE(raw);
            LogErrorFormat(FontErrorMemory, L"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
            return fail();
        }
        const DWORD got = Os().GetKerningPairsW(dc, pairCount, raw);
        // The second call may report a different number; only entries that fit both arrays are
        // used.
        const DWORD n = got <= pairCount ? got : pairCount;
        for (DWORD i = 0; i < n; i++) {
            f->KerningPairs[i].First = raw[i].wFirst;
            f->KerningPairs[i].Second = raw[i].wSecond;
            // Brings the amount to final pixels, with division cutting towards zero. At scale 4, 3
            // becomes 1, 2 becomes 0 and -5 becomes -1; at scale 1 the amount is unchanged.
            f->KerningPairs[i].Amount = (raw[i].iKernAmount + s / 4) / s;
        }
        MV_FREE(raw);
        // Ordered by first and then second character, which permits a binary search; equal pairs
        // keep GDI's order.
        std::stable_sort(f->KerningPairs, f->KerningPairs + n, [](const FontKerningPair &a, const FontKerningPair &b) {
            return a.First != b.First ? a.First < b.First : a.Second < b.Second;
        });
        f->BaseInfo.KerningPairCount = n;
    }
    Os().DeleteDC(dc);
    return 0;
}

int OpenGlyphBatch(FontHandleData *f) {
    Batch.Dc = Os().CreateCompatibleDC(nullptr);
    if (Batch.Dc == nullptr) {
        LogErrorFormat(FontErrorSystem, L"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
        return -1;
    }
    Batch.OldFont = Os().SelectObject(Batch.Dc, static_cast<HGDIOBJ>(f->Platform.GdiFont));
    Os().GetTextMetricsW(Batch.Dc, &Batch.Metrics);
    // Null also tells CloseGlyphBatch that no bitmap was selected.
    Batch.OldBitmap = nullptr;
    if (f->Platform.TextOutMode) {
        Batch.OldBitmap = Os().SelectObject(Batch.Dc, static_cast<HGDIOBJ>(f->Platform.FallbackBitmap));
        Os().SetTextColor(Batch.Dc, RGB(255, 255, 255));
        Os().SetBkColor(Batch.Dc, RGB(0, 0, 0));
        // An opaque background blackens the character's rectangle as it is drawn, wiping the
        // previous glyph there. RasterizeGlyph reads no further than that rectangle, so the bitmap
        // need not be cleared.
        Os().SetBkMode(Batch.Dc, OPAQUE);
    }
    return 0;
}

// Does nothing without an open batch. Otherwise it puts the old objects back, which leaves the
// font and bitmap free to be deleted later.
void CloseGlyphBatch(FontHandleData *) {
    if (Batch.Dc == nullptr) return;
    if (Batch.OldBitmap != nullptr) Os().SelectObject(Batch.Dc, Batch.OldBitmap);
    Os().SelectObject(Batch.Dc, Batch.OldFont);
    Os().DeleteDC(Batch.Dc);
    Batch.Dc = nullptr;
}

// Needs a batch opened for this same font. Returns -1 when GDI or an allocation fails, otherwise
// what StoreGlyphInCache returns.
int RasterizeGlyph(FontHandleData *f, FontCacheEntry *entry, uint32_t code) {
    FontPlatformData &p = f->Platform;
    const bool space = code == 32 || code == 0x3000;
    wchar_t text[3] = {};
    int units = 1;
    // Splits a code beyond 16 bits into a surrogate pair: 0x20BB7 less 0x10000 is 0x10BB7, giving
    // 0xD842 and 0xDFB7.
    if (code >= 0x10000) {
        text[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
        text[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        units = 2;
    } else {
        text[0] = static_cast<wchar_t>(code);
    }
    if (p.TextOutMode) {
        SIZE size = {};
        Os().GetTextExtentPoint32W(Batch.Dc, text, units, &size);
        Os().TextOutW(Batch.Dc, 0, 0, text, units);
        // GDI may hold drawing calls back, so they must be finished before the bitmap's memory is
        // read.
        Os().GdiFlush();
        // The bitmap is square: a wider or taller character is cut at its edge.
        BITMAP description = {};
        Os().GetObjectA(static_cast<HGDIOBJ>(p.FallbackBitmap), sizeof(description), &description);
        const int w = std::min<int>(size.cx, description.bmWidth), h = std::min<int>(size.cy, description.bmHeight);
        // The advance is the full text width even when the picture was cut.
        return StoreGlyphInCache(f, entry, code, 0, GlyphImage_Ink8, static_cast<const uint8_t *>(p.FallbackBits), w, h,
                                 p.FallbackPitch, 0, 0, size.cx, 1);
    }
    UINT format = GGO_BITMAP;
    int kind = GlyphImage_Bit1;
    switch (f->Type) {
    case 0x12: case 0x13: kind = GlyphImage_Bit1x4; break;
    case 0x22: case 0x23: kind = GlyphImage_Bit1x8; break;
    // GGO_GRAY8_BITMAP yields values from 0 to 64, hence the 65 levels.
    case 0x02: case 0x03: format = GGO_GRAY8_BITMAP; kind = GlyphImage_Level65; break;
    default: break;
    }
    UINT character = code;
    // GetGlyphOutlineW takes one character value and no surrogate pair, so the pair is first
    // turned into a glyph index, and the format flag says so.
    if (code >= 0x10000) {
        WORD glyphs[2] = {};
        GCP_RESULTSW results = {};
        results.lStructSize = sizeof(results);
        results.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
        results.nGlyphs = 2;
        if (Os().GetCharacterPlacementW(Batch.Dc, text, units, 0, &results, GCP_GLYPHSHAPE) == 0) {
            LogErrorFormat(FontErrorSystem, L"Win32API GetCharacterPlacement が失敗しました");
            return -1;
        }
        character = glyphs[0];
        format |= GGO_GLYPH_INDEX;
    }
    GLYPHMETRICS gm = {};
    // Without a buffer the call returns the bytes needed, 0 for a character with nothing to draw.
    const DWORD n = Os().GetGlyphOutlineW(Batch.Dc, character, format, &gm, 0, nullptr, &Identity);
    if (n == GDI_ERROR) {
        LogErrorFormat(FontErrorSystem, L"Win32API GetGlyphOutline が失敗しました");
        return -1;
    }
    // The advance is the one GDI's own text output uses: some rasterisers report another cell
    // increment with the bitmap formats than with the metrics.
    GLYPHMETRICS metrics = {};
    if (Os().GetGlyphOutlineW(Batch.Dc, character, (format & GGO_GLYPH_INDEX) | GGO_METRICS, &metrics, 0, nullptr, &Identity) !=
        GDI_ERROR)
        gm.gmCellIncX = metrics.gmCellIncX;
    // Must precede the empty-glyph test: a space usually has no bitmap either and would be stored
    // there with an advance of 0.
    if (space) return StoreGlyphInCache(f, entry, code, 1, kind, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX, 0);
    if (n == 0 || gm.gmBlackBoxY == 0) return StoreGlyphInCache(f, entry, code, 0, kind, nullptr, 0, 0, 0, 0, 0, 0, 0);
    const int rows = static_cast<int>(gm.gmBlackBoxY);
    const int pitch = static_cast<int>(n / gm.gmBlackBoxY) & ~3;
    // Leaves rows + 1 blank rows before the picture and one after it. With 20 rows of 24 bytes,
    // 1008 bytes are needed, the picture starts at 504 and ends at 984.
    const size_t need = n + static_cast<size_t>(rows + 2) * pitch;
    // The buffer only grows and is reused by later glyphs of this font.
    if (static_cast<size_t>(p.GlyphBufferSize) < need) {
        MV_FREE(p.GlyphBuffer);
        p.GlyphBuffer = MV_ALLOC(need);
        p.GlyphBufferSize = p.GlyphBuffer != nullptr ? static_cast<int>(need) : 0;
        if (p.GlyphBuffer == nullptr) {
            LogErrorFormat(FontErrorMemory, L"アンチエイリアス文字取得用バッファの確保に失敗しました");
            return -1;
        }
    }
    memset(p.GlyphBuffer, 0, need);
    uint8_t *bitmap = static_cast<uint8_t *>(p.GlyphBuffer) + static_cast<size_t>(pitch) * (rows + 1);
    // Kept aside because the next call fills gm again and would undo the corrected advance.
    const short advance = gm.gmCellIncX;
    if (Os().GetGlyphOutlineW(Batch.Dc, character, format, &gm, n, bitmap, &Identity) == GDI_ERROR) {
        LogErrorFormat(FontErrorSystem, L"Win32API GetGlyphOutline が失敗しました");
        return -1;
    }
    // GDI measures the glyph's top upwards from the baseline, the cache from the top of the cell:
    // ascent 55 and origin 50 place it 5 rows down.
    return StoreGlyphInCache(f, entry, code, 0, kind, bitmap, static_cast<int>(gm.gmBlackBoxX), rows, pitch,
                             gm.gmptGlyphOrigin.x, Batch.Metrics.tmAscent - gm.gmptGlyphOrigin.y, advance, 1);
}

} // namespace Morva
