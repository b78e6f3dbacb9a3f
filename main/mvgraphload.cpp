// Loading images into graphs: from files (synchronously or on the loader threads), from memory
// and from base images; divided loads of sprite sheets; the transparent colour and its edge
// bleeding; and the restore source each graph keeps.
#include "mvgraph.h"
#include "mvasyncload.h"
#include "mvbaseimage.h"

namespace Morva {

namespace {

// Everything one load needs, so that it can be handed whole to a loader thread.
struct GraphLoadRequest {
    // Captured by FillRequest on the thread that asks for the load, so a load run later on a
    // loader thread reads files through the context of the request.
    ImageLoadContext Context;
    GraphSetupParams Params;
    // Also switches edge bleeding off, whatever BleedTransColorEdges says; see BleedOf.
    int NotUseTransColor;
    int BleedTransColorEdges;
    // ImageToGraph then takes the colour of the image's first pixel in place of Params.TransColor.
    int TransColorFromImage;
    int NotKeepRestoreSource;
    int Reload;                 // load into the existing graph Handle
    int Handle;
    const wchar_t *FileName;    // one source: a file, a memory image, or base images
    const void *MemImage;
    size_t MemImageSize;
    // Borrowed from the caller: a request that has Image set decodes nothing, and FreeDecoded
    // leaves these pixels alone.
    const BaseImage *Image;
    const BaseImage *AlphaImage;
    // DivTotal 0 means a single graph in Handle; above 0 the load makes that many cells, and
    // Handle plays no part.
    int DivTotal, DivAcross, DivDown, DivWidth, DivHeight;
    int *DivHandles;            // DivTotal cell handles (created before the load runs)
    // Mirrors the image left to right while it is decoded; divided loads then count their columns
    // from the right.
    int ReverseX;
};

void FillRequest(GraphLoadRequest *request) {
    // Zero is a meaningful start for the fields set later by the entry points: no source, no
    // reload, not divided, not mirrored.
    memset(request, 0, sizeof(*request));
    CaptureImageLoadContext(&request->Context);
    const GraphLoadSettingsRecord &settings = GraphLoadSettings;
    // The settings are copied, not referred to, so changing GraphLoadSettings after a load was
    // queued does not alter that load.
    request->Params = settings.Params;
    request->Params.UseManagedTexture = !settings.NotUseManagedTexture;
    request->NotUseTransColor = settings.NotUseTransColor;
    request->BleedTransColorEdges = settings.BleedTransColorEdges;
    request->TransColorFromImage = settings.TransColorFromImage;
    request->NotKeepRestoreSource = settings.NotKeepRestoreSource;
    request->Handle = -1;
}

// ---- Transparent colour ---------------------------------------------------------------------------

bool SameRgb(uint32_t pixel, uint32_t rgb) { return (pixel & 0xFFFFFF) == (rgb & 0xFFFFFF); }

} // namespace

// Every transparent pixel next to an opaque one takes that pixel's colour (still alpha 0), so that
// filtering at the edges does not pull in the transparent colour.
int BleedTransColorEdges(BaseImage *image, const BaseImage *alphaImage, uint32_t transColor) {
    // On success image is overwritten with a new ARGB8 image that the caller must release. The
    // pixels it had before are not freed, so a caller that owns them keeps its own copy of the
    // structure, as ImageToGraph and MakeSourceImage do. On failure image is left as it was.
    const int w = image->Width, h = image->Height;
    BaseImage bled = {};
    // One byte per pixel records which pixels were transparent at the start; the spreading below
    // changes colours, so they could not be compared again later.
    uint8_t *transparent = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(h)));
    if (transparent == nullptr || CreateARGB8BaseImage(w, h, &bled) != 0) {
        LogErrorFormat(GraphErrorMemory, L"透過色の縁を処理するメモリ領域の確保に失敗しました");
        if (transparent != nullptr) MV_FREE(transparent);
        return -1;
    }
    const PixelRect rect = {0, 0, w, h};
    const BaseImage *alpha = alphaImage != nullptr && alphaImage->Pixels != nullptr ? alphaImage : nullptr;
    // Brings whatever format the image has to ARGB8 and merges the alpha image into it, which is
    // why callers need no separate alpha image afterwards.
    ConvertPixels(bled.Pixels, static_cast<int32_t>(bled.Pitch), &bled.Format, image->Pixels,
                  static_cast<int32_t>(image->Pitch), &image->Format, alpha ? alpha->Pixels : nullptr,
                  alpha ? static_cast<int32_t>(alpha->Pitch) : 0, alpha ? &alpha->Format : nullptr, rect, 0, 0, 0, 0, 0,
                  0, 0);
    // Whether the converted alpha means anything. Without alpha in the image or beside it, the
    // loop below makes every pixel that is not transparent fully opaque.
    const bool imageAlpha = image->Format.AlphaBits > 0 || image->Format.ChannelCount == 4 || alpha != nullptr;
    uint32_t *pixels = static_cast<uint32_t *>(bled.Pixels);
    for (int i = 0; i < w * h; i++) {
        // With transColor 0xFF00FF, a pixel 0xFFFF00FF is marked and becomes 0x00FF00FF, while
        // 0xFF102030 is left unmarked and keeps its colour.
        transparent[i] = SameRgb(pixels[i], transColor) ? 1 : 0;
        if (transparent[i]) pixels[i] &= 0x00FFFFFF;
        else if (!imageAlpha) pixels[i] |= 0xFF000000;
    }
    // Neighbours are judged by what they were, so the colours spread one pixel only.
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Colours are handed out by the pixels that are not transparent. When several of them
            // touch one transparent pixel, the last one visited wins; in this scan order the one
            // below beats the right, the left and the one above.
            if (transparent[y * w + x]) continue;
            // The alpha byte is cleared before the colour is passed on: a red 0xFFFF0000 gives its
            // neighbour 0x00FF0000, which stays invisible but filters towards red.
            const uint32_t colour = pixels[y * w + x] & 0x00FFFFFF;
            const int nx[4] = {x - 1, x, x + 1, x}, ny[4] = {y, y - 1, y, y + 1};
            for (int k = 0; k < 4; k++) {
                // The borders have fewer than four neighbours; without this test the writes would
                // leave the buffer or wrap into the next row.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                if (transparent[ny[k] * w + nx[k]]) pixels[ny[k] * w + nx[k]] = colour;
            }
        }
    }
    MV_FREE(transparent);
    *image = bled;
    return 0;
}

