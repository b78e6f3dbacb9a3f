// Base images: colour formats, creation and release, single pixels, fills and copies.
#include "mvbaseimage.h"

namespace Morva {

namespace {

// Creates, measures, reads and edits images in memory whose pixel layout is described at run time
// by a ColorFormat: bit masks, palette indices or separate channels. Writes of a colour go through
// StorePixel, which encodes separate channels itself and leaves masks and palettes to PackColor;
// UnpackColor is the reverse for masks. Block formats, those with a non-zero Kind, are decoded
// first by the single-pixel calls and the blit, while fills and the flip refuse them. Level sizes
// add up to face sizes, which ForEachLevel uses to step through the pixel memory. An image owns
// its pixels from creation until ReleaseBaseImage, which zeroes the record.
struct ByteTable {
    uint8_t Values[65536];
};

// The alpha is the high byte of the index and the colour value the low byte. Value 200 at alpha
// 128 gives 25600 / 255, stored as 100.
constexpr ByteTable MakePremultiplyTable() {
    ByteTable table{};
    for (int a = 0; a < 256; a++)
        for (int v = 0; v < 256; v++) table.Values[a * 256 + v] = uint8_t(v * a / 255);
    return table;
}

// The index order is the reverse of the premultiply table: here the colour value is the high byte
// and alpha the low one.
constexpr ByteTable MakeUnpremultiplyTable() {
    // The zero initialisation supplies the entries for alpha 0, which the loop skips because it
    // would divide by zero.
    ByteTable table{};
    for (int v = 0; v < 256; v++)
        for (int a = 1; a < 256; a++) {
            const int un = v * 255 / a;
            // A value larger than its alpha would pass 255: 200 at alpha 100 gives 510, so the
            // result is capped before it is narrowed to a byte.
            table.Values[v * 256 + a] = uint8_t(un > 255 ? 255 : un);
        }
    return table;
}

// Built at compile time rather than on first use: no thread ever sees them half made.
constexpr ByteTable PremultiplyData = MakePremultiplyTable();
constexpr ByteTable UnpremultiplyData = MakeUnpremultiplyTable();

// Builds the value byte by byte, so p needs no alignment. A count outside 1 to 4 reads nothing and
// gives 0.
uint32_t ReadLe(const uint8_t *p, int bytes) {
    switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    default: return 0;
    }
}

// The limit of 4 keeps the shift below 32, the width of value.
void WriteLe(uint8_t *p, int bytes, uint32_t value) {
    for (int i = 0; i < bytes && i < 4; i++) p[i] = uint8_t(value >> (8 * i));
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Shifting a 32-bit value by 32 is undefined in C++, so the full mask is a case of its own.
// AllBits(5) is 31.
uint32_t AllBits(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1; }

// Writes one pixel of any plain format from 0..255 channels.
void StorePixel(const ColorFormat &format, uint8_t *p, int red, int green, int blue, int alpha) {
    if (format.ChannelCount > 0) {
        // This is also the order of the channels in memory: red first, and a format with fewer
        // channels drops those at the end.
        const int values[4] = {Clamp255(red), Clamp255(green), Clamp255(blue), Clamp255(alpha)};
        for (int c = 0; c < format.ChannelCount && c < 4; c++) {
            if (format.IsFloat && format.ChannelBits == 32) {
                const float f = float(values[c]) / 255.0f;
                // memcpy is used because a pixel address need not be aligned for a float.
                memcpy(p + 4 * c, &f, 4);
            } else if (format.IsFloat && format.ChannelBits == 16) {
                const uint16_t h = FloatToHalf(float(values[c]) / 255.0f);
                memcpy(p + 2 * c, &h, 2);
            } else if (format.ChannelBits == 16) {
                // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535
                // and 128 becomes 0x8080.
                const uint16_t v = uint16_t(values[c] * 257);
                memcpy(p + 2 * c, &v, 2);
            } else if (format.ChannelBits == 8) {
                p[c] = uint8_t(values[c]);
            }
        }
        return;
    }
    // Mask formats get the packed bits here and palette formats the index of the nearest entry;
    // PackColor does the clamping for both.
    WriteLe(p, format.BytesPerPixel, PackColor(&format, red, green, blue, alpha));
}

// The span of one face's level-0 rows and the loop over every level of every face.
template <typename Fn> void ForEachLevel(const BaseImage *image, Fn fn) {
    // Six faces are the one special count; any other value is treated as a single face. Likewise,
    // MipLevels of 0 and 1 both mean the base level alone.
    const int faces = image->CubeFaces == 6 ? 6 : 1;
    const int levels = image->MipLevels >= 2 ? image->MipLevels : 1;
    // The size is -1 for an unknown Kind, which would make the face step wrong, so callers must
    // check the format first, as FlipBaseImageHorizontal does.
    const int64_t faceSize = GetBaseImageFaceSize(image);
    for (int face = 0; face < faces; face++) {
        uint8_t *level = static_cast<uint8_t *>(image->Pixels) + face * faceSize;
        for (int l = 0; l < levels; l++) {
            // A side is halved per level but stays at least 1: width 5 runs 5, 2, 1, 1.
            const int w = image->Width >> l > 0 ? image->Width >> l : 1;
            const int h = image->Height >> l > 0 ? image->Height >> l : 1;
            // The stored pitch belongs to level 0, whose rows may be padded. Smaller levels are
            // packed tightly, in step with GetBaseImageLevelSize, which moves the pointer below.
            const uint32_t pitch = l == 0 ? image->Pitch : uint32_t(w) * image->Format.BytesPerPixel;
            fn(level, w, h, pitch);
            level += GetBaseImageLevelSize(image, l);
        }
    }
}

// Clips a rectangle to the image; false when nothing is left.
bool ClipRect(const BaseImage *image, int &x, int &y, int &width, int &height) {
    // The far edges are computed in 64 bits so that x + width cannot overflow. For an image 5
    // wide, x = -3 and width = 10 give the span -3 to 7, clipped to 0 to 5.
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > image->Width) x1 = image->Width;
    if (y1 > image->Height) y1 = image->Height;
    // A zero or negative width or height ends here too, and the caller's values are still
    // unchanged at this point.
    if (x1 <= x0 || y1 <= y0) return false;
    x = int(x0);
    y = int(y0);
    width = int(x1 - x0);
    height = int(y1 - y0);
    return true;
}

// The test for code that addresses pixels directly by pitch and bytes per pixel, which block
// formats do not allow.
bool PlainPixelsReady(const BaseImage *image) {
    return image != nullptr && image->Pixels != nullptr && image->Format.Kind == 0 && image->Width > 0 &&
           image->Height > 0 && image->Format.BytesPerPixel > 0;
}

} // namespace

