// Archive names between wide text and an archive's character code. The code pages come from the
// system's conversion functions; the Unicode forms and the Latin-9 set are converted here.
#include "mvwin.h"
#include "../mvarchive.h"

namespace Morva {

namespace {

// The eight positions where the Latin-9 set (32764) differs from code page 1252.
const struct {
    uint8_t Byte;
    uint16_t Code;
} Latin9Changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                     {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

// Next code point of UTF-16 text.
uint32_t NextCode(const wchar_t *&p) {
    // Moves p past one unit or a whole surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A high surrogate at the end of the text meets the terminator, fails the range test
    // and is returned as it is.
    uint32_t c = static_cast<uint16_t>(*p++);
    if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(*p++) - 0xDC00);
    return c;
}

// Appends one code point as UTF-16 units.
bool PutWide(uint32_t c, wchar_t *dest, size_t destChars, size_t *n) {
    const size_t need = c >= 0x10000 ? 2 : 1;
    // The comparison keeps one place free for the terminator: with 3 places and 1 used, a single
    // unit fits but a pair does not.
    if (*n + need >= destChars) return false;
    if (need == 2) {
        dest[(*n)++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        dest[(*n)++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        dest[(*n)++] = static_cast<wchar_t>(c);
    }
    return true;
}

} // namespace

// Returns the number of bytes without the terminator. After -1, dest may hold part of the name
// with no terminator, so it must not be used.
int WideToArchiveName(int f, const wchar_t *text, uint8_t *dest, size_t destBytes) {
    const int unit = ArchiveCharUnitSize(f);
    if (destBytes < static_cast<size_t>(unit)) return -1;
    const size_t room = destBytes - static_cast<size_t>(unit);   // the terminator
    size_t n = 0;
    switch (f) {
    case 1200: case 1201: case 32766: case 32767:
        for (const wchar_t *p = text; *p != 0;) {
            // The forms from 32766 up store whole code points, so pairs are joined first; 1200 and
            // 1201 store the UTF-16 units as they come.
            const uint32_t c = f >= 32766 ? NextCode(p) : static_cast<uint16_t>(*p++);
            if (n + static_cast<size_t>(unit) > room) return -1;
            for (int i = 0; i < unit; i++) {
                // 1200 and 32766 put the low byte first, the others the high byte. With two-byte
                // units, 0x20AC becomes AC 20 under 1200 and 20 AC under 1201.
                const int shift = 8 * ((f == 1200 || f == 32766) ? i : unit - 1 - i);
                dest[n + static_cast<size_t>(i)] = static_cast<uint8_t>(c >> shift);
            }
            n += static_cast<size_t>(unit);
        }
        break;
    case 32764:
        for (const wchar_t *p = text; *p != 0; p++) {
            if (n + 1 > room) return -1;
            int byte = -1;
            for (const auto &change : Latin9Changes)
                if (change.Code == static_cast<uint16_t>(*p)) byte = change.Byte;
            if (byte < 0) {
                char one[4];
                BOOL usedDefault = FALSE;
                // A character that code page 1252 lacks fails the whole name; without the flag and
                // this check it would silently turn into a similar or default character.
                if (WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, p, 1, one, sizeof(one), nullptr, &usedDefault) != 1 ||
                    usedDefault)
                    return -1;
                byte = static_cast<uint8_t>(one[0]);
            }
            dest[n++] = static_cast<uint8_t>(byte);
        }
        break;
    default: {
        const int length = static_cast<int>(wcslen(text));
        // The system function treats a length of 0 as an error, so an empty name skips it and gets
        // just its terminator.
        if (length == 0) break;
        BOOL usedDefault = FALSE;
        // For UTF-8 the system rejects both the default-character check and the no-best-fit flag,
        // so neither is passed.
        BOOL *check = f == 65001 ? nullptr : &usedDefault;
        const DWORD flags = f == 65001 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int written = WideCharToMultiByte(static_cast<UINT>(f), flags, text, length, reinterpret_cast<char *>(dest),
                                                static_cast<int>(room), nullptr, check);
        if (written <= 0 || usedDefault) return -1;
        n = static_cast<size_t>(written);
        break;
    }
    }
    // The system call was given an explicit length and wrote no terminator, so it is added here,
    // one unit wide.
    memset(dest + n, 0, static_cast<size_t>(unit));
    return static_cast<int>(n);
}

// Returns the length without the terminator. A failed conversion returns -1 and leaves dest empty,
// except that a destChars of 0 leaves it untouched.
int ArchiveNameToWide(int f, const uint8_t *name, size_t bytes, wchar_t *dest, size_t destChars) {
    if (destChars == 0) return -1;
    size_t n = 0;
    bool ok = true;
    switch (f) {
    case 1200: case 1201:
        // An odd byte left at the end is ignored; the four-byte forms treat an incomplete last
        // unit the same way.
        for (size_t i = 0; ok && i + 2 <= bytes; i += 2) {
            const uint16_t u = f == 1200 ? static_cast<uint16_t>(name[i] | name[i + 1] << 8) : static_cast<uint16_t>(name[i] << 8 | name[i + 1]);
            ok = n + 1 < destChars;
            if (ok) dest[n++] = static_cast<wchar_t>(u);
        }
        break;
    case 32766: case 32767:
        for (size_t i = 0; ok && i + 4 <= bytes; i += 4) {
            uint32_t c = 0;
            // Under 32766 the bytes 00 F6 01 00 give 0x1F600; 32767 reads the same value from 00
            // 01 F6 00.
            for (int k = 0; k < 4; k++) c |= static_cast<uint32_t>(name[i + static_cast<size_t>(f == 32766 ? k : 3 - k)]) << (8 * k);
            // Values above 0x10FFFF cannot be written in UTF-16 and fail the name.
            ok = c <= 0x10FFFF && PutWide(c, dest, destChars, &n);
        }
        break;
    case 32764:
        for (size_t i = 0; ok && i < bytes; i++) {
            uint32_t c = 0;
            for (const auto &change : Latin9Changes)
                if (change.Byte == name[i]) c = change.Code;
            // No table entry has the code 0, so 0 means that the byte was not found there. A byte
            // that the system cannot convert becomes a question mark and does not fail the name.
            if (c == 0) {
                wchar_t w = 0;
                if (MultiByteToWideChar(1252, 0, reinterpret_cast<const char *>(name + i), 1, &w, 1) != 1) w = L'?';
                c = static_cast<uint16_t>(w);
            }
            ok = PutWide(c, dest, destChars, &n);
        }
        break;
    default:
        if (bytes > 0) {
            const int written = MultiByteToWideChar(static_cast<UINT>(f), 0, reinterpret_cast<const char *>(name),
                                                    static_cast<int>(bytes), dest, static_cast<int>(destChars - 1));
            ok = written > 0;
            n = ok ? static_cast<size_t>(written) : 0;
        }
        break;
    }
    dest[ok ? n : 0] = 0;
    return ok ? static_cast<int>(n) : -1;
}

} // namespace Morva
