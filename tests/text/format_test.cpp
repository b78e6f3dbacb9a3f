// The formatter: one table of conversions (flags, width, precision, sizes, rounding, special
// values, invalid directives), the argument sets of %c/%s/%C/%S, and bounded output.
// Platform-free: also built natively for the sanitizer runs.
#include <math.h>
#include <stdarg.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvchar.h"

using namespace Morva;

namespace {

// Narrow format: Ascii output and narrow set, UTF-16 wide set.
std::string A(const char *format, ...) {
    // The limit passed below is 512, so 88 filler bytes remain behind it. The returned count must
    // equal strlen, which holds only if the terminator stands directly after the text and is not
    // counted.
    char buffer[600];
    memset(buffer, 0x7E, sizeof(buffer));
    va_list args;
    va_start(args, format);
    const int n = FormatStringV(0, CharCodeFormat::Ascii, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer,
                                512, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(strlen(buffer))) << format;
    return buffer;
}

// The same text formatted from a wide format into a UTF-32 big-endian buffer, read back as ASCII.
std::string W(const char16_t *format, ...) {
    // The format text has to be in the output set, so the UTF-16 literal is converted first. The
    // array holds 255 characters and the terminator; a longer test format would be cut short.
    uint32_t utf32Format[256];
    ConvertString(CharCodeFormat::Utf16Le, utf32Format, sizeof(utf32Format), CharCodeFormat::Utf32Be, format, -1);
    unsigned char buffer[4 * 512];
    va_list args;
    va_start(args, format);
    // The limit of 512 counts units, which is why the buffer has four bytes for each. The leading
    // 1 makes %s and %c read the wide argument set, whereas the helper above passes 0 and gets the
    // narrow one.
    const int n = FormatStringV(1, CharCodeFormat::Utf32Be, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, buffer,
                                512, utf32Format, args);
    va_end(args);
    std::string text;
    // In big-endian UTF-32 the fourth byte is the lowest, and for ASCII it is the whole character.
    // The upper three bytes are dropped unchecked, so this helper suits ASCII results alone.
    for (int i = 0; i < n; i++) text.push_back(static_cast<char>(buffer[4 * i + 3]));
    EXPECT_EQ(buffer[4 * n] | buffer[4 * n + 1] | buffer[4 * n + 2] | buffer[4 * n + 3], 0);
    return text;
}

// Actual is filled while the table is being built, because a variable argument list cannot be kept
// in a row for later. Format is there for the failure message.
struct Row {
    const char *Format;
    const char *Expected;
    std::string Actual;
};

// Each entry yields two rows, one per helper, and evaluates its arguments twice. The format must
// be a string literal, since the empty u"" in front turns the joined literal into a wide one.
#define ROW(expected, format, ...) Row{format, expected, A(format, __VA_ARGS__)}, \
                                   Row{format, expected, W(u"" format, __VA_ARGS__)}
// For formats without arguments: the macro above would leave a trailing comma in the call when
// nothing follows the format.
#define ROW0(expected, format) Row{format, expected, A(format)}, Row{format, expected, W(u"" format)}

// The special values are laid out as if their letters were digits, and rounding works on them as
// well. Infinity reads 1.#INF00 at six places; at two places the 'I' is followed by 'N', which
// ranks above '5', so it is raised and "1.#J" comes out. NaN at one place turns '#' into '$' in
// the same way. At no places the next character is '#', which ranks below '5', so "1" remains.
const double Nan = NAN;
const double Inf = INFINITY;

} // namespace

