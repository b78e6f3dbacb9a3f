// Direct3D 11 device: the two libraries bound at run time, the factory with its fallback, the
// adapter table, the device with its feature-level rules, the limits, the whole start-up and the
// release in its fixed order with the report of objects still alive.
#include "mvgraphicsd3d11state.h"

#include "../mvscreen.h"
#include "mvwindow.h"

namespace Morva {

// Read by CreateDevice for the lowest feature level, WARP and threading. ReleaseAll leaves it
// alone, so the settings hold for the next start as well.
D3D11Settings D3D11Setting;
// Zero until BackendD3D11_Setup has made the device, and zeroed again by ReleaseAll.
D3D11Limits D3D11DeviceLimits;
// Raised by CreateCounted for each object it makes and printed by LogObjectReport.
D3D11ObjectCounters D3D11Counters;
D3D11ThreadRecord D3D11Thread;
// The whole state of the back end. ReleaseAll clears it with memset, so a field that must survive
// a restart has to be saved around that, as the lock is.
D3D11Backend D3D11;

namespace {

// ---- Adapter table (filled once per process) ---------------------------------------------------------
constexpr int AdapterMax = 16;
// Adapters and outputs beyond these two bounds are left out of the table.
constexpr int OutputMax = 32;
struct AdapterRecord {
    DXGI_ADAPTER_DESC Desc;
    DXGI_OUTPUT_DESC Outputs[OutputMax];
    int OutputCount;
};
// The table outlives ReleaseAll, so a second start reuses what the first one found. Entry 0 comes
// from EnumAdapters(0), the same index that CreateDevice asks for.
struct AdapterTable {
    int Filled;
    AdapterRecord Adapters[AdapterMax];
    int Count;
} Adapters;

// The libraries are loaded at run time, so their functions are called through these types.
// CreateDXGIFactory1 and CreateDXGIFactory share this signature.
typedef HRESULT(WINAPI *CreateFactoryFn)(REFIID, void **);
typedef HRESULT(WINAPI *CreateDeviceFn)(IDXGIAdapter *, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL *,
                                        UINT, UINT, ID3D11Device **, D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);

void LogResult(bool ok) { LogFormat(ok ? L"成功" : L"失敗"); }

// Creates the factory: IDXGIFactory1, else IDXGIFactory.
int CreateFactory() {
    LogText(L"API CreateDXGIFactory1 のアドレスを取得します.... ");
    CreateFactoryFn create1 = reinterpret_cast<CreateFactoryFn>(
        FindSystemFunction(D3D11.DxgiLibrary, "CreateDXGIFactory1"));
    LogResult(create1 != nullptr);
    if (create1 != nullptr) {
        LogText(L"IDXGIFactory1 を作成します.... ");
        void *factory = nullptr;
        const HRESULT result = create1(__uuidof(IDXGIFactory1), &factory);
        LogResult(SUCCEEDED(result) && factory != nullptr);
        // A missing function or a failed call is not the end: control falls through to the older
        // CreateDXGIFactory below.
        if (SUCCEEDED(result) && factory != nullptr) {
            // IDXGIFactory1 derives from IDXGIFactory, so one pointer serves both cases, and
            // Factory1 records which interface it really is.
            D3D11.Factory = static_cast<IDXGIFactory *>(factory);
            D3D11.Factory1 = 1;
            return 0;
        }
    }
    LogText(L"API CreateDXGIFactory のアドレスを取得します.... ");
    CreateFactoryFn create = reinterpret_cast<CreateFactoryFn>(
        FindSystemFunction(D3D11.DxgiLibrary, "CreateDXGIFactory"));
    LogResult(create != nullptr);
    if (create == nullptr) return -1;
    LogText(L"IDXGIFactory を作成します.... ");
    void *factory = nullptr;
    const HRESULT result = create(__uuidof(IDXGIFactory), &factory);
    LogResult(SUCCEEDED(result) && factory != nullptr);
    if (FAILED(result) || factory == nullptr) return -1;
    D3D11.Factory = static_cast<IDXGIFactory *>(factory);
    D3D11.Factory1 = 0;
    return 0;
}

// Keeps descriptions only and releases each adapter and output at once, so the table holds no DXGI
// object alive. Enumeration stops at the first index that fails: with two adapters, index 2 fails
// and Count is 2.
void FillAdapterTable(IDXGIFactory *factory) {
    Adapters.Count = 0;
    for (UINT i = 0; i < AdapterMax; i++) {
        IDXGIAdapter *adapter = nullptr;
        if (FAILED(factory->EnumAdapters(i, &adapter)) || adapter == nullptr) break;
        AdapterRecord &record = Adapters.Adapters[Adapters.Count++];
        // OutputCount doubles as the index of the next free output, so it must start at 0.
        memset(&record, 0, sizeof(record));
        adapter->GetDesc(&record.Desc);
        for (UINT o = 0; o < OutputMax; o++) {
            IDXGIOutput *output = nullptr;
            if (FAILED(adapter->EnumOutputs(o, &output)) || output == nullptr) break;
            output->GetDesc(&record.Outputs[record.OutputCount++]);
            output->Release();
        }
        adapter->Release();
    }
    // Set even if no adapter was found, so an empty result is not enumerated again.
    Adapters.Filled = 1;
}

const wchar_t *FeatureLevelName(D3D_FEATURE_LEVEL level) {
    switch (level) {
    case D3D_FEATURE_LEVEL_11_1: return L"D3D_FEATURE_LEVEL_11_1";
    case D3D_FEATURE_LEVEL_11_0: return L"D3D_FEATURE_LEVEL_11_0";
    case D3D_FEATURE_LEVEL_10_1: return L"D3D_FEATURE_LEVEL_10_1";
    case D3D_FEATURE_LEVEL_10_0: return L"D3D_FEATURE_LEVEL_10_0";
    case D3D_FEATURE_LEVEL_9_3: return L"D3D_FEATURE_LEVEL_9_3";
    case D3D_FEATURE_LEVEL_9_2: return L"D3D_FEATURE_LEVEL_9_2";
    case D3D_FEATURE_LEVEL_9_1: return L"D3D_FEATURE_LEVEL_9_1";
    default: return L"Unknown";
    }
}

// Needs the factory and d3d11.dll. On failure it returns -1 and leaves what it already stored in
// D3D11 to ReleaseAll, which the caller reaches through Fail.
int CreateDevice() {
    LogText(L"API D3D11CreateDevice のアドレスを取得します.... ");
    CreateDeviceFn create = reinterpret_cast<CreateDeviceFn>(
        FindSystemFunction(D3D11.D3D11Library, "D3D11CreateDevice"));
    LogResult(create != nullptr);
    if (create == nullptr) return -1;
    LogText(L"IDXGIAdapter を取得します.... ");
    // The first adapter is fetched for WARP too, although the WARP device is then made without it;
    // a machine where this fails cannot start either way.
    const HRESULT adapterResult = D3D11.Factory->EnumAdapters(0, &D3D11.Adapter);
    LogResult(SUCCEEDED(adapterResult) && D3D11.Adapter != nullptr);
    if (FAILED(adapterResult) || D3D11.Adapter == nullptr) {
        D3D11.Adapter = nullptr;
        return -1;
    }

    // Highest first, because D3D11CreateDevice takes the first level in the list that the device
    // supports. The filter below keeps this order.
    static const D3D_FEATURE_LEVEL AllLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                  D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                                  D3D_FEATURE_LEVEL_9_1};
    D3D_FEATURE_LEVEL levels[7];
    UINT levelCount = 0;
    int minimum = D3D11Setting.MinFeatureLevel;
    // Without a chosen minimum, hardware must offer 11_0 or the start fails. WARP without a
    // minimum goes down to 10_0.
    if (minimum == 0 && !D3D11Setting.UseWarp) {
        LogFormat(L"Direct3D 11 FeatureLevel 11_0 以上を対象とします");
        levels[levelCount++] = D3D_FEATURE_LEVEL_11_1;
        levels[levelCount++] = D3D_FEATURE_LEVEL_11_0;
    } else {
        LogFormat(L"指定の Direct3D 11 FeatureLevel 以上を対象とします");
        if (minimum == 0) minimum = D3D_FEATURE_LEVEL_10_0;
        // The level values grow with the version, so a plain comparison is enough: a minimum of
        // 9_3 keeps 11_1, 11_0, 10_1, 10_0 and 9_3.
        for (D3D_FEATURE_LEVEL level : AllLevels)
            if (level >= minimum) levels[levelCount++] = level;
        // A minimum above 11_1 would leave the list empty, so 11_1 itself is asked for.
        if (levelCount == 0) levels[levelCount++] = D3D_FEATURE_LEVEL_11_1;
    }

