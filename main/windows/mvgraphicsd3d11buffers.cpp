// Direct3D 11 buffers and fixed objects: the standard vertex buffer, the constant buffers with
// their CPU copies and dirty uploads, the input layouts and the fixed states of the simple blit.
#include "mvgraphicsd3d11state.h"

namespace Morva {

namespace {

void LogResult(bool ok) { LogFormat(ok ? L"成功" : L"失敗"); }

// Some constant buffer's CPU copy changed since the last upload (only the main thread writes
// the copies); while it is 0, a draw has nothing to upload and takes no lock.
int ConstantsDirty;

// ---- Input layouts ---------------------------------------------------------------------------------------------
constexpr DXGI_FORMAT F4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr DXGI_FORMAT F3 = DXGI_FORMAT_R32G32B32_FLOAT;
constexpr DXGI_FORMAT F2 = DXGI_FORMAT_R32G32_FLOAT;
constexpr DXGI_FORMAT C4 = DXGI_FORMAT_R8G8B8A8_UNORM;   // B8G8R8A8 from feature level 10_0
constexpr D3D11_INPUT_CLASSIFICATION PerVertex = D3D11_INPUT_PER_VERTEX_DATA;
// An element in slot 0 that advances once per vertex. Direct3D requires the last field, the
// instance step rate, to be 0 for per-vertex data.
#define MV_ELEMENT(name, index, format, offset) {name, index, format, 0, offset, PerVertex, 0}
// The closing entry of a table. Its null name is what stops the copy loop in CreateLayout, so a
// table needs no separate count.
#define MV_END {nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, PerVertex, 0}

// The offsets are written by hand and must match the vertex data byte for byte. Here four floats
// take bytes 0 to 15 and the colour 16 to 19, so a vertex is 20 bytes; the next table puts two
// texture floats at 20, for 28.
const D3D11_INPUT_ELEMENT_DESC Layout2D[] = {MV_ELEMENT("POSITION", 0, F4, 0), MV_ELEMENT("COLOR", 0, C4, 16), MV_END};
const D3D11_INPUT_ELEMENT_DESC Layout2DTex[] = {MV_ELEMENT("POSITION", 0, F4, 0), MV_ELEMENT("COLOR", 0, C4, 16),
                                                MV_ELEMENT("TEXCOORD", 0, F2, 20), MV_END};
const D3D11_INPUT_ELEMENT_DESC Layout2DBlend[] = {MV_ELEMENT("POSITION", 0, F4, 0), MV_ELEMENT("COLOR", 0, C4, 16),
                                                  MV_ELEMENT("COLOR", 1, C4, 20), MV_ELEMENT("TEXCOORD", 0, F2, 24),
                                                  MV_ELEMENT("TEXCOORD", 1, F2, 32), MV_END};
// The 3D vertices carry a position of three floats, so the colour moves to 12 and a plain vertex
// is 16 bytes, a textured one 24.
const D3D11_INPUT_ELEMENT_DESC Layout3D[] = {MV_ELEMENT("POSITION", 0, F3, 0), MV_ELEMENT("COLOR", 0, C4, 12), MV_END};
const D3D11_INPUT_ELEMENT_DESC Layout3DTex[] = {MV_ELEMENT("POSITION", 0, F3, 0), MV_ELEMENT("COLOR", 0, C4, 12),
                                                MV_ELEMENT("TEXCOORD", 0, F2, 16), MV_END};
const D3D11_INPUT_ELEMENT_DESC Layout3DLit[] = {MV_ELEMENT("POSITION", 0, F3, 0), MV_ELEMENT("NORMAL", 0, F3, 12),
                                                MV_ELEMENT("COLOR", 0, C4, 24), MV_ELEMENT("COLOR", 1, C4, 28),
                                                MV_ELEMENT("TEXCOORD", 0, F2, 32), MV_ELEMENT("TEXCOORD", 1, F2, 40),
                                                MV_END};
// Texture coordinates are four floats wide here, not two: the first runs from 56 to 71, the second
// from 72 to 87, and a whole vertex is 88 bytes.
const D3D11_INPUT_ELEMENT_DESC Layout3DExtended[] = {
    MV_ELEMENT("POSITION", 0, F3, 0),  MV_ELEMENT("NORMAL", 0, F3, 12),   MV_ELEMENT("COLOR", 0, C4, 24),
    MV_ELEMENT("COLOR", 1, C4, 28),    MV_ELEMENT("TANGENT", 0, F3, 32),  MV_ELEMENT("BINORMAL", 0, F3, 44),
    MV_ELEMENT("TEXCOORD", 0, F4, 56), MV_ELEMENT("TEXCOORD", 1, F4, 72), MV_END};
// CreateInputLayouts pairs entry i with shader ShaderFirstStandardVertex + i and stores the result
// in D3D11.StandardLayouts[i]. Reordering one side alone would check layouts against the wrong
// shaders.
const D3D11_INPUT_ELEMENT_DESC *const StandardLayouts[ShaderStandardVertexCount] = {
    Layout2D, Layout2DTex, Layout2DBlend, Layout3D, Layout3DTex, Layout3DLit, Layout3DExtended};

// Four floats of position and two pairs of texture coordinates make 16 + 8 + 8 = 32 bytes, the
// vertex size that the blit vertex buffer is made for.
const D3D11_INPUT_ELEMENT_DESC LayoutBlit[] = {MV_ELEMENT("POSITION", 0, F4, 0), MV_ELEMENT("TEXCOORD", 0, F2, 16),
                                               MV_ELEMENT("TEXCOORD", 1, F2, 24), MV_END};
// Pair n starts at 16 + 8n, so the last one starts at 72 and a vertex is 80 bytes.
const D3D11_INPUT_ELEMENT_DESC LayoutBlit8[] = {
    MV_ELEMENT("POSITION", 0, F4, 0),  MV_ELEMENT("TEXCOORD", 0, F2, 16), MV_ELEMENT("TEXCOORD", 1, F2, 24),
    MV_ELEMENT("TEXCOORD", 2, F2, 32), MV_ELEMENT("TEXCOORD", 3, F2, 40), MV_ELEMENT("TEXCOORD", 4, F2, 48),
    MV_ELEMENT("TEXCOORD", 5, F2, 56), MV_ELEMENT("TEXCOORD", 6, F2, 64), MV_ELEMENT("TEXCOORD", 7, F2, 72), MV_END};
// Rectangles as instances: the strip's corner per vertex from slot 0, the record (a
// QuadInstance2D) from slot 1, the batch's buffer, once per instance or (pairs) once per two, and
// whether the instance is the rectangle or its under layer from slot 2.
#define MV_RECORD(step)                                                                                              \
    {MV_ELEMENT("POSITION", 0, F2, 0), MV_INSTANCE("TEXCOORD", 0, F4, 1, 0, step),                                   \
     MV_INSTANCE("TEXCOORD", 1, F4, 1, 16, step), MV_INSTANCE("COLOR", 0, C4, 1, 32, step),                          \
     MV_INSTANCE("COLOR", 1, C4, 1, 36, step), MV_INSTANCE("TEXCOORD", 2, F2, 1, 40, step),                          \
     MV_INSTANCE("TEXCOORD", 3, DXGI_FORMAT_R32_FLOAT, 2, 0, 1), MV_END}
// MV_RECORD names this macro before it is defined, which works because a macro body is expanded
// where it is used, in the two tables below. Both macros must therefore stay defined until after
// those tables.
#define MV_INSTANCE(name, index, format, slot, offset, step) {name, index, format, slot, offset, D3D11_INPUT_PER_INSTANCE_DATA, step}
const D3D11_INPUT_ELEMENT_DESC LayoutQuad[] = MV_RECORD(1);
// Each record serves two instances in a row, while slot 2 still steps with every instance.
// Instances 0 to 3 read records 0, 0, 1, 1 with the flags 0, 1, 0, 1 from QuadTopBuffer, so two
// layers share one record.
const D3D11_INPUT_ELEMENT_DESC LayoutQuadPair[] = MV_RECORD(2);
#undef MV_INSTANCE
#undef MV_RECORD
#undef MV_ELEMENT
#undef MV_END

// Makes a layout from a table ending in a null name, against the byte code of its vertex shader.
int CreateLayout(const D3D11_INPUT_ELEMENT_DESC *table, int shaderEntry, ID3D11InputLayout **out) {
    // A local copy, because a format may be changed for this device while the tables stay
    // constant. The longest table here has nine elements before its end entry.
    D3D11_INPUT_ELEMENT_DESC elements[16];
    UINT count = 0;
    for (; table[count].SemanticName != nullptr && count < 16; count++) {
        elements[count] = table[count];
        // From level 10_0 on, the bytes 10 20 30 FF in memory are read as blue, green, red and
        // alpha. Only elements equal to C4 change. D3D11DeviceLimits must be filled before this
        // runs, or the device would be treated as one below 10_0.
        if (D3D11DeviceLimits.FeatureLevel10 && elements[count].Format == C4)
            elements[count].Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    }
    // Direct3D checks a layout against the input signature in the shader's byte code, so the
    // shaders must be loaded first; an entry without byte code fails here.
    if (D3D11.ShaderBytes[shaderEntry] == nullptr) return -1;
    return FAILED(BackendD3D11_CreateInputLayout(elements, count, D3D11.ShaderBytes[shaderEntry],
                                          static_cast<size_t>(D3D11.ShaderSizes[shaderEntry]), out, 0))
               ? -1
               : 0;
}

} // namespace

// ---- Vertex buffers ------------------------------------------------------------------------------------------

namespace {

// For data that never changes: an immutable buffer takes its contents at creation and cannot be
// written afterwards, so data must hold all the bytes. Returns 0, or -1 with *out null.
int CreateImmutableVertexBuffer(const void *data, size_t bytes, ID3D11Buffer **out) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = static_cast<UINT>(bytes);
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    if (SUCCEEDED(BackendD3D11_CreateBuffer(&desc, &initial, out, 0))) return 0;
    *out = nullptr;
    return -1;
}

} // namespace

