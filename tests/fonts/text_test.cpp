// Text beyond UTF-16 strings on one line: UTF-8 text against the same text in UTF-16 pixel by
// pixel (the UTF-8 made by the system's own converter), ill-formed UTF-8 against U+FFFD, text
// wrapped to a width against each line of the layout drawn where it belongs, and the ascent and
// descent against GDI's metrics of the face.
#include "fonttest.h"
#include "testing.h"

#include <algorithm>

using namespace Morva;
using namespace FontTest;

namespace {

// Asks the converter twice: the first call, with no buffer, returns the byte count, and the second
// fills a string of exactly that size. The explicit length keeps the terminator out of the count,
// so size() is the number of text bytes and can be passed on as a byte length. Empty text converts
// to zero bytes and gives an empty string.
std::string Utf8Of(const std::wstring &text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// Clears the shared Screen, runs the drawing and returns a copy of the canvas. The clear keeps one
// drawing from showing through in the next, and the copy lets a test hold several results although
// every call reuses the same canvas. Expectations placed inside the callable run as part of the
// drawing.
template <typename Draw> std::vector<uint32_t> Drawn(Draw draw) {
    Screen.Clear(0);
    draw();
    return Screen.Pixels;
}

struct FontCase {
    const wchar_t *Face;
    int Size, Type, Edge;
};

} // namespace

TEST_F(FontsTest, Utf8TextDrawsThePixelsOfTheSameUtf16Text) {
    const FontCase fonts[] = {
        {L"DejaVu Sans", 18, 0x00, 0}, {L"IPAGothic", 20, 0x02, 0}, {L"IPAGothic", 16, 0x13, 2}, {L"DejaVu Serif", 23, 0x22, 0}};
    // The last text mixes two-byte letters, three-byte symbols and two characters beyond U+FFFF,
    // which take a surrogate pair in UTF-16 and four bytes in UTF-8. Each text needs at least
    // seven UTF-16 units, and its seventh must not be the first half of a pair, because the loop
    // below cuts there.
    const wchar_t *texts[] = {
        L"AVATAR To, Wavy gjpq {}|@ 0123",
        L"日本語のテキスト、ひらがな。カタカナ",
        L"混ざった Mixed テキスト\n二行目 second line",
        L"Ünïcödé ß ø € \x2603 \U00020B9F\U0002000B pairs",
    };
    for (const FontCase &c : fonts) {
        const int font = CreateFontToHandle(c.Face, c.Size, 6, c.Type, -1, c.Edge);
        ASSERT_GE(font, 0);
        for (const wchar_t *text : texts) {
            SCOPED_TRACE(testing::Message() << "type " << c.Type << " text " << Utf8Of(text));
            const std::string utf8 = Utf8Of(text);
            const std::vector<uint32_t> wide = Drawn([&] { EXPECT_EQ(DrawTextWithFont(10, 10, text, -1, 0xFFC040, font, 0x2040FF), 0); });
            const std::vector<uint32_t> narrow =
                Drawn([&] { EXPECT_EQ(DrawTextUtf8WithFont(10, 10, utf8.c_str(), -1, 0xFFC040, font, 0x2040FF), 0); });
            const Difference d = Compare(narrow, wide);
            // Two blank canvases would also compare equal, so a minimum of ink proves that the
            // text was really drawn.
            EXPECT_GT(d.Ink, 100);
            EXPECT_EQ(d.Differing, 0);
            EXPECT_EQ(GetTextWidthUtf8WithFont(utf8.c_str(), -1, font), GetTextWidthWithFont(text, -1, font));
            // A length counts units in UTF-16 and bytes in UTF-8: the first seven characters either way.
            const std::string first = Utf8Of(std::wstring(text, 7));
            // The same cut is 7 units here and first.size() bytes below. For "Ünïcödé" that is 7
            // units against 11 bytes, as four of its letters take two bytes each.
            const std::vector<uint32_t> wide7 = Drawn([&] { DrawTextWithFont(10, 10, text, 7, 0xFFFFFF, font, 0); });
            const std::vector<uint32_t> narrow7 =
                Drawn([&] { DrawTextUtf8WithFont(10, 10, utf8.c_str(), static_cast<int>(first.size()), 0xFFFFFF, font, 0); });
            EXPECT_EQ(Compare(narrow7, wide7).Differing, 0);
            EXPECT_EQ(GetTextWidthUtf8WithFont(utf8.c_str(), static_cast<int>(first.size()), font),
                      GetTextWidthWithFont(text, 7, font));
        }
        DeleteFontHandle(font);
    }
}

TEST_F(FontsTest, IllFormedUtf8DrawsTheReplacementCharacterForEachBrokenPart) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 18, 6, 0x00);
    ASSERT_GE(font, 0);
    // Has to hold before the cases mean anything: if the face drew nothing for U+FFFD, a decoder
    // that dropped broken bytes would give the same pixels as one that replaced them.
    EXPECT_GT(Compare(DrawOnScreen(font, L"\xFFFD"), std::vector<uint32_t>(Screen.Pixels.size(), 0)).Ink, 20)
        << "the face draws U+FFFD";
    // Length is in bytes, with -1 for text that runs to its terminator. Same is the UTF-16 text
    // that must give identical pixels and width.
    struct Case {
        const char *Bytes;
        int Length;
        const wchar_t *Same;
    };
    // A truncated but so far valid prefix counts as one broken part, while a byte that can't
    // continue the sequence starts a new one. E3 81 is a good beginning, so it yields one U+FFFD;
    // ED may not be followed by A0, so ED, A0 and 80 yield one each. Literals are split before B
    // because a hex escape would otherwise take it in as another digit.
    const Case cases[] = {
        {"A\x80" "B", -1, L"A\xFFFD" L"B"},                       // a stray continuation byte
        {"A\xE3\x81" "B", -1, L"A\xFFFD" L"B"},                   // cut short: one replacement
        {"\xC0\xAF" "x", -1, L"\xFFFD\xFFFD" L"x"},               // overlong
        {"\xED\xA0\x80 s", -1, L"\xFFFD\xFFFD\xFFFD s"},          // a surrogate
        {"x\xF4\x90\x80\x80y", -1, L"x\xFFFD\xFFFD\xFFFD\xFFFDy"},   // above U+10FFFF
        {"ab\xE3\x81\x82", 4, L"ab\xFFFD"},                       // the length cuts the sequence
        {"ab\xE3", -1, L"ab\xFFFD"},                              // the terminator does
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
        const std::vector<uint32_t> narrow = Drawn([&] { EXPECT_EQ(DrawTextUtf8WithFont(10, 10, c.Bytes, c.Length, 0xFFFFFF, font), 0); });
        const std::vector<uint32_t> wide = Drawn([&] { DrawTextWithFont(10, 10, c.Same, -1, 0xFFFFFF, font); });
        EXPECT_EQ(Compare(narrow, wide).Differing, 0);
        EXPECT_EQ(GetTextWidthUtf8WithFont(c.Bytes, c.Length, font), GetTextWidthWithFont(c.Same, -1, font));
    }
    // Empty text and length 0 draw nothing; a bad handle is refused with its code.
    EXPECT_EQ(DrawTextUtf8WithFont(0, 0, "", -1, 0xFFFFFF, font), 0);
    EXPECT_EQ(DrawTextUtf8WithFont(0, 0, "abc", 0, 0xFFFFFF, font), 0);
    EXPECT_EQ(DrawTextUtf8WithFont(0, 0, nullptr, -1, 0xFFFFFF, font), 0);
    EXPECT_EQ(GetTextWidthUtf8WithFont("abc", 0, font), 0);
    EXPECT_EQ(DrawTextUtf8WithFont(0, 0, "abc", -1, 0xFFFFFF, 0x12345), -1);
    // Read straight after the refused draw, before another library call can change the code.
    EXPECT_EQ(GetLastErrorCode(), FontErrorHandle);
    EXPECT_EQ(GetTextWidthUtf8WithFont("abc", -1, 0x12345), -1);
    DeleteFontHandle(font);
}