// Some expected texts differ from standard C and must not be corrected to it: "%.0d" of 0 prints
// "0", "%#o" of 0 prints "00", and -0.0 prints without a sign, while -1e-300 keeps it. As in C, a
// precision switches off zero padding, so "%08.3d" of 7 is padded with spaces, and a negative
// precision from an argument counts as none.
TEST(Formatter, ConversionTable) {
    // Rounding uses the exact binary value and leaves an exact half down: 0.125 gives 0.12, and
    // 2.55, stored slightly below, gives 2.5e+000. A carry can raise the exponent, as in 9.9996 to
    // 1.000e+001, and %g picks its notation after rounding, so "%.1g" of 9.6 becomes 1e+001. Under
    // %a the carry goes into the leading digit and the exponent stays: 1.97 at one place is
    // 0x2.0p+0.
    const std::vector<Row> rows = {
        // Integers: flags, width, precision.
        ROW("   42", "%5d", 42), ROW("42   |", "%-5d|", 42), ROW("-0042", "%05d", -42), ROW("+0", "%+d", 0),
        ROW(" 7", "% d", 7), ROW("+7", "%+ d", 7), ROW("-7", "%+d", -7), ROW("0", "%.0d", 0), ROW("007", "%.3d", 7),
        ROW("     007", "%08.3d", 7), ROW("7    |", "%-05d|", 7), ROW("0", "%d", 0),
        ROW("-2147483648", "%d", INT32_MIN),
        ROW("4294967295", "%u", 0xFFFFFFFFu), ROW("  -12", "%*d", 5, -12), ROW("-12  |", "%*d|", -5, -12),
        ROW("00012", "%.*d", 5, 12), ROW("12", "%.*d", -3, 12), ROW("12", "%#d", 12),
        // Bases and the alternate form.
        ROW("010", "%#o", 8), ROW("0x0", "%#x", 0), ROW("0XFF", "%#X", 255), ROW("00", "%#o", 0), ROW("ff", "%x", 255),
        ROW("0x00ff", "%#06x", 255), ROW("  0x00ff", "%#8.4x", 255), ROW("17777777777", "%o", 0x7FFFFFFF),
        // Pointers: eight uppercase digits at least.
        ROW("00001234", "%p", reinterpret_cast<void *>(0x1234)),
        ROW("80000000", "%p", reinterpret_cast<void *>(static_cast<uintptr_t>(0x80000000u))),
        ROW("0X00001234", "%#p", reinterpret_cast<void *>(0x1234)),
        ROW("  00001234", "%10p", reinterpret_cast<void *>(0x1234)),
        // Sizes.
        ROW("-1", "%hd", 65535), ROW("1", "%hu", 65537), ROW("-9223372036854775807", "%lld", -INT64_MAX),
        ROW("18446744073709551615", "%llu", UINT64_MAX), ROW("123456789012", "%I64d", 123456789012LL),
        ROW("5", "%I32d", 5), ROW("-5", "%ld", -5L), ROW("7", "%wd", 7), ROW("ffffffffffffffff", "%016llx", ~0ULL),
        ROW("00000000deadbeef", "%016llx", 0xDEADBEEFULL), ROW("42", "%Iu", static_cast<size_t>(42)),
        // Fixed notation: exactly half does not round up.
        ROW("0.12", "%.2f", 0.125), ROW("2", "%.0f", 2.5), ROW("0.13", "%.2f", 0.126), ROW("1.000000", "%f", 1.0),
        ROW("3", "%.0f", 2.7), ROW("2.", "%#.0f", 2.0), ROW("123.46", "%.2f", 123.456), ROW("0", "%.0f", 0.5),
        ROW("1", "%.0f", 0.51), ROW("10.0", "%.1f", 9.96), ROW("-0.000000", "%f", -1e-300), ROW("0.000000", "%f", -0.0),
        ROW("0.10000000000000000555", "%.20f", 0.1), ROW("  3.14", "%6.2f", 3.14159), ROW("003.14", "%06.2f", 3.14159),
        ROW("-03.14", "%06.2f", -3.14159), ROW("3.14  |", "%-6.2f|", 3.14159), ROW("+3.1", "%+.1f", 3.14159),
        ROW("  1234.567|", "%10.3f|", 1234.567), ROW("4294967296.000", "%.3f", 4294967296.0),
        ROW("1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704"
            "443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799"
            "945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160",
            "%.0f", 1e300),
        // Exponent notation: three exponent digits.
        ROW("1.234568e+004", "%e", 12345.678), ROW("0.000000E+000", "%E", 0.0), ROW("1.000e+001", "%.3e", 9.9996),
        ROW("1e+000", "%.0e", 1.0), ROW("1.e+000", "%#.0e", 1.0), ROW("1.000000e-300", "%e", 1e-300),
        ROW("1.797693e+308", "%e", 1.7976931348623157e308), ROW("4.940656e-324", "%e", 4.9406564584124654e-324),
        ROW("2.5e+000", "%.1e", 2.55), ROW("-1.500000e-002", "%e", -0.015),
        // General notation.
        ROW("100000", "%g", 100000.0), ROW("1e+006", "%g", 1000000.0), ROW("0.0001", "%g", 0.0001),
        ROW("1e-005", "%g", 0.00001), ROW("123.456", "%g", 123.456), ROW("0", "%g", 0.0), ROW("0.00000", "%#g", 0.0),
        ROW("100000.", "%#g", 100000.0), ROW("1.5E+010", "%G", 1.5e10), ROW("0.10000000000000001", "%.17g", 0.1),
        ROW("2", "%.0g", 2.5), ROW("3", "%.1g", 2.51), ROW("1e+001", "%.1g", 9.6), ROW("1.00000", "%#g", 1.0),
        // Special values.
        ROW("1.#QNAN0", "%f", Nan), ROW("1.#INF00", "%f", Inf), ROW("1.#J", "%.2f", Inf), ROW("1.$", "%.1f", Nan),
        ROW("1.#INF00e+000", "%e", Inf), ROW("-1.#INF00", "%f", -Inf), ROW("1", "%.0f", Inf), ROW("1.", "%#.0f", Nan),
        ROW("1.#QO", "%.3f", Nan), ROW("1.#IO", "%.3f", Inf), ROW("1.#QNAN", "%g", Nan), ROW("-1.#INF", "%g", -Inf),
        ROW("1", "%.1g", Inf), ROW("+1.#INF00", "%+f", Inf), ROW("1.#QNAN0", "%f", -Nan),
        ROW("  1.#INF00", "%10f", Inf), ROW("1.#INF00000", "%.9f", Inf), ROW("0x1.#INF00p+0", "%a", Inf),
        ROW("1.#INF00E+000", "%E", Inf),
        // Hexadecimal floating point.
        ROW("0x1.000000p+0", "%a", 1.0), ROW("0x1.FF0000P+7", "%A", 255.5), ROW("0x1.fp+0", "%.1a", 1.96875),
        ROW("0x2.0p+0", "%.1a", 1.97), ROW("0x0.000000p+0", "%a", 0.0), ROW("-0x1.000000p-1", "%a", -0.5),
        ROW("0x1p+0", "%.0a", 1.5), ROW("0x2p+0", "%.0a", 1.75), ROW("0x1.000000p-1074", "%a", 4.9406564584124654e-324),
        ROW("0x1.fffffffffffffp+1023", "%.13a", 1.7976931348623157e308), ROW("0x1.p+0", "%#.0a", 1.0),
        ROW("-0x001.8p+0", "%011.1a", -1.5),
        // Invalid directives, %n and %%.
        ROW0("y", "%y"), ROW0("!", "%5!"), ROW0("", "%Z"), ROW0("ab", "a%5Zb"), ROW0("%", "%%"), ROW0("%", "%5%"),
        ROW("12", "%n%d", 12), ROW0("-d", "%5-d"), ROW0("3d", "%I3d"), ROW0(".d", "%.5.d"), ROW0("5d", "%hh5d"),
        ROW0("a", "a%"), ROW0("", "%-"),
    };
    for (const Row &row : rows) EXPECT_EQ(row.Actual, row.Expected) << "format " << row.Format;
}

