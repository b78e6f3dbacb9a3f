// The Direct3D 11 back end's own state and the helpers its sources share (device and formats,
// swap chain and targets, textures, buffers and layouts, batch and state, shaders).
#ifndef MVGRAPHICSD3D11STATE_H
#define MVGRAPHICSD3D11STATE_H

#include "mvwin.h"

#include <d3d11.h>
#include <dxgi.h>

#include "../mvasyncload.h"
#include "../mvbaseimage.h"
#include "../mvshaderset.h"
#include "mvgraphicsd3d11.h"

namespace Morva {

// ---- Object counters -------------------------------------------------------------------------------
struct D3D11ObjectCounters {
    int Buffer, Texture1D, Texture2D, Texture3D, ShaderResourceView, RenderTargetView, DepthStencilView, InputLayout,
        VertexShader, GeometryShader, PixelShader, BlendState, DepthStencilState, RasterizerState, SamplerState;
};
extern D3D11ObjectCounters D3D11Counters;

inline int &CounterOf(ID3D11Buffer *) { return D3D11Counters.Buffer; }
inline int &CounterOf(ID3D11Texture1D *) { return D3D11Counters.Texture1D; }
inline int &CounterOf(ID3D11Texture2D *) { return D3D11Counters.Texture2D; }
inline int &CounterOf(ID3D11Texture3D *) { return D3D11Counters.Texture3D; }
inline int &CounterOf(ID3D11ShaderResourceView *) { return D3D11Counters.ShaderResourceView; }
inline int &CounterOf(ID3D11RenderTargetView *) { return D3D11Counters.RenderTargetView; }
inline int &CounterOf(ID3D11DepthStencilView *) { return D3D11Counters.DepthStencilView; }
inline int &CounterOf(ID3D11InputLayout *) { return D3D11Counters.InputLayout; }
inline int &CounterOf(ID3D11VertexShader *) { return D3D11Counters.VertexShader; }
inline int &CounterOf(ID3D11GeometryShader *) { return D3D11Counters.GeometryShader; }
inline int &CounterOf(ID3D11PixelShader *) { return D3D11Counters.PixelShader; }
inline int &CounterOf(ID3D11BlendState *) { return D3D11Counters.BlendState; }
inline int &CounterOf(ID3D11DepthStencilState *) { return D3D11Counters.DepthStencilState; }
inline int &CounterOf(ID3D11RasterizerState *) { return D3D11Counters.RasterizerState; }
inline int &CounterOf(ID3D11SamplerState *) { return D3D11Counters.SamplerState; }

// ---- The device's thread -------------------------------------------------------------------------------
// The device and its immediate context belong to the thread that sets the back end up (the main
// thread); loader threads hand their device work to it. Every call through the back end's pointers
// to the device and the context, and every release of a device object, notes its thread: a call
// from any other thread is counted (the tests read the count, which must stay 0).
struct D3D11ThreadRecord {
    uint32_t Owner;            // the thread that set the back end up
    int OffThreadCalls;
};
extern D3D11ThreadRecord D3D11Thread;
inline void BackendD3D11_NoteDeviceCall() {
    if (Os().GetCurrentThreadId() != D3D11Thread.Owner) __atomic_add_fetch(&D3D11Thread.OffThreadCalls, 1, __ATOMIC_RELAXED);
}

// The device or the immediate context: a pointer that notes the thread of each call through it.
template <typename T> struct MainThreadObject {
    T *Object;
    T *operator->() const {
        BackendD3D11_NoteDeviceCall();
        return Object;
    }
    T *Get() const {
        BackendD3D11_NoteDeviceCall();
        return Object;
    }
    T **Out() { return &Object; }   // where a creating call stores it
    MainThreadObject &operator=(T *object) {
        Object = object;
        return *this;
    }
    bool operator==(std::nullptr_t) const { return Object == nullptr; }
    bool operator!=(std::nullptr_t) const { return Object != nullptr; }
};

// Releases a counted device object and lowers its counter.
template <typename T> void ReleaseCounted(T *&object) {
    if (object == nullptr) return;
    BackendD3D11_NoteDeviceCall();
    object->Release();
    object = nullptr;
    CounterOf(static_cast<T *>(nullptr))--;
}
// Releases an object the counters do not track (DXGI objects, the device, contexts).
template <typename T> void ReleasePlain(T *&object) {
    if (object == nullptr) return;
    BackendD3D11_NoteDeviceCall();
    object->Release();
    object = nullptr;
}
template <typename T> void ReleasePlain(MainThreadObject<T> &object) { ReleasePlain(object.Object); }

// ---- Creation wrappers (each raises its counter on success) ------------------------------------------
HRESULT BackendD3D11_CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data, ID3D11Buffer **out,
                           int async);