// The draw queue and the two dynamic buffers are required and decide the result; the quad buffers
// are optional. What was made before a failure stays in D3D11, and BackendD3D11_Setup has it
// released through Fail.
int BackendD3D11_CreateStandardVertexBuffer() {
    LogText(L"標準描画用の頂点バッファの作成.... ");
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = VertexQueueBytes;
    // Dynamic usage together with CPU write access is what lets the buffer be mapped and refilled
    // from the CPU.
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    // The steps are chained through ok, so after the first failure nothing further is created.
    bool ok = BackendD3D11_OpenDrawQueue() == 0 && SUCCEEDED(BackendD3D11_CreateBuffer(&desc, nullptr, &D3D11.VertexBuffer, 0));
    // The simple blit's four vertices have a small buffer of their own.
    desc.ByteWidth = 4 * 32;
    ok = ok && SUCCEEDED(BackendD3D11_CreateBuffer(&desc, nullptr, &D3D11.BlitVertexBuffer, 0));
    LogResult(ok);
    if (ok) {
        // The strip's corners and the instances' layer flags (drawing falls back to vertices without them).
        static const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        // LayoutQuadPair uses two flags for each record. The record's elements end at byte 48;
        // with records of that size, 65536 / 48 gives 1365 and the array holds 2730 flags. Static
        // storage keeps it off the stack.
        static float tops[2 * (65536 / sizeof(QuadInstance2D))];   // a batch's worth of records, twice
        for (size_t i = 0; i < sizeof(tops) / sizeof(tops[0]); i++) tops[i] = static_cast<float>(i % 2);
        // Both are given up if either fails, and ok stays true, so the back end still starts
        // without them.
        if (CreateImmutableVertexBuffer(corners, sizeof(corners), &D3D11.QuadCornerBuffer) != 0 ||
            CreateImmutableVertexBuffer(tops, sizeof(tops), &D3D11.QuadTopBuffer) != 0) {
            ReleaseCounted(D3D11.QuadCornerBuffer);
            ReleaseCounted(D3D11.QuadTopBuffer);
        }
    }
    return ok ? 0 : -1;
}

