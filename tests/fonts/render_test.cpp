// Whole strings drawn from the glyph cache against GDI's own rendering of the same string and
// face: two-level exactly, antialiased within a small tolerance; Japanese through the default
// face's substitution; font data files from the generator against the face they came from.
#include "fonttest.h"
#include "testing.h"

using namespace Morva;
using namespace FontTest;

namespace {

// Draws strings through the library and through GDI, or from a generated file and from its face,
// and compares the pictures. A case names a face, size, type and text; one helper makes the font,
// draws both pictures, applies the exact or the tolerant comparison and deletes the font. The
// other tests compare glyph measurements, log lines, or files written by the generator process.
// Those files go through the working directory, where a later case overwrites the earlier one.
struct RenderCase {
    const wchar_t *Face;
    int Size;
    int Type;
    const wchar_t *Text;
};

// Has pairs that kern, such as AV and To, and letters and signs that reach below the baseline.
const wchar_t Latin[] = L"Hello, World! AVATAR To gjpq {}|@ 0123";
const wchar_t Japanese[] = L"日本語のテキスト、ひらがな。カタカナ";

void ExpectSameAsGdi(const RenderCase &c, bool antialiased) {
    SCOPED_TRACE(testing::Message() << "face " << std::string(c.Face, c.Face + wcslen(c.Face)).c_str() << " size " << c.Size
                                    << " type " << c.Type);
    const int font = CreateFontToHandle(c.Face, c.Size, 6, c.Type);
    ASSERT_GE(font, 0);
    const std::vector<uint32_t> ours = DrawOnScreen(font, c.Text);
    const std::vector<uint32_t> gdi = GdiOnScreen(font, c.Text, antialiased);
    const Difference d = Compare(ours, gdi);
    // Two empty pictures would be equal, so the comparison means something only once there is ink.
    EXPECT_GT(d.Ink, 100) << "nothing was drawn";
    if (antialiased) {
        // The same pixels inked; GDI's levels follow their own brighter curve.
        const LevelDifference l = CompareLevels(ours, gdi);
        EXPECT_EQ(l.StrongInkedInOne, 0);
        // Up to one inked pixel in ten may be missing from one picture, provided it is faint; the
        // check above allows none that is stronger than 96.
        EXPECT_LE(l.InkedInOne, l.Ink / 10);
        EXPECT_LT(l.MeanOffCurve, 6.0);
    } else {
        EXPECT_EQ(d.Differing, 0);
    }
    // Looks at the whole test so far, so cases after a failed one save their pictures as well.
    if (::testing::Test::HasFailure()) {
        char name[64];
        // First letter of the face, size and type in hexadecimal: DejaVu Sans at 16 with type 0
        // gives ours-D16-0.pgm. Cases that agree in these three would overwrite each other's
        // files.
        snprintf(name, sizeof name, "ours-%c%d-%x.pgm", static_cast<char>(c.Face[0]), c.Size, c.Type);
        SavePgm(ours, name);
        snprintf(name, sizeof name, "gdi-%c%d-%x.pgm", static_cast<char>(c.Face[0]), c.Size, c.Type);
        SavePgm(gdi, name);
    }
    DeleteFontHandle(font);
}

} // namespace

TEST_F(FontsTest, TwoLevelTextIsExactlyGdisRendering) {
    const RenderCase cases[] = {
        {L"DejaVu Sans", 16, 0x00, Latin},
        {L"DejaVu Serif", 23, 0x00, L"Wavy Type: AV Te Yo"},
        {L"IPAGothic", 16, 0x00, Japanese},
    };
    for (const RenderCase &c : cases) ExpectSameAsGdi(c, false);
}

TEST_F(FontsTest, AntialiasedTextIsGdisRenderingWithinATolerance) {
    const RenderCase cases[] = {
        {L"DejaVu Sans", 16, 0x02, Latin},
        {L"IPAGothic", 20, 0x02, Japanese},
    };
    // With true, GDI draws with the face made again in antialiased quality, and the comparison
    // allows for its different curve.
    for (const RenderCase &c : cases) ExpectSameAsGdi(c, true);
}

TEST_F(FontsTest, SupersampledGlyphsCoverWhatGdisGreyGlyphsCover) {
    // Coverage counted on a 4 or 8 times larger bitmap: the same shapes, shaded and rounded
    // differently. Each glyph alone: its ink and its extent against the grey-level type.
    struct Measure {
        long long Ink = 0;
        // Start values beyond any pixel on either side, so the first inked pixel sets all four. A
        // blank screen leaves them as they are, far from any real extent.
        int Left = 9999, Top = 9999, Right = -1, Bottom = -1;
    };
    auto measure = [](const std::vector<uint32_t> &screen) {
        Measure m;
        for (int y = 0; y < Screen.Height; y++)
            for (int x = 0; x < Screen.Width; x++) {
                const int v = screen[static_cast<size_t>(y) * Screen.Width + x] >> 8 & 0xFF;
                if (v == 0) continue;
                // Adds levels instead of counting pixels: two pixels at 128 weigh about as much as
                // one full pixel, so softer shading of the same shape gives a similar sum.
                m.Ink += v;
                if (x < m.Left) m.Left = x;
                if (x > m.Right) m.Right = x;
                if (y < m.Top) m.Top = y;
                if (y > m.Bottom) m.Bottom = y;
            }
        return m;
    };
    const int grey = CreateFontToHandle(L"IPAGothic", 24, 6, 0x02);
    // These types count coverage on the larger bitmap; 0x02, the type of the reference font, takes
    // its grey levels directly.
    for (int type : {0x12, 0x22}) {
        const int font = CreateFontToHandle(L"IPAGothic", 24, 6, type);
        ASSERT_GE(font, 0);
        for (const wchar_t *glyph : {L"H", L"g", L"@", L"日", L"あ"}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " glyph " << static_cast<int>(glyph[0]));
            // Both glyphs are drawn at the same default position, so their extents can be compared
            // without shifting.
            const Measure ours = measure(DrawOnScreen(font, glyph)), gdi = measure(DrawOnScreen(grey, glyph));
            // A fifth of the ink either way is allowed for the different shading.
            EXPECT_NEAR(static_cast<double>(ours.Ink), static_cast<double>(gdi.Ink), gdi.Ink * 0.2);
            // The face is asked for 4 or 8 times larger: its own rounding of the size shows by a pixel or two.
            EXPECT_NEAR(ours.Left, gdi.Left, 2);
            EXPECT_NEAR(ours.Right, gdi.Right, 2);
            EXPECT_NEAR(ours.Top, gdi.Top, 2);
            EXPECT_NEAR(ours.Bottom, gdi.Bottom, 2);
        }
        DeleteFontHandle(font);
    }
}

