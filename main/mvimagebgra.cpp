// The library's raw format: "BGRA", the channel widths, width, height, then blue, green, red and
// alpha of every pixel, top row first, with 8 or 16 bits per channel.
#include "mvbaseimage.h"

namespace Morva {

// A wrong signature or channel width gives ImageNotMine, while a bad size or missing data after
// that gives ImageBroken. The image is written only once every pixel has been read, so a failure
// leaves it untouched.
int LoadBgraImage(StreamData *stream, BaseImage *image) {
    const int64_t size = StreamSize(stream);
    uint8_t h[16];
    if (size < 16 || !StreamReadExact(stream, h, 16) || memcmp(h, "BGRA", 4) != 0) return ImageNotMine;
    const uint32_t widths = ImageLe32(h + 4);
    if (widths != 0x08080808u && widths != 0x10101010u) return ImageNotMine;
    const bool wide = widths == 0x10101010u;
    const uint32_t width = ImageLe32(h + 8), height = ImageLe32(h + 12);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || !ImageSizeAcceptable(width, height)) {
        LogImageFailure(L"BGRA", L"画像の大きさが不正です");
        return ImageBroken;
    }
    const size_t pitch = size_t(width) * 4;
    // Checked before allocating; a 2x2 image has pitch 8 and needs 16 bytes after the header, or
    // 32 with wide channels. Extra trailing bytes are accepted.
    if (int64_t(pitch) * height * (wide ? 2 : 1) > size - 16) {
        LogImageFailure(L"BGRA", L"画素データが足りません");
        return ImageBroken;
    }
    uint8_t *pixels = static_cast<uint8_t *>(MV_ALLOC(pitch * height));
    uint8_t *row = wide ? static_cast<uint8_t *>(MV_ALLOC(pitch * 2)) : nullptr;
    bool ok = pixels != nullptr && (!wide || row != nullptr);
    if (ok && !wide) ok = StreamReadExact(stream, pixels, pitch * height);
    for (uint32_t y = 0; ok && wide && y < height; y++) {
        // 16-bit channels keep their high byte.
        ok = StreamReadExact(stream, row, pitch * 2);
        // Here i counts channels, not pixels; the low byte comes first, so the pair 0x34 0x12 is
        // stored as 0x12.
        for (size_t i = 0; ok && i < pitch; i++) pixels[size_t(y) * pitch + i] = row[2 * i + 1];
    }
    if (row != nullptr) MV_FREE(row);
    if (!ok) {
        if (pixels != nullptr) MV_FREE(pixels);
        LogImageFailure(L"BGRA", L"画素データが足りないかメモリが足りません");
        return ImageBroken;
    }
    SetupARGB8Format(&image->Format);
    image->Width = int32_t(width);
    image->Height = int32_t(height);
    image->Pitch = uint32_t(pitch);
    // The buffer now belongs to the image and must not be freed here.
    image->Pixels = pixels;
    return ImageDecoded;
}

} // namespace Morva