// ---- Tables ----------------------------------------------------------------------------------------

const uint8_t (&PremultiplyTable)[65536] = PremultiplyData.Values;
const uint8_t (&UnpremultiplyTable)[65536] = UnpremultiplyData.Values;

// The tables need no start-up any more; the calls stay the base image start-up and end.
int InitializeImageTables() { return 0; }

void EndBaseImage() {}

bool ImageSizeAcceptable(int64_t width, int64_t height) {
    // The side limits are tested before the product, so the multiplication cannot overflow. 32768
    // by 8192 is exactly the pixel limit and passes; 32768 by 32768 does not.
    return width > 0 && height > 0 && width <= ImageMaxSide && height <= ImageMaxSide && width * height <= ImageMaxPixels;
}

// ---- Formats ---------------------------------------------------------------------------------------

void MaskShiftAndBits(uint32_t mask, uint8_t *shift, uint8_t *bits) {
    // For 0xFF00 the first loop stops at s = 8 and the second counts b = 8. Counting ends at the
    // first gap, so 0xF0F gives shift 0 and 4 bits.
    uint8_t s = 0, b = 0;
    // Without this test a zero mask would keep the first loop from finding a set bit; it gives
    // shift 0 and 0 bits instead.
    if (mask != 0) {
        while (!(mask & (uint32_t(1) << s))) s++;
        while (s + b < 32 && (mask & (uint32_t(1) << (s + b)))) b++;
    }
    *shift = s;
    *bits = b;
}