namespace {

// ---- Restore sources --------------------------------------------------------------------------------

GraphRestoreSource *NewRestoreSource(size_t extra) {
    // The structure and extra bytes behind it are one zeroed block, so one MV_FREE releases both
    // and fields not filled in by the caller read as null or 0. The caller gets the first
    // reference.
    GraphRestoreSource *source = static_cast<GraphRestoreSource *>(MV_CALLOC(sizeof(GraphRestoreSource) + extra));
    if (source != nullptr) source->RefCount = 1;
    return source;
}

GraphRestoreSource *FileRestoreSource(const wchar_t *fullPath, int reverseX, int useTransColor) {
    size_t chars = 0;
    while (fullPath[chars] != 0) chars++;
    // The name is stored behind the structure with its terminator: a path of 10 characters needs
    // 11 wchar_t.
    GraphRestoreSource *source = NewRestoreSource((chars + 1) * sizeof(wchar_t));
    if (source == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました");
        return nullptr;
    }
    source->FileName = reinterpret_cast<wchar_t *>(source + 1);
    memcpy(source->FileName, fullPath, (chars + 1) * sizeof(wchar_t));
    source->ReverseX = reverseX;
    source->UseTransColor = useTransColor;
    return source;
}

GraphRestoreSource *MemoryRestoreSource(const void *data, size_t size, int reverseX, int useTransColor) {
    GraphRestoreSource *source = NewRestoreSource(size);
    if (source == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"転送する画像データを保存するメモリ領域の確保に失敗しました");
        return nullptr;
    }
    // The copy sits directly behind the structure and goes with it, so ReleaseRestoreSource has no
    // separate free for it. The restore can thus decode the data long after the caller's memory is
    // gone.
    source->MemImage = source + 1;
    source->MemImageSize = static_cast<int>(size);
    memcpy(source->MemImage, data, size);
    source->ReverseX = reverseX;
    source->UseTransColor = useTransColor;
    return source;
}

BaseImage *CopyBaseImage(const BaseImage *image) {
    // The byte count comes from the image's own layout and the copy keeps the same pitch and
    // format, so the pixels can be copied as one run. An image without data gives null, which the
    // caller treats as a failure.
    const int64_t bytes = GetBaseImageDataSize(image);
    if (bytes <= 0) return nullptr;
    BaseImage *copy = static_cast<BaseImage *>(MV_ALLOC(sizeof(BaseImage)));
    if (copy == nullptr) return nullptr;
    *copy = *image;
    copy->Pixels = MV_ALLOC(static_cast<size_t>(bytes));
    if (copy->Pixels == nullptr) {
        // Pixels still holds null here, so the structure alone is freed.
        MV_FREE(copy);
        return nullptr;
    }
    memcpy(copy->Pixels, image->Pixels, static_cast<size_t>(bytes));
    return copy;
}

void FreeBaseImageCopy(BaseImage *image) {
    // Null is accepted because a restore source may have no alpha image, or no images at all when
    // it stands for a file or memory.
    if (image == nullptr) return;
    ReleaseBaseImage(image);
    MV_FREE(image);
}

