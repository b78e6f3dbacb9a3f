// Character code sets: the library's current sets, reading and writing one character in any set,
// and the string helpers that work by code units of 1, 2 or 4 bytes.
#include "mvchar.h"
#include "mvcharunit.h"
#include "mvlib.h"

namespace Morva {

// Holds the shared record of current character sets and works on zero-terminated text in whatever
// set the caller names by format number. The public functions turn that number into a kind and a
// unit size, reject unknown sets and null pointers, then walk the text through the shared unit and
// character readers. Lengths, limits and found positions count code units, while buffer sizes
// count bytes and are divided by the unit size first. The copying helpers share one loop that cuts
// only between characters, and the conversion tables kept in the same record are filled elsewhere
// on first use.
CharCodeStateRecord CharCodeState;

// The wide set is UTF-16; the OEM code page chooses the narrow set (932 when it is none we know).
int InitializeCharCodeFormats() {
    CharCodeStateRecord &state = CharCodeState;
    // A nonzero number means both formats are already stored. Threads that see 0 together each run
    // the switch and store their own results, so no lock is taken. The plain atomic assignments
    // are sequentially consistent; weaker ordering could show the number before the narrow set.
    if (state.DefaultCharSet != 0) return 0;
    state.WideCharCodeFormat = CharCodeFormat::Utf16Le;
    switch (OsOemCodePage()) {
    case CharCodeFormat::Uhc: state.NarrowCharCodeFormat = CharCodeFormat::Uhc; state.DefaultCharSet = 2; break;
    case CharCodeFormat::Big5: state.NarrowCharCodeFormat = CharCodeFormat::Big5; state.DefaultCharSet = 3; break;
    case CharCodeFormat::Gbk: state.NarrowCharCodeFormat = CharCodeFormat::Gbk; state.DefaultCharSet = 4; break;
    case CharCodeFormat::Windows1252: state.NarrowCharCodeFormat = CharCodeFormat::Windows1252; state.DefaultCharSet = 5; break;
    case CharCodeFormat::Latin9: state.NarrowCharCodeFormat = CharCodeFormat::Latin9; state.DefaultCharSet = 6; break;
    default: state.NarrowCharCodeFormat = CharCodeFormat::ShiftJis; state.DefaultCharSet = 1; break;
    }
    return 0;
}

// Negative for an unknown set; the string helpers test for that before they divide or multiply by
// the unit size.
int GetCharCodeUnitSize(int format) { return UnitSizeOf(KindOf(format)); }

// Judges by the first unit alone, so a lead byte or high surrogate counts as a full pair even if
// its second half is missing. A zero unit in a UTF-16 set still gives 2, so a caller walking text
// has to test for the terminator itself.
int GetCharBytes(const void *bytes, int format) {
    const CharKind kind = KindOf(format);
    if (kind == CharKind::None || bytes == nullptr) return -1;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    switch (kind) {
    case CharKind::ShiftJis: return IsShiftJisLead(p[0]) ? 2 : 1;
    case CharKind::DoubleByte: return p[0] >= 0x80 ? 2 : 1;
    case CharKind::SingleByte: return 1;
    case CharKind::Utf16Le:
    case CharKind::Utf16Be: return IsHighSurrogate(LoadUnit(p, kind)) ? 4 : 2;
    case CharKind::Utf32Le:
    case CharKind::Utf32Be: return 4;
    case CharKind::Utf8: return Utf8SequenceLength(p[0]);
    default: return -1;
    }
}

// The byte length is always stored when asked for, and is 0 for an unknown set or null text.
uint32_t ReadCharCodeBounded(const void *bytes, int format, ptrdiff_t available, int *byteLength, int *unitCounter) {
    int length = 0;
    uint32_t code = 0;
    const CharKind kind = KindOf(format);
    if (kind != CharKind::None && bytes != nullptr)
        code = ReadChar(static_cast<const uint8_t *>(bytes), kind, available < 0 ? PTRDIFF_MAX : available, &length);
    if (byteLength != nullptr) *byteLength = length;
    // Adds to the caller's counter instead of setting it, so one counter can run over a whole
    // string. A surrogate pair has length 4 and unit size 2 and adds 2. The terminator adds
    // nothing.
    if (unitCounter != nullptr && length > 0 && code != 0) *unitCounter += length / UnitSizeOf(kind);
    return code;
}

uint32_t ReadCharCode(const void *bytes, int format, int *byteLength, int *unitCounter) {
    return ReadCharCodeBounded(bytes, format, -1, byteLength, unitCounter);
}

int WriteCharCode(uint32_t code, int format, void *dest) {
    return WriteChar(code, KindOf(format), static_cast<uint8_t *>(dest));
}

int WriteCharCodeBounded(uint32_t code, int format, void *dest, int spaceBytes) {
    const CharKind kind = KindOf(format);
    // With a null destination WriteChar only reports the size, so a character that does not fit is
    // refused before any byte of it is written.
    const int needed = WriteChar(code, kind, nullptr);
    if (needed == 0 || needed > spaceBytes || dest == nullptr) return 0;
    return WriteChar(code, kind, static_cast<uint8_t *>(dest));
}

// Returns the size in bytes of the code array including its closing 0: two characters give 4 * (2
// + 1) = 12, null text gives 4. Calling with null codes first measures the array, which the second
// call fills without any bound of its own.
int StringToCodes(const void *string, int format, uint32_t *codes) {
    const CharKind kind = KindOf(format);
    if (kind == CharKind::None) return -1;
    int count = 0;
    if (string != nullptr) {
        const uint8_t *p = static_cast<const uint8_t *>(string);
        for (;;) {
            int length;
            const uint32_t code = ReadChar(p, kind, PTRDIFF_MAX, &length);
            // Code 0 stands for the terminator and also for an unreadable sequence, so the result
            // ends at whichever comes first.
            if (code == 0) break;
            if (codes != nullptr) codes[count] = code;
            count++;
            p += length;
        }
    }
    if (codes != nullptr) codes[count] = 0;
    return 4 * (count + 1);
}

// ---- String helpers ---------------------------------------------------------------------------

namespace {

// Units before the terminator, looking at no more than limit units.
ptrdiff_t UnitLength(const uint8_t *p, int unit, ptrdiff_t limit) {
    ptrdiff_t n = 0;
    switch (unit) {
    case 1:
        while (n < limit && p[n] != 0) n++;
        break;
    case 2:
        while (n < limit && (p[2 * n] | p[2 * n + 1]) != 0) n++;
        break;
    default:
        while (n < limit && (p[4 * n] | p[4 * n + 1] | p[4 * n + 2] | p[4 * n + 3]) != 0) n++;
        break;
    }
    return n;
}

// Copies whole characters of source into dest while they fit into maxUnits units; the copy
// stops at the terminator. Returns the units copied (no terminator written).
ptrdiff_t CopyWholeChars(uint8_t *dest, const uint8_t *source, CharKind kind, ptrdiff_t maxUnits) {
    const int unit = UnitSizeOf(kind);
    ptrdiff_t done = 0;
    for (;;) {
        const int units = CharUnits(source + done * unit, kind);
        // With maxUnits 3 and two double-byte characters, the first brings done to 2 and the
        // second would need 4, so 2 is returned and no half character is left behind.
        if (units == 0 || done + units > maxUnits) break;
        memcpy(dest + done * unit, source + done * unit, static_cast<size_t>(units) * unit);
        done += units;
    }
    return done;
}

// Does nothing when the range is empty or reversed; a negative difference would otherwise become a
// huge size.
void ZeroUnits(uint8_t *dest, int unit, ptrdiff_t from, ptrdiff_t to) {
    if (to > from) memset(dest + from * unit, 0, static_cast<size_t>(to - from) * unit);
}

// Compares rather than subtracts, because an unsigned difference would wrap.
int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

int StringLength(const void *string, int format) {
    const int unit = GetCharCodeUnitSize(format);
    if (unit < 0 || string == nullptr) return -1;
    const ptrdiff_t n = UnitLength(static_cast<const uint8_t *>(string), unit, PTRDIFF_MAX);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

int CopyString(void *dest, const void *source, int format) {
    const int unit = GetCharCodeUnitSize(format);
    if (unit < 0 || dest == nullptr || source == nullptr) return -1;
    const ptrdiff_t n = UnitLength(static_cast<const uint8_t *>(source), unit, PTRDIFF_MAX);
    // The n + 1 takes the terminator along. memmove lets source and destination overlap, which
    // AppendString needs when a string is appended to itself.
    memmove(dest, source, static_cast<size_t>(n + 1) * unit);
    return 0;
}

// A source that is too long is cut at a character boundary and still returns 0, so the result does
// not tell of the cut.
int CopyStringBounded(void *dest, int destBytes, const void *source, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || dest == nullptr || source == nullptr) return -1;
    // Rounds down to whole units: 7 bytes of UTF-16 give 3 units, two for text and one for the
    // terminator.
    const ptrdiff_t capacity = destBytes / unit;
    if (capacity < 1) return -1;
    uint8_t *d = static_cast<uint8_t *>(dest);
    const ptrdiff_t n = CopyWholeChars(d, static_cast<const uint8_t *>(source), kind, capacity - 1);
    ZeroUnits(d, unit, n, n + 1);
    return 0;
}

// Fills exactly the given number of units, padding with zeros after a short source or a character
// that did not fit. If the text takes up all of them, no terminator follows.
int CopyChars(void *dest, const void *source, int units, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || dest == nullptr || source == nullptr || units < 0) return -1;
    uint8_t *d = static_cast<uint8_t *>(dest);
    const ptrdiff_t n = CopyWholeChars(d, static_cast<const uint8_t *>(source), kind, units);
    ZeroUnits(d, unit, n, units);
    return 0;
}

int CopyCharsBounded(void *dest, int destBytes, const void *source, int units, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || dest == nullptr || source == nullptr || units < 0) return -1;
    const ptrdiff_t capacity = destBytes / unit;
    if (capacity < 1) return -1;
    uint8_t *d = static_cast<uint8_t *>(dest);
    // A count reaching the end of the buffer keeps the last unit for the terminator.
    const ptrdiff_t span = units < capacity ? units : capacity;
    const ptrdiff_t n =
        CopyWholeChars(d, static_cast<const uint8_t *>(source), kind, units < capacity ? units : capacity - 1);
    // With room for 4 units, a count of 6 copies at most 3 and zeroes the rest up to 4. A count of
    // 3 can be filled entirely by text, and the fourth unit is then left untouched.
    ZeroUnits(d, unit, n, span);
    return 0;
}

