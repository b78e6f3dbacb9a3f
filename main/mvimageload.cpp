// Image loading: opening the data as a stream, trying the decoders in turn, the separate alpha
// image, and the DIB form of a loaded image.
#include "mvbaseimage.h"

namespace Morva {

// ---- Stream helpers shared by the decoders -----------------------------------------------------------

int64_t StreamSize(StreamData *stream) {
    // Seek origin 2 is the end and 0 the start. The stream is left at its start, which
    // LoadDdsImage relies on for its first read, and a failed Tell counts as size 0.
    stream->Ops.Seek(stream->Handle, 0, 2);
    const int64_t size = stream->Ops.Tell(stream->Handle);
    stream->Ops.Seek(stream->Handle, 0, 0);
    return size < 0 ? 0 : size;
}

// Reads byte-wise so that a short read is never reported as a whole element.
bool StreamReadExact(StreamData *stream, void *buffer, size_t bytes) {
    if (bytes == 0) return true;
    return stream->Ops.Read(buffer, 1, bytes, stream->Handle) == bytes;
}

bool StreamSeekTo(StreamData *stream, int64_t position) {
    if (position < 0) return false;
    if (stream->Ops.Seek(stream->Handle, position, 0) != 0) return false;
    // The position is read back, so a seek that reports success but ends up elsewhere still counts
    // as a failure.
    return stream->Ops.Tell(stream->Handle) == position;
}

void LogImageFailure(const wchar_t *kind, const wchar_t *why) {
    wchar_t text[256];
    size_t n = 0;
    const wchar_t *parts[3] = {kind, LogTranslate(L" 画像の読み込みに失敗しました: "), LogTranslate(why)};
    for (const wchar_t *part : parts)
        for (; *part != 0 && n + 2 < sizeof(text) / sizeof(text[0]); part++) text[n++] = *part;
    text[n++] = L'\n';
    text[n] = 0;
    LogErrorText(ImageErrorBroken, text);
}

// ---- Decoder list ----------------------------------------------------------------------------------------

int RunImageLoaders(StreamData *stream, BaseImage *image) {
    // A decoder answers ImageDecoded when it has filled the record, ImageBroken when the data is
    // its format but unusable, and another value such as ImageNotMine to pass the data on.
    typedef int (*Decoder)(StreamData *, BaseImage *);
    static const Decoder Decoders[] = {LoadBmpImage, LoadJpegImage, LoadPngImage, LoadTgaImage, LoadDdsImage, LoadBgraImage};
    for (Decoder decoder : Decoders) {
        // Each decoder starts with a rewound stream and an empty record, so nothing an earlier one
        // read or stored can affect it.
        stream->Ops.Seek(stream->Handle, 0, 0);
        memset(image, 0, sizeof(*image));
        const int result = decoder(stream, image);
        if (result == ImageDecoded) return 0;
        // A decoder that recognised its format and found the data broken ends the search:
        // another decoder would only read the same bytes as something they are not.
        if (result == ImageBroken) {
            // This only clears the record. A decoder that fails must have freed its pixels itself,
            // as LoadDdsImage does, or the pointer is lost here.
            memset(image, 0, sizeof(*image));
            return -1;
        }
    }
    memset(image, 0, sizeof(*image));
    LogErrorText(ImageErrorUnknown, L"画像データの形式を判別できませんでした\n");
    return -1;
}

// Copies the tables by value, so a load that uses this context keeps the same functions even if
// the global tables are replaced meanwhile.
void CaptureImageLoadContext(ImageLoadContext *context) {
    memset(context, 0, sizeof(*context));
    context->FileSystem = FileOps;
    context->FileStream = FileStreamOps;
    context->MemoryStreamTable = MemoryStreamOps;
}

// ---- Loading ---------------------------------------------------------------------------------------------

int LoadBaseImage(const ImageLoadContext *context, const wchar_t *fileName, const void *memoryImage, size_t memorySize,
                  int fromMemory, int dibMode, int mirror, BaseImage *imageOut, void **dibInfoOut, void **dibBitsOut) {
    // Returns 0 or -1. The stream is opened and decoded, then the picture is mirrored and turned
    // into a DIB on request. On success the caller owns whatever is stored through the output
    // pointers.
    if (context == nullptr) return -1;
    StreamData stream;
    if (fromMemory) {
        if (memoryImage == nullptr) return -1;
        stream.Ops = context->MemoryStreamTable;
        stream.Handle = reinterpret_cast<FileHandleValue>(CreateMemoryStream(memoryImage, memorySize));
    } else {
        if (fileName == nullptr || context->FileSystem.OpenFile == nullptr) return -1;
        stream.Ops = context->FileStream;
        stream.Handle = context->FileSystem.OpenFile(fileName, FileNoCache, FileReserved, FileWaitForReads);
    }
    // Nothing has been opened at this point, so there is nothing to close before returning.
    if (stream.Handle == 0) {
        if (fromMemory)
            LogErrorText(ImageErrorOpen, L"画像データを読むメモリが足りません\n");
        else
            LogErrorFormat(ImageErrorOpen, L"画像ファイル %s を開けませんでした", fileName);
        return -1;
    }

    BaseImage image;
    const int decoded = RunImageLoaders(&stream, &image);
    // A memory stream is finished with after decoding and is closed now, while a file stays open
    // until the end unless decoding failed. That is why the later closes, in fail and on the last
    // lines, test for !fromMemory; closing a memory stream there would close it twice.
    if (fromMemory || decoded != 0) stream.Ops.Close(stream.Handle);
    if (decoded != 0) return -1;

    // For failures after decoding, when the image owns pixels and a file may still be open. It
    // logs, releases both and supplies the return value.
    auto fail = [&]() {
        LogErrorText(ImageErrorBroken, L"画像の変換に必要なメモリが足りません\n");
        ReleaseBaseImage(&image);
        if (!fromMemory) stream.Ops.Close(stream.Handle);
        return -1;
    };
    if (mirror) {
        // The flip moves single pixels, so block-compressed data has to be expanded first.
        if (DecodeBlockBaseImage(&image, 1) != 0) return fail();
        FlipBaseImageHorizontal(&image);
    }
    if (dibMode) {
        // ConvertBaseImageToDib refuses any format whose Kind is not 0, so blocks are expanded
        // before it is called.
        if (DecodeBlockBaseImage(&image, 1) != 0) return fail();
        void *info = MV_CALLOC(DibInfoBytes);
        if (info == nullptr) return fail();
        void *bits = nullptr;
        const int made = ConvertBaseImageToDib(&image, info, &bits);
        if (made < 0) {
            MV_FREE(info);
            return fail();
        }
        // The bits now own the pixels: either new ones (the image's are freed) or the image's own.
        if (made == 1) MV_FREE(image.Pixels);
        // A part the caller did not ask for is freed here, as nobody else would own it.
        if (dibInfoOut != nullptr) *dibInfoOut = info; else MV_FREE(info);
        if (dibBitsOut != nullptr) *dibBitsOut = bits; else MV_FREE(bits);
        // The record handed out keeps size and format but no pixels. They now belong to the DIB
        // bits, and a second pointer would lead to a double free.
        image.Pixels = nullptr;
        if (imageOut != nullptr) *imageOut = image;
    } else if (imageOut != nullptr) {
        *imageOut = image;
    } else {
        // With no output requested, the call merely tests whether the data can be loaded.
        ReleaseBaseImage(&image);
    }
    if (!fromMemory) stream.Ops.Close(stream.Handle);
    return 0;
}

// Inserts "_a" before the extension, or at the end when there is none: "a.b/pic.png" becomes
// "a.b/pic_a.png" and "a.b/pic" becomes "a.b/pic_a". Returns -1 if the result doesn't fit.
int MakeAlphaImageName(const wchar_t *name, wchar_t *dest, size_t destBytes) {
    if (name == nullptr || dest == nullptr) return -1;
    const size_t destChars = destBytes / sizeof(wchar_t);
    size_t length = 0, dot = 0;
    bool hasDot = false;
    for (; name[length] != 0; length++) {
        if (name[length] == L'\\' || name[length] == L'/') {
            // A separator cancels the dot seen so far, since that dot belonged to a folder name.
            hasDot = false;
        } else if (name[length] == L'.') {
            dot = length;
            hasDot = true;
        }
    }
    // Only a dot in the last component starts an extension.
    const size_t insertAt = hasDot ? dot : length;
    // Two inserted characters and the terminator: "pic.png" has 7 characters and needs 10. The
    // check comes before the first write, so dest is untouched on failure.
    if (length + 3 > destChars) return -1;
    memcpy(dest, name, insertAt * sizeof(wchar_t));
    dest[insertAt] = L'_';
    dest[insertAt + 1] = L'a';
    memcpy(dest + insertAt + 2, name + insertAt, (length - insertAt) * sizeof(wchar_t));
    dest[length + 2] = 0;
    return 0;
}

// Returns -1 when the picture itself fails, 1 when it is loaded without an alpha image, and 0 when
// both are loaded. Kind 0 looks for a file beside the picture, kind 1 reads the alpha from memory,
// and other kinds give 1.
int LoadBaseImageWithAlpha(const ImageLoadContext *context, const wchar_t *fileName, const void *memoryImage,
                           size_t memorySize, int fromMemory, const void *alphaMemoryImage, size_t alphaMemorySize,
                           int alphaKind, BaseImage *imageOut, BaseImage *alphaImageOut, int mirror) {
    if (LoadBaseImage(context, fileName, memoryImage, memorySize, fromMemory, ImageAsBaseImage, mirror, imageOut, nullptr,
                      nullptr) != 0)
        return -1;
    if (alphaImageOut == nullptr) return 1;
    // Cleared early, so the caller finds an empty alpha image on each later path that returns 1.
    memset(alphaImageOut, 0, sizeof(*alphaImageOut));
    // The alpha image is mirrored with its picture so that the two stay aligned.
    int result = -1;
    if (alphaKind == 0) {
        if (fromMemory || fileName == nullptr) return 1;
        wchar_t alphaName[3072 / sizeof(wchar_t)];
        if (MakeAlphaImageName(fileName, alphaName, sizeof(alphaName)) != 0) return 1;
        // A missing alpha file is normal: only open it when it can be opened.
        const FileHandleValue probe = context->FileSystem.OpenFile(alphaName, FileNoCache, FileReserved, FileWaitForReads);
        // The probe also avoids the error LoadBaseImage would log for a file it can't open. It is
        // closed at once, and the load opens the file anew.
        if (probe == 0) return 1;
        context->FileSystem.CloseFile(probe);
        result = LoadBaseImage(context, alphaName, nullptr, 0, ImageFromFile, ImageAsBaseImage, mirror, alphaImageOut, nullptr,
                               nullptr);
    } else if (alphaKind == 1 && alphaMemoryImage != nullptr) {
        result = LoadBaseImage(context, nullptr, alphaMemoryImage, alphaMemorySize, ImageFromMemory, ImageAsBaseImage, mirror,
                               alphaImageOut, nullptr, nullptr);
    }
    // A failed alpha image does not undo the picture, which stays loaded and owned by the caller.
    if (result != 0) {
        memset(alphaImageOut, 0, sizeof(*alphaImageOut));
        return 1;
    }
    return 0;
}

int LoadBaseImageFile(const wchar_t *path, BaseImage *image) {
    if (image == nullptr) return -1;
    // Cleared first, since LoadBaseImage writes the image only on success; after a failure the
    // caller holds an empty record.
    memset(image, 0, sizeof(*image));
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    return LoadBaseImage(&context, path, nullptr, 0, ImageFromFile, ImageAsBaseImage, ImageAsStored, image, nullptr, nullptr);
}

int LoadBaseImageMemory(const void *data, size_t size, BaseImage *image) {
    if (image == nullptr) return -1;
    memset(image, 0, sizeof(*image));
    ImageLoadContext context;
    // The context can be a local, because LoadBaseImage uses it only during the call.
    CaptureImageLoadContext(&context);
    return LoadBaseImage(&context, nullptr, data, size, ImageFromMemory, ImageAsBaseImage, ImageAsStored, image, nullptr,
                         nullptr);
}

// ---- DIB form ----------------------------------------------------------------------------------------------

namespace {
void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
} // namespace

// Returns 0 when bits is the image's own pixel block, 1 when it is a new block, and -1 on failure
// with bits left unset. LoadBaseImage relies on this to decide whether to free the old pixels. The
// info block must have room for DibInfoBytes.
int ConvertBaseImageToDib(const BaseImage *image, void *info, void **bits) {
    if (image == nullptr || info == nullptr || bits == nullptr || image->Pixels == nullptr) return -1;
    const ColorFormat &format = image->Format;
    if (format.Kind != 0 || !ImageSizeAcceptable(image->Width, image->Height)) return -1;
    uint8_t *header = static_cast<uint8_t *>(info);
    memset(header, 0, DibInfoBytes);
    const int w = image->Width, h = image->Height;
    PutLe32(header, 40);
    PutLe32(header + 4, uint32_t(w));
    // A height of 2 is stored as 0xFFFFFFFE, that is -2, so the rows can stay in the image's
    // order.
    PutLe32(header + 8, uint32_t(-h));   // top-down
    PutLe16(header + 12, 1);
    const uint8_t *source = static_cast<const uint8_t *>(image->Pixels);

    if (format.BitsPerPixel == 8 && format.ChannelCount == 0) {
        PutLe16(header + 14, 8);
        for (int i = 0; i < 256; i++) {
            // The palette follows the 40-byte header with four bytes per entry, so entry 3 starts
            // at byte 52. The fourth byte is reserved and set to 0, which drops any palette alpha.
            memcpy(header + 40 + 4 * i, format.Palette[i], 3);
            header[40 + 4 * i + 3] = 0;
        }
        // DIB rows are padded to 4 bytes: width 5 gives a pitch of 8. If the image already has
        // that pitch, its pixels serve as they are.
        const uint32_t pitch = (uint32_t(w) + 3) & ~3u;
        if (image->Pitch == pitch) {
            *bits = image->Pixels;
            return 0;
        }
        // Zeroed memory, so the padding that the row copies do not reach is 0.
        uint8_t *out = static_cast<uint8_t *>(MV_CALLOC(size_t(pitch) * h));
        if (out == nullptr) return -1;
        for (int y = 0; y < h; y++) memcpy(out + size_t(y) * pitch, source + size_t(y) * image->Pitch, size_t(w));
        *bits = out;
        return 1;
    }

    // Every format without a palette becomes 24 bits per pixel, and alpha is lost. A row of 5
    // pixels takes 15 bytes, padded to 16.
    PutLe16(header + 14, 24);
    const uint32_t pitch = (uint32_t(w) * 3 + 3) & ~3u;
    const bool isRgb8 = format.ChannelCount == 0 && format.BitsPerPixel == 24 && format.RedMask == 0xFF0000 &&
                        format.GreenMask == 0xFF00 && format.BlueMask == 0xFF && format.AlphaMask == 0;
    if (isRgb8 && image->Pitch == pitch) {
        *bits = image->Pixels;
        return 0;
    }
    uint8_t *out = static_cast<uint8_t *>(MV_CALLOC(size_t(pitch) * h));
    if (out == nullptr) return -1;
    // The layout already matches and only the pitch differs, so the rows are copied without
    // conversion.
    if (isRgb8) {
        for (int y = 0; y < h; y++) memcpy(out + size_t(y) * pitch, source + size_t(y) * image->Pitch, size_t(w) * 3);
    } else {
        ColorFormat rgb8;
        SetupRGB8Format(&rgb8);
        const PixelRect rect = {0, 0, w, h};
        if (ConvertPixels(out, int32_t(pitch), &rgb8, image->Pixels, int32_t(image->Pitch), &format, nullptr, 0, nullptr,
                          rect, 0, 0, 0, 0, 0, 0, 0) < 0) {
            // The new block has not been handed out yet, so it must be freed here; the image keeps
            // its own pixels.
            MV_FREE(out);
            return -1;
        }
    }
    *bits = out;
    return 1;
}

} // namespace Morva

namespace Morva {

// Swaps rows from the outside in: with 5 rows, 0 and 4, then 1 and 3, while row 2 stays. With
// height 0 or 1 nothing happens.
void FlipRowsVertical(uint8_t *pixels, size_t pitch, int height) {
    uint8_t chunk[512];
    for (int a = 0, b = height - 1; a < b; a++, b--) {
        uint8_t *ra = pixels + size_t(a) * pitch, *rb = pixels + size_t(b) * pitch;
        // Going through a small stack buffer means no allocation that could fail, whatever the
        // pitch. A pitch of 1300 is swapped as 512, 512 and 276 bytes, padding included.
        for (size_t done = 0; done < pitch; done += sizeof(chunk)) {
            const size_t n = pitch - done < sizeof(chunk) ? pitch - done : sizeof(chunk);
            memcpy(chunk, ra + done, n);
            memcpy(ra + done, rb + done, n);
            memcpy(rb + done, chunk, n);
        }
    }
}

} // namespace Morva
