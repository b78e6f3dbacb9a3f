// Image files written into memory: the image brought to ARGB8 pixels, then BMP here, PNG and JPEG
// through the libraries (mvimageencodelib.cpp). The decoders read every file back as it was
// written: BMP and PNG exactly, JPEG within its loss.
#include "mvbaseimage.h"

namespace Morva {

// ---- The growing file ----------------------------------------------------------------------------

bool AppendEncodedBytes(EncodedImage *out, const void *bytes, size_t count) {
    // Failed is sticky: after one failed append the later ones are refused too, so a file with a
    // gap in it can't pass as complete.
    if (out->Failed) return false;
    // Size never exceeds Capacity, so the subtraction can't wrap, while Size + count could.
    if (count > out->Capacity - out->Size) {
        // Capacity starts at 4096 and doubles until the bytes fit. With Size 4000 and count 10000
        // it goes from 4096 through 8192 to 16384.
        size_t capacity = out->Capacity < 4096 ? 4096 : out->Capacity;
        while (capacity - out->Size < count) {
            if (capacity > SIZE_MAX / 2) {
                out->Failed = 1;
                return false;
            }
            capacity *= 2;
        }
        // The result goes into a local first: on null, Data still points to the old block and
        // ReleaseEncodedImage can free it.
        uint8_t *grown = static_cast<uint8_t *>(MV_REALLOC(out->Data, capacity));
        if (grown == nullptr) {
            out->Failed = 1;
            return false;
        }
        out->Data = grown;
        out->Capacity = capacity;
    }
    memcpy(out->Data + out->Size, bytes, count);
    out->Size += count;
    return true;
}

void ReleaseEncodedImage(EncodedImage *out) {
    if (out->Data != nullptr) MV_FREE(out->Data);
    // Clearing the record makes a second release harmless and lets the record be used again.
    memset(out, 0, sizeof(*out));
}

void LogImageSaveFailure(const wchar_t *kind, const wchar_t *why) {
    wchar_t text[256];
    size_t n = 0;
    const wchar_t *parts[3] = {kind, LogTranslate(L" 画像の書き出しに失敗しました: "), LogTranslate(why)};
    // The limit n + 2 keeps room for the newline and the terminator. Copying stops at n = 254, so
    // the newline lands at 254 and the zero at 255, and longer text is cut.
    for (const wchar_t *part : parts)
        for (; *part != 0 && n + 2 < sizeof(text) / sizeof(text[0]); part++) text[n++] = *part;
    text[n++] = L'\n';
    text[n] = 0;
    LogErrorText(ImageErrorSave, text);
}

// ---- BMP ---------------------------------------------------------------------------------------------------

namespace {

// Writing byte by byte gives the file's little-endian order on every processor and needs no
// alignment.
void PutLe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

// Opaque pictures: 24 bits with the 40-byte header. With alpha: 32 bits with the 108-byte header
// and its bit fields, the alpha mask among them. Rows bottom-up, each padded to 4 bytes.
int EncodeBmpImage(const BaseImage *argb, bool opaque, EncodedImage *out) {
    // The image must already be ARGB8 rows, which EncodeBaseImage sees to. Returns 0, or -1 when
    // the file is too large or an append fails; in the latter case Failed is set and nothing is
    // logged here.
    const uint32_t width = uint32_t(argb->Width), height = uint32_t(argb->Height);
    const uint32_t headerBytes = opaque ? 40 : 108;
    // A row of 5 opaque pixels has 15 bytes and is padded to 16. Rows with alpha are multiples of
    // 4 already.
    const uint32_t rowBytes = opaque ? (width * 3 + 3) & ~3u : width * 4;
    // Computed in 64 bits because the size field in the file has only 32; a larger result is
    // refused instead of wrapping.
    const uint64_t fileBytes = 14 + uint64_t(headerBytes) + uint64_t(rowBytes) * height;
    if (fileBytes > 0xFFFFFFFFu) {
        LogImageSaveFailure(L"BMP", L"画像が大きすぎます");
        return -1;
    }
    // Sized for the longer header and zeroed, so fields not written below are 0. For opaque
    // pictures only the first 54 bytes are appended.
    uint8_t head[14 + 108] = {};
    head[0] = 'B', head[1] = 'M';
    PutLe32(head + 2, uint32_t(fileBytes));
    PutLe32(head + 10, 14 + headerBytes);
    uint8_t *info = head + 14;
    PutLe32(info, headerBytes);
    PutLe32(info + 4, width);
    // A positive height declares the rows bottom-up, which the loop below must match by starting
    // at the last row.
    PutLe32(info + 8, height);
    PutLe16(info + 12, 1);
    PutLe16(info + 14, opaque ? 24 : 32);
    PutLe32(info + 16, opaque ? 0 : 3);   // BI_RGB, BI_BITFIELDS
    PutLe32(info + 20, rowBytes * height);
    PutLe32(info + 24, 2835);             // 72 dots per inch
    PutLe32(info + 28, 2835);
    if (!opaque) {
        PutLe32(info + 40, 0x00FF0000u);
        PutLe32(info + 44, 0x0000FF00u);
        PutLe32(info + 48, 0x000000FFu);
        PutLe32(info + 52, 0xFF000000u);
        PutLe32(info + 56, 0x73524742u);  // 'sRGB'
    }
    if (!AppendEncodedBytes(out, head, 14 + headerBytes)) return -1;
    uint8_t row[4096 * 3 + 4];
    // The test comes before the decrement, so the body sees height - 1 down to 0 although y is
    // unsigned.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t *source = static_cast<const uint8_t *>(argb->Pixels) + size_t(y) * argb->Pitch;
        // ARGB8 pixels lie in memory as blue, green, red, alpha, the order the masks above
        // declare, so the row is copied whole. Bytes of Pitch beyond rowBytes are left out.
        if (!opaque) {
            if (!AppendEncodedBytes(out, source, rowBytes)) return -1;
            continue;
        }
        // Blue, green, red of each pixel, in pieces that fit the row buffer.
        for (uint32_t x = 0; x < width;) {
            // A row of 5001 pixels goes out as 4096 and then 905. Only the last piece gets
            // padding, here 15004 - 15003 = 1 byte, and the 4 extra bytes of the row buffer leave
            // room for it.
            const uint32_t n = width - x < 4096 ? width - x : 4096;
            for (uint32_t k = 0; k < n; k++) memcpy(row + 3 * k, source + 4 * size_t(x + k), 3);
            x += n;
            size_t bytes = size_t(n) * 3;
            if (x == width) {
                memset(row + bytes, 0, rowBytes - width * 3);
                bytes += rowBytes - width * 3;
            }
            if (!AppendEncodedBytes(out, row, bytes)) return -1;
        }
    }
    return 0;
}

// ---- Any image ---------------------------------------------------------------------------------------------

namespace {

bool IsArgb8(const ColorFormat &f) {
    return f.Kind == 0 && f.ChannelCount == 0 && f.BitsPerPixel == 32 && f.RedMask == 0x00FF0000u &&
           f.GreenMask == 0x0000FF00u && f.BlueMask == 0x000000FFu && f.AlphaMask == 0xFF000000u;
}

// Decides between the layouts with and without alpha in the BMP and PNG writers. The first pixel
// whose alpha is not 255 settles it.
bool AllOpaque(const BaseImage &argb) {
    for (int y = 0; y < argb.Height; y++) {
        const uint8_t *p = static_cast<const uint8_t *>(argb.Pixels) + size_t(y) * argb.Pitch;
        for (int x = 0; x < argb.Width; x++)
            if (p[4 * x + 3] != 255) return false;
    }
    return true;
}

int Refuse(const wchar_t *why) {
    LogErrorFormat(ImageErrorSave, L"画像を保存できません: %s", LogTranslate(why));
    return -1;
}

} // namespace

int EncodeBaseImage(const BaseImage *image, int fileType, int quality, EncodedImage *out) {
    // Cleared before any check, so the record is valid to release even after a refusal. On success
    // the caller owns Data.
    memset(out, 0, sizeof(*out));
    if (fileType != ImageFileBmp && fileType != ImageFilePng && fileType != ImageFileJpeg)
        return Refuse(L"その形式のファイルは書けません");
    // The range is checked for every file type, although only JPEG uses the value. Quality 0 is
    // allowed and selects DefaultJpegQuality.
    if (quality < 0 || quality > 100) return Refuse(L"JPEG の画質は 0 から 100 までです");
    if (image == nullptr || image->Pixels == nullptr || !ImageSizeAcceptable(image->Width, image->Height))
        return Refuse(L"画像がないか大きさが不正です");
    // Level 0 of face 0, as ARGB8 rows (block formats decoded on a copy of the record).
    BaseImage source = *image, argb = {};
    source.MipLevels = 0;
    source.CubeFaces = 0;
    bool decoded = false;
    if (source.Format.Kind != 0) {
        if (DecodeBlockBaseImage(&source, 0) != 0) return Refuse(L"ブロック圧縮された画像を展開できません");
        // From here source.Pixels is a block of this function's own, not the caller's, and every
        // later path has to free it.
        decoded = true;
    }
    bool converted = false;
    if (IsArgb8(source.Format) && source.Pitch >= uint32_t(source.Width) * 4) {
        // Here argb only borrows the pixels of source. The converted flag stays false so that they
        // are not released through argb.
        argb = source;
    } else {
        if (CreateARGB8BaseImage(source.Width, source.Height, &argb) != 0) {
            if (decoded) MV_FREE(source.Pixels);
            return Refuse(L"メモリが足りません");
        }
        converted = true;
        const PixelRect rect = {0, 0, source.Width, source.Height};
        if (ConvertPixels(argb.Pixels, int32_t(argb.Pitch), &argb.Format, source.Pixels, int32_t(source.Pitch),
                          &source.Format, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 0, 0, 0) < 0) {
            ReleaseBaseImage(&argb);
            if (decoded) MV_FREE(source.Pixels);
            return Refuse(L"画像の画素を変換できません");
        }
    }
    int result;
    if (fileType == ImageFileJpeg) result = EncodeJpegImage(&argb, quality == 0 ? DefaultJpegQuality : quality, out);
    else if (fileType == ImageFilePng) result = EncodePngImage(&argb, AllOpaque(argb), out);
    else result = EncodeBmpImage(&argb, AllOpaque(argb), out);
    // This also covers a failure that a writer returned without logging. A BMP that is too large
    // has logged its own reason and leaves Failed at 0, so it isn't reported twice.
    if (out->Failed) result = Refuse(L"メモリが足りません");   // the writers leave that to this line
    // When a decoded image needed no conversion, argb and source share one block; the two flags
    // make sure it is freed once.
    if (converted) ReleaseBaseImage(&argb);
    if (decoded) MV_FREE(source.Pixels);
    // A partly written file is dropped, so a failing call hands back an empty record.
    if (result != 0) ReleaseEncodedImage(out);
    return result;
}

} // namespace Morva
