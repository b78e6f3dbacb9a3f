// Glyph metrics and the cache: edge sizes and masks, spaces, line feeds, kerning, slots and
// replacement, image characters, the default font and its fallback, lost cache graphs and
// rebuilding, bad handles and damaged font data.
#include "fonttest.h"
#include "mvfontwriter.h"
#include "testing.h"
#include "mvmemory.h"
#include "windows/mvwin.h"

using namespace Morva;
using namespace FontTest;

namespace {

// Drives the font functions over the software screen and checks what they leave behind: widths,
// pixels, cache entries, graph counts and log lines. The helpers feed the tests: one copies a
// glyph's cache entry, with an empty entry for a missing glyph, one builds a tiny font data file
// in memory, and one turns a drawn dot into row counts. Pictures come back from DrawOnScreen as
// copies, so a test can draw again and compare the two. The screen and the OsApi table are shared,
// so tests that alter the width, the colour depth or the CreateFontW entry put the old value back
// themselves.
FontCacheEntry Glyph(int font, uint32_t code) {
    FontCacheEntry *e = FindFontGlyph(Font(font), code);
    return e != nullptr ? *e : FontCacheEntry{};
}

// A font data file whose glyph 'x' is one ink pixel (8-bit levels when levels, else 1 bit).
std::vector<uint8_t> DotFont(bool levels) {
    MvFont::FontFile file;
    file.FaceName = u"Dot";
    file.BaseInfo.Size = 10;
    file.BaseInfo.LineHeight = 11;
    file.BaseInfo.CellSize = 10;
    file.ImageFormat = levels ? 2 : 0;
    MvFont::Glyph dot;
    dot.Code = 'x';
    dot.Width = dot.Height = 1;
    dot.Pitch = 1;
    dot.Advance = 3;
    // One pixel takes one byte in either format: a level of 255, or a 1-bit row whose top bit is
    // that single pixel.
    dot.Image = {static_cast<uint8_t>(levels ? 255 : 0x80)};
    file.Glyphs.push_back(dot);
    return MvFont::WriteFontData(file);
}

// Rows of the drawn edge around a single dot: covered pixels per row.
std::vector<int> EdgeRows(int font) {
    // The edge is blue because a black one could not be told from the cleared screen.
    const std::vector<uint32_t> screen = DrawOnScreen(font, L"x", 20, 20, 0x0000FF);
    std::vector<int> rows;
    for (int y = 0; y < 60; y++) {
        int count = 0;
        for (int x = 0; x < 60; x++)
            if (screen[static_cast<size_t>(y) * Screen.Width + x] != 0) count++;
        // Blank rows are dropped, so the result does not depend on where the dot landed
        // vertically. With edge 1 the dot and its surroundings give 3, 3, 3.
        if (count > 0) rows.push_back(count);
    }
    return rows;
}

// Glyph bitmaps GDI was asked for (one per rasterised glyph with pixels).
int GlyphBitmaps;
decltype(&::GetGlyphOutlineW) RealGlyphOutline;
DWORD WINAPI CountingGlyphOutline(HDC dc, UINT code, UINT format, LPGLYPHMETRICS metrics, DWORD size, LPVOID buffer,
                                  const MAT2 *matrix) {
    if (buffer != nullptr) GlyphBitmaps++;
    return RealGlyphOutline(dc, code, format, metrics, size, buffer, matrix);
}

} // namespace

