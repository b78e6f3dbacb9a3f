// Text layout without a font, natively with the sanitizers: UTF-8 decoding (every code point, and
// ill-formed input replaced part by part without reading past its end) and line breaking against
// layouts written out by hand.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mvfontlayout.h"

using namespace Morva;

namespace {

// Decodes exactly the bytes of s from a heap block of their size (a read past it is a fault).
std::vector<uint32_t> DecodeBounded(const std::string &s) {
    std::vector<uint8_t> block(s.begin(), s.end());
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < block.size();) {
        int bytes = 0;
        codes.push_back(DecodeUtf8Char(block.data() + i, block.size() - i, &bytes));
        EXPECT_GE(bytes, 1);
        i += static_cast<size_t>(bytes);
    }
    return codes;
}

// The same from a block ending in its terminator, read with no bound.
std::vector<uint32_t> DecodeTerminated(const std::string &s) {
    std::vector<uint8_t> block(s.begin(), s.end());
    block.push_back(0);
    std::vector<uint32_t> codes;
    for (size_t i = 0; block[i] != 0;) {
        int bytes = 0;
        codes.push_back(DecodeUtf8Char(block.data() + i, SIZE_MAX, &bytes));
        i += static_cast<size_t>(bytes);
    }
    return codes;
}

std::string Encode(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18), s += char(0x80 | (c >> 12 & 0x3F)), s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

constexpr uint32_t R = ReplacementCharacter;

} // namespace

TEST(Utf8, EveryCodePointReadsBackFromItsEncoding) {
    for (uint32_t c = 0; c <= 0x10FFFF; c++) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const std::string s = Encode(c);
        int bytes = 0;
        const uint32_t read = DecodeUtf8Char(reinterpret_cast<const uint8_t *>(s.data()), s.size(), &bytes);
        if (read != c || bytes != static_cast<int>(s.size())) {
            ADD_FAILURE() << std::hex << "U+" << c << " read as U+" << read << " taking " << bytes << " bytes";
            return;
        }
    }
}

TEST(Utf8, IllFormedBytesBecomeOneReplacementForEachMaximalPart) {
    struct Case {
        const char *Bytes;
        std::vector<uint32_t> Codes;
    };
    const Case cases[] = {
        {"\x80", {R}},                                   // a stray continuation byte
        {"\xBF\x80" "A", {R, R, 'A'}},
        {"\xC0\xAF", {R, R}},                            // overlong '/': C0 and C1 begin nothing
        {"\xC1\xBF", {R, R}},
        {"\xE0\x80\xAF", {R, R, R}},                     // overlong: E0 needs A0..BF next
        {"\xE0\xA0", {R}},                               // cut short: one part, one replacement
        {"\xED\xA0\x80", {R, R, R}},                     // a surrogate: ED needs 80..9F next
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}},              // overlong four-byte form
        {"\xF4\x90\x80\x80", {R, R, R, R}},              // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xF5\x80", {R, R}},
        {"\xFE\xFF", {R, R}},
        {"\xE3\x81" "A", {R, 'A'}},                      // the byte that broke the sequence starts the next
        {"\xF0\x9F\x98" "\xE3\x81\x82", {R, 0x3042}},
        // Unicode's own example of maximal subparts.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
        EXPECT_EQ(DecodeBounded(c.Bytes), c.Codes);
        EXPECT_EQ(DecodeTerminated(c.Bytes), c.Codes);
    }
}

TEST(Utf8, ASequenceCutByTheBoundOrTheTerminatorReadsNothingBeyond) {
    // Each lead byte alone at the end of its block: bounded, and followed by the terminator only.
    for (const char *lead : {"\xC3", "\xE3", "\xE3\x81", "\xF0\x9F", "\xF0\x9F\x98"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(lead)));
        EXPECT_EQ(DecodeBounded(lead), std::vector<uint32_t>{R});
        EXPECT_EQ(DecodeTerminated(lead), std::vector<uint32_t>{R});
    }
    int bytes = 0;
    const uint8_t lead = 0xE3;
    EXPECT_EQ(DecodeUtf8Char(&lead, 0, &bytes), R);   // nothing available: nothing read
    EXPECT_EQ(bytes, 1);
}

// ---- Line breaking ----------------------------------------------------------------------------------

