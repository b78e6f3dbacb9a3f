// Direct3D 11 batching and pipeline state: the shared vertex batch, the state setters (compare,
// flush, store), the draw state turned into cached state, the shader choice with its blend-row
// remapping and alpha-test rules, and the device state objects cached per blend row.
//
// A flushed batch is queued with the state it is drawn in rather than sent at once: the queue
// goes to the device when something needs the device (present, read-back, a target, viewport or
// texture change, a full queue). Under Wine every map of a buffer between draws waits for the
// device, which made many small batches (textures taking turns) many times slower than the same
// draws from one filled buffer. Vertices are written straight into the vertex buffer, mapped
// once for the whole queue (at its first reservation) and unmapped when the queue is drawn.
// Queues follow one another through the buffer (mapped without overwriting what the device may
// still read); it is discarded and started afresh when the next batch would not fit.
#include "mvgraphicsd3d11state.h"

namespace Morva {

// One row per blend mode (the BlendMode constants of morva.h, in order): the shader kind, whether blending is on,
// the colour's source and destination factors and operation, the same for alpha (every channel
// written on every target), and whether a blending row also gets the library's alpha test.
#define MV_ROW(kind, enable, src, dest, op, srcAlpha, destAlpha, opAlpha, test)                                     \
    {kind,                                                                                                      \
     {enable, D3D11_BLEND_##src, D3D11_BLEND_##dest, D3D11_BLEND_OP_##op, D3D11_BLEND_##srcAlpha,               \
      D3D11_BLEND_##destAlpha, D3D11_BLEND_OP_##opAlpha, D3D11_COLOR_WRITE_ENABLE_ALL},                         \
     test}
const BlendRow BlendTable[BlendModeCount] = {
    MV_ROW(ShaderKindPlain, FALSE, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),                            // None
    MV_ROW(ShaderKindPlain, TRUE, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 1),   // Alpha
    MV_ROW(ShaderKindPlain, TRUE, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 1),                   // Add
    MV_ROW(ShaderKindPlain, TRUE, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 1),       // Subtract
    MV_ROW(ShaderKindPlain, TRUE, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 0),                 // Multiply
    MV_ROW(ShaderKindPlain, TRUE, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 1),                   // Reserved5
    MV_ROW(ShaderKindPlain, FALSE, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),                            // Reserved6
    MV_ROW(ShaderKindPlain, FALSE, ONE, ZERO, ADD, ONE, ZERO, ADD, 1),                            // Reserved7
    MV_ROW(ShaderKindPlain, TRUE, ZERO, ONE, ADD, ZERO, ONE, ADD, 0),                             // KeepTarget
    MV_ROW(ShaderKindPlain, TRUE, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 0),       // InvertTarget
    MV_ROW(ShaderKindInverse, TRUE, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 1), // InvertSource
    MV_ROW(ShaderKindMultiplyAlpha, TRUE, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 1),         // MultiplyAlpha
    MV_ROW(ShaderKindDouble, TRUE, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 1),  // DoubleAlpha
    MV_ROW(ShaderKindDouble, TRUE, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 1),                  // DoubleAdd
    MV_ROW(ShaderKindPlain, TRUE, ONE, ZERO, ADD, ONE, ZERO, ADD, 0),                             // CopyTargets
    MV_ROW(ShaderKindPlain, TRUE, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0),           // PremultipliedOver
    MV_ROW(ShaderKindPlain, TRUE, SRC_ALPHA, ONE, REV_SUBTRACT, SRC_ALPHA, ONE, REV_SUBTRACT, 1), // ReverseSubtract
    MV_ROW(ShaderKindPremultipliedSource, TRUE, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 1),  // PremultipliedAlpha
    MV_ROW(ShaderKindPremultipliedSource, TRUE, ONE, ONE, ADD, ONE, ONE, ADD, 1),                 // PremultipliedAdd
    MV_ROW(ShaderKindPremultipliedSource, TRUE, ONE, ONE, REV_SUBTRACT, ONE, ONE, REV_SUBTRACT, 1),  // PremultipliedSubtract
    MV_ROW(ShaderKindPremultipliedInverse, TRUE, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 1), // PremultipliedInvert
    MV_ROW(ShaderKindPremultiply, TRUE, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 1),     // PremultiplyAlpha
    MV_ROW(ShaderKindPremultiply, TRUE, ONE, ONE, ADD, ONE, ONE, ADD, 1),                         // PremultiplyAdd
    MV_ROW(ShaderKindPlain, TRUE, ZERO, ZERO, ADD, ZERO, ZERO, ADD, 0),                           // Clear
    MV_ROW(ShaderKindPlain, TRUE, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 0),           // Reserved24
    MV_ROW(ShaderKindPlain, TRUE, ONE, ONE, ADD, ZERO, ONE, ADD, 0),                              // AddKeepAlpha
    MV_ROW(ShaderKindPlain, TRUE, DEST_COLOR, INV_SRC_ALPHA, ADD, ZERO, ONE, ADD, 0),             // MultiplyKeepAlpha
    MV_ROW(ShaderKindPlain, TRUE, ZERO, INV_SRC_COLOR, ADD, ZERO, INV_SRC_ALPHA, ADD, 0),         // InverseMultiply
};
#undef MV_ROW

namespace {

constexpr int FormatStride[ShaderStandardVertexCount] = {20, 28, 40, 16, 24, 48, 88};
// Vertex type + 3 x sub-mode to standard vertex format (2D: 0, 1, 2; 3D: 3, 4, and 4 again).
constexpr int FormatOfType[6] = {0, 1, 2, 3, 4, 4};
constexpr int BatchBytes = 65536;          // one batch, one Draw
constexpr int QueueDraws = 8192;
constexpr int SamplerFilters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_FILTER_ANISOTROPIC};
// From a plain textured pixel shader to the same one of the several-textures families.
constexpr int SeveralFamilyOffset = (ShaderFamilySeveral - ShaderFamilyPlain) * ShaderTexturedFamilySize;
constexpr int FourSlotsFamilyOffset = (ShaderFamilyFourSlots - ShaderFamilyPlain) * ShaderTexturedFamilySize;

struct BatchState {
    int Start;                 // byte offset of the open batch in the queue's vertices
    int Stride;                // bytes of one of its records
    int QuadsOff;              // vertex types 3 and 4 switched off
    int VertexCount;
    int VertexType;
    int SubMode;               // 0 2D, 1 3D
    int Topology;
    int SuppressWipe;          // a wipe at its end: flushes discard what is queued
    int SuppressCaller;        // the same, set from outside
    int FlushPending;
    int DrawCalls;
};

// What the context has bound, so that unchanged bindings are not sent again.
struct DeviceBindings {
    int Topology;
    ID3D11InputLayout *Layout;
    ID3D11VertexShader *VertexShader;
    ID3D11PixelShader *PixelShader;
    ID3D11Buffer *VertexBuffer;
    int Stride;
    ID3D11Buffer *RecordBuffer, *TopBuffer;   // slots 1 and 2 of rectangle instances
    int RecordStart;
    ID3D11Buffer *VertexConstants[ConstantBufferSlotCount], *PixelConstants[ConstantBufferSlotCount];
    ID3D11BlendState *Blend;
    ID3D11DepthStencilState *DepthStencil;
    ID3D11RasterizerState *Rasterizer;
    ID3D11SamplerState *Samplers[2];
    ID3D11ShaderResourceView *Views[TextureSlotCount];
};

struct CachedState {
    OrigTexture *Texture;
    ID3D11ShaderResourceView *TextureView;
    // The texture slots: a batch of vertex type 1 binds all SlotCount of them, each vertex names
    // its own (rhw = 1 + slot), and the current texture is the one at Slot. With one slot in use
    // the batch draws as with a single texture.
    OrigTexture *SlotTextures[TextureSlotCount];
    ID3D11ShaderResourceView *SlotViews[TextureSlotCount];
    int SlotCount, Slot;
    // A bit per slot handed out or drawn from in this scene (since the slots were last started
    // afresh): what a batch's vertices may name. A scene that names one slot draws it with the
    // plain shader.
    unsigned SlotsNamed;
    int SlotsAlone;            // the slots hold a texture that shares its batch with no other
    int UserShaders;
    OrigTexture *BlendTexture;
    ID3D11ShaderResourceView *BlendView;
    int BlendWidth, BlendHeight;
    int BlendKind, BlendParam, BlendRange;
    int BlendMode, UseAlphaBlend, UseAlphaTest;
    int AlphaTestFunction, AlphaTestReference;
    int FilterMode, MaxAnisotropy;
    int ShaderSwitch, KeepDestAlpha;
    int Chosen;                // Choice holds for the state above and ChosenType
    int ChosenType;
    ShaderChoice Choice;
    int LastFlags;
};

// A flushed batch waiting for the device: where its vertices are and what it is drawn with.
struct QueuedDraw {
    ID3D11PixelShader *PixelShader;
    ID3D11ShaderResourceView *Views[TextureSlotCount];   // the texture (or the slots' textures) and the blend texture
    int ViewCount;
    ID3D11SamplerState *Sampler;
    ID3D11BlendState *Blend;
    float PixelBase[8];        // alpha test reference and function; the shader switch
    float PixelBlend[4];       // blend ratio, wipe scale and offset
    int Count;                 // vertices in the device buffer (rectangle types: records)
    int Format, Topology;
    int VertexType;
    int Start;                 // byte offset in the device buffer
};

struct DrawQueue {
    uint8_t *Vertices;         // the vertex buffer while it is mapped for the queue, else null
    QueuedDraw *Draws;         // QueueDraws
    int Bytes;                 // taken by this and earlier queues (each batch starts at a multiple of its stride)
    int Count;
};

BatchState Batch;
DrawQueue Queue;
DeviceBindings Bound;
CachedState S;
int TextureSlotLimit = TextureSlotCount;   // 1: the old rule, a batch per texture (a test switch)

// Device state objects made on first use and kept until release.
struct StateObjectCache {
    ID3D11BlendState *Blend[BlendModeCount][2];   // per blend row, without and with keeping the target's alpha
    ID3D11SamplerState *Samplers[3][16];           // per filter and anisotropy
    ID3D11RasterizerState *Rasterizer2D;
};
StateObjectCache Objects;

void ForgetBindings() {
    memset(&Bound, 0, sizeof(Bound));
    Bound.Topology = -1;
    Bound.Stride = -1;
}

void DefaultState() {
    memset(&S, 0, sizeof(S));
    DrawForgetSlots();
    S.AlphaTestFunction = AlphaTestLibraryChooses;
    S.MaxAnisotropy = 1;
    S.LastFlags = -1;
}

ID3D11BlendState *BlendStateFor(int row, int keepDestAlpha) {
    ID3D11BlendState *&state = Objects.Blend[row][keepDestAlpha];
    if (state != nullptr) return state;
    D3D11_BLEND_DESC desc = {};
    for (D3D11_RENDER_TARGET_BLEND_DESC &target : desc.RenderTarget) {
        target = BlendTable[row].Desc;
        if (keepDestAlpha) {
            target.SrcBlendAlpha = D3D11_BLEND_ZERO;
            target.DestBlendAlpha = D3D11_BLEND_ONE;
            target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
            // A row without blending would overwrite alpha whatever the factors say; blend with
            // its colour factors instead (ONE, ZERO for those rows) so alpha is kept.
            target.BlendEnable = TRUE;
        }
    }
    if (FAILED(BackendD3D11_CreateBlendState(&desc, &state, 0))) {
        LogFormat(L"ID3D11BlendState の作成に失敗しました　箇所２");
        state = nullptr;
    }
    return state;
}

ID3D11SamplerState *SamplerFor(int filter, int anisotropy) {
    ID3D11SamplerState *&state = Objects.Samplers[filter][anisotropy - 1];
    if (state != nullptr) return state;
    D3D11_SAMPLER_DESC desc = {};
    desc.Filter = static_cast<D3D11_FILTER>(SamplerFilters[filter]);
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxAnisotropy = static_cast<UINT>(anisotropy);
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = -3.402823466e38f;
    desc.MaxLOD = 3.402823466e38f;
    if (FAILED(BackendD3D11_CreateSamplerState(&desc, &state, 0))) {
        LogFormat(L"ID3D11SamplerState の作成に失敗しました　箇所２");
        state = nullptr;
    }
    return state;
}

ID3D11RasterizerState *RasterizerFor2D() {
    if (Objects.Rasterizer2D != nullptr) return Objects.Rasterizer2D;
    // No culling: mirrored and turned graphs have the other winding.
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_NONE;
    desc.DepthClipEnable = TRUE;
    if (FAILED(BackendD3D11_CreateRasterizerState(&desc, &Objects.Rasterizer2D, 0))) {
        LogFormat(L"ID3D11RasterizerState の作成に失敗しました　箇所２");
        Objects.Rasterizer2D = nullptr;
    }
    return Objects.Rasterizer2D;
}

// Writes a float4 into a constant buffer's CPU copy, marking it dirty when it changes.
void SetConstants(int buffer, int offset, float x, float y, float z, float w) {
    D3D11ConstantBuffer *record = D3D11.ConstantBuffers[buffer];
    if (record == nullptr) return;
    const float value[4] = {x, y, z, w};
    if (memcmp(record->Data + offset, value, sizeof(value)) == 0) return;
    memcpy(record->Data + offset, value, sizeof(value));
    BackendD3D11_MarkConstantBufferDirty(record);
}

void BindConstants(ID3D11Buffer **bound, int slot, int buffer, bool vertex) {
    ID3D11Buffer *wanted = D3D11.ConstantBuffers[buffer] != nullptr ? D3D11.ConstantBuffers[buffer]->Buffer : nullptr;
    if (bound[slot] == wanted) return;
    bound[slot] = wanted;
    if (vertex)
        D3D11.Context->VSSetConstantBuffers(static_cast<UINT>(slot), 1, &wanted);
    else
        D3D11.Context->PSSetConstantBuffers(static_cast<UINT>(slot), 1, &wanted);
}

ShaderChoiceInput ChoiceInput(int vertexType) {
    ShaderChoiceInput in = {};
    in.BlendMode = S.BlendMode;
    in.UseAlphaBlend = S.UseAlphaBlend;
    in.UseAlphaTest = S.UseAlphaTest;
    in.AlphaTestFunction = S.AlphaTestFunction;
    in.AlphaTestReference = S.AlphaTestReference;
    in.Textured = vertexType >= VertexTypeTextured;
    in.BlendTexture = vertexType == VertexTypeBlend && S.BlendView != nullptr;
    in.BlendKind = S.BlendKind;
    in.BlendParam = S.BlendParam;
    in.BlendRange = S.BlendRange;
    in.RenderTargetCount = BackendD3D11_RenderTargetCount();
    in.ShaderSwitch = S.ShaderSwitch;
    return in;
}

const ShaderChoice &ChoiceFor(int vertexType) {
    if (!S.Chosen || S.ChosenType != vertexType) {
        S.Choice = BackendD3D11_ChooseShaderFor(ChoiceInput(vertexType));
        S.ChosenType = vertexType;
        S.Chosen = 1;
    }
    return S.Choice;
}

ID3D11PixelShader *PixelShaderAt(int entry) {
    if (entry >= ShaderFirstTexturedPixel && entry < ShaderFirstMask)
        return D3D11.TexturedPixelShaders[entry - ShaderFirstTexturedPixel];
    if (entry >= ShaderFirstUntexturedPixel && entry < ShaderFirstTexturedPixel)
        return D3D11.UntexturedPixelShaders[entry - ShaderFirstUntexturedPixel];
    return nullptr;
}

bool IsQuadType(int vertexType) { return vertexType == VertexTypeQuad || vertexType == VertexTypeQuadPair; }

// The bytes of one vertex (rectangle types: one record) of a vertex type in a sub-mode.
int StrideOf(int vertexType, int subMode) {
    return IsQuadType(vertexType) ? static_cast<int>(sizeof(QuadInstance2D)) : FormatStride[FormatOfType[vertexType + 3 * subMode]];
}

void BindVertexBuffer(int slot, ID3D11Buffer *buffer, int stride, int offset) {
    const UINT strideBytes = static_cast<UINT>(stride), offsetBytes = static_cast<UINT>(offset);
    D3D11.Context->IASetVertexBuffers(static_cast<UINT>(slot), 1, &buffer, &strideBytes, &offsetBytes);
}

// Rectangles as instances: the strip's corners from slot 0, the records from slot 1 (bound at
// the batch's start) and the layer flags from slot 2.
void BindQuadInputs(const QueuedDraw &d) {
    ID3D11DeviceContext *c = D3D11.Context.Get();
    ID3D11InputLayout *layout = d.VertexType == VertexTypeQuad ? D3D11.QuadLayout : D3D11.QuadPairLayout;
    if (Bound.Layout != layout) {
        Bound.Layout = layout;
        c->IASetInputLayout(layout);
    }
    if (Bound.VertexShader != D3D11.QuadVertexShader) {
        Bound.VertexShader = D3D11.QuadVertexShader;
        c->VSSetShader(Bound.VertexShader, nullptr, 0);
        c->GSSetShader(nullptr, nullptr, 0);
    }
    const int cornerStride = 2 * static_cast<int>(sizeof(float));
    if (Bound.VertexBuffer != D3D11.QuadCornerBuffer || Bound.Stride != cornerStride) {
        Bound.VertexBuffer = D3D11.QuadCornerBuffer;
        Bound.Stride = cornerStride;
        BindVertexBuffer(0, D3D11.QuadCornerBuffer, cornerStride, 0);
    }
    if (Bound.RecordBuffer != D3D11.VertexBuffer || Bound.RecordStart != d.Start) {
        Bound.RecordBuffer = D3D11.VertexBuffer;
        Bound.RecordStart = d.Start;
        BindVertexBuffer(1, D3D11.VertexBuffer, static_cast<int>(sizeof(QuadInstance2D)), d.Start);
    }
    if (Bound.TopBuffer != D3D11.QuadTopBuffer) {
        Bound.TopBuffer = D3D11.QuadTopBuffer;
        BindVertexBuffer(2, D3D11.QuadTopBuffer, static_cast<int>(sizeof(float)), 0);
    }
}

// Queues the open batch with the state it is drawn in; false when it cannot be drawn.
bool QueueBatch(int format) {
    const ShaderChoice &choice = ChoiceFor(Batch.VertexType);
    if (choice.Suppress) return false;
    QueuedDraw &d = Queue.Draws[Queue.Count];
    // Only a batch whose vertices may name two slots or more samples by slot: one that can name a
    // single slot draws with the plain shader and that slot's texture alone, which costs the
    // device a texture read a pixel instead of one for every bound slot.
    const unsigned slots = Batch.VertexType == VertexTypeTextured ? S.SlotsNamed : 0;
    const bool several = (slots & (slots - 1)) != 0;
    const int offset = !several ? 0 : slots < 1u << FourSlotsCount ? FourSlotsFamilyOffset : SeveralFamilyOffset;
    d.PixelShader = PixelShaderAt(choice.PixelShader + offset);
    d.Sampler = SamplerFor(S.FilterMode, S.MaxAnisotropy);
    d.Blend = BlendStateFor(choice.Row, S.KeepDestAlpha);
    if (d.PixelShader == nullptr || d.Sampler == nullptr || d.Blend == nullptr || RasterizerFor2D() == nullptr)
        return false;
    if (several) {
        // Every slot the shader declares holds a texture: the device reads an empty slot far more
        // slowly (six textures in the eight slots cost it as much again as eight). The slots
        // named nowhere (or whose texture was released) repeat the first named one.
        const int named = 32 - __builtin_clz(slots);
        d.ViewCount = offset == FourSlotsFamilyOffset ? FourSlotsCount : TextureSlotCount;
        for (int i = 0; i < d.ViewCount; i++)
            d.Views[i] = i < named && S.SlotViews[i] != nullptr ? S.SlotViews[i] : S.SlotViews[__builtin_ctz(slots)];
    } else {
        d.Views[0] = slots != 0 ? S.SlotViews[__builtin_ctz(slots)] : Batch.VertexType >= VertexTypeTextured ? S.TextureView : nullptr;
        d.Views[1] = Batch.VertexType == VertexTypeBlend ? S.BlendView : nullptr;
        d.ViewCount = 2;
    }
    const float on = S.ShaderSwitch ? 1.0f : 0.0f;
    const float base[8] = {choice.AlphaReference, static_cast<float>(choice.AlphaFunction), 0, 0, on, on, on, 0};
    const float blend[4] = {choice.BlendRatio, choice.WipeScale, choice.WipeOffset, 0};
    memcpy(d.PixelBase, base, sizeof(base));
    memcpy(d.PixelBlend, blend, sizeof(blend));
    d.Count = Batch.VertexCount;
    d.Format = format;
    d.Topology = Batch.Topology;
    d.VertexType = Batch.VertexType;
    d.Start = Batch.Start;
    Queue.Count++;
    return true;
}

// Brings the device up to a queued draw's state and draws it.
void DrawQueued(const QueuedDraw &d) {
    ID3D11DeviceContext *c = D3D11.Context.Get();
    if (Bound.Topology != d.Topology) {
        c->IASetPrimitiveTopology(static_cast<D3D11_PRIMITIVE_TOPOLOGY>(d.Topology));
        Bound.Topology = d.Topology;
    }
    const bool quads = IsQuadType(d.VertexType);
    if (quads) BindQuadInputs(d);
    if (!quads && Bound.Layout != D3D11.StandardLayouts[d.Format]) {
        Bound.Layout = D3D11.StandardLayouts[d.Format];
        c->IASetInputLayout(Bound.Layout);
    }
    if (!quads && Bound.VertexShader != D3D11.StandardVertexShaders[d.Format]) {
        Bound.VertexShader = D3D11.StandardVertexShaders[d.Format];
        c->VSSetShader(Bound.VertexShader, nullptr, 0);
        c->GSSetShader(nullptr, nullptr, 0);
    }
    if (!quads && (Bound.VertexBuffer != D3D11.VertexBuffer || Bound.Stride != FormatStride[d.Format])) {
        Bound.VertexBuffer = D3D11.VertexBuffer;
        Bound.Stride = FormatStride[d.Format];
        const UINT stride = static_cast<UINT>(Bound.Stride), offset = 0;
        c->IASetVertexBuffers(0, 1, &D3D11.VertexBuffer, &stride, &offset);
    }
    if (Bound.PixelShader != d.PixelShader) {
        Bound.PixelShader = d.PixelShader;
        c->PSSetShader(d.PixelShader, nullptr, 0);
    }
    // The slots that changed, in one call (textures taking turns one by one change only the first).
    int first = d.ViewCount, last = -1;
    for (int slot = 0; slot < d.ViewCount; slot++) {
        if (d.Views[slot] == Bound.Views[slot]) continue;
        first = slot < first ? slot : first;
        last = slot;
        Bound.Views[slot] = d.Views[slot];
    }
    if (last >= first) c->PSSetShaderResources(static_cast<UINT>(first), static_cast<UINT>(last - first + 1), d.Views + first);
    if (Bound.Samplers[0] != d.Sampler || Bound.Samplers[1] != d.Sampler) {
        ID3D11SamplerState *samplers[2] = {d.Sampler, d.Sampler};
        c->PSSetSamplers(0, 2, samplers);
        Bound.Samplers[0] = Bound.Samplers[1] = d.Sampler;
    }
    if (Bound.Blend != d.Blend) {
        const float factor[4] = {0, 0, 0, 0};
        c->OMSetBlendState(d.Blend, factor, 0xFFFFFFFF);
        Bound.Blend = d.Blend;
    }
    if (Bound.DepthStencil != D3D11.BlitDepthStencil) {
        c->OMSetDepthStencilState(D3D11.BlitDepthStencil, 0);
        Bound.DepthStencil = D3D11.BlitDepthStencil;
    }
    if (Bound.Rasterizer != Objects.Rasterizer2D) {
        c->RSSetState(Objects.Rasterizer2D);
        Bound.Rasterizer = Objects.Rasterizer2D;
    }
    SetConstants(CB_PixelBase, 0, d.PixelBase[0], d.PixelBase[1], d.PixelBase[2], d.PixelBase[3]);
    SetConstants(CB_PixelBase, 16, d.PixelBase[4], d.PixelBase[5], d.PixelBase[6], d.PixelBase[7]);
    SetConstants(CB_PixelBlend, 0, d.PixelBlend[0], d.PixelBlend[1], d.PixelBlend[2], d.PixelBlend[3]);
    BindConstants(Bound.VertexConstants, 0, CB_VertexBase, true);
    BindConstants(Bound.PixelConstants, 1, CB_PixelBase, false);
    BindConstants(Bound.PixelConstants, 4, CB_PixelBlend, false);
    BackendD3D11_UploadDirtyConstantBuffers();
    if (quads)
        c->DrawInstanced(4, static_cast<UINT>(d.Count * (d.VertexType == VertexTypeQuadPair ? 2 : 1)), 0, 0);
    else
        c->Draw(static_cast<UINT>(d.Count), static_cast<UINT>(d.Start / FormatStride[d.Format]));
}

void UnmapQueue() {
    if (Queue.Vertices == nullptr) return;
    Queue.Vertices = nullptr;
    if (D3D11.VertexBuffer != nullptr && D3D11.Context != nullptr) D3D11.Context->Unmap(D3D11.VertexBuffer, 0);
}

// Forgets every queued draw and starts the buffer afresh.
void DropQueue() {
    Queue.Count = Queue.Bytes = 0;
    UnmapQueue();
}

// Ends the open batch: queued when there is something to draw (counted as a draw call), dropped
// when a suppress flag is set or its state cannot be drawn.
void CloseBatch() {
    if (Batch.VertexCount > 0 && !Batch.SuppressWipe && !Batch.SuppressCaller) {
        const int format = IsQuadType(Batch.VertexType) ? 1 : FormatOfType[Batch.VertexType + 3 * Batch.SubMode];
        if (QueueBatch(format)) {
            Queue.Bytes = Batch.Start + Batch.VertexCount * StrideOf(Batch.VertexType, Batch.SubMode);
            Batch.DrawCalls++;
        }
    }
    Batch.VertexCount = 0;
    Batch.FlushPending = 0;
}

// Whether a texture may join the slots of the open batch: 2D textured drawing without a blend
// texture or the program's own shaders, on feature level 10_0 or above (whose shaders take
// eight textures) with the several-textures shaders there, and not a texture being drawn into.
bool SeveralTexturesAllowed(const OrigTexture *texture) {
    return TextureSlotLimit > 1 && D3D11DeviceLimits.FeatureLevel10 && Batch.SubMode == BatchSubMode2D &&
           S.BlendTexture == nullptr && !S.UserShaders && D3D11.SeveralTexturesShaders && !BackendD3D11_TargetHolds(texture);
}

// Places a new batch behind the queued ones, sending the queue first when it has no room.
void OpenBatch(int stride) {
    int start = (Queue.Bytes + stride - 1) / stride * stride;
    const bool wrap = start + BatchBytes > VertexQueueBytes;
    if (wrap || Queue.Count == QueueDraws) BackendD3D11_SubmitQueue();
    if (wrap) start = Queue.Bytes = 0;
    Batch.Start = start;
    Batch.Stride = stride;
}

} // namespace

// ---- Shader choice -------------------------------------------------------------------------------------------

ShaderChoice BackendD3D11_ChooseShaderFor(const ShaderChoiceInput &in) {
    ShaderChoice out = {};
    const int mode = in.BlendMode < 0 || in.BlendMode >= BlendModeCount ? BlendModeNone : in.BlendMode;
    const bool blendTexture = in.Textured && in.BlendTexture;
    out.Row = mode;
    if (mode == BlendModeSubtract) {
        out.Row = BlendModeReverseSubtract;
    } else if (mode == BlendModeNone) {
        if (in.RenderTargetCount > 1) out.Row = BlendModeCopyTargets;
        if (blendTexture) {
            // A wipe always blends; the other kinds when the graph's alpha is used.
            if (in.BlendKind == BlendGraphWipe || in.UseAlphaBlend || in.UseAlphaTest) out.Row = BlendModeAlpha;
        } else if (in.UseAlphaBlend) {
            // A graph's alpha channel, or the alpha of an untextured colour (the primitives).
            out.Row = BlendModeAlpha;
        }
    }
    const BlendRow &row = BlendTable[out.Row];
    const int ignoreAlpha = !in.UseAlphaBlend && !in.UseAlphaTest;
    out.AlphaFunction = D3D11_COMPARISON_GREATER;
    if (in.AlphaTestFunction == AlphaTestLibraryChooses) {
        if (in.UseAlphaTest)
            out.AlphaReference = AlphaTestFormatReference;
        else if (row.Desc.BlendEnable && row.AlphaTestWhenBlending)
            out.AlphaReference = 0;
        else
            out.AlphaReference = NoAlphaTest;
        out.Generic = 0;
    } else {
        out.AlphaFunction = in.AlphaTestFunction;
        out.AlphaReference = static_cast<float>(in.AlphaTestReference);
        out.Generic = in.AlphaTestFunction != D3D11_COMPARISON_GREATER;
    }
    const int kind = row.ShaderKind;
    if (!in.Textured) {
        out.VertexType = VertexTypePlain;
        out.PixelShader = ShaderFirstUntexturedPixel + UntexturedPixelIndex(kind, out.Generic);
        return out;
    }
    const int index = TexturedPixelIndex(kind, in.ShaderSwitch ? 1 : 0, ignoreAlpha, out.Generic);
    if (!blendTexture) {
        out.VertexType = VertexTypeTextured;
        out.PixelShader = ShaderFirstTexturedPixel + ShaderFamilyPlain * ShaderTexturedFamilySize + index;
        return out;
    }
    out.VertexType = VertexTypeBlend;
    const int family = in.BlendKind == BlendGraphWipe       ? ShaderFamilyBlendWipe
                       : in.BlendKind == BlendGraphMultiply ? ShaderFamilyBlendMultiply
                                                            : ShaderFamilyBlendCross;
    out.PixelShader = ShaderFirstTexturedPixel + family * ShaderTexturedFamilySize + index;
    out.BlendRatio = static_cast<float>(in.BlendParam) / 255.0f;
    if (family == ShaderFamilyBlendWipe) {
        const int p = in.BlendParam, r = in.BlendRange;
        if (p >= 255) {
            out.Suppress = 1;
        } else if (r <= 1) {
            // A hard edge: kept where the blend texture's value is at least p.
            out.WipeScale = 255.0f * 256.0f;
            out.WipeOffset = 1.0f - 256.0f * static_cast<float>(p);
        } else {
            // The ramp of the software wipe table: value i gives i*256/(r+1) - l + 256 (of 255).
            const float l = static_cast<float>(p) * (65536.0f / static_cast<float>(r + 1) + 256.0f) / 256.0f;
            out.WipeScale = 256.0f / static_cast<float>(r + 1);
            out.WipeOffset = (256.0f - l) / 255.0f;
        }
    }
    return out;
}

// ---- Batch ---------------------------------------------------------------------------------------------------

int BackendD3D11_BatchFlush(int subMode, int async) {
    if (async) {
        auto body = [subMode]() { return BackendD3D11_BatchFlush(subMode, OnMainThread); };
        return RunOnMainThread(async, body);
    }
    if (!D3D11.Active) return -1;
    CloseBatch();
    const int result = BackendD3D11_SubmitQueue();
    if ((subMode == BatchSubMode2D || subMode == BatchSubMode3D) && subMode != Batch.SubMode) {
        Batch.SubMode = subMode;
        DrawForgetSlots();   // slots hold in the 2D sub-mode only
    }
    return result;
}

int BackendD3D11_SubmitQueue() {
    if (!D3D11.Active) return -1;
    const int count = Queue.Count;
    Queue.Count = 0;
    UnmapQueue();
    if (count == 0) return 0;
    for (int i = 0; i < count; i++) DrawQueued(Queue.Draws[i]);
    return 0;
}

int BackendD3D11_BatchRestart() {
    if (!D3D11.Active) return -1;
    CloseBatch();
    const int result = BackendD3D11_SubmitQueue();
    Queue.Bytes = 0;
    return result;
}

int BackendD3D11_QuadInstances() {
    return D3D11.Active && !Batch.QuadsOff && D3D11.QuadLayout != nullptr && D3D11.QuadPairLayout != nullptr &&
                   D3D11.QuadVertexShader != nullptr && D3D11.QuadCornerBuffer != nullptr && D3D11.QuadTopBuffer != nullptr
               ? 1
               : 0;
}

void BackendD3D11_DisableQuadInstances(int disable) { Batch.QuadsOff = disable != 0; }

void *BackendD3D11_BatchReserve(int vertexType, int count, int topology) {
    // More of what the open batch holds, with room in it: nothing else to decide (an open batch
    // has its queue mapped; a flush, a sub-mode change or a lost device close it first).
    if (vertexType == Batch.VertexType && topology == Batch.Topology && Batch.VertexCount > 0 && !Batch.FlushPending &&
        count > 0 && count < BatchBytes && (Batch.VertexCount + count + 1) * Batch.Stride <= BatchBytes && Queue.Vertices != nullptr) {
        uint8_t *at = Queue.Vertices + Batch.Start + Batch.VertexCount * Batch.Stride;
        Batch.VertexCount += count;
        if (vertexType == VertexTypeTextured) S.SlotsNamed |= 1u << S.Slot;
        return at;
    }
    if (!D3D11.Active || Queue.Draws == nullptr || vertexType < 0 || vertexType > VertexTypeQuadPair || count <= 0)
        return nullptr;
    if (IsQuadType(vertexType)) {
        if (!BackendD3D11_QuadInstances()) return nullptr;
        topology = TopologyTriangleStrip;
    }
    const int stride = StrideOf(vertexType, Batch.SubMode);
    const int limit = BatchBytes / stride;
    if (count >= limit) return nullptr;
    if (vertexType != Batch.VertexType || topology != Batch.Topology || Batch.FlushPending ||
        Batch.VertexCount + count >= limit) {
        if (Batch.VertexCount > 0 || Batch.FlushPending) CloseBatch();
        Batch.VertexType = vertexType;
        Batch.Topology = topology;
    }
    if (Batch.VertexCount == 0) OpenBatch(stride);
    if (Queue.Vertices == nullptr) {
        // Queues follow one another through the buffer: the device may still read the earlier
        // ones, which are never written over until the buffer is started afresh.
        const D3D11_MAP how = Batch.Start == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (D3D11.VertexBuffer == nullptr || FAILED(D3D11.Context->Map(D3D11.VertexBuffer, 0, how, 0, &mapped)))
            return nullptr;
        Queue.Vertices = static_cast<uint8_t *>(mapped.pData);
    }
    uint8_t *at = Queue.Vertices + Batch.Start + Batch.VertexCount * stride;
    Batch.VertexCount += count;
    if (vertexType == VertexTypeTextured) S.SlotsNamed |= 1u << S.Slot;
    return at;
}

void BackendD3D11_BatchUnreserve(int count) {
    if (count > 0 && count <= Batch.VertexCount) Batch.VertexCount -= count;
}

int BackendD3D11_BeginScene() {
    if (!D3D11.Active) return -1;
    const int result = BackendD3D11_BatchFlush(BatchSubMode2D, OnMainThread);
    // The scene names only the current slot so far; the others are named again as they are asked for.
    S.SlotsNamed = S.Texture != nullptr ? 1u << S.Slot : 0;
    DrawForgetSlots();
    return result;
}

int BackendD3D11_DrawCallCount() { return Batch.DrawCalls; }
void BackendD3D11_ResetDrawCallCount() { Batch.DrawCalls = 0; }

// ---- State setters ---------------------------------------------------------------------------------------------

int BackendD3D11_SetTexture(OrigTexture *texture) {
    if (!D3D11.Active) return -1;
    ID3D11ShaderResourceView *view = texture != nullptr ? BackendD3D11_TextureRecordOf(texture)->ShaderResourceView : nullptr;
    if (texture == S.Texture && view == S.TextureView) return S.Slot;
    // A batch of another vertex type draws one texture: the old rule, a batch per texture.
    if (texture == nullptr || (Batch.VertexCount > 0 && Batch.VertexType != VertexTypeTextured)) CloseBatch();
    int slot = -1;
    const bool several = texture != nullptr && SeveralTexturesAllowed(texture);
    if (several && !S.SlotsAlone) {
        for (int i = 0; i < S.SlotCount && slot < 0; i++)
            if (S.SlotTextures[i] == texture && S.SlotViews[i] == view) slot = i;
        if (slot < 0 && S.SlotCount == TextureSlotLimit) {
            CloseBatch();
            S.SlotCount = 0;
            S.SlotsNamed = 0;
            DrawForgetSlots();
        }
    } else if (texture != nullptr) {
        // The old rule, both into and out of a batch that must hold its texture alone.
        CloseBatch();
        S.SlotCount = 0;
        S.SlotsNamed = 0;
        DrawForgetSlots();
    }
    if (texture != nullptr) S.SlotsAlone = !several;
    if (texture != nullptr && slot < 0) {
        slot = S.SlotCount++;
        S.SlotTextures[slot] = texture;
        S.SlotViews[slot] = view;
    }
    if ((texture == nullptr) != (S.Texture == nullptr)) S.Chosen = 0;
    S.Texture = texture;
    S.TextureView = view;
    S.Slot = slot > 0 ? slot : 0;
    if (texture != nullptr) S.SlotsNamed |= 1u << S.Slot;
    return S.Slot;
}

int BackendD3D11_SetBlendTexture(OrigTexture *texture, int width, int height) {
    if (!D3D11.Active) return -1;
    ID3D11ShaderResourceView *view = texture != nullptr ? BackendD3D11_TextureRecordOf(texture)->ShaderResourceView : nullptr;
    if (texture == S.BlendTexture && view == S.BlendView && width == S.BlendWidth && height == S.BlendHeight) return 0;
    CloseBatch();
    if ((texture == nullptr) != (S.BlendTexture == nullptr)) {
        S.Chosen = 0;
        DrawForgetSlots();   // a blend texture keeps its texture alone in the batch
    }
    S.BlendTexture = texture;
    S.BlendView = view;
    S.BlendWidth = width;
    S.BlendHeight = height;
    return 0;
}

int BackendD3D11_SetBlendTextureParam(int kind, int param, int range) {
    if (!D3D11.Active) return -1;
    param = param < 0 ? 0 : param > 255 ? 255 : param;
    range = range < 0 ? 0 : range > 255 ? 255 : range;
    if (kind == S.BlendKind && param == S.BlendParam && range == S.BlendRange) return 0;
    CloseBatch();
    S.BlendKind = kind;
    S.BlendParam = param;
    S.BlendRange = range;
    S.Chosen = 0;
    return 0;
}

int BackendD3D11_SetBlend(int mode, int alphaTest, int useAlpha) {
    if (!D3D11.Active) return -1;
    alphaTest = alphaTest != 0;
    useAlpha = useAlpha != 0;
    if (mode == S.BlendMode && alphaTest == S.UseAlphaTest && useAlpha == S.UseAlphaBlend) return 0;
    CloseBatch();
    S.BlendMode = mode;
    S.UseAlphaTest = alphaTest;
    S.UseAlphaBlend = useAlpha;
    S.Chosen = 0;
    return 0;
}

int BackendD3D11_SetAlphaTest(int function, int reference) {
    if (!D3D11.Active) return -1;
    if (function < D3D11_COMPARISON_NEVER || function > D3D11_COMPARISON_ALWAYS) function = AlphaTestLibraryChooses;
    reference = reference < 0 ? 0 : reference > 255 ? 255 : reference;
    if (function == S.AlphaTestFunction && reference == S.AlphaTestReference) return 0;
    CloseBatch();
    S.AlphaTestFunction = function;
    S.AlphaTestReference = reference;
    S.Chosen = 0;
    return 0;
}

int BackendD3D11_SetFilter(int mode) {
    if (!D3D11.Active) return -1;
    mode = mode < FilterNearest || mode > FilterAnisotropic ? FilterNearest : mode;
    if (mode == S.FilterMode) return 0;
    CloseBatch();
    S.FilterMode = mode;
    return 0;
}

int BackendD3D11_SetMaxAnisotropy(int count) {
    if (!D3D11.Active) return -1;
    count = count < 1 ? 1 : count > 16 ? 16 : count;
    if (count == S.MaxAnisotropy) return 0;
    CloseBatch();
    S.MaxAnisotropy = count;
    return 0;
}

int BackendD3D11_SetShaderSwitch(int on) {
    if (!D3D11.Active) return -1;
    on = on != 0;
    if (on == S.ShaderSwitch) return 0;
    CloseBatch();
    S.ShaderSwitch = on;
    S.Chosen = 0;
    return 0;
}

int BackendD3D11_SetKeepDestAlpha(int on) {
    if (!D3D11.Active) return -1;
    on = on != 0;
    if (on == S.KeepDestAlpha) return 0;
    CloseBatch();
    S.KeepDestAlpha = on;
    return 0;
}

int BackendD3D11_ApplyState(int flags, const BackendDrawState *state) {
    if (!D3D11.Active || state == nullptr) return -1;
    int useBlend = 0, useTest = 0;
    if (state->UserShaders) {
        useBlend = S.UseAlphaBlend;
        useTest = S.UseAlphaTest;
    } else if ((flags & DrawFlag2D) && (flags & DrawFlagTrans)) {
        const int alpha = (flags & DrawFlagAlphaChannel) != 0, testFormat = (flags & DrawFlagAlphaTestFormat) != 0;
        const bool fraction = !(flags & DrawFlagIntegerPosition) &&
                              (state->PositionX != static_cast<float>(static_cast<int>(state->PositionX)) ||
                               state->PositionY != static_cast<float>(static_cast<int>(state->PositionY)));
        if (!alpha && !testFormat) {
            useBlend = useTest = 0;
        } else if ((state->BlendMode != BlendModeNone && state->BlendMode != BlendModeKeepTarget) ||
                   (fraction && state->FilterMode != FilterNearest)) {
            useBlend = 1;
            useTest = 0;
        } else {
            useBlend = alpha;
            useTest = testFormat;
        }
    }
    BackendD3D11_SetBlend(state->BlendMode, useTest, useBlend);
    BackendD3D11_SetAlphaTest(state->AlphaTestMode, state->AlphaTestParam);
    BackendD3D11_SetShaderSwitch(state->ShaderSwitch);
    BackendD3D11_SetKeepDestAlpha(state->KeepDestAlpha);
    if ((state->UserShaders != 0) != (S.UserShaders != 0)) {
        CloseBatch();
        S.UserShaders = state->UserShaders != 0;
        DrawForgetSlots();   // the program's shaders take one texture a batch
    }
    BackendD3D11_SetFilter(state->FilterMode);
    BackendD3D11_SetMaxAnisotropy(state->MaxAnisotropy);
    S.LastFlags = flags;
    return 0;
}

int BackendD3D11_ChooseShaders() {
    if (!D3D11.Active) return -1;
    const int type = S.Texture == nullptr ? VertexTypePlain : S.BlendTexture != nullptr ? VertexTypeBlend : VertexTypeTextured;
    return ChoiceFor(type).VertexType;
}

int BackendD3D11_LastAppliedFlags() { return S.LastFlags; }

void BackendD3D11_ForceReapply() { ForgetBindings(); }

// ---- Release -------------------------------------------------------------------------------------------------

void BackendD3D11_ForgetConstantBuffer(ID3D11Buffer *buffer) {
    for (int slot = 0; slot < ConstantBufferSlotCount; slot++) {
        ID3D11Buffer *none = nullptr;
        if (Bound.VertexConstants[slot] == buffer) {
            Bound.VertexConstants[slot] = nullptr;
            if (D3D11.Context != nullptr) D3D11.Context->VSSetConstantBuffers(static_cast<UINT>(slot), 1, &none);
        }
        if (Bound.PixelConstants[slot] == buffer) {
            Bound.PixelConstants[slot] = nullptr;
            if (D3D11.Context != nullptr) D3D11.Context->PSSetConstantBuffers(static_cast<UINT>(slot), 1, &none);
        }
    }
}

void BackendD3D11_ForgetTexture(OrigTexture *texture) {
    // Queued draws, the open batch's too, may sample it: they go to the device while it exists.
    CloseBatch();
    if (Queue.Count > 0) BackendD3D11_SubmitQueue();
    if (S.Texture == texture) BackendD3D11_SetTexture(nullptr);
    if (S.BlendTexture == texture) BackendD3D11_SetBlendTexture(nullptr, 0, 0);
    // Its slot stays taken (the other slots keep their numbers) but binds nothing.
    for (int i = 0; i < S.SlotCount; i++)
        if (S.SlotTextures[i] == texture) {
            S.SlotTextures[i] = nullptr;
            S.SlotViews[i] = nullptr;
            S.SlotsNamed &= ~(1u << i);
            DrawForgetSlots();
        }
}

void BackendD3D11_UnbindTextures() {
    BackendD3D11_SetTexture(nullptr);
    BackendD3D11_SetBlendTexture(nullptr, 0, 0);
    S.SlotCount = S.Slot = 0;
    S.SlotsNamed = 0;
    DrawForgetSlots();
    ID3D11ShaderResourceView *none[TextureSlotCount] = {};
    D3D11.Context->PSSetShaderResources(0, TextureSlotCount, none);
    BackendD3D11_ForceReapply();
}

int BackendD3D11_TextureSlot() { return S.Slot; }

void BackendD3D11_LimitTextureSlots(int slots) {
    TextureSlotLimit = slots < 1 ? 1 : slots > TextureSlotCount ? TextureSlotCount : slots;
    if (!D3D11.Active) return;
    // The slots handed out so far no longer hold: the drawing side asks again.
    BackendD3D11_UnbindTextures();
    DrawForgetBoundState();
}

void BackendD3D11_ReleaseCachedStateObjects() {
    // Queued draws name the objects released here: they are dropped with them.
    DropQueue();
    for (auto &row : Objects.Blend)
        for (ID3D11BlendState *&state : row) ReleaseCounted(state);
    for (auto &filter : Objects.Samplers)
        for (ID3D11SamplerState *&state : filter) ReleaseCounted(state);
    ReleaseCounted(Objects.Rasterizer2D);
    BackendD3D11_ReleaseSimpleBlitStates();
}

void BackendD3D11_ResetBatchAndState() {
    const int drawCalls = Batch.DrawCalls, quadsOff = Batch.QuadsOff;
    memset(&Batch, 0, sizeof(Batch));
    Batch.DrawCalls = drawCalls;
    Batch.QuadsOff = quadsOff;
    Batch.Topology = TopologyTriangleList;
    DropQueue();
    DefaultState();
    ForgetBindings();
}

int BackendD3D11_OpenDrawQueue() {
    if (Queue.Draws == nullptr) Queue.Draws = static_cast<QueuedDraw *>(MV_ALLOC(sizeof(QueuedDraw) * QueueDraws));
    Queue.Count = Queue.Bytes = 0;
    return Queue.Draws != nullptr ? 0 : -1;
}

void BackendD3D11_CloseDrawQueue() {
    UnmapQueue();
    if (Queue.Draws != nullptr) MV_FREE(Queue.Draws);
    Queue = DrawQueue{};
}

} // namespace Morva