TEST_F(FontsTest, EdgeSizesWidenCellsAndAdvances) {
    const int plain = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    const FontCacheEntry a = Glyph(plain, 'A');
    // The measurements before an edge is added; the expected sizes below are worked out from
    // these.
    const FontBaseInfo source = Font(plain)->SourceBaseInfo;
    for (int edge : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE(edge);
        const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x01, -1, edge);
        ASSERT_GE(font, 0);
        // The cell rounds up to a multiple of 8 and the line height to a multiple of 2. With a
        // source cell and line height of 19 and edge 1, both need 21, which gives a cell of 24 and
        // a line of 22.
        const int cell = (source.CellSize + 2 * edge + 7) / 8 * 8;
        const int line = (source.LineHeight + 2 * edge + 1) / 2 * 2;
        // A cell must hold a whole line as well, so the larger of the two values wins.
        EXPECT_EQ(Font(font)->BaseInfo.CellSize, cell > line ? cell : line);
        EXPECT_EQ(Font(font)->BaseInfo.LineHeight, line);
        const FontCacheEntry e = Glyph(font, 'A');
        // The edge lies on both sides of the glyph, hence twice its size here and in the width and
        // height.
        EXPECT_EQ(e.Advance, a.Advance + 2 * edge);
        EXPECT_EQ(e.Width, a.Width + 2 * edge);
        EXPECT_EQ(e.Height, a.Height + 2 * edge);
        // A space has no ink to surround but still widens, which keeps it in step with the
        // letters.
        EXPECT_EQ(Glyph(font, ' ').Advance, Glyph(plain, ' ').Advance + 2 * edge);
        DeleteFontHandle(font);
    }
}

TEST_F(FontsTest, EdgeMasksHaveTheirShapes) {
    struct Case {
        int Size;
        std::vector<int> Rows;
    };
    // Pixels per row from top to bottom, the dot itself included. An edge of n reaches n pixels
    // each way, so a case has 2n + 1 rows: edge 3 has 7. Edge 5 is a full 11 by 11 square, the
    // smaller ones have cut corners.
    const Case cases[] = {
        {1, {3, 3, 3}},
        {2, {3, 5, 5, 5, 3}},
        {3, {1, 5, 5, 7, 5, 5, 1}},
        {4, {5, 7, 9, 9, 9, 9, 9, 7, 5}},
        {5, {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}},
    };
    // Both image formats must give the same shapes. EdgeRows counts any pixel that is not black,
    // so this checks the reach of the edge and not its strength.
    for (bool levels : {false, true}) {
        const std::vector<uint8_t> file = DotFont(levels);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "edge " << c.Size << " levels " << levels);
            const int font = LoadFontDataFromMemory(file.data(), static_cast<int>(file.size()), c.Size);
            ASSERT_GE(font, 0);
            EXPECT_EQ(EdgeRows(font), c.Rows);
            DeleteFontHandle(font);
        }
    }
}

