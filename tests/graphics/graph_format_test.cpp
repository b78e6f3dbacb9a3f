// Texture format choice and the cutting of images into texture pieces, as tables of cases.
#include "mvgraph.h"
#include "mvbaseimage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morva;

namespace {

// Turns a negative count into the list {-1}, so that a refused length can stand in the same table
// as the successful ones.
std::vector<int> Split(int length, int maximum, int block, int powerOfTwo) {
    int pieces[MaxPiecesPerSide] = {};
    const int count = SplitTextureLength(length, maximum, block, powerOfTwo, pieces);
    if (count < 0) return {-1};
    return std::vector<int>(pieces, pieces + count);
}

} // namespace

TEST(SplitTextureLength, PiecesFollowTheDeviceRules) {
    struct Case {
        int Length, Maximum, Block, PowerOfTwo;
        std::vector<int> Pieces;
    };
    // The power-of-two rows and the lengths above the maximum follow one rule: take full maximum
    // pieces, then for the rest the largest power of two that fits, doubled when more than three
    // quarters of it would still be left over. For 700 with maximum 256, two pieces leave 188; 128
    // leaves 60, not above 96, so it stays; for 60, 32 leaves 28, above 24, so it becomes 64.
    const Case cases[] = {
        {300, 16384, 0, 0, {300}},            // any size: one piece as long as the side
        {301, 16384, 1, 0, {304}},            // block formats round up to whole blocks
        {201, 16384, 1, 0, {204}},
        {300, 2048, 0, 1, {512}},             // power of two: the next one up
        {256, 2048, 0, 1, {256}},
        {2048, 2048, 0, 1, {2048}},
        {3, 2048, 1, 1, {4}},                 // at least a block
        {1, 2048, 0, 1, {1}},
        {2500, 2048, 0, 1, {2048, 512}},      // 452 left: 256, whose remainder 196 > 192 makes it 512
        {4096, 2048, 0, 1, {2048, 2048}},     // no merge past the maximum
        {2100, 2048, 0, 1, {2048, 32, 16, 4}},  // small remainders take ever smaller pieces
        {5000, 2048, 0, 1, {2048, 2048, 1024}}, // 904 left: 512, whose remainder 392 > 384 makes it 1024
        {20000, 16384, 0, 0, {16384, 4096}},    // longer than the maximum even without power-of-two sizes
        {700, 256, 0, 1, {256, 256, 128, 64}},
        {600, 256, 0, 0, {256, 256, 64, 16, 8}},
        {2048, 1024, 0, 1, {1024, 1024}},
        {40000, 1024, 0, 0, {-1}},            // more than 32 pieces
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Split(c.Length, c.Maximum, c.Block, c.PowerOfTwo), c.Pieces)
            << c.Length << " max " << c.Maximum << " block " << c.Block << " pow2 " << c.PowerOfTwo;
    }
}

TEST(SplitTextureLength, PiecesAlwaysCoverTheLength) {
    for (int maximum : {16, 64, 256, 2048}) {
        for (int powerOfTwo = 0; powerOfTwo <= 1; powerOfTwo++) {
            // Steps of 7 reach many different remainders, and five times the maximum stays well
            // below the limit of 32 pieces, so no length here should be refused.
            for (int length = 1; length <= maximum * 5; length += 7) {
                const std::vector<int> pieces = Split(length, maximum, 0, powerOfTwo);
                int sum = 0;
                for (int p : pieces) {
                    // This also catches the {-1} that Split gives for a refused length.
                    EXPECT_GT(p, 0);
                    EXPECT_LE(p, maximum) << length;
                    sum += p;
                }
                EXPECT_GE(sum, length) << length << " max " << maximum;
                // The last piece holds part of the length, not only padding.
                EXPECT_LT(sum - pieces.back(), length) << length << " max " << maximum;
            }
        }
    }
}

