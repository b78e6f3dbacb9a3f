// Texture formats of graphs: the upload layout of each of the 47 format indices, the choice of an
// index for an image, and the cutting of long sides into texture pieces.
#include "mvgraph.h"
#include "mvbaseimage.h"

namespace Morva {

namespace {

// Turns a texture description into a format index, and an index into the pixel layout its texture
// data is uploaded in. TextureFormatIndexOf and the table agree only through the index numbers, so
// moving a row means changing both sides. The table is filled on the first valid lookup and then
// kept behind a flag. SplitTextureLength stands apart from it and cuts one side of an image into
// piece lengths.
ColorFormat UploadFormats[TextureFormatCount];
int UploadFormatsBuilt;

void SetupChannels(ColorFormat *format, int channels, int bits, int isFloat) {
    SetupColorFormat(format, 0, 0, 0, 0, 0, channels, bits, isFloat);
}

void BuildUploadFormats() {
    ColorFormat r5g6b5, a1r5g5b5, a4r4g4b4, xrgb8, argb8;
    SetupColorFormat(&r5g6b5, 16, 0xF800, 0x07E0, 0x001F, 0);
    SetupColorFormat(&a1r5g5b5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    SetupColorFormat(&a4r4g4b4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    SetupXRGB8Format(&xrgb8);
    SetupARGB8Format(&argb8);
    ColorFormat *f = UploadFormats;
    // Palette indices: no device of ours samples palettes, so they go up as 32-bit colour.
    for (int i = 0; i <= 5; i++) f[i] = argb8;
    f[6] = r5g6b5;
    f[7] = xrgb8;
    f[8] = a4r4g4b4;
    f[9] = argb8;
    f[10] = a1r5g5b5;
    f[11] = argb8;
    // Kinds 1 to 9 fill indices 12 to 20, the same base of 11 that TextureFormatIndexOf adds to a
    // block kind.
    for (int kind = 1; kind <= 9; kind++) {
        ColorFormat &block = f[11 + kind];
        memset(&block, 0, sizeof(block));
        block.Kind = static_cast<uint8_t>(kind);
        block.BitsPerPixel = kind == 1 ? 4 : 8;
    }
    // Index 21 stays all zero; TextureFormatIndexOf does not return it.
    memset(&f[21], 0, sizeof(f[21]));
    SetupChannels(&f[22], 4, 16, 0);
    SetupChannels(&f[23], 4, 16, 1);
    SetupChannels(&f[24], 4, 32, 1);
    // One channel fills 25 to 28 and two channels 29 to 32, with copies for draw targets at 39 to
    // 42 and 43 to 46. The order within a row must match ChannelFormatOffset.
    for (int channels = 1; channels <= 2; channels++) {
        ColorFormat *row = &f[channels == 1 ? 25 : 29];
        ColorFormat *target = &f[channels == 1 ? 39 : 43];
        SetupChannels(&row[0], channels, 8, 0);
        SetupChannels(&row[1], channels, 16, 0);
        SetupChannels(&row[2], channels, 16, 1);
        SetupChannels(&row[3], channels, 32, 1);
        for (int i = 0; i < 4; i++) target[i] = row[i];
    }
    f[33] = r5g6b5;
    f[34] = xrgb8;
    f[35] = argb8;
    // Draw targets reuse the wide layouts, so 22 to 24 must be filled before these copies.
    f[36] = f[22];
    f[37] = f[23];
    f[38] = f[24];
    UploadFormatsBuilt = 1;
}

// One or two channels: int 8, int 16, float 16 or float 32 (offset 0 to 3 from the kind's base).
int ChannelFormatOffset(const TextureFormatDesc &desc) {
    const int two = desc.ChannelNum == 2;
    if (desc.ChannelBitDepth > 0) {
        if (desc.FloatType) return desc.ChannelBitDepth <= 16 ? 2 : 3;
        return desc.ChannelBitDepth <= 8 ? 0 : 1;
    }
    // With only a total depth given, the limit doubles for two channels: float with 32 bits is one
    // 32-bit channel (3) but two 16-bit ones (2).
    if (desc.FloatType) return desc.ColorBitDepth < (two ? 64 : 32) ? 2 : 3;
    return desc.ColorBitDepth < (two ? 32 : 16) ? 0 : 1;
}

// Four channels wider than 8 bits: int 16, float 16 or float 32 (offset 0 to 2); -1 for none.
int WideFormatOffset(const TextureFormatDesc &desc) {
    // A total of 64 bits gives 16 per channel, so offset 0 for integers and 1 for floats. Integers
    // of 8 bits give -1, floats never do.
    const int bits = desc.ChannelBitDepth > 0 ? desc.ChannelBitDepth : desc.ColorBitDepth / 4;
    if (desc.FloatType) return bits <= 16 ? 1 : 2;
    if (bits > 8) return 0;
    return -1;
}

} // namespace

const ColorFormat *TextureUploadFormat(int formatIndex) {
    if (formatIndex < 0 || formatIndex >= TextureFormatCount) return nullptr;
    if (!UploadFormatsBuilt) BuildUploadFormats();
    return &UploadFormats[formatIndex];
}

int TextureFormatIndexOf(const TextureFormatDesc &desc, int blockKind) {
    if (blockKind >= 1 && blockKind <= 9) return 11 + blockKind;
    const int wide = WideFormatOffset(desc);
    const int bits32 = desc.ColorBitDepth > 16;
    // Draw targets ignore palette and alpha test, which have no index among 33 to 46.
    if (desc.DrawValid) {
        if (desc.ChannelNum == 1 || desc.ChannelNum == 2) return (desc.ChannelNum == 1 ? 39 : 43) + ChannelFormatOffset(desc);
        if (wide >= 0) return 36 + wide;
        if (desc.AlphaChannel) return 35;
        return bits32 ? 34 : 33;
    }
    if (desc.ChannelNum == 1 || desc.ChannelNum == 2) return (desc.ChannelNum == 1 ? 25 : 29) + ChannelFormatOffset(desc);
    if (desc.PaletteBitDepth == 4 || desc.PaletteBitDepth == 8) {
        const int eight = desc.PaletteBitDepth == 8;
        if (desc.AlphaChannel) return 2 + eight;
        if (desc.AlphaTest) return 4 + eight;
        return eight;
    }
    if (wide >= 0) return 22 + wide;
    if (desc.AlphaChannel) return bits32 ? 9 : 8;
    if (desc.AlphaTest) return bits32 ? 11 : 10;
    return bits32 ? 7 : 6;
}

// Returns the number of pieces, or -1 for a bad length or too many pieces. The pieces may add up
// to more than the length, never less.
int SplitTextureLength(int length, int maximum, int block, int powerOfTwo, int *pieces) {
    if (length <= 0 || maximum <= 0) return -1;
    const int minimum = block ? 4 : 1;
    if (!powerOfTwo && length <= maximum) {
        pieces[0] = block ? (length + 3) / 4 * 4 : length;
        return 1;
    }
    if (length <= minimum) {
        pieces[0] = minimum;
        return 1;
    }
    int e = maximum;
    bool halved = false;
    // A length below the maximum gets one piece rounded up: with a maximum of 256, length 100
    // halves down to 64 and then takes 128, while length 64 takes 64 itself.
    while (e > length && e > minimum) {
        e /= 2;
        halved = true;
    }
    if (halved) {
        pieces[0] = e >= length ? e : 2 * e;
        return 1;
    }
    // Larger lengths are cut greedily: 300 with a maximum of 256 becomes 256, 32, 8 and 4.
    int count = 0, remaining = length;
    for (;;) {
        if (count == MaxPiecesPerSide) return -1;
        pieces[count++] = e;
        remaining -= e;
        if (remaining <= 0) break;
        // A remainder close to the piece size fits better in one piece of twice the size.
        if (remaining > 3 * e / 4 && e < maximum) {
            pieces[count - 1] = 2 * e;
            break;
        }
        while (e > remaining && e > minimum) e /= 2;
    }
    // Two equal pieces can end the list once the minimum is reached: block length 262 gives 256,
    // 4, 4, which becomes 256, 8.
    if (count >= 2 && pieces[count - 1] == pieces[count - 2] && 2 * pieces[count - 1] <= maximum) {
        pieces[count - 2] *= 2;
        count--;
    }
    return count;
}

} // namespace Morva