TEST(Formatter, CharactersAndStringsComeFromTheirOwnSets) {
    // Narrow format with Shift-JIS output: %s and %c narrow, %S and %C wide.
    char sjis[64];
    // The second argument is 0, so the plain letters take the set given third and the capital ones
    // the set given fourth. All four then end up in Shift-JIS, the first argument: U+3044 becomes
    // 82 A2 and U+3046 becomes 82 A4.
    int n = FormatStringBounded(CharCodeFormat::ShiftJis, 0, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, sjis,
                                64, "%s|%S|%C|%c", "\x82\xa0", u"\u3044", static_cast<int>(u'\u3046'), 'x');
    EXPECT_STREQ(sjis, "\x82\xa0|\x82\xa2|\x82\xa4|x");
    EXPECT_EQ(n, 10);  // a two-byte character counts two units

    // Wide format with UTF-16 output: %s and %c wide, %S and %C narrow (Shift-JIS).
    char16_t wide[64];
    // With 1 as second argument the roles are swapped. The byte B1 is a half-width katakana in
    // Shift-JIS and arrives as U+FF71. The count of 9 is in UTF-16 units, so the surrogate pair
    // adds 2.
    n = FormatStringBounded(CharCodeFormat::Utf16Le, 1, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, wide, 64,
                            u"%s|%S|%C|%c", u"a\U0001F600", "\x82\xa0", 0xB1, static_cast<int>(u'\u00e9'));
    EXPECT_EQ(std::u16string(wide), u"a\U0001F600|\u3042|\uff71|\u00e9");
    EXPECT_EQ(n, 9);

    // A narrow format with a wide output set converts %c's byte from the narrow set.
    n = FormatStringBounded(CharCodeFormat::Utf16Le, 0, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, wide, 64,
                            u"%c%c", 0xB1, 0x4142);
    EXPECT_EQ(std::u16string(wide), u"\uff71B");  // %c takes the low byte of the narrow set's unit

    // Characters without a place in the output set are left out.
    char ascii[64];
    FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, ascii, 64,
                        "[%S][%C]", u"a\u3042b", 0x3042);
    EXPECT_STREQ(ascii, "[ab][]");

    // A null string prints nothing, and the width is dropped with it: "%10s" gives no spaces
    // either.
    EXPECT_EQ(A("[%s]", static_cast<const char *>(nullptr)), "[]");
    EXPECT_EQ(A("[%10s]", static_cast<const char *>(nullptr)), "[]");
    EXPECT_EQ(A("%.3s", "abcdef"), "abc");
    EXPECT_EQ(A("%-6s|", "ab"), "ab    |");
    EXPECT_EQ(A("%6s|", "ab"), "    ab|");
    // The zero flag pads strings and characters too, not just numbers. With the minus flag the
    // padding is on the right and made of spaces.
    EXPECT_EQ(A("%06s|", "ab"), "0000ab|");
    EXPECT_EQ(A("%3c|%-3c|%03c", 'a', 'b', 'c'), "  a|b  |00c");

    // Widths and precisions of strings count output units and never split a character.
    FormatStringBounded(CharCodeFormat::ShiftJis, 0, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, sjis, 64,
                        "[%.3s][%5s][%-4S]", "\x82\xa0\x82\xa2", "\x82\xa0", u"\u3042");
    // A precision of 3 units has room for one two-byte character and half of the next, so one is
    // printed. The width of 5 then adds three spaces to two units, and the width of 4 adds two on
    // the right.
    EXPECT_STREQ(sjis, "[\x82\xa0][   \x82\xa0][\x82\xa0  ]");
}

