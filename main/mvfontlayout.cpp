// Text layout that needs no font: UTF-8 decoding and line breaking (see mvfontlayout.h).
#include "mvfontlayout.h"

#include <algorithm>
#include <iterator>

namespace Morva {

// ---- UTF-8 ----------------------------------------------------------------------------------------

uint32_t DecodeUtf8Char(const uint8_t *text, size_t available, int *bytes) {
    *bytes = 1;
    if (available == 0) return ReplacementCharacter;
    const uint32_t lead = text[0];
    if (lead < 0x80) return lead;
    // The length and the range the second byte must lie in (the first byte alone decides them;
    // the range excludes overlong forms, surrogates and codes above U+10FFFF).
    int length;
    uint32_t low = 0x80, high = 0xBF, code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return ReplacementCharacter;   // a continuation byte, C0, C1 or F5..FF
    }
    for (int k = 1; k < length; k++) {
        // Each byte is read only after the one before it continued the sequence: a terminator
        // (which is no continuation byte) ends it before anything beyond it is read.
        if (static_cast<size_t>(k) >= available) return ReplacementCharacter;
        const uint32_t next = text[k];
        if (next < low || next > high) return ReplacementCharacter;
        low = 0x80, high = 0xBF;
        code = code << 6 | (next & 0x3F);
        *bytes = k + 1;
    }
    return code;
}

// ---- Line breaking ----------------------------------------------------------------------------------

namespace {

struct CodeRange {
    uint32_t First, Last;
};
// Ideographs, kana and their punctuation, the CJK compatibility and full-width forms.
const CodeRange WideBreakRanges[] = {
    {0x2E80, 0x2FFF},   {0x3000, 0x303F},   {0x3040, 0x30FF},   {0x31C0, 0x31FF}, {0x3200, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF01, 0xFF9F},
    {0xFFE0, 0xFFE6},   {0x20000, 0x3FFFD},
};
// Sorted: they are searched by halving.
const uint32_t NoBreakBefore[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x2019, 0x201D, 0x2025, 0x2026,
    0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x301F, 0x3041,
    0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x309B, 0x309C, 0x309D,
    0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB,
    0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF60, 0xFF61,
    0xFF63, 0xFF64, 0xFF65, 0xFF70,
};
const uint32_t NoBreakAfter[] = {
    0x0028, 0x005B, 0x007B, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
    0x3016, 0x3018, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B, 0xFF5F, 0xFF62,
};

bool InSorted(const uint32_t *begin, const uint32_t *end, uint32_t code) { return std::binary_search(begin, end, code); }

// A break may come between the codes a and b (neither a space).
bool BreakBetween(uint32_t a, uint32_t b) {
    return (IsTextWideBreakChar(a) || IsTextWideBreakChar(b)) && !IsTextNoBreakBefore(b) && !IsTextNoBreakAfter(a);
}

int WidthOf(const int32_t *advances, const int32_t *kernings, int start, int end) {
    int width = 0;
    for (int k = start; k < end; k++) width += advances[k] + (k + 1 < end ? kernings[k] : 0);
    return width;
}

} // namespace

bool IsTextWideBreakChar(uint32_t code) {
    for (const CodeRange &r : WideBreakRanges)
        if (code >= r.First && code <= r.Last) return true;
    return false;
}

bool IsTextNoBreakBefore(uint32_t code) { return InSorted(std::begin(NoBreakBefore), std::end(NoBreakBefore), code); }

bool IsTextNoBreakAfter(uint32_t code) { return InSorted(std::begin(NoBreakAfter), std::end(NoBreakAfter), code); }

int BreakTextLines(const uint32_t *codes, const int32_t *advances, const int32_t *kernings, int count, int wrapWidth,
                   TextLineSpan *lines) {
    int n = 0;
    for (int start = 0;;) {
        int pen = 0;                          // the width of [start, j)
        int breakEnd = -1, breakNext = -1;    // the last break opportunity of the line
        int j = start;
        bool wrapped = false, inked = false;   // inked: a code other than a space is on the line
        while (j < count && codes[j] != 10) {
            if (IsTextSpace(codes[j])) {
                // A run of spaces: a break there drops the whole run (never at the line's start,
                // which would leave an empty line).
                const int run = j;
                for (; j < count && IsTextSpace(codes[j]); j++) pen += (j > start ? kernings[j - 1] : 0) + advances[j];
                if (run > start) breakEnd = run, breakNext = j;
                continue;
            }
            if (j > start && !IsTextSpace(codes[j - 1]) && BreakBetween(codes[j - 1], codes[j])) breakEnd = breakNext = j;
            const int width = pen + (j > start ? kernings[j - 1] : 0) + advances[j];
            if (wrapWidth > 0 && width > wrapWidth && inked) {
                if (breakEnd < 0) breakEnd = breakNext = j;   // between any two characters
                wrapped = true;
                break;
            }
            pen = width;
            inked = true;
            j++;
        }
        if (wrapped) {
            lines[n++] = TextLineSpan{start, breakEnd, breakNext, WidthOf(advances, kernings, start, breakEnd)};
            start = breakNext;
            continue;
        }
        // A line feed or the text's end: the spaces before it draw nothing and take no room.
        int end = j;
        while (end > start && IsTextSpace(codes[end - 1])) end--;
        lines[n++] = TextLineSpan{start, end, j < count ? j + 1 : count, WidthOf(advances, kernings, start, end)};
        if (j >= count) return n;
        start = j + 1;
    }
}

} // namespace Morva