    LogText(L"ID3D11Device オブジェクトを取得します.... ");
    // The single-threaded flag removes the runtime's own locking, so without MultiThreaded the
    // device must not be called from two threads at once.
    const UINT flags = D3D11Setting.MultiThreaded ? 0 : D3D11_CREATE_DEVICE_SINGLETHREADED;
    // D3D11CreateDevice accepts an explicit adapter only with the driver type UNKNOWN, so the
    // adapter and the type are switched together.
    IDXGIAdapter *adapter = D3D11Setting.UseWarp ? nullptr : D3D11.Adapter;
    const D3D_DRIVER_TYPE driver = D3D11Setting.UseWarp ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_UNKNOWN;
    // This value remains when a failure is forced. As it is not E_INVALIDARG, the retry below is
    // passed over and the failure goes straight through.
    HRESULT result = DXGI_ERROR_UNSUPPORTED;
    if (ForcedDeviceFailures.SetupFailures > 0)
        ForcedDeviceFailures.SetupFailures--;
    else
        result = create(adapter, driver, nullptr, flags, levels, levelCount, D3D11_SDK_VERSION, D3D11.Device.Out(),
                        &D3D11.FeatureLevel, D3D11.Context.Out());
    // A runtime without 11_1 refuses any list that names it; try again without it.
    if (result == E_INVALIDARG && levelCount > 1 && levels[0] == D3D_FEATURE_LEVEL_11_1)
        result = create(adapter, driver, nullptr, flags, levels + 1, levelCount - 1, D3D11_SDK_VERSION, D3D11.Device.Out(),
                        &D3D11.FeatureLevel, D3D11.Context.Out());
    LogResult(SUCCEEDED(result) && D3D11.Device != nullptr);
    if (FAILED(result) || D3D11.Device == nullptr) {
        D3D11.Device = nullptr;
        D3D11.Context = nullptr;
        return -1;
    }
    // A device made with the single-threaded flag refuses deferred contexts, so this step depends
    // on the same setting as the flag.
    if (D3D11Setting.MultiThreaded) {
        LogText(L"ID3D11DeviceContext( DeferredContext ) オブジェクトを取得します.... ");
        result = D3D11.Device->CreateDeferredContext(0, &D3D11.DeferredContext);
        LogResult(SUCCEEDED(result));
        if (FAILED(result)) {
            D3D11.DeferredContext = nullptr;
            return -1;
        }
    }
    LogText(L"IDXGIDevice1 を取得します.... ");
    result = D3D11.Device->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void **>(&D3D11.DxgiDevice));
    LogResult(SUCCEEDED(result) && D3D11.DxgiDevice != nullptr);
    if (FAILED(result) || D3D11.DxgiDevice == nullptr) {
        D3D11.DxgiDevice = nullptr;
        return -1;
    }
    // At most one frame may wait to be shown, which shortens the delay between input and picture;
    // in return the CPU waits sooner when the GPU falls behind.
    D3D11.DxgiDevice->SetMaximumFrameLatency(1);
    LogFormat(L"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました");
    return 0;
}

