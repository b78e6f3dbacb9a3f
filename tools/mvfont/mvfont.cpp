// mvfont: writes a font data file (FNTF) from an installed face, so that a game can ship a font
// without the face. The glyphs are made by the library's own GDI glyph source and taken from its
// glyph cache, so a file loaded with LoadFontDataFile draws the pixels the face drew.
//
//   mvfont FACE SIZE OUTPUT [--type T] [--thickness N] [--italic] [--charset N] [--bits 1|4|8]
//          [--text STRING] [--text-file UTF8FILE] [--range FIRST-LAST]
//
// Exit codes: 0 written, 1 the face is missing or the file could not be written, 2 bad arguments.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "mvfont.h"
#include "mvlog.h"
#include "mvfontwriter.h"

using namespace Morva;

namespace {

void Usage() {
    fwprintf(stderr,
             L"usage: mvfont FACE SIZE OUTPUT [--type 0|2|0x12|0x22] [--thickness N] [--italic] [--charset 0..7]\n"
             L"              [--bits 1|4|8] [--text STRING] [--text-file UTF8FILE] [--range FIRST-LAST]\n"
             L"Characters default to ASCII 0x20-0x7E. Two-level fonts are written with 1 bit per pixel,\n"
             L"antialiased ones with 8 (exact) or 4 bits per pixel.\n");
}

// Base 0 lets the prefix choose the radix, so "0x12" gives 18 and "12" gives 12. The text must be
// a number to its very end: an empty string leaves end at text and fails, and "12px" stops at the
// p and fails. *value is written even on failure.
bool ParseInt(const wchar_t *text, long *value) {
    wchar_t *end = nullptr;
    *value = wcstol(text, &end, 0);
    return end != text && *end == 0;
}

// Adds the code points of UTF-16 text to the set. Repeated characters collapse because the set
// keeps one of each.
void AddUtf16(std::set<uint32_t> &codes, const std::wstring &text) {
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            // A surrogate pair becomes one code: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra i++ keeps the second unit from being added as a code of its own.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            i++;
        }
        // Control codes are dropped, so the line breaks and tabs of a text file ask for no glyphs.
        if (c >= 32) codes.insert(c);
    }
}

bool ReadUtf8File(const wchar_t *path, std::wstring *text) {
    FILE *file = _wfopen(path, L"rb");
    if (file == nullptr) return false;
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    fclose(file);
    // A leading byte order mark would otherwise be converted to U+FEFF and asked of the face as a
    // character.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    // The first call only measures and the second fills the resized string. The byte count is
    // passed explicitly, so no terminator is counted in units.
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text->resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &(*text)[0], units);
    return true;
}

