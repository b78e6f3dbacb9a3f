// The library's formatter: printf-style conversions into any character code set, always bounded
// by the buffer and terminated. The format is read as its characters (UTF-16LE and byte-set
// formats where they lie, the others decoded into 32-bit codes first); every piece of output is
// written a whole character at a time, and the first character that does not fit ends the
// output. Numbers are formatted here, not by the C runtime.
#include <stdarg.h>

#include <type_traits>

#include "mvchar.h"
#include "mvcharunit.h"
#include "mvformatfloat.h"
#include "mvlib.h"

namespace Morva {

const char FormatterSourcePath[] = "main/mvchar";

namespace {

constexpr ptrdiff_t NoLimit = PTRDIFF_MAX;

// A UTF-16LE unit in one load (every machine the library and its host tools run on is
// little-endian).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "UTF-16LE units are loaded whole");
inline uint32_t LoadUtf16Le(const uint8_t *p) {
    uint16_t u;
    memcpy(&u, p, 2);
    return u;
}
inline void StoreUtf16Le(uint8_t *p, uint32_t c) {
    const uint16_t u = static_cast<uint16_t>(c);
    memcpy(p, &u, 2);
}

// Copies and fills of a few bytes, the usual pieces of a line, done in place: a call into the
// C runtime costs more than the bytes. Fixed-size steps, the last one overlapping.
inline void CopyShort(uint8_t *to, const uint8_t *from, size_t n) {
    if (n > 32) {
        memcpy(to, from, n);
    } else if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) memcpy(to + i, from + i, 8);
        memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        memcpy(to, from, 4);
        memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        memcpy(to, from, 2);
        memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

inline void FillShort(uint8_t *to, uint8_t c, size_t n) {
    if (n > 32) {
        memset(to, c, n);
        return;
    }
    uint8_t pattern[32];
    for (uint8_t &b : pattern) b = c;
    CopyShort(to, pattern, n);
}

// ---- Output -----------------------------------------------------------------------------------

struct Output {
    uint8_t *Buffer;
    CharKind Kind;
    int Unit;
    ptrdiff_t Limit;  // bytes available for characters; the terminator's room is kept apart
    ptrdiff_t Pos;
    bool Full;        // nothing more is written
};

// One character that is a single unit in every set (ASCII).
inline void PutAscii(Output &out, uint32_t c) {
    if (out.Full) return;
    if (out.Pos + out.Unit > out.Limit) {
        out.Full = true;
        return;
    }
    uint8_t *p = out.Buffer + out.Pos;
    if (out.Unit == 1) {
        p[0] = static_cast<uint8_t>(c);
    } else if (out.Kind == CharKind::Utf16Le) {
        p[0] = static_cast<uint8_t>(c);
        p[1] = 0;
    } else {
        StoreUnit(p, out.Kind, c);
    }
    out.Pos += out.Unit;
    if (out.Pos >= out.Limit) out.Full = true;
}

inline void PutCode(Output &out, uint32_t code) {
    if (out.Full) return;
    // The common cases first: a UTF-16 unit, or ASCII into a byte set.
    if ((out.Kind == CharKind::Utf16Le && code < 0x10000) || (out.Unit == 1 && code < 0x80)) {
        if (out.Pos + out.Unit > out.Limit) {
            out.Full = true;
            return;
        }
        uint8_t *p = out.Buffer + out.Pos;
        p[0] = static_cast<uint8_t>(code);
        if (out.Unit == 2) p[1] = static_cast<uint8_t>(code >> 8);
        out.Pos += out.Unit;
        if (out.Pos >= out.Limit) out.Full = true;
        return;
    }
    const int n = CharByteCount(code, out.Kind);
    if (n == 0) return;
    if (out.Pos + n > out.Limit) {
        out.Full = true;
        return;
    }
    WriteChar(code, out.Kind, out.Buffer + out.Pos);
    out.Pos += n;
    if (out.Pos >= out.Limit) out.Full = true;
}

// Units copied as they are (one character of the output's own set); false when they do not fit.
inline bool PutUnits(Output &out, const uint8_t *units, ptrdiff_t bytes) {
    if (out.Full) return false;
    if (out.Pos + bytes > out.Limit) {
        out.Full = true;
        return false;
    }
    memcpy(out.Buffer + out.Pos, units, size_t(bytes));
    out.Pos += bytes;
    if (out.Pos >= out.Limit) out.Full = true;
    return true;
}

// How many of count ASCII characters fit; the output is full when not all of them do, or when
// they fill it.
inline ptrdiff_t AsciiRoom(Output &out, int64_t count) {
    if (out.Full || count <= 0) return 0;
    const ptrdiff_t bytes = out.Limit - out.Pos;
    if (count * out.Unit < bytes) return static_cast<ptrdiff_t>(count);   // count is below 2^32
    out.Full = true;
    return bytes / out.Unit;
}

// ASCII characters (text, or count copies of c when text is null), each a single unit.
void PutAsciiRun(Output &out, const char *text, char c, ptrdiff_t n) {
    uint8_t *p = out.Buffer + out.Pos;
    out.Pos += n * out.Unit;
    if (out.Unit == 1) {
        if (text != nullptr) CopyShort(p, reinterpret_cast<const uint8_t *>(text), size_t(n));
        else FillShort(p, static_cast<uint8_t>(c), size_t(n));
    } else if (out.Kind == CharKind::Utf16Le) {
        if (text != nullptr) {
            for (ptrdiff_t i = 0; i < n; i++) StoreUtf16Le(p + 2 * i, static_cast<uint8_t>(text[i]));
        } else {
            for (ptrdiff_t i = 0; i < n; i++) StoreUtf16Le(p + 2 * i, static_cast<uint8_t>(c));
        }
    } else {
        for (ptrdiff_t i = 0; i < n; i++, p += out.Unit) StoreUnit(p, out.Kind, static_cast<uint8_t>(text != nullptr ? text[i] : c));
    }
}

void PutRepeat(Output &out, char c, int64_t count) {
    const ptrdiff_t n = AsciiRoom(out, count);
    if (n > 0) PutAsciiRun(out, nullptr, c, n);
}

void PutText(Output &out, const char *text, ptrdiff_t length) {
    const ptrdiff_t n = AsciiRoom(out, length);
    if (n > 0) PutAsciiRun(out, text, 0, n);
}

// ---- Conversion directives --------------------------------------------------------------

enum class ArgSize : uint8_t { Int, Short, LongLong, Pointer };

struct Directive {
    bool Minus, Plus, Space, Alternate, Zero;
    int Width;      // -1: none
    int Precision;  // -1: none
    ArgSize Size;
    uint32_t Conversion;
};

struct Args {
    va_list List;
};

bool IsConversion(uint32_t c) {
    switch (c) {
    case 'c': case 'C': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'e': case 'E':
    case 'f': case 'g': case 'G': case 'a': case 'A': case 'p': case 's': case 'S': case 'n':
        return true;
    default:
        return false;
    }
}

int AddDigit(int value, uint32_t digit) {
    const int d = static_cast<int>(digit - '0');
    return value > (0x7FFFFFFF - d) / 10 ? 0x7FFFFFFF : value * 10 + d;
}

// Reads the directive after '%' at codes[at]; returns the index of the conversion character,
// or the negative of (index + 1) of the character that makes it invalid. Every character of a
// directive is ASCII, so the directive is read the same from codes and from units.
template <typename Codes>
ptrdiff_t ParseDirective(const Codes &codes, ptrdiff_t at, Args &args, Directive &dir) {
    enum { Flags, Width, WidthStar, Dot, PrecisionDigits, PrecisionStar, Length } state = Flags;
    dir = Directive{false, false, false, false, false, -1, -1, ArgSize::Int, 0};
    for (ptrdiff_t i = at;; i++) {
        const uint32_t c = codes[i];
        if (c < 32 || c > 120) return -(i + 1);
        if (IsConversion(c)) {
            dir.Conversion = c;
            return i;
        }
        switch (c) {
        case ' ': case '#': case '+': case '-':
            if (state != Flags) return -(i + 1);
            if (c == ' ') dir.Space = true;
            else if (c == '#') dir.Alternate = true;
            else if (c == '+') dir.Plus = true;
            else dir.Minus = true;
            break;
        case '*': {
            if (state != Flags && state != Dot) return -(i + 1);
            const int value = va_arg(args.List, int);
            if (state == Flags) {
                // A negative width from the argument list means left alignment.
                if (value < 0) dir.Minus = true;
                dir.Width = value < 0 ? (value == -0x7FFFFFFF - 1 ? 0x7FFFFFFF : -value) : value;
                state = WidthStar;
            } else {
                dir.Precision = value < 0 ? -1 : value;
                state = PrecisionStar;
            }
            break;
        }
        case '.':
            if (state != Flags && state != Width && state != WidthStar) return -(i + 1);
            dir.Precision = 0;
            state = Dot;
            break;
        case 'h':
            dir.Size = ArgSize::Short;
            state = Length;
            break;
        case 'l':
            dir.Size = state == Length && codes[i - 1] == 'l' ? ArgSize::LongLong : ArgSize::Int;
            state = Length;
            break;
        case 'w':
            dir.Size = ArgSize::Int;
            state = Length;
            break;
        case 'I':
            // I32 and I64 name their size; a bare I is the size of a pointer.
            if (codes[i + 1] == '3' && codes[i + 2] == '2') {
                dir.Size = ArgSize::Int;
                i += 2;
            } else if (codes[i + 1] == '6' && codes[i + 2] == '4') {
                dir.Size = ArgSize::LongLong;
                i += 2;
            } else {
                dir.Size = ArgSize::Pointer;
            }
            state = Length;
            break;
        default:
            if (c == '0' && state == Flags) {
                dir.Zero = true;
            } else if (c >= '0' && c <= '9') {
                if (state == Flags || state == Width) {
                    dir.Width = AddDigit(dir.Width < 0 ? 0 : dir.Width, c);
                    state = Width;
                } else if (state == Dot || state == PrecisionDigits) {
                    dir.Precision = AddDigit(dir.Precision, c);
                    state = PrecisionDigits;
                } else {
                    return -(i + 1);
                }
            } else {
                return -(i + 1);
            }
            break;
        }
    }
}

// ---- Integers ---------------------------------------------------------------------------------

void FormatInteger(Output &out, const Directive &dir, uint64_t magnitude, bool negative) {
    static const char DigitTable[] = "0123456789abcdef0123456789ABCDEF";
    const uint32_t conv = dir.Conversion;
    const bool isSigned = conv == 'd' || conv == 'i';
    const bool pointer = conv == 'p';
    const unsigned base = conv == 'o' ? 8 : ((conv == 'x' || conv == 'X' || pointer) ? 16 : 10);
    const char *table = DigitTable + ((conv == 'X' || pointer) ? 16 : 0);
    const int precision = pointer ? 8 : (dir.Precision < 0 ? 1 : dir.Precision);

    // Digits from the right end of the array; constant divisors and shifts keep this cheap.
    char digits[24];
    char *end = digits + sizeof(digits), *first = end;
    if (magnitude == 0) {
        if (precision == 0) *--first = '0';
    } else if (base == 16) {
        for (; magnitude != 0; magnitude >>= 4) *--first = table[magnitude & 15];
    } else if (base == 8) {
        for (; magnitude != 0; magnitude >>= 3) *--first = table[magnitude & 7];
    } else {
        // Two digits a step: half as many dependent divisions.
        static const char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
        for (; magnitude > 0xFFFFFFFFu; magnitude /= 100) {
            first -= 2;
            memcpy(first, Pairs + 2 * (magnitude % 100), 2);
        }
        uint32_t small = static_cast<uint32_t>(magnitude);
        for (; small >= 100; small /= 100) {
            first -= 2;
            memcpy(first, Pairs + 2 * (small % 100), 2);
        }
        if (small >= 10) {
            first -= 2;
            memcpy(first, Pairs + 2 * small, 2);
        } else if (small != 0) {
            *--first = static_cast<char>('0' + small);
        }
    }
    const int count = static_cast<int>(end - first);
    const int64_t zeros = precision > count ? precision - count : 0;

    const char *prefix = "";
    ptrdiff_t prefixLength = 0;
    if (dir.Alternate && !isSigned) {
        if (base == 8) prefix = "0", prefixLength = 1;
        else if (base == 16) prefix = (conv == 'X' || pointer) ? "0X" : "0x", prefixLength = 2;
    }
    char sign = 0;
    if (isSigned) sign = negative ? '-' : (dir.Plus ? '+' : (dir.Space ? ' ' : 0));

    const int64_t used = zeros + (sign != 0 ? 1 : 0) + prefixLength + count;
    const int64_t padding = dir.Width > used ? dir.Width - used : 0;
    const bool zeroPad = dir.Zero && !dir.Minus && dir.Precision < 0;

    if (used + padding <= 64) {
        // The usual field is put together here and written at once.
        uint8_t field[64];
        uint8_t *f = field;
        const size_t left = dir.Minus ? 0 : size_t(padding);
        if (!zeroPad) FillShort(f, ' ', left), f += left;
        if (sign != 0) *f++ = static_cast<uint8_t>(sign);
        for (ptrdiff_t k = 0; k < prefixLength; k++) *f++ = static_cast<uint8_t>(prefix[k]);
        if (zeroPad) FillShort(f, '0', left), f += left;
        FillShort(f, '0', size_t(zeros)), f += zeros;
        CopyShort(f, reinterpret_cast<const uint8_t *>(first), size_t(count)), f += count;
        if (dir.Minus) FillShort(f, ' ', size_t(padding)), f += padding;
        PutText(out, reinterpret_cast<const char *>(field), f - field);
        return;
    }
    if (!dir.Minus && !zeroPad) PutRepeat(out, ' ', padding);
    if (sign != 0) PutAscii(out, static_cast<uint8_t>(sign));
    PutText(out, prefix, prefixLength);
    if (zeroPad) PutRepeat(out, '0', padding);
    PutRepeat(out, '0', zeros);
    PutText(out, first, count);
    if (dir.Minus) PutRepeat(out, ' ', padding);
}

void FormatIntegerArg(Output &out, const Directive &dir, Args &args) {
    if (dir.Conversion == 'p') {
        FormatInteger(out, dir, reinterpret_cast<uintptr_t>(va_arg(args.List, void *)), false);
        return;
    }
    if (dir.Conversion == 'd' || dir.Conversion == 'i') {
        int64_t value;
        switch (dir.Size) {
        case ArgSize::Short: value = static_cast<int16_t>(va_arg(args.List, int)); break;
        case ArgSize::LongLong: value = va_arg(args.List, long long); break;
        case ArgSize::Pointer: value = va_arg(args.List, intptr_t); break;
        default: value = va_arg(args.List, int); break;
        }
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        FormatInteger(out, dir, magnitude, value < 0);
        return;
    }
    uint64_t value;
    switch (dir.Size) {
    case ArgSize::Short: value = static_cast<uint16_t>(va_arg(args.List, unsigned)); break;
    case ArgSize::LongLong: value = va_arg(args.List, unsigned long long); break;
    case ArgSize::Pointer: value = va_arg(args.List, uintptr_t); break;
    default: value = va_arg(args.List, unsigned); break;
    }
    FormatInteger(out, dir, value, false);
}

// ---- Floating point ---------------------------------------------------------------------------

void FormatFloatArg(Output &out, const Directive &dir, Args &args) {
    const double value = va_arg(args.List, double);
    FloatText text;
    FormatDouble(value, static_cast<char>(dir.Conversion), dir.Precision, dir.Alternate, dir.Plus, dir.Space,
                 &text);
    const ptrdiff_t prefixLength = static_cast<ptrdiff_t>(strlen(text.Prefix));
    const int64_t total = (text.Sign != 0 ? 1 : 0) + prefixLength + text.BodyLength + text.Zeros + text.SuffixLength;
    const int64_t padding = dir.Width > total ? dir.Width - total : 0;
    const bool zeroPad = dir.Zero && !dir.Minus;
    if (!dir.Minus && !zeroPad) PutRepeat(out, ' ', padding);
    if (text.Sign != 0) PutAscii(out, static_cast<uint8_t>(text.Sign));
    PutText(out, text.Prefix, prefixLength);
    if (zeroPad) PutRepeat(out, '0', padding);
    PutText(out, text.Body, text.BodyLength);
    PutRepeat(out, '0', text.Zeros);
    PutText(out, text.Suffix, text.SuffixLength);
    if (dir.Minus) PutRepeat(out, ' ', padding);
}

// ---- Characters and strings -------------------------------------------------------------------

struct Sets {
    int Wide;  // non-zero: a wide format
    int Output, Narrow, WideSet;
};

// c and s take the format's own kind of argument, C and S the other kind.
int ArgumentSet(const Sets &sets, bool upper) {
    const bool wideArgument = (sets.Wide != 0) != upper;
    return wideArgument ? sets.WideSet : sets.Narrow;
}

void FormatCharArg(Output &out, const Directive &dir, Args &args, const Sets &sets) {
    const int argSet = ArgumentSet(sets, dir.Conversion == 'C');
    uint32_t code = static_cast<uint32_t>(va_arg(args.List, int));
    const int unit = GetCharCodeUnitSize(argSet);
    if (unit == 1) code &= 0xFF;
    else if (unit == 2) code &= 0xFFFF;
    else if (unit < 0) code = 0;
    if (code != 0 && argSet != sets.Output) code = ConvertCharCode(code, argSet, sets.Output);
    // A character without a mapping in the output set is left out.
    const ptrdiff_t units = code != 0 ? CharByteCount(code, out.Kind) / out.Unit : 0;
    const ptrdiff_t padding = dir.Width > units ? dir.Width - units : 0;
    if (!dir.Minus) PutRepeat(out, dir.Zero ? '0' : ' ', padding);
    if (units > 0) PutCode(out, code);
    if (dir.Minus) PutRepeat(out, ' ', padding);
}

// Walks the characters of a string argument in another set as output-set codes, up to maxUnits
// output units (whole characters only). emit(code) returns false to stop. Returns the units walked.
template <typename Emit>
ptrdiff_t WalkString(const uint8_t *s, int argSet, const Output &out, int outputSet, ptrdiff_t maxUnits,
                     Emit emit) {
    const CharKind argKind = KindOf(argSet);
    ptrdiff_t units = 0;
    for (;;) {
        int length;
        uint32_t code = ReadChar(s, argKind, NoLimit, &length);
        if (code == 0) break;
        s += length;
        code = ConvertCharCode(code, argSet, outputSet);
        if (code == 0) continue;
        const int bytes = CharByteCount(code, out.Kind);
        if (bytes == 0) continue;
        const ptrdiff_t n = bytes / out.Unit;
        if (units + n > maxUnits) break;
        if (!emit(code)) break;
        units += n;
    }
    return units;
}

// A string in the output's own set is copied unit for unit, malformed or not: only a conversion
// between sets reads characters. Characters (CharUnits: a unit that starts no well-formed one
// counts alone) are taken whole up to maxUnits units; with out given they are written too, each
// whole or not at all. Returns the units taken.
ptrdiff_t CopyOwnSetUnits(const uint8_t *s, CharKind kind, ptrdiff_t maxUnits, Output *out) {
    const int unit = UnitSizeOf(kind);
    ptrdiff_t units = 0;
    for (;;) {
        const uint8_t *at = s + units * unit;
        const int n = CharUnits(at, kind);
        if (n <= 0 || units + n > maxUnits) break;
        if (out != nullptr && !PutUnits(*out, at, ptrdiff_t(n) * unit)) break;
        units += n;
    }
    return units;
}

// Units before the terminator unit.
ptrdiff_t UnitCount(const uint8_t *s, int unit) {
    if (unit == 1) return static_cast<ptrdiff_t>(strlen(reinterpret_cast<const char *>(s)));
    ptrdiff_t n = 0;
    if (unit == 2) {
        while (LoadUtf16Le(s + 2 * n) != 0) n++;
    } else {
        while ((s[4 * n] | s[4 * n + 1] | s[4 * n + 2] | s[4 * n + 3]) != 0) n++;
    }
    return n;
}

void FormatStringArg(Output &out, const Directive &dir, Args &args, const Sets &sets) {
    const uint8_t *s = static_cast<const uint8_t *>(va_arg(args.List, const void *));
    const int argSet = ArgumentSet(sets, dir.Conversion == 'S');
    if (s == nullptr || KindOf(argSet) == CharKind::None) return;
    const bool ownSet = argSet == sets.Output;
    const ptrdiff_t maxUnits = dir.Precision < 0 ? NoLimit : dir.Precision;
    ptrdiff_t padding = 0;
    if (dir.Width > 0 && !dir.Minus) {
        const ptrdiff_t length = ownSet ? CopyOwnSetUnits(s, out.Kind, maxUnits, nullptr)
                                        : WalkString(s, argSet, out, sets.Output, maxUnits, [](uint32_t) { return true; });
        padding = dir.Width > length ? dir.Width - length : 0;
        PutRepeat(out, dir.Zero ? '0' : ' ', padding);
    }
    ptrdiff_t written = 0;
    if (ownSet) {
        // A whole string that fits is every unit before its terminator, copied at once; only
        // a string cut short by the buffer or the precision is taken character by character.
        ptrdiff_t units = -1;
        if (maxUnits == NoLimit && !out.Full) {
            units = UnitCount(s, out.Unit);
            if (units * out.Unit <= out.Limit - out.Pos) {
                CopyShort(out.Buffer + out.Pos, s, size_t(units * out.Unit));
                out.Pos += units * out.Unit;
                if (out.Pos >= out.Limit) out.Full = true;
                written = units;
            } else {
                units = -1;
            }
        }
        if (units < 0) written = CopyOwnSetUnits(s, out.Kind, maxUnits, &out);
    } else {
        written = WalkString(s, argSet, out, sets.Output, maxUnits, [&out](uint32_t code) {
            PutCode(out, code);
            return !out.Full;
        });
    }
    if (dir.Minus && dir.Width > written) PutRepeat(out, ' ', dir.Width - written);
}

// ---- The format's character codes ---------------------------------------------------------------

constexpr int LocalCodeBytes = 4096;
constexpr ptrdiff_t LocalCodes = (LocalCodeBytes - 64) / 4;  // the array and 64 bytes fit on the stack

// Fills codes (at most capacity entries, terminator included) from the format; returns the
// number of characters, or -1 when the array was too small.
ptrdiff_t DecodeFormat(const uint8_t *format, CharKind kind, uint32_t *codes, ptrdiff_t capacity) {
    ptrdiff_t n = 0;
    if (kind == CharKind::Utf16Le) {
        // Units outside the surrogate range are their own codes.
        for (; n < capacity; n++) {
            const uint32_t u = format[0] | (format[1] << 8);
            if (u >= 0xD800 && u <= 0xDFFF) break;
            codes[n] = u;
            if (u == 0) return n;
            format += 2;
        }
    }
    for (;;) {
        int length;
        const uint32_t code = ReadChar(format, kind, NoLimit, &length);
        if (n >= capacity) return -1;
        codes[n] = code;
        if (code == 0) return n;
        n++;
        format += length;
    }
}

// Plain text that goes into UTF-16 output unit for unit (no directive, no end, no surrogate).
inline bool IsPlainUtf16(uint32_t c) { return c != '%' && c != 0 && (c & 0xFFFFF800u) != 0xD800; }

// Three ways to see the format. Indexing gives what the loop and the directives look at: a
// character code, or a unit that is an ASCII character exactly when its character is ASCII. Char
// gives the character at an index and the indices it takes; false when the loop must run again
// over decoded codes.

// The decoded codes, one index per character.
struct FormatCodes {
    const uint32_t *Codes;
    uint32_t operator[](ptrdiff_t i) const { return Codes[i]; }
    bool Char(ptrdiff_t i, uint32_t *code, ptrdiff_t *length) const {
        *code = Codes[i];
        *length = 1;
        return true;
    }
};

template <typename Codes> constexpr bool InPlace() { return !std::is_same<Codes, FormatCodes>::value; }

// A UTF-16LE format read in place, one index per unit: a surrogate pair is one character of two
// units, any other surrogate a character of its own, as decoding makes them.
struct FormatUtf16 {
    const uint8_t *Units;
    uint32_t operator[](ptrdiff_t i) const { return LoadUtf16Le(Units + 2 * i); }
    bool Char(ptrdiff_t i, uint32_t *code, ptrdiff_t *length) const {
        int bytes;
        *code = ReadChar(Units + 2 * i, CharKind::Utf16Le, NoLimit, &bytes);
        *length = bytes / 2;
        return true;
    }
    // The end of the plain text from i that fits in room bytes: units that are characters of
    // their own, written as they are.
    ptrdiff_t Run(ptrdiff_t i, ptrdiff_t room) const {
        const ptrdiff_t last = i + room / 2;
        while (i < last && IsPlainUtf16((*this)[i])) i++;
        return i;
    }
    const uint8_t *UnitsAt(ptrdiff_t i) const { return Units + 2 * i; }
};

// A format in a byte set read in place, one index per byte; a character that does not decode
// ends the format there, as decoding ends it. A UTF-8 sequence that decodes to an ASCII code
// would be read differently from its bytes: such a format goes the decoded way.
struct FormatBytes {
    const uint8_t *Bytes;
    CharKind Kind;
    uint32_t operator[](ptrdiff_t i) const { return Bytes[i]; }
    bool Char(ptrdiff_t i, uint32_t *code, ptrdiff_t *length) const {
        int bytes;
        *code = ReadChar(Bytes + i, Kind, NoLimit, &bytes);
        *length = bytes;
        return !(bytes > 1 && *code < 0x80 && *code != 0);
    }
    // The end of the plain text from i that fits in room bytes: characters that decoding and
    // writing again give back byte for byte.
    ptrdiff_t Run(ptrdiff_t i, ptrdiff_t room) const {
        const ptrdiff_t last = i + room;
        for (;;) {
            const uint8_t b = Bytes[i];
            ptrdiff_t n = 1;
            if (b < 0x80) {
                if (b == '%' || b == 0) break;
            } else {
                n = SameBytesLength(Bytes + i);
                if (n == 0) break;
            }
            if (i + n > last) break;
            i += n;
        }
        return i;
    }
    const uint8_t *UnitsAt(ptrdiff_t i) const { return Bytes + i; }

private:
    // Bytes of the non-ASCII character at p when it is written back as it stands; 0 otherwise.
    ptrdiff_t SameBytesLength(const uint8_t *p) const {
        switch (Kind) {
        case CharKind::ShiftJis:
        case CharKind::DoubleByte: return !IsLeadByte(p[0], Kind) ? 1 : (p[1] != 0 ? 2 : 0);
        case CharKind::Utf8: {
            // Continuation bytes only, and no shorter form: the shortest form is what is written.
            static const uint32_t Least[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
            const int n = Utf8SequenceLength(p[0]);
            if (n < 2) return 0;
            uint32_t code = p[0] & (0x7Fu >> n);
            for (int k = 1; k < n; k++) {
                if ((p[k] & 0xC0) != 0x80) return 0;
                code = (code << 6) | (p[k] & 0x3Fu);
            }
            return code >= Least[n] ? n : 0;
        }
        default: return 1;
        }
    }
};

// The formatting loop over the format's characters; false (and output to be discarded) when the
// format must be seen as decoded codes.
template <typename Codes>
bool FormatLoop(Output &out, const Codes &codes, const Sets &sets, va_list args) {
    Args list;
    va_copy(list.List, args);
    bool complete = true;
    // The character at k; false where the loop ends: the format's end, or decoded codes needed.
    auto charAt = [&](ptrdiff_t k, uint32_t *code, ptrdiff_t *length) {
        if (!codes.Char(k, code, length)) complete = false;
        return complete && *code != 0;
    };
    for (ptrdiff_t i = 0; !out.Full;) {
        uint32_t c = codes[i];
        if (c == 0) break;
        if (c != '%') {
            if constexpr (InPlace<Codes>()) {
                // A run of plain text in the output's own set, copied as it is as far as it fits.
                const ptrdiff_t end = codes.Run(i, out.Limit - out.Pos);
                CopyShort(out.Buffer + out.Pos, codes.UnitsAt(i), size_t(codes.UnitsAt(end) - codes.UnitsAt(i)));
                out.Pos += codes.UnitsAt(end) - codes.UnitsAt(i);
                if (out.Pos >= out.Limit) out.Full = true;
                i = end;
                c = codes[i];
                if (c == '%' || c == 0 || out.Full) continue;
            } else if (out.Kind == CharKind::Utf16Le) {
                // A run of plain text into UTF-16, kept in registers.
                uint8_t *b = out.Buffer;
                ptrdiff_t pos = out.Pos;
                const ptrdiff_t limit = out.Limit;
                while (IsPlainUtf16(c) && pos + 2 <= limit) {
                    b[pos] = static_cast<uint8_t>(c);
                    b[pos + 1] = static_cast<uint8_t>(c >> 8);
                    pos += 2;
                    c = codes[++i];
                }
                out.Pos = pos;
                if (pos >= limit) out.Full = true;
                if (c == '%' || c == 0 || out.Full) continue;
            } else if (out.Unit == 1) {
                // A run of ASCII into a byte set.
                uint8_t *b = out.Buffer;
                ptrdiff_t pos = out.Pos;
                const ptrdiff_t limit = out.Limit;
                while (c != '%' && c != 0 && c < 0x80 && pos < limit) {
                    b[pos++] = static_cast<uint8_t>(c);
                    c = codes[++i];
                }
                out.Pos = pos;
                if (pos >= limit) out.Full = true;
                if (c == '%' || c == 0 || out.Full) continue;
            }
            uint32_t code;
            ptrdiff_t length;
            if (!charAt(i, &code, &length)) break;
            PutCode(out, code);
            i += length;
            continue;
        }
        if (codes[i + 1] == '%') {
            PutAscii(out, '%');
            i += 2;
            continue;
        }
        Directive dir;
        const ptrdiff_t end = ParseDirective(codes, i + 1, list, dir);
        if (end < 0) {
            // The directive so far is dropped; the character that broke it is ordinary text,
            // except Z, which goes with it.
            const ptrdiff_t bad = -end - 1;
            uint32_t code;
            ptrdiff_t length;
            if (!charAt(bad, &code, &length)) break;
            if (code != 'Z') PutCode(out, code);
            i = bad + length;
            continue;
        }
        switch (dir.Conversion) {
        case 'c': case 'C': FormatCharArg(out, dir, list, sets); break;
        case 's': case 'S': FormatStringArg(out, dir, list, sets); break;
        case 'n': break;
        case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A': FormatFloatArg(out, dir, list); break;
        default: FormatIntegerArg(out, dir, list); break;
        }
        i = end + 1;
    }
    va_end(list.List);
    return complete;
}

// The loop over the format decoded first: the stack array (or an allocated one for a long format)
// lives here, apart from the loops over formats read in place. -1 when memory is short.
__attribute__((noinline)) int FormatDecoded(Output &out, const uint8_t *format, int outputSet, const Sets &sets,
                                            va_list args) {
    uint32_t local[LocalCodes];
    uint32_t *codes = local;
    if (DecodeFormat(format, out.Kind, local, LocalCodes) < 0) {
        const int bytes = StringToCodes(format, outputSet, nullptr);
        codes = static_cast<uint32_t *>(AllocMemory(static_cast<size_t>(bytes), FormatterSourcePath, __LINE__));
        if (codes == nullptr) return -1;
        StringToCodes(format, outputSet, codes);
    }
    FormatLoop(out, FormatCodes{codes}, sets, args);
    if (codes != local) FreeMemory(codes);
    return 0;
}

} // namespace

int FormatStringV(int wideFormat, int outputSet, int narrowSet, int wideSet, void *buffer, int sizeInUnits,
                  const void *format, va_list args) {
    const CharKind kind = KindOf(outputSet);
    if (kind == CharKind::None || format == nullptr) return -1;
    if (sizeInUnits <= 0) return 0;
    if (buffer == nullptr) return -1;

    Output out;
    out.Buffer = static_cast<uint8_t *>(buffer);
    out.Kind = kind;
    out.Unit = UnitSizeOf(kind);
    // Sizes near 2^31 units do not fit a 32-bit byte count; no real buffer is that large.
    const int64_t limit = (static_cast<int64_t>(sizeInUnits) - 1) * out.Unit;
    out.Limit = static_cast<ptrdiff_t>(limit < NoLimit / 2 ? limit : NoLimit / 2);
    out.Pos = 0;
    out.Full = out.Limit <= 0;
    const Sets sets = {wideFormat, outputSet, narrowSet, wideSet};

    // UTF-16LE and byte-set formats are read in place; the others are decoded first.
    const uint8_t *text = static_cast<const uint8_t *>(format);
    bool done = false;
    if (kind == CharKind::Utf16Le) {
        done = FormatLoop(out, FormatUtf16{text}, sets, args);
    } else if (out.Unit == 1) {
        done = FormatLoop(out, FormatBytes{text, kind}, sets, args);
    }
    if (!done) {
        out.Pos = 0;
        out.Full = out.Limit <= 0;
        if (FormatDecoded(out, text, outputSet, sets, args) < 0) return -1;
    }

    for (int k = 0; k < out.Unit; k++) out.Buffer[out.Pos + k] = 0;
    return static_cast<int>(out.Pos / out.Unit);
}

int FormatStringUnboundedV(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer,
                           const void *format, va_list args) {
    return FormatStringV(wideFormat, outputSet, narrowSet, wideSet, buffer, 0x7FFFFFFF, format, args);
}

int FormatStringUnbounded(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer,
                          const void *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatStringV(wideFormat, outputSet, narrowSet, wideSet, buffer, 0x7FFFFFFF, format, args);
    va_end(args);
    return n;
}

int FormatStringBoundedV(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer, int sizeInUnits,
                         const void *format, va_list args) {
    return FormatStringV(wideFormat, outputSet, narrowSet, wideSet, buffer, sizeInUnits, format, args);
}

int FormatStringBounded(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer, int sizeInUnits,
                        const void *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatStringBoundedV(outputSet, wideFormat, narrowSet, wideSet, buffer, sizeInUnits, format, args);
    va_end(args);
    return n;
}

void *IntToString(int format, int value, void *buffer) {
    const CharKind kind = KindOf(format);
    if (kind == CharKind::None || buffer == nullptr) return nullptr;
    char digits[12];
    int count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[count++] = '-';
    const int unit = UnitSizeOf(kind);
    uint8_t *p = static_cast<uint8_t *>(buffer);
    for (int i = 0; i < count; i++) StoreUnit(p + i * unit, kind, static_cast<uint8_t>(digits[count - 1 - i]));
    StoreUnit(p + count * unit, kind, 0);
    return buffer;
}

} // namespace Morva