// Handed to BackendD3D11_ChooseFormats as its query, so the device must exist by then. A failed
// query counts as no support, and the hook, when set, has the last word on the bits.
int DeviceFormatSupport(DXGI_FORMAT format) {
    UINT bits = 0;
    if (FAILED(D3D11.Device->CheckFormatSupport(format, &bits))) bits = 0;
    if (D3D11FormatSupportHook != nullptr) bits = D3D11FormatSupportHook(format, bits);
    return static_cast<int>(bits);
}

// ReleaseAll calls this after its releases and before it zeroes the counters, so a count above
// zero means an object still counted as alive.
void LogObjectReport() {
    LogFormat(L"Direct3D11 のオブジェクト数を出力");
    const D3D11ObjectCounters &c = D3D11Counters;
    const struct {
        const wchar_t *Line;
        int Count;
    } lines[] = {
        {L"ID3D11Buffer : %d", c.Buffer},
        {L"ID3D11Texture1D : %d", c.Texture1D},
        {L"ID3D11Texture2D : %d", c.Texture2D},
        {L"ID3D11Texture3D : %d", c.Texture3D},
        {L"ID3D11ShaderResourceView : %d", c.ShaderResourceView},
        {L"ID3D11RenderTargetView : %d", c.RenderTargetView},
        {L"ID3D11DepthStencilView : %d", c.DepthStencilView},
        {L"ID3D11InputLayout : %d", c.InputLayout},
        {L"ID3D11VertexShader : %d", c.VertexShader},
        {L"ID3D11PixelShader : %d", c.PixelShader},
        {L"ID3D11BlendState : %d", c.BlendState},
        {L"ID3D11DepthStencilState : %d", c.DepthStencilState},
        {L"ID3D11RasterizerState : %d", c.RasterizerState},
        {L"ID3D11SamplerState : %d", c.SamplerState},
    };
    // Geometry shaders get no line of their own and enter only the sum. With two buffers and one
    // 2D texture left, two lines are printed and the total is 3.
    int sum = c.GeometryShader;
    for (const auto &line : lines) {
        if (line.Count > 0) LogFormat(line.Line, line.Count);
        sum += line.Count;
    }
    LogFormat(L"Direct3D11 のオブジェクト合計数 : %d", sum);
}

