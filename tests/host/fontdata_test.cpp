// The font data reader, natively with the sanitizers: files from the writer read back exactly;
// damaged, truncated and lying files are refused (the fuzzer's kept inputs replay as replay_fontdata).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string.h>
#include <vector>

#include "mvarcencode.h"
#include "mvfontwriter.h"

using namespace Morva;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A small font: a few glyphs with images that differ per code, one high code, kerning pairs.
MvFont::FontFile SampleFont(int version, int format, bool pack) {
    MvFont::FontFile font;
    font.Version = version;
    font.FaceName = u"Sample Face";
    font.BaseInfo.Size = 12;
    font.BaseInfo.LineHeight = 14;
    font.BaseInfo.CellSize = 16;
    font.BaseInfo.Ascent = 10;
    font.BaseInfo.CharSetCodeFormat = 0xFFFF;
    font.ImageFormat = format;
    font.PackImages = pack;
    const int bits = FontDataImageBits(format);
    // The codes are deliberately out of order, 0x20000 before 0x25A0, so lookups also show that
    // the list need not be sorted. Tests that change a glyph by position rely on this order:
    // Glyphs[1] is 0x41 and Glyphs.back() is 0x25A0.
    for (uint32_t code : {0x20u, 0x41u, 0x67u, 0x3042u, 0x20000u, 0x25A0u}) {
        MvFont::Glyph g;
        g.Code = code;
        g.Advance = static_cast<int16_t>(code % 7 + 4);
        // The space keeps zero width, height and pitch and an empty image, which covers a
        // character that has an advance but nothing to draw.
        if (code != 0x20) {
            g.Width = static_cast<uint16_t>(3 + code % 5);
            g.Height = 9;
            g.OriginX = 1;
            g.OriginY = static_cast<int16_t>(code % 3);
            // A row is rounded up to whole bytes and then given two spare ones, so the pitch is
            // never the bare row size: a width of 3 takes 1 + 2 = 3 bytes at 1 bit per pixel and 3
            // + 2 = 5 at 8 bits.
            g.Pitch = static_cast<uint32_t>((g.Width * bits + 7) / 8 + 2);
            g.Image.resize(g.Pitch * g.Height);
            // The full block packs well; the others hardly do.
            for (size_t i = 0; i < g.Image.size(); i++)
                g.Image[i] = static_cast<uint8_t>(code == 0x25A0 ? 0xFF : i % 4 == 0 ? 0 : code * 31 + i);
        }
        font.Glyphs.push_back(g);
    }
    // The pairs are out of key order. Sorted by First and then Second they become (0x41, 0x41,
    // -1), (0x41, 0x67, -2), (0x67, 0x41, 1), the order the version 1 checks expect.
    font.Kerning = {{0x67, 0x41, 1, 0}, {0x41, 0x67, -2, 0}, {0x41, 0x41, -1, 0}};
    return font;
}

// Keeps the block together with the view opened on it, so the block lives as long as the view is
// read. Returning it from Open keeps the block's heap memory in place; a copy would have a new
// block while its view still held the old pointers.
struct Opened {
    Bytes Block;
    FontDataView View = {};
    int Result = -1;
};

// Opens a file in the reader's two steps: ask for the block size, then fill a block of exactly
// that size. Result holds the error of whichever step refused, so the tests need not know which
// one it was. The block is exact so that the sanitizers notice a write past it.
Opened Open(const Bytes &file) {
    Opened o;
    int error = 0;
    // A size of 0 means refusal, and only then is error taken as the result; no block is made and
    // the view stays empty.
    const size_t size = FontDataBlockSize(file.data(), file.size(), &error);
    if (size == 0) {
        o.Result = error;
        return o;
    }
    o.Block.resize(size);
    o.Result = OpenFontData(file.data(), file.size(), o.Block.data(), o.Block.size(), &o.View);
    return o;
}

// Overwrites four bytes in the host's byte order, at any alignment. It never grows the vector, so
// at + 4 must not exceed its size.
void Put32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

} // namespace

