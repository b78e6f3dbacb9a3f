// Inline building blocks of the character code sets: units, reading and writing one character.
// Shared by the helpers, the converters and the formatter. Platform-free.
#ifndef MVCHARUNIT_H
#define MVCHARUNIT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace Morva {

// How a set stores its characters; every set number maps to one of these.
enum class CharKind : uint8_t {
    None,        // unrecognised set
    ShiftJis,    // 932: lead bytes 0x81-0x9F and 0xE0-0xFC
    DoubleByte,  // 936, 949, 950: every byte from 0x80 leads
    SingleByte,  // 1252, 32764, 32765
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
    Utf8,
};

inline CharKind KindOf(int format) {
    switch (format) {
    case CharCodeFormat::ShiftJis: return CharKind::ShiftJis;
    case CharCodeFormat::Gbk:
    case CharCodeFormat::Uhc:
    case CharCodeFormat::Big5: return CharKind::DoubleByte;
    case CharCodeFormat::Windows1252:
    case CharCodeFormat::Latin9:
    case CharCodeFormat::Ascii: return CharKind::SingleByte;
    case CharCodeFormat::Utf16Le: return CharKind::Utf16Le;
    case CharCodeFormat::Utf16Be: return CharKind::Utf16Be;
    case CharCodeFormat::Utf32Le: return CharKind::Utf32Le;
    case CharCodeFormat::Utf32Be: return CharKind::Utf32Be;
    case CharCodeFormat::Utf8: return CharKind::Utf8;
    default: return CharKind::None;
    }
}

inline int UnitSizeOf(CharKind kind) {
    switch (kind) {
    case CharKind::None: return -1;
    case CharKind::Utf16Le:
    case CharKind::Utf16Be: return 2;
    case CharKind::Utf32Le:
    case CharKind::Utf32Be: return 4;
    default: return 1;
    }
}

inline bool IsShiftJisLead(uint8_t b) { return static_cast<uint8_t>((b ^ 0x20) + 0x5F) < 0x3C; }
inline bool IsLeadByte(uint8_t b, CharKind kind) {
    return kind == CharKind::ShiftJis ? IsShiftJisLead(b) : (kind == CharKind::DoubleByte && b >= 0x80);
}
inline bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Length of a UTF-8 sequence (RFC 2279, up to 6 bytes) by its first byte; -1 for a byte that
// cannot start one.
inline int Utf8SequenceLength(uint8_t b) {
    if (b < 0x80) return 1;
    if (b < 0xC0) return -1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    if (b < 0xFC) return 5;
    if (b < 0xFE) return 6;
    return -1;
}

// One code unit in the set's byte order (strings need not be aligned).
inline uint32_t LoadUnit(const uint8_t *p, CharKind kind) {
    switch (kind) {
    case CharKind::Utf16Le: return p[0] | (p[1] << 8);
    case CharKind::Utf16Be: return (p[0] << 8) | p[1];
    case CharKind::Utf32Le: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    case CharKind::Utf32Be: return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    default: return p[0];
    }
}

inline void StoreUnit(uint8_t *p, CharKind kind, uint32_t u) {
    switch (kind) {
    case CharKind::Utf16Le: p[0] = static_cast<uint8_t>(u); p[1] = static_cast<uint8_t>(u >> 8); break;
    case CharKind::Utf16Be: p[0] = static_cast<uint8_t>(u >> 8); p[1] = static_cast<uint8_t>(u); break;
    case CharKind::Utf32Le:
        p[0] = static_cast<uint8_t>(u); p[1] = static_cast<uint8_t>(u >> 8);
        p[2] = static_cast<uint8_t>(u >> 16); p[3] = static_cast<uint8_t>(u >> 24);
        break;
    case CharKind::Utf32Be:
        p[0] = static_cast<uint8_t>(u >> 24); p[1] = static_cast<uint8_t>(u >> 16);
        p[2] = static_cast<uint8_t>(u >> 8); p[3] = static_cast<uint8_t>(u);
        break;
    default: p[0] = static_cast<uint8_t>(u); break;
    }
}