TEST_F(FontsTest, WrappedTextDrawsEachLineOfTheLayoutWhereItBelongs) {
    struct Case {
        const wchar_t *Face;
        int Type;
        const wchar_t *Text;
        const wchar_t *Widest;   // the wrap width is this line's width plus the slack (null: 0, no wrapping)
        int Slack;
        std::vector<std::wstring> Lines;
    };
    // IPAGothic is fixed-pitch (ASCII half as wide as ideographs and kana), so the lines follow
    // from the rules alone; DejaVu Sans kerns.
    const Case cases[] = {
        {L"IPAGothic", 0x00, L"The quick brown fox jumps over the lazy dog", L"The quick brown", 5,
         {L"The quick brown", L"fox jumps over", L"the lazy dog"}},
        {L"IPAGothic", 0x01, L"The quick brown fox jumps over the lazy dog", L"The quick brown", 5,
         {L"The quick brown", L"fox jumps over", L"the lazy dog"}},
        // No line starts with 。: the break moves one character back.
        {L"IPAGothic", 0x00, L"吾輩は猫である。名前はまだ無い。", L"吾輩は猫である", 8,
         {L"吾輩は猫であ", L"る。名前はまだ", L"無い。"}},
        {L"IPAGothic", 0x02, L"Unicode文字列を折り返す", L"Unicode文字", 4, {L"Unicode文字", L"列を折り返", L"す"}},
        {L"IPAGothic", 0x00, L"line one\n  indented line two", L"  indented", 3, {L"line one", L"  indented", L"line two"}},
        {L"IPAGothic", 0x00, L"Supercalifragilistic", L"Supercal", 0, {L"Supercal", L"ifragili", L"stic"}},
        {L"IPAGothic", 0x00, L"no wrap at all\nhere", nullptr, 0, {L"no wrap at all", L"here"}},
        {L"DejaVu Sans", 0x00, L"AVAVAV AVA", L"AVAVAV", 0, {L"AVAVAV", L"AVA"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " " << Utf8Of(c.Text));
        const int font = CreateFontToHandle(c.Face, 16, 6, c.Type);
        ASSERT_GE(font, 0);
        // The expected lines for this face are worked out by counting cells, so these checks are
        // fatal: with a substituted or proportional face the line comparisons below would fail for
        // an unrelated reason.
        if (wcscmp(c.Face, L"IPAGothic") == 0) {
            // One advance for ASCII, one about twice as wide for the rest (the face's rounding).
            const int half = GetTextWidthWithFont(L"i", -1, font), whole = GetTextWidthWithFont(L"語", -1, font);
            ASSERT_EQ(GetTextWidthWithFont(L"W", -1, font), half) << "fixed pitch";
            ASSERT_EQ(GetTextWidthWithFont(L"あ", -1, font), whole) << "fixed pitch";
            ASSERT_NEAR(whole, 2 * half, 4);
        }
        // Measuring a line instead of fixing a number of pixels ties the wrap width to the face.
        // "Unicode文字" takes about 11 half cells; five wide characters of the rest need 10 and a
        // sixth would need 12, more than the slack covers, so す falls to a third line. Slack has
        // to stay too small to let another character in.
        const int width = c.Widest != nullptr ? GetTextWidthWithFont(c.Widest, -1, font) + c.Slack : 0;
        const int lineHeight = GetFontLineHeight(font);
        // Builds the reference from single-line draws, line k at 30 + k * lineHeight. The space at
        // a wrap point belongs to neither line, whereas the spaces after a newline are kept, as in
        // "  indented".
        const std::vector<uint32_t> expected = Drawn([&] {
            for (size_t k = 0; k < c.Lines.size(); k++)
                DrawTextWithFont(20, 30 + static_cast<int>(k) * lineHeight, c.Lines[k].c_str(), -1, 0xFFFFFF, font, 0x0000FF);
        });
        const std::vector<uint32_t> wrapped =
            Drawn([&] { EXPECT_EQ(DrawTextWrappedWithFont(20, 30, width, c.Text, -1, 0xFFFFFF, font, 0x0000FF), 0); });
        const std::string utf8 = Utf8Of(c.Text);
        const std::vector<uint32_t> wrapped8 =
            Drawn([&] { EXPECT_EQ(DrawTextWrappedUtf8WithFont(20, 30, width, utf8.c_str(), -1, 0xFFFFFF, font, 0x0000FF), 0); });
        const Difference d = Compare(wrapped, expected);
        EXPECT_GT(d.Ink, 100);
        EXPECT_EQ(d.Differing, 0);
        EXPECT_EQ(Compare(wrapped8, expected).Differing, 0);
        int widest = 0;
        // The reported width is that of the widest laid-out line, not the wrap width: in the first
        // case it is 5 pixels less, the slack.
        for (const std::wstring &line : c.Lines) widest = std::max(widest, GetTextWidthWithFont(line.c_str(), -1, font));
        int w = -1, h = -1;
        EXPECT_EQ(GetTextWrappedSizeWithFont(c.Text, -1, width, font, &w, &h), static_cast<int>(c.Lines.size()));
        EXPECT_EQ(w, widest);
        EXPECT_EQ(h, static_cast<int>(c.Lines.size()) * lineHeight);
        // Reset so that values left by the UTF-16 call can't pass for results of the UTF-8 one.
        w = h = -1;
        EXPECT_EQ(GetTextWrappedSizeUtf8WithFont(utf8.c_str(), -1, width, font, &w, &h), static_cast<int>(c.Lines.size()));
        EXPECT_EQ(w, widest);
        EXPECT_EQ(h, static_cast<int>(c.Lines.size()) * lineHeight);
        DeleteFontHandle(font);
    }
    // Empty text has 0 lines, which is a valid answer and distinct from the -1 of a bad handle;
    // both sizes may be null.
    EXPECT_EQ(GetTextWrappedSizeWithFont(L"", -1, 100, -2, nullptr, nullptr), 0);
    EXPECT_EQ(GetTextWrappedSizeWithFont(L"a", -1, 100, 0x12345, nullptr, nullptr), -1);
    EXPECT_EQ(DrawTextWrappedWithFont(0, 0, 100, L"a", -1, 0xFFFFFF, 0x12345), -1);
}

TEST_F(FontsTest, AscentAndDescentAreTheFacesMetrics) {
    const FontCase fonts[] = {{L"IPAGothic", 16, 0x00, 0}, {L"DejaVu Sans", 20, 0x02, 0}, {L"DejaVu Serif", 23, 0x01, 2},
                              {L"IPAGothic", 24, 0x12, 0}, {L"DejaVu Sans", 15, 0x22, 0}};
    for (const FontCase &c : fonts) {
        SCOPED_TRACE(testing::Message() << "size " << c.Size << " type " << c.Type);
        const int font = CreateFontToHandle(c.Face, c.Size, 6, c.Type, -1, c.Edge);
        ASSERT_GE(font, 0);
        // GDI's metrics of the face the font draws with (for supersampled types, s times larger).
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(Font(font)->Platform.GdiFont));
        TEXTMETRICW metrics;
        ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
        // The font still belongs to the handle, so it is taken out of the device context before
        // that is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        const int s = FontTypeScale(c.Type);
        if (s == 1) {
            EXPECT_EQ(GetFontAscent(font), metrics.tmAscent);
            EXPECT_EQ(GetFontDescent(font), metrics.tmDescent);
        } else {
            // The ascent is rounded to nearest and the total height rounded down, which leaves the
            // descent as the remainder. With s = 4, ascent 61 and descent 15, the ascent is 63 / 4
            // = 15, the height 76 / 4 = 19 and the descent 4, against an exact 3.75; hence the
            // tolerance on the descent alone.
            EXPECT_EQ(GetFontAscent(font), (metrics.tmAscent + s / 2) / s);
            EXPECT_NEAR(GetFontDescent(font), static_cast<double>(metrics.tmDescent) / s, 1.0);
            EXPECT_EQ(GetFontAscent(font) + GetFontDescent(font), metrics.tmHeight / s);
        }
        EXPECT_GT(GetFontDescent(font), 0);
        DeleteFontHandle(font);
    }
    // A font data file keeps the metrics of the face it came from.
    ASSERT_EQ(RunGenerator(L"\"DejaVu Sans\" 21 metrics.fntf --type 0x02 --text Hg"), 0u);
    const int fromFile = LoadFontDataFile(L"metrics.fntf");
    // Same face, size and type as given to the generator, so both handles must report equal
    // metrics.
    const int fromFace = CreateFontToHandle(L"DejaVu Sans", 21, 6, 0x02);
    ASSERT_GE(fromFile, 0);
    ASSERT_GE(fromFace, 0);
    // Without this, two failed queries returning -1 would satisfy the equality below.
    EXPECT_GT(GetFontAscent(fromFile), 10);
    EXPECT_EQ(GetFontAscent(fromFile), GetFontAscent(fromFace));
    EXPECT_EQ(GetFontDescent(fromFile), GetFontDescent(fromFace));
    EXPECT_GT(GetFontAscent(-2), 0);   // the default font
    EXPECT_EQ(GetFontAscent(0x12345), -1);
    EXPECT_EQ(GetFontDescent(0x12345), -1);
    DeleteFontHandle(fromFile);
    DeleteFontHandle(fromFace);
}