// %s of a string in the output's own set copies its units as they are, malformed or not (a
// stray byte, a sequence cut off by the terminator, a lone surrogate); a precision still takes
// whole well-formed characters only, and the units it leaves become padding.
TEST(Formatter, StringsInTheOutputsOwnSetKeepTheirUnits) {
    // Set is both the output set and the set %s reads from, which is the condition for copying
    // units unchanged. Expected holds raw bytes in that set, including the '|' that shows where
    // the argument ended.
    struct Case {
        int Set;
        const char *Format;        // ASCII, written in the set
        std::string Argument;      // the string's units as bytes (UTF-16 little-endian)
        std::string Expected;
    };
    // The explicit lengths keep the zero bytes inside the literals. The first string is 'a', the
    // lone surrogate D800 and 'b'; the second is 'a' followed by the pair D83D DE00.
    const std::string u16Lone("a\0\0\xD8" "b\0", 6), u16Pair("a\0\x3D\xD8\x00\xDE", 6);
    // In "%4.3s" the precision leaves two units after 'a', too few for the three-byte character.
    // So one unit is printed and the width is filled from that count, with three spaces and not
    // one. A stray byte counts as one unit: "%.2s" of a, 80, 80 keeps 'a' and the first 80.
    const Case cases[] = {
        {CharCodeFormat::Utf8, "%s|", "a\x80" "b", "a\x80" "b|"},
        {CharCodeFormat::Utf8, "%s|", "ab\xE3\x81", "ab\xE3\x81|"},
        {CharCodeFormat::Utf8, "%s|", "\xFF\xFE" "c", "\xFF\xFE" "c|"},
        {CharCodeFormat::Utf8, "%6s|", "a\xFF" "b", "   a\xFF" "b|"},
        {CharCodeFormat::Utf8, "%-6s|", "a\xFF" "b", "a\xFF" "b   |"},
        {CharCodeFormat::Utf8, "%.2s|", "a\x80\x80", "a\x80|"},
        {CharCodeFormat::Utf8, "%.3s|", "a\xE3\x81\x82", "a|"},
        {CharCodeFormat::Utf8, "%4.3s|", "a\xE3\x81\x82", "   a|"},
        {CharCodeFormat::Utf8, "%-4.3s|", "a\xE3\x81\x82", "a   |"},
        {CharCodeFormat::Utf8, "%.4s|", "a\xE3\x81\x82", "a\xE3\x81\x82|"},
        {CharCodeFormat::ShiftJis, "%s|", "a\x82", "a\x82|"},
        {CharCodeFormat::ShiftJis, "%4s|", "a\x82", "  a\x82|"},
        {CharCodeFormat::ShiftJis, "%.2s|", "a\x82\xa0", "a|"},
        {CharCodeFormat::ShiftJis, "%3.2s|", "a\x82\xa0", "  a|"},
        {CharCodeFormat::Gbk, "%s|", "x\x81", "x\x81|"},
        {CharCodeFormat::Utf16Le, "%s|", u16Lone, u16Lone + std::string("|\0", 2)},
        {CharCodeFormat::Utf16Le, "%4s|", u16Lone, std::string(" \0", 2) + u16Lone + std::string("|\0", 2)},
        {CharCodeFormat::Utf16Le, "%3.2s|", u16Pair, std::string(" \0 \0a\0|\0", 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Set << " " << c.Format);
        const int unit = GetCharCodeUnitSize(c.Set);
        std::string format, argument = c.Argument;
        // Adding zero bytes after each ASCII character widens the format to the set's unit. This
        // gives little-endian text, so a big-endian set could not be added to the table without
        // changing this loop.
        for (const char *f = c.Format; *f != 0; f++) {
            format.push_back(*f);
            format.append(size_t(unit - 1), '\0');
        }
        format.append(size_t(unit), '\0');
        argument.append(size_t(unit), '\0');
        char buffer[128];
        memset(buffer, 0x7E, sizeof(buffer));
        // For two-byte units the set under test goes in as the wide set and %s is made to read it.
        // The other argument set is just a filler, as no case uses %S or %C.
        const int wide = unit == 2 ? 1 : 0;
        const int n = FormatStringBounded(c.Set, wide, wide ? CharCodeFormat::ShiftJis : c.Set,
                                          wide ? c.Set : CharCodeFormat::Utf16Le, buffer, 64, format.data(),
                                          argument.data());
        // The count is in units and leaves out the terminator, while the expected text is measured
        // in bytes. The last check looks for a whole zero unit directly behind the text.
        EXPECT_EQ(n * unit, static_cast<int>(c.Expected.size()));
        EXPECT_EQ(std::string(buffer, c.Expected.size()), c.Expected);
        EXPECT_EQ(std::string(buffer + c.Expected.size(), size_t(unit)), std::string(size_t(unit), '\0'));
    }
}

TEST(Formatter, OutputIsBoundedAtCharacterBoundaries) {
    char buffer[32];
    memset(buffer, 0x7E, sizeof(buffer));
    // The limit includes the terminator, so 4 units hold three characters, and the returned count
    // is what was written, not what the full text would have needed.
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer, 4,
                                  "abcdef"), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 0x7E);

    memset(buffer, 0x7E, sizeof(buffer));
    // One unit is room for the terminator alone: the result is an empty string and 0.
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer, 1,
                                  "abc%d", 5), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0x7E);

    memset(buffer, 0x7E, sizeof(buffer));
    // With a limit of 0 not even the terminator is written, so the buffer must not be read as a
    // string afterwards. The result is 0, the same as for an empty text.
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer, 0,
                                  "abc"), 0);
    EXPECT_EQ(buffer[0], 0x7E);

    // A two-byte character that does not fit ends the output; nothing after it is written.
    const struct {
        // At 4 units the text up to the two-byte character fits exactly with its terminator. At 3
        // that character no longer fits, and although the "b" of the argument would, it must not
        // move up into the gap.
        int Units;
        const char *Expected;
    } sjisCases[] = {{4, "a\x82\xa0"}, {3, "a"}, {2, "a"}};
    for (const auto &c : sjisCases) {
        const int n = FormatStringBounded(CharCodeFormat::ShiftJis, 0, CharCodeFormat::ShiftJis,
                                          CharCodeFormat::Utf16Le, buffer, c.Units, "a\x82\xa0%s", "b");
        EXPECT_STREQ(buffer, c.Expected) << c.Units;
        EXPECT_EQ(n, static_cast<int>(strlen(c.Expected)));
    }
    char16_t wide[8];
    // The limit is in units here too: 'a', the pair and the terminator need 4. With 3 the pair is
    // dropped, and the 'b' after it as well.
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Utf16Le, 1, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, wide,
                                  3, u"a%sb", u"\U0001F600"), 1);
    EXPECT_EQ(std::u16string(wide), u"a");

    // Huge widths and precisions stop at the end of the buffer.
    const struct {
        // Each result is 15 characters and the terminator. Left padding uses up the whole buffer
        // before the 7 is reached, and a width too long for an int acts like any other huge one.
        // The value 2147483647 is the largest int, so adding a sign, point or exponent to such a
        // precision would overflow. Under %a, 7.0 is 1.75 times 4, hence 0x1.c and then zeros.
        const char *Format;
        const char *Expected;
    } huge[] = {
        {"%2000000000d", "               "}, {"%-2147483647d|", "7              "},
        {"%.2000000000d", "000000000000000"}, {"%99999999999999999999d", "               "},
        {"%.2000000000f", "7.0000000000000"}, {"%.2000000000e", "7.0000000000000"},
        {"%#.2000000000g", "7.0000000000000"}, {"%.2000000000a", "0x1.c0000000000"},
        {"%2000000000f", "               "}, {"%.2147483647e", "7.0000000000000"},
        {"%#.2147483647g", "7.0000000000000"}, {"%.2147483647a", "0x1.c0000000000"},
        {"%.2147483647f", "7.0000000000000"}, {"%.2147483647d", "000000000000000"},
    };
    for (const auto &c : huge) {
        char text[16];
        // The argument's type must match the conversion, because the formatter takes it from the
        // variable argument list by the letter in the format. Of these formats, those for integers
        // are the ones that contain a 'd'.
        if (strchr(c.Format, 'd') != nullptr)
            FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, text, 16,
                                c.Format, 7);
        else
            FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, text, 16,
                                c.Format, 7.0);
        EXPECT_STREQ(text, c.Expected) << c.Format;
    }
    // The smallest double has 1074 digits after the point; any further ones are zeros.
    std::vector<char> digits(1200);
    // The count is "0." plus 1100 digits, 1102 in all.
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le,
                                  digits.data(), 1200, "%.1100f", 4.9406564584124654e-324), 1102);
    const std::string text = digits.data();
    // The value is about 4.94e-324, so 323 zeros come before its first digit; with "0." and 18
    // digits that makes 343 characters. From position 1060 on there are 42 left: the last 16 real
    // digits and the 26 zeros from place 1075 to 1100.
    EXPECT_EQ(text.substr(0, 343), "0." + std::string(323, '0') + "494065645841246544");
    EXPECT_EQ(text.substr(1060), "8265533447265625" + std::string(26, '0'));
}