// Reads the character at p, looking at no more than `available` bytes and never past a
// terminator unit. Returns its code and byte length; at the terminator 0 with the unit size;
// for a sequence cut short or a byte that starts none, 0 with length 0 (the text ends there).
// UTF-8 sequences are combined without further checks; a UTF-16 high surrogate that is not
// followed by a low one reads as a character of its own.
inline uint32_t ReadChar(const uint8_t *p, CharKind kind, ptrdiff_t available, int *length) {
    const int unit = UnitSizeOf(kind);
    *length = 0;
    if (available < unit) return 0;
    const uint32_t first = LoadUnit(p, kind);
    if (first == 0) {
        *length = unit;
        return 0;
    }
    switch (kind) {
    case CharKind::ShiftJis:
    case CharKind::DoubleByte:
        if (!IsLeadByte(static_cast<uint8_t>(first), kind)) break;
        if (available < 2 || p[1] == 0) return 0;
        *length = 2;
        return (first << 8) | p[1];
    case CharKind::Utf16Le:
    case CharKind::Utf16Be:
        if (IsHighSurrogate(first) && available >= 4) {
            const uint32_t second = LoadUnit(p + 2, kind);
            if (IsLowSurrogate(second)) {
                *length = 4;
                return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
            }
        }
        break;
    case CharKind::Utf8: {
        const int n = Utf8SequenceLength(static_cast<uint8_t>(first));
        if (n < 0) return 0;
        if (n == 1) break;
        if (available < n) return 0;
        uint32_t code = first & (0x7Fu >> n);
        for (int i = 1; i < n; i++) {
            if (p[i] == 0) return 0;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        *length = n;
        return code;
    }
    default:
        break;
    }
    *length = unit;
    return first;
}

// Bytes that WriteChar needs for code; 0 when the set cannot hold it.
inline int CharByteCount(uint32_t code, CharKind kind) {
    switch (kind) {
    case CharKind::ShiftJis:
    case CharKind::DoubleByte: return code < 0x100 ? 1 : (code < 0x10000 ? 2 : 0);
    case CharKind::SingleByte: return code < 0x100 ? 1 : 0;
    case CharKind::Utf16Le:
    case CharKind::Utf16Be: return code < 0x10000 ? 2 : (code < 0x110000 ? 4 : 0);
    case CharKind::Utf32Le:
    case CharKind::Utf32Be: return 4;
    case CharKind::Utf8:
        if (code < 0x80) return 1;
        if (code < 0x800) return 2;
        if (code < 0x10000) return 3;
        if (code < 0x200000) return 4;
        if (code < 0x4000000) return 5;
        if (code < 0x80000000u) return 6;
        return 0;
    default: return 0;
    }
}

// Writes code in the set (when dest is not null); returns the bytes written or needed.
inline int WriteChar(uint32_t code, CharKind kind, uint8_t *dest) {
    const int n = CharByteCount(code, kind);
    if (dest == nullptr || n == 0) return n;
    switch (kind) {
    case CharKind::ShiftJis:
    case CharKind::DoubleByte:
        if (n == 1) {
            dest[0] = static_cast<uint8_t>(code);
        } else {
            dest[0] = static_cast<uint8_t>(code >> 8);
            dest[1] = static_cast<uint8_t>(code);
        }
        break;
    case CharKind::Utf16Le:
    case CharKind::Utf16Be:
        if (n == 2) {
            StoreUnit(dest, kind, code);
        } else {
            StoreUnit(dest, kind, 0xD800 + ((code - 0x10000) >> 10));
            StoreUnit(dest + 2, kind, 0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        break;
    case CharKind::Utf8: {
        static const uint8_t Marks[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        for (int i = n - 1; i > 0; i--) {
            dest[i] = static_cast<uint8_t>(0x80 | (code & 0x3F));
            code >>= 6;
        }
        dest[0] = static_cast<uint8_t>(Marks[n] | code);
        break;
    }
    default:
        StoreUnit(dest, kind, code);
        break;
    }
    return n;
}

// Units of the character at p for copying, looking at no more than `available` bytes (at least
// one unit): 0 at the terminator; a sequence cut short by the terminator or the bound, or a byte
// that starts none, counts as single units so that copies keep them.
inline int CharUnits(const uint8_t *p, CharKind kind, ptrdiff_t available = PTRDIFF_MAX) {
    const uint32_t first = LoadUnit(p, kind);
    if (first == 0) return 0;
    switch (kind) {
    case CharKind::ShiftJis:
    case CharKind::DoubleByte:
        return IsLeadByte(static_cast<uint8_t>(first), kind) && available >= 2 && p[1] != 0 ? 2 : 1;
    case CharKind::Utf16Le:
    case CharKind::Utf16Be:
        return IsHighSurrogate(first) && available >= 4 && IsLowSurrogate(LoadUnit(p + 2, kind)) ? 2 : 1;
    case CharKind::Utf8: {
        const int n = Utf8SequenceLength(static_cast<uint8_t>(first));
        if (n <= 1 || available < n) return 1;
        for (int i = 1; i < n; i++)
            if (p[i] == 0) return 1;
        return n;
    }
    default:
        return 1;
    }
}

} // namespace Morva

#endif
