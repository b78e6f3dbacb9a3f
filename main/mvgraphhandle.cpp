// The handle types of graphics, the deletion of graphs, size queries, and the rebuilding of
// every graph's pixels after the device lost them.
#include "mvgraph.h"
#include "mvbaseimage.h"
#include "mvscreen.h"

namespace Morva {

namespace {

// Shadow maps are render targets of their own; this build makes none, but their size is queried
// like a graph's.
struct ShadowMapRecord {
    // Must stay the first member, since a HandleRecord pointer is cast straight to this type in
    // GraphQuerySize.
    HandleRecord Head;
    int Width, Height;
};

// Device objects of user shaders and buffers; this build creates none, so deleting them has
// nothing of the device to release.
struct DeviceObjectRecord {
    HandleRecord Head;
    void *Object;
};

// Gives up this graph's share of the orig and the restore source. Both are counted, so graphs
// derived from the same image keep them alive.
int GraphTerm(HandleRecord *record) {
    GraphRecord *graph = reinterpret_cast<GraphRecord *>(record);
    ScreenTargetDeleted(record->Handle);
    if (graph->Orig != nullptr) {
        // A count of 1 means this is the last user. The drawing code has to drop the orig while
        // the pointer is still valid, so this comes before the release.
        if (graph->Orig->RefCount == 1) DrawForgetOrig(graph->Orig);
        ReleaseGraphOrig(graph->Orig);
        graph->Orig = nullptr;
    }
    ReleaseRestoreSource(graph->RestoreSource);
    graph->RestoreSource = nullptr;
    // The flag is the caller's own variable, so it must outlive the graph or be unset with a null
    // pointer beforehand.
    if (graph->LostFlag != nullptr) *graph->LostFlag = 1;
    return 0;
}

// One row holds the arguments of RegisterHandleType for a type; Type is also the index into
// HandleTables.
struct TypeEntry {
    int Type;
    int RecordSize;
    int Limit;
    HandleTermRoutine Term;
    const wchar_t *Name;
};

// The order matters: EndGraphHandleTypes walks the rows backwards, so the first row is ended last.
const TypeEntry GraphicsTypes[] = {
    {HandleType_Graph, static_cast<int>(sizeof(GraphRecord)), 32768, GraphTerm, L"Graph"},
    {HandleType_Shader, static_cast<int>(sizeof(DeviceObjectRecord)), 4096, nullptr, L"Shader"},
    {HandleType_ShaderConstantBuffer, static_cast<int>(sizeof(DeviceObjectRecord)), 8192, nullptr, L"ShaderConstantBuffer"},
    {HandleType_VertexBuffer, static_cast<int>(sizeof(DeviceObjectRecord)), 16384, nullptr, L"VertexBuffer"},
    {HandleType_IndexBuffer, static_cast<int>(sizeof(DeviceObjectRecord)), 16384, nullptr, L"IndexBuffer"},
    {HandleType_ShadowMap, static_cast<int>(sizeof(ShadowMapRecord)), 8192, nullptr, L"ShadowMap"},
};

// Case-blind for ASCII letters, as the file names of restore sources are compared.
bool SameFileName(const wchar_t *a, const wchar_t *b) {
    // Strings of different length part at the terminator of the shorter one. "A.PNG" equals
    // "a.png", but letters outside A to Z must match exactly.
    for (;; a++, b++) {
        wchar_t x = *a, y = *b;
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Files and memory images are decoded again; base images are kept as they are.
bool IsDecoded(const GraphRestoreSource *source) { return source->FileName != nullptr || source->MemImage != nullptr; }

// The two sources stand for the same image.
bool SameImage(const GraphRestoreSource *a, const GraphRestoreSource *b) {
    if (a == b) return true;
    if (!IsDecoded(b) || a->ReverseX != b->ReverseX || a->StreamSettings != b->StreamSettings ||
        a->BleedTransColor != b->BleedTransColor)
        return false;
    if (b->FileName != nullptr) return a->FileName != nullptr && SameFileName(a->FileName, b->FileName);
    return a->MemImage == b->MemImage && a->MemImageSize == b->MemImageSize && a->AlphaMemImage == b->AlphaMemImage;
}

// The image (and alpha image) a restore source stands for, decoded and with its edges bled as its
// load bled them, into image and alpha; 0, or -1 (logged) when it cannot be made.
int MakeSourceImage(const ImageLoadContext *context, const GraphRestoreSource *source, BaseImage *image, BaseImage *alpha) {
    const bool decoded = IsDecoded(source);
    if (decoded) {
        if (LoadBaseImageWithAlpha(context, source->FileName, source->MemImage, static_cast<size_t>(source->MemImageSize),
                                   source->FileName == nullptr, source->AlphaMemImage,
                                   static_cast<size_t>(source->AlphaMemImageSize), source->AlphaMemImage != nullptr ? 1 : 0,
                                   image, alpha, source->ReverseX) < 0) {
            if (source->FileName != nullptr) LogFormat(L"Image File Load Error : %s", source->FileName);
            else LogFormat(L"メモリからの画像データのローができませんでした");
            return -1;
        }
        if (source->BleedTransColor == 0) return 0;
    }
    BaseImage bled = decoded ? *image : *source->Image;
    const BaseImage *bledAlpha = decoded ? alpha : source->AlphaImage;
    const int result = BleedTransColorEdges(&bled, bledAlpha, source->BleedTransColor & 0xFFFFFF);
    if (decoded) {
        ReleaseBaseImage(image);
        ReleaseBaseImage(alpha);
    }
    if (result != 0) return -1;
    *image = bled;   // the alpha image is in it
    return 0;
}

} // namespace

// Types already registered are passed over, so a repeated call is harmless. After a failure the
// earlier types stay registered and the next call goes on from there.
int RegisterGraphHandleTypes() {
    for (const TypeEntry &entry : GraphicsTypes) {
        if (HandleTables[entry.Type].Registered) continue;
        if (RegisterHandleType(entry.Type, entry.RecordSize, entry.Limit, nullptr, entry.Term, entry.Name) != 0) return -1;
    }
    return 0;
}

int RegisterMaskHandleType() {
    if (HandleTables[HandleType_Mask].Registered) return 0;
    return RegisterHandleType(HandleType_Mask, static_cast<int>(sizeof(DeviceObjectRecord)), 32768, nullptr, nullptr,
                              L"Mask");
}

int EndGraphHandleTypes() {
    // Graphs last: nothing else refers to them, and they hold the most device memory.
    TerminateHandleType(HandleType_Mask);
    for (int i = static_cast<int>(sizeof(GraphicsTypes) / sizeof(GraphicsTypes[0])) - 1; i >= 0; i--)
        TerminateHandleType(GraphicsTypes[i].Type);
    return 0;
}

// The record lookup comes first so that a handle without a graph record is refused instead of
// being passed to the general delete.
int GraphDelete(int handle) {
    if (GraphRecordOf(handle) == nullptr) return -1;
    return DeleteHandle(handle);
}

int GraphDeleteAll() {
    if (!HandleTables[HandleType_Graph].Registered) return -1;
    return DeleteAllHandles(HandleType_Graph, nullptr);
}

// Stores only the pointer; GraphTerm writes 1 through it when the graph goes. A null pointer ends
// the notice.
int GraphSetLostFlag(int handle, int *flag) {
    GraphRecord *graph = GraphRecordOf(handle);
    if (graph == nullptr) return -1;
    graph->LostFlag = flag;
    return 0;
}

int GraphQuerySize(int handle, int *width, int *height) {
    int w, h;
    if (handle == ScreenFrontHandle || handle == ScreenBackHandle) {
        GetScreenSize(&w, &h);
    } else if (const GraphRecord *graph = ReadyGraph(handle)) {
        w = graph->Width;
        h = graph->Height;
    } else if (const HandleRecord *record = HandleRecordOf(handle, HandleType_ShadowMap)) {
        w = reinterpret_cast<const ShadowMapRecord *>(record)->Width;
        h = reinterpret_cast<const ShadowMapRecord *>(record)->Height;
    } else {
        return -1;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

// Reports the size of the first texture piece, which can exceed the graph: a 100-pixel side stored
// in a 128-pixel piece gives 128. A derived graph reports the piece of the orig it shares.
int GraphQueryTextureSize(int handle, int *width, int *height) {
    const GraphRecord *graph = ReadyGraph(handle);
    if (graph == nullptr) return GraphQuerySize(handle, width, height);
    int w = graph->Width, h = graph->Height;
    // Software images and origs without textures have no piece to read, so the graph's own size
    // stands.
    if (graph->Orig->SoftImage == nullptr && graph->Orig->TextureNum > 0) {
        w = graph->Orig->Pieces[0].TexWidth;
        h = graph->Orig->Pieces[0].TexHeight;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 0;
}

int RestoreAllGraphs() {
    HandleTable &table = HandleTables[HandleType_Graph];
    if (!table.Registered) return 0;
    LogFormat(L"グラフィックを復帰します");
    for (int i = table.LowestIndex; i <= table.HighestIndex && table.Count > 0; i++) {
        const GraphRecord *graph = reinterpret_cast<const GraphRecord *>(table.Slots[i]);
        if (graph != nullptr && graph->Orig != nullptr) graph->Orig->RestoredWhole = 0;
    }
    ImageLoadContext context;
    CaptureImageLoadContext(&context);
    // The image last made for a source is kept: divided cells name the same file one after another.
    const GraphRestoreSource *kept = nullptr;
    BaseImage keptImage = {}, keptAlpha = {};
    auto forget = [&]() {
        ReleaseBaseImage(&keptImage);
        ReleaseBaseImage(&keptAlpha);
        kept = nullptr;
    };
    for (int i = table.LowestIndex; i <= table.HighestIndex && table.Count > 0; i++) {
        const GraphRecord *graph = reinterpret_cast<const GraphRecord *>(table.Slots[i]);
        if (graph == nullptr || graph->RestoreSource == nullptr || graph->Orig == nullptr || graph->Orig->RestoredWhole)
            continue;
        const GraphRestoreSource *source = graph->RestoreSource;
        const BaseImage *image = source->Image, *alpha = source->AlphaImage;
        if (IsDecoded(source) || source->BleedTransColor != 0) {
            if (kept == nullptr || !SameImage(kept, source)) {
                forget();
                if (MakeSourceImage(&context, source, &keptImage, &keptAlpha) != 0) continue;
                kept = source;
            }
            image = &keptImage;
            alpha = keptAlpha.Pixels != nullptr ? &keptAlpha : nullptr;
        }
        if (image == nullptr) continue;
        const int handle = graph->Head.Handle;
        if (graph->Orig->FormatIndex >= 12 && graph->Orig->FormatIndex <= 16) {
            // Block-compressed textures are refilled whole.
            GraphOrig *orig = graph->Orig;
            TransferImageToOrig(orig, 0, 0, orig->Width, orig->Height, image, 0, 0, image->Width, image->Height, alpha,
                                source->UseTransColor, 0);
            orig->RestoredWhole = 1;
        } else {
            TransferImageToGraph(image, alpha, graph->ImageOriginX, graph->ImageOriginY, handle, source->UseTransColor, 0);
        }
    }
    forget();
    LogFormat(L"グラフィックの復帰が完了しました");
    return 0;
}

} // namespace Morva