namespace {

// A text whose characters advance by their kind: ASCII 10, wide characters 20; '|' marks an
// expected line break in the layout written out.
struct Layout {
    std::vector<uint32_t> Codes;
    std::vector<int32_t> Advances, Kernings;
};

Layout LayoutOf(const std::string &text, int kernAV = 0) {
    Layout l;
    l.Codes = DecodeBounded(text);
    for (uint32_t c : l.Codes) l.Advances.push_back(c == 10 ? 0 : c < 0x80 ? 10 : 20);
    for (size_t i = 0; i < l.Codes.size(); i++)
        l.Kernings.push_back(i + 1 < l.Codes.size() && l.Codes[i] == 'A' && l.Codes[i + 1] == 'V' ? kernAV : 0);
    return l;
}

// The lines as text, joined by '|', each the codes it draws.
std::string Broken(const std::string &text, int width, std::vector<int> *widths = nullptr, int kernAV = 0) {
    const Layout l = LayoutOf(text, kernAV);
    std::vector<TextLineSpan> lines(l.Codes.size() + 1);
    const int n = BreakTextLines(l.Codes.data(), l.Advances.data(), l.Kernings.data(), static_cast<int>(l.Codes.size()),
                                 width, lines.data());
    std::string out;
    int previousNext = 0;
    for (int k = 0; k < n; k++) {
        const TextLineSpan &line = lines[static_cast<size_t>(k)];
        EXPECT_EQ(line.Start, previousNext) << "the lines follow one another";
        EXPECT_LE(line.Start, line.End);
        EXPECT_LE(line.End, line.Next);
        previousNext = line.Next;
        if (k > 0) out += '|';
        for (int i = line.Start; i < line.End; i++) out += Encode(l.Codes[static_cast<size_t>(i)]);
        if (widths != nullptr) widths->push_back(line.Width);
    }
    EXPECT_EQ(previousNext, static_cast<int>(l.Codes.size())) << "every code belongs to a line";
    return out;
}

} // namespace

TEST(LineBreaking, LinesBreakAtSpacesThenBetweenWideCharactersThenAnywhere) {
    struct Case {
        const char *Text;
        int Width;
        const char *Lines;
    };
    const Case cases[] = {
        {"the quick brown fox", 100, "the quick|brown fox"},
        {"the quick brown fox", 90, "the quick|brown fox"},    // exactly 90: fits
        {"the quick brown fox", 89, "the|quick|brown|fox"},
        {"a  b", 10, "a|b"},                                    // the whole run of spaces is dropped
        {"word   ", 40, "word"},                               // spaces hang past the width, unseen
        {"abcdefgh", 30, "abc|def|gh"},                         // no opportunity: between any two
        {"abc defghijk", 50, "abc|defgh|ijk"},
        {"x", 5, "x"},                                          // one character wider than the line
        {"line one\nline two", 1000, "line one|line two"},
        {"end\n", 1000, "end|"},
        {"\n\n", 1000, "||"},
        {"", 1000, ""},
        {"no wrap at all here", 0, "no wrap at all here"},      // width 0: line feeds only
        {"  indented text", 100, "  indented|text"},             // leading spaces stay: no empty line
        {"  xyz", 15, "  x|y|z"},                               // the first character stays with its indent
        // Japanese: between characters, but no line starts with 、。」ー or a small kana, nor ends with 「.
        {"日本語のテキスト", 80, "日本語の|テキスト"},
        {"これは、テスト。", 60, "これ|は、テ|スト。"},
        {"「かぎ」です", 80, "「かぎ」|です"},
        {"「かぎ」です", 60, "「か|ぎ」で|す"},
        {"ちょっと", 40, "ちょ|っと"},                          // no opportunity: between any two
        {"コーヒー", 40, "コー|ヒー"},
        {"日本　語", 60, "日本|語"},                            // the ideographic space is a space
        {"Unicode文字列", 100, "Unicode文|字列"},               // a Latin word against ideographs
        {"ab。", 20, "ab|。"},                                  // the rule gives way when nothing else fits
    };
    for (const Case &c : cases) EXPECT_EQ(Broken(c.Text, c.Width), c.Lines) << c.Text << " in " << c.Width;
}

TEST(LineBreaking, WidthsCountKerningInsideALineOnly) {
    std::vector<int> widths;
    // "AV" kerns by -4 inside a line; broken between A and V nothing kerns.
    EXPECT_EQ(Broken("AV AV", 1000, &widths, -4), "AV AV");
    EXPECT_EQ(widths, std::vector<int>{16 + 10 + 16});
    widths.clear();
    EXPECT_EQ(Broken("AVAV", 16, &widths, -4), "AV|AV");
    EXPECT_EQ(widths, (std::vector<int>{16, 16}));
    widths.clear();
    EXPECT_EQ(Broken("AVAV", 15, &widths, -4), "A|V|A|V");   // A alone: V would make it 16
    EXPECT_EQ(widths, (std::vector<int>{10, 10, 10, 10}));
    widths.clear();
    // No line counts the spaces at its end, whatever ends it.
    EXPECT_EQ(Broken("ab   cd  \nef  ", 40, &widths), "ab|cd|ef");
    EXPECT_EQ(widths, (std::vector<int>{20, 20, 20}));
}

TEST(LineBreaking, TheRulesOfCharactersAreSortedAndDisjoint) {
    // Opening brackets end no line, closing ones start none: no character is both.
    for (uint32_t c = 0; c < 0x20000; c++)
        EXPECT_FALSE(IsTextNoBreakBefore(c) && IsTextNoBreakAfter(c)) << std::hex << c;
    EXPECT_TRUE(IsTextWideBreakChar(0x3042) && IsTextWideBreakChar(0x4E00) && IsTextWideBreakChar(0x20B9F));
    EXPECT_FALSE(IsTextWideBreakChar('A') || IsTextWideBreakChar(0xAC00));   // Korean is written with spaces
    EXPECT_TRUE(IsTextNoBreakBefore(0x3002) && IsTextNoBreakBefore(0x30FC) && IsTextNoBreakAfter(0x300C));
}
