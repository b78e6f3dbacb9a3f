// Morva: a game and multimedia library for Windows desktop programs.
// The public interface: flat functions over integer handles, in namespace Morva.
// Operations return 0 on success and -1 on failure; creating operations return a handle or -1.
#ifndef MORVA_H
#define MORVA_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

namespace Morva {

// ---- Lifecycle and API lock ----------------------------------------------------------------
int ChangeWindowMode(int flag);   // non-zero: window mode, 0: full-screen mode
int InitializeLibrary();          // 0 on success or when already initialised, -1 on failure
int EndLibrary();                 // 0; does nothing when not initialised
int LockApi();
int UnlockApi();
int DestroyApiLock();
[[noreturn]] void FatalError(const wchar_t *format, ...);
int IsLibraryInitialized();

// ---- Log ---------------------------------------------------------------------------------------
// Text entries write exactly the text given; formatted entries add a line feed.
int LogWrite(int code, const wchar_t *text);
int LogText(const wchar_t *text);
int LogTextShiftJis(const char *text);
int LogTextSystem(const char *text);
int LogErrorText(int code, const wchar_t *text);
int LogFormat(const wchar_t *format, ...);
int LogErrorFormat(int code, const wchar_t *format, ...);
int LogFormatShiftJis(const char *format, ...);
int LogPrintf(const wchar_t *format, ...);
int LogNetworkFormat(const wchar_t *format, ...);
int GetLastErrorCode();
const wchar_t *GetLastErrorMessage();
int LogClock();

// ---- Memory ----------------------------------------------------------------------------------
// Every allocation names its call site; MV_ALLOC and friends pass __FILE__ and __LINE__.
void *AllocMemory(size_t size, const char *file, int line);
void *AllocMemoryAligned(size_t size, size_t alignment, const char *file, int line);
void *CallocMemory(size_t size, const char *file, int line);
void *ReallocMemory(void *pointer, size_t size, const char *file, int line);
int FreeMemory(void *pointer);
size_t GetAllocSize(void *pointer);
int DumpAllocatedMemory();
int CheckMemory();

// ---- Handles ---------------------------------------------------------------------------------
// flag receives -1 when the handle is deleted (null stops that).
int SetHandleDeletionFlag(int handle, int *flag);
int IsHandleAsyncLoading(int handle);   // 1 while a load fills it, 0 when ready, -1 invalid
int WaitHandleAsyncLoad(int handle);    // waits until the handle's loads are done

// ---- Window and message pump -------------------------------------------------------------
int ProcessWindowMessages();      // 0 while running, -1 once the program has to end

// ---- Input ---------------------------------------------------------------------------------
int CheckAnyInput();              // non-zero while a key, mouse button or pad button is down

// ---- Archives --------------------------------------------------------------------------------
int SetArchiveKeyString(const char *key);

// ---- Graphs and drawing --------------------------------------------------------------------
int GraphLoadFile(const wchar_t *path);
int GraphDrawAt(int x, int y, int graph, int transparent);

// ---- Base images ------------------------------------------------------------------------------
// How a pixel is laid out. Mask formats describe each channel by a mask within a little-endian
// pixel value; per-channel formats (ChannelCount > 0) store red, green, blue and alpha in memory
// order as 8- or 16-bit integers or as 16- or 32-bit floats; Kind 1 to 5 are 4x4 block formats.
struct ColorFormat {
    uint8_t Kind;              // 0 plain; 1 BC1, 2 BC2 premultiplied, 3 BC2, 4 BC3 premultiplied, 5 BC3
    uint8_t ChannelCount;
    uint8_t ChannelBits;
    uint8_t IsFloat;
    uint8_t BytesPerPixel;
    uint8_t BitsPerPixel;
    uint8_t SpareShift, SpareBits;
    uint8_t RedBits, GreenBits, BlueBits, AlphaBits;
    uint8_t RedShift, GreenShift, BlueShift, AlphaShift;
    uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
    uint32_t SpareMask;
    uint32_t MaxPaletteIndex;
    uint8_t Palette[256][4];   // blue, green, red, alpha
};

// The in-memory image. Rows run top to bottom. With MipLevels >= 2 or CubeFaces = 6 the pixel
// block holds every face in turn, each face its levels from the largest down; level 0 rows are
// Pitch bytes apart, smaller levels are packed tightly (block formats: whole blocks).
struct BaseImage {
    ColorFormat Format;
    int32_t Width;
    int32_t Height;
    uint32_t Pitch;
    void *Pixels;              // owned by the image; null when only format and size are known
    int32_t MipLevels;         // 0 or 1: one level
    int32_t CubeFaces;         // 6 for a cube map, else 0
};

int SetupColorFormat(ColorFormat *format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                     uint32_t blueMask, uint32_t alphaMask, int channelCount = 0, int channelBits = 0,
                     int isFloat = 0);
int UpdateSpareMask(ColorFormat *format);
void SetupXRGB8Format(ColorFormat *format);
void SetupARGB8Format(ColorFormat *format);
void SetupRGB8Format(ColorFormat *format);
void SetupPalette8Format(ColorFormat *format);
void SetupGreyPalette8Format(ColorFormat *format);
uint32_t PackColor(const ColorFormat *format, int red, int green, int blue, int alpha);
int UnpackColor(const ColorFormat *format, uint32_t pixel, int *red, int *green, int *blue, int *alpha);

int CreateARGB8BaseImage(int width, int height, BaseImage *image);
int CreateXRGB8BaseImage(int width, int height, BaseImage *image);
int ReleaseBaseImage(BaseImage *image);
int64_t GetBaseImageDataSize(const BaseImage *image);
int GetBaseImagePixel(BaseImage *image, int x, int y, int *red, int *green, int *blue, int *alpha);
int SetBaseImagePixel(BaseImage *image, int x, int y, int red, int green, int blue, int alpha);
int FillBaseImage(BaseImage *image, int red, int green, int blue);
int FillBaseImageRectWhite(BaseImage *image, int x, int y, int width, int height);
int ClearBaseImageRect(BaseImage *image, int x, int y, int width, int height);
int BltBaseImage(int width, int height, int destX, int destY, BaseImage *source, BaseImage *dest);
int BltBaseImage(BaseImage *source, BaseImage *dest);
int FlipBaseImageHorizontal(BaseImage *image);
uint32_t GetBaseImageFirstPixel(const BaseImage *image);
int DecodeBlockBaseImage(BaseImage *image, int freeOld);

// ---- Image files ------------------------------------------------------------------------------
// BMP, JPEG, PNG, TGA, DDS and the raw "BGRA" format, from a file (through the installed file
// system, so archives work) or from memory. The caller releases the image.
int LoadBaseImageFile(const wchar_t *path, BaseImage *image);
int LoadBaseImageMemory(const void *data, size_t size, BaseImage *image);
// A GDI DIB section (HBITMAP) holding the picture of an image file; null on failure.
void *CreateDIBGraph(const wchar_t *fileName);

} // namespace Morva

#endif
