// Font handles: the "Font" handle type, creation from a face or a font data file, deletion,
// the default font with its embedded fallback, settings and queries, rebuilding after a device
// restore.
#include "mvfont.h"
#include "mvasyncload.h"
#include "mvchar.h"
#include "mvfile.h"

namespace Morva {

// The wanted default font, as opposed to the one that exists. FontRecordOf(-2) calls
// RefreshDefaultFont, which compares these settings with the record behind DefaultFontHandle and
// makes the font again when they differ, or falls back to the embedded data when the face cannot
// be made.
DefaultFontSettingsRecord DefaultFontSettings;
int DefaultFontHandle = -1;
int FontSystemInitialized;
uint8_t FontBitCountTable[256];
uint8_t FontLevel16Table[16];
// Set while DefaultFontHandle is the embedded font. Its record then does not describe the
// settings, so RememberDefaultFont and ResetFontHandles must not copy values from it.
int FallbackFontInUse;
int FallbackGlyphGraphs[128] = {-1};
namespace {
int FallbackBaseGraph = -1;
int FallbackGraphsMade;
// Set by the deletion of each fallback graph (GraphDeleteAll deletes them with every other graph):
// entry n for glyph n, the last for the picture they are cut from.
int FallbackGraphLost[129];

// The fallback glyphs are all there as graphs.
bool FallbackGlyphsExist() {
    // One lost graph out of the 129 is enough for the whole set to count as gone, and
    // MakeFallbackGlyphGraphs then makes all of them again.
    if (!FallbackGraphsMade) return false;
    for (int lost : FallbackGraphLost)
        if (lost) return false;
    return true;
}

// Library character set -> the code format a font reads strings in (0xFFFF none).
const uint16_t CharSetCodeFormats[8] = {0xFFFF, 932, 949, 950, 936, 1252, 32764, 65001};

// Must run after every zeroing of a record: PlatformData has to point into this very record, and a
// graph field of 0 would read as a handle, where -1 means none.
int InitFontRecord(HandleRecord *record) {
    FontHandleData *f = reinterpret_cast<FontHandleData *>(record);
    f->PlatformData = &f->Platform;
    for (int &g : f->ReservedGraphs) g = -1;
    f->CacheGraph = f->CacheEdgeGraph = -1;
    return 0;
}

// Frees what the record holds, in the order the platform and the graphs need.
void ReleaseFontRecord(FontHandleData *f) {
    ReleasePlatformFont(f);
    ReleaseFontCache(f);
    // For font data the kerning pairs come from the view opened over FontDataBlock, so the block
    // is the one thing to free. A face's pairs are an allocation of their own.
    if (f->FromFontData) {
        MV_FREE(f->FontDataBlock);
    } else {
        MV_FREE(f->KerningPairs);
    }
    // A failed load releases the record and the deletion of its handle releases it again; the null
    // pointers keep the second pass from freeing the same memory twice.
    f->FontDataBlock = nullptr;
    f->KerningPairs = nullptr;
}

int TerminateFontRecord(HandleRecord *record) {
    FontHandleData *f = reinterpret_cast<FontHandleData *>(record);
    ReleaseFontRecord(f);
    // Tells the holder of the flag that the font is gone. Rebuilding in place does not come
    // through here, so it does not raise the flag.
    if (f->LostFlag != nullptr) *f->LostFlag = 1;
    return 0;
}

// Empties a live record for building it again in place (its handle, lost flag and image
// characters stay).
void ResetFontRecordForRebuild(FontHandleData *f) {
    ReleaseFontRecord(f);
    // Everything to be kept has to be read before the memset below.
    int *lostFlag = f->LostFlag;
    const int imageCount = f->ImageCharCount;
    // Static because the table is large for a stack, so two rebuilds must not run at the same
    // time.
    static FontCacheEntry savedImages[FontImageCharMax];
    memcpy(savedImages, f->ImageChars, sizeof(savedImages));
    // The clearing starts behind the HandleRecord, which keeps the handle itself valid.
    memset(reinterpret_cast<uint8_t *>(f) + sizeof(HandleRecord), 0, sizeof(FontHandleData) - sizeof(HandleRecord));
    InitFontRecord(&f->Head);
    f->LostFlag = lostFlag;
    f->ImageCharCount = imageCount;
    memcpy(f->ImageChars, savedImages, sizeof(savedImages));
}

// Also returns fonts that are still loading. Callers that use the font's contents go through
// FontRecordOf, which refuses those.
FontHandleData *RecordOfHandle(int handle) {
    return reinterpret_cast<FontHandleData *>(HandleRecordOf(handle, HandleType_Font));
}

// A null source gives an empty name, and a long one is cut so that the terminator fits.
void CopyName(wchar_t *dest, const wchar_t *source) {
    int n = 0;
    if (source != nullptr)
        for (; n < FontFaceNameUnits - 1 && source[n] != 0; n++) dest[n] = source[n];
    dest[n] = 0;
}

bool SameName(const wchar_t *a, const wchar_t *b) {
    for (int i = 0; i < FontFaceNameUnits; i++) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// Fills a record from a face: the settings, the platform font and the cache.
int BuildFontFromFace(const FontCreateParams *params, FontHandleData *f, const wchar_t *faceName, int size, int thickness,
                      int type, int charSet, int edgeSize, int italic) {
    // Negative arguments mean the defaults. On failure nothing is released here: the caller must
    // release the record or delete its handle, since parts of the font may exist already.
    if (size < 0) size = 16;
    if (thickness < 0) thickness = 6;
    if (type < 0) type = 0;
    if (!FontTypeIsValid(type)) {
        LogErrorFormat(FontErrorType, L"フォントタイプ 0x%x は使用できません", type);
        return -1;
    }
    // The edge size and the edge bit are made to agree. With the bit, -1 and 0 both become 1;
    // without it, a size of 3 becomes 0.
    if (edgeSize < 0) edgeSize = (type & FontTypeEdgeBit) ? 1 : 0;
    if (!(type & FontTypeEdgeBit)) edgeSize = 0;
    if (edgeSize > FontEdgeSizeMax) edgeSize = FontEdgeSizeMax;
    if ((type & FontTypeEdgeBit) && edgeSize == 0) edgeSize = 1;
    int checkFace = 0;
    uint16_t codeFormat;
    // Keeps the argument as given, before a value out of range is replaced by the library's
    // character set, so that a rebuild can ask for the same again.
    f->CharSetArgument = charSet;
    if (charSet >= 0 && charSet <= 7) {
        codeFormat = CharSetCodeFormats[charSet];
    } else {
        // DefaultCharSet is read just below, so the character code state has to be set up by now;
        // a narrow format of 0 means it is not.
        if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
        charSet = CharCodeState.DefaultCharSet;
        codeFormat = FontNoCodeFormat;
        checkFace = 1;
    }
    // Stored before the type is lowered for the screen. RefreshDefaultFont compares against this
    // value; comparing against Type would make the default font again on each use.
    f->RequestedType = type;
    // 8-bit screens draw no levels: the two-level type with the same edge.
    if (FontTexture.ScreenBits() == 8 && (type & FontTypeAntialiasBit)) type &= FontTypeEdgeBit;
    // The field has 16 bits. A size of 70000 is held at 65535, where the cast alone would turn it
    // into 4464.
    f->BaseInfo.Size = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    f->BaseInfo.Thickness = static_cast<uint16_t>(thickness > 0xFFFF ? 0xFFFF : thickness);
    f->BaseInfo.CharSetCodeFormat = codeFormat;
    f->BaseInfo.Italic = italic ? 1 : 0;
    f->BaseInfo.CharSet = static_cast<uint16_t>(charSet);
    f->Type = type;
    f->EdgeSize = edgeSize;
    f->FromFontData = 0;
    CopyName(f->FaceName, faceName);
    if (CreatePlatformFont(params, f, checkFace) != 0) return -1;
    FontNameToNative(f->FaceName, f->NameNative, sizeof(f->NameNative));
    return SetupFontCache(f);
}

// Makes a new font in a live handle, which stays the caller's: the old font is set aside while the
// new one is built, released once it is made, and put back when it cannot be, so that a failed
// creation leaves the caller's font working. Only the lost flag carries over to the new font.
int RefillFontFromFace(const FontCreateParams *params, int handle, const wchar_t *faceName, int size, int thickness,
                       int type, int charSet, int edgeSize, int italic) {
    FontHandleData *f = RecordOfHandle(handle);
    // A font that is still loading is refused, because the loader writes to the same record.
    if (f == nullptr || f->Head.AsyncCount != 0) return -1;
    FontHandleData *old = static_cast<FontHandleData *>(MV_ALLOC(sizeof(FontHandleData)));
    if (old == nullptr) {
        LogFormat(L"フォントを作り直すための作業用メモリの確保に失敗しました");
        return -1;
    }
    // A plain byte copy: from here on the resources of the old font belong to this copy, and
    // clearing the live record must not free them.
    memcpy(old, f, sizeof(FontHandleData));
    uint8_t *const body = reinterpret_cast<uint8_t *>(f) + sizeof(HandleRecord);
    const size_t bodyBytes = sizeof(FontHandleData) - sizeof(HandleRecord);
    memset(body, 0, bodyBytes);
    InitFontRecord(&f->Head);
    f->LostFlag = old->LostFlag;
    const int result = BuildFontFromFace(params, f, faceName, size, thickness, type, charSet, edgeSize, italic);
    if (result != 0) {
        // Releases whatever the failed build had made before the old contents go back over it.
        ReleaseFontRecord(f);
        memcpy(body, reinterpret_cast<const uint8_t *>(old) + sizeof(HandleRecord), bodyBytes);
    } else {
        // The old parts hold no pointer into the record they were copied from.
        ReleaseFontRecord(old);
        // The caller has turned the default font's handle into a real face, so the embedded font
        // is no longer in use.
        if (handle == DefaultFontHandle) FallbackFontInUse = 0;
    }
    MV_FREE(old);
    return result == 0 ? handle : -1;
}

// Travels by value inside the request, but Image is just a pointer: the caller's block must stay
// in place until the request has run.
struct FontDataRequest {
    FontCreateParams Params;
    int Handle;
    const void *Image;
    int ImageSize;
    int EdgeSize;
};

void RunFontDataRequest(AsyncLoadRequest *request) {
    const uint8_t *bytes;
    int size;
    UnpackRequestBlock(request->Data, &bytes, &size);
    FontDataRequest r;
    // Copied out because the packed bytes carry no promise of alignment for the struct.
    memcpy(&r, bytes, sizeof(r));
    FontHandleData *f = RecordOfHandle(r.Handle);
    const int result = f != nullptr ? ReadFontData(f, r.Image, r.ImageSize, r.EdgeSize) : -1;
    if (result != 0 && f != nullptr) {
        // The handle was handed to the caller long ago, so a failed load marks it for deletion.
        // The mark has to be set before SubHandleAsyncLoad reports the load as finished.
        f->Head.DeleteWhenLoaded = 1;
    }
    SubHandleAsyncLoad(r.Handle);
}

// The fallback glyphs as graphs: one white picture with alpha, cut into 128 cells of 8 x 16.
int MakeFallbackGlyphGraphs() {
    if (FallbackGlyphsExist()) return 0;
    // Reached also when some graphs were lost: the surviving ones are deleted and the flags
    // cleared, so the new set does not start out marked as lost.
    ReleaseFallbackGlyphs();
    BaseImage image;
    if (CreateARGB8BaseImage(128, 128, &image) != 0) return -1;
    for (int y = 0; y < 128; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image.Pixels) + static_cast<size_t>(y) * image.Pitch);
        for (int x = 0; x < 128; x++) {
            // Each row of the picture takes 16 bytes, with the leftmost pixel in the highest bit.
            // For x = 10, y = 17 that is byte 17 * 16 + 1 = 273, shifted right by 5.
            const bool ink = (FallbackGlyphImage[y * 16 + x / 8] >> (7 - x % 8)) & 1;
            // Empty pixels are white too, with alpha 0, so filtering at a glyph's edge mixes in no
            // dark colour.
            row[x] = ink ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
    }
    FallbackBaseGraph = FontTexture.GraphFromImage(&image);
    ReleaseBaseImage(&image);
    if (FallbackBaseGraph < 0) return -1;
    FontTexture.SetGraphLostFlag(FallbackBaseGraph, &FallbackGraphLost[128]);
    for (int n = 0; n < 128; n++) {
        // Sixteen cells to a row: glyph 65 is in column 1 of row 4, at x = 8, y = 64. A cell that
        // cannot be made keeps a negative handle and an unset lost flag, so it does not cause the
        // set to be made again.
        FallbackGlyphGraphs[n] = FontTexture.DeriveGraph((n % 16) * 8, (n / 16) * 16, 8, 16, FallbackBaseGraph);
        if (FallbackGlyphGraphs[n] >= 0) FontTexture.SetGraphLostFlag(FallbackGlyphGraphs[n], &FallbackGraphLost[n]);
    }
    FallbackGraphsMade = 1;
    return 0;
}

int CreateFallbackDefaultFont() {
    FontCreateParams params = {};
    const int handle = CreateFontFromFontData(&params, DefaultFontDataFile, DefaultFontDataFileBytes, 0, -1, 0);
    if (handle < 0) return -1;
    // The font is kept even when its glyph graphs cannot be made; it then lacks the image
    // characters.
    if (MakeFallbackGlyphGraphs() == 0) {
        for (int n = 0; n < 128; n++) {
            const wchar_t text[2] = {static_cast<wchar_t>(n == 0 ? 0 : n), 0};
            if (n == 0) continue;   // code 0 ends every string
            RegisterFontImageChar(handle, text, FallbackGlyphGraphs[n], 0, 0, 8);
        }
    }
    // From now on RefreshDefaultFont keeps this font as long as its graphs exist or the device is
    // not ready.
    FallbackFontInUse = 1;
    LogFormat(L"デフォルトフォントに内蔵の代替フォントを使用します");
    return handle;
}

void LogDefaultFace(int handle) {
    FontHandleData *f = RecordOfHandle(handle);
    if (f != nullptr && !f->FromFontData) LogFormat(L"デフォルトフォントの書体：%s", f->FaceName[0] != 0 ? f->FaceName : LogTranslate(L"(既定)"));
}

} // namespace

FontHandleData *FontRecordOf(int font) {
    // -2 stands for the default font, which may be created or replaced by this call, so a record
    // pointer obtained earlier for the default font may be stale afterwards.
    if (font == -2) {
        if (RefreshDefaultFont() != 0) return nullptr;
        font = DefaultFontHandle;
    }
    FontHandleData *f = RecordOfHandle(font);
    // A font still loading counts as absent, so the queries below answer -1 until its load has
    // finished.
    if (f == nullptr || f->Head.AsyncCount != 0) return nullptr;
    return f;
}

void FontNameToNative(const wchar_t *name, char *native, int nativeBytes) {
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    native[0] = 0;
    // A name that cannot be converted becomes an empty string, not a partial one.
    if (ConvertString(1200, native, nativeBytes, CharCodeState.NarrowCharCodeFormat, name, -1) < 0) native[0] = 0;
}

int CreateFontWithParams(const FontCreateParams *params, const wchar_t *faceName, int size, int thickness, int type,
                         int charSet, int edgeSize, int italic, int handle) {
    if (!FontSystemInitialized) return -1;
    // An existing handle is refilled and survives a failure, whereas a handle created below is
    // deleted when its font cannot be made.
    if (handle >= 0) return RefillFontFromFace(params, handle, faceName, size, thickness, type, charSet, edgeSize, italic);
    handle = CreateHandle(HandleType_Font, 0, -1);
    FontHandleData *f = RecordOfHandle(handle);
    if (f == nullptr) return -1;
    if (BuildFontFromFace(params, f, faceName, size, thickness, type, charSet, edgeSize, italic) != 0) {
        // The deletion runs TerminateFontRecord, which frees the parts a failed build left behind.
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

void LogFontDataRefused(int error) {
    LogErrorFormat(FontErrorData, L"フォントデータファイルを読み込めません：%s", LogTranslate(reinterpret_cast<const wchar_t *>(FontDataErrorText(error))));
}

int ReadFontData(FontHandleData *f, const void *image, int imageSize, int edgeSize) {
    if (edgeSize < 0) edgeSize = 0;
    if (edgeSize > FontEdgeSizeMax) edgeSize = FontEdgeSizeMax;
    // The reason reported when the size check is skipped, as for a null image or a size of 0 or
    // less.
    int error = FontData_NotFontData;
    const uint8_t *bytes = static_cast<const uint8_t *>(image);
    const size_t size = imageSize > 0 && image != nullptr ? static_cast<size_t>(imageSize) : 0;
    // Two passes: the first finds how much memory the opened font needs, the second fills that
    // block. No record field changes until both have succeeded.
    const size_t blockSize = size > 0 ? FontDataBlockSize(bytes, size, &error) : 0;
    if (blockSize == 0) {
        LogFontDataRefused(error);
        return -1;
    }
    void *block = MV_ALLOC(blockSize);
    if (block == nullptr) {
        LogErrorFormat(FontErrorMemory, L"フォントデータファイルを展開するメモリ領域 %u Byte の確保に失敗しました", static_cast<unsigned>(blockSize));
        return -1;
    }
    FontDataView view;
    error = OpenFontData(bytes, size, block, blockSize, &view);
    if (error != FontData_Ok) {
        MV_FREE(block);
        LogFontDataRefused(error);
        return -1;
    }
    // The record owns the block from here on, so later failures go through ReleaseFontRecord
    // instead of freeing it by hand.
    f->FromFontData = 1;
    f->FontDataBlock = block;
    f->FontDataSize = imageSize;
    f->FontData = view;
    // The type follows from the bits per pixel in the data: 1 gives 0x00, 4 gives 0x12, anything
    // else 0x22. An edge size above 0 adds the edge bit.
    f->Type = (view.ImageBits == 1 ? 0x00 : view.ImageBits == 4 ? 0x12 : 0x22) | (edgeSize > 0 ? FontTypeEdgeBit : 0);
    f->EdgeSize = edgeSize;
    f->BaseInfo = view.BaseInfo;
    f->KerningPairs = view.KerningPairs;
    f->BaseInfo.KerningPairCount = view.KerningPairCount;
    f->LostFlag = nullptr;
    int n = 0;
    for (; n < FontFaceNameUnits - 1 && view.FaceName[n] != 0; n++) f->FaceName[n] = static_cast<wchar_t>(view.FaceName[n]);
    f->FaceName[n] = 0;
    FontNameToNative(f->FaceName, f->NameNative, sizeof(f->NameNative));
    // The glyph cache's texture belongs to the main thread: a loader thread has it made there.
    auto build = [f]() {
        if (CreatePlatformFont(nullptr, f, 0) == 0 && SetupFontCache(f) == 0) return 0;
        // Released inside the same routine, so parts made on the main thread are also given up
        // there.
        ReleaseFontRecord(f);
        return -1;
    };
    return RunOnMainThread(IsAsyncLoadThread(), build) == 0 ? 0 : -1;
}

int CreateFontFromFontData(const FontCreateParams *params, const void *image, int imageSize, int edgeSize, int handle,
                           int async) {
    if (!FontSystemInitialized) return -1;
    // A load asked for on the loader thread itself is done at once instead of being queued behind
    // the running request.
    const bool queue = async && AsyncLoad.Initialized && !IsAsyncLoadThread();
    if (handle < 0) handle = CreateHandle(HandleType_Font, queue ? 1 : 0, -1);
    FontHandleData *f = RecordOfHandle(handle);
    if (f == nullptr) return -1;
    if (queue) {
        FontDataRequest r = {};
        if (params != nullptr) r.Params = *params;
        r.Handle = handle;
        r.Image = image;
        r.ImageSize = imageSize;
        r.EdgeSize = edgeSize;
        // The first PackRequestData call, without a destination, gives the size to allocate; the
        // second one writes the data.
        AsyncLoadRequest *request = AllocAsyncLoadRequest(PackRequestData(nullptr, &r, sizeof(r)));
        if (request == nullptr) {
            // The load that this count stands for will not run, so it is cleared before the handle
            // is deleted.
            f->Head.AsyncCount = 0;
            DeleteHandle(handle);
            return -1;
        }
        PackRequestData(request->Data, &r, sizeof(r));
        request->Routine = RunFontDataRequest;
        if (QueueHandleAsyncLoad(handle, request) != 0) {
            MV_FREE(request);
            f->Head.AsyncCount = 0;
            DeleteHandle(handle);
            return -1;
        }
        // The handle is returned before its data has been read; a bad file shows up later, through
        // the deletion of the handle.
        return handle;
    }
    if (ReadFontData(f, image, imageSize, edgeSize) != 0) {
        // Applies to a handle passed in by the caller as well, unlike the refill from a face,
        // which puts the old font back.
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

int RefreshDefaultFont() {
    if (!FontSystemInitialized) return -1;
    DefaultFontSettingsRecord &s = DefaultFontSettings;
    FontHandleData *f = RecordOfHandle(DefaultFontHandle);
    if (f != nullptr) {
        // A fallback whose glyph graphs went (with all graphs) is made again with them, whatever
        // the settings say.
        if (FallbackFontInUse && (FallbackGlyphsExist() || !FontTexture.DeviceReady())) return 0;
        // An edge wider than 1 asks for an edge type even if the type lacks the bit. The same rule
        // is applied again at creation below, and the two must agree or the font would be remade
        // on each call.
        int type = s.Type | (s.EdgeSize > 1 ? FontTypeEdgeBit : 0);
        // The same defaults as in BuildFontFromFace; a stored -1 would otherwise differ from the
        // 16 or 6 in the record each time.
        const int size = s.Size < 0 ? 16 : s.Size, thickness = s.Thickness < 0 ? 6 : s.Thickness;
        // Compared with what was asked for: a face may lower its type (no outlines).
        const bool same = (s.FaceName[0] == 0 || SameName(s.FaceName, f->FaceName)) && type == f->RequestedType &&
                          size == f->BaseInfo.Size && thickness == f->BaseInfo.Thickness &&
                          (s.Italic != 0) == (f->BaseInfo.Italic != 0) &&
                          (!(type & FontTypeEdgeBit) || s.EdgeSize == f->EdgeSize) && !s.RecreatePending;
        // The fallback gets this far when its graphs are lost and the device is ready, so matching
        // settings must not keep it.
        if (same && !FallbackFontInUse) return 0;
        DeleteHandle(DefaultFontHandle);
    }
    FontCreateParams params = {};
    const int type = s.Type | (s.EdgeSize > 1 ? FontTypeEdgeBit : 0);
    int handle = CreateFontWithParams(&params, s.FaceName, s.Size, s.Thickness, type, s.CharSet,
                                      (type & FontTypeEdgeBit) ? s.EdgeSize : -1, s.Italic, -1);
    // Cleared whether or not the face could be made, so one change of character set causes one
    // attempt.
    s.RecreatePending = 0;
    if (handle >= 0) {
        FallbackFontInUse = 0;
        LogDefaultFace(handle);
    } else {
        handle = CreateFallbackDefaultFont();
        if (handle < 0) return -1;
    }
    DefaultFontHandle = handle;
    // Ties the variable to the handle, so that a deletion from elsewhere is noticed here.
    SetHandleDeletionFlag(handle, &DefaultFontHandle);
    return 0;
}

int ResetFontHandles(int keepDeleted) {
    LogFormat(L"フォントの初期化を行います");
    LogIndentUp();
    // A local copy: the values of the living font override it for this reset, and
    // DefaultFontSettings itself stays as it was.
    DefaultFontSettingsRecord saved = DefaultFontSettings;
    FontHandleData *f = RecordOfHandle(DefaultFontHandle);
    if (f != nullptr && !FallbackFontInUse) {
        CopyName(saved.FaceName, f->FaceName);
        saved.Size = f->BaseInfo.Size;
        saved.Thickness = f->BaseInfo.Thickness;
        saved.Type = f->RequestedType;
        saved.CharSet = f->CharSetArgument;
        saved.EdgeSize = f->EdgeSize;
        saved.Italic = f->BaseInfo.Italic;
    }
    // The default font goes with the others, which is why its values had to be copied first.
    DeleteAllHandles(HandleType_Font, nullptr);
    DefaultFontHandle = -1;
    // Any other value leaves the library without a default font until RefreshDefaultFont is next
    // called.
    if (keepDeleted == 0) {
        FontCreateParams params = {};
        int handle = CreateFontWithParams(&params, saved.FaceName, saved.Size, saved.Thickness, saved.Type, saved.CharSet,
                                          (saved.Type & FontTypeEdgeBit) ? saved.EdgeSize : -1, saved.Italic, -1);
        if (handle >= 0) {
            FallbackFontInUse = 0;
            LogDefaultFace(handle);
        } else {
            handle = CreateFallbackDefaultFont();
        }
        // May be -1 when even the embedded font failed. The reset still returns 0, and a later use
        // of the default font tries again.
        DefaultFontHandle = handle;
        if (handle >= 0) SetHandleDeletionFlag(handle, &DefaultFontHandle);
    }
    LogIndentDown();
    LogFormat(L"フォントの初期化は正常に終了しました");
    return 0;
}

int InitializeFontSystem() {
    if (FontSystemInitialized) return -1;
    // A set of texture operations installed beforehand is kept.
    if (FontTexture.DeviceReady == nullptr) InstallGraphFontTexture();
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    if (RegisterHandleType(HandleType_Font, sizeof(FontHandleData), FontHandleMax, InitFontRecord, TerminateFontRecord,
                           L"Font") != 0)
        return -1;
    DefaultFontSettingsRecord &s = DefaultFontSettings;
    // The flags stand for face, size, thickness, type, character set, edge and italic, in that
    // order. A value set before the start is kept, and the rest get their defaults.
    if (!s.SetBeforeStart[0]) s.FaceName[0] = 0;
    if (!s.SetBeforeStart[1]) s.Size = 16;
    if (!s.SetBeforeStart[2]) s.Thickness = 6;
    if (!s.SetBeforeStart[3]) s.Type = 0;
    if (!s.SetBeforeStart[4]) s.CharSet = CharCodeState.DefaultCharSet;
    if (!s.SetBeforeStart[5]) s.EdgeSize = 1;
    if (!s.SetBeforeStart[6]) s.Italic = 0;
    // The marks hold for one start; the next one uses the defaults unless they are set again.
    memset(s.SetBeforeStart, 0, sizeof(s.SetBeforeStart));
    // Number of set bits in each byte value: 0xB1 has 4.
    for (int i = 0; i < 256; i++) FontBitCountTable[i] = static_cast<uint8_t>(__builtin_popcount(static_cast<unsigned>(i)));
    // Spreads 16 levels over 0 to 64, rounding down: 1 gives 4, 8 gives 34 and 15 gives 64.
    for (int i = 0; i < 16; i++) FontLevel16Table[i] = static_cast<uint8_t>(i * 64 / 15);
    // Must be set before ResetFontHandles, since font creation refuses to work without it.
    FontSystemInitialized = 1;
    DefaultFontHandle = -1;
    ResetFontHandles(0);
    return 0;
}

int RememberDefaultFont() {
    FontHandleData *f = RecordOfHandle(DefaultFontHandle);
    if (f == nullptr || FallbackFontInUse) return 0;
    DefaultFontSettingsRecord &s = DefaultFontSettings;
    CopyName(s.FaceName, f->FaceName);
    s.Size = f->BaseInfo.Size;
    s.Thickness = f->BaseInfo.Thickness;
    s.Type = f->RequestedType;
    s.CharSet = f->CharSetArgument;
    // A font without an edge holds 0 here, and the edge size set earlier is kept instead.
    s.EdgeSize = f->EdgeSize > 0 ? f->EdgeSize : s.EdgeSize;
    s.Italic = f->BaseInfo.Italic;
    // A restart of the font system takes these instead of the defaults.
    for (int &flag : s.SetBeforeStart) flag = 1;
    return 0;
}

int TerminateFontSystem() {
    if (!FontSystemInitialized) return 0;
    // The fonts go before the glyph graphs, because the fallback font's image characters refer to
    // those graphs.
    TerminateHandleType(HandleType_Font);
    DefaultFontHandle = -1;
    ReleaseFallbackGlyphs();
    FallbackFontInUse = 0;
    FontSystemInitialized = 0;
    return 0;
}

void ReleaseFallbackGlyphs() {
    // Graphs deleted already are not deleted again: their handles may name other graphs by now.
    if (FallbackBaseGraph >= 0) {
        for (int n = 0; n < 128; n++) {
            if (FallbackGlyphGraphs[n] >= 0 && !FallbackGraphLost[n]) FontTexture.DeleteGraph(FallbackGlyphGraphs[n]);
            FallbackGlyphGraphs[n] = -1;
        }
        if (!FallbackGraphLost[128]) FontTexture.DeleteGraph(FallbackBaseGraph);
    }
    FallbackBaseGraph = -1;
    FallbackGraphsMade = 0;
    memset(FallbackGraphLost, 0, sizeof(FallbackGraphLost));
}

int RebuildAllFonts() {
    if (!FontSystemInitialized) return 0;
    HandleTable &table = HandleTables[HandleType_Font];
    // The handles are collected first because a font that fails to rebuild is deleted, which would
    // change the list during the walk.
    int handles[FontHandleMax];
    int count = 0;
    for (HandleListNode *node = table.ListStart.Next; node != &table.ListEnd && count < FontHandleMax; node = node->Next)
        handles[count++] = node->Handle;
    for (int i = 0; i < count; i++) {
        FontHandleData *f = RecordOfHandle(handles[i]);
        if (f == nullptr || f->Head.AsyncCount != 0) continue;
        int result;
        if (f->FromFontData) {
            // Resetting the record frees its font data, so the file bytes are copied out first.
            // ReadFontData builds its own block from them, and this copy is freed right after.
            void *copy = MV_ALLOC(f->FontDataSize > 0 ? static_cast<size_t>(f->FontDataSize) : 1);
            if (copy == nullptr) {
                LogErrorFormat(FontErrorMemory, L"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました");
                // Nothing has been reset yet at this point, so this font is left as it was.
                continue;
            }
            memcpy(copy, f->FontData.FileCopy, static_cast<size_t>(f->FontDataSize));
            const int size = f->FontDataSize, edge = f->EdgeSize;
            ResetFontRecordForRebuild(f);
            result = ReadFontData(f, copy, size, edge);
            MV_FREE(copy);
        } else {
            wchar_t face[FontFaceNameUnits];
            CopyName(face, f->FaceName);
            // The requested type is used, not the one in effect, so a font lowered for an 8-bit
            // screen can get its levels back on another.
            const int size = f->BaseInfo.Size, thickness = f->BaseInfo.Thickness, type = f->RequestedType;
            const int charSet = f->CharSetArgument, edge = f->EdgeSize, italic = f->BaseInfo.Italic;
            ResetFontRecordForRebuild(f);
            FontCreateParams params = {};
            result = BuildFontFromFace(&params, f, face, size, thickness, type, charSet, edge, italic);
        }
        // The handle becomes invalid, and a lost flag still attached to it is raised.
        if (result != 0) DeleteHandle(handles[i]);
    }
    return 0;
}

// ---- Public operations ----------------------------------------------------------------------------

int CreateFontToHandle(const wchar_t *faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                       int italic, int handle) {
    FontCreateParams params = {};
    return CreateFontWithParams(&params, faceName, size, thickness, fontType, charSet, edgeSize, italic, handle);
}

int LoadFontDataFromMemory(const void *image, int imageSize, int edgeSize, int async) {
    FontCreateParams params = {};
    return CreateFontFromFontData(&params, image, imageSize, edgeSize, -1, async);
}

int LoadFontDataFile(const wchar_t *path, int edgeSize) {
    if (!FontSystemInitialized || path == nullptr) return -1;
    // Opened without read-ahead and with reads that wait, so the data is complete when
    // ReadFileData returns. With the archive-aware table the path may lead into an archive.
    const FileHandleValue file = FileOps.OpenFile(path, 0, 1, 0);
    if (file == 0) {
        LogErrorFormat(FontErrorOpen, L"フォントデータファイル %s のオープンに失敗しました", path);
        return -1;
    }
    FileOps.SeekFile(file, 0, 2);
    const int64_t size = FileOps.TellFile(file);
    FileOps.SeekFile(file, 0, 0);
    // An empty file, a failed size query and a size that does not fit an int all leave the image
    // null and end in the read error below.
    void *image = size > 0 && size < 0x7FFFFFFF ? MV_ALLOC(static_cast<size_t>(size)) : nullptr;
    // The whole file is read as one element, so a result of 1 means that every byte arrived.
    const bool read = image != nullptr && FileOps.ReadFileData(image, static_cast<size_t>(size), 1, file) == 1;
    FileOps.CloseFile(file);
    int handle = -1;
    if (read) {
        handle = LoadFontDataFromMemory(image, static_cast<int>(size), edgeSize, 0);
    } else {
        LogErrorFormat(FontErrorOpen, L"フォントデータファイル %s の読み込みに失敗しました", path);
    }
    // The load above was not queued, so nothing reads the image any more.
    MV_FREE(image);
    return handle;
}

int DeleteFontHandle(int font) {
    // Handles of other types are refused here. A font that is still loading is accepted.
    if (RecordOfHandle(font) == nullptr) return -1;
    return DeleteHandle(font);
}

int SetDefaultFontSettings(const wchar_t *faceName, int size, int thickness, int fontType, int charSet, int edgeSize,
                           int italic) {
    DefaultFontSettingsRecord &s = DefaultFontSettings;
    CopyName(s.FaceName, faceName);
    s.Size = size < 0 ? 16 : size;
    s.Thickness = thickness < 0 ? 6 : thickness;
    s.Type = fontType < 0 ? 0 : fontType;
    if (edgeSize < 0) edgeSize = 1;
    // An edge of 1 leaves the type alone, since it is also the default for fonts without an edge.
    if (edgeSize > 1) s.Type |= FontTypeEdgeBit;
    s.EdgeSize = edgeSize;
    s.Italic = italic;
    // The comparison in RefreshDefaultFont does not look at the character set, so a change is
    // passed on through this flag.
    if (charSet != s.CharSet) s.RecreatePending = 1;
    s.CharSet = charSet;
    if (FontSystemInitialized) return RefreshDefaultFont();
    for (int &flag : s.SetBeforeStart) flag = 1;
    return 0;
}

int RegisterFontImageChar(int font, const wchar_t *charText, int graph, int drawX, int drawY, int advance) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr || charText == nullptr || charText[0] == 0) return -1;
    uint32_t code = static_cast<uint16_t>(charText[0]);
    // A surrogate pair is joined into one code: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A high surrogate without its partner is stored as it is.
    if (code >= 0xD800 && code < 0xDC00 && charText[1] >= 0xDC00 && charText[1] < 0xE000)
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(charText[1]) - 0xDC00);
    int width = 0, height = 0;
    if (FontTexture.GraphSize(graph, &width, &height) != 0) return -1;
    FontCacheEntry *entry = FindImageChar(f, code);
    // A code registered before is overwritten in its entry, which works even when the table is
    // full.
    if (entry == nullptr) {
        if (f->ImageCharCount >= FontImageCharMax) return -1;
        entry = &f->ImageChars[f->ImageCharCount++];
    }
    memset(entry, 0, sizeof(*entry));
    entry->Code = code;
    entry->Used = 1;
    entry->IsImageChar = 1;
    entry->DrawX = static_cast<int16_t>(drawX);
    entry->DrawY = static_cast<int16_t>(drawY);
    entry->Advance = static_cast<int16_t>(advance);
    entry->Width = static_cast<uint16_t>(width);
    entry->Height = static_cast<uint16_t>(height);
    // For an image character this field holds the graph handle.
    entry->Slot = graph;
    return 0;
}

int GetFontCharCodeFormat(int font) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    // A font without a code format of its own reads strings in the library's narrow format.
    if (f->BaseInfo.CharSetCodeFormat != FontNoCodeFormat) return f->BaseInfo.CharSetCodeFormat;
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    return CharCodeState.NarrowCharCodeFormat;
}

int GetFontSizeValue(int font) {
    FontHandleData *f = FontRecordOf(font);
    return f != nullptr ? f->BaseInfo.Size : -1;
}

int GetFontLineHeight(int font) {
    FontHandleData *f = FontRecordOf(font);
    return f != nullptr ? f->BaseInfo.LineHeight : -1;
}

// From the metrics the glyph source gave: a face's line is its ascent and descent (the line height
// before the cache rounded it is one more). Font data without an ascent (the built-in fallback)
// says neither.
int GetFontAscent(int font) {
    FontHandleData *f = FontRecordOf(font);
    return f != nullptr ? f->SourceBaseInfo.Ascent : -1;
}

int GetFontDescent(int font) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr) return -1;
    const int descent = f->SourceBaseInfo.LineHeight - 1 - f->SourceBaseInfo.Ascent;
    // With a line height of 25 and an ascent of 20 the descent is 25 - 1 - 20 = 4. An ascent of 0
    // means the metrics are missing, and the result is 0.
    return f->SourceBaseInfo.Ascent == 0 || descent < 0 ? 0 : descent;
}

int GetFontFaceName(int font, wchar_t *buffer, int bufferChars) {
    FontHandleData *f = FontRecordOf(font);
    if (f == nullptr || buffer == nullptr || bufferChars <= 0) return -1;
    int n = 0;
    // A long name is cut to fit, and the result counts the characters written without the
    // terminator.
    for (; n < bufferChars - 1 && f->FaceName[n] != 0; n++) buffer[n] = f->FaceName[n];
    buffer[n] = 0;
    return n;
}

// ---- On-screen log font -----------------------------------------------------------------------

int CreateScreenLogFontHandle(int size, int *lostFlag) {
    FontCreateParams params = {};
    const int handle = CreateFontWithParams(&params, nullptr, size, -1, FontType_Edge, -1, 1, 0, -1);
    FontHandleData *f = RecordOfHandle(handle);
    if (f == nullptr) return -1;
    // Attached once the font exists, because creation leaves the flag pointer empty. The int must
    // outlive the font, whose deletion writes 1 to it.
    f->LostFlag = lostFlag;
    return handle;
}

int DeleteScreenLogFontHandle(int handle) { return DeleteFontHandle(handle); }

} // namespace Morva