TEST_F(FontsTest, SpacesLineFeedsAndKerning) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 20, 6, 0x00);
    ASSERT_GE(font, 0);
    FontHandleData *f = Font(font);
    // Spaces take a slot and advance the pen but draw nothing.
    const std::vector<uint32_t> blank = DrawOnScreen(font, L" \x3000 ");
    // Compare counts ink in either picture, so against an all-black one it counts just the pixels
    // that were drawn.
    EXPECT_EQ(Compare(blank, std::vector<uint32_t>(blank.size(), 0)).Ink, 0);
    EXPECT_EQ(f->CacheCodeMap[' '].Cached, 1u);
    EXPECT_EQ(f->CacheCodeMap[0x3000].Cached, 1u);
    const int space = Glyph(font, ' ').Advance, wide = Glyph(font, 0x3000).Advance;
    EXPECT_GT(space, 0);
    EXPECT_EQ(GetTextWidthWithFont(L" \x3000 ", -1, font), 2 * space + wide);

    // A line feed starts the next line at the left edge, LineHeight lower.
    const std::vector<uint32_t> twoLines = DrawOnScreen(font, L"Ag\nB", 30, 40);
    // Cleared once by hand, because DrawOnScreen would wipe the first line before drawing the
    // second.
    Screen.Clear(0);
    DrawTextWithFont(30, 40, L"Ag", -1, 0xFFFFFF, font, 0);
    DrawTextWithFont(30, 40 + f->BaseInfo.LineHeight, L"B", -1, 0xFFFFFF, font, 0);
    EXPECT_EQ(Compare(twoLines, Screen.Pixels).Differing, 0);
    // The second line is the shorter one and adds nothing: the lines' widths are not summed.
    EXPECT_EQ(GetTextWidthWithFont(L"Ag\nB", -1, font), GetTextWidthWithFont(L"Ag", -1, font));

    // Kerning is added between a pair and never after the last character.
    const FontKerningPair *pair = nullptr;
    for (uint32_t i = 0; i < f->BaseInfo.KerningPairCount && pair == nullptr; i++)
        if (f->KerningPairs[i].First == 'A' && f->KerningPairs[i].Second == 'V') pair = &f->KerningPairs[i];
    // Must stop the test here, since the pair is dereferenced below.
    ASSERT_NE(pair, nullptr) << "DejaVu Sans kerns A and V";
    const int a = Glyph(font, 'A').Advance, v = Glyph(font, 'V').Advance;
    EXPECT_EQ(GetTextWidthWithFont(L"AV", -1, font), a + v + pair->Amount);
    EXPECT_EQ(GetTextWidthWithFont(L"A", -1, font), a);
    // The length ends the string after V. The A that follows in memory must not bring in kerning
    // for V and A.
    EXPECT_EQ(GetTextWidthWithFont(L"AVA", 2, font), a + v + pair->Amount);
    // Drawing the pair puts V where the kerned advance says.
    const std::vector<uint32_t> kerned = DrawOnScreen(font, L"AV", 10, 10);
    Screen.Clear(0);
    DrawTextWithFont(10, 10, L"A", -1, 0xFFFFFF, font, 0);
    // The kerning amount moves the second glyph. With an advance of 14 and an amount of -1, V is
    // drawn at 10 + 14 - 1 = 23.
    DrawTextWithFont(10 + a + pair->Amount, 10, L"V", -1, 0xFFFFFF, font, 0);
    EXPECT_EQ(Compare(kerned, Screen.Pixels).Differing, 0);
}

TEST_F(FontsTest, TextLongerThanTheCacheEvictsTheOldestGlyphs) {
    const int font = CreateFontToHandle(L"IPAGothic", 120, 6, 0x00);
    ASSERT_GE(font, 0);
    FontHandleData *f = Font(font);
    const int slots = f->CacheSlotCount;
    ASSERT_GT(slots, 1);
    ASSERT_LT(slots, 60) << "a large face leaves few slots";
    std::wstring text;
    // Distinct codes, so no glyph is found again and five more are needed than there are slots.
    // With 20 slots the string has 25 characters, from U+4E00 to U+4EA8.
    for (int i = 0; i < slots + 5; i++) text.push_back(static_cast<wchar_t>(0x4E00 + i * 7));
    // Set before both pictures are made, as they take their row length from it. At most 59 + 5 =
    // 64 characters of about 120 pixels need 7680 of these 10240.
    Screen.Width = 640 * 16;   // room for the whole string
    const std::vector<uint32_t> ours = DrawOnScreen(font, text, 0, 0);
    const std::vector<uint32_t> gdi = GdiOnScreen(font, text, false, 0, 0);
    EXPECT_EQ(Compare(ours, gdi).Differing, 0) << "every glyph drawn though the cache was too small";
    Screen.Width = 640;
    Screen.Clear();
    // Round robin: the first glyphs of the string were replaced by its last ones.
    EXPECT_EQ(f->CacheCodeMap[text[0]].Cached, 0u);
    EXPECT_EQ(f->CacheCodeMap[text.back()].Cached, 1u);
    int cached = 0;
    for (wchar_t c : text) cached += static_cast<int>(f->CacheCodeMap[c].Cached);
    // The slots are full with glyphs of this string, so exactly five were pushed out: with 20
    // slots, 20 of the 25 remain.
    EXPECT_EQ(cached, slots);
    // A glyph is written into the cache texture once: drawing the tail again uploads nothing.
    const int uploads = Screen.Uploads;
    // The last three characters were cached last and so still have their slots.
    DrawOnScreen(font, text.substr(text.size() - 3));
    EXPECT_EQ(Screen.Uploads, uploads);
}