TEST_F(FontsTest, DefaultFaceDrawsJapaneseThroughTheSubstitution) {
    MorvaTest::StartFreshLog();
    // Without a face name the library picks its default face. The comparison below then makes a
    // second font, asking for that face by name.
    const int font = CreateFontToHandle(nullptr, 16, 6, 0, 1);
    ASSERT_GE(font, 0);
    ExpectSameAsGdi({L"ＭＳ ゴシック", 16, 0x00, Japanese}, false);
    const std::wstring log = MorvaTest::ReadLog();
    // The log names the face GDI used for the library's default face.
    EXPECT_NE(log.find(L"書体 ＭＳ ゴシック の代わりに"), std::wstring::npos) << std::string(log.begin(), log.end());
}

TEST_F(FontsTest, FontDataFilesFromTheGeneratorDrawTheFacesPixels) {
    struct Case {
        int Type;
        int Edge;
        bool Exact;
    };
    // Only the last case is not exact: an edge around 8-bit levels. Edges around two-level glyphs,
    // and levels without an edge, must match to the pixel.
    const Case cases[] = {{0x00, 0, true}, {0x00, 2, true}, {0x02, 0, true}, {0x12, 0, true}, {0x22, 0, true}, {0x12, 1, false}};
    const std::wstring text = L"Kerning AV To, gjpq 日本";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " edge " << c.Edge);
        wchar_t arguments[256];
        // The type goes to the generator without an edge bit, which it refuses; the edge is given
        // when the file is loaded. The text is passed too, so that the file has the glyphs drawn
        // below.
        swprintf(arguments, 256, L"IPAGothic 17 generated.fntf --type 0x%x --text \"%ls\"", c.Type, text.c_str());
        ASSERT_EQ(RunGenerator(arguments), 0u);
        const int fromFile = LoadFontDataFile(L"generated.fntf", c.Edge);
        ASSERT_GE(fromFile, 0);
        // A font made from a face needs the edge bit in its type as well: type 0x12 with edge 1
        // becomes 0x13.
        const int fromFace = CreateFontToHandle(L"IPAGothic", 17, 6, c.Type | (c.Edge > 0 ? 1 : 0), -1, c.Edge);
        ASSERT_GE(fromFace, 0);
        const std::vector<uint32_t> file = DrawOnScreen(fromFile, text, 10, 10, 0x0000FF);
        const std::vector<uint32_t> face = DrawOnScreen(fromFace, text, 10, 10, 0x0000FF);
        const Difference d = Compare(file, face);
        // Guards the comparison: two fonts that draw nothing would agree.
        EXPECT_GT(d.Ink, 100);
        if (c.Exact) {
            EXPECT_EQ(d.Differing, 0);
        } else {
            // Edges of 8-bit levels accumulate on the 0..255 scale.
            EXPECT_LT(d.Mean, 3.0);
        }
        // Advances and kerning must agree even in the case whose pixels may differ.
        EXPECT_EQ(GetTextWidthWithFont(text.c_str(), -1, fromFile), GetTextWidthWithFont(text.c_str(), -1, fromFace));
        DeleteFontHandle(fromFile);
        DeleteFontHandle(fromFace);
    }
}

TEST_F(FontsTest, GeneratorRefusesWhatItCannotDo) {
    struct Case {
        const wchar_t *Arguments;
        unsigned long Exit;
    };
    // Exit code 1 means that well-formed arguments could not be carried out, here an unknown face
    // or a folder that does not exist. Code 2 means that the arguments themselves were refused: a
    // size of 0, an edge type, a reversed range or a missing output name.
    const Case cases[] = {
        {L"\"No Such Face At All\" 16 missing.fntf", 1},
        {L"\"DejaVu Sans\" 16 Z:\\no\\such\\folder\\out.fntf", 1},
        {L"\"DejaVu Sans\" 0 out.fntf", 2},
        {L"\"DejaVu Sans\" 16 out.fntf --type 0x01", 2},
        {L"\"DejaVu Sans\" 16 out.fntf --bits 8", 2},
        {L"\"DejaVu Sans\" 16 out.fntf --range 5-2", 2},
        {L"\"DejaVu Sans\"", 2},
    };
    // A generator that could not be started gives 999 and so cannot pass for a refusal.
    for (const Case &c : cases) EXPECT_EQ(RunGenerator(c.Arguments), c.Exit) << std::string(c.Arguments, c.Arguments + wcslen(c.Arguments));
}