int AppendString(void *dest, const void *source, int format) {
    const int unit = GetCharCodeUnitSize(format);
    if (unit < 0 || dest == nullptr || source == nullptr) return -1;
    uint8_t *d = static_cast<uint8_t *>(dest);
    // The end of dest is found before anything moves; the caller must provide room for both texts
    // and one terminator.
    return CopyString(d + UnitLength(d, unit, PTRDIFF_MAX) * unit, source, format);
}

int AppendStringBounded(void *dest, int destBytes, const void *source, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || dest == nullptr || source == nullptr) return -1;
    const ptrdiff_t capacity = destBytes / unit;
    uint8_t *d = static_cast<uint8_t *>(dest);
    // The search stops at the capacity, so an unterminated buffer gives used equal to capacity and
    // is left unchanged by the next test.
    const ptrdiff_t used = UnitLength(d, unit, capacity);
    if (used >= capacity - 1) return 0;  // full already (or not terminated inside the buffer)
    const ptrdiff_t n =
        CopyWholeChars(d + used * unit, static_cast<const uint8_t *>(source), kind, capacity - 1 - used);
    ZeroUnits(d, unit, used + n, used + n + 1);
    return 0;
}

// Orders by unit value, not by character, so UTF-16 surrogate pairs sort before U+E000 to U+FFFF.
// The -1 for null or an unknown set is the same value as "less".
int CompareString(const void *a, const void *b, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || a == nullptr || b == nullptr) return -1;
    const uint8_t *p = static_cast<const uint8_t *>(a);
    const uint8_t *q = static_cast<const uint8_t *>(b);
    for (;; p += unit, q += unit) {
        const uint32_t x = LoadUnit(p, kind), y = LoadUnit(q, kind);
        // Equal zero units end the loop with 0. If one text is shorter, its zero meets a nonzero
        // unit and it sorts first.
        if (x != y || x == 0) return Sign(x, y);
    }
}