// Releases everything in the fixed order; safe on a half-made back end.
void ReleaseAll() {
    // Objects made from the device go first, then the contexts, the device, the adapter and the
    // factory, and the libraries last.
    BackendD3D11_ReleaseCachedStateObjects();
    BackendD3D11_ReleaseShaders();
    BackendD3D11_ReleaseBuffersAndLayouts();
    BackendD3D11_ReleaseConstantBuffers();
    // DXGI does not allow a swap chain to be released in full-screen mode, so it goes back to
    // windowed mode first. The index is tested before it is used, as it is -1 when there is no
    // main swap chain.
    if (D3D11.FullScreenEntered && D3D11.MainSwapChain >= 0 && D3D11.SwapChains[D3D11.MainSwapChain].SwapChain != nullptr)
        D3D11.SwapChains[D3D11.MainSwapChain].SwapChain->SetFullscreenState(FALSE, nullptr);
    D3D11.FullScreenEntered = 0;
    BackendD3D11_ReleaseDepthBuffer();
    BackendD3D11_ReleaseSubBackBuffer();
    BackendD3D11_ReleaseSwapChains();
    if (D3D11.DeferredContext != nullptr) {
        D3D11.DeferredContext->ClearState();
        D3D11.DeferredContext->Flush();
        ReleasePlain(D3D11.DeferredContext);
    }
    // ClearState drops the context's references to whatever is still bound, and Flush lets the
    // runtime carry out destruction it has put off. Without them, objects could outlive their last
    // release.
    if (D3D11.Context != nullptr) {
        D3D11.Context->ClearState();
        D3D11.Context->Flush();
        ReleasePlain(D3D11.Context);
    }
    ReleasePlain(D3D11.DxgiDevice);
    ReleasePlain(D3D11.Device);
    ReleasePlain(D3D11.Adapter);
    ReleasePlain(D3D11.Factory);
    // The code behind the interfaces lives in these libraries, so they may be unloaded only after
    // the interfaces above are released.
    if (D3D11.D3D11Library != nullptr) {
        FreeSystemLibrary(D3D11.D3D11Library);
        D3D11.D3D11Library = nullptr;
        LogFormat(L"d3d11.dll の解放 1");
    }
    if (D3D11.DxgiLibrary != nullptr) {
        FreeSystemLibrary(D3D11.DxgiLibrary);
        D3D11.DxgiLibrary = nullptr;
        LogFormat(L"dxgi.dll の解放 1");
    }
    LogObjectReport();
    ForcedDeviceFailures.DeviceRemoved = 0;   // the removed device is gone
    memset(&D3D11DeviceLimits, 0, sizeof(D3D11DeviceLimits));
    // Each run reports its own objects.
    memset(&D3D11Counters, 0, sizeof(D3D11Counters));
    BackendD3D11_ResetBatchAndState();
    BackendD3D11_ResetTargets();
    // The lock and its ready flag are carried over the clearing, so the next start does not
    // initialise the lock again.
    const int lockReady = D3D11.ConstantBufferLockReady;
    DebugCriticalSection lock = D3D11.ConstantBufferLock;
    memset(&D3D11, 0, sizeof(D3D11));
    D3D11.ConstantBufferLock = lock;
    D3D11.ConstantBufferLockReady = lockReady;
    // After the clearing the index would be 0, which is a valid swap chain; -1 means none.
    D3D11.MainSwapChain = -1;
}