TEST(FontData, EveryVersionFormatAndPackingReadsBackExactly) {
    for (int version = 0; version <= 1; version++)
        for (int format = 0; format <= 2; format++)
            for (bool pack : {false, true}) {
                SCOPED_TRACE(testing::Message() << "version " << version << " format " << format << " pack " << pack);
                const MvFont::FontFile font = SampleFont(version, format, pack);
                // The file is a temporary that is gone after this statement, so everything read
                // through the view below has to come from the block.
                Opened o = Open(MvFont::WriteFontData(font));
                ASSERT_EQ(o.Result, FontData_Ok);
                EXPECT_EQ(std::u16string(o.View.FaceName), font.FaceName);
                EXPECT_EQ(o.View.BaseInfo.CellSize, 16);
                EXPECT_EQ(o.View.BaseInfo.LineHeight, 14);
                EXPECT_EQ(o.View.ImageBits, FontDataImageBits(format));
                // Of the six codes only 0x20000 counts as high; 0x3042 and 0x25A0 do not.
                EXPECT_EQ(o.View.HighCount, 1u);
                for (const MvFont::Glyph &g : font.Glyphs) {
                    const FontDataChar *r = FindFontDataChar(&o.View, g.Code);
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(r->Advance, g.Advance);
                    EXPECT_EQ(r->OriginY, g.OriginY);
                    EXPECT_EQ(r->Width, g.Width);
                    if (g.Image.empty()) continue;
                    const uint8_t *image = FontDataGlyphImage(&o.View, r);
                    ASSERT_NE(image, nullptr);
                    // The whole image is compared, with the two spare bytes of each row, so the
                    // pitch has to survive along with the pixels.
                    EXPECT_EQ(Bytes(image, image + g.Image.size()), g.Image) << std::hex << g.Code;
                }
                // Both absent codes sit next to present ones: 0x42 falls between 0x41 and 0x67,
                // and 0x20001 comes just after the only high code.
                EXPECT_EQ(FindFontDataChar(&o.View, 0x42), nullptr);
                EXPECT_EQ(FindFontDataChar(&o.View, 0x20001), nullptr);
                // Version 0 files carry no kerning pairs; version 1 keeps them in key order.
                if (version == 0) {
                    EXPECT_EQ(o.View.KerningPairCount, 0u);
                    EXPECT_EQ(o.View.KerningPairs, nullptr);
                } else {
                    ASSERT_EQ(o.View.KerningPairCount, 3u);
                    EXPECT_EQ(o.View.KerningPairs[0].Second, 0x41u);
                    EXPECT_EQ(o.View.KerningPairs[1].Amount, -2);
                    EXPECT_EQ(o.View.KerningPairs[2].First, 0x67u);
                }
            }
}

TEST(FontData, UnsortedKerningPairsAreOrderedOnLoad) {
    MvFont::FontFile font = SampleFont(1, 0, true);
    Bytes file = MvFont::WriteFontData(font);
    // Rewrite the body with the pairs reversed (the writer itself always sorts).
    Opened o = Open(file);
    ASSERT_EQ(o.Result, FontData_Ok);
    ASSERT_EQ(o.View.KerningPairCount, 3u);
    std::vector<FontKerningPair> reversed(o.View.KerningPairs, o.View.KerningPairs + 3);
    std::reverse(reversed.begin(), reversed.end());
    // The writer always sorts: put the reversed pairs into the unpacked body and pack it again.
    Bytes body(o.View.Header + 24, o.View.Header + 412 + 6 * 32 + 3 * 16);
    memcpy(body.data() + 412 - 24 + 5 * 32, reversed.data(), 3 * 16);
    Bytes packed = MvArc::LzEncode(body.data(), body.size());
    Bytes patched(file.begin(), file.begin() + 24);
    patched.insert(patched.end(), packed.begin(), packed.end());
    // The new body may pack to another length than the old one, so the images can move. They are
    // copied from their old offset, and the offset field at byte 8 is set to where they now begin.
    const uint32_t imageOffset = static_cast<uint32_t>(patched.size());
    uint32_t oldOffset;
    memcpy(&oldOffset, file.data() + 8, 4);
    patched.insert(patched.end(), file.begin() + oldOffset, file.end());
    Put32(patched, 8, imageOffset);
    Opened p = Open(patched);
    ASSERT_EQ(p.Result, FontData_Ok);
    // Two of the pairs share First 0x41, so this loop cannot tell their order; the check of Second
    // after it does.
    for (uint32_t i = 1; i < 3; i++) EXPECT_LE(p.View.KerningPairs[i - 1].First, p.View.KerningPairs[i].First);
    EXPECT_EQ(p.View.KerningPairs[0].Second, 0x41u);
}