int CompareWithNarrow(const void *string, int format, const char *narrow) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || string == nullptr || narrow == nullptr) return -1;
    const uint8_t *p = static_cast<const uint8_t *>(string);
    const uint8_t *q = reinterpret_cast<const uint8_t *>(narrow);
    for (;; p += unit, q++) {
        // Each narrow byte is compared as a number with a whole unit, without conversion, so this
        // suits ASCII text such as keywords.
        const uint32_t x = LoadUnit(p, kind), y = *q;
        if (x != y || x == 0) return Sign(x, y);
    }
}

int FindSubString(const void *string, const void *sub, int format) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || string == nullptr || sub == nullptr) return -1;
    const uint8_t *s = static_cast<const uint8_t *>(string);
    const uint8_t *t = static_cast<const uint8_t *>(sub);
    const ptrdiff_t subUnits = UnitLength(t, unit, PTRDIFF_MAX);
    // Matches start on character boundaries only, so a trail byte never matches.
    for (ptrdiff_t at = 0;;) {
        // An empty sub matches at once and gives 0. The units of sub counted here are all nonzero,
        // so the terminator of string breaks the comparison before it can run past the end.
        ptrdiff_t i = 0;
        while (i < subUnits && LoadUnit(s + (at + i) * unit, kind) == LoadUnit(t + i * unit, kind)) i++;
        if (i == subUnits) return at > 0x7FFFFFFF ? -1 : static_cast<int>(at);
        const int units = CharUnits(s + at * unit, kind);
        if (units == 0) return -1;
        // Searching Shift-JIS bytes 83 5C for 5C fails at 0, then steps by 2 over the trail byte.
        at += units;
    }
}