GraphRestoreSource *ImageRestoreSource(const BaseImage *image, const BaseImage *alphaImage, int useTransColor) {
    GraphRestoreSource *source = NewRestoreSource(0);
    if (source != nullptr) {
        source->Image = CopyBaseImage(image);
        if (alphaImage != nullptr && alphaImage->Pixels != nullptr) source->AlphaImage = CopyBaseImage(alphaImage);
        source->UseTransColor = useTransColor;
    }
    // One check covers the three ways to fail: no structure, no image copy, or an alpha image that
    // was given but not copied. ReleaseRestoreSource accepts null and a half-filled source, so the
    // same clean-up serves them all.
    if (source == nullptr || source->Image == nullptr ||
        (alphaImage != nullptr && alphaImage->Pixels != nullptr && source->AlphaImage == nullptr)) {
        LogErrorFormat(GraphErrorMemory, L"転送する基本イメージを保存するメモリ領域の確保に失敗しました");
        ReleaseRestoreSource(source);
        return nullptr;
    }
    return source;
}

// What the load does to the transparent colour's edges of image, as a restore source keeps it:
// BleedFlag with the colour when they are bled, else 0.
uint32_t BleedOf(const GraphLoadRequest &request, int reload, const BaseImage *image) {
    // Both ImageToGraph and RestoreSourceOf ask here, so a restore repeats exactly the bleeding
    // that the load did. A reload does not bleed, and neither does its restore.
    if (reload || request.NotUseTransColor || !request.BleedTransColorEdges || image->Format.Kind != 0) return 0;
    // The flag keeps a bled black apart from no bleeding: with TransColor 0 the result is
    // BleedFlag itself and not 0. MakeSourceImage masks it off again with 0xFFFFFF.
    return BleedFlag | (static_cast<uint32_t>(request.Params.TransColor) & 0xFFFFFF);
}

// The restore source of a load of image; null (logged) when it cannot be stored.
GraphRestoreSource *RestoreSourceOf(const GraphLoadRequest &request, int reload, const wchar_t *fullPath,
                                    const BaseImage *image) {
    const int useTrans = !request.NotUseTransColor;
    GraphRestoreSource *source;
    // A file is remembered by name and read again at restore time, so it has to stay in place;
    // memory and base images are copied. The full path is stored rather than the name as given,
    // which may be relative.
    if (request.FileName != nullptr) source = FileRestoreSource(fullPath, request.ReverseX, useTrans);
    else if (request.MemImage != nullptr)
        source = MemoryRestoreSource(request.MemImage, request.MemImageSize, request.ReverseX, useTrans);
    else source = ImageRestoreSource(request.Image, request.AlphaImage, useTrans);
    if (source != nullptr) source->BleedTransColor = BleedOf(request, reload, image);
    return source;
}

// ---- Making graphs ------------------------------------------------------------------------------------

// Reads the source of a request into image and alphaImage (which may stay empty).
int DecodeRequest(const GraphLoadRequest &request, const wchar_t *fullPath, BaseImage *image, BaseImage *alphaImage) {
    // Null Pixels is how the later steps recognise that there is no alpha image, so both
    // structures are cleared before anything can fill them.
    memset(image, 0, sizeof(*image));
    memset(alphaImage, 0, sizeof(*alphaImage));
    // Only the structures are copied; the pixels remain the caller's.
    if (request.Image != nullptr) {
        *image = *request.Image;
        if (request.AlphaImage != nullptr) *alphaImage = *request.AlphaImage;
        return 0;
    }
    if (request.FileName != nullptr) {
        // Opened and closed again just to tell a file that cannot be opened from one that cannot
        // be decoded: the first is logged here as an open error with the full path.
        const FileHandleValue probe = request.Context.FileSystem.OpenFile(request.FileName, 0, 1, 0);
        if (probe == 0) {
            LogErrorFormat(GraphErrorOpen, L"画像ファイル %s のオープンに失敗しました", fullPath);
            return -1;
        }
        request.Context.FileSystem.CloseFile(probe);
    }
    const int result = LoadBaseImageWithAlpha(&request.Context, request.FileName, request.MemImage, request.MemImageSize,
                                              request.FileName == nullptr, nullptr, 0, 0, image, alphaImage,
                                              request.ReverseX);
    return result < 0 ? -1 : 0;
}

void FreeDecoded(const GraphLoadRequest &request, BaseImage *image, BaseImage *alphaImage) {
    // The counterpart of DecodeRequest, which borrowed the pixels in this case and allocated
    // nothing.
    if (request.Image != nullptr) return;   // the caller's images
    ReleaseBaseImage(image);
    ReleaseBaseImage(alphaImage);
}