// ---- Constant buffers ------------------------------------------------------------------------------------------

D3D11ConstantBuffer *BackendD3D11_CreateConstantBuffer(int size, int async) {
    // Direct3D 11 takes constant buffers only in whole registers of 16 bytes: 32 passes, 24 is
    // refused.
    if (size <= 0 || size % 16 != 0) {
        LogFormat(L"定数バッファのサイズは１６の倍数である必要があります");
        return nullptr;
    }
    // The record and its CPU copy share one block, with Data pointing right behind the record. One
    // free gives back both, so Data must not be freed by itself.
    D3D11ConstantBuffer *buffer = static_cast<D3D11ConstantBuffer *>(MV_CALLOC(sizeof(D3D11ConstantBuffer) + size));
    if (buffer == nullptr) {
        LogFormat(L"定数バッファ情報を格納するメモリ領域の確保に失敗しました");
        return nullptr;
    }
    buffer->Size = size;
    buffer->Data = reinterpret_cast<uint8_t *>(buffer + 1);
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = static_cast<UINT>(size);
    // The buffer has no CPU access, so new contents reach it through UpdateSubresource in
    // BackendD3D11_UpdateConstantBuffer.
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    // The record is not in the list yet, so a failure has only the memory to give back.
    if (FAILED(BackendD3D11_CreateBuffer(&desc, nullptr, &buffer->Buffer, async))) {
        LogFormat(L"定数バッファ用の ID3D11Buffer の作成に失敗しました");
        MV_FREE(buffer);
        return nullptr;
    }
    // The record becomes the new head of the list. The lock keeps this from crossing another
    // thread's linking, an unlinking, or the walk in BackendD3D11_UploadDirtyConstantBuffers.
    ScopedLock lock(&D3D11.ConstantBufferLock);
    buffer->Next = D3D11.ConstantBufferList;
    if (buffer->Next != nullptr) buffer->Next->Prev = buffer;
    D3D11.ConstantBufferList = buffer;
    return buffer;
}

