// The Windows side of text: the code tables against the system's own conversion for every code,
// the start-up choice of sets, the wide helpers, and the log written through the formatter.
#include <windows.h>

#include <vector>

#include "mvchar.h"
#include "mvlib.h"
#include "testing.h"

using namespace MorvaTest;
using namespace Morva;

namespace {

// The system's conversion of one code, as the tables are built: the first UTF-16 unit, 0 if none.
wchar_t SystemUnit(UINT codePage, int code) {
    // The zero fill leaves a terminator after the one or two bytes, which the conversion needs
    // because it is given length -1.
    char bytes[3] = {};
    if (code < 0x100) {
        bytes[0] = static_cast<char>(code);
    } else {
        bytes[0] = static_cast<char>(code >> 8);
        bytes[1] = static_cast<char>(code);
    }
    wchar_t out[8];
    // An invalid code makes the call return 0, so it yields 0 like an empty table entry.
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, -1, out, 8) > 0 ? out[0] : 0;
}

class LogThroughFormatter : public ::testing::Test {
protected:
    void SetUp() override { StartFreshLog(); }
    void TearDown() override { StartFreshLog(); }
};

} // namespace

TEST(CodeTables, MatchTheSystemConversionForEveryCode) {
    const int sets[] = {932, 936, 949, 950, 1252};
    for (int set : sets) {
        SCOPED_TRACE(set);
        const CodeTable *table = GetCodeTable(set);
        ASSERT_NE(table, nullptr);
        const int last = set == 1252 ? 0xFF : 0xFFFF;
        // The expected reverse table, indexed by UTF-16 unit; 0 stands for a unit that no code
        // maps to.
        std::vector<int> lastCode(65536, 0);
        int mismatches = 0, mapped = 0;
        for (int c = 0; c <= last; c++) {
            const unsigned char lead = static_cast<unsigned char>(c >> 8);
            // Without a valid lead byte the system would read two separate characters: 0x4142
            // would give the unit of 'A'. Such codes must hold 0 in the table instead.
            const bool tried = c < 0x100 || GetCharBytes(&lead, set) == 2;
            const wchar_t expected = tried ? SystemUnit(static_cast<UINT>(set), c) : 0;
            // The counter moves only on a mismatch, so the first five are printed while the rest
            // are still counted.
            if (table->Forward[c] != expected && mismatches++ < 5) ADD_FAILURE() << "code " << std::hex << c;
            if (c != 0 && ConvertCharCode(static_cast<uint32_t>(c), set, CharCodeFormat::Utf16Le) != expected &&
                mismatches++ < 5)
                ADD_FAILURE() << "converted code " << std::hex << c;
            if (expected != 0) {
                lastCode[expected] = c;  // a later code takes the reverse entry
                mapped++;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Guards against a hollow pass: if the system converted nothing, an all-zero table would
        // match it.
        EXPECT_GT(mapped, set == 1252 ? 250 : 7000);
        for (int u = 0; u < 65536; u++)
            if (table->Reverse[u] != lastCode[u] && mismatches++ < 5) ADD_FAILURE() << "reverse " << std::hex << u;
        EXPECT_EQ(mismatches, 0);
    }

    // Latin-9: code page 1252 with eight positions replaced.
    const CodeTable *western = GetCodeTable(1252);
    const CodeTable *latin9 = GetCodeTable(32764);
    ASSERT_NE(latin9, nullptr);
    const struct {
        int Code;
        wchar_t Unit;
    } changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                   {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
    for (int c = 0; c < 256; c++) {
        wchar_t expected = western->Forward[c];
        for (const auto &change : changes)
            if (change.Code == c) expected = change.Unit;
        EXPECT_EQ(latin9->Forward[c], expected) << c;
    }
    for (const auto &change : changes) {
        EXPECT_EQ(latin9->Reverse[change.Unit], change.Code);
        // A replaced character must lose its way back: 0xA4 was U+00A4 in 1252, and no Latin-9
        // code gives that unit any more.
        EXPECT_EQ(latin9->Reverse[SystemUnit(1252, change.Code)], 0) << change.Code;
    }
    // The euro keeps its 1252 position too, so two codes give it; the loop above requires the
    // reverse entry to be 0xA4.
    EXPECT_EQ(latin9->Forward[0x80], 0x20AC);
}

TEST(CharCodeStartUp, NarrowSetFollowsTheOemCodePage) {
    // These are shared globals, so they are put back at the end for the tests that follow.
    const int saved[3] = {CharCodeState.NarrowCharCodeFormat, CharCodeState.WideCharCodeFormat, CharCodeState.DefaultCharSet};
    CharCodeState.DefaultCharSet = 0;
    CharCodeState.NarrowCharCodeFormat = 0;
    CharCodeState.WideCharCodeFormat = 0;
    InitializeCharCodeFormats();
    const struct {
        int Oem, Narrow, CharSet;
    } choices[] = {{932, 932, 1}, {949, 949, 2}, {950, 950, 3}, {936, 936, 4}, {1252, 1252, 5}, {32764, 32764, 6}};
    // Expected when the OEM code page is not in the list: 437, for instance, gives 932 and set 1.
    int narrow = 932, charSet = 1;
    for (const auto &choice : choices)
        if (choice.Oem == static_cast<int>(GetOEMCP())) {
            narrow = choice.Narrow;
            charSet = choice.CharSet;
        }
    EXPECT_EQ(CharCodeState.NarrowCharCodeFormat, narrow);
    EXPECT_EQ(CharCodeState.DefaultCharSet, charSet);
    EXPECT_EQ(CharCodeState.WideCharCodeFormat, 1200);
    // Once chosen, the sets stay.
    CharCodeState.NarrowCharCodeFormat = 65001;
    InitializeCharCodeFormats();
    EXPECT_EQ(CharCodeState.NarrowCharCodeFormat, 65001);
    CharCodeState.NarrowCharCodeFormat = saved[0];
    CharCodeState.WideCharCodeFormat = saved[1];
    CharCodeState.DefaultCharSet = saved[2];
}

TEST(WideHelpers, FormatAndConvertTheLibrarysWideText) {
    wchar_t text[64];
    // The bound of 6 includes the terminator, so "12345-abc" is cut to five characters, and the
    // result is the length written, not the nine needed.
    EXPECT_EQ(FormatWideBounded(text, 6, L"%d-%s", 12345, L"abc"), 5);
    EXPECT_STREQ(text, L"12345");
    EXPECT_EQ(FormatWide(text, L"%S|%c|%.1f", "narrow", L'w', 2.25), 12);
    EXPECT_STREQ(text, L"narrow|w|2.2");
    EXPECT_STREQ(IntToWideString(-907, text), L"-907");
    EXPECT_EQ(ConvertToWide(CharCodeFormat::ShiftJis, "a\x82\xa0", text, 64), 2);
    EXPECT_STREQ(text, L"a\u3042");
    // Text that does not fit is cut: three units hold two characters and the terminator.
    EXPECT_EQ(ConvertToWide(CharCodeFormat::ShiftJis, "abcdef", text, 3), 2);
    EXPECT_STREQ(text, L"ab");
    char utf8[16];
    // One byte for each letter and three for U+3042 make 5; the given length leaves out the
    // terminator, hence memcmp.
    EXPECT_EQ(ConvertWideToUtf8(L"a\u3042z", 3, utf8, 16), 5);
    EXPECT_EQ(memcmp(utf8, "a\xE3\x81\x82z", 5), 0);
    // Unlike ConvertToWide above, a buffer that is too small is an error, not a cut.
    EXPECT_EQ(ConvertWideToUtf8(L"a\u3042z", 3, utf8, 4), -1);
}

TEST_F(LogThroughFormatter, EntriesAreFormattedByTheLibrary) {
    // The unknown %y prints its letter and must take no argument, or %e would not receive
    // 12345.678.
    LogFormat(L"%d|%6.2f|%s|%S|%y|%e", 42, 3.14159, L"wide", "narrow", 12345.678);
    LogFormatShiftJis("%s:%d:%016llx:%lld", "\x82\xa0", 5, 0x123456789ABCDEFULL, -9000000000LL);
    // 3.5 tells the rounding apart: half-to-even would print 4, but 3 is expected.
    LogPrintf(L"%.0f %.0f %g", 2.5, 3.5, 1e-5);
    const std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, L"42|  3.14|wide|narrow|y|1.234568e+004");
    EXPECT_EQ(lines[1].Text, L"\u3042:5:0123456789abcdef:-9000000000");
    EXPECT_EQ(lines[2].Text, L"2 3 1e-005");  // exactly half stays
}

TEST(HeapReportLine, FormatsThroughTheNarrowPath) {
    char line[512];
    // 4160 / 1024 is exactly 4.0625, so three decimals again meet the half case and give 4.062.
    const int n = FormatStringBounded(
        CharCodeFormat::Ascii, 0, CharCodeFormat::Ascii, CharCodeState.WideCharCodeFormat, line, 512,
        "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  addr:%08x", 4160,
        4160 / 1024.0, 4096, 4.0, 37, "main/mvchar", 123, 7, 0xBEEF);
    EXPECT_STREQ(line, "\tsize:      4160(     4.062kb)  user size:      4096(     4.000kb)  time:00037  "
                       "file:main/mvchar                 line:123     ID:7      addr:0000beef");
    EXPECT_EQ(n, static_cast<int>(strlen(line)));
}
