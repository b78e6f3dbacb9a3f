// Character code sets: reading and writing one character per set, character and string
// conversion (bounds, unmappable characters, malformed input), round trips between the UTF forms,
// the dedicated conversion loops against the general path, and the string helpers.
// Platform-free: also built natively for the sanitizer runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvchar.h"

using namespace Morva;
namespace F = Morva::CharCodeFormat;

namespace {

// One row of the read table. Code is the value expected from the read, 0 when no character can be
// taken. Length is the byte count the read reports. Units is what a successful read adds to the
// caller's counter, so the value in a row whose Code is 0 is not looked at, as in the row C0 80.
struct ReadCase {
    int Format;
    std::vector<unsigned char> Bytes;  // the terminator of the set follows
    uint32_t Code;
    int Length;
    int Units;
};

// Four zero bytes make a whole terminator even for the sets with four-byte units. They also let a
// broken sequence run into zeros rather than past the end of the vector: the single byte 82
// becomes 82 00 00 00 00, and the lead byte meets a zero where its trail byte should be.
std::vector<unsigned char> Terminated(const ReadCase &c) {
    std::vector<unsigned char> bytes = c.Bytes;
    bytes.resize(bytes.size() + 4, 0);
    return bytes;
}

} // namespace

TEST(CharSets, ReadOneCharacterPerSet) {
    // Double-byte codes are the two bytes joined with the lead byte on top, so 82 A0 reads as
    // 0x82A0. The UTF-16 row 3D D8 00 DE holds the units D83D and DE00, which combine to 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. UTF-8 is read in its old long form of up to six bytes, so F8
    // 88 80 80 80 gives 8 << 18 = 0x200000, beyond Unicode's range.
    const ReadCase cases[] = {
        {F::ShiftJis, {0x82, 0xA0}, 0x82A0, 2, 2},
        {F::ShiftJis, {0xA1, 0x41}, 0xA1, 1, 1},        // half-width katakana: one byte
        {F::ShiftJis, {0xE0, 0x40}, 0xE040, 2, 2},
        {F::ShiftJis, {0x82}, 0, 0, 0},                  // cut short by the terminator
        {F::Gbk, {0x80, 0x41}, 0x8041, 2, 2},
        {F::Uhc, {0xB0, 0xA1}, 0xB0A1, 2, 2},
        {F::Big5, {0xA4, 0x40}, 0xA440, 2, 2},
        {F::Big5, {0xA4}, 0, 0, 0},
        {F::Windows1252, {0x80}, 0x80, 1, 1},
        {F::Latin9, {0xA4}, 0xA4, 1, 1},
        {F::Ascii, {0xFF}, 0xFF, 1, 1},
        {F::Utf16Le, {0x3D, 0xD8, 0x00, 0xDE}, 0x1F600, 4, 2},
        {F::Utf16Be, {0xD8, 0x3D, 0xDE, 0x00}, 0x1F600, 4, 2},
        {F::Utf16Le, {0x3D, 0xD8, 0x41, 0x00}, 0xD83D, 2, 1},  // a lone high surrogate stands alone
        {F::Utf16Le, {0x3D, 0xD8}, 0xD83D, 2, 1},
        {F::Utf16Le, {0x00, 0xDC}, 0xDC00, 2, 1},
        {F::Utf32Le, {0x00, 0xF6, 0x01, 0x00}, 0x1F600, 4, 1},
        {F::Utf32Be, {0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF, 4, 1},
        {F::Utf8, {0x41}, 0x41, 1, 1},
        {F::Utf8, {0xC3, 0xA9}, 0xE9, 2, 2},
        {F::Utf8, {0xE3, 0x81, 0x82}, 0x3042, 3, 3},
        {F::Utf8, {0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4, 4},
        {F::Utf8, {0xF8, 0x88, 0x80, 0x80, 0x80}, 0x200000, 5, 5},
        {F::Utf8, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 0x7FFFFFFF, 6, 6},
        {F::Utf8, {0xC0, 0x80}, 0, 2, 2},               // combined without further checks
        {F::Utf8, {0x80}, 0, 0, 0},                     // cannot start a character
        {F::Utf8, {0xFE}, 0, 0, 0},
        {F::Utf8, {0xE3, 0x81}, 0, 0, 0},               // cut short by the terminator
        {12345, {0x41}, 0, 0, 0},
    };
    for (const ReadCase &c : cases) {
        const std::vector<unsigned char> bytes = Terminated(c);
        // The start values are ones no row expects, so a read that leaves an output alone is
        // noticed. The unit counter is added to, not set: after the UTF-16 pair for 0x1F600 it
        // must stand at 12, and after a failed read still at 10.
        int length = -5, units = 10;
        EXPECT_EQ(ReadCharCode(bytes.data(), c.Format, &length, &units), c.Code) << c.Format << " " << int(c.Bytes[0]);
        EXPECT_EQ(length, c.Length) << c.Format << " " << int(c.Bytes[0]);
        EXPECT_EQ(units, 10 + (c.Code != 0 ? c.Units : 0)) << c.Format;
    }
    // At a terminator: code 0 with the unit size as length.
    const unsigned char zeros[4] = {};
    // The reported length separates the two meanings of code 0: a terminator gives the unit size,
    // while a sequence that cannot be read gave length 0 in the table above. The null unit pointer
    // shows that the counter may be left out.
    const struct {
        int Format, Length;
    } terminators[] = {{F::ShiftJis, 1}, {F::Utf8, 1}, {F::Utf16Be, 2}, {F::Utf32Le, 4}};
    for (const auto &t : terminators) {
        int length = -1;
        EXPECT_EQ(ReadCharCode(zeros, t.Format, &length, nullptr), 0u);
        EXPECT_EQ(length, t.Length);
    }
    // A bounded read never looks past the given length.
    const unsigned char pair[2] = {0x82, 0xA0};
    // Both bytes of the character are present in memory, but the limit of 1 covers just the lead
    // byte. The result must therefore be the same as for a character cut off by the terminator:
    // code 0 and length 0.
    int length = -1;
    EXPECT_EQ(ReadCharCodeBounded(pair, F::ShiftJis, 1, &length, nullptr), 0u);
    EXPECT_EQ(length, 0);
}

TEST(CharSets, UnitSizesAndCharacterLengths) {
    // The sets are given here as plain numbers, so the numeric values themselves are pinned and
    // not just the names. A number that is not a supported set gives -1, which callers must rule
    // out before they divide or multiply by the unit size.
    const struct {
        int Format, Unit;
    } units[] = {{932, 1}, {936, 1}, {949, 1}, {950, 1}, {1200, 2}, {1201, 2}, {1252, 1}, {32764, 1},
                 {32765, 1}, {32766, 4}, {32767, 4}, {65001, 1}, {0, -1}, {437, -1}, {65000, -1}};
    for (const auto &u : units) EXPECT_EQ(GetCharCodeUnitSize(u.Format), u.Unit) << u.Format;

    // The rows sit on the edges of the lead byte ranges. For 932 these are 81 to 9F and E0 to FC,
    // so 9F and E0 start two bytes while A0 and DF stand alone. The length is judged from the
    // first unit alone: 1200 with the unit D800 expects 4 and 65001 with DF expects 2, although
    // zeros follow. A length from here is thus no proof that the character is complete. Bytes that
    // cannot start a UTF-8 character give -1.
    const struct {
        int Format;
        unsigned char First, Second;
        int Bytes;
    } lengths[] = {
        {932, 0x81, 0x40, 2}, {932, 0x9F, 0x40, 2}, {932, 0xA0, 0, 1}, {932, 0xDF, 0, 1}, {932, 0xE0, 0x40, 2},
        {932, 0xFC, 0x40, 2}, {932, 0xFD, 0, 1}, {932, 0x80, 0, 1}, {936, 0x80, 0x40, 2}, {949, 0x7F, 0, 1},
        {950, 0xFF, 0x40, 2}, {1252, 0xFF, 0, 1}, {1200, 0x00, 0xD8, 4}, {1200, 0x00, 0xDC, 2}, {1201, 0xDB, 0xFF, 4},
        {32766, 0, 0, 4}, {65001, 0x7F, 0, 1}, {65001, 0xDF, 0, 2}, {65001, 0xEF, 0, 3}, {65001, 0xF7, 0, 4},
        {65001, 0xFB, 0, 5}, {65001, 0xFD, 0, 6}, {65001, 0xBF, 0, -1}, {65001, 0xFF, 0, -1}, {999, 0x41, 0, -1},
    };
    for (const auto &l : lengths) {
        const unsigned char bytes[4] = {l.First, l.Second, 0, 0};
        EXPECT_EQ(GetCharBytes(bytes, l.Format), l.Bytes) << l.Format << " " << int(l.First);
    }
}

TEST(CharSets, WriteOneCharacterPerSet) {
    // Empty Bytes mean that the code has no form in the set and the write returns 0. The limits
    // differ: UTF-16 ends at 0x10FFFF, UTF-8 goes on to 0x7FFFFFFF in six bytes, and UTF-32 takes
    // any 32-bit value. For 0x1F600 in UTF-16, 0xF600 remains after subtracting 0x10000; its upper
    // part 0x3D gives D83D and its lower ten bits 0x200 give DE00.
    const struct {
        int Format;
        uint32_t Code;
        std::vector<unsigned char> Bytes;
    } cases[] = {
        {F::ShiftJis, 0x82A0, {0x82, 0xA0}}, {F::ShiftJis, 0x41, {0x41}}, {F::Big5, 0xA440, {0xA4, 0x40}},
        {F::ShiftJis, 0x12345, {}}, {F::Windows1252, 0x80, {0x80}}, {F::Ascii, 0x100, {}},
        {F::Utf16Le, 0x3042, {0x42, 0x30}}, {F::Utf16Be, 0x3042, {0x30, 0x42}},
        {F::Utf16Le, 0x1F600, {0x3D, 0xD8, 0x00, 0xDE}}, {F::Utf16Be, 0x10FFFF, {0xDB, 0xFF, 0xDF, 0xFF}},
        {F::Utf16Le, 0x110000, {}}, {F::Utf32Le, 0x1F600, {0x00, 0xF6, 0x01, 0x00}},
        {F::Utf32Be, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}, {F::Utf8, 0x7F, {0x7F}}, {F::Utf8, 0x80, {0xC2, 0x80}},
        {F::Utf8, 0x7FF, {0xDF, 0xBF}}, {F::Utf8, 0xFFFF, {0xEF, 0xBF, 0xBF}},
        {F::Utf8, 0x110000, {0xF4, 0x90, 0x80, 0x80}}, {F::Utf8, 0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {F::Utf8, 0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
        {F::Utf8, 0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
        {F::Utf8, 0x80000000u, {}}, {777, 0x41, {}},
    };
    for (const auto &c : cases) {
        // The longest form is six bytes, so at least two filler bytes stay behind it. The byte
        // after the character must keep its 0xEE, which shows that a single character is written
        // without a terminator. A null destination returns the same size and so serves to measure.
        unsigned char out[8];
        memset(out, 0xEE, sizeof(out));
        const int size = static_cast<int>(c.Bytes.size());
        EXPECT_EQ(WriteCharCode(c.Code, c.Format, nullptr), size) << c.Format << " " << c.Code;
        EXPECT_EQ(WriteCharCode(c.Code, c.Format, out), size) << c.Format << " " << c.Code;
        EXPECT_EQ(std::vector<unsigned char>(out, out + size), c.Bytes) << c.Format << " " << c.Code;
        EXPECT_EQ(out[size], 0xEE);
        // With one byte too few the write must return 0 and leave even the first byte alone, since
        // half a character would corrupt the text. The filler is renewed because the write before
        // has changed it. Rows of size 0 are skipped, as their limit would be -1.
        if (size > 0) {
            memset(out, 0xEE, sizeof(out));
            EXPECT_EQ(WriteCharCodeBounded(c.Code, c.Format, out, size - 1), 0);
            EXPECT_EQ(out[0], 0xEE);
            EXPECT_EQ(WriteCharCodeBounded(c.Code, c.Format, out, size), size);
        }
    }
}

TEST(CharSets, ConvertCharacters) {
    // Code and Expected are values in their own sets, and 0 stands for no counterpart or an
    // unknown set. Mapping back need not return the start value: both 0x80 and 0xA4 of Latin9 lead
    // to U+20AC, which comes back as 0xA4. Ascii takes over values that fit in one byte unchanged,
    // so 0xE9 and the Shift-JIS 0xB1 pass, while 0x3042 and 0x82A0 give 0.
    const struct {
        uint32_t Code;
        int From, To;
        uint32_t Expected;
    } cases[] = {
        {'A', F::Utf16Le, F::Gbk, 0x41}, {'A', F::Utf16Le, F::Uhc, 0x41}, {'A', F::Utf16Le, F::Big5, 0x41},
        {0x3042, F::Utf16Le, F::ShiftJis, 0x82A0}, {0x82A0, F::ShiftJis, F::Utf8, 0x3042},
        {0x82A0, F::ShiftJis, F::ShiftJis, 0x82A0}, {0xB1, F::ShiftJis, F::Utf32Be, 0xFF71},
        {0x20AC, F::Utf16Le, F::Latin9, 0xA4}, {0x80, F::Latin9, F::Utf16Le, 0x20AC},
        {0xA4, F::Latin9, F::Utf8, 0x20AC},
        {0x20AC, F::Utf16Le, F::Windows1252, 0x80}, {0xA4, F::Windows1252, F::Utf16Le, 0xA4},
        {0xA4, F::Utf16Le, F::Latin9, 0},  // the currency sign has no place in Latin-9
        {0x160, F::Utf16Le, F::Latin9, 0xA6}, {0x8A, F::Windows1252, F::Latin9, 0xA6},
        {0x1F600, F::Utf16Le, F::ShiftJis, 0}, {0x1F600, F::Utf8, F::Utf32Le, 0x1F600},
        {0xE9, F::Utf8, F::Ascii, 0xE9}, {0x3042, F::Utf8, F::Ascii, 0}, {0x82A0, F::ShiftJis, F::Ascii, 0},
        {0xB1, F::ShiftJis, F::Ascii, 0xB1}, {0xE9, F::Ascii, F::Utf16Le, 0xE9}, {0x41, F::Ascii, F::ShiftJis, 0x41},
        {0x82, F::Ascii, F::ShiftJis, 0},  // a lone lead byte is no character
        {0xFFFF, F::ShiftJis, F::Utf16Le, 0}, {0x41, 1234, F::Utf16Le, 0}, {0x41, F::Utf16Le, 1234, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConvertCharCode(c.Code, c.From, c.To), c.Expected) << c.Code << " " << c.From << "->" << c.To;
}

TEST(CharSets, ConvertStringsWithinTheirBounds) {
    char16_t wide[8];
    memset(wide, 0x7E, sizeof(wide));
    // The size is given in bytes, not in units, and the result counts the terminator. Four bytes
    // hold two UTF-16 units, so room is kept for the terminator and 'b' is dropped. The third unit
    // must still hold the filler.
    EXPECT_EQ(ConvertString(F::Utf8, wide, 4, F::Utf16Le, "ab", -1), 4);  // one character and the terminator
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], 0);
    EXPECT_EQ(wide[2], 0x7E7E);

    // A character that does not fit ends the conversion: in the first row 6 bytes would hold 'a',
    // 'b' and the terminator, but the pair between them stops the text after 'a', giving 4.
    // Malformed input ends it too. A well-formed character that the target set lacks is skipped
    // and the text goes on, as in the rows ending with "ab" or "a\0z\0". A size of 0 with a real
    // buffer gives 0.
    const struct {
        int From, To;
        // Texts with zero bytes inside need the explicit length, or the string would end at the
        // first zero. The literals are split before a 'b' or an 'A' because a hex escape takes all
        // hex digits that follow it.
        std::string Source;  // bytes, any terminator added by the test
        int SourceUnits;
        int DestBytes;       // -1: measure only
        int Result;
        std::string Dest;    // bytes written without the terminator
    } cases[] = {
        {F::Utf8, F::Utf16Le, "a\xF0\x9F\x98\x80" "b", -1, 6, 4, std::string("a\0", 2)},  // the pair does not fit
        {F::Utf8, F::Utf16Le, "a\xF0\x9F\x98\x80" "b", -1, -1, 10, ""},
        {F::Utf8, F::Utf16Le, "a\xF0\x9F\x98\x80" "b", -1, 100, 10, std::string("a\0\x3D\xD8\x00\xDE" "b\0", 8)},
        {F::Utf8, F::Utf16Le, "abc", 2, 100, 6, std::string("a\0b\0", 4)},
        {F::Utf8, F::Utf16Le, "a\xE3\x81\x82", 3, 100, 4, std::string("a\0", 2)},  // length ends inside
        {F::Utf8, F::Utf16Le, "a\x80z", -1, 100, 4, std::string("a\0", 2)},          // malformed: ends there
        {F::Utf8, F::Utf16Le, "a\xF8\x88\x80\x80\x80z", -1, 100, 6, std::string("a\0z\0", 4)},  // above UTF-16
        {F::ShiftJis, F::Utf16Le, "a\x82\xa0\x82", -1, 100, 6, std::string("a\0\x42\x30", 4)},
        {F::ShiftJis, F::Utf16Le, "\x82\xa0\x82\xa2", 1, 100, 2, ""},
        {F::ShiftJis, F::ShiftJis, "a\x82\xa0" "b", -1, 4, 4, "a\x82\xa0"},
        {F::ShiftJis, F::ShiftJis, "a\x82\xa0" "b", -1, 3, 2, "a"},  // not the lead byte alone
        {F::ShiftJis, F::ShiftJis, "a\x82\xa0" "b", -1, 0, 0, ""},
        {F::Utf16Le, F::Ascii, std::string("a\0\x42\x30" "b\0", 6), -1, 100, 3, "ab"},
        {F::Utf16Le, F::ShiftJis, std::string("a\0\x3D\xD8\x00\xDE" "b\0", 8), -1, 100, 3, "ab"},
        {F::Utf16Le, F::Utf8, std::string("\x3D\xD8" "A\0", 4), -1, 100, 5, "\xED\xA0\xBD" "A"},
        {F::Utf32Be, F::Utf8, std::string("\0\0\0A\0\x01\xF6\x00", 8), -1, 100, 6, "A\xF0\x9F\x98\x80"},
        {F::Latin9, F::Windows1252, "\xA4\xA6", -1, 100, 3, "\x80\x8A"},
        {1234, F::Utf8, "a", -1, 100, -1, ""},
        {F::Utf8, 1234, "a", -1, 100, -1, ""},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> source(c.Source.begin(), c.Source.end());
        source.resize(source.size() + 4, 0);
        std::vector<unsigned char> dest(128, 0x7E);
        const int result = ConvertString(c.From, c.DestBytes < 0 ? nullptr : dest.data(), c.DestBytes, c.To,
                                         source.data(), c.SourceUnits);
        EXPECT_EQ(result, c.Result) << c.From << "->" << c.To << " " << c.Source;
        // Past this point the result must be the size of a text that was written. Measuring leaves
        // nothing to compare, and for a result of 0 or -1 the ranges below would begin or end
        // before the buffer.
        if (c.DestBytes < 0 || c.Result <= 0) continue;
        const int unit = GetCharCodeUnitSize(c.To);
        // The result includes the terminator, so the text is one unit shorter. The unit after it
        // must be zero and the next byte still filler, which catches a write past the reported
        // size.
        EXPECT_EQ(std::string(dest.begin(), dest.begin() + c.Result - unit), c.Dest) << c.From << "->" << c.To;
        for (int i = 0; i < unit; i++) EXPECT_EQ(dest[c.Result - unit + i], 0);
        EXPECT_EQ(dest[c.Result], 0x7E);
    }
}

// Sends one long string from UTF-32 through UTF-8 and UTF-16 and back, in both byte orders.
// Surrogates are left out because in ascending order DBFF would be followed by DC00, and the
// UTF-16 reader would join them to 0x10FC00. Zero is appended last, since anywhere else it would
// end the string early. That makes 1112064 codes, or 4448256 bytes of UTF-32.
TEST(CharSets, UtfFormsRoundTripEveryCodePoint) {
    std::vector<uint32_t> codes;
    for (uint32_t c = 1; c <= 0x10FFFF; c++)
        if (c < 0xD800 || c > 0xDFFF) codes.push_back(c);
    codes.push_back(0);
    const int utf32Bytes = static_cast<int>(codes.size() * 4);
    // None of these code points takes more than four bytes in any of the three forms, so four
    // bytes per code is enough for each buffer, terminator included.
    std::vector<unsigned char> utf8(codes.size() * 4), utf16(codes.size() * 4), back(codes.size() * 4);
    for (int le = 0; le < 2; le++) {
        const int utf32 = le ? F::Utf32Le : F::Utf32Be;
        const int utf16Set = le ? F::Utf16Le : F::Utf16Be;
        std::vector<unsigned char> source(codes.size() * 4);
        for (size_t i = 0; i < codes.size(); i++) WriteCharCode(codes[i], utf32, &source[i * 4]);
        const int n8 = ConvertString(utf32, utf8.data(), static_cast<int>(utf8.size()), F::Utf8, source.data(), -1);
        // A null destination measures even with size 0. The measured size must equal the written
        // one, since callers size their buffers by it.
        EXPECT_EQ(n8, ConvertString(utf32, nullptr, 0, F::Utf8, source.data(), -1));
        const int n16 = ConvertString(F::Utf8, utf16.data(), static_cast<int>(utf16.size()), utf16Set, utf8.data(), -1);
        EXPECT_EQ(n16, ConvertString(F::Utf8, nullptr, 0, utf16Set, utf8.data(), -1));
        const int n32 = ConvertString(utf16Set, back.data(), static_cast<int>(back.size()), utf32, utf16.data(), -1);
        EXPECT_EQ(n32, utf32Bytes);
        EXPECT_EQ(back, source);
        // StringLength counts units without the terminator, so doubling it and adding the two
        // bytes of the terminator must give the converted size. StringToCodes with no destination
        // returns the bytes its codes would take, four for each, with the final zero counted.
        EXPECT_EQ(StringLength(utf16.data(), utf16Set) * 2 + 2, n16);
        EXPECT_EQ(StringToCodes(utf16.data(), utf16Set, nullptr), utf32Bytes);
    }
}

TEST(CharSets, DedicatedLoopsMatchTheGeneralPath) {
    // Random texts of every kind of sequence, valid and not, for each pair with its own loop.
    uint32_t seed = 12345;
    // The seed is fixed and every draw comes from this one sequence, so a failing round comes back
    // with the same text in each run. Adding or reordering draws changes all the later rounds. The
    // lowest eight bits are dropped because they repeat after short periods in this kind of
    // generator.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const int pairs[][2] = {{F::Utf8, F::Utf16Le}, {F::Utf16Le, F::Utf8}, {F::ShiftJis, F::Utf16Le},
                            {F::Utf16Le, F::ShiftJis}, {F::Latin9, F::Utf16Le}, {F::Utf16Le, F::Windows1252},
                            {F::Big5, F::Utf16Le}, {F::Utf16Le, F::Gbk}};
    for (int round = 0; round < 400; round++) {
        std::vector<unsigned char> text(2 + next() % 64);
        for (auto &b : text) {
            const uint32_t r = next();
            // About a third of the bytes become ASCII, so that valid stretches stand between
            // broken ones; the rest can take any value, zero included, which may end the text
            // early. As 0x60 is divisible by 3, the ASCII bytes run in steps of 3 from 0x20 to
            // 0x7D: r = 99 gives 0x23.
            b = static_cast<unsigned char>(r % 3 == 0 ? 0x20 + r % 0x60 : r >> 4);
        }
        text.resize(text.size() + 4, 0);
        for (const auto &pair : pairs) {
            // Every third round reads up to the terminator. In the others the count is divided by
            // the source's unit size, so the units asked for stay inside the text and its zero
            // bytes.
            const int units =
                round % 3 == 0 ? -1 : static_cast<int>(next() % text.size()) / GetCharCodeUnitSize(pair[0]);
            // Every fifth round measures with a null destination. Otherwise the size is at most
            // 199, below the 256 bytes of the buffers. Those are compared as a whole, so the two
            // paths must also leave the same bytes untouched.
            const int size = round % 5 == 0 ? -1 : static_cast<int>(next() % 200);
            std::vector<unsigned char> a(256, 1), b(256, 1);
            const int ra = ConvertString(pair[0], size < 0 ? nullptr : a.data(), size, pair[1], text.data(), units);
            const int rb =
                ConvertStringGeneric(pair[0], size < 0 ? nullptr : b.data(), size, pair[1], text.data(), units);
            ASSERT_EQ(ra, rb) << pair[0] << "->" << pair[1] << " round " << round;
            ASSERT_EQ(a, b) << pair[0] << "->" << pair[1] << " round " << round;
        }
    }
}

TEST(CharSets, StringHelpers) {
    EXPECT_EQ(StringLength("abc", F::ShiftJis), 3);
    EXPECT_EQ(StringLength(u"ab\U0001F600", F::Utf16Le), 4);
    EXPECT_EQ(StringLength(U"ab", F::Utf32Le), 2);
    EXPECT_EQ(StringLength("abc", 1), -1);

    char narrow[16];
    char16_t wide[16];
    EXPECT_EQ(CopyString(wide, u"hello", F::Utf16Le), 0);
    EXPECT_EQ(std::u16string(wide), u"hello");
    // Bounded copies keep whole characters and always end with a terminator.
    memset(narrow, 0x7E, sizeof(narrow));
    // The limit is in bytes and includes the terminator: 'a', the two-byte character and the zero
    // need 4, and with 3 the whole character goes. For the wide copy, 6 bytes are three units, so
    // "ab" fits and the surrogate pair does not. A limit of 0 has no room even for the terminator
    // and gives -1.
    EXPECT_EQ(CopyStringBounded(narrow, 4, "a\x82\xa0" "b", F::ShiftJis), 0);
    EXPECT_STREQ(narrow, "a\x82\xa0");
    EXPECT_EQ(CopyStringBounded(narrow, 3, "a\x82\xa0" "b", F::ShiftJis), 0);
    EXPECT_STREQ(narrow, "a");
    EXPECT_EQ(CopyStringBounded(wide, 6, u"ab\U0001F600", F::Utf16Le), 0);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(CopyStringBounded(narrow, 0, "a", F::Utf8), -1);

    memset(narrow, 0x7E, sizeof(narrow));
    // With a count, a shorter source is padded with zeros up to the count, and a source that fills
    // it gets no terminator. A character that would cross the count is left out and its place
    // zeroed: after 'a' two bytes remain, too few for the three-byte character.
    EXPECT_EQ(CopyChars(narrow, "ab", 5, F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "ab\0\0\0\x7E", 6), 0);
    memset(narrow, 0x7E, sizeof(narrow));
    EXPECT_EQ(CopyChars(narrow, "abcdef", 3, F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "abc\x7E", 4), 0);  // no terminator within the count
    memset(narrow, 0x7E, sizeof(narrow));
    EXPECT_EQ(CopyChars(narrow, "a\xE3\x81\x82" "b", 3, F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "a\0\0\x7E", 4), 0);
    memset(narrow, 0x7E, sizeof(narrow));
    // When the limit is smaller than the count, the last place goes to the terminator. In the next
    // case the count of 2 is reached first, and nothing is written after "ab".
    EXPECT_EQ(CopyCharsBounded(narrow, 4, "abcdef", 10, F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "abc\0\x7E", 5), 0);
    memset(narrow, 0x7E, sizeof(narrow));
    EXPECT_EQ(CopyCharsBounded(narrow, 8, "abcdef", 2, F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "ab\x7E", 3), 0);

    // These steps build on each other in the same buffer. The limit covers the whole string and
    // not just the added part: "abcd" has room for one more character before the terminator in 6
    // bytes.
    strcpy(narrow, "ab");
    EXPECT_EQ(AppendString(narrow, "cd", F::Utf8), 0);
    EXPECT_STREQ(narrow, "abcd");
    EXPECT_EQ(AppendStringBounded(narrow, 6, "efg", F::Utf8), 0);
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(AppendStringBounded(narrow, 6, "xyz", F::Utf8), 0);  // full: nothing happens
    EXPECT_STREQ(narrow, "abcde");
    memset(narrow, 'q', 4);                                           // not terminated inside the bound
    EXPECT_EQ(AppendStringBounded(narrow, 4, "xyz", F::Utf8), 0);
    EXPECT_EQ(memcmp(narrow, "qqqq", 4), 0);

    // The sign comes from the first differing code, taken as unsigned, so U+FFFF sorts above 'a'.
    // A string that is the beginning of the other one is the smaller.
    const struct {
        const char16_t *A, *B;
        int Expected;
    } compares[] = {{u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"b", u"abc", 1}, {u"ab", u"abc", -1},
                    {u"\uffff", u"a", 1}, {u"", u"", 0}};
    for (const auto &c : compares) EXPECT_EQ(CompareString(c.A, c.B, F::Utf16Le), c.Expected);
    EXPECT_EQ(CompareString("\x82\xa0", "\x82\xa0", F::ShiftJis), 0);
    EXPECT_EQ(CompareWithNarrow(u"abc", F::Utf16Le, "abc"), 0);
    // The narrow side is compared by plain byte value: the byte E9 equals U+00E9.
    EXPECT_EQ(CompareWithNarrow(u"ab\u00e9", F::Utf16Le, "ab\xe9"), 0);
    EXPECT_EQ(CompareWithNarrow(u"abc", F::Utf16Le, "abd"), -1);
    EXPECT_EQ(CompareWithNarrow(U"\u3042", F::Utf32Le, "a"), 1);

    // Searches match at character starts only: the trail byte 0x61 of 0x8261 is no 'a'.
    EXPECT_EQ(FindSubString("x\x82\x61" "a", "a", F::ShiftJis), 3);
    // Positions are counted in units, not in characters. An empty search text is found at 0, and
    // in the UTF-16 case below 'b' is at 3 because the pair before it takes two units.
    EXPECT_EQ(FindSubString(u"hello world", u"o w", F::Utf16Le), 4);
    EXPECT_EQ(FindSubString(u"hello", u"", F::Utf16Le), 0);
    EXPECT_EQ(FindSubString(u"hello", u"hellos", F::Utf16Le), -1);
    EXPECT_EQ(FindCharCode("x\x82\x61" "a", F::ShiftJis, 'a'), 3);
    EXPECT_EQ(FindCharCode("x\x82\x61" "a", F::ShiftJis, 0x8261), 1);
    EXPECT_EQ(FindCharCode(u"a\U0001F600b", F::Utf16Le, 'b'), 3);
    EXPECT_EQ(FindCharCode(u"ab", F::Utf16Le, 'z'), -1);

    // The byte 61 is the trail byte of a two-byte character here and must stay, or the text would
    // turn into another character. Letters outside ASCII, such as U+00E9, are not changed either.
    strcpy(narrow, "ab\x82\x61z");
    EXPECT_EQ(UpperCaseAscii(narrow, F::ShiftJis), 0);
    EXPECT_STREQ(narrow, "AB\x82\x61Z");
    char16_t mixed[] = u"a\u00e9z";
    UpperCaseAscii(mixed, F::Utf16Le);
    EXPECT_EQ(std::u16string(mixed), u"A\u00e9Z");
    EXPECT_EQ(UpperCaseAscii(mixed, 4), -1);

    uint32_t codes[8];
    // The result is in bytes: two characters and the final zero make three codes of four bytes, 12
    // in all.
    EXPECT_EQ(StringToCodes("a\x82\xa0", F::ShiftJis, codes), 12);
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(codes[1], 0x82A0u);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(StringToCodes("a", 5, codes), -1);
}