// Returns 0 also when there was nothing to upload, and -1 without a buffer or a context; in that
// case the buffer's own mark stays set.
int BackendD3D11_UpdateConstantBuffer(D3D11ConstantBuffer *buffer) {
    if (buffer == nullptr || D3D11.Context == nullptr) return -1;
    if (!buffer->Dirty) return 0;
    // The null box replaces the whole buffer, and the pitches have no meaning for a buffer, so
    // they are 0.
    D3D11.Context->UpdateSubresource(buffer->Buffer, 0, nullptr, buffer->Data, 0, 0);
    buffer->Dirty = 0;
    return 0;
}

// To be called after a change to Data. Both marks are needed: the buffer's own selects it during
// the walk, and ConstantsDirty makes the walk happen at all.
void BackendD3D11_MarkConstantBufferDirty(D3D11ConstantBuffer *buffer) {
    buffer->Dirty = 1;
    ConstantsDirty = 1;
}

// Walks the whole list and lets BackendD3D11_UpdateConstantBuffer pass over unchanged buffers.
// With one of ten marked, a call makes one upload, and the next call returns at the first test
// without the lock.
void BackendD3D11_UploadDirtyConstantBuffers() {
    if (!ConstantsDirty) return;
    ConstantsDirty = 0;
    ScopedLock lock(&D3D11.ConstantBufferLock);
    for (D3D11ConstantBuffer *buffer = D3D11.ConstantBufferList; buffer != nullptr; buffer = buffer->Next)
        BackendD3D11_UpdateConstantBuffer(buffer);
}