// Lets a step of BackendD3D11_Setup end with return Fail(), which releases whatever was made up to
// then.
int Fail() {
    ReleaseAll();
    return -1;
}

} // namespace

// Works from the level number alone and needs no device. For 9_3 it gives a size of 4096, 4 render
// targets and 1048575 primitives; for 9_1 it gives 2048, 1 and 65535.
D3D11Limits BackendD3D11_LimitsForFeatureLevel(int featureLevel) {
    D3D11Limits limits = {};
    int size;
    if (featureLevel >= D3D_FEATURE_LEVEL_11_0)
        size = 16384;
    else if (featureLevel >= D3D_FEATURE_LEVEL_10_0)
        size = 8192;
    else if (featureLevel >= D3D_FEATURE_LEVEL_9_3)
        size = 4096;
    else
        size = 2048;
    limits.MaxTextureWidth = limits.MaxTextureHeight = size;
    limits.MaxTextureSize = size;
    limits.NonPowerOfTwoConditional = 1;
    limits.SquareOnly = 0;
    // Below 10_0 the flags set only in this branch keep the 0 from the initialiser. FeatureLevel10
    // is also what CreateLayout reads to pick the colour format.
    if (featureLevel >= D3D_FEATURE_LEVEL_10_0) {
        limits.RenderTargetNum = 8;
        limits.MaxPrimitiveCount = 2147483647;
        limits.PowerOfTwoRequired = 0;
        limits.FeatureLevel10 = 1;
        limits.DepthTextureAvailable = 1;
        limits.DeferredDrawAvailable = 1;
    } else {
        limits.RenderTargetNum = featureLevel >= D3D_FEATURE_LEVEL_9_3 ? 4 : 1;
        limits.MaxPrimitiveCount = featureLevel >= D3D_FEATURE_LEVEL_9_2 ? 1048575 : 65535;
        // Below 10_0 the hardware asks for powers of two, with other sizes allowed conditionally.
        limits.PowerOfTwoRequired = 1;
    }
    return limits;
}

int BackendD3D11_Active() { return D3D11.Active; }
int BackendD3D11_DeviceLost() { return D3D11.DeviceLost; }
// The relaxed read gives an untorn count even while another thread raises it, but orders no other
// memory.
int BackendD3D11_OffThreadCalls() { return __atomic_load_n(&D3D11Thread.OffThreadCalls, __ATOMIC_RELAXED); }