TEST(TextureFormatIndex, DescriptorsPickTheirIndex) {
    struct Case {
        int DrawValid, Alpha, AlphaTest, Bits, Palette, Float, Channels, ChannelBits, Block;
        int Index;
    };
    // Palette depths 4 and 8 give 0 to 5, and plain colour gives 6 to 11, in the order opaque,
    // alpha, alpha test. Block kind n gives 11 + n. With ChannelBits at 0 the depth of a channel
    // comes from Bits shared among the channels: two channels in 16 bits are 8 each, index 29.
    // When ChannelBits is set it wins over Bits, so one 8-bit channel is 25 even with Bits at 32.
    // For draw targets the channel formats sit 14 higher, so 25 becomes 39 and 31 becomes 45.
    const Case cases[] = {
        {0, 0, 0, 16, 0, 0, 0, 0, 0, 6},   {0, 0, 0, 32, 0, 0, 0, 0, 0, 7},   {0, 1, 0, 16, 0, 0, 0, 0, 0, 8},
        {0, 1, 0, 32, 0, 0, 0, 0, 0, 9},   {0, 0, 1, 16, 0, 0, 0, 0, 0, 10},  {0, 0, 1, 32, 0, 0, 0, 0, 0, 11},
        {0, 0, 0, 32, 4, 0, 0, 0, 0, 0},   {0, 0, 0, 32, 8, 0, 0, 0, 0, 1},   {0, 1, 0, 32, 4, 0, 0, 0, 0, 2},
        {0, 1, 0, 32, 8, 0, 0, 0, 0, 3},   {0, 0, 1, 32, 4, 0, 0, 0, 0, 4},   {0, 0, 1, 32, 8, 0, 0, 0, 0, 5},
        {0, 1, 0, 32, 0, 0, 0, 0, 1, 12},  {0, 1, 0, 32, 0, 0, 0, 0, 5, 16},  {0, 1, 0, 32, 0, 0, 0, 0, 9, 20},
        {0, 1, 0, 64, 0, 0, 0, 16, 0, 22}, {0, 1, 0, 64, 0, 1, 0, 16, 0, 23}, {0, 1, 0, 128, 0, 1, 0, 32, 0, 24},
        {0, 1, 0, 64, 0, 1, 0, 0, 0, 23},  {0, 1, 0, 128, 0, 1, 0, 0, 0, 24},
        {0, 0, 0, 32, 0, 0, 1, 8, 0, 25},  {0, 0, 0, 32, 0, 0, 1, 16, 0, 26}, {0, 0, 0, 32, 0, 1, 1, 16, 0, 27},
        {0, 0, 0, 32, 0, 1, 1, 32, 0, 28}, {0, 0, 0, 8, 0, 0, 1, 0, 0, 25},   {0, 0, 0, 16, 0, 0, 1, 0, 0, 26},
        {0, 0, 0, 16, 0, 1, 1, 0, 0, 27},  {0, 0, 0, 32, 0, 1, 1, 0, 0, 28},  {0, 0, 0, 16, 0, 0, 2, 0, 0, 29},
        {0, 0, 0, 32, 0, 0, 2, 0, 0, 30},  {0, 0, 0, 32, 0, 1, 2, 0, 0, 31},  {0, 0, 0, 64, 0, 1, 2, 0, 0, 32},
        {0, 0, 0, 32, 0, 0, 2, 8, 0, 29},  {0, 0, 0, 32, 0, 1, 2, 32, 0, 32},
        {1, 0, 0, 16, 0, 0, 0, 0, 0, 33},  {1, 0, 0, 32, 0, 0, 0, 0, 0, 34},  {1, 1, 0, 32, 0, 0, 0, 0, 0, 35},
        {1, 1, 0, 64, 0, 0, 0, 16, 0, 36}, {1, 1, 0, 64, 0, 1, 0, 16, 0, 37}, {1, 1, 0, 128, 0, 1, 0, 32, 0, 38},
        {1, 0, 0, 32, 0, 0, 1, 8, 0, 39},  {1, 0, 0, 32, 0, 1, 1, 32, 0, 42}, {1, 0, 0, 32, 0, 0, 2, 16, 0, 44},
        {1, 0, 0, 32, 0, 1, 2, 16, 0, 45},
    };
    for (const Case &c : cases) {
        // Zeroed first, so the fields a case does not list cannot influence the choice.
        TextureFormatDesc desc = {};
        desc.IsTexture = 1;
        desc.DrawValid = c.DrawValid;
        desc.AlphaChannel = c.Alpha;
        desc.AlphaTest = c.AlphaTest;
        desc.ColorBitDepth = c.Bits;
        desc.PaletteBitDepth = c.Palette;
        desc.FloatType = c.Float;
        desc.ChannelNum = c.Channels;
        desc.ChannelBitDepth = c.ChannelBits;
        EXPECT_EQ(TextureFormatIndexOf(desc, c.Block), c.Index)
            << "target " << c.DrawValid << " alpha " << c.Alpha << " test " << c.AlphaTest << " bits " << c.Bits
            << " palette " << c.Palette << " float " << c.Float << " channels " << c.Channels << "x" << c.ChannelBits
            << " block " << c.Block;
    }
}