// The pixels of a cached glyph as a file image: 1 bit (two-level caches), 4 or 8 bits of alpha.
MvFont::Glyph GlyphFromCache(const FontHandleData *f, const FontCacheEntry *entry, int bits) {
    MvFont::Glyph g;
    g.Code = entry->Code;
    g.OriginX = entry->DrawX;
    g.OriginY = entry->DrawY;
    g.Advance = entry->Advance;
    // A glyph without pixels, such as a space, still goes into the file for its advance; Width,
    // Height, Pitch and Image stay empty.
    if (entry->Width == 0 || entry->Height == 0) return g;
    g.Width = entry->Width;
    g.Height = entry->Height;
    // Rows are rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit, and 5 pixels take 3
    // bytes at 4 bits.
    g.Pitch = static_cast<uint32_t>((g.Width * bits + 7) / 8);
    // The zero fill matters, since the 1 and 4 bit cases below only OR their bits in.
    g.Image.assign(static_cast<size_t>(g.Pitch) * g.Height, 0);
    const int cell = f->BaseInfo.CellSize;
    // The glyph's pixels begin one pixel inside its cell in both directions: with cells of 20
    // pixels, column 2 starts at x = 41.
    const int x0 = entry->Column * cell + 1, y0 = entry->Row * cell + 1;
    const BaseImage &image = f->CacheImage;
    for (int y = 0; y < g.Height; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(image.Pixels) + static_cast<size_t>(y0 + y) * image.Pitch;
        uint8_t *out = &g.Image[static_cast<size_t>(y) * g.Pitch];
        for (int x = 0; x < g.Width; x++) {
            // The cache image holds 32 bits per pixel and only the top byte, the alpha, is kept.
            const int alpha = reinterpret_cast<const uint32_t *>(row)[x0 + x] >> 24;
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Any alpha
                // other than 0 counts as set.
                if (alpha) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else if (bits == 4) {
                // Scales 0..255 to 0..15 with rounding: 128 becomes 8, 255 becomes 15, and 8 or
                // less becomes 0. Even pixels take the high half of the byte, odd ones the low
                // half.
                out[x / 2] |= static_cast<uint8_t>(((alpha * 15 + 127) / 255) << ((x & 1) ? 0 : 4));
            } else {
                out[x] = static_cast<uint8_t>(alpha);
            }
        }
    }
    return g;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 4) {
        Usage();
        return 2;
    }
    const wchar_t *face = argv[1];
    const wchar_t *output = argv[3];
    // charSet -1 and bits 0 mean not chosen; bits is settled after the options are read, because
    // its default depends on the type.
    long size = 0, type = 0, thickness = 6, charSet = -1, bits = 0;
    int italic = 0;
    // An ordered set, so glyphs are looked up and stored by ascending code, however the options
    // overlap.
    std::set<uint32_t> codes;
    if (!ParseInt(argv[2], &size) || size <= 0 || size > FontDataSizeMax) {
        fwprintf(stderr, L"mvfont: the size must be a number of pixels from 1 to %d: %ls\n", FontDataSizeMax, argv[2]);
        return 2;
    }
    // Each branch tests its value as part of its condition, so a missing or unacceptable value
    // falls through to the last else and is reported under the option's name. Branches that take a
    // value step i past it.
    for (int i = 4; i < argc; i++) {
        const std::wstring option = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (option == L"--italic") {
            italic = 1;
        } else if (option == L"--type" && hasValue && ParseInt(argv[i + 1], &value) && FontTypeIsValid(value) &&
                   !(value & FontTypeEdgeBit)) {
            type = value;
            i++;
        } else if (option == L"--thickness" && hasValue && ParseInt(argv[i + 1], &value) && value >= 0 && value <= 9) {
            thickness = value;
            i++;
        } else if (option == L"--charset" && hasValue && ParseInt(argv[i + 1], &value) && value >= -1 && value <= 7) {
            charSet = value;
            i++;
        } else if (option == L"--bits" && hasValue && ParseInt(argv[i + 1], &value) && (value == 1 || value == 4 || value == 8)) {
            bits = value;
            i++;
        } else if (option == L"--text" && hasValue) {
            AddUtf16(codes, argv[++i]);
        } else if (option == L"--text-file" && hasValue) {
            std::wstring text;
            if (!ReadUtf8File(argv[i + 1], &text)) {
                fwprintf(stderr, L"mvfont: cannot read the text file %ls\n", argv[i + 1]);
                return 1;
            }
            AddUtf16(codes, text);
            i++;
        } else if (option == L"--range" && hasValue) {
            wchar_t *end = nullptr;
            const unsigned long first = wcstoul(argv[i + 1], &end, 0);
            // "0x41-0x5A" stops at the dash and reads the second number after it; a lone "0x41" is
            // a range of one code.
            const unsigned long last = *end == L'-' ? wcstoul(end + 1, &end, 0) : first;
            if (*end != 0 || first > last || last > 0x10FFFF || last - first > 0x10000) {
                fwprintf(stderr, L"mvfont: bad range %ls (FIRST-LAST, at most 65536 codes)\n", argv[i + 1]);
                return 2;
            }
            // Starts no lower than 32, the same floor AddUtf16 applies.
            for (unsigned long c = first < 32 ? 32 : first; c <= last; c++) codes.insert(static_cast<uint32_t>(c));
            i++;
        } else {
            fwprintf(stderr, L"mvfont: bad argument %ls\n", argv[i]);
            Usage();
            return 2;
        }
    }
    const bool antialiased = (type & FontTypeAntialiasBit) != 0;
    if (bits == 0) bits = antialiased ? 8 : 1;
    // True for both mismatches: an antialiased type with 1 bit, and a two-level type with 4 or 8.
    if (antialiased == (bits == 1)) {
        fwprintf(stderr, L"mvfont: --bits 1 is for two-level types, 4 and 8 for antialiased ones\n");
        return 2;
    }
    if (codes.empty())
        for (uint32_t c = 0x20; c <= 0x7E; c++) codes.insert(c);

    // The library's fonts without a window or device: glyphs stay in the CPU-side cache image.
    LogState.LogDisabled = 1;
    InitializeFontSystem();
    FontCreateParams params = {};
    const int handle = CreateFontWithParams(&params, face, size, thickness, type, charSet, 0, italic, -1);
    FontHandleData *f = FontRecordOf(handle);
    if (f == nullptr) {
        fwprintf(stderr, L"mvfont: GDI could not make \"%ls\" at %ld pixels\n", face, size);
        return 1;
    }
    // GDI makes some face of any name: the face must be listed, or be what GDI uses for the name
    // (a substitution the system maps it to).
    wchar_t named[64] = {}, used[64] = {};
    // A memory device context is enough to ask GDI for the name. The previous font is selected
    // back before the context is deleted, as the handle's font is still needed for the glyphs.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(f->Platform.GdiFont));
    GetTextFaceW(dc, 64, named);
    SelectObject(dc, old);
    DeleteDC(dc);
    FontFaceInUse(f, used, 64);
    // Refused only when both tests fail: the face is not listed, and GDI reports a different name
    // for the created font.
    if (!FontFaceExists(face, charSet) && wcscmp(named, face) != 0) {
        fwprintf(stderr, L"mvfont: no installed face is named \"%ls\" (GDI would use \"%ls\")\n", face, used);
        return 1;
    }
    if (f->Type != type) fwprintf(stderr, L"mvfont: the face gives no outlines; written as a two-level font\n");
    // Only the beginning is compared, so a used name that merely extends the requested one prints
    // no notice.
    if (wcsncmp(used, face, wcslen(face)) != 0) fwprintf(stdout, L"mvfont: GDI draws \"%ls\" with the face \"%ls\"\n", face, used);

    MvFont::FontFile file;
    file.Version = 1;
    for (int i = 0; f->FaceName[i] != 0; i++) file.FaceName.push_back(static_cast<char16_t>(f->FaceName[i]));
    // The file gets SourceBaseInfo, while GlyphFromCache finds the cells with BaseInfo, which
    // describes the cache.
    file.BaseInfo = f->SourceBaseInfo;
    file.ImageFormat = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    for (uint32_t code : codes) {
        const FontCacheEntry *entry = FindFontGlyph(f, code);
        // A character that yields no glyph is skipped without failing the run, so the count
        // printed at the end can be lower than the number of codes asked for.
        if (entry == nullptr) continue;
        // The pixels are copied out at once, so no cache entry is held across the next
        // FindFontGlyph call.
        file.Glyphs.push_back(GlyphFromCache(f, entry, static_cast<int>(bits)));
    }
    for (uint32_t i = 0; i < f->BaseInfo.KerningPairCount; i++) {
        const FontKerningPair &pair = f->KerningPairs[i];
        // A pair is kept only when both of its characters were asked for.
        if (codes.count(pair.First) && codes.count(pair.Second)) file.Kerning.push_back(pair);
    }
    const std::vector<uint8_t> bytes = MvFont::WriteFontData(file);
    // A file that the reader would refuse (a face far wider or taller than its size) is not written.
    int refused = FontData_Ok;
    std::vector<uint8_t> block(FontDataBlockSize(bytes.data(), bytes.size(), &refused));
    FontDataView view;
    // The finished bytes are opened with the library's own reader before the output file is
    // created, so a refusal leaves an existing file untouched.
    if (refused == FontData_Ok) refused = OpenFontData(bytes.data(), bytes.size(), block.data(), block.size(), &view);
    if (refused != FontData_Ok) {
        fwprintf(stderr, L"mvfont: the face's cells (%d pixels, lines %d) are beyond what font data files hold\n",
                 file.BaseInfo.CellSize, file.BaseInfo.LineHeight);
        return 1;
    }
    FILE *out = _wfopen(output, L"wb");
    // The result of fclose counts too, since buffered bytes may reach the disk only then and a
    // full disk would show up there.
    if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
        fwprintf(stderr, L"mvfont: cannot write %ls\n", output);
        return 1;
    }
    fwprintf(stdout, L"%ls: %u characters, %u kerning pairs, %u bytes\n", output, static_cast<unsigned>(file.Glyphs.size()),
             static_cast<unsigned>(file.Kerning.size()), static_cast<unsigned>(bytes.size()));
    return 0;
}
