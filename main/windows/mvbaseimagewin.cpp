// Base images and GDI device-independent bitmaps (DIBs): converting DIBs into images, drawing
// DIBs the image code does not read itself, and CreateDIBGraph.
#include "mvwin.h"
#include "../mvbaseimage.h"

namespace Morva {

namespace {

// A 24-bit top-down DIB section of width x height on a memory device context.
struct DibSection {
    HDC Dc;
    HBITMAP Bitmap;
    // The bitmap that the context held at first, selected again before the context is deleted.
    HGDIOBJ Old;
    // This memory belongs to Bitmap and goes away with it.
    void *Bits;
    BITMAP Info;
};

// When it returns false, nothing is left to release. The palette counts only for 8 bits.
bool CreateDibSection(int width, int height, int bits, const RGBQUAD *palette, DibSection *section) {
    memset(section, 0, sizeof(*section));
    section->Dc = Os().CreateCompatibleDC(nullptr);
    if (section->Dc == nullptr) return false;
    // GDI expects the colour table directly behind the header, with up to 256 entries for 8-bit
    // pixels.
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colors[256];
    } info;
    memset(&info, 0, sizeof(info));
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = width;
    // A negative height puts the top row first in memory.
    info.Header.biHeight = -height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = WORD(bits);
    info.Header.biCompression = BI_RGB;
    if (bits == 8 && palette != nullptr) memcpy(info.Colors, palette, sizeof(info.Colors));
    section->Bitmap = Os().CreateDIBSection(section->Dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                            &section->Bits, nullptr, 0);
    if (section->Bitmap == nullptr) {
        Os().DeleteDC(section->Dc);
        section->Dc = nullptr;
        return false;
    }
    Os().GetObjectA(section->Bitmap, sizeof(section->Info), &section->Info);
    section->Old = Os().SelectObject(section->Dc, section->Bitmap);
    return true;
}

// Releases the device context; the bitmap is deleted too unless it is kept.
void ReleaseDibSection(DibSection *section, bool keepBitmap) {
    // The old object goes back first, because GDI does not delete a bitmap that is still selected
    // into a context.
    if (section->Dc != nullptr) {
        Os().SelectObject(section->Dc, section->Old);
        Os().DeleteDC(section->Dc);
    }
    if (!keepBitmap && section->Bitmap != nullptr) Os().DeleteObject(section->Bitmap);
    // Clears the handles, so a second release does nothing. A caller that keeps the bitmap must
    // copy its handle beforehand.
    memset(section, 0, sizeof(*section));
}

// The sign of the height tells only the row order.
int DibHeight(const BITMAPINFOHEADER &h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// The size of a DIB from its header, which is the 12-byte core header or one of 40 bytes and
// more; nothing is read past the header's own size. false for a header of another size.
bool DibSize(const void *bitmapInfo, int *width, int *height) {
    const BITMAPINFOHEADER &h = static_cast<const BITMAPINFO *>(bitmapInfo)->bmiHeader;
    // The core header's width and height are unsigned 16-bit fields at other offsets, so they need
    // its own structure.
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        const BITMAPCOREHEADER &core = *static_cast<const BITMAPCOREHEADER *>(bitmapInfo);
        *width = core.bcWidth;
        *height = core.bcHeight;
        return true;
    }
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return false;
    *width = h.biWidth;
    *height = DibHeight(h);
    return true;
}

} // namespace