TEST(TextureFormatIndex, UploadFormatsMatchTheirIndex) {
    struct Case {
        int Index;
        int Bits;
        uint32_t Red, Green, Blue, Alpha;
    };
    // Index 6 is 5-6-5 without alpha, 8 has four bits for each channel and 10 is 5-5-5 with a
    // single alpha bit. 9 and 11 have equal masks: they differ in what the graph is used for, not
    // in how its pixels are laid out. Targets 33 and 35 repeat the masks of 6 and 9.
    const Case masks[] = {
        {6, 16, 0xF800, 0x07E0, 0x001F, 0},          {7, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {8, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},     {9, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {10, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},    {11, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {33, 16, 0xF800, 0x07E0, 0x001F, 0},         {35, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    };
    for (const Case &c : masks) {
        const ColorFormat *f = TextureUploadFormat(c.Index);
        // A fatal check, since the lines after it read through the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->BitsPerPixel, c.Bits) << c.Index;
        EXPECT_EQ(f->RedMask, c.Red) << c.Index;
        EXPECT_EQ(f->GreenMask, c.Green) << c.Index;
        EXPECT_EQ(f->BlueMask, c.Blue) << c.Index;
        EXPECT_EQ(f->AlphaMask, c.Alpha) << c.Index;
    }
    struct Channels {
        int Index, Count, Bits, Float;
    };
    // The target entries 38, 41 and 46 must equal 24, 27 and 32, the same formats 14 places lower.
    const Channels channels[] = {{22, 4, 16, 0}, {23, 4, 16, 1}, {24, 4, 32, 1}, {25, 1, 8, 0},  {26, 1, 16, 0},
                                 {27, 1, 16, 1}, {28, 1, 32, 1}, {29, 2, 8, 0},  {32, 2, 32, 1}, {38, 4, 32, 1},
                                 {41, 1, 16, 1}, {46, 2, 32, 1}};
    for (const Channels &c : channels) {
        const ColorFormat *f = TextureUploadFormat(c.Index);
        EXPECT_EQ(f->ChannelCount, c.Count) << c.Index;
        EXPECT_EQ(f->ChannelBits, c.Bits) << c.Index;
        EXPECT_EQ(f->IsFloat, c.Float) << c.Index;
    }
    // Block kinds 1 to 9 sit at indices 12 to 20, the same offset of 11 that the index choice
    // uses.
    for (int kind = 1; kind <= 9; kind++) EXPECT_EQ(TextureUploadFormat(11 + kind)->Kind, kind);
    EXPECT_EQ(TextureUploadFormat(-1), nullptr);
    // 46 is the last index, so 47 is the first one past the end.
    EXPECT_EQ(TextureUploadFormat(47), nullptr);
}