// The D3D11 pointer is forgotten elsewhere first, while it is still valid. The record then leaves
// the list under the lock, and only after that are the object and the memory given back, so a walk
// cannot meet a freed record.
void BackendD3D11_ReleaseConstantBuffer(D3D11ConstantBuffer *buffer) {
    if (buffer == nullptr) return;
    BackendD3D11_ForgetConstantBuffer(buffer->Buffer);
    {
        ScopedLock lock(&D3D11.ConstantBufferLock);
        // The head has no Prev, so for it the list pointer moves on instead. If it was the only
        // record, the list ends up null.
        if (buffer->Prev != nullptr) buffer->Prev->Next = buffer->Next;
        if (buffer->Next != nullptr) buffer->Next->Prev = buffer->Prev;
        if (D3D11.ConstantBufferList == buffer) D3D11.ConstantBufferList = buffer->Next;
    }
    ReleaseCounted(buffer->Buffer);
    MV_FREE(buffer);
}

// Makes one buffer for each entry of ConstantBufferSizes. If one fails, the earlier ones stay in
// the table until BackendD3D11_ReleaseConstantBuffers, which copes with the empty slots.
int BackendD3D11_CreateConstantBuffers() {
    LogText(L"各種シェーダー用定数バッファの作成.... ");
    for (int i = 0; i < ConstantBufferCount; i++) {
        D3D11.ConstantBuffers[i] = BackendD3D11_CreateConstantBuffer(ConstantBufferSizes[i], 0);
        if (D3D11.ConstantBuffers[i] == nullptr) {
            LogResult(false);
            return -1;
        }
    }
    // The 3D matrices start as identities, so a 3D vertex lands where its position says.
    float *vertex = reinterpret_cast<float *>(D3D11.ConstantBuffers[CB_VertexBase]->Data);
    // The first four floats are the 2D transform, so the matrices begin at 4, 20 and 36. A step of
    // 5 follows a 4 by 4 diagonal: 4, 9, 14, 19 in the first and 36, 41, 46, 51 in the last. Only
    // the ones are written, so the rest must already be zero, and the buffer must hold at least 52
    // floats, or 208 bytes.
    for (int matrix = 0; matrix < 3; matrix++)
        for (int i = 0; i < 4; i++) vertex[4 + matrix * 16 + i * 5] = 1.0f;
    BackendD3D11_MarkConstantBufferDirty(D3D11.ConstantBuffers[CB_VertexBase]);
    LogResult(true);
    return 0;
}

// Each slot is set to null after its release, so a second call has nothing to do and
// BackendD3D11_SetTransform2D returns early instead of writing to freed memory.
void BackendD3D11_ReleaseConstantBuffers() {
    for (int i = 0; i < ConstantBufferCount; i++) {
        BackendD3D11_ReleaseConstantBuffer(D3D11.ConstantBuffers[i]);
        D3D11.ConstantBuffers[i] = nullptr;
    }
}

void BackendD3D11_SetTransform2D(int width, int height) {
    D3D11ConstantBuffer *buffer = D3D11.ConstantBuffers[CB_VertexBase];
    if (buffer == nullptr || width <= 0 || height <= 0) return;
    float *transform = reinterpret_cast<float *>(buffer->Data);
    // Two scales, then two offsets. For 640 by 480, x = 640 gives 640 * 0.003125 - 1 = 1, and y =
    // 480 gives 480 * -0.0041667 + 1 = -1, so pixel (0, 0) lands at (-1, 1), the top left. The y
    // scale is negative because pixel rows run down while clip space runs up.
    const float wanted[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), -1.0f, 1.0f};
    // Setting the same size again leaves the dirty marks alone and so causes no upload.
    if (memcmp(transform, wanted, sizeof(wanted)) == 0) return;
    memcpy(transform, wanted, sizeof(wanted));
    BackendD3D11_MarkConstantBufferDirty(buffer);
}