int FindCharCode(const void *string, int format, uint32_t code) {
    const CharKind kind = KindOf(format);
    const int unit = UnitSizeOf(kind);
    if (unit < 0 || string == nullptr) return -1;
    const uint8_t *p = static_cast<const uint8_t *>(string);
    for (ptrdiff_t at = 0;;) {
        int length;
        const uint32_t c = ReadChar(p + at, kind, PTRDIFF_MAX, &length);
        // The offset runs in bytes and is returned in units: byte 6 of UTF-16 text is unit 3.
        // Testing for a match before the end lets a search for code 0 find the terminator.
        if (c == code) return at / unit > 0x7FFFFFFF ? -1 : static_cast<int>(at / unit);
        if (c == 0) return -1;
        at += length;
    }
}

int UpperCaseAscii(void *string, int format) {
    const CharKind kind = KindOf(format);
    if (kind == CharKind::None || string == nullptr) return -1;
    uint8_t *p = static_cast<uint8_t *>(string);
    for (;;) {
        int length;
        const uint32_t c = ReadChar(p, kind, PTRDIFF_MAX, &length);
        if (c == 0) return 0;
        // Reading whole characters keeps a double-byte trail byte in the range a to z from being
        // changed. The upper-case letter takes as many bytes as the lower-case one, so writing in
        // place shifts nothing and length stays right.
        if (c >= 'a' && c <= 'z') WriteChar(c - ('a' - 'A'), kind, p);
        p += length;
    }
}

} // namespace Morva