TEST(FontData, DamagedAndLyingFilesAreRefused) {
    const Bytes good = MvFont::WriteFontData(SampleFont(1, 1, true));
    uint32_t imageOffset;
    memcpy(&imageOffset, good.data() + 8, 4);
    struct Case {
        const char *Name;
        std::function<void(Bytes &)> Damage;
        int Expected;
    };
    // Each case names the exact error, which also fixes the order of the reader's checks when one
    // change breaks several rules. The offsets are those of the unpacked start of the file:
    // version at 4, image offset at 8, unpack buffer size at 12, character count at 16, high count
    // at 20.
    const Case cases[] = {
        {"magic", [](Bytes &b) { b[3] = 'G'; }, FontData_NotFontData},
        {"version 2", [](Bytes &b) { b[4] = 2; }, FontData_BadVersion},
        {"header only", [](Bytes &b) { b.resize(30); }, FontData_NotFontData},
        {"body cut", [](Bytes &b) { b.resize(60); }, FontData_BadBody},
        {"one character too many", [](Bytes &b) { b[16] += 3; }, FontData_BadCounts},
        {"huge character count", [](Bytes &b) { Put32(b, 16, 0x7FFFFFFF); }, FontData_BadCounts},
        {"high count above the characters", [](Bytes &b) { Put32(b, 20, 9); }, FontData_BadCounts},
        {"high count lies low", [](Bytes &b) { Put32(b, 20, 0); }, FontData_BadHighCount},
        {"high count lies high", [](Bytes &b) { Put32(b, 20, 2); }, FontData_BadHighCount},
        {"image area beyond the file", [](Bytes &b) { Put32(b, 8, static_cast<uint32_t>(b.size() + 1)); }, FontData_BadImageArea},
        {"unpack buffer too small", [](Bytes &b) { Put32(b, 12, 4); }, FontData_BadGlyph},
        {"absurd unpack buffer", [](Bytes &b) { Put32(b, 12, 0xFFFFFFF0u); }, FontData_BadCounts},
        {"images cut", [imageOffset](Bytes &b) { b.resize(imageOffset + 5); }, FontData_BadGlyph},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from a fresh copy, so damage does not add up from one to the next.
        Bytes file = good;
        c.Damage(file);
        EXPECT_EQ(Open(file).Result, c.Expected);
    }
    // Every cut of the file short of its end is refused, never read past.
    for (size_t cut = 0; cut < good.size(); cut++) {
        // Copying the range gives a vector whose memory ends at the cut, which lets the sanitizers
        // see a read beyond it. A cut of 0 passes an empty file.
        Bytes file(good.begin(), good.begin() + cut);
        // Any error will do here, because the step that refuses depends on where the cut falls.
        EXPECT_NE(Open(file).Result, FontData_Ok) << "cut at " << cut;
    }
}