HRESULT BackendD3D11_CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                              ID3D11Texture2D **out, int async);
HRESULT BackendD3D11_CreateShaderResourceView(ID3D11Resource *resource, const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                       ID3D11ShaderResourceView **out, int async);
HRESULT BackendD3D11_CreateRenderTargetView(ID3D11Resource *resource, const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                     ID3D11RenderTargetView **out, int async);
HRESULT BackendD3D11_CreateDepthStencilView(ID3D11Resource *resource, const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                     ID3D11DepthStencilView **out, int async);
HRESULT BackendD3D11_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *code, size_t size,
                                ID3D11InputLayout **out, int async);
HRESULT BackendD3D11_CreateVertexShader(const void *code, size_t size, ID3D11VertexShader **out, int async);
HRESULT BackendD3D11_CreatePixelShader(const void *code, size_t size, ID3D11PixelShader **out, int async);
HRESULT BackendD3D11_CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out, int async);
HRESULT BackendD3D11_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc, ID3D11DepthStencilState **out, int async);
HRESULT BackendD3D11_CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc, ID3D11RasterizerState **out, int async);
HRESULT BackendD3D11_CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out, int async);
void BackendD3D11_UpdateSubresource(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box, const void *data,
                             UINT rowPitch, UINT depthPitch, int async);

// ---- Formats ----------------------------------------------------------------------------------------------
// A test may narrow what the device reports: the hook gets each format's support bits and returns
// the bits to use (null: the device's answer stands). Set it before BackendD3D11_Setup.
typedef UINT (*D3D11FormatSupportFilter)(DXGI_FORMAT format, UINT support);
extern D3D11FormatSupportFilter D3D11FormatSupportHook;

struct D3D11FormatTable {
    DXGI_FORMAT Texture[TextureFormatCount];   // 0: none available
    DXGI_FORMAT Screen;
    DXGI_FORMAT DepthTexture[3], DepthView[3]; // 16, 24 and 32 bits
};
// Chooses every device format through support(format) (the CheckFormatSupport bits, or -1 when
// the call fails) and logs each choice; pure apart from the log.
void BackendD3D11_ChooseFormats(D3D11FormatTable *table, int (*support)(DXGI_FORMAT format));
const wchar_t *BackendD3D11_FormatName(DXGI_FORMAT format);
// The ColorFormat of a device format's texels (null for formats the back end never uploads to).
const ColorFormat *BackendD3D11_UploadColorFormat(DXGI_FORMAT format);
int BackendD3D11_IsBlockCompressedFormat(DXGI_FORMAT format);
int BackendD3D11_FormatBytesPerPixel(DXGI_FORMAT format);   // per 4x4 block for block formats