// Returns 0 at once when already running. Each step builds on what earlier ones stored in D3D11:
// the libraries give the factory, the factory the adapter, the adapter the device, and the device
// the rest. A step that ends in Fail clears everything, so the next call starts afresh.
int BackendD3D11_Setup() {
    if (D3D11.Active) return 0;
    // The calling thread is recorded as the owner anew on each start.
    D3D11Thread.Owner = static_cast<uint32_t>(Os().GetCurrentThreadId());
    // The lock must exist before the first constant buffer is linked into the list. It is made
    // only once, as ReleaseAll preserves it.
    if (!D3D11.ConstantBufferLockReady) {
        InitializeDebugCriticalSection(&D3D11.ConstantBufferLock);
        D3D11.ConstantBufferLockReady = 1;
    }
    D3D11.MainSwapChain = -1;
    BackendD3D11_UploadColorFormat(DXGI_FORMAT_UNKNOWN);   // builds the layouts before loader threads read them

    LogText(L"d3d11.dll の読み込み.... ");
    D3D11.D3D11Library = LoadSystemLibrary(L"d3d11.dll");
    LogResult(D3D11.D3D11Library != nullptr);
    if (D3D11.D3D11Library == nullptr) return Fail();
    LogText(L"dxgi.dll の読み込み.... ");
    D3D11.DxgiLibrary = LoadSystemLibrary(L"dxgi.dll");
    LogResult(D3D11.DxgiLibrary != nullptr);
    if (D3D11.DxgiLibrary == nullptr) return Fail();
    if (CreateFactory() != 0) return Fail();
    if (!Adapters.Filled) FillAdapterTable(D3D11.Factory);
    if (CreateDevice() != 0) return Fail();

    // Has to come before the input layouts, whose colour format depends on these limits.
    D3D11DeviceLimits = BackendD3D11_LimitsForFeatureLevel(D3D11.FeatureLevel);
    // Without a main window the index is -1 and the start fails on the next line.
    D3D11.MainSwapChain = WindowState.MainWindow != nullptr ? BackendD3D11_GetSwapChain(WindowState.MainWindow) : -1;
    if (D3D11.MainSwapChain < 0) return Fail();
    if (!DisplayList.Ready) DisplayListSetup();

    // The table can be empty, in which case an empty name is logged.
    LogFormat(L"Graphics Device:%s", Adapters.Count > 0 ? Adapters.Adapters[0].Desc.Description : L"");
    BackendD3D11_ChooseFormats(&D3D11.Formats, DeviceFormatSupport);
    LogFormat(L"使用する機能レベル:%s", FeatureLevelName(D3D11.FeatureLevel));
    LogFormat(L"同時にレンダリングできるバッファの数:%d", D3D11DeviceLimits.RenderTargetNum);
    LogFormat(L"最大テクスチャサイズ　幅:%d 高さ:%d", D3D11DeviceLimits.MaxTextureWidth, D3D11DeviceLimits.MaxTextureHeight);

    if (BackendD3D11_CreateStandardVertexBuffer() != 0) return Fail();
    // Shaders go before the input layouts, because each layout is checked against the byte code of
    // its vertex shader.
    if (BackendD3D11_CreateShaders() != 0) return Fail();
    if (BackendD3D11_CreateConstantBuffers() != 0) return Fail();
    if (BackendD3D11_CreateInputLayouts() != 0) return Fail();
    if (BackendD3D11_CreateSimpleBlitStates() != 0) return Fail();
    if (BackendD3D11_CreateDepthBuffer() != 0) return Fail();
    if (BackendD3D11_SetupSubBackBuffer() != 0) return Fail();
    // Active stays 0 through the steps above, so an upload made by one of them does not try to
    // flush a batch. The batch and the cached state are reset before the first render target is
    // set.
    D3D11.Active = 1;
    BackendD3D11_ResetBatchAndState();
    return BackendD3D11_SetRenderTarget(0, nullptr);
}

// Returns at once when neither library is loaded and the back end is not active, so a second call
// does nothing.
void BackendD3D11_Terminate() {
    if (D3D11.D3D11Library == nullptr && D3D11.DxgiLibrary == nullptr && !D3D11.Active) return;
    ReleaseAll();
}

// ---- Creation wrappers -------------------------------------------------------------------------------------

