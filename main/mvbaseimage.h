// Base images, image file decoders and pixel conversion: the library-internal side. Nothing here
// needs platform headers; the DIB exchange with GDI lives in main/windows/mvbaseimagewin.cpp.
#ifndef MVBASEIMAGE_H
#define MVBASEIMAGE_H

#include "mvlib.h"
#include "mvfile.h"

namespace Morva {

// ---- Limits ------------------------------------------------------------------------------------
// Decoders refuse larger pictures before allocating anything for them.
constexpr int32_t ImageMaxSide = 32768;
constexpr int64_t ImageMaxPixels = int64_t(1) << 28;
// Width and height are positive, within ImageMaxSide and their product within ImageMaxPixels.
bool ImageSizeAcceptable(int64_t width, int64_t height);

// ---- Start-up and end --------------------------------------------------------------------------
// The decoders' tables are computed by the compiler: nothing is left to prepare or to undo.
int InitializeImageTables();
void EndBaseImage();

// ---- Premultiplied alpha tables ----------------------------------------------------------------
// PremultiplyTable[a * 256 + v] = v * a / 255; UnpremultiplyTable[v * 256 + a] = min(255, v * 255 / a)
// (0 for a = 0). Computed by the compiler: any thread may read them at any time.
extern const uint8_t (&PremultiplyTable)[65536];
extern const uint8_t (&UnpremultiplyTable)[65536];

// ---- Formats -----------------------------------------------------------------------------------
// Channel widths and shifts from a mask: the lowest set bit and the run of set bits from there.
void MaskShiftAndBits(uint32_t mask, uint8_t *shift, uint8_t *bits);
bool IsPaletteFormat(const ColorFormat &format);      // 8 bits per pixel, mask kind
bool IsFloatFormat(const ColorFormat &format);
// A format of channelCount channels of channelBits bits each (no masks), integer or float.
constexpr int ChannelInteger = 0, ChannelFloat = 1;
void SetupChannelFormat(ColorFormat *format, int channelCount, int channelBits, int isFloat);
bool IsInt16ChannelFormat(const ColorFormat &format);
// Bytes of one level of one face, and of one whole face with its levels.
int64_t GetBaseImageLevelSize(const BaseImage *image, int level);
int64_t GetBaseImageFaceSize(const BaseImage *image);
// A pixel of a per-channel format as 0xAARRGGBB: floats above 1 give 255, above 0 the value x 255
// truncated, else 0; 16-bit channels their high byte; missing float and 16-bit channels read as
// full. The 8-bit channel formats read as grey: R8 gives v in every byte, R8G8 the bytes c0, c1,
// c0, c1 (blue and red c0, green and alpha c1).
uint32_t ReadChannelPixelAsArgb8(const ColorFormat &format, const uint8_t *pixel);

// Half floats: widening is exact (zeros, subnormals, infinities and NaNs included); narrowing
// truncates, values below the half range give zero and values above it infinity.
float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);

// ---- Pixel conversion --------------------------------------------------------------------------
struct PixelRect {
    int32_t Left, Top, Right, Bottom;
};

// Converts the source rectangle into the destination at (destX, destY). See mvconvert.cpp.
int32_t ConvertPixels(void *destPixels, int32_t destPitch, const ColorFormat *destFormat, const void *sourcePixels,
                      int32_t sourcePitch, const ColorFormat *sourceFormat, const void *alphaPixels, int32_t alphaPitch,
                      const ColorFormat *alphaFormat, PixelRect rect, int useTransColor, uint32_t transColor,
                      int zeroColorChannels, int redIsAlpha, int remapPalette, int32_t destX, int32_t destY);

// Averages an image of 16 or 32 bits per pixel down to half its width and height.
int HalveImage(const ColorFormat *format, void *destPixels, int32_t destPitch, const void *sourcePixels,
               int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight);

// ---- Decoders ----------------------------------------------------------------------------------
// Results of a decoder: the data was decoded, is not in its format, or is in its format but
// broken (already logged; the remaining decoders are not tried).
constexpr int ImageDecoded = 0;
constexpr int ImageNotMine = 1;
constexpr int ImageBroken = -1;

int LoadBmpImage(StreamData *stream, BaseImage *image);
int LoadJpegImage(StreamData *stream, BaseImage *image);
int LoadPngImage(StreamData *stream, BaseImage *image);
int LoadTgaImage(StreamData *stream, BaseImage *image);
int LoadDdsImage(StreamData *stream, BaseImage *image);
int LoadBgraImage(StreamData *stream, BaseImage *image);
// Tries every decoder in turn; 0 when one decoded the stream, -1 otherwise.
int RunImageLoaders(StreamData *stream, BaseImage *image);