// ---- Input layouts --------------------------------------------------------------------------------------------

int BackendD3D11_CreateInputLayouts() {
    LogText(L"各種 ID3D11InputLayout の作成.... ");
    for (int i = 0; i < ShaderStandardVertexCount; i++) {
        if (CreateLayout(StandardLayouts[i], ShaderFirstStandardVertex + i, &D3D11.StandardLayouts[i]) != 0) {
            LogResult(false);
            LogFormat(L"標準描画用の ID3D11InputLayout の作成に失敗");
            return -1;
        }
    }
    if (CreateLayout(LayoutBlit, ShaderFirstBlitVertex, &D3D11.BlitLayout) != 0) {
        LogResult(false);
        LogFormat(L"単純転送用の ID3D11InputLayout の作成に失敗");
        return -1;
    }
    if (CreateLayout(LayoutBlit8, ShaderFirstBlitVertex + 1, &D3D11.Blit8Layout) != 0) {
        LogResult(false);
        LogFormat(L"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗");
        return -1;
    }
    // Unlike the layouts above, these two are optional: if the shader or either layout is missing,
    // both pointers end up null and the function still succeeds.
    if (D3D11.QuadVertexShader == nullptr || CreateLayout(LayoutQuad, ShaderFirstQuadVertex, &D3D11.QuadLayout) != 0 ||
        CreateLayout(LayoutQuadPair, ShaderFirstQuadVertex, &D3D11.QuadPairLayout) != 0) {
        ReleaseCounted(D3D11.QuadLayout);
        D3D11.QuadLayout = D3D11.QuadPairLayout = nullptr;
    }
    LogResult(true);
    return 0;
}

// ---- Simple blit states ---------------------------------------------------------------------------------------