namespace {

// Runs create on the main thread (async) and counts the object when it succeeds.
template <typename T, typename Create> HRESULT CreateCounted(T **out, int async, Create create) {
    *out = nullptr;
    // Without a device, before a start or after ReleaseAll, the caller gets E_FAIL and a null
    // pointer.
    if (D3D11.Device == nullptr) return E_FAIL;
    // The value travels through RunOnMainThread as an int and is cast back to HRESULT afterwards.
    auto body = [&]() { return static_cast<int>(create()); };
    const HRESULT result = static_cast<HRESULT>(RunOnMainThread(async, body));
    if (SUCCEEDED(result) && *out != nullptr)
        CounterOf(static_cast<T *>(nullptr))++;
    else
        *out = nullptr;
    // A success code without an object becomes E_FAIL, so a caller may test the result alone and
    // then use the pointer.
    return SUCCEEDED(result) && *out == nullptr ? E_FAIL : result;
}

} // namespace

// Like the wrappers below, this overwrites *out without releasing what it held, so the pointer
// should be empty on entry. data may be null except for immutable buffers, which need their
// contents at creation.
HRESULT BackendD3D11_CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data, ID3D11Buffer **out,
                           int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateBuffer(desc, data, out); });
}

// If data is given, it needs one entry per subresource: an array of 2 slices with 3 mip levels
// takes 6 entries, all levels of the first slice before the second.
HRESULT BackendD3D11_CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                              ID3D11Texture2D **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateTexture2D(desc, data, out); });
}

// A null desc asks for a view of the whole resource in its own format; a typeless resource needs a
// desc that names a format.
HRESULT BackendD3D11_CreateShaderResourceView(ID3D11Resource *resource, const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                       ID3D11ShaderResourceView **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateShaderResourceView(resource, desc, out); });
}

HRESULT BackendD3D11_CreateRenderTargetView(ID3D11Resource *resource, const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                     ID3D11RenderTargetView **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateRenderTargetView(resource, desc, out); });
}

// The resource must have been created with D3D11_BIND_DEPTH_STENCIL; the other two view wrappers
// need their own bind flag in the same way.
HRESULT BackendD3D11_CreateDepthStencilView(ID3D11Resource *resource, const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                     ID3D11DepthStencilView **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateDepthStencilView(resource, desc, out); });
}

// The elements must cover the inputs that the shader in code declares, system values aside, or the
// creation fails.
HRESULT BackendD3D11_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *code, size_t size,
                                ID3D11InputLayout **out, int async) {
    return CreateCounted(out, async,
                         [&]() { return D3D11.Device->CreateInputLayout(elements, count, code, size, out); });
}

// The null argument is the class linkage, so shaders made here cannot use dynamic linking.
HRESULT BackendD3D11_CreateVertexShader(const void *code, size_t size, ID3D11VertexShader **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateVertexShader(code, size, nullptr, out); });
}

HRESULT BackendD3D11_CreatePixelShader(const void *code, size_t size, ID3D11PixelShader **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreatePixelShader(code, size, nullptr, out); });
}

// For a description equal to an earlier one, Direct3D hands back the existing object with one more
// reference. The counter rises all the same, so it counts references to release and not distinct
// states. This also holds for the other state wrappers.
HRESULT BackendD3D11_CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateBlendState(desc, out); });
}

HRESULT BackendD3D11_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc, ID3D11DepthStencilState **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateDepthStencilState(desc, out); });
}

HRESULT BackendD3D11_CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc, ID3D11RasterizerState **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateRasterizerState(desc, out); });
}

HRESULT BackendD3D11_CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **out, int async) {
    return CreateCounted(out, async, [&]() { return D3D11.Device->CreateSamplerState(desc, out); });
}

// A null box means the whole subresource. rowPitch is the distance in bytes between rows of data:
// tightly packed rows of 64 pixels at 4 bytes each need 256. Without a context the call returns
// silently and the data is not written.
void BackendD3D11_UpdateSubresource(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box, const void *data,
                             UINT rowPitch, UINT depthPitch, int async) {
    if (D3D11.Context == nullptr) return;
    auto body = [&]() {
        // Draws made before the update, queued or still in the open batch, see the texture as it was.
        if (D3D11.Active) BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
        D3D11.Context->UpdateSubresource(resource, subresource, box, data, rowPitch, depthPitch);
        return 0;
    };
    RunOnMainThread(async, body);
}

} // namespace Morva