// Helpers the decoders share.
int64_t StreamSize(StreamData *stream);          // leaves the stream at the start
bool StreamReadExact(StreamData *stream, void *buffer, size_t bytes);
bool StreamSeekTo(StreamData *stream, int64_t position);
// Logs "<kind> 画像の読み込みに失敗しました: <why>" as one line.
void LogImageFailure(const wchar_t *kind, const wchar_t *why);
// Logs a message of libpng or libjpeg (ASCII) through log (LogImageFailure, LogImageSaveFailure).
void LogImageLibraryFailure(const wchar_t *kind, const char *why, void (*log)(const wchar_t *kind, const wchar_t *why));
inline uint32_t ImageLe16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t ImageLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Reverses the order of the rows of a buffer in place.
void FlipRowsVertical(uint8_t *pixels, size_t pitch, int height);

// Draws a DIB (header with palette or masks, then the pixels) into a new 24-bit top-down DIB
// section through the operating system and makes an RGB8 image of it. Windows only; 0 or -1.
int DrawDibToRgb8BaseImage(const void *bitmapInfo, const void *bits, BaseImage *image);

// Makes an image of a DIB (a BITMAPINFO and its bits): top-down 16-, 24- and 32-bit DIBs are
// copied, every other one is drawn into a 24-bit image. Windows only; 1 or -1.
int ConvertDibToBaseImage(const void *bitmapInfo, const void *bits, BaseImage *image);

// ---- Encoders ----------------------------------------------------------------------------------
// An image file built in memory (main/mvimageencode.cpp; PNG and JPEG in mvimageencodelib.cpp).
// Data is the caller's to free (MV_FREE); Size bytes of it are the file.
struct EncodedImage {
    uint8_t *Data;
    size_t Size, Capacity;
    int Failed;                  // memory ran out while it grew
};
bool AppendEncodedBytes(EncodedImage *out, const void *bytes, size_t count);
void ReleaseEncodedImage(EncodedImage *out);
// The JPEG quality a 0 asks for.
constexpr int DefaultJpegQuality = 90;
// Encodes level 0 of face 0 of any image the library reads (block formats decoded first) as a
// file of fileType (ImageFileBmp, ImageFilePng, ImageFileJpeg of morva.h), with the JPEG quality
// 1..100 (0: DefaultJpegQuality). 0, or -1 with the reason logged (ImageErrorSave) and out empty.
int EncodeBaseImage(const BaseImage *image, int fileType, int quality, EncodedImage *out);
// The writers take ARGB8 pixels; opaque: every alpha byte is 255 (BMP and PNG then store no alpha).
// 0, or -1 with the reason logged.
int EncodeBmpImage(const BaseImage *argb, bool opaque, EncodedImage *out);
int EncodePngImage(const BaseImage *argb, bool opaque, EncodedImage *out);
int EncodeJpegImage(const BaseImage *argb, int quality, EncodedImage *out);
// Logs "<kind> 画像の書き出しに失敗しました: <why>" as one line (ImageErrorSave).
void LogImageSaveFailure(const wchar_t *kind, const wchar_t *why);

// ---- Loading -----------------------------------------------------------------------------------
struct ImageLoadSettings {
    int32_t Reserved[4];                         // all 0 in the library's own calls
};

// The tables a load uses, taken when it starts so that it keeps them while others change.
struct ImageLoadContext {
    FileSystemOps FileSystem;
    StreamOps FileStream;
    StreamOps MemoryStreamTable;
    ImageLoadSettings Settings;
};
void CaptureImageLoadContext(ImageLoadContext *context);

// Size of the DIB header buffer of the DIB mode: 40 header bytes, 256 palette entries, 4 spare.
constexpr int DibInfoBytes = 1068;

// A load's switches, in their order: where it reads from, what it makes (the DIB mode fills the
// two DIB outputs) and whether the picture is mirrored left to right.
constexpr int ImageFromFile = 0, ImageFromMemory = 1;
constexpr int ImageAsBaseImage = 0, ImageAsDib = 1;
constexpr int ImageAsStored = 0, ImageMirrored = 1;
int LoadBaseImage(const ImageLoadContext *context, const wchar_t *fileName, const void *memoryImage, size_t memorySize,
                  int fromMemory, int dibMode, int mirror, BaseImage *imageOut, void **dibInfoOut, void **dibBitsOut);
int LoadBaseImageWithAlpha(const ImageLoadContext *context, const wchar_t *fileName, const void *memoryImage,
                           size_t memorySize, int fromMemory, const void *alphaMemoryImage, size_t alphaMemorySize,
                           int alphaKind, BaseImage *imageOut, BaseImage *alphaImageOut, int mirror);
// name with "_a" before the extension of its last component, or appended when it has none.
int MakeAlphaImageName(const wchar_t *name, wchar_t *dest, size_t destBytes);

// Fills a DIB header (and palette) for image in info (DibInfoBytes): 1 when new bits were
// allocated into *bits, 0 when the image's own pixels serve, -1 on failure.
int ConvertBaseImageToDib(const BaseImage *image, void *info, void **bits);

} // namespace Morva

#endif