// ---- Records ------------------------------------------------------------------------------------------------
// The back end's record following each OrigTexture.
struct D3D11TextureRecord {
    ID3D11Texture2D *Texture;
    ID3D11Texture2D *MultiSampleTexture;
    ID3D11ShaderResourceView *ShaderResourceView;
    ID3D11RenderTargetView **RenderTargetViews;   // one per mip level and face (render targets)
    int RenderTargetViewCount;
    ID3D11Texture2D *DepthTexture;
    ID3D11DepthStencilView **DepthStencilViews;
    int DepthStencilViewCount;
    DXGI_FORMAT Format;
    int SampleCount, SampleQuality;
};
inline D3D11TextureRecord *BackendD3D11_TextureRecordOf(OrigTexture *piece) {
    return static_cast<D3D11TextureRecord *>(piece->BackendTexture);
}

struct D3D11ConstantBuffer {
    int Size;
    ID3D11Buffer *Buffer;
    uint8_t *Data;             // the CPU copy, in the same heap block after the record
    int Dirty;
    D3D11ConstantBuffer *Prev, *Next;
};
D3D11ConstantBuffer *BackendD3D11_CreateConstantBuffer(int size, int async);
int BackendD3D11_UpdateConstantBuffer(D3D11ConstantBuffer *buffer);
// A buffer's CPU copy changed (main thread): the next draw uploads it.
void BackendD3D11_MarkConstantBufferDirty(D3D11ConstantBuffer *buffer);
// Uploads every buffer whose CPU copy changed since the last call; without a change it walks
// no list and takes no lock.
void BackendD3D11_UploadDirtyConstantBuffers();
void BackendD3D11_ReleaseConstantBuffer(D3D11ConstantBuffer *buffer);

constexpr int SwapChainMax = 256;
struct D3D11SwapChainEntry {
    int InUse;
    HWND Window;
    int MainWindowed;
    IDXGISwapChain *SwapChain;
    DXGI_SWAP_CHAIN_DESC Desc;
    IDXGIOutput *Output;
    ID3D11Texture2D *BackBuffer;
    D3D11_TEXTURE2D_DESC BackBufferDesc;
    ID3D11ShaderResourceView *BackBufferView;
    ID3D11RenderTargetView *BackBufferTarget;
};
int BackendD3D11_GetSwapChain(HWND window);
// The sample count and quality the device supports for a format, at most the requested ones.
void BackendD3D11_SupportedSamples(DXGI_FORMAT format, int count, int quality, UINT *outCount, UINT *outQuality);
int BackendD3D11_CreateDepthBuffer();
int BackendD3D11_SetupSubBackBuffer();

// The seven constant buffers and what the shaders read from them (main/windows/shaders/mvcommon.hlsli).
constexpr int ConstantBufferCount = 7;
constexpr int ConstantBufferSizes[ConstantBufferCount] = {768, 256, 288, 2592, 64, 96, 256};
enum ConstantBufferIndex {
    CB_VertexBase = 0,     // vertex slot 0: Transform2D, view, projection, world
    CB_PixelBase = 1,      // pixel slot 1: AlphaTest, ShaderSwitch
    CB_VertexOther = 2,    // vertex slot 2: 3D extras (kept for the 3D path)
    CB_Lights = 3,         // vertex slot 3: lights (kept for the 3D path)
    CB_PixelBlend = 4,     // pixel slot 4: BlendParam
    CB_PixelMask = 5,      // pixel slot 5: mask parameters
    CB_PixelOther = 6      // pixel slot 6: 3D extras
};
constexpr int ConstantBufferSlotCount = 14;

// ---- Blend table -------------------------------------------------------------------------------------------
struct BlendRow {
    int ShaderKind;
    D3D11_RENDER_TARGET_BLEND_DESC Desc;
    int AlphaTestWhenBlending;
};
extern const BlendRow BlendTable[BlendModeCount];