TEST_F(FontsTest, GlyphsOfTheStringBeingDrawnStayInTheCache) {
    // A glyph cached by an earlier string comes first in a string with a cache's worth of new
    // glyphs: the batch of new glyphs leaves its slot alone, so that nothing of the string has to
    // be made again while it is drawn.
    const int font = CreateFontToHandle(L"IPAGothic", 120, 6, 0x00);
    ASSERT_GE(font, 0);
    const int slots = Font(font)->CacheSlotCount;
    ASSERT_LT(slots, 60) << "a large face leaves few slots";
    DrawOnScreen(font, L"\x4E00");
    std::wstring text = L"\x4E00";
    for (int i = 1; i <= slots; i++) text.push_back(static_cast<wchar_t>(0x4E00 + i * 7));
    RealGlyphOutline = OsApi.GetGlyphOutlineW;
    OsApi.GetGlyphOutlineW = CountingGlyphOutline;
    GlyphBitmaps = 0;
    const int uploads = Screen.Uploads;
    Screen.Width = 640 * 16;   // room for the whole string
    const std::vector<uint32_t> ours = DrawOnScreen(font, text, 0, 0);
    OsApi.GetGlyphOutlineW = RealGlyphOutline;
    // Each new glyph is made once: all but one in the batch, the last alone in the slot of the
    // first glyph, which is drawn by then.
    EXPECT_EQ(GlyphBitmaps, slots);
    EXPECT_EQ(Screen.Uploads - uploads, 2);
    EXPECT_EQ(Compare(ours, GdiOnScreen(font, text, false, 0, 0)).Differing, 0);
    Screen.Width = 640;
    Screen.Clear();
}

TEST_F(FontsTest, CodesAboveTheBasicPlaneAreCachedAndDrawn) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    const uint32_t high = 0x1D400;   // a surrogate pair in UTF-16
    const std::wstring text = L"a\U0001D400b";
    const std::vector<uint32_t> ours = DrawOnScreen(font, text, 10, 10);
    // Codes that do not fit in 16 bits are kept in a list of their own. The count is asserted
    // first because the next line reads entry 0.
    ASSERT_EQ(Font(font)->CacheHighCodeCount, 1);
    EXPECT_EQ(Font(font)->CacheHighCodes[0]->Code, high);
    const int a = Glyph(font, 'a').Advance, x = Glyph(font, high).Advance;
    EXPECT_GT(x, 0);
    EXPECT_EQ(GetTextWidthWithFont(text.c_str(), -1, font), a + x + Glyph(font, 'b').Advance);
    // The pair is one character: the same picture as the three drawn one by one.
    Screen.Clear(0);
    DrawTextWithFont(10, 10, L"a", -1, 0xFFFFFF, font, 0);
    DrawTextWithFont(10 + a, 10, L"\U0001D400", -1, 0xFFFFFF, font, 0);
    DrawTextWithFont(10 + a + x, 10, L"b", -1, 0xFFFFFF, font, 0);
    EXPECT_EQ(Compare(ours, Screen.Pixels).Differing, 0);
    EXPECT_EQ(Font(font)->CacheHighCodeCount, 1) << "found again, not cached twice";
}

