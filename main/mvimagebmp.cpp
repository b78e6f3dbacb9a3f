// BMP files: every bit depth, RLE4 and RLE8, bit fields; other combinations go through the
// operating system's DIB drawing.
#include "mvbaseimage.h"

namespace Morva {

namespace {

struct BmpInfo {
    uint32_t HeaderSize;
    int64_t Width, Height;        // Height is positive for bottom-up rows
    bool BottomUp;
    uint32_t Bits, Compression;
    uint32_t Masks[4];            // red, green, blue, alpha
    uint32_t PaletteCount;        // entries read
    uint8_t Palette[256][4];      // blue, green, red, 0
};

void SetPaletteFormat(BaseImage *image, const BmpInfo &info, uint32_t maxIndex) {
    SetupPalette8Format(&image->Format);
    image->Format.MaxPaletteIndex = maxIndex;
    memcpy(image->Format.Palette, info.Palette, sizeof(info.Palette));
}

// Decodes RLE8 (nibbles = false) or RLE4 data into one byte per pixel. Runs may cover a row's
// padding (some writers encode whole padded rows); runs beyond it or below the last row make the
// data broken.
bool DecodeRle(const uint8_t *data, size_t size, bool nibbles, const BmpInfo &info, uint8_t *out, size_t pitch) {
    const int64_t w = int64_t(pitch), h = info.Height;
    int64_t x = 0, y = 0;
    size_t i = 0;
    auto put = [&](int64_t px, uint8_t value) {
        const int64_t row = info.BottomUp ? h - 1 - y : y;
        out[size_t(row) * pitch + size_t(px)] = value;
    };
    for (;;) {
        if (i + 2 > size) return y >= h;   // the data ended without its end mark
        const uint32_t a = data[i], b = data[i + 1];
        i += 2;
        if (a > 0) {
            if (y >= h || x + a > w) return false;
            for (uint32_t k = 0; k < a; k++) put(x + k, nibbles ? uint8_t(k & 1 ? b & 15 : b >> 4) : uint8_t(b));
            x += a;
            continue;
        }
        if (b == 0) {
            x = 0;
            y++;
        } else if (b == 1) {
            return true;
        } else if (b == 2) {
            if (i + 2 > size) return false;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else {
            const size_t bytes = nibbles ? (b + 1) / 2 : b;
            if (i + bytes > size || y >= h || x + b > w) return false;
            for (uint32_t k = 0; k < b; k++)
                put(x + k, nibbles ? uint8_t(k & 1 ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
            x += b;
            i += bytes + (bytes & 1);   // literal runs are padded to an even byte count
        }
    }
}

// Expands 1- or 4-bit rows to one byte per pixel (most significant bits first).
void ExpandPacked(const uint8_t *rows, size_t rowSize, const BmpInfo &info, uint8_t *out, size_t pitch) {
    const int bits = int(info.Bits);
    const int perByte = 8 / bits;
    const uint8_t mask = uint8_t((1 << bits) - 1);
    for (int64_t y = 0; y < info.Height; y++) {
        const uint8_t *src = rows + size_t(y) * rowSize;
        uint8_t *dst = out + size_t(info.BottomUp ? info.Height - 1 - y : y) * pitch;
        for (int64_t x = 0; x < info.Width; x++) {
            const int shift = 8 - bits * (int(x % perByte) + 1);
            dst[x] = uint8_t(src[x / perByte] >> shift & mask);
        }
    }
}

// Whether the alpha bits of every pixel are 0 (16- or 32-bit pixels).
bool AllAlphaZero(const BaseImage *image, uint32_t alphaMask) {
    const int bytes = image->Format.BytesPerPixel;
    for (int y = 0; y < image->Height; y++) {
        const uint8_t *p = static_cast<const uint8_t *>(image->Pixels) + size_t(y) * image->Pitch;
        for (int x = 0; x < image->Width; x++, p += bytes) {
            const uint32_t value = bytes == 2 ? ImageLe16(p) : ImageLe32(p);
            if (value & alphaMask) return false;
        }
    }
    return true;
}

// Masks of a bit-field image; false when they overlap or leave the pixel.
bool BitfieldFormat(const BmpInfo &info, ColorFormat *format) {
    uint32_t r = info.Masks[0], g = info.Masks[1], b = info.Masks[2], a = info.Masks[3];
    const uint32_t pixelBits = info.Bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    if ((r | g | b) == 0) {
        // No masks at all: the default layouts of the depth.
        if (info.Bits == 16) r = 0x7C00, g = 0x3E0, b = 0x1F;
        else r = 0xFF0000, g = 0xFF00, b = 0xFF;
        a = 0;
    }
    if (((r | g | b | a) & ~pixelBits) != 0) return false;
    if ((r & g) || (r & b) || (g & b) || (a & (r | g | b))) return false;
    SetupColorFormat(format, int(info.Bits), r, g, b, a);
    return true;
}

int Broken(const wchar_t *why) {
    LogImageFailure(L"BMP", why);
    return ImageBroken;
}

} // namespace

int LoadBmpImage(StreamData *stream, BaseImage *image) {
    const int64_t size = StreamSize(stream);
    uint8_t fileHeader[14];
    uint8_t header[124];
    if (size < 26 || !StreamReadExact(stream, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return ImageNotMine;
    if (!StreamReadExact(stream, header, 4)) return ImageNotMine;
    BmpInfo info;
    memset(&info, 0, sizeof(info));
    info.HeaderSize = ImageLe32(header);
    const uint32_t hs = info.HeaderSize;
    if (hs != 12 && hs != 16 && hs != 40 && hs != 52 && hs != 56 && hs != 64 && hs != 108 && hs != 124) return ImageNotMine;
    const uint32_t headerRead = hs < sizeof(header) ? hs : uint32_t(sizeof(header));
    if (!StreamReadExact(stream, header + 4, headerRead - 4)) return Broken(L"ヘッダが欠けています");
    const uint32_t dataOffset = ImageLe32(fileHeader + 10);

    uint32_t paletteEntryBytes = 4;
    if (hs == 12) {
        // The old core header: 16-bit sizes, 3-byte palette entries, bottom-up, uncompressed.
        info.Width = ImageLe16(header + 4);
        info.Height = ImageLe16(header + 6);
        info.Bits = ImageLe16(header + 10);
        paletteEntryBytes = 3;
    } else {
        info.Width = int32_t(ImageLe32(header + 4));
        info.Height = int32_t(ImageLe32(header + 8));
        info.Bits = ImageLe16(header + 14);
        info.Compression = hs >= 20 ? ImageLe32(header + 16) : 0;
    }
    info.BottomUp = info.Height > 0;
    if (info.Height < 0) info.Height = -info.Height;
    if (!ImageSizeAcceptable(info.Width, info.Height)) return Broken(L"画像の大きさが不正です");

    // Bit-field masks live in the longer headers, or follow the 40-byte one.
    int64_t afterHeader = 14 + int64_t(hs);
    if (info.Compression == 3 || info.Compression == 6) {
        const int count = info.Compression == 6 ? 4 : 3;
        if (hs >= 52) {
            for (int i = 0; i < 3; i++) info.Masks[i] = ImageLe32(header + 40 + 4 * i);
            if (hs >= 56) info.Masks[3] = ImageLe32(header + 52);
        } else if (hs == 40) {
            uint8_t masks[16];
            if (!StreamReadExact(stream, masks, size_t(count) * 4)) return Broken(L"ビットマスクが欠けています");
            for (int i = 0; i < count; i++) info.Masks[i] = ImageLe32(masks + 4 * i);
            afterHeader += count * 4;
        }
    }

    // Palette: as many entries as the depth allows, or as the header says when it says fewer,
    // and never more than the file holds.
    if (info.Bits <= 8 && info.Bits > 0) {
        uint32_t count = 1u << info.Bits;
        const uint32_t used = hs >= 36 ? ImageLe32(header + 32) : 0;
        if (used != 0 && used < count) count = used;
        const int64_t available = (size - afterHeader) / paletteEntryBytes;
        if (available < int64_t(count)) count = available > 0 ? uint32_t(available) : 0;
        if (!StreamSeekTo(stream, afterHeader)) return Broken(L"パレットが欠けています");
        uint8_t entries[256 * 4];
        if (!StreamReadExact(stream, entries, size_t(count) * paletteEntryBytes)) return Broken(L"パレットが欠けています");
        for (uint32_t i = 0; i < count; i++) {
            memcpy(info.Palette[i], entries + i * paletteEntryBytes, 3);
            info.Palette[i][3] = 0;
        }
        info.PaletteCount = count;
    }

    if (dataOffset >= size) return Broken(L"画素データがありません");
    const size_t dataSize = size_t(size - dataOffset);
    const uint64_t rowBytes = (uint64_t(info.Width) * info.Bits + 7) / 8;
    const uint64_t rowSize = (uint64_t(info.Width) * info.Bits + 31) / 32 * 4;
    const uint32_t comp = info.Compression, bits = info.Bits;
    const size_t height = size_t(info.Height);
    if (!StreamSeekTo(stream, dataOffset)) return Broken(L"画素データがありません");

    // Run-length data: one byte per pixel.
    if ((comp == 1 && bits == 8) || (comp == 2 && bits == 4)) {
        const size_t pitch = (size_t(info.Width) + 3) & ~size_t(3);
        uint8_t *data = static_cast<uint8_t *>(MV_ALLOC(dataSize));
        if (data == nullptr) return Broken(L"メモリが足りません");
        uint8_t *pixels = static_cast<uint8_t *>(MV_CALLOC(pitch * height));
        if (pixels == nullptr || !StreamReadExact(stream, data, dataSize)) {
            MV_FREE(data);
            if (pixels != nullptr) MV_FREE(pixels);
            return Broken(L"メモリが足りません");
        }
        const bool ok = DecodeRle(data, dataSize, comp == 2, info, pixels, pitch);
        MV_FREE(data);
        if (!ok) {
            MV_FREE(pixels);
            return Broken(L"ランレングスデータが壊れているか画像の外を指しています");
        }
        SetPaletteFormat(image, info, comp == 2 ? 15 : 255);
        image->Width = int32_t(info.Width);
        image->Height = int32_t(info.Height);
        image->Pitch = uint32_t(pitch);
        image->Pixels = pixels;
        return ImageDecoded;
    }

    const bool plain = comp == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool fields = (comp == 3 || comp == 6) && (bits == 16 || bits == 32);
    if (plain || fields) {
        // The last row may lack its padding.
        const uint64_t needed = rowSize * (height - 1) + rowBytes;
        if (needed > dataSize) return Broken(L"画素データが足りません");
        uint8_t *rows = static_cast<uint8_t *>(MV_CALLOC(size_t(rowSize) * height));
        if (rows == nullptr) return Broken(L"メモリが足りません");
        if (!StreamReadExact(stream, rows, size_t(needed))) {
            MV_FREE(rows);
            return Broken(L"画素データが足りません");
        }
        image->Width = int32_t(info.Width);
        image->Height = int32_t(info.Height);
        if (bits == 1 || bits == 4) {
            const size_t pitch = (size_t(info.Width) + 3) & ~size_t(3);
            uint8_t *pixels = static_cast<uint8_t *>(MV_CALLOC(pitch * height));
            if (pixels == nullptr) {
                MV_FREE(rows);
                return Broken(L"メモリが足りません");
            }
            ExpandPacked(rows, size_t(rowSize), info, pixels, pitch);
            MV_FREE(rows);
            SetPaletteFormat(image, info, bits == 1 ? 1 : 15);
            image->Pitch = uint32_t(pitch);
            image->Pixels = pixels;
            return ImageDecoded;
        }
        if (info.BottomUp) FlipRowsVertical(rows, size_t(rowSize), int(height));
        image->Pitch = uint32_t(rowSize);
        image->Pixels = rows;
        if (fields) {
            if (!BitfieldFormat(info, &image->Format)) {
                ReleaseBaseImage(image);
                return Broken(L"ビットマスクが不正です");
            }
            // As with plain 32-bit pixels, alpha bits that are 0 everywhere were left unused.
            const ColorFormat &f = image->Format;
            if (f.AlphaMask != 0 && AllAlphaZero(image, f.AlphaMask))
                SetupColorFormat(&image->Format, f.BitsPerPixel, f.RedMask, f.GreenMask, f.BlueMask, 0);
        } else if (bits == 8) {
            SetPaletteFormat(image, info, 255);
        } else if (bits == 16) {
            SetupColorFormat(&image->Format, 16, 0x7C00, 0x3E0, 0x1F, 0);
        } else if (bits == 24) {
            SetupRGB8Format(&image->Format);
        } else {
            // The fourth byte is alpha, unless no pixel uses it: many writers leave it 0.
            SetupARGB8Format(&image->Format);
            if (AllAlphaZero(image, 0xFF000000u)) SetupXRGB8Format(&image->Format);
        }
        return ImageDecoded;
    }

    // Everything else is drawn by the operating system into a 24-bit image.
    if (comp == 1 || comp == 2) return Broken(L"ランレングス圧縮とビット数が合いません");
    if (comp == 0 || comp == 3 || comp == 6) {
        if (bits != 2 && bits != 64) return Broken(L"ビット数が不正です");
        if (rowSize * height > dataSize) return Broken(L"画素データが足りません");
    } else if (comp != 4 && comp != 5) {
        return Broken(L"圧縮形式が不正です");
    }
    uint8_t *dib = static_cast<uint8_t *>(MV_CALLOC(40 + 16 + 256 * 4 + dataSize));
    if (dib == nullptr) return Broken(L"メモリが足りません");
    uint8_t *bitsOut = dib + 40 + 16 + 256 * 4;
    if (!StreamReadExact(stream, bitsOut, dataSize)) {
        MV_FREE(dib);
        return Broken(L"画素データが足りません");
    }
    // A 40-byte header with the masks or palette after it.
    memcpy(dib, header, 40 <= headerRead ? 40 : headerRead);
    dib[0] = 40, dib[1] = dib[2] = dib[3] = 0;
    auto put32 = [](uint8_t *p, uint32_t v) {
        for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
    };
    put32(dib + 4, uint32_t(info.Width));
    put32(dib + 8, uint32_t(info.BottomUp ? info.Height : -info.Height));
    dib[12] = 1, dib[13] = 0;
    dib[14] = uint8_t(bits), dib[15] = uint8_t(bits >> 8);
    put32(dib + 16, comp == 6 ? 3 : comp);
    put32(dib + 20, uint32_t(dataSize));
    put32(dib + 32, info.PaletteCount);
    uint8_t *after = dib + 40;
    if (comp == 3 || comp == 6) {
        for (int i = 0; i < 3; i++) put32(after + 4 * i, info.Masks[i]);
        after += 12;
    }
    memcpy(after, info.Palette, size_t(info.PaletteCount) * 4);
    const int drawn = DrawDibToRgb8BaseImage(dib, bitsOut, image);
    MV_FREE(dib);
    if (drawn != 0) {
        ReleaseBaseImage(image);
        return Broken(L"システムによる画素の変換に失敗しました");
    }
    return ImageDecoded;
}

} // namespace Morva