// Lets GDI decode the DIB into a 24-bit section and copies the result, which covers palettes,
// bottom-up rows and the compressions that GDI can draw. Returns 0, with Pixels allocated for the
// image, or -1.
int DrawDibToRgb8BaseImage(const void *bitmapInfo, const void *bits, BaseImage *image) {
    const BITMAPINFO *info = static_cast<const BITMAPINFO *>(bitmapInfo);
    memset(image, 0, sizeof(*image));
    int width, height;
    if (!DibSize(bitmapInfo, &width, &height) || !ImageSizeAcceptable(width, height)) return -1;
    DibSection section;
    if (!CreateDibSection(width, height, 24, nullptr, &section)) {
        LogText(L"ＤＩＢの作成に失敗しました3\n");
        return -1;
    }
    const int lines = Os().SetDIBitsToDevice(section.Dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits,
                                             info, DIB_RGB_COLORS);
    // GDI may hold drawing back in a batch; it must be finished before the pixels are read
    // directly.
    Os().GdiFlush();
    if (lines == 0 || section.Bits == nullptr) {
        ReleaseDibSection(&section, false);
        LogText(L"ＤＩＢの描画に失敗しました\n");
        return -1;
    }
    // DIB rows start at multiples of 4 bytes: 15 bytes round up to 16, and 16 stay 16.
    const size_t pitch = (size_t(section.Info.bmWidthBytes) + 3) & ~size_t(3);
    image->Pixels = MV_ALLOC(pitch * height);
    if (image->Pixels == nullptr) {
        ReleaseDibSection(&section, false);
        LogText(L"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    // The copy comes before the release, which frees the section's pixels. Both sides are
    // top-down, so the rows keep their order.
    memcpy(image->Pixels, section.Bits, pitch * height);
    ReleaseDibSection(&section, false);
    SetupRGB8Format(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = uint32_t(pitch);
    return 0;
}

// Returns 1 when the image was made and -1 otherwise, so the 0 for success from
// DrawDibToRgb8BaseImage is turned into 1. Top-down DIBs of 16, 24 or 32 bits are mostly copied
// directly; the rest are drawn by the system.
int ConvertDibToBaseImage(const void *bitmapInfo, const void *bits, BaseImage *image) {
    if (bitmapInfo == nullptr || bits == nullptr || image == nullptr) return -1;
    const BITMAPINFO *info = static_cast<const BITMAPINFO *>(bitmapInfo);
    const BITMAPINFOHEADER &h = info->bmiHeader;
    memset(image, 0, sizeof(*image));
    int width, height;
    if (!DibSize(bitmapInfo, &width, &height) || !ImageSizeAcceptable(width, height)) return -1;
    // Core headers hold no compression or masks: the system draws them.
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return DrawDibToRgb8BaseImage(bitmapInfo, bits, image) == 0 ? 1 : -1;
    const int bitCount = h.biBitCount;
    const bool topDown = h.biHeight < 0;
    // Bottom-up rows would come out upside down in a plain copy, so they take the drawing path.
    if (topDown && (bitCount == 16 || bitCount == 24 || bitCount == 32) &&
        (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)) {
        ColorFormat format;
        if (h.biCompression == BI_BITFIELDS) {
            if (bitCount == 24) return DrawDibToRgb8BaseImage(bitmapInfo, bits, image) == 0 ? 1 : -1;
            // The masks follow a 40-byte header and lie inside the longer ones (version 4 and 5
            // headers and their shorter forms), at the same place.
            const uint8_t *masks = reinterpret_cast<const uint8_t *>(info) + sizeof(BITMAPINFOHEADER);
            // The three masks lie 40, 44 and 48 bytes from the start of the header; the last 0
            // gives no alpha mask.
            SetupColorFormat(&format, bitCount, ImageLe32(masks), ImageLe32(masks + 4), ImageLe32(masks + 8), 0);
        } else if (bitCount == 16) {
            // A 16-bit BI_RGB pixel holds five bits each of red, green and blue, and its top bit
            // is unused.
            SetupColorFormat(&format, 16, 0x7C00, 0x3E0, 0x1F, 0);
        } else if (bitCount == 24) {
            SetupRGB8Format(&format);
        } else {
            // The fourth byte of a 32-bit BI_RGB pixel is unused.
            SetupXRGB8Format(&format);
        }
        // The source rows are padded in the same way, so one copy takes them all. For a width of
        // 5, a row is 12 bytes at 16 bits, 16 at 24 bits and 20 at 32 bits.
        const size_t pitch = (size_t(width) * (bitCount / 8) + 3) & ~size_t(3);
        image->Pixels = MV_ALLOC(pitch * height);
        if (image->Pixels == nullptr) {
            memset(image, 0, sizeof(*image));
            return -1;
        }
        memcpy(image->Pixels, bits, pitch * height);
        image->Format = format;
        image->Width = width;
        image->Height = height;
        image->Pitch = uint32_t(pitch);
        return 1;
    }
    return DrawDibToRgb8BaseImage(bitmapInfo, bits, image) == 0 ? 1 : -1;
}

// Loads the file as a DIB and draws it into a new bitmap, which the caller owns and must delete.
// Returns null when loading or creating fails.
void *CreateDIBGraph(const wchar_t *fileName) {
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    BaseImage image;
    void *dibInfo = nullptr, *dibBits = nullptr;
    if (LoadBaseImage(&context, fileName, nullptr, 0, ImageFromFile, ImageAsDib, ImageAsStored, &image, &dibInfo, &dibBits) != 0)
        return nullptr;
    const BITMAPINFO *loaded = static_cast<const BITMAPINFO *>(dibInfo);
    const int width = loaded->bmiHeader.biWidth, height = DibHeight(loaded->bmiHeader);
    // 8-bit images keep their depth and palette. Every other depth becomes 24 bits, so an alpha
    // channel is not carried over.
    const int bits = loaded->bmiHeader.biBitCount == 8 ? 8 : 24;
    HBITMAP result = nullptr;
    DibSection section;
    if (!CreateDibSection(width, height, bits, loaded->bmiColors, &section)) {
        LogText(L"ＤＩＢの作成に失敗しました3\n");
    } else if (section.Bits == nullptr) {
        LogText(L"ＤＩＢの作成に失敗しました2\n");
        ReleaseDibSection(&section, false);
    } else {
        // The result of the drawing is not checked: the bitmap is returned even when no line was
        // drawn.
        Os().SetDIBitsToDevice(section.Dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), dibBits, loaded,
                               DIB_RGB_COLORS);
        Os().GdiFlush();
        // The handle is taken before the release clears the section; passing true keeps the bitmap
        // alive.
        result = section.Bitmap;
        ReleaseDibSection(&section, true);
    }
    // The loaded header and pixels are freed on success and failure alike, since the bitmap has
    // its own copy.
    MV_FREE(dibInfo);
    MV_FREE(dibBits);
    return result;
}

} // namespace Morva
