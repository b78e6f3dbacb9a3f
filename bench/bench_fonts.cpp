// Font benchmark, measured side by side in one run: the cost per drawn character of text drawn
// from the glyph cache (cached) and of text whose glyphs are new (rasterised by GDI, stored in the
// cache and uploaded), against GDI TextOutW of the same string and face, at the same visible
// size, into a DIB section. Goal: cached text at least 10 times faster per character than GDI,
// for every font type. The library draws into the back screen through the Direct3D 11 batch; the
// batch is flushed inside the timed part, and the device renders on its own (under Wine it is
// Mesa's software rasteriser, in threads of its own), so "cached" is what a string costs the
// program. Cached and GDI runs alternate over several rounds and the best of each is kept: the
// machine's load comes and goes.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "benchutil.h"
#include "mvfont.h"
#include "windows/mvgraphicsd3d11.h"

using namespace Morva;
using MorvaBench::BestSeconds;

namespace {

const wchar_t Line[] = L"The quick brown fox jumps over the lazy dog, 0123456789 times!";
constexpr int Lines = 400;   // strings per timed run
constexpr int Rounds = 4;

// GDI's side: the font's face at its visible size (supersampled types ask GDI for a larger one)
// drawn white into a 32-bit DIB section.
class GdiText {
public:
    GdiText(int font, bool antialiased) {
        FontHandleData *f = FontRecordOf(font);
        LOGFONTW description;
        GetObjectW(static_cast<HFONT>(f->Platform.GdiFont), sizeof(description), &description);
        description.lfHeight /= FontTypeScale(f->Type);
        description.lfWidth /= FontTypeScale(f->Type);
        description.lfQuality = antialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
        Face = CreateFontIndirectW(&description);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 640;
        info.bmiHeader.biHeight = -480;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(Dc, Bitmap);
        SelectObject(Dc, Face);
        SetTextColor(Dc, RGB(255, 255, 255));
        SetBkMode(Dc, TRANSPARENT);
    }
    ~GdiText() {
        DeleteDC(Dc);
        DeleteObject(Bitmap);
        DeleteObject(Face);
    }
    double PerChar(const std::wstring &text) {
        const double seconds = BestSeconds(5, [&] {
            for (int i = 0; i < Lines; i++) TextOutW(Dc, 0, (i % 24) * 20, text.c_str(), static_cast<int>(text.size()));
            GdiFlush();
        });
        return seconds / (Lines * static_cast<double>(text.size()));
    }

private:
    HFONT Face;
    HDC Dc;
    HBITMAP Bitmap;
};

double CachedPerChar(int font, const std::wstring &text) {
    DrawTextWithFont(0, 0, text.c_str(), -1, 0xFFFFFF, font, 0);   // every glyph in the cache
    const double seconds = BestSeconds(5, [&] {
        for (int i = 0; i < Lines; i++) DrawTextWithFont(0, (i % 24) * 20, text.c_str(), -1, 0xFFFFFF, font, 0);
        Batch_Flush(-1, 0);
    });
    return seconds / (Lines * static_cast<double>(text.size()));
}

// New glyphs each string: ideographs never drawn before with this font.
double UncachedPerChar(int font, int count) {
    static int next = 0x4E00;
    std::wstring text;
    const double seconds = BestSeconds(3, [&] {
        for (int i = 0; i < count / 40; i++) {
            text.clear();
            for (int k = 0; k < 40; k++) text.push_back(static_cast<wchar_t>(next++));
            DrawTextWithFont(0, (i % 24) * 20, text.c_str(), -1, 0xFFFFFF, font, 0);
        }
        Batch_Flush(-1, 0);
    });
    return seconds / (count / 40 * 40.0);
}

} // namespace

int main() {
    ChangeWindowMode(1);
    ScreenSetMode(640, 480, 32, 0);
    if (InitializeLibrary() != 0 || GetGraphicsBackend() != 2) {
        printf("bench_fonts: the library did not start on Direct3D 11\n");
        return 1;
    }
    ScreenSetTarget(ScreenBackHandle);
    printf("%-36s %12s %12s %12s %10s\n", "font (new: ideographs)", "cached ns", "new ns", "GDI ns", "GDI/cached");
    struct Case {
        const wchar_t *Face;
        const char *Name;
        int Type;
    };
    const Case cases[] = {{L"DejaVu Sans", "DejaVu Sans 16 two-level", 0x00},
                          {L"DejaVu Sans", "DejaVu Sans 16 antialiased", 0x02},
                          {L"IPAGothic", "IPAGothic 16 two-level", 0x00},
                          {L"IPAGothic", "IPAGothic 16 two-level, edge 2", 0x01},
                          {L"IPAGothic", "IPAGothic 16 antialiased", 0x02},
                          {L"IPAGothic", "IPAGothic 16 antialiased, edge 2", 0x03},
                          {L"IPAGothic", "IPAGothic 16 4x4", 0x12},
                          {L"IPAGothic", "IPAGothic 16 4x4, edge 2", 0x13},
                          {L"IPAGothic", "IPAGothic 16 8x8", 0x22},
                          {L"IPAGothic", "IPAGothic 16 8x8, edge 2", 0x23}};
    for (const Case &c : cases) {
        const int font = CreateFontToHandle(c.Face, 16, 6, c.Type, -1, 2);
        GdiText gdiText(font, (c.Type & 2) != 0);
        double cached = 1e30, gdi = 1e30;
        for (int round = 0; round < Rounds; round++) {
            const double ours = CachedPerChar(font, Line), theirs = gdiText.PerChar(Line);
            if (ours < cached) cached = ours;
            if (theirs < gdi) gdi = theirs;
        }
        const double fresh = UncachedPerChar(font, 800);
        printf("%-36s %12.1f %12.1f %12.1f %9.1fx\n", c.Name, cached * 1e9, fresh * 1e9, gdi * 1e9, gdi / cached);
        DeleteFontHandle(font);
    }
    EndLibrary();
    return 0;
}