// ---- Shader choice (pure) ------------------------------------------------------------------------------------
struct ShaderChoiceInput {
    int BlendMode;
    int UseAlphaBlend, UseAlphaTest;
    int AlphaTestFunction, AlphaTestReference;   // function AlphaTestLibraryChooses: the library chooses
    int Textured;
    int BlendTexture;                            // a blend texture is bound
    int BlendKind, BlendParam, BlendRange;
    int RenderTargetCount;
    int ShaderSwitch;
};
// The library's alpha test: an image without alpha on an alpha-test format keeps alpha above
// 16 of 255; no test is a reference of -1.
constexpr float AlphaTestFormatReference = 16;
constexpr float NoAlphaTest = -1;
struct ShaderChoice {
    int Row;                   // blend table row (a BlendMode constant)
    int VertexType;            // VertexTypePlain, VertexTypeTextured or VertexTypeBlend
    int PixelShader;           // entry of the shader block
    int Generic;               // generic alpha-test selector
    float AlphaReference;      // 0..255, NoAlphaTest
    int AlphaFunction;         // comparison function for the generic test
    int Suppress;              // draw nothing (a wipe at its end)
    float BlendRatio, WipeScale, WipeOffset;
};
ShaderChoice BackendD3D11_ChooseShaderFor(const ShaderChoiceInput &input);

// ---- Back-end state --------------------------------------------------------------------------------------------
struct D3D11Backend {
    int Active;
    HMODULE D3D11Library, DxgiLibrary;
    IDXGIFactory *Factory;     // an IDXGIFactory1 when that could be made
    int Factory1;
    IDXGIAdapter *Adapter;
    MainThreadObject<ID3D11Device> Device;
    MainThreadObject<ID3D11DeviceContext> Context;
    ID3D11DeviceContext *DeferredContext;
    IDXGIDevice1 *DxgiDevice;
    D3D_FEATURE_LEVEL FeatureLevel;
    int DeviceLost;

    D3D11FormatTable Formats;

    D3D11SwapChainEntry SwapChains[SwapChainMax];
    int SwapChainCount;
    int MainSwapChain;          // index of the main window's entry, -1 none
    int FullScreenEntered;

    ID3D11Texture2D *DepthTexture;
    ID3D11DepthStencilView *DepthView;
    int DepthWidth, DepthHeight, DepthBits;

    ID3D11Texture2D *SubBackBuffer;
    ID3D11ShaderResourceView *SubBackBufferView;
    ID3D11RenderTargetView *SubBackBufferTarget;
    DXGI_FORMAT SubBackBufferFormat;

    ID3D11Buffer *VertexBuffer;        // the standard dynamic buffer: a queue of batches (VertexQueueBytes)
    ID3D11Buffer *BlitVertexBuffer;    // four vertices of the simple blit
    ID3D11Buffer *QuadCornerBuffer;    // the four corners of the rectangle strip drawn per instance
    ID3D11Buffer *QuadTopBuffer;       // per instance 0, 1, 0, 1...: under layer, then the rectangle

    D3D11ConstantBuffer *ConstantBuffers[ConstantBufferCount];
    D3D11ConstantBuffer *ConstantBufferList;
    DebugCriticalSection ConstantBufferLock;
    int ConstantBufferLockReady;

    ID3D11InputLayout *StandardLayouts[ShaderStandardVertexCount];
    ID3D11InputLayout *BlitLayout, *Blit8Layout;
    ID3D11InputLayout *QuadLayout;     // vertex type 3; null: rectangles are drawn as six vertices each
    ID3D11InputLayout *QuadPairLayout; // vertex type 4: each record drawn twice, under layer then top

    uint8_t *ShaderCode;               // the unpacked block
    const uint8_t *ShaderBytes[ShaderCodeEntryCount];
    int ShaderSizes[ShaderCodeEntryCount];
    ID3D11VertexShader *StandardVertexShaders[ShaderStandardVertexCount];
    ID3D11PixelShader *UntexturedPixelShaders[ShaderUntexturedPixelCount];
    ID3D11PixelShader *TexturedPixelShaders[ShaderTexturedPixelCount];
    ID3D11PixelShader *MaskPixelShaders[ShaderMaskCount];
    ID3D11VertexShader *BlitVertexShader, *Blit8VertexShader;
    ID3D11PixelShader *BlitPixelShader;
    ID3D11VertexShader *QuadVertexShader;
    int SeveralTexturesShaders;        // every shader of the several-textures family exists