int BackendD3D11_CreateSimpleBlitStates() {
    LogText(L"画像の単純転送処理の初期化... ");
    D3D11_BLEND_DESC blend = {};
    // IndependentBlendEnable is zero, so Direct3D applies target 0 to all targets. The others are
    // filled too, because the blend enums have no zero value and a zeroed entry would hold no
    // valid one.
    for (D3D11_RENDER_TARGET_BLEND_DESC &target : blend.RenderTarget) {
        target.BlendEnable = FALSE;
        target.SrcBlend = target.SrcBlendAlpha = D3D11_BLEND_ONE;
        target.DestBlend = target.DestBlendAlpha = D3D11_BLEND_ZERO;
        target.BlendOp = target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    if (FAILED(BackendD3D11_CreateBlendState(&blend, &D3D11.BlitOpaqueBlend, 0))) {
        LogResult(false);
        LogFormat(L"ID3D11BlendState の作成に失敗しました　箇所１");
        return -1;
    }
    // The same description is turned into a blend by source alpha: at alpha 0.25 the colour is
    // 0.25 * source + 0.75 * destination. Changing target 0 is enough, as it stands for all
    // targets.
    D3D11_RENDER_TARGET_BLEND_DESC &alpha = blend.RenderTarget[0];
    alpha.BlendEnable = TRUE;
    alpha.SrcBlend = alpha.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
    alpha.DestBlend = alpha.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    if (FAILED(BackendD3D11_CreateBlendState(&blend, &D3D11.BlitAlphaBlend, 0))) {
        LogResult(false);
        LogFormat(L"ID3D11BlendState の作成に失敗しました　箇所１");
        return -1;
    }
    // One description serves both samplers, and only Filter differs. Clamping repeats the edge
    // texels outside 0 to 1. The LOD limits are the ends of the float range and cut off no mip
    // level; MaxAnisotropy has no effect with these filters.
    D3D11_SAMPLER_DESC sampler = {};
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MipLODBias = 0.0f;
    sampler.MaxAnisotropy = 16;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MinLOD = -3.402823466e38f;
    sampler.MaxLOD = 3.402823466e38f;
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    // The result is kept so that both creations can share one failure path.
    HRESULT pointResult = BackendD3D11_CreateSamplerState(&sampler, &D3D11.BlitPointSampler, 0);
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    if (FAILED(pointResult) || FAILED(BackendD3D11_CreateSamplerState(&sampler, &D3D11.BlitLinearSampler, 0))) {
        LogResult(false);
        LogFormat(L"ID3D11SamplerState の作成に失敗しました　箇所１");
        return -1;
    }
    D3D11_RASTERIZER_DESC rasterizer = {};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    // Back faces are culled and clockwise is the front, so a blit's triangles must run clockwise
    // on screen or nothing appears.
    rasterizer.CullMode = D3D11_CULL_BACK;
    rasterizer.FrontCounterClockwise = FALSE;
    rasterizer.DepthClipEnable = TRUE;
    if (FAILED(BackendD3D11_CreateRasterizerState(&rasterizer, &D3D11.BlitRasterizer, 0))) {
        LogResult(false);
        LogFormat(L"ID3D11RasterizerState の作成に失敗しました　箇所１");
        return -1;
    }
    // With depth test, depth writes and stencil off, blits cover each other purely in draw order.
    // The stencil operations have no zero value, so both faces are filled in although they are not
    // used.
    D3D11_DEPTH_STENCIL_DESC depth = {};
    depth.DepthEnable = FALSE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
    depth.StencilEnable = FALSE;
    depth.StencilReadMask = depth.StencilWriteMask = 0xFF;
    depth.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    depth.BackFace = depth.FrontFace;
    if (FAILED(BackendD3D11_CreateDepthStencilState(&depth, &D3D11.BlitDepthStencil, 0))) {
        LogResult(false);
        LogFormat(L"ID3D11DepthStencilState の作成に失敗しました　箇所１");
        return -1;
    }
    LogResult(true);
    return 0;
}

// Undoes BackendD3D11_CreateStandardVertexBuffer and BackendD3D11_CreateInputLayouts; the draw
// queue is closed before the buffers go.
void BackendD3D11_ReleaseBuffersAndLayouts() {
    BackendD3D11_CloseDrawQueue();
    ReleaseCounted(D3D11.VertexBuffer);
    ReleaseCounted(D3D11.BlitVertexBuffer);
    // The loop variable is a reference to the pointer, so ReleaseCounted works on the array's own
    // slot and not on a copy.
    for (ID3D11InputLayout *&layout : D3D11.StandardLayouts) ReleaseCounted(layout);
    ReleaseCounted(D3D11.BlitLayout);
    ReleaseCounted(D3D11.Blit8Layout);
    ReleaseCounted(D3D11.QuadLayout);
    ReleaseCounted(D3D11.QuadPairLayout);
    ReleaseCounted(D3D11.QuadCornerBuffer);
    ReleaseCounted(D3D11.QuadTopBuffer);
}

// Matches BackendD3D11_CreateSimpleBlitStates object for object; a state added there needs its
// release here.
void BackendD3D11_ReleaseSimpleBlitStates() {
    ReleaseCounted(D3D11.BlitOpaqueBlend);
    ReleaseCounted(D3D11.BlitAlphaBlend);
    ReleaseCounted(D3D11.BlitPointSampler);
    ReleaseCounted(D3D11.BlitLinearSampler);
    ReleaseCounted(D3D11.BlitRasterizer);
    ReleaseCounted(D3D11.BlitDepthStencil);
}

} // namespace Morva