bool IsPaletteFormat(const ColorFormat &format) {
    // SetupColorFormat leaves BitsPerPixel at 0 for separate channels, so an R8 format is not
    // mistaken for a palette one.
    return format.Kind == 0 && format.ChannelCount == 0 && format.BitsPerPixel == 8;
}
bool IsFloatFormat(const ColorFormat &format) { return format.ChannelCount > 0 && format.IsFloat; }
bool IsInt16ChannelFormat(const ColorFormat &format) {
    return format.ChannelCount > 0 && !format.IsFloat && format.ChannelBits == 16;
}

int SetupColorFormat(ColorFormat *format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                     uint32_t alphaMask, int channelCount, int channelBits, int isFloat) {
    // Clearing also sets Kind to 0, the plain uncompressed kind, and leaves the fields of the
    // unused layout at 0.
    memset(format, 0, sizeof(*format));
    // When both channel arguments are non-zero they win, and the masks and bitsPerPixel are
    // ignored. Four channels of 16 bits give 8 bytes per pixel.
    if (channelCount != 0 && channelBits != 0) {
        format->ChannelCount = uint8_t(channelCount);
        format->ChannelBits = uint8_t(channelBits);
        format->IsFloat = uint8_t(isFloat != 0);
        format->BytesPerPixel = uint8_t(channelCount * channelBits / 8);
        return 0;
    }
    format->BytesPerPixel = uint8_t(bitsPerPixel / 8);
    format->BitsPerPixel = uint8_t(bitsPerPixel);
    format->RedMask = redMask;
    format->GreenMask = greenMask;
    format->BlueMask = blueMask;
    format->AlphaMask = alphaMask;
    MaskShiftAndBits(redMask, &format->RedShift, &format->RedBits);
    MaskShiftAndBits(greenMask, &format->GreenShift, &format->GreenBits);
    MaskShiftAndBits(blueMask, &format->BlueShift, &format->BlueBits);
    MaskShiftAndBits(alphaMask, &format->AlphaShift, &format->AlphaBits);
    // Bits that belong to no channel are remembered because PackColor sets them to 1. A 32-bit
    // format without alpha has 0xFF000000 here.
    format->SpareMask = AllBits(bitsPerPixel) & ~(redMask | greenMask | blueMask | alphaMask);
    MaskShiftAndBits(format->SpareMask, &format->SpareShift, &format->SpareBits);
    return 0;
}

void SetupChannelFormat(ColorFormat *format, int channelCount, int channelBits, int isFloat) {
    SetupColorFormat(format, 0, 0, 0, 0, 0, channelCount, channelBits, isFloat);
}

int UpdateSpareMask(ColorFormat *format) {
    // Relies on the bit counts already matching the masks, so a caller that changes a mask must
    // update its shift and bits first. With 5 + 6 + 5 bits in a 16-bit pixel nothing is spare.
    const int used = format->RedBits + format->GreenBits + format->BlueBits + format->AlphaBits;
    if (used != format->BitsPerPixel)
        format->SpareMask = AllBits(format->BitsPerPixel) &
                            ~(format->RedMask | format->GreenMask | format->BlueMask | format->AlphaMask);
    else
        format->SpareMask = 0;
    MaskShiftAndBits(format->SpareMask, &format->SpareShift, &format->SpareBits);
    return 0;
}