TEST(FontData, LyingRecordsInTheBodyAreRefused) {
    // Records are inside the packed body: damage them through the writer's input.
    struct Case {
        const char *Name;
        std::function<void(MvFont::FontFile &)> Damage;
        int Expected;
    };
    // The taller glyph claims 15 rows while its image still holds 9. Fifteen stays below the cell
    // of 16, so the missing image bytes are what refuses it, not the size limits.
    const Case cases[] = {
        {"pitch below the row", [](MvFont::FontFile &f) { f.Glyphs[1].Pitch = 0; f.Glyphs[1].Image.clear(); }, FontData_BadGlyph},
        {"image larger than stored", [](MvFont::FontFile &f) { f.Glyphs.back().Height = 15; }, FontData_BadGlyph},
        {"cell size 0", [](MvFont::FontFile &f) { f.BaseInfo.CellSize = 0; }, FontData_BadMetrics},
        {"image format 3", [](MvFont::FontFile &f) { f.ImageFormat = 3; }, FontData_BadImageFormat},
        {"kerning count beyond the body", [](MvFont::FontFile &f) { f.Kerning.clear(); }, FontData_BadCounts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Version 1 is needed for the kerning case. The damage comes after the sample is built, so
        // image format 3 never takes part in working out a pitch.
        MvFont::FontFile font = SampleFont(1, 2, false);
        c.Damage(font);
        Bytes file = MvFont::WriteFontData(font);
        // The case is recognised by its name, so renaming it in the table alone would skip the
        // rewrite and leave a valid file without pairs, failing the expectation.
        if (std::string(c.Name) == "kerning count beyond the body") {
            // The count says 5 pairs, the body holds none: rewrite the packed body with the count.
            Opened o = Open(file);
            ASSERT_EQ(o.Result, FontData_Ok);
            Bytes body(o.View.Header + 24, o.View.Header + 412 + 6 * 32);
            // The pair count is at byte 300 of the block's header, hence 276 in a body that starts
            // at byte 24. Five pairs would need 80 bytes after the last record, where the body
            // ends.
            Put32(body, 280 + 20 - 24, 5);
            Bytes packed = MvArc::LzEncode(body.data(), body.size());
            Bytes patched(file.begin(), file.begin() + 24);
            patched.insert(patched.end(), packed.begin(), packed.end());
            // The images are left out and their offset points at the end of the file. BadCounts is
            // still expected, so the count has to be refused before any glyph's image is looked
            // for.
            Put32(patched, 8, static_cast<uint32_t>(patched.size()));
            file = patched;
        }
        EXPECT_EQ(Open(file).Result, c.Expected);
    }
}

TEST(FontData, SizesBeyondTheirLimitsOrOutOfProportionAreRefused) {
    // The largest font the generator makes passes; one step beyond each limit does not.
    const auto sized = [](int size, int cell, int line) {
        // The three numbers are captured by value because the returned function runs long after
        // sized has returned.
        return [=](MvFont::FontFile &f) {
            f.BaseInfo.Size = static_cast<uint16_t>(size);
            f.BaseInfo.CellSize = static_cast<uint16_t>(cell);
            f.BaseInfo.LineHeight = static_cast<uint16_t>(line);
        };
    };
    // The largest cell or line allowed for size 16, worked out from the reader's own constants so
    // that the cases at the limit and one past it follow if those change.
    const int most16 = FontDataCellPerSizeMax * 16 + FontDataCellMargin;
    struct Case {
        const char *Name;
        std::function<void(MvFont::FontFile &)> Change;
        int Expected;
    };
    const Case cases[] = {
        {"the largest real font", sized(FontDataSizeMax, FontDataCellSizeMax, 1200), FontData_Ok},
        {"size beyond the largest", sized(FontDataSizeMax + 1, 1000, 1000), FontData_BadSizes},
        {"cell beyond the largest", sized(FontDataSizeMax, FontDataCellSizeMax + 1, 1200), FontData_BadSizes},
        {"line beyond the largest", sized(FontDataSizeMax, 1200, FontDataCellSizeMax + 1), FontData_BadSizes},
        {"cell at its share of the size", sized(16, most16, 18), FontData_Ok},
        {"cell 4096 for size 16", sized(16, 4096, 18), FontData_BadSizes},
        {"cell out of proportion", sized(16, most16 + 1, 18), FontData_BadSizes},
        {"line out of proportion", sized(16, 20, most16 + 1), FontData_BadSizes},
        {"ascent beyond the line", [](MvFont::FontFile &f) { f.BaseInfo.Ascent = 15; }, FontData_BadSizes},
        {"leading beyond the line", [](MvFont::FontFile &f) { f.BaseInfo.LeadingOffset = 15; }, FontData_BadSizes},
        // Cell 16 and line 14 make cache cells of 16: glyphs of up to 15 pixels fit.
        {"glyph as wide as the cell", [](MvFont::FontFile &f) { f.Glyphs[1].Width = 16; }, FontData_BadSizes},
        {"glyph as tall as the cell", [](MvFont::FontFile &f) { f.Glyphs[1].Height = 16; }, FontData_BadSizes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        MvFont::FontFile font = SampleFont(1, 2, false);
        c.Change(font);
        // Images are fitted to the changed sizes so that missing image bytes are not the reason
        // for a refusal: a height of 16 instead of 9 gets 16 full rows. The wider glyph keeps its
        // old pitch, so its width must be refused before its pitch is.
        for (MvFont::Glyph &g : font.Glyphs) g.Image.resize(static_cast<size_t>(g.Pitch) * g.Height);
        EXPECT_EQ(Open(MvFont::WriteFontData(font)).Result, c.Expected);
    }
    // The unpack buffer holds at most one cell of 8-bit pixels, before and after the body says how
    // large a cell is.
    Bytes file = MvFont::WriteFontData(SampleFont(1, 2, true));
    // A cell of 16 gives 16 * 16 = 256 bytes, which passes; 257 is refused once the body has told
    // the cell size.
    Put32(file, 12, 16 * 16);
    EXPECT_EQ(Open(file).Result, FontData_Ok);
    Put32(file, 12, 16 * 16 + 1);
    EXPECT_EQ(Open(file).Result, FontData_BadSizes);
    // One byte above what the largest allowed cell needs can be refused from the unpacked start of
    // the file alone, so the error is BadCounts from the first step rather than BadSizes from the
    // second.
    Put32(file, 12, static_cast<uint32_t>(FontDataGlyphImageBytes(FontDataCellSizeMax)) + 1);
    int error = 0;
    EXPECT_EQ(FontDataBlockSize(file.data(), file.size(), &error), 0u) << "refused before any block is made";
    EXPECT_EQ(error, FontData_BadCounts);
}

TEST(FontData, TheKeptFileWithHostileCellsIsRefused) {
    // The kept input: 454 bytes announcing cells of 4096 pixels for a 16-pixel face.
    std::ifstream in(fs::path(MORVA_FONT_FUZZ_DIR) / "regressions" / "fontdata" / "cell-4096", std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty and stops the test here, rather than being
    // refused below for another reason.
    ASSERT_EQ(file.size(), 454u);
    EXPECT_EQ(Open(file).Result, FontData_BadSizes);
}

TEST(FontData, TheLibrarysDefaultFileHoldsTheSpaceOnly) {
    MvFont::FontFile font;
    font.Version = 0;
    font.FaceName = u"ＭＳ ゴシック";
    font.BaseInfo.Size = 16;
    font.BaseInfo.LineHeight = 18;
    font.BaseInfo.CellSize = 24;
    font.BaseInfo.CharSet = 1;
    font.BaseInfo.CharSetCodeFormat = 0xFFFF;
    MvFont::Glyph space;
    space.Code = 32;
    space.Advance = 8;
    font.Glyphs.push_back(space);
    Opened written = Open(MvFont::WriteFontData(font));
    ASSERT_EQ(written.Result, FontData_Ok);
    // The embedded bytes are copied to a heap block of their exact length, so reading past the end
    // of the file is caught here as well.
    const Bytes embedded(DefaultFontDataFile, DefaultFontDataFile + DefaultFontDataFileBytes);
    Opened o = Open(embedded);
    ASSERT_EQ(o.Result, FontData_Ok);
    EXPECT_EQ(o.View.CharCount, 1u);
    EXPECT_EQ(FindFontDataChar(&o.View, 32)->Advance, 8);
    EXPECT_EQ(std::u16string(o.View.FaceName), u"ＭＳ ゴシック");
    EXPECT_EQ(o.View.BaseInfo.LineHeight, 18);
    // The same header as the writer makes of the same font.
    EXPECT_EQ(Bytes(o.View.Header + 24, o.View.Header + 412 + 32), Bytes(written.View.Header + 24, written.View.Header + 412 + 32));
}
