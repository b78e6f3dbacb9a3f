// Text layout that needs no font: UTF-8 decoding and breaking lines to a width. Pure code (no
// platform headers, no allocation), shared by the text drawing and the native checks.
#ifndef MVFONTLAYOUT_H
#define MVFONTLAYOUT_H

#include <stddef.h>
#include <stdint.h>

namespace Morva {

// ---- UTF-8 ----------------------------------------------------------------------------------------
constexpr uint32_t ReplacementCharacter = 0xFFFD;
// Reads one character of UTF-8 from text, of which at most available bytes may be read (SIZE_MAX
// for text that ends with a zero byte: no byte after one that is not a continuation byte is read,
// so the terminator is never passed). Returns its code point and stores the bytes it took (at
// least 1) in *bytes. An ill-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, a code above U+10FFFF, a sequence cut short) gives U+FFFD for each of its maximal
// parts, as Unicode recommends: the bytes that could start a valid sequence are taken together,
// and the byte that broke it starts the next character.
uint32_t DecodeUtf8Char(const uint8_t *text, size_t available, int *bytes);

// ---- Line breaking ----------------------------------------------------------------------------------
// Spaces of the glyph cache: they hang at a break (taking no room) and draw nothing.
inline bool IsTextSpace(uint32_t code) { return code == 0x20 || code == 0x3000; }
// Characters of the scripts written without spaces (Chinese and Japanese ideographs, kana, their
// punctuation and the full-width forms): a line may break before or after each one.
bool IsTextWideBreakChar(uint32_t code);
// Closing brackets, full stops and commas, small kana, the prolonged sound mark and the like start
// no line; opening brackets end none (between characters breaks avoid both while they can).
bool IsTextNoBreakBefore(uint32_t code);
bool IsTextNoBreakAfter(uint32_t code);

// One laid-out line: the codes [Start, End) are drawn from the line's left edge (its spaces at the
// end, before a break, a line feed or the text's end, are left out: they draw nothing); Width is
// their advance with the kerning between them. Next is the first code of the line after it.
struct TextLineSpan {
    int32_t Start, End, Next;
    int32_t Width;
};

// Breaks count codes into lines no wider than wrapWidth (0 or less: at line feeds only). Each code
// advances the pen by advances[i], plus kernings[i] when code i + 1 follows it on the same line.
// A line feed (10) ends a line and starts another (a text ending in one ends with an empty line).
// A line that would grow too wide breaks at its last break opportunity: after a run of spaces
// (the spaces are dropped), or between two characters of which one is a wide break character
// (not before a no-break-before one nor after a no-break-after one); without one, between any two
// characters. A line breaks only once it holds a character other than a space, so one character
// wider than the width stands alone (after the spaces that indent it). Writes at most count + 1
// lines (lines must have that room) and returns their number.
int BreakTextLines(const uint32_t *codes, const int32_t *advances, const int32_t *kernings, int count, int wrapWidth,
                   TextLineSpan *lines);

} // namespace Morva

#endif
