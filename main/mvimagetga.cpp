// TGA files: true colour and colour-mapped, plain or run-length encoded, any origin corner.
#include "mvbaseimage.h"

namespace Morva {

namespace {

int Broken(const wchar_t *why) {
    LogImageFailure(L"TGA", why);
    return ImageBroken;
}

} // namespace

int LoadTgaImage(StreamData *stream, BaseImage *image) {
    const int64_t size = StreamSize(stream);
    if (size < 18) return ImageNotMine;

    // The version-2 footer: its extension-area offset tells whether the footer directly
    // follows the image data.
    bool footer = false;
    uint32_t extensionOffset = 0;
    if (size >= 18 + 26) {
        uint8_t tail[26];
        if (!StreamSeekTo(stream, size - 26) || !StreamReadExact(stream, tail, 26)) return ImageNotMine;
        if (memcmp(tail + 8, "TRUEVISION-XFILE.", 18) == 0) {
            footer = true;
            extensionOffset = ImageLe32(tail);
        }
    }

    uint8_t h[18];
    if (!StreamSeekTo(stream, 0) || !StreamReadExact(stream, h, 18)) return ImageNotMine;
    const uint32_t idLength = h[0], mapType = h[1], type = h[2];
    const uint32_t mapFirst = ImageLe16(h + 3), mapLength = ImageLe16(h + 5), mapEntryBits = h[7];
    // The origin fields (bytes 8 to 11) are a screen position only, and many writers put the
    // height in the y origin of top-left images: the orientation comes from the descriptor.
    const int32_t width = int32_t(ImageLe16(h + 12)), height = int32_t(ImageLe16(h + 14));
    const uint32_t pixelBits = h[16], descriptor = h[17];
    if (type != 1 && type != 2 && type != 9 && type != 10) return ImageNotMine;
    if (mapType > 1) return ImageNotMine;
    const bool mapped = type == 1 || type == 9, rle = type == 9 || type == 10;
    const uint32_t depth = mapped ? mapEntryBits : pixelBits;
    if (depth != 16 && depth != 24 && depth != 32) return ImageNotMine;
    if (mapped && (mapType != 1 || pixelBits != 8)) return ImageNotMine;
    if (width == 0 || height == 0) return ImageNotMine;
    // From here on the header is a TGA header: faults are reported.
    if (!ImageSizeAcceptable(width, height)) return Broken(L"画像の大きさが不正です");

    const uint32_t bpp = depth / 8;
    // Colour map: entries are placed from the first-index position of a 256-entry map.
    uint8_t map[256 * 4];
    memset(map, 0, sizeof(map));
    int64_t position = 18 + int64_t(idLength);
    if (mapType == 1) {
        const uint32_t entryBytes = (mapEntryBits + 7) / 8;
        const int64_t mapBytes = int64_t(mapLength) * entryBytes;
        if (mapped) {
            if (mapFirst + mapLength > 256) return Broken(L"カラーマップが大きすぎます");
            if (!StreamSeekTo(stream, position) || !StreamReadExact(stream, map + mapFirst * bpp, size_t(mapBytes)))
                return Broken(L"カラーマップが欠けています");
        }
        // A true-colour image may carry a map too; its pixels follow it.
        position += mapBytes;
    }
    if (!StreamSeekTo(stream, position)) return Broken(L"画素データがありません");

    const uint32_t sourceBytes = mapped ? 1 : bpp;
    const int64_t pixelCount = int64_t(width) * height;
    int64_t dataEnd = size;
    if (footer && extensionOffset == 0) dataEnd = size - 26;
    const int64_t available = dataEnd - position;
    // Refuse sizes the data cannot hold: a packet of 1 + n bytes covers at most 128 pixels.
    const int64_t minimum = rle ? (pixelCount + 127) / 128 * (1 + sourceBytes) : pixelCount * sourceBytes;
    if (available < minimum) return Broken(L"画素データが足りません");

    uint8_t *indices = static_cast<uint8_t *>(MV_ALLOC(size_t(pixelCount) * sourceBytes));
    if (indices == nullptr) return Broken(L"メモリが足りません");
    bool ok = true;
    if (!rle) {
        ok = StreamReadExact(stream, indices, size_t(pixelCount) * sourceBytes);
    } else {
        uint8_t *data = static_cast<uint8_t *>(MV_ALLOC(size_t(available)));
        ok = data != nullptr && StreamReadExact(stream, data, size_t(available));
        int64_t done = 0;
        size_t i = 0;
        while (ok && done < pixelCount) {
            if (i >= size_t(available)) {
                ok = false;
                break;
            }
            const uint32_t packet = data[i++];
            const int64_t count = (packet & 0x7F) + 1;
            // A packet running past the last pixel would write outside the image.
            if (done + count > pixelCount) {
                ok = false;
                break;
            }
            const size_t bytes = packet & 0x80 ? sourceBytes : size_t(count) * sourceBytes;
            if (i + bytes > size_t(available)) {
                ok = false;
                break;
            }
            if (packet & 0x80) {
                for (int64_t k = 0; k < count; k++) memcpy(indices + (done + k) * sourceBytes, data + i, sourceBytes);
            } else {
                memcpy(indices + done * sourceBytes, data + i, bytes);
            }
            i += bytes;
            done += count;
        }
        if (data != nullptr) MV_FREE(data);
    }
    if (!ok) {
        MV_FREE(indices);
        return Broken(L"画素データが壊れているか足りません");
    }

    uint8_t *pixels = indices;
    if (mapped) {
        pixels = static_cast<uint8_t *>(MV_ALLOC(size_t(pixelCount) * bpp));
        if (pixels == nullptr) {
            MV_FREE(indices);
            return Broken(L"メモリが足りません");
        }
        for (int64_t i = 0; i < pixelCount; i++) {
            const uint32_t index = indices[i];
            // Indices outside the map's entries have no colour.
            if (index < mapFirst || index >= mapFirst + mapLength) {
                MV_FREE(indices);
                MV_FREE(pixels);
                return Broken(L"カラーマップの外を指す画素があります");
            }
            memcpy(pixels + i * bpp, map + index * bpp, bpp);
        }
        MV_FREE(indices);
    }

    const size_t pitch = size_t(width) * bpp;
    if (descriptor & 0x10) {
        // Rows run right to left.
        uint8_t t[4];
        for (int32_t y = 0; y < height; y++) {
            uint8_t *row = pixels + size_t(y) * pitch;
            for (int32_t a = 0, b = width - 1; a < b; a++, b--) {
                memcpy(t, row + a * bpp, bpp);
                memcpy(row + a * bpp, row + b * bpp, bpp);
                memcpy(row + b * bpp, t, bpp);
            }
        }
    }
    if (!(descriptor & 0x20)) FlipRowsVertical(pixels, pitch, height);

    if (depth == 16) {
        SetupColorFormat(&image->Format, 16, 0x7C00, 0x3E0, 0x1F, 0);
    } else if (depth == 24) {
        SetupRGB8Format(&image->Format);
    } else {
        SetupARGB8Format(&image->Format);
        // Without alpha bits in the descriptor a fourth byte of 0 everywhere is padding.
        if ((descriptor & 15) == 0) {
            bool allZero = true;
            for (int64_t i = 0; i < pixelCount && allZero; i++) allZero = pixels[i * 4 + 3] == 0;
            if (allZero) SetupXRGB8Format(&image->Format);
        }
    }
    image->Width = width;
    image->Height = height;
    image->Pitch = uint32_t(pitch);
    image->Pixels = pixels;
    return ImageDecoded;
}

} // namespace Morva
