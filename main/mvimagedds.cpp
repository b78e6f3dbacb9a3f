// DDS files: uncompressed mask layouts, the Direct3D 9 formats named by number, and BC1 to BC3,
// with mip levels and cube faces. The pixel block keeps the file's order: face after face, each
// face its levels from the largest down.
#include "mvbaseimage.h"

namespace Morva {

namespace {

// Returning ImageBroken makes RunImageLoaders stop its search, so this is used only once the magic
// and header size have matched. Before that point LoadDdsImage answers ImageNotMine and the next
// decoder gets its turn.
int Broken(const wchar_t *why) {
    LogImageFailure(L"DDS", why);
    return ImageBroken;
}

// The Direct3D 9 formats a DDS file may name by number in its FourCC field.
bool D3d9Format(uint32_t number, ColorFormat *f) {
    // The masks are passed as red, green, blue, alpha, and an alpha mask of 0 means no alpha. An
    // unlisted number returns false and leaves the format untouched, so the caller can go on to
    // test for the DXT codes.
    switch (number) {
    case 20: SetupColorFormat(f, 24, 0xFF0000, 0xFF00, 0xFF, 0); return true;
    case 21: SetupARGB8Format(f); return true;
    case 22: SetupXRGB8Format(f); return true;
    case 23: SetupColorFormat(f, 16, 0xF800, 0x7E0, 0x1F, 0); return true;
    case 24: SetupColorFormat(f, 16, 0x7C00, 0x3E0, 0x1F, 0); return true;
    case 25: SetupColorFormat(f, 16, 0x7C00, 0x3E0, 0x1F, 0x8000); return true;
    case 26: SetupColorFormat(f, 16, 0xF00, 0xF0, 0xF, 0xF000); return true;
    // This 8-bit layout does not stay as masks: LoadDdsImage passes it to MaskLayoutToPalette
    // afterwards.
    case 27: SetupColorFormat(f, 8, 0xE0, 0x1C, 0x3, 0); return true;
    case 29: SetupColorFormat(f, 16, 0xE0, 0x1C, 0x3, 0xFF00); return true;
    case 30: SetupColorFormat(f, 16, 0xF00, 0xF0, 0xF, 0); return true;
    case 31: SetupColorFormat(f, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u); return true;
    case 32: SetupColorFormat(f, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u); return true;
    case 33: SetupColorFormat(f, 32, 0xFF, 0xFF00, 0xFF0000, 0); return true;
    case 34: SetupChannelFormat(f, 2, 16, ChannelInteger); return true;
    case 35: SetupColorFormat(f, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u); return true;
    case 36: SetupChannelFormat(f, 4, 16, ChannelInteger); return true;
    case 81: SetupChannelFormat(f, 1, 16, ChannelInteger); return true;
    case 111: SetupChannelFormat(f, 1, 16, ChannelFloat); return true;
    case 112: SetupChannelFormat(f, 2, 16, ChannelFloat); return true;
    case 113: SetupChannelFormat(f, 4, 16, ChannelFloat); return true;
    case 114: SetupChannelFormat(f, 1, 32, ChannelFloat); return true;
    case 115: SetupChannelFormat(f, 2, 32, ChannelFloat); return true;
    case 116: SetupChannelFormat(f, 4, 32, ChannelFloat); return true;
    default: return false;
    }
}

// An 8-bit mask layout (such as 3:3:2) becomes a palette of the colours of its 256 values, so
// that every 8-bit pixel reads as a palette entry like the library's other 8-bit images.
void MaskLayoutToPalette(ColorFormat *f) {
    // The copy must be taken before SetupPalette8Format rewrites the record, because UnpackColor
    // below still needs the original masks.
    ColorFormat layout = *f;
    SetupPalette8Format(f);
    for (uint32_t v = 0; v < 256; v++) {
        int r, g, b, a;
        // Each pixel value becomes its own palette index, so the pixel bytes need no change. With
        // masks 0xE0, 0x1C and 0x03, value 0xE3 has every red and blue bit set and no green one.
        // Entries are stored blue, green, red, alpha.
        UnpackColor(&layout, v, &r, &g, &b, &a);
        f->Palette[v][0] = uint8_t(b);
        f->Palette[v][1] = uint8_t(g);
        f->Palette[v][2] = uint8_t(r);
        f->Palette[v][3] = uint8_t(layout.AlphaBits ? a : 0);
    }
    // These masks describe a palette entry, not a pixel. Read as a little-endian 32-bit value, an
    // entry has its alpha in the top byte, and the spare fields are cleared so that byte is not
    // counted twice.
    if (layout.AlphaBits) {
        f->AlphaMask = 0xFF000000u;
        f->AlphaShift = 24;
        f->AlphaBits = 8;
        f->SpareMask = 0;
        f->SpareShift = f->SpareBits = 0;
    }
}

} // namespace

int LoadDdsImage(StreamData *stream, BaseImage *image) {
    const int64_t size = StreamSize(stream);
    uint8_t magic[4], h[124];
    // 128 is the 4-byte magic plus the 124-byte header. StreamSize has left the stream at its
    // start, so the first read gets the magic.
    if (size < 128 || !StreamReadExact(stream, magic, 4) || memcmp(magic, "DDS", 3) != 0) return ImageNotMine;
    if (!StreamReadExact(stream, h, 4)) return ImageNotMine;
    // From here on the data counts as a DDS file, and later failures return ImageBroken instead of
    // ImageNotMine.
    if (ImageLe32(h) != 124) return ImageNotMine;
    if (!StreamReadExact(stream, h + 4, 120)) return Broken(L"ヘッダが欠けています");

    // Offsets into h start after the magic, so h + 4 is byte 8 of the file.
    const uint32_t flags = ImageLe32(h + 4), height = ImageLe32(h + 8), width = ImageLe32(h + 12);
    const uint32_t pitchOrLinear = ImageLe32(h + 16), mipCount = ImageLe32(h + 24);
    const uint32_t pfFlags = ImageLe32(h + 76), fourCC = ImageLe32(h + 80), bitCount = ImageLe32(h + 84);
    const uint32_t masks[4] = {ImageLe32(h + 88), ImageLe32(h + 92), ImageLe32(h + 96), ImageLe32(h + 100)};
    const uint32_t caps = ImageLe32(h + 104), caps2 = ImageLe32(h + 108);
    // Width and height end up in int32_t fields, so values beyond that range are refused before
    // the general size check.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || !ImageSizeAcceptable(width, height))
        return Broken(L"画像の大きさが不正です");

    ColorFormat format;
    memset(&format, 0, sizeof(format));
    int kind = 0;
    if (pfFlags == 4 && D3d9Format(fourCC, &format)) {
    } else if ((pfFlags & 4) && (fourCC & 0xFFFFFF) == 0x545844 && (fourCC >> 24) >= '1' && (fourCC >> 24) <= '5') {
        // The last character gives the kind: "DXT3" has '3' in its top byte, so kind is 3. Kind 0
        // stands for uncompressed pixels throughout this function.
        kind = int(fourCC >> 24) - '0';   // "DXT1" .. "DXT5"
        SetupARGB8Format(&format);
        format.Kind = uint8_t(kind);
        // A 4x4 block takes 8 bytes in DXT1 and 16 in the others, which makes 4 or 8 bits per
        // pixel. Kind and this value are set after SetupARGB8Format so that they override what it
        // stored.
        format.BitsPerPixel = kind == 1 ? 4 : 8;
    } else if (pfFlags & 0x40) {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return Broken(L"ビット数が不正です");
        // Shifting a 32-bit value by 32 is undefined, so that size has its own constant. For 16
        // bits the result is 0xFFFF, and a mask reaching beyond it is refused on the next line.
        const uint32_t pixelBits = bitCount == 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
        if (((masks[0] | masks[1] | masks[2] | masks[3]) & ~pixelBits) != 0) return Broken(L"ビットマスクが不正です");
        SetupColorFormat(&format, int(bitCount), masks[0], masks[1], masks[2], masks[3]);
    } else {
        return Broken(L"対応していない画素形式です");
    }
    if (kind == 0 && format.ChannelCount == 0 && format.BitsPerPixel == 8) MaskLayoutToPalette(&format);

    // Levels and faces.
    int levels = 1;
    if ((flags & 0x20000) && (caps & 0x8) && (caps & 0x400000) && mipCount >= 2) {
        // Counts the levels down to 1x1, which caps the file's own count. For 256x64 the loop
        // stops at 9, the last level being 256 >> 8 = 1 wide. The size check above keeps the shift
        // below 32.
        int most = 1;
        while ((width >> most) > 0 || (height >> most) > 0) most++;
        levels = mipCount < uint32_t(most) ? int(mipCount) : most;
    }
    // All six face bits must be set. A file with only some of them is read as a single face.
    const int faces = (caps2 & 0x200) && (caps2 & 0xFC00) == 0xFC00 ? 6 : 1;

    image->Format = format;
    image->Width = int32_t(width);
    image->Height = int32_t(height);
    // Zero stands for a single level here, and likewise for no cube in CubeFaces.
    image->MipLevels = levels >= 2 ? levels : 0;
    image->CubeFaces = faces == 6 ? 6 : 0;
    if (kind != 0) {
        image->Pitch = 0;
    } else {
        uint32_t rowBytes = uint32_t(format.BytesPerPixel) * width;
        // The file's pitch is kept for the first level when it covers a row and the data holds it.
        if ((flags & 0x8) && pitchOrLinear >= rowBytes && int64_t(pitchOrLinear) * height <= size - 128)
            rowBytes = pitchOrLinear;
        image->Pitch = rowBytes;
    }
    // The size helpers work from the record, so format, size, levels, faces and pitch must all be
    // set before this call.
    const int64_t faceSize = GetBaseImageFaceSize(image);
    const int64_t total = faceSize * faces;
    const int64_t available = size - 128;
    if (faceSize <= 0) return Broken(L"画像の大きさが不正です");

    if (total > available) {
        // A single face whose smaller levels are cut off keeps the levels that are complete.
        int complete = 0;
        // With levels of 2048, 512 and 128 bytes and 2600 bytes available, the first two are kept,
        // 2560 bytes in all. For a cube the loop is skipped, complete stays 0 and the load fails.
        int64_t covered = 0;
        if (faces == 1)
            while (complete < levels && covered + GetBaseImageLevelSize(image, complete) <= available)
                covered += GetBaseImageLevelSize(image, complete++);
        if (complete == 0) {
            memset(image, 0, sizeof(*image));
            return Broken(L"画素データが足りません");
        }
        // Lowering the level count first makes GetBaseImageDataSize return only the bytes that are
        // present.
        image->MipLevels = complete >= 2 ? complete : 0;
    }
    const int64_t bytes = GetBaseImageDataSize(image);
    image->Pixels = MV_ALLOC(size_t(bytes));
    if (image->Pixels == nullptr) {
        memset(image, 0, sizeof(*image));
        return Broken(L"メモリが足りません");
    }
    if (!StreamReadExact(stream, image->Pixels, size_t(bytes))) {
        // The pixel block exists by now, so it has to be released, where the earlier exits only
        // cleared the record.
        ReleaseBaseImage(image);
        return Broken(L"画素データが足りません");
    }
    return ImageDecoded;
}

} // namespace Morva