TEST_F(FontsTest, TextOfAnyLengthIsDecodedWhole) {
    // Strings up to 1024 characters are decoded into a static buffer, longer ones into a block of
    // their own; a pair split by the length or by the buffer's end is still one character.
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    ASSERT_GE(font, 0);
    // 0xD835 is the first half of the UTF-16 pair for U+1D400. Its own width is needed for the
    // case where the length cuts the pair.
    const int x = Glyph(font, 'x').Advance, high = Glyph(font, 0x1D400).Advance, lone = Glyph(font, 0xD835).Advance;
    ASSERT_GT(x, 0);
    // 1023 units come before the pair, so its halves are units 1023 and 1024, one on each side of
    // the 1024 boundary. The whole string has 1026 units.
    const std::wstring pairAtTheEnd = std::wstring(1023, L'x') + L"𝐀" + L"x";
    const struct {
        std::wstring Text;
        int Length;
        int Width;
    } cases[] = {
        {std::wstring(1024, L'x'), -1, 1024 * x},
        {std::wstring(1500, L'x'), -1, 1500 * x},
        {std::wstring(3000, L'x'), 2000, 2000 * x},
        {pairAtTheEnd, -1, 1024 * x + high},
        {pairAtTheEnd, 1024, 1023 * x + lone},
        {pairAtTheEnd, 5000, 1024 * x + high},
    };
    // Length -1 reads to the terminator. A length of 1024 keeps only the first half of the pair,
    // giving 1023 x's and the lone half. A length of 5000 goes past the end and must stop at the
    // terminator, giving the full width.
    for (const auto &c : cases)
        EXPECT_EQ(GetTextWidthWithFont(c.Text.c_str(), c.Length, font), c.Width)
            << c.Text.size() << " units, length " << c.Length;
}

TEST_F(FontsTest, ImageCharactersReplaceGlyphsAndStopAt256) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    BaseImage image;
    ASSERT_EQ(CreateARGB8BaseImage(4, 3, &image), 0);
    FillBaseImage(&image, 255, 255, 255);
    // Written pixel by pixel to give them an alpha of 255, which the fill above is not passed.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) SetBaseImagePixel(&image, x, y, 255, 255, 255, 255);
    const int graph = FontTexture.GraphFromImage(&image);
    ReleaseBaseImage(&image);
    // Fills the table with U+4E00 to U+4EFF. The last three arguments are the image's offset, 1
    // right and 2 down, and its advance, 9; the checks below rely on them.
    for (int i = 0; i < 256; i++) {
        const wchar_t text[2] = {static_cast<wchar_t>(0x4E00 + i), 0};
        ASSERT_EQ(RegisterFontImageChar(font, text, graph, 1, 2, 9), 0) << i;
    }
    EXPECT_EQ(RegisterFontImageChar(font, L"\x5100", graph, 0, 0, 5), -1) << "the 257th";
    // A code that is already registered reuses its entry, so this works with a full table, while
    // 'A' would need a new entry even though the face has a glyph for it.
    EXPECT_EQ(RegisterFontImageChar(font, L"\x4E00", graph, 0, 0, 5), 0) << "replacing one";
    EXPECT_EQ(RegisterFontImageChar(font, L"A", graph, 0, 0, 5), -1) << "still 256";
    // U+4E00 now has the advance 5 from its replacement; U+4E01 keeps 9.
    EXPECT_EQ(GetTextWidthWithFont(L"\x4E00\x4E01", -1, font), 5 + 9);
    const std::vector<uint32_t> screen = DrawOnScreen(font, L"\x4E01", 10, 10);
    int ink = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) ink += screen[static_cast<size_t>(y) * Screen.Width + x] != 0;
    // The 4 by 3 image is drawn and nothing else: 12 pixels, with no glyph of the face beneath.
    EXPECT_EQ(ink, 12);
    // From the pen at (10, 10), the offsets 1 and 2 lead to column 11, row 12.
    EXPECT_EQ(screen[static_cast<size_t>(12) * Screen.Width + 11], 0xFFFFFFu);
}

