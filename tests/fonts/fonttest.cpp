// Helpers of the font tests (see fonttest.h).
#include "fonttest.h"
#include "mvchar.h"
#include "mvsystem.h"

#include <stdio.h>

#include <map>

using namespace Morva;

namespace FontTest {

// The software screen is installed and marked ready at 32 bits before the font system starts. A
// nonzero result from that start is fatal: the test body is skipped, but TearDown still runs.
void FontsTest::SetUp() {
    BindOsApiTable();
    InitializeCharCodeFormats();
    InstallSoftScreen();
    Screen.DeviceReady = 1;
    Screen.ScreenBits = 32;
    ASSERT_EQ(InitializeFontSystem(), 0);
}

void FontsTest::TearDown() {
    TerminateFontSystem();
    LoseAllSoftGraphs();
    FontTexture = {};
}

FontHandleData *Font(int handle) { return FontRecordOf(handle); }

// A failed draw is only recorded, so the caller still gets a picture. The result is a copy, which
// later drawing leaves alone.
std::vector<uint32_t> DrawOnScreen(int font, const std::wstring &text, int x, int y, uint32_t edge) {
    Screen.Clear(0);
    EXPECT_EQ(DrawTextWithFont(x, y, text.c_str(), -1, 0xFFFFFF, font, edge), 0);
    return Screen.Pixels;
}

std::vector<uint32_t> GdiOnScreen(int font, const std::wstring &text, bool antialiased, int x, int y) {
    FontHandleData *f = Font(font);
    std::vector<uint32_t> out(static_cast<size_t>(Screen.Width) * Screen.Height, 0);
    // A handle without a record gives a black picture of full screen size.
    if (f == nullptr) return out;
    HFONT face = static_cast<HFONT>(f->Platform.GdiFont);
    HFONT made = nullptr;
    // The font's record keeps its own face; only the copy held in made is deleted at the end.
    if (antialiased) {
        LOGFONTW description;
        GetObjectW(face, sizeof(description), &description);
        description.lfQuality = ANTIALIASED_QUALITY;
        made = face = CreateFontIndirectW(&description);
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = Screen.Width;
    // A negative height makes the rows run top-down, so pixel (x, y) lies at y * Width + x.
    info.bmiHeader.biHeight = -Screen.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, face);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    // Advances and kerning as GDI reports them.
    std::map<std::pair<int, int>, int> kerning;
    // The first call only counts the pairs and the second fills them in. Both report on the face
    // selected into dc, so they must follow SelectObject.
    const DWORD pairCount = GetKerningPairsW(dc, 0, nullptr);
    std::vector<KERNINGPAIR> pairs(pairCount);
    if (pairCount > 0) GetKerningPairsW(dc, pairCount, pairs.data());
    for (const KERNINGPAIR &p : pairs) kerning[{p.wFirst, p.wSecond}] = p.iKernAmount;
    std::vector<INT> dx(text.size(), 0);
    for (size_t i = 0; i < text.size(); i++) {
        // A surrogate pair is measured as one character: its first unit carries the whole advance,
        // its second keeps 0, and kerning looks at the unit after both.
        const bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00;
        SIZE size = {};
        GetTextExtentPoint32W(dc, &text[i], pair ? 2 : 1, &size);
        dx[i] = size.cx;
        const size_t next = i + (pair ? 2 : 1);
        if (next < text.size()) {
            auto k = kerning.find({text[i], text[next]});
            if (k != kerning.end()) dx[i] += k->second;
        }
        if (pair) i++;
    }
    // The halved leading is rounded down: with y = 10 and a leading of 5, the text starts at row
    // 8.
    ExtTextOutW(dc, x, y - f->BaseInfo.LeadingOffset / 2, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx.data());
    // GDI may batch its drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    const uint32_t *p = static_cast<const uint32_t *>(bits);
    for (size_t i = 0; i < out.size(); i++) out[i] = p[i] & 0xFFFFFF;
    // The old objects go back first, because a bitmap or font should not be deleted while a DC has
    // it selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (made != nullptr) DeleteObject(made);
    return out;
}

Difference Compare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    Difference d;
    long long sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (a[i] != 0 || b[i] != 0) d.Ink++;
        if (a[i] == b[i]) continue;
        d.Differing++;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int diff = abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF));
            if (diff > d.Largest) d.Largest = diff;
            // Largest covers all three channels but the mean takes green alone, enough for grey
            // text. It is divided by the inked pixels, so background doesn't dilute it: green
            // differences of 10 and 0 over two inked pixels give 5.
            if (shift == 8) sum += diff;
        }
    }
    d.Mean = d.Ink > 0 ? static_cast<double>(sum) / d.Ink : 0;
    return d;
}

// The first pass sums b's levels for each level of a; the second measures how far b strays from
// those means. If a is 100 at two pixels where b is 120 and 130, the mean is 125 and MeanOffCurve
// is 5.
LevelDifference CompareLevels(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    LevelDifference d;
    long long sum[256] = {};
    int count[256] = {};
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        const int x = a[i] >> 8 & 0xFF, y = b[i] >> 8 & 0xFF;
        if (x != 0 || y != 0) d.Ink++;
        if ((x != 0) != (y != 0)) d.InkedInOne++;
        if ((x != 0) != (y != 0) && (x > 96 || y > 96)) d.StrongInkedInOne++;
        sum[x] += y;
        count[x]++;
    }
    long long off = 0;
    int both = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        const int x = a[i] >> 8 & 0xFF, y = b[i] >> 8 & 0xFF;
        if (x == 0 || y == 0) continue;
        // The count can't be zero here, since the first pass counted this very pixel.
        off += abs(y - static_cast<int>(sum[x] / count[x]));
        both++;
    }
    d.MeanOffCurve = both > 0 ? static_cast<double>(off) / both : 0;
    return d;
}

// Green serves as the grey level. The size in the header comes from Screen, so the picture must
// have exactly that many pixels.
void SavePgm(const std::vector<uint32_t> &pixels, const char *path) {
    FILE *file = fopen(path, "wb");
    if (file == nullptr) return;
    fprintf(file, "P5\n%d %d\n255\n", Screen.Width, Screen.Height);
    for (uint32_t p : pixels) fputc(static_cast<int>(p >> 8 & 0xFF), file);
    fclose(file);
}

std::wstring GeneratorPath() {
    const char *path = MVFONT_EXE;
    return std::wstring(path, path + strlen(path));
}

unsigned long RunGenerator(const std::wstring &arguments) {
    std::wstring command = L"\"" + GeneratorPath() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, hence the mutable string. 999 means that the
    // generator didn't start.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 999;
    // After two minutes the wait gives up, and the code read is then STILL_ACTIVE (259), which
    // callers expecting 0 see as a failure.
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A file that can't be opened and an empty one both give an empty vector.
std::vector<uint8_t> ReadBytes(const std::wstring &path) {
    std::vector<uint8_t> bytes;
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

// Its signature and calling convention match CreateFontW, so it can take that entry in OsApi and
// force the fallback font.
HFONT WINAPI NoFace(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR) {
    return nullptr;
}

} // namespace FontTest