// Makes (or, with reload, refills) a graph from an image.
int ImageToGraph(const GraphLoadRequest &request, int reload, int handle, const BaseImage *sourceImage,
                 const BaseImage *sourceAlpha, int async) {
    // A local copy, because the transparent colour may be replaced below for this image alone.
    GraphSetupParams params = request.Params;
    BaseImage image = *sourceImage;
    const BaseImage *alpha = sourceAlpha != nullptr && sourceAlpha->Pixels != nullptr ? sourceAlpha : nullptr;
    BaseImage bled = {};
    // Before the call bled is a second view of the source pixels; after it, it owns a new buffer.
    // The source image itself is not modified, so the caller can still release it or copy it as a
    // restore source.
    if (BleedOf(request, reload, &image) != 0) {
        bled = image;
        if (BleedTransColorEdges(&bled, alpha, static_cast<uint32_t>(params.TransColor)) != 0) return -1;
        image = bled;
        // The alpha is now inside the bled image; passing it on would apply it a second time.
        alpha = nullptr;
    }
    UpdateSpareMask(&image.Format);
    if (request.TransColorFromImage) params.TransColor = static_cast<int>(GetBaseImageFirstPixel(&image) & 0xFFFFFF);

    int result = 0;
    if (reload) {
        // A refill keeps the existing textures, so the new image must match the graph's size
        // exactly: a 64 x 64 graph refuses a 64 x 65 image. The test comes before the transfer, so
        // on a mismatch the old picture stays.
        GraphRecord *graph = ReadyGraph(handle);
        if (graph == nullptr || graph->Width != image.Width || graph->Height != image.Height ||
            (alpha != nullptr && (alpha->Width != image.Width || alpha->Height != image.Height)))
            result = -1;
    } else {
        result = SetupGraphOrig(params, handle, &image, alpha, async);
    }
    // Shared by both paths: a new graph has just been given its orig, a reloaded one keeps the
    // orig it had.
    if (result == 0) result = TransferImageToGraph(&image, alpha, 0, 0, handle, !request.NotUseTransColor, async);
    GraphRecord *graph = result == 0 ? GraphRecordOf(handle) : nullptr;
    if (graph != nullptr) {
        // The whole image is the graph: a restore puts it back from (0, 0).
        graph->ImageOriginX = graph->ImageOriginY = 0;
        // This matters when a cell of a sheet is reloaded from a file of its own: an origin of,
        // say, (64, 32) kept from the sheet would make the restore read the wrong part of the new
        // image.
        graph->ImageOriginXF = graph->ImageOriginYF = 0.0f;
    }
    // Null when nothing was bled, as then image merely refers to the caller's pixels.
    if (bled.Pixels != nullptr) ReleaseBaseImage(&bled);
    return result;
}

// Inside these functions async means that the code is running on a loader thread, not that the
// caller would like it to. IsAsync(1) therefore simply asks about the current thread.
int IsAsync(int async) { return async && IsAsyncLoadThread(); }

// A graph sharing the orig of source at (x, y) of it; into target when that is a handle.
int DeriveInto(int target, float x, float y, float width, float height, int sourceHandle, int useFloats) {
    // Nothing is copied: the new graph is another window onto the same textures, held by a
    // reference. So drawing into or refilling one graph shows in all that cover the same area.
    GraphRecord *source = GraphRecordOf(sourceHandle);
    if (source == nullptr || source->Orig == nullptr) return -1;
    const float sw = useFloats ? source->WidthF : static_cast<float>(source->Width);
    const float sh = useFloats ? source->HeightF : static_cast<float>(source->Height);
    // The start must lie inside the source, but the size may run over and is cut: from a source
    // 100 wide, x 90 and width 32 give a graph 10 wide, while x 100 is refused.
    if (x < 0 || y < 0 || x >= sw || y >= sh || width <= 0 || height <= 0) return -1;
    if (x + width > sw) width = sw - x;
    if (y + height > sh) height = sh - y;
    // A target handle is one made beforehand for a queued load; a negative target makes a new one
    // here.
    const int handle = target >= 0 ? target : CreateHandle(HandleType_Graph, 0, -1);
    if (handle < 0) return -1;
    GraphRecord *graph = GraphRecordOf(handle);
    // Looked up again, so that no record pointer is carried across CreateHandle.
    source = GraphRecordOf(sourceHandle);
    graph->Orig = source->Orig;
    // Counted before anything below can fail: deleting the new handle then runs GraphTerm, which
    // gives this reference and the one on the restore source back.
    graph->Orig->RefCount++;
    graph->RestoreSource = source->RestoreSource;
    if (graph->RestoreSource != nullptr) graph->RestoreSource->RefCount++;
    // Two positions are kept. ImageOrigin is the place in the image that a restore reads from,
    // Orig the place in the shared textures. Both add up through nested regions: (16, 0) of a
    // graph that lies at (32, 0) gives (48, 0).
    graph->ImageOriginX = source->ImageOriginX + static_cast<int>(x);
    graph->ImageOriginY = source->ImageOriginY + static_cast<int>(y);
    graph->ImageOriginXF = source->ImageOriginXF + x;
    graph->ImageOriginYF = source->ImageOriginYF + y;
    graph->OrigXF = (useFloats ? source->OrigXF : static_cast<float>(source->OrigX)) + x;
    graph->OrigYF = (useFloats ? source->OrigYF : static_cast<float>(source->OrigY)) + y;
    graph->OrigX = static_cast<int>(graph->OrigXF);
    graph->OrigY = static_cast<int>(graph->OrigYF);
    graph->WidthF = width;
    graph->HeightF = height;
    graph->Width = static_cast<int>(width);
    graph->Height = static_cast<int>(height);
    // A fractional region narrower than a pixel truncates to 0, so a width of 0.5 is kept as 0.5
    // in WidthF but counts as 1 in Width.
    if (graph->Width <= 0) graph->Width = 1;
    if (graph->Height <= 0) graph->Height = 1;
    if (BuildTextureDrawInfo(handle, useFloats) != 0) {
        // A target handle belongs to the caller, who deletes it on failure.
        if (target < 0) DeleteHandle(handle);
        return -1;
    }
    return handle;
}

