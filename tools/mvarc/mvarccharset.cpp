// Character sets for the packer. The Unicode forms are converted here; the code pages 932, 936,
// 949, 950 and 1252 come from the host: iconv on Linux, the code page functions on Windows.
#include "mvarccharset.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace MvArc {

namespace {

// The eight positions where the Latin-9 set (32764) differs from code page 1252.
const struct {
    uint8_t Byte;
    char32_t Code;
} Latin9Changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                     {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

bool Utf8ToCodes(const std::string &text, std::u32string *out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + static_cast<size_t>(length) > text.size()) return false;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (int k = 1; k < length; k++) {
            const uint8_t t = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        out->push_back(c);
        i += static_cast<size_t>(length);
    }
    return true;
}

void CodesToUtf8(const std::u32string &codes, std::string *out) {
    out->clear();
    for (char32_t c : codes) {
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

bool Utf16ToCodes(const std::u16string &text, std::u32string *out) {
    out->clear();
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        out->push_back(c);
    }
    return true;
}

void CodesToUtf16(const std::u32string &codes, std::u16string *out) {
    out->clear();
    for (char32_t c : codes) {
        if (c >= 0x10000) {
            out->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
    }
}

// ---- Code pages from the host ---------------------------------------------------------------------

#ifdef _WIN32

bool CodePageEncode(int codePage, const std::u32string &codes, std::vector<uint8_t> *out) {
    std::u16string wide;
    CodesToUtf16(codes, &wide);
    out->clear();
    if (wide.empty()) return true;
    const wchar_t *w = reinterpret_cast<const wchar_t *>(wide.data());
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, w, static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out->resize(static_cast<size_t>(n));
    WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, w, static_cast<int>(wide.size()),
                        reinterpret_cast<char *>(out->data()), n, nullptr, &usedDefault);
    return !usedDefault;
}

bool CodePageDecode(int codePage, const uint8_t *bytes, size_t size, std::u32string *out) {
    out->clear();
    if (size == 0) return true;
    const char *b = reinterpret_cast<const char *>(bytes);
    const int n = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, b, static_cast<int>(size), nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, b, static_cast<int>(size),
                        reinterpret_cast<wchar_t *>(&wide[0]), n);
    return Utf16ToCodes(wide, out);
}

#else

const char *IconvName(int codePage) {
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return "CP1252";
    }
}

bool Iconv(const char *to, const char *from, const void *in, size_t inSize, std::vector<uint8_t> *out) {
    out->clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->resize(inSize * 4 + 16);
    char *src = const_cast<char *>(static_cast<const char *>(in));
    size_t srcLeft = inSize;
    char *dst = reinterpret_cast<char *>(out->data());
    size_t dstLeft = out->size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
    out->resize(out->size() - dstLeft);
    return true;
}

bool CodePageEncode(int codePage, const std::u32string &codes, std::vector<uint8_t> *out) {
    return Iconv(IconvName(codePage), "UTF-32LE", codes.data(), codes.size() * 4, out);
}

bool CodePageDecode(int codePage, const uint8_t *bytes, size_t size, std::u32string *out) {
    std::vector<uint8_t> utf32;
    if (!Iconv("UTF-32LE", IconvName(codePage), bytes, size, &utf32)) return false;
    out->assign(reinterpret_cast<const char32_t *>(utf32.data()), utf32.size() / 4);
    return true;
}

#endif

// ---- Any archive set -------------------------------------------------------------------------------