    ID3D11BlendState *BlitOpaqueBlend, *BlitAlphaBlend;
    ID3D11SamplerState *BlitPointSampler, *BlitLinearSampler;
    ID3D11RasterizerState *BlitRasterizer;
    ID3D11DepthStencilState *BlitDepthStencil;
};
extern D3D11Backend D3D11;

// Render target views of the screen: the sub back buffer when in use, else the main swap chain's.
ID3D11RenderTargetView *BackendD3D11_ScreenRenderTargetView();
// The first half of the present: the screen copied (scaled, centred) into the window's buffer.
// 0; PresentDeviceLost when resizing the window's buffers found the device removed; -1 otherwise.
int BackendD3D11_ComposeWindowBuffer();
// Reads a rectangle of the window's buffer into a new ARGB8 image (what the next Present shows).
int BackendD3D11_ReadWindowBuffer(int x, int y, int width, int height, BaseImage *image);

// The standard vertex buffer holds the queued batches, queue after queue until it is full, each
// batch at most 65536 bytes.
constexpr int VertexQueueBytes = 32 * 65536;
// Unmaps the vertex buffer and draws every flushed batch still queued; what the device does next
// (a texture update, a release) cannot change them. The open batch must be empty (closed first):
// its vertices lie in the mapping.
int BackendD3D11_SubmitQueue();
// Draws what is queued, as BackendD3D11_BatchFlush does, and starts the vertex buffer afresh: the
// next batch maps it with discard at its start, so that the draws after it (a benchmark's timed
// calls) meet no full buffer and no map before a whole buffer's worth.
int BackendD3D11_BatchRestart();
// The queue's list of draws, made and freed with the standard vertex buffer.
int BackendD3D11_OpenDrawQueue();
void BackendD3D11_CloseDrawQueue();

// Parts of setup and release that live with their own area.
int BackendD3D11_CreateStandardVertexBuffer();
int BackendD3D11_CreateConstantBuffers();
void BackendD3D11_ReleaseConstantBuffers();
int BackendD3D11_CreateInputLayouts();
int BackendD3D11_CreateSimpleBlitStates();
void BackendD3D11_ReleaseBuffersAndLayouts();
int BackendD3D11_UnpackShaderCode();
int BackendD3D11_CreateShaders();
void BackendD3D11_ReleaseShaders();
void BackendD3D11_ReleaseSwapChains();
void BackendD3D11_ReleaseDepthBuffer();
void BackendD3D11_ReleaseSubBackBuffer();
void BackendD3D11_ResetBatchAndState();
void BackendD3D11_ResetTargets();          // drops cached state objects and pointers (release and recreation)
void BackendD3D11_ReleaseCachedStateObjects();   // also drops the queued draws
void BackendD3D11_ReleaseSimpleBlitStates();
// Drops every cached binding of a constant buffer or texture piece about to be released.
void BackendD3D11_ForgetConstantBuffer(ID3D11Buffer *buffer);
void BackendD3D11_ForgetTexture(OrigTexture *texture);
// Unbinds the texture, the blend texture and every texture slot, on the device too (before a
// texture becomes a target); the drawing side must forget what it bound as well.
void BackendD3D11_UnbindTextures();
// 1 when the piece is the texture of a bound render target (drawing it would read the target).
int BackendD3D11_TargetHolds(const OrigTexture *texture);
void BackendD3D11_ForgetRenderTarget(GraphOrig *orig);
// The 2D transform in the vertex constants for a draw target of this size.
void BackendD3D11_SetTransform2D(int width, int height);

} // namespace Morva

#endif