// Deletes a graph from a loader thread: on the main thread, which owns the device its textures
// (and the draws that may still use them) belong to.
void DeleteOnMainThread(int handle) {
    auto remove = [handle]() { return DeleteHandle(handle); };
    // When the main thread cannot take the call, the graph is deleted here rather than left
    // behind.
    if (RunOnMainThread(1, remove) < 0) DeleteHandle(handle);
}

void DeleteCells(const GraphLoadRequest &request) {
    for (int i = 0; i < request.DivTotal; i++) {
        if (request.DivHandles[i] >= 0) DeleteHandle(request.DivHandles[i]);
        // Leaves no deleted handle behind in the caller's list.
        request.DivHandles[i] = -1;
    }
}

// The common core of divided loads: a hidden parent graph of the whole image, then one derived
// graph per cell, row by row.
int CreateDivGraphFromGraphImage(GraphLoadRequest &request, const BaseImage *image, const BaseImage *alpha,
                                 const wchar_t *fullPath, int async, int preCreated) {
    // The parent is never handed out. It exists so that the image is uploaded once and DeriveInto
    // has something to cut the cells from.
    const int parent = CreateHandle(HandleType_Graph, 0, -1);
    if (parent < 0) return -1;
    int result = ImageToGraph(request, 0, parent, image, alpha, async);
    int made = 0;
    for (int i = 0; i < request.DivDown && result == 0 && made < request.DivTotal; i++) {
        for (int j = 0; j < request.DivAcross && made < request.DivTotal; j++) {
            // In a mirrored sheet the cell drawn first stands last: with 4 across, handle 0 takes
            // column 3 and handle 3 takes column 0. The handles thus keep the numbering of the
            // unmirrored sheet.
            const int column = request.ReverseX ? request.DivAcross - 1 - j : j;
            const int x = column * request.DivWidth, y = i * request.DivHeight;
            // Each cell must fit completely, though DeriveInto would accept and cut it. With cells
            // 32 wide, an image 100 wide fails at column 3, since 96 + 32 is 128. The break leaves
            // the row, and the non-zero result ends the outer loop.
            if (image->Width < x + request.DivWidth || image->Height < (i + 1) * request.DivHeight) {
                LogErrorFormat(GraphErrorDivide, L"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in CreateDivGraphFromGraphImage");
                result = -1;
                break;
            }
            const int cell = DeriveInto(preCreated ? request.DivHandles[made] : -1, static_cast<float>(x),
                                        static_cast<float>(y), static_cast<float>(request.DivWidth),
                                        static_cast<float>(request.DivHeight), parent, 0);
            if (cell < 0) {
                LogErrorFormat(GraphErrorDivide, L"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage");
                result = -1;
                break;
            }
            request.DivHandles[made++] = cell;
        }
    }
    if (result == 0 && !request.NotKeepRestoreSource) {
        // One source serves all cells; each finds its own part through its ImageOrigin. The first
        // cell takes over the reference the source was created with and the others add one, so 8
        // cells end with a count of 8.
        GraphRestoreSource *source = RestoreSourceOf(request, 0, fullPath, image);
        if (source == nullptr) result = -1;
        for (int i = 0; i < made && source != nullptr; i++) {
            GraphRecord *cell = GraphRecordOf(request.DivHandles[i]);
            if (cell == nullptr) continue;
            if (i > 0) source->RefCount++;
            cell->RestoreSource = source;
        }
    }
    // Safe for the cells, which hold their own references on the orig; if none was made, the
    // textures go with the parent.
    if (async) DeleteOnMainThread(parent);
    else DeleteHandle(parent);
    if (result != 0 && !preCreated) {
        // Entries from made onwards hold no cell of this load. They are set to -1 and DivTotal is
        // cut to made, so that DeleteCells handles just the cells created above.
        for (int i = made; i < request.DivTotal; i++) request.DivHandles[i] = -1;
        request.DivTotal = made;
        DeleteCells(request);
    }
    return result;
}