TEST_F(FontsTest, DefaultFontFallsBackToTheEmbeddedGlyphsWithoutFaces) {
    EXPECT_EQ(GetFontSizeValue(-2), 16);
    EXPECT_EQ(FallbackFontInUse, 0);
    // The fixture has already started the font system with real faces, so it has to be stopped
    // before it can start without any.
    TerminateFontSystem();
    // No face can be made at all.
    auto createFont = OsApi.CreateFontW;
    OsApi.CreateFontW = NoFace;
    ASSERT_EQ(InitializeFontSystem(), 0);
    // Faces can be made again from here on, so the checks at the end show that the fallback stays
    // because it is kept and not for lack of a face.
    OsApi.CreateFontW = createFont;
    EXPECT_EQ(FallbackFontInUse, 1);
    EXPECT_EQ(GetTextWidthWithFont(L"AB", -1, -2), 16);
    EXPECT_EQ(GetTextWidthWithFont(L"A B", -1, -2), 24) << "the file's space advances 8";
    EXPECT_EQ(GetTextWidthWithFont(L"\x3042", -1, -2), 0) << "nothing for codes outside ASCII";
    const std::vector<uint32_t> screen = DrawOnScreen(-2, L"A\x3042", 0, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The fallback picture has 16 characters to a row, one byte wide and 16 pixel rows
            // high. 'A' is code 65 = 4 * 16 + 1, so it starts at pixel row 64 in byte column 1,
            // leftmost pixel in the top bit. Columns 8 to 15 must stay black: the kana draws
            // nothing.
            const bool ink = x < 8 && (FallbackGlyphImage[(64 + y) * 16 + 1] >> (7 - x) & 1);
            ASSERT_EQ(screen[static_cast<size_t>(y) * Screen.Width + x], ink ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    // Asking for the default font again keeps the fallback.
    const int handle = DefaultFontHandle;
    EXPECT_EQ(GetFontSizeValue(-2), 16);
    EXPECT_EQ(DefaultFontHandle, handle);
}

TEST_F(FontsTest, DefaultFontFollowsItsSettings) {
    // Kept to show later that this handle no longer names a font.
    const int first = DefaultFontHandle;
    EXPECT_EQ(GetFontSizeValue(-2), 16);
    EXPECT_EQ(SetDefaultFontSettings(L"DejaVu Serif", 24, 6, 0x02), 0);
    EXPECT_EQ(GetFontSizeValue(-2), 24);
    EXPECT_EQ(GetFontSizeValue(first), -1) << "the old default font was deleted";
    const int second = DefaultFontHandle;
    EXPECT_EQ(GetFontSizeValue(-2), 24);
    EXPECT_EQ(DefaultFontHandle, second) << "unchanged settings keep the font";
    // Deleting the default font through its own handle resets DefaultFontHandle to -1. The
    // settings survive, so the next use of -2 makes a font of size 24 again.
    DeleteFontHandle(second);
    EXPECT_EQ(DefaultFontHandle, -1);
    EXPECT_EQ(GetFontSizeValue(-2), 24) << "made again on demand";
}

TEST_F(FontsTest, LostCacheGraphsAndRebuildsDrawTheSamePixels) {
    const int font = CreateFontToHandle(L"DejaVu Sans", 18, 6, 0x03, -1, 2);
    // The temporary file lives only until this statement ends. The later draws and the rebuild
    // therefore depend on what the font keeps for itself. Both DotFont calls build the same bytes,
    // so data and size agree.
    const int data = LoadFontDataFromMemory(DotFont(true).data(), static_cast<int>(DotFont(true).size()), 1);
    ASSERT_GE(font, 0);
    ASSERT_GE(data, 0);
    const std::wstring text = L"Edge test: AV gjpq";
    const std::vector<uint32_t> before = DrawOnScreen(font, text, 10, 10, 0xFF0000);
    const std::vector<uint32_t> dotBefore = DrawOnScreen(data, L"xx", 10, 10, 0xFF0000);
    // The graphs go (as with a screen mode change); the next string makes the cache again.
    LoseAllSoftGraphs();
    EXPECT_EQ(Font(font)->CacheGraphLost, 1);
    EXPECT_EQ(Compare(DrawOnScreen(font, text, 10, 10, 0xFF0000), before).Differing, 0);
    // After a device restore every font is built again in place.
    LoseAllSoftGraphs();
    // The handles stay valid across the rebuild, and the same ones are used for the comparisons
    // below.
    ASSERT_EQ(RebuildAllFonts(), 0);
    EXPECT_EQ(GetFontSizeValue(font), 18);
    EXPECT_EQ(Compare(DrawOnScreen(font, text, 10, 10, 0xFF0000), before).Differing, 0);
    EXPECT_EQ(Compare(DrawOnScreen(data, L"xx", 10, 10, 0xFF0000), dotBefore).Differing, 0);
}

TEST_F(FontsTest, DeletingAFontReleasesItsGraphsAndSetsItsLostFlag) {
    // Counted first because the font system may already hold graphs; only the change matters.
    const int graphs = LiveSoftGraphs();
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x01);
    EXPECT_EQ(LiveSoftGraphs(), graphs + 2) << "the cache and its edge half";
    int lost = 0;
    // The font writes through this pointer when it is deleted, so the variable must outlive it.
    Font(font)->LostFlag = &lost;
    EXPECT_EQ(DeleteFontHandle(font), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(LiveSoftGraphs(), graphs);
    EXPECT_EQ(DeleteFontHandle(font), -1);
}

TEST_F(FontsTest, BadHandlesAndDamagedFilesFailWithALogLine) {
    // Starts an empty log, so that the searches at the end cannot match lines from an earlier
    // test.
    MorvaTest::StartFreshLog();
    EXPECT_EQ(DrawTextWithFont(0, 0, L"x", -1, 0xFFFFFF, 0x12345678, 0), -1);
    EXPECT_EQ(GetFontSizeValue(0x12345678), -1);
    // -1 is a bad handle, unlike -2, which stands for the default font.
    EXPECT_EQ(GetTextWidthWithFont(L"x", -1, -1), -1);
    std::vector<uint8_t> file = DotFont(false);
    file[20] = 7;   // HighCharCount beyond the characters
    EXPECT_EQ(LoadFontDataFromMemory(file.data(), static_cast<int>(file.size())), -1);
    // Byte 20 stays altered while the data is cut to 40 and then 30 bytes. Between them, the three
    // loads must reach three different checks, each with its own message in the log.
    file.resize(40);
    EXPECT_EQ(LoadFontDataFromMemory(file.data(), static_cast<int>(file.size())), -1);
    file.resize(30);
    EXPECT_EQ(LoadFontDataFromMemory(file.data(), static_cast<int>(file.size())), -1);
    EXPECT_EQ(LoadFontDataFile(L"no-such-file.fntf"), -1);
    const std::wstring log = MorvaTest::ReadLog();
    EXPECT_NE(log.find(L"フォントハンドル値が異常です"), std::wstring::npos);
    EXPECT_NE(log.find(L"フォントデータファイルを読み込めません：文字数又はカーニングペア数がデータの大きさと合いません"), std::wstring::npos);
    EXPECT_NE(log.find(L"フォントデータファイルを読み込めません：ヘッダー部の展開に失敗しました"), std::wstring::npos);
    EXPECT_NE(log.find(L"フォントデータファイルを読み込めません：フォントデータファイルではありません"), std::wstring::npos);
    EXPECT_NE(log.find(L"フォントデータファイル no-such-file.fntf のオープンに失敗しました"), std::wstring::npos);
}

TEST_F(FontsTest, RefillingALiveHandleReleasesTheOldFontAndAFailureKeepsIt) {
    const std::wstring text = L"Refill AV gjpq";
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00);
    ASSERT_GE(font, 0);
    // Faces of every kind in turn (GDI fonts, kerning pairs, edges, levels), each drawn.
    struct Face {
        const wchar_t *Name;
        int Size, Type, Edge;
    };
    const Face faces[] = {{L"DejaVu Sans", 40, 0x00, -1}, {L"DejaVu Serif", 24, 0x03, 2}, {L"IPAGothic", 30, 0x22, -1}};
    const auto refill = [&](const Face &face) {
        EXPECT_EQ(CreateFontToHandle(face.Name, face.Size, 6, face.Type, -1, face.Edge, 0, font), font);
        EXPECT_EQ(GetFontSizeValue(font), face.Size);
        DrawOnScreen(font, text);
    };
    for (const Face &face : faces) refill(face);
    const long long bytes = MemoryTotalAllocSize();
    const int blocks = MemoryAllocCount(), graphs = LiveSoftGraphs();
    for (int round = 0; round < 7; round++)
        for (const Face &face : faces) refill(face);
    EXPECT_EQ(MemoryTotalAllocSize(), bytes) << "after 21 more refills";
    EXPECT_EQ(MemoryAllocCount(), blocks);
    EXPECT_EQ(LiveSoftGraphs(), graphs);
    // The refilled handle draws what a new handle of the same face draws.
    const std::vector<uint32_t> refilled = DrawOnScreen(font, text, 10, 10, 0x0000FF);
    const int fresh = CreateFontToHandle(L"IPAGothic", 30, 6, 0x22);
    EXPECT_EQ(Compare(refilled, DrawOnScreen(fresh, text, 10, 10, 0x0000FF)).Differing, 0);
    DeleteFontHandle(fresh);

    // A creation that fails leaves the caller's font as it was.
    auto createFont = OsApi.CreateFontW;
    OsApi.CreateFontW = NoFace;
    EXPECT_EQ(CreateFontToHandle(L"DejaVu Sans", 50, 6, 0x00, -1, -1, 0, font), -1);
    OsApi.CreateFontW = createFont;
    EXPECT_EQ(CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x07, -1, -1, 0, font), -1) << "no such type";
    EXPECT_EQ(GetFontSizeValue(font), 30);
    EXPECT_EQ(Compare(DrawOnScreen(font, text, 10, 10, 0x0000FF), refilled).Differing, 0);
    EXPECT_EQ(MemoryTotalAllocSize(), bytes);
    EXPECT_EQ(LiveSoftGraphs(), graphs);
    // Handles that are not live fonts are refused.
    EXPECT_EQ(DeleteFontHandle(font), 0);
    EXPECT_EQ(CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x00, -1, -1, 0, font), -1);
}