// Formats in UTF-8, UTF-16 and the byte sets are read where they lie; they must give what their
// decoded characters give. A UTF-8 sequence is its code whatever its continuation bytes hold
// (written back in shortest form), and an overlong form of an ASCII character is that character,
// even a '%'; a character that does not decode ends the format; a double-byte character can hold
// '%' as its second byte; a character that does not fit ends the output whole.
TEST(Formatter, FormatsAreTheirDecodedCharacters) {
    struct Case {
        int Set;
        std::string Format;
        int Units;
        std::string Expected;
    };
    const std::string pair("a\0\x3D\xD8\x00\xDE" "b\0\0\0", 10), lone("a\0\x00\xD8" "b\0\0\0", 8);
    const Case cases[] = {
        {CharCodeFormat::Utf8, "\xC0\xA5" "d|", 64, "42|"},
        {CharCodeFormat::Utf8, "a\xC1\xA5", 64, "ae"},
        {CharCodeFormat::Utf8, "a\xE3\x41\x41" "b", 64, "a\xE3\x81\x81" "b"},
        {CharCodeFormat::Utf8, "ab\xFF" "cd", 64, "ab"},
        {CharCodeFormat::Utf8, "a\xE3\x81", 64, "a"},
        {CharCodeFormat::Utf8, "\xE3\x81\x82\xE3\x81\x84", 6, "\xE3\x81\x82"},
        {CharCodeFormat::Utf8, "\xE3\x81\x82\xE3\x81\x84", 7, "\xE3\x81\x82\xE3\x81\x84"},
        {CharCodeFormat::Gbk, "\x81%d", 64, "\x81%d"},
        {CharCodeFormat::Gbk, "a\x81", 64, "a"},
        {CharCodeFormat::ShiftJis, "\x82\xA0\x82\xA2", 4, "\x82\xA0"},
        {CharCodeFormat::ShiftJis, "\xB1%d", 64, "\xB1" "42"},
        {CharCodeFormat::Utf16Le, pair, 3, std::string("a\0", 2)},
        {CharCodeFormat::Utf16Le, pair, 4, pair.substr(0, 6)},
        {CharCodeFormat::Utf16Le, lone, 64, lone.substr(0, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Set << " " << testing::PrintToString(c.Format) << " " << c.Units);
        const int unit = GetCharCodeUnitSize(c.Set);
        std::string format = c.Format;
        format.append(4, '\0');
        char buffer[256];
        memset(buffer, 0x7E, sizeof(buffer));
        const int wide = unit == 2 ? 1 : 0;
        const int n = FormatStringBounded(c.Set, wide, wide ? CharCodeFormat::ShiftJis : c.Set,
                                          CharCodeFormat::Utf16Le, buffer, c.Units, format.data(), 42);
        EXPECT_EQ(n * unit, static_cast<int>(c.Expected.size()));
        EXPECT_EQ(std::string(buffer, c.Expected.size()), c.Expected);
        EXPECT_EQ(std::string(buffer + c.Expected.size(), size_t(unit)), std::string(size_t(unit), '\0'));
    }
}

TEST(Formatter, LongFormatsAndBadArguments) {
    // A long format read where it lies, and one decoded first (UTF-32), which is longer than the
    // stack work array and takes an allocated one.
    std::string format(5000, 'x');
    format += "%d";
    std::vector<char> out(6000);
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, out.data(),
                                  6000, format.c_str(), 42), 5002);
    EXPECT_EQ(std::string(out.data()).substr(4998), "xx42");
    std::vector<uint32_t> wideFormat(format.begin(), format.end()), wideOut(6000);
    wideFormat.push_back(0);
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Utf32Le, 1, CharCodeFormat::Ascii, CharCodeFormat::Utf32Le,
                                  wideOut.data(), 6000, wideFormat.data(), 42), 5002);
    EXPECT_EQ(std::vector<uint32_t>(wideOut.begin() + 4998, wideOut.begin() + 5003), (std::vector<uint32_t>{'x', 'x', '4', '2', 0}));

    char buffer[8];
    memset(buffer, 0x7E, sizeof(buffer));
    EXPECT_EQ(FormatStringBounded(12345, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer, 8, "abc"), -1);
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, nullptr,
                                  8, "abc"), -1);
    EXPECT_EQ(FormatStringBounded(CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeFormat::Utf16Le, buffer, 8,
                                  nullptr), -1);
    EXPECT_EQ(buffer[0], 0x7E);
    // An argument set that is not a set writes nothing for that argument.
    FormatStringBounded(CharCodeFormat::Ascii, 0, 4321, CharCodeFormat::Utf16Le, buffer, 8, "[%s%c]", "ab", 'c');
    EXPECT_STREQ(buffer, "[]");
}