// Steps of a load after the handles exist: decode, make the graph(s), keep the restore source.
int RunGraphLoad(GraphLoadRequest &request, int async) {
    wchar_t fullPath[FilePathChars];
    fullPath[0] = 0;
    // If the full path cannot be made, the name as given is used, for the log and for the restore
    // source.
    if (request.FileName != nullptr && ConvertFullPath(request.FileName, fullPath, sizeof(fullPath)) != 0)
        CopyStringBounded(fullPath, sizeof(fullPath), request.FileName, 1200);
    BaseImage image, alpha;
    if (DecodeRequest(request, fullPath, &image, &alpha) != 0) {
        if (request.DivTotal > 0 && request.FileName != nullptr) LogFormat(L"画像ファイル %s のロードに失敗しました", fullPath);
        return -1;
    }
    int result;
    if (request.DivTotal > 0) {
        result = CreateDivGraphFromGraphImage(request, &image, &alpha, fullPath, async, async);
        if (result != 0 && request.FileName != nullptr) LogFormat(L"画像ファイル %s の分割読み込みに失敗しました", fullPath);
    } else {
        result = ImageToGraph(request, request.Reload, request.Handle, &image, &alpha, async);
        GraphRecord *graph = result == 0 ? GraphRecordOf(request.Handle) : nullptr;
        if (graph != nullptr && request.Reload) {
            // A reloaded graph is restored from its new file: the one before is no longer its source.
            ReleaseRestoreSource(graph->RestoreSource);
            graph->RestoreSource = nullptr;
        }
        if (result == 0 && !request.NotKeepRestoreSource) {
            // Must run before FreeDecoded, since it still looks at the decoded image's format. A
            // source that cannot be stored fails the whole load, even though the pixels are
            // already in place.
            GraphRestoreSource *source = RestoreSourceOf(request, request.Reload, fullPath, &image);
            graph = GraphRecordOf(request.Handle);
            if (source == nullptr || graph == nullptr) {
                ReleaseRestoreSource(source);
                result = -1;
            } else {
                graph->RestoreSource = source;
            }
        }
    }
    FreeDecoded(request, &image, &alpha);
    return result;
}

// ---- Asynchronous loads ------------------------------------------------------------------------------------

// A failed load's graph goes on the main thread, which owns the device its textures belong to.
void DeleteLoadedHandle(int handle) {
    // The loading state the handle was created with is ended first, as in the other failure paths
    // of queued loads.
    SubHandleAsyncLoad(handle);
    DeleteOnMainThread(handle);
}

void GraphLoadRoutine(AsyncLoadRequest *asyncRequest) {
    GraphLoadRequest request;
    const uint8_t *bytes;
    int size;
    // The blocks come in the order QueueGraphLoad wrote them: the request, the file name and, for
    // a divided load, the cell handles. Each call returns the position of the next block.
    const uint8_t *at = UnpackRequestBlock(asyncRequest->Data, &bytes, &size);
    memcpy(&request, bytes, sizeof(request));
    at = UnpackRequestBlock(at, &bytes, &size);
    wchar_t name[FilePathChars];
    memcpy(name, bytes, static_cast<size_t>(size) < sizeof(name) ? static_cast<size_t>(size) : sizeof(name));
    name[FilePathChars - 1] = 0;
    // The pointers in the packed request were cleared, as they referred to the caller's memory;
    // they are set anew to copies owned by this routine.
    request.FileName = name;
    int single = request.Handle;
    int *handles = &single;
    const int count = request.DivTotal > 0 ? request.DivTotal : 1;
    if (request.DivTotal > 0) {
        UnpackRequestBlock(at, &bytes, &size);
        handles = static_cast<int *>(MV_ALLOC(static_cast<size_t>(count) * sizeof(int)));
        if (handles == nullptr) {
            // Even without memory for the list, the handles must not stay in the loading state for
            // ever, so they are read one by one from the packed bytes and deleted.
            for (int i = 0; i < count; i++) {
                int handle;
                memcpy(&handle, bytes + i * sizeof(int), sizeof(int));
                DeleteLoadedHandle(handle);
            }
            return;
        }
        memcpy(handles, bytes, static_cast<size_t>(count) * sizeof(int));
    }
    request.DivHandles = handles;
    const int result = RunGraphLoad(request, 1);
    for (int i = 0; i < count; i++) {
        // The loading state ends only now, after the pixels and the restore source are in place.
        // On failure all handles go, including cells already derived; the list is still complete,
        // because a load with pre-created cells does not clear it.
        if (result == 0) SubHandleAsyncLoad(handles[i]);
        else DeleteLoadedHandle(handles[i]);
    }
    if (handles != &single) MV_FREE(handles);
}