TEST_F(FontsTest, FontDataWithHostileCellsTakesNoMemoryByThem) {
    // 454 bytes announcing cells of 4096 pixels: the cache would double to the largest texture.
    const std::vector<uint8_t> file = ReadBytes(MORVA_FONT_REGRESSIONS L"/cell-4096");
    ASSERT_EQ(file.size(), 454u);
    Screen.MaxTextureSize = 8192;
    MorvaTest::StartFreshLog();
    MemoryManager.LargestRequest = 0;
    const long long before = MemoryTotalAllocSize();
    const int font = LoadFontDataFromMemory(file.data(), static_cast<int>(file.size()));
    Screen.MaxTextureSize = 2048;
    EXPECT_EQ(font, -1);
    EXPECT_LT(MemoryManager.LargestRequest, size_t{1} << 20);
    EXPECT_EQ(MemoryTotalAllocSize(), before);
    EXPECT_NE(MorvaTest::ReadLog().find(L"フォントデータファイルを読み込めません：文字の大きさ、行の高さ又はセルサイズが上限を超えているか互いに合いません"),
              std::wstring::npos);
}

TEST_F(FontsTest, EightBitScreensGetTwoLevelFonts) {
    // Set before the font is made, because the type is settled at creation: 0x13 loses its
    // antialiasing bits and keeps only the edge bit, 0x01.
    Screen.ScreenBits = 8;
    const int font = CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x13);
    EXPECT_EQ(Font(font)->Type, 0x01);
    Screen.ScreenBits = 32;
}
