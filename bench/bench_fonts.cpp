// Font benchmark, measured side by side in one run: the cost per drawn character of text drawn
// from the glyph cache (cached) and of text whose glyphs are new (rasterised by GDI, stored in the
// cache and uploaded), against GDI TextOutW of the same string and face into a DIB section.
// Goal: cached text at least 10 times faster per character than GDI. The library draws into the
// back screen through the Direct3D 11 batch; the batch is flushed inside the timed part.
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

// Seconds per character of Lines strings drawn by GDI with the font's own face.
double GdiPerChar(int font, const std::wstring &text, bool antialiased) {
    FontHandleData *f = FontRecordOf(font);
    LOGFONTW description;
    GetObjectW(static_cast<HFONT>(f->Platform.GdiFont), sizeof(description), &description);
    description.lfQuality = antialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    HFONT face = CreateFontIndirectW(&description);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
    SelectObject(dc, face);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    const double seconds = BestSeconds(5, [&] {
        for (int i = 0; i < Lines; i++) TextOutW(dc, 0, (i % 24) * 20, text.c_str(), static_cast<int>(text.size()));
        GdiFlush();
    });
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(face);
    return seconds / (Lines * static_cast<double>(text.size()));
}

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
    printf("%-40s %12s %12s %12s %10s\n", "font", "cached ns", "new ns", "GDI ns", "GDI/cached");
    struct Case {
        const wchar_t *Face;
        const char *Name;
        int Type;
    };
    const Case cases[] = {{L"DejaVu Sans", "DejaVu Sans 16 two-level", 0x00},
                          {L"DejaVu Sans", "DejaVu Sans 16 antialiased", 0x02},
                          {L"IPAGothic", "IPAGothic 16 antialiased (new: ideographs)", 0x02},
                          {L"IPAGothic", "IPAGothic 16 edge 2", 0x01}};
    for (const Case &c : cases) {
        const int font = CreateFontToHandle(c.Face, 16, 6, c.Type, -1, 2);
        const double cached = CachedPerChar(font, Line);
        const double fresh = UncachedPerChar(font, 800);
        const double gdi = GdiPerChar(font, Line, (c.Type & 2) != 0);
        printf("%-40s %12.1f %12.1f %12.1f %9.1fx\n", c.Name, cached * 1e9, fresh * 1e9, gdi * 1e9, gdi / cached);
        DeleteFontHandle(font);
    }
    EndLibrary();
    return 0;
}