// Queues a file load for handles that exist already (in the loading state); -1 when it cannot.
int QueueGraphLoad(const GraphLoadRequest &request, const int *handles, int count) {
    GraphLoadRequest packed = request;
    // Addresses in the caller's memory would be stale by the time the load runs, so the name and
    // the handles travel as blocks of their own.
    packed.FileName = nullptr;
    packed.DivHandles = nullptr;
    const int handleBytes = request.DivTotal > 0 ? count * static_cast<int>(sizeof(int)) : 0;
    // Packing into null only measures; the same calls with a real address write the data further
    // down.
    const int nameSize = PackRequestString(nullptr, request.FileName);
    // 60000 bytes are 15000 handles of four bytes, the same limit at which GraphLoadFileDivided
    // stops queueing and loads at once.
    if (nameSize < 0 || handleBytes > 60000) return -1;
    const int dataSize = PackRequestData(nullptr, &packed, sizeof(packed)) + nameSize +
                         (handleBytes > 0 ? PackRequestData(nullptr, handles, handleBytes) : 0);
    AsyncLoadRequest *asyncRequest = AllocAsyncLoadRequest(dataSize);
    if (asyncRequest == nullptr) return -1;
    uint8_t *at = asyncRequest->Data;
    at += PackRequestData(at, &packed, sizeof(packed));
    at += PackRequestString(at, request.FileName);
    if (handleBytes > 0) PackRequestData(at, handles, handleBytes);
    asyncRequest->Routine = GraphLoadRoutine;
    // A single graph names its request, so that deleting it before the load starts cancels the
    // load; cells share one request and wait for it instead.
    const int queued = count == 1 ? QueueHandleAsyncLoad(handles[0], asyncRequest) : AddAsyncLoadRequest(asyncRequest);
    if (queued != 0) {
        // The request was not taken over and is freed here; the handles remain the caller's to
        // delete.
        MV_FREE(asyncRequest);
        return -1;
    }
    return 0;
}

int GraphicsReady() { return GraphicsState.Initialized && HandleTables[HandleType_Graph].Registered; }

int LoadSingle(GraphLoadRequest &request, int allowAsync) {
    // A load started on a loader thread is not queued again but runs there directly.
    const int async = allowAsync && GraphLoadSettings.UseAsyncLoad && !IsAsyncLoadThread() && AsyncLoad.Initialized;
    // Created before queueing, because the handle is packed with the request. In the asynchronous
    // case it is returned while still loading, and a later failure shows only in the handle being
    // deleted.
    request.Handle = CreateHandle(HandleType_Graph, async, -1);
    if (request.Handle < 0) return -1;
    if (async) {
        if (QueueGraphLoad(request, &request.Handle, 1) != 0) {
            SubHandleAsyncLoad(request.Handle);
            DeleteHandle(request.Handle);
            return -1;
        }
        return request.Handle;
    }
    if (RunGraphLoad(request, IsAsync(1)) != 0) {
        DeleteHandle(request.Handle);
        return -1;
    }
    return request.Handle;
}

} // namespace

void ReleaseRestoreSource(GraphRestoreSource *source) {
    // Cells of one sheet share a source, so only the last graph to let go frees it. A file name or
    // memory image lies in the same block as the structure and needs no call of its own.
    if (source == nullptr || --source->RefCount > 0) return;
    FreeBaseImageCopy(source->Image);
    FreeBaseImageCopy(source->AlphaImage);
    MV_FREE(source);
}

int GraphLoadFile(const wchar_t *path) {
    if (!GraphicsReady() || path == nullptr) return -1;
    GraphLoadRequest request;
    FillRequest(&request);
    request.FileName = path;
    return LoadSingle(request, 1);
}

int GraphLoadMemory(const void *data, size_t size) {
    // The restore source keeps the size in an int, which sets the upper limit.
    if (!GraphicsReady() || data == nullptr || size == 0 || size > 0x7FFFFFFF) return -1;
    GraphLoadRequest request;
    FillRequest(&request);
    request.MemImage = data;
    request.MemImageSize = size;
    // The caller's memory may go as soon as the call returns: memory loads run at once.
    return LoadSingle(request, 0);
}

int GraphFromBaseImage(const BaseImage *image) {
    if (!GraphicsReady() || image == nullptr || image->Pixels == nullptr || image->Width <= 0 || image->Height <= 0)
        return -1;
    GraphLoadRequest request;
    FillRequest(&request);
    // Runs at once, so the image is needed only during the call; the restore source makes its own
    // copy.
    request.Image = image;
    return LoadSingle(request, 0);
}

int GraphReloadFile(const wchar_t *path, int handle) {
    if (!GraphicsReady() || path == nullptr || ReadyGraph(handle) == nullptr) return -1;
    GraphLoadRequest request;
    FillRequest(&request);
    request.FileName = path;
    request.Reload = 1;
    request.Handle = handle;
    // Runs on the calling thread even when asynchronous loading is on. If it fails, the handle is
    // not deleted, unlike that of a new load.
    return RunGraphLoad(request, IsAsync(1));
}