TEST(Formatter, WrappersAndIntToString) {
    char16_t wide[32];
    // This form takes no limit, so the caller has to provide a buffer large enough for the whole
    // text. The count of 4 again leaves out the terminator.
    EXPECT_EQ(FormatStringUnbounded(CharCodeFormat::Utf16Le, 1, CharCodeFormat::ShiftJis, CharCodeFormat::Utf16Le, wide,
                                    u"%d-%s", 12, u"x"), 4);
    EXPECT_EQ(std::u16string(wide), u"12-x");
    const struct {
        int Value;
        const char16_t *Expected;
    } cases[] = {{0, u"0"}, {-123, u"-123"}, {2147483647, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
    // The same buffer is used throughout, so "0" must bring its own terminator or the rest of
    // "12-x" would show behind it. The smallest int is included because its positive counterpart
    // does not fit in an int. The return value is the destination itself.
    for (const auto &c : cases) {
        EXPECT_EQ(IntToString(CharCodeFormat::Utf16Le, c.Value, wide), wide);
        EXPECT_EQ(std::u16string(wide), c.Expected);
    }
    unsigned char be[16];
    // Each character takes four bytes with the value in the last, so "-5" and its terminator fill
    // 12. An unknown set is reported by a null pointer, as there is no count to carry an error.
    IntToString(CharCodeFormat::Utf32Be, -5, be);
    const unsigned char expected[12] = {0, 0, 0, '-', 0, 0, 0, '5', 0, 0, 0, 0};
    EXPECT_EQ(memcmp(be, expected, 12), 0);
    EXPECT_EQ(IntToString(777, 5, be), nullptr);
}
