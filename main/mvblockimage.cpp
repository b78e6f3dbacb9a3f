// Decoding of 4x4 block-compressed images (BC1 to BC3, premultiplied kinds included) into ARGB8.
#include "mvbaseimage.h"

namespace Morva {

namespace {

// Unpacks block-compressed pictures into 32-bit pixels with straight colour. DecodeBlockBaseImage
// allocates the new buffer, walks the faces and mip levels in storage order and hands one level at
// a time to DecodeLevel, which decodes block by block and clips at the picture's edges. A pixel's
// colour comes from a four-entry palette built per block and picked by packed indices. Channels
// are held in B, G, R, A order so that a pixel can be copied into an ARGB8 row as it is.
struct Rgba {
    uint8_t B, G, R, A;
};

Rgba Widen565(uint32_t c) {
    Rgba out;
    // The largest field value maps to exactly 255 and the division truncates: a red field of 16
    // gives 16 * 255 / 31 = 131.
    out.R = uint8_t((c >> 11 & 31) * 255 / 31);
    out.G = uint8_t((c >> 5 & 63) * 255 / 63);
    out.B = uint8_t((c & 31) * 255 / 31);
    out.A = 255;
    return out;
}

// The four colours of a colour block; a BC1 block with c0 <= c1 has three colours and
// transparent black.
void ColourPalette(const uint8_t *block, bool bc1, Rgba colours[4]) {
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    const Rgba a = Widen565(c0), b = Widen565(c1);
    colours[0] = a;
    colours[1] = b;
    // The order of the raw 16-bit values is the mode switch, so it is tested before widening
    // matters, and only for BC1. Channels of 255 and 0 blend to 170 and 85 here, or to 127 in the
    // three-colour mode.
    if (!bc1 || c0 > c1) {
        colours[2] = {uint8_t((2 * a.B + b.B) / 3), uint8_t((2 * a.G + b.G) / 3), uint8_t((2 * a.R + b.R) / 3), 255};
        colours[3] = {uint8_t((a.B + 2 * b.B) / 3), uint8_t((a.G + 2 * b.G) / 3), uint8_t((a.R + 2 * b.R) / 3), 255};
    } else {
        colours[2] = {uint8_t((a.B + b.B) / 2), uint8_t((a.G + b.G) / 2), uint8_t((a.R + b.R) / 2), 255};
        colours[3] = {0, 0, 0, 0};
    }
}

// The sixteen alpha values of a BC3 alpha block (interpolated between a0 and a1).
void InterpolatedAlpha(const uint8_t *block, uint8_t alpha[16]) {
    const int a0 = block[0], a1 = block[1];
    int values[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // The order of the end points picks the mode: 255 then 0 gives six steps from 218 down to 36,
    // while 0 then 255 gives 51, 102, 153, 204 and the fixed values 0 and 255.
    if (a0 > a1) {
        for (int i = 2; i <= 7; i++) values[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    } else {
        for (int i = 2; i <= 5; i++) values[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // Six bytes form one 48-bit little-endian number. Pixel 5 uses bits 15 to 17, which straddle
    // two bytes.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; i++) alpha[i] = uint8_t(values[bits >> (3 * i) & 7]);
}

// Decodes one block into 16 pixels, row by row.
void DecodeBlock(int kind, const uint8_t *block, Rgba out[16]) {
    uint8_t alpha[16];
    const uint8_t *colourBlock = block;
    if (kind == 2 || kind == 3) {
        for (int i = 0; i < 16; i++) {
            // The low nibble comes first, so pixel 5 is the high half of byte 2; times 17
            // stretches 15 to 255.
            const int nibble = block[i / 2] >> (4 * (i & 1)) & 15;
            alpha[i] = uint8_t(nibble * 17);
        }
        colourBlock = block + 8;
    } else if (kind == 4 || kind == 5) {
        InterpolatedAlpha(block, alpha);
        colourBlock = block + 8;
    }
    Rgba colours[4];
    ColourPalette(colourBlock, kind == 1, colours);
    const uint32_t indices = uint32_t(colourBlock[4]) | uint32_t(colourBlock[5]) << 8 | uint32_t(colourBlock[6]) << 16 |
                             uint32_t(colourBlock[7]) << 24;
    for (int i = 0; i < 16; i++) {
        Rgba p = colours[indices >> (2 * i) & 3];
        // For kind 1 the alpha array is never filled, and the palette entry already carries the
        // right alpha.
        if (kind != 1) p.A = alpha[i];
        if ((kind == 2 || kind == 4) && p.A > 0) {
            // Premultiplied colour back to straight colour.
            p.R = UnpremultiplyTable[p.R * 256 + p.A];
            p.G = UnpremultiplyTable[p.G * 256 + p.A];
            p.B = UnpremultiplyTable[p.B * 256 + p.A];
        } else if (kind == 2 && p.A == 0) {
            p.R = p.G = p.B = 0;
        }
        out[i] = p;
    }
}

// Decodes one level (w x h pixels) of block data into ARGB8 rows of pitch bytes.
void DecodeLevel(int kind, const uint8_t *blocks, int w, int h, uint8_t *dest, size_t pitch) {
    const int blockBytes = kind == 1 ? 8 : 16;
    const int across = (w + 3) / 4, down = (h + 3) / 4;
    Rgba pixels[16];
    for (int by = 0; by < down; by++)
        for (int bx = 0; bx < across; bx++) {
            DecodeBlock(kind, blocks, pixels);
            blocks += blockBytes;
            // Blocks at the right and bottom edges may reach past the level: a width of 5 takes
            // two blocks, and three columns of the second are dropped.
            for (int y = 0; y < 4 && by * 4 + y < h; y++)
                for (int x = 0; x < 4 && bx * 4 + x < w; x++)
                    memcpy(dest + size_t(by * 4 + y) * pitch + size_t(bx * 4 + x) * 4, &pixels[y * 4 + x], 4);
        }
}

} // namespace

int DecodeBlockBaseImage(BaseImage *image, int freeOld) {
    if (image == nullptr) return -1;
    const int kind = image->Format.Kind;
    if (kind == 0) return 0;
    if (kind < 1 || kind > 5 || image->Pixels == nullptr || !ImageSizeAcceptable(image->Width, image->Height)) return -1;
    InitializeImageTables();

    // The decoded image keeps the face and level layout: every face in turn, each with its levels.
    BaseImage decoded = *image;
    SetupARGB8Format(&decoded.Format);
    // The rest of the copied description, such as size, faces and levels, stays valid; format,
    // pitch and pixels must change before the size is computed.
    decoded.Pitch = uint32_t(image->Width) * 4;
    decoded.Pixels = nullptr;
    const int64_t size = GetBaseImageDataSize(&decoded);
    if (size <= 0 || uint64_t(size) > SIZE_MAX) return -1;
    decoded.Pixels = MV_ALLOC(size_t(size));
    if (decoded.Pixels == nullptr) return -1;

    const int faces = image->CubeFaces == 6 ? 6 : 1;
    const int levels = image->MipLevels >= 2 ? image->MipLevels : 1;
    const uint8_t *source = static_cast<const uint8_t *>(image->Pixels);
    uint8_t *dest = static_cast<uint8_t *>(decoded.Pixels);
    for (int face = 0; face < faces; face++)
        for (int l = 0; l < levels; l++) {
            // Sides halve per level but stay at least 1, so a width of 5 runs 5, 2, 1, 1.
            const int w = image->Width >> l > 0 ? image->Width >> l : 1;
            const int h = image->Height >> l > 0 ? image->Height >> l : 1;
            DecodeLevel(kind, source, w, h, dest, size_t(w) * 4);
            source += GetBaseImageLevelSize(image, l);
            dest += GetBaseImageLevelSize(&decoded, l);
        }

    // Failures return before this point and leave the image untouched. With freeOld at 0 the
    // caller must have kept the old pointer, as the next step overwrites it.
    if (freeOld) MV_FREE(image->Pixels);
    *image = decoded;
    return 0;
}

} // namespace Morva