int GraphLoadFileDivided(const wchar_t *path, int total, int across, int down, int cellWidth, int cellHeight,
                         int *handles) {
    if (handles == nullptr || total <= 0) return -1;
    // Done before the remaining checks, so that a caller who ignores the result finds -1 and not
    // leftover values.
    for (int i = 0; i < total; i++) handles[i] = -1;
    if (!GraphicsReady() || path == nullptr || across <= 0 || down <= 0 || cellWidth <= 0 || cellHeight <= 0 ||
        total > across * down)
        return -1;
    GraphLoadRequest request;
    FillRequest(&request);
    request.FileName = path;
    request.DivTotal = total;
    request.DivAcross = across;
    request.DivDown = down;
    request.DivWidth = cellWidth;
    request.DivHeight = cellHeight;
    request.DivHandles = handles;
    // Sheets of more than 15000 cells are loaded at once, as their handle list would not fit into
    // a queued request.
    const int async = GraphLoadSettings.UseAsyncLoad && !IsAsyncLoadThread() && AsyncLoad.Initialized && total <= 15000;
    if (!async) {
        if (RunGraphLoad(request, IsAsync(1)) != 0) {
            for (int i = 0; i < total; i++) handles[i] = -1;
            return -1;
        }
        return 0;
    }
    for (int i = 0; i < total; i++) {
        handles[i] = CreateHandle(HandleType_Graph, 1, -1);
        if (handles[i] < 0) break;
    }
    // The loop above stops at its first failure and later entries are still -1, so looking at the
    // last one tells whether all were created.
    if (handles[total - 1] < 0 || QueueGraphLoad(request, handles, total) != 0) {
        for (int i = 0; i < total; i++) {
            if (handles[i] < 0) continue;
            SubHandleAsyncLoad(handles[i]);
            DeleteHandle(handles[i]);
            handles[i] = -1;
        }
        return -1;
    }
    return 0;
}

int DeriveGraph(float x, float y, float width, float height, int source, int useFloats) {
    // DeriveInto itself only asks for an orig, which suits the parent of a divided load; handles
    // from outside have to be ready as well.
    if (ReadyGraph(source) == nullptr) return -1;
    return DeriveInto(-1, x, y, width, height, source, useFloats);
}

int GraphDeriveRegion(int x, int y, int width, int height, int source) {
    return DeriveGraph(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                       static_cast<float>(height), source, IntegerPositions);
}

int GraphDeriveRegionF(float x, float y, float width, float height, int source) {
    return DeriveGraph(x, y, width, height, source, FloatPositions);
}

namespace {

int CreateBlankGraph(int width, int height, int alpha, int renderTarget) {
    if (!GraphicsReady() || width <= 0 || height <= 0) return -1;
    if (width > ImageMaxSide || height > ImageMaxSide) {
        LogErrorFormat(GraphErrorSize, L"グラフィックのサイズ %d x %d が大きすぎます", width, height);
        return -1;
    }
    // Changed on a copy, so the settings for later loads stay as they are.
    GraphSetupParams params = GraphLoadSettings.Params;
    if (renderTarget) {
        params.DrawValid = 1;
        params.DrawValidAlpha = alpha ? 1 : 0;
        params.ColorBitDepth = 32;
    }
    // An image without pixels: it tells SetupGraphOrig the size and format, and nothing is
    // transferred. The graph also gets no restore source, so RestoreAllGraphs passes over it and
    // its content has to be drawn again.
    BaseImage image = {};
    if (alpha) SetupARGB8Format(&image.Format);
    else SetupXRGB8Format(&image.Format);
    image.Width = width;
    image.Height = height;
    // Four bytes per pixel in either format, so a width of 640 gives a pitch of 2560.
    image.Pitch = static_cast<uint32_t>(width) * 4;
    params.AlphaTest = 0;
    const int handle = CreateHandle(HandleType_Graph, 0, -1);
    if (handle < 0) return -1;
    if (SetupGraphOrig(params, handle, &image, nullptr, IsAsync(1)) != 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

} // namespace

int GraphCreateEmpty(int width, int height, int alpha) { return CreateBlankGraph(width, height, alpha, 0); }

int GraphCreateRenderTarget(int width, int height, int alpha) { return CreateBlankGraph(width, height, alpha, 1); }

int TransferImageToGraph(const BaseImage *image, const BaseImage *alphaImage, int sourceX, int sourceY, int graph,
                         int useTransColor) {
    if (ReadyGraph(graph) == nullptr || image == nullptr) return -1;
    // The overload with the extra argument does the work; this one adds the check of the handle
    // and whether the current thread is a loader thread.
    return TransferImageToGraph(image, alphaImage, sourceX, sourceY, graph, useTransColor, IsAsync(1));
}

} // namespace Morva