bool EncodeCodes(const std::u32string &codes, int f, std::vector<uint8_t> *out) {
    out->clear();
    switch (f) {
    case 65001: {
        std::string utf8;
        CodesToUtf8(codes, &utf8);
        out->assign(utf8.begin(), utf8.end());
        return true;
    }
    case 1200: case 1201: {
        std::u16string units;
        CodesToUtf16(codes, &units);
        for (char16_t u : units) {
            const uint8_t lo = static_cast<uint8_t>(u), hi = static_cast<uint8_t>(u >> 8);
            out->push_back(f == 1200 ? lo : hi);
            out->push_back(f == 1200 ? hi : lo);
        }
        return true;
    }
    case 32766: case 32767:
        for (char32_t c : codes)
            for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(c >> (8 * (f == 32766 ? i : 3 - i))));
        return true;
    case 32764:
        for (char32_t c : codes) {
            bool changed = false;
            for (const auto &change : Latin9Changes)
                if (change.Code == c) {
                    out->push_back(change.Byte);
                    changed = true;
                }
            if (changed) continue;
            std::vector<uint8_t> one;
            if (!CodePageEncode(1252, std::u32string(1, c), &one) || one.size() != 1) return false;
            out->push_back(one[0]);
        }
        return true;
    default:
        return CodePageEncode(f, codes, out);
    }
}

bool DecodeCodes(const uint8_t *b, size_t size, int f, std::u32string *out) {
    out->clear();
    switch (f) {
    case 65001:
        return Utf8ToCodes(std::string(reinterpret_cast<const char *>(b), size), out);
    case 1200: case 1201: {
        if (size % 2 != 0) return false;
        std::u16string units;
        for (size_t i = 0; i < size; i += 2)
            units.push_back(static_cast<char16_t>(f == 1200 ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1]));
        return Utf16ToCodes(units, out);
    }
    case 32766: case 32767:
        if (size % 4 != 0) return false;
        for (size_t i = 0; i < size; i += 4) {
            char32_t c = 0;
            for (int k = 0; k < 4; k++) c |= static_cast<char32_t>(b[i + static_cast<size_t>(f == 32766 ? k : 3 - k)]) << (8 * k);
            out->push_back(c);
        }
        return true;
    case 32764:
        for (size_t i = 0; i < size; i++) {
            char32_t code = 0;
            for (const auto &change : Latin9Changes)
                if (change.Byte == b[i]) code = change.Code;
            if (code == 0) {
                std::u32string one;
                if (!CodePageDecode(1252, b + i, 1, &one) || one.size() != 1) return false;
                code = one[0];
            }
            out->push_back(code);
        }
        return true;
    default:
        return CodePageDecode(f, b, size, out);
    }
}

} // namespace

bool IsArchiveCharCodeFormat(int f) {
    switch (f) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
        return true;
    default:
        return false;
    }
}

bool EncodeArchiveName(const std::filesystem::path &name, int f, std::vector<uint8_t> *out) {
    std::u32string codes;
#ifdef _WIN32
    const std::wstring &native = name.native();
    if (!Utf16ToCodes(std::u16string(native.begin(), native.end()), &codes)) return false;
#else
    if (!Utf8ToCodes(name.native(), &codes)) return false;
#endif
    return EncodeCodes(codes, f, out);
}

bool DecodeArchiveName(const uint8_t *bytes, size_t size, int f, std::filesystem::path *out) {
    std::u32string codes;
    if (!DecodeCodes(bytes, size, f, &codes)) return false;
    for (char32_t c : codes)
        if (c == 0 || c > 0x10FFFF) return false;
#ifdef _WIN32
    std::u16string units;
    CodesToUtf16(codes, &units);
    *out = std::filesystem::path(std::wstring(units.begin(), units.end()));
#else
    std::string utf8;
    CodesToUtf8(codes, &utf8);
    *out = std::filesystem::path(utf8);
#endif
    return true;
}

std::string ArchiveNameForDisplay(const uint8_t *bytes, size_t size, int f) {
    std::u32string codes;
    if (!DecodeCodes(bytes, size, f, &codes)) {
        std::string shown;
        for (size_t i = 0; i < size; i++) shown.push_back(bytes[i] < 0x80 && bytes[i] >= 0x20 ? static_cast<char>(bytes[i]) : '?');
        return shown;
    }
    std::string utf8;
    CodesToUtf8(codes, &utf8);
    return utf8;
}

} // namespace MvArc