void SetupXRGB8Format(ColorFormat *format) { SetupColorFormat(format, 32, 0xFF0000, 0xFF00, 0xFF, 0); }
void SetupARGB8Format(ColorFormat *format) { SetupColorFormat(format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
void SetupRGB8Format(ColorFormat *format) { SetupColorFormat(format, 24, 0xFF0000, 0xFF00, 0xFF, 0); }

void SetupPalette8Format(ColorFormat *format) {
    // With 8 bits per pixel this call finds no spare bits, since the blue mask covers the whole
    // byte; the palette entry's spare fields therefore have to be set after it.
    SetupColorFormat(format, 8, 0xFF0000, 0xFF00, 0xFF, 0);
    // The masks describe a 32-bit palette entry; its top byte belongs to no channel.
    format->SpareMask = 0xFF000000u;
    format->SpareShift = 24;
    format->SpareBits = 8;
    format->MaxPaletteIndex = 255;
}

void SetupGreyPalette8Format(ColorFormat *format) {
    SetupPalette8Format(format);
    for (int i = 0; i < 256; i++) {
        // Entries are stored blue, green, red, so with equal bytes the index is itself the grey
        // level.
        format->Palette[i][0] = format->Palette[i][1] = format->Palette[i][2] = uint8_t(i);
        format->Palette[i][3] = 0;
    }
}

uint32_t PackColor(const ColorFormat *format, int red, int green, int blue, int alpha) {
    // Clamping comes first because a value above 255 would spill into the neighbouring channel
    // once shifted.
    red = Clamp255(red);
    green = Clamp255(green);
    blue = Clamp255(blue);
    alpha = Clamp255(alpha);
    if (IsPaletteFormat(*format)) {
        // The nearest entry in red, green and blue; the first one wins a tie.
        const uint32_t last = format->MaxPaletteIndex != 0 && format->MaxPaletteIndex < 256 ? format->MaxPaletteIndex : 255;
        uint32_t best = 0;
        int bestDistance = 0x7FFFFFFF;
        for (uint32_t i = 0; i <= last; i++) {
            // The squared distance is at most 3 * 255 * 255 = 195075, well within an int.
            const int db = blue - format->Palette[i][0], dg = green - format->Palette[i][1], dr = red - format->Palette[i][2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
                if (distance == 0) break;
            }
        }
        return best;
    }
    // Separate channels have no masks to place bits with; StorePixel deals with them before it
    // calls here.
    if (format->ChannelCount > 0) return 0;
    auto place = [](int value, int bits, int shift) -> uint32_t {
        if (bits == 0) return 0;
        // Narrow channels keep the top bits: red 255 in 5 bits at shift 11 becomes 31, then
        // 0xF800. Wider ones are scaled so that 255 fills the field; 128 in 10 bits becomes 513.
        // The 64-bit product avoids overflow.
        const uint32_t v = bits <= 8 ? uint32_t(value) >> (8 - bits) : uint32_t(uint64_t(value) * AllBits(bits) / 255);
        return v << shift;
    };
    // Adding works like a bitwise or as long as the masks do not overlap. Pure red in XRGB8 comes
    // out as 0xFFFF0000, the top byte being the spare bits.
    uint32_t pixel = place(red, format->RedBits, format->RedShift) + place(green, format->GreenBits, format->GreenShift) +
                     place(blue, format->BlueBits, format->BlueShift) + format->SpareMask;
    if (format->AlphaBits > 0) pixel += place(alpha, format->AlphaBits, format->AlphaShift);
    return pixel;
}

int UnpackColor(const ColorFormat *format, uint32_t pixel, int *red, int *green, int *blue, int *alpha) {
    auto scaled = [pixel](uint32_t mask, int shift, int bits) -> int {
        if (bits == 0) return 0;
        // Dividing by the field's maximum makes a full field read as 255. It does not exactly undo
        // PackColor: 128 stored in 5 bits is 16 and reads back as 131.
        return int(uint64_t((pixel & mask) >> shift) * 255 / AllBits(bits));
    };
    int r, g, b;
    // Three 8-bit channels need no scaling, so the multiplication and division are skipped.
    if (format->RedBits == 8 && format->GreenBits == 8 && format->BlueBits == 8) {
        r = int((pixel & format->RedMask) >> format->RedShift);
        g = int((pixel & format->GreenMask) >> format->GreenShift);
        b = int((pixel & format->BlueMask) >> format->BlueShift);
    } else {
        r = scaled(format->RedMask, format->RedShift, format->RedBits);
        g = scaled(format->GreenMask, format->GreenShift, format->GreenBits);
        b = scaled(format->BlueMask, format->BlueShift, format->BlueBits);
    }
    // A format without alpha bits gives alpha 0, not 255, so callers must not take 0 here to mean
    // a transparent pixel.
    const int a = format->AlphaBits == 8 ? int((pixel & format->AlphaMask) >> format->AlphaShift)
                                         : scaled(format->AlphaMask, format->AlphaShift, format->AlphaBits);
    if (red != nullptr) *red = r;
    if (green != nullptr) *green = g;
    if (blue != nullptr) *blue = b;
    if (alpha != nullptr) *alpha = a;
    return 0;
}

// ---- Creation, release and sizes --------------------------------------------------------------------

namespace {
int CreateBaseImage32(int width, int height, BaseImage *image, bool alpha) {
    // Whatever the record held is overwritten without being freed, so an image that owns pixels
    // must be released before it is used here again.
    memset(image, 0, sizeof(*image));
    // Besides refusing empty sizes, this bounds the width so that the pitch below fits 32 bits. On
    // refusal the record stays zeroed.
    if (!ImageSizeAcceptable(width, height)) return -1;
    if (alpha)
        SetupARGB8Format(&image->Format);
    else
        SetupXRGB8Format(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = uint32_t(width) * 4;
    image->Pixels = MV_ALLOC(size_t(image->Pitch) * size_t(height));
    if (image->Pixels == nullptr) {
        // The record is emptied again so that a failed image has no size or format and can still
        // be passed to ReleaseBaseImage.
        memset(image, 0, sizeof(*image));
        return -1;
    }
    return 0;
}
} // namespace

int CreateARGB8BaseImage(int width, int height, BaseImage *image) { return CreateBaseImage32(width, height, image, true); }
int CreateXRGB8BaseImage(int width, int height, BaseImage *image) { return CreateBaseImage32(width, height, image, false); }

int ReleaseBaseImage(BaseImage *image) {
    if (image == nullptr) return 0;
    if (image->Pixels != nullptr) MV_FREE(image->Pixels);
    // Clearing the pointer makes a second release of the same record harmless.
    memset(image, 0, sizeof(*image));
    return 0;
}

int64_t GetBaseImageLevelSize(const BaseImage *image, int level) {
    const int64_t w = image->Width >> level > 0 ? image->Width >> level : 1;
    const int64_t h = image->Height >> level > 0 ? image->Height >> level : 1;
    switch (image->Format.Kind) {
    case 0:
        // Level 0 counts whole rows by pitch, padding included; the smaller levels round their
        // packed rows up to whole bytes.
        if (level == 0) return int64_t(image->Pitch) * image->Height;
        return (w * (image->Format.BytesPerPixel ? image->Format.BytesPerPixel * 8 : image->Format.BitsPerPixel) + 7) /
               8 * h;
    // Blocks cover 4 by 4 pixels and partial ones count in full: 10 by 6 pixels take 3 by 2
    // blocks, 48 bytes here and 96 for the kinds with 16-byte blocks.
    case 1: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case 2:
    case 3:
    case 4:
    case 5: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    default: return -1;
    }
}

int64_t GetBaseImageFaceSize(const BaseImage *image) {
    const int levels = image->MipLevels >= 2 ? image->MipLevels : 1;
    int64_t total = 0;
    for (int l = 0; l < levels; l++) {
        const int64_t size = GetBaseImageLevelSize(image, l);
        // An unknown Kind must stop the sum, or its -1 would be added as if it were a size.
        if (size < 0) return -1;
        total += size;
    }
    return total;
}

int64_t GetBaseImageDataSize(const BaseImage *image) {
    if (image == nullptr) return -1;
    const int64_t face = GetBaseImageFaceSize(image);
    if (face < 0) return -1;
    // A 4 by 4 image of 32-bit pixels without padding and with 3 levels has 64 + 16 + 4 = 84 bytes
    // per face, 504 for six faces.
    return face * (image->CubeFaces == 6 ? 6 : 1);
}

// ---- Single pixels ---------------------------------------------------------------------------------

int GetBaseImagePixel(BaseImage *image, int x, int y, int *red, int *green, int *blue, int *alpha) {
    if (image == nullptr || image->Pixels == nullptr) return -1;
    // Decoding works on the caller's image, so even this read can change it. The address below
    // must be computed afterwards, from the decoded layout.
    if (image->Format.Kind != 0 && DecodeBlockBaseImage(image, 1) != 0) return -1;
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height) return -1;
    const ColorFormat &format = image->Format;
    const uint8_t *p = static_cast<const uint8_t *>(image->Pixels) + size_t(y) * image->Pitch + size_t(x) * format.BytesPerPixel;
    int r, g, b, a;
    if (format.ChannelCount > 0) {
        const uint32_t argb = ReadChannelPixelAsArgb8(format, p);
        r = int(argb >> 16 & 0xFF);
        g = int(argb >> 8 & 0xFF);
        b = int(argb & 0xFF);
        a = int(argb >> 24);
    } else if (IsPaletteFormat(format)) {
        const uint8_t *entry = format.Palette[p[0]];
        b = entry[0];
        g = entry[1];
        r = entry[2];
        // A palette pixel's alpha is the fourth byte of its entry, which is 0 throughout the grey
        // palette.
        a = entry[3];
    } else if (format.BytesPerPixel >= 1 && format.BytesPerPixel <= 4) {
        UnpackColor(&format, ReadLe(p, format.BytesPerPixel), &r, &g, &b, &a);
    } else {
        return -1;
    }
    if (red != nullptr) *red = r;
    if (green != nullptr) *green = g;
    if (blue != nullptr) *blue = b;
    if (alpha != nullptr) *alpha = a;
    return 0;
}

int SetBaseImagePixel(BaseImage *image, int x, int y, int red, int green, int blue, int alpha) {
    if (image == nullptr || image->Pixels == nullptr) return -1;
    if (image->Format.Kind != 0 && DecodeBlockBaseImage(image, 1) != 0) return -1;
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height) return -1;
    // Without a whole number of bytes per pixel the address below would be the same for every x.
    if (image->Format.BytesPerPixel == 0) return -1;
    uint8_t *p = static_cast<uint8_t *>(image->Pixels) + size_t(y) * image->Pitch + size_t(x) * image->Format.BytesPerPixel;
    StorePixel(image->Format, p, red, green, blue, alpha);
    return 0;
}

// ---- Fills -----------------------------------------------------------------------------------------

namespace {
// Sets every pixel of a rectangle (already clipped) to one encoded pixel.
void FillRectWithPixel(BaseImage *image, int x, int y, int width, int height, const uint8_t *pixel) {
    const int bpp = image->Format.BytesPerPixel;
    for (int row = 0; row < height; row++) {
        // Starting each row from the pitch leaves any padding after the rectangle untouched.
        uint8_t *p = static_cast<uint8_t *>(image->Pixels) + size_t(y + row) * image->Pitch + size_t(x) * bpp;
        if (bpp == 1) {
            memset(p, pixel[0], size_t(width));
            continue;
        }
        for (int i = 0; i < width; i++, p += bpp) memcpy(p, pixel, size_t(bpp));
    }
}
} // namespace

int FillBaseImage(BaseImage *image, int red, int green, int blue) {
    // 16 bytes is the size of the local pixel buffer and fits four 32-bit channels.
    if (!PlainPixelsReady(image) || image->Format.BytesPerPixel > 16) return -1;
    uint8_t pixel[16];
    // One-byte images take red as the raw byte, so on a palette image it is the index itself and
    // no nearest colour is searched. Other formats store alpha 0.
    if (image->Format.BytesPerPixel == 1)
        pixel[0] = uint8_t(Clamp255(red));
    else
        StorePixel(image->Format, pixel, red, green, blue, 0);
    FillRectWithPixel(image, 0, 0, image->Width, image->Height, pixel);
    return 0;
}

int FillBaseImageRectWhite(BaseImage *image, int x, int y, int width, int height) {
    if (!PlainPixelsReady(image) || image->Format.BytesPerPixel > 16) return -1;
    // A rectangle wholly outside the image is a failure here, whereas BltBaseImage reports success
    // when nothing overlaps.
    if (!ClipRect(image, x, y, width, height)) return -1;
    uint8_t pixel[16];
    // Byte 255 is white in the grey palette; with another palette it is simply entry 255.
    if (image->Format.BytesPerPixel == 1)
        pixel[0] = 255;
    else
        StorePixel(image->Format, pixel, 255, 255, 255, 0);
    FillRectWithPixel(image, x, y, width, height, pixel);
    return 0;
}

int ClearBaseImageRect(BaseImage *image, int x, int y, int width, int height) {
    if (!PlainPixelsReady(image)) return -1;
    if (!ClipRect(image, x, y, width, height)) return -1;
    // Writes zero bytes instead of encoding black, so spare bits are cleared too: an XRGB8 pixel
    // becomes 0, where FillBaseImage with black gives 0xFF000000. Palette images get index 0,
    // whatever its colour.
    const int bpp = image->Format.BytesPerPixel;
    for (int row = 0; row < height; row++)
        memset(static_cast<uint8_t *>(image->Pixels) + size_t(y + row) * image->Pitch + size_t(x) * bpp, 0,
               size_t(width) * bpp);
    return 0;
}

// ---- Copies ----------------------------------------------------------------------------------------

int BltBaseImage(int width, int height, int destX, int destY, BaseImage *source, BaseImage *dest) {
    if (source == nullptr || dest == nullptr || source->Pixels == nullptr || dest->Pixels == nullptr) return -1;
    // Either image may be decoded in place, so the source can change as well as the destination.
    if (source->Format.Kind != 0 && DecodeBlockBaseImage(source, 1) != 0) return -1;
    if (dest->Format.Kind != 0 && DecodeBlockBaseImage(dest, 1) != 0) return -1;
    // Clip the source's top-left area against both images; a negative destination coordinate
    // skips as many source columns or rows.
    int64_t sx = 0, sy = 0, dx = destX, dy = destY, w = width, h = height;
    // The size is limited to the source before the offsets are applied; that keeps sx + w within
    // the source width later.
    if (w > source->Width) w = source->Width;
    if (h > source->Height) h = source->Height;
    if (dx < 0) {
        // With destX = -3 and a width of 10, the copy starts at source column 3 and is 7 wide,
        // landing at destination column 0.
        sx = -dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy = -dy;
        h += dy;
        dy = 0;
    }
    if (dx + w > dest->Width) w = dest->Width - dx;
    if (dy + h > dest->Height) h = dest->Height - dy;
    // Nothing left to copy counts as success, and so does a zero or negative size.
    if (w <= 0 || h <= 0) return 0;
    // Right and bottom are one past the last pixel copied.
    const PixelRect rect = {int32_t(sx), int32_t(sy), int32_t(sx + w), int32_t(sy + h)};
    // The copy uses no alpha image and no transparent colour; the 1 is remapPalette. ConvertPixels
    // handles differing formats, so source and destination need not match.
    const int32_t result = ConvertPixels(dest->Pixels, int32_t(dest->Pitch), &dest->Format, source->Pixels,
                                         int32_t(source->Pitch), &source->Format, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 1,
                                         int32_t(dx), int32_t(dy));
    return result < 0 ? -1 : 0;
}

int BltBaseImage(BaseImage *source, BaseImage *dest) {
    if (source == nullptr) return -1;
    return BltBaseImage(source->Width, source->Height, 0, 0, source, dest);
}

int FlipBaseImageHorizontal(BaseImage *image) {
    if (image == nullptr || image->Width <= 0 || image->Height <= 0 || image->Pixels == nullptr) return -1;
    // Pixels inside a compressed block cannot be swapped as bytes, and this call does not decode
    // them.
    if (image->Format.Kind != 0) return -1;
    const int bpp = image->Format.BytesPerPixel;
    if (bpp < 1 || bpp > 16) return -1;
    // The smaller levels and other faces are mirrored too, so that they keep matching level 0.
    ForEachLevel(image, [bpp](uint8_t *level, int w, int h, uint32_t pitch) {
        uint8_t t[16];
        for (int y = 0; y < h; y++) {
            uint8_t *row = level + size_t(y) * pitch;
            // The two ends move inwards until they meet. At width 5 the pairs 0-4 and 1-3 are
            // swapped and the middle pixel stays.
            for (int a = 0, b = w - 1; a < b; a++, b--) {
                memcpy(t, row + a * bpp, size_t(bpp));
                memcpy(row + a * bpp, row + b * bpp, size_t(bpp));
                memcpy(row + b * bpp, t, size_t(bpp));
            }
        }
    });
    return 0;
}

uint32_t GetBaseImageFirstPixel(const BaseImage *image) {
    // The 0 returned on failure looks the same as a pixel whose value is 0, so callers cannot tell
    // them apart.
    if (image == nullptr || image->Pixels == nullptr || image->Format.Kind != 0) return 0;
    const ColorFormat &format = image->Format;
    const uint8_t *p = static_cast<const uint8_t *>(image->Pixels);
    if (format.ChannelCount > 0) return ReadChannelPixelAsArgb8(format, p);
    uint32_t value;
    if (IsPaletteFormat(format)) {
        const uint8_t *entry = format.Palette[p[0]];
        // The entry's bytes are blue, green, red and a fourth one, so reading them in
        // little-endian order already gives 0xAARRGGBB.
        return uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16 | uint32_t(entry[3]) << 24;
    }
    if (format.BytesPerPixel < 1 || format.BytesPerPixel > 4) return 0;
    value = ReadLe(p, format.BytesPerPixel);
    // Each channel's bits move to the top of its byte of 0xAARRGGBB, without scaling.
    auto slot = [value](uint32_t mask, int shift, int bits, int at) -> uint32_t {
        if (bits == 0) return 0;
        const uint32_t v = (value & mask) >> shift;
        // A full 5-bit channel gives 31 << 3 = 248 here, where UnpackColor gives 255; the two
        // results are not interchangeable. Channels wider than 8 bits keep their top 8.
        const uint32_t top = bits <= 8 ? v << (8 - bits) : v >> (bits - 8);
        return (top & 0xFF) << at;
    };
    // The four bytes do not overlap, so they can be joined with or; a channel without bits
    // contributes 0, alpha included.
    return slot(format.RedMask, format.RedShift, format.RedBits, 16) |
           slot(format.GreenMask, format.GreenShift, format.GreenBits, 8) |
           slot(format.BlueMask, format.BlueShift, format.BlueBits, 0) |
           slot(format.AlphaMask, format.AlphaShift, format.AlphaBits, 24);
}

} // namespace Morva
