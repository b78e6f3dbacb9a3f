// Direct3D 11 screen: the swap-chain table, the depth buffer, the sub back buffer the screen is
// drawn into, render-target binding, the viewport, the present with its scaled blit, and reading
// a target back.
//
// The screen is always drawn into the sub back buffer, never into a swap-chain buffer: with the
// discard swap effect a swap-chain buffer holds undefined pixels after each Present, while the
// screen must keep what was drawn (the front screen is presented again and again by a timer).
// The present copies the sub back buffer into the window's buffer, scaled when the sizes differ.
#include "mvgraphicsd3d11state.h"
#include "mvwindow.h"

#include "../mvscreen.h"
#include "../mvwindowhooks.h"

namespace Morva {

namespace {

// The views and graphs of the bound slots, kept as plain values so the whole binding can be saved,
// restored or cleared in one step. The pointers are borrowed: no reference is taken, so whoever
// releases a view must first remove it from here. A null graph with a view set stands for the
// screen or the overlay.
struct TargetBinding {
    ID3D11RenderTargetView *Views[8];
    GraphOrig *Origs[8];
    ID3D11DepthStencilView *Depth;
    int Count;                          // targets bound (0 to 8)
    int Width, Height;                  // of target 0
};
// What the drawing code believes is bound. Code that binds something else for a moment, such as
// SimpleBlit, leaves this alone, and BindTargets then puts the device back in step with it.
TargetBinding Targets;

// The multisampled sub back buffer is resolved into this one before it is copied or read.
struct ResolveBuffer {
    // Set only while the sub back buffer is multisampled. The rest of the file therefore tests
    // this pointer to decide whether the pixels need resolving.
    ID3D11Texture2D *Texture;
    ID3D11ShaderResourceView *View;
};
ResolveBuffer Resolve;

// A copy of the screen with the library's own drawing over it, which the next present shows
// instead of the screen; made at first use. The targets bound while it is drawn into wait here.
struct ScreenOverlay {
    ID3D11Texture2D *Texture;
    ID3D11ShaderResourceView *View;
    ID3D11RenderTargetView *Target;
    // Set between BackendD3D11_BeginScreenOverlay and BackendD3D11_EndScreenOverlay. It refuses a
    // nested begin, which would overwrite Saved with the overlay's own binding.
    int Drawing;
    int Ready;                          // drawn: the next compose takes it
    TargetBinding Saved;
};
ScreenOverlay Overlay;

void LogFailureCode(HRESULT result) { LogFormat(L"失敗 エラーコード：0x%08x", static_cast<unsigned>(result)); }

// Drops each reference the entry holds on buffer 0. ResizeBuffers fails while one of them is left,
// so this runs before a resize as well as at the end.
void ReleaseEntryViews(D3D11SwapChainEntry &entry) {
    ReleaseCounted(entry.BackBufferTarget);
    ReleaseCounted(entry.BackBufferView);
    ReleaseCounted(entry.BackBuffer);
}

// Leaves a free slot alone, so SwapChainCount goes down once for each slot taken. It also copes
// with a half-made entry, which is how BackendD3D11_GetSwapChain cleans up after a failure.
void ReleaseEntry(D3D11SwapChainEntry &entry) {
    if (!entry.InUse) return;
    ReleaseEntryViews(entry);
    ReleasePlain(entry.Output);
    ReleasePlain(entry.SwapChain);
    // Clears InUse too, which makes the slot free for another window.
    memset(&entry, 0, sizeof(entry));
    D3D11.SwapChainCount--;
}

// Gets buffer 0 of the swap chain with its views.
int TakeBackBuffer(D3D11SwapChainEntry &entry) {
    HRESULT result = entry.SwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void **>(&entry.BackBuffer));
    if (FAILED(result) || entry.BackBuffer == nullptr) {
        entry.BackBuffer = nullptr;
        LogFormat(L"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました");
        LogFailureCode(result);
        return -1;
    }
    // GetBuffer hands out a reference without going through BackendD3D11_CreateTexture2D, so the
    // count is raised by hand to match the ReleaseCounted in ReleaseEntryViews.
    D3D11Counters.Texture2D++;
    entry.BackBuffer->GetDesc(&entry.BackBufferDesc);
    result = BackendD3D11_CreateShaderResourceView(entry.BackBuffer, nullptr, &entry.BackBufferView, 0);
    if (FAILED(result)) {
        LogFormat(L"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました");
        LogFailureCode(result);
        // Pieces already taken stay in the entry on failure. The callers give them back, through
        // ReleaseEntry for a new chain and ReleaseEntryViews after a resize.
        return -1;
    }
    result = BackendD3D11_CreateRenderTargetView(entry.BackBuffer, nullptr, &entry.BackBufferTarget, 0);
    if (FAILED(result)) {
        LogFormat(L"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました");
        LogFailureCode(result);
        return -1;
    }
    return 0;
}

// Makes a 2D texture with a shader-resource view and a render-target view (the latter optional).
int CreateTargetTexture(int width, int height, DXGI_FORMAT format, UINT samples, UINT quality,
                        ID3D11Texture2D **texture, ID3D11ShaderResourceView **view, ID3D11RenderTargetView **target) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = samples;
    desc.SampleDesc.Quality = quality;
    desc.Usage = D3D11_USAGE_DEFAULT;
    // Without a target pointer the texture can only be copied or resolved into and sampled, which
    // is all the resolve buffer needs.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target != nullptr ? D3D11_BIND_RENDER_TARGET : 0);
    // A failure at any step returns with the earlier pieces still in the caller's pointers, and
    // the caller has to release them.
    if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, texture, 0))) return -1;
    if (view != nullptr && FAILED(BackendD3D11_CreateShaderResourceView(*texture, nullptr, view, 0))) return -1;
    if (target != nullptr && FAILED(BackendD3D11_CreateRenderTargetView(*texture, nullptr, target, 0))) return -1;
    return 0;
}

// A call of the swap chain reported result: when that says the device was removed or reset, the
// back end is marked lost (it has to be made again) and the reason is logged; 1 then, else 0.
int NoteDeviceLoss(const wchar_t *call, HRESULT result) {
    // Other failures return 0 without touching the lost flag, so the caller reports them as an
    // ordinary error.
    if (result != DXGI_ERROR_DEVICE_REMOVED && result != DXGI_ERROR_DEVICE_RESET) return 0;
    D3D11.DeviceLost = 1;
    const HRESULT reason = D3D11.Device != nullptr ? D3D11.Device->GetDeviceRemovedReason() : S_OK;
    LogFormat(L"%s の戻り値：0x%08x　デバイスが失われた理由( GetDeviceRemovedReason )：0x%08x", call,
              static_cast<unsigned>(result), static_cast<unsigned>(reason));
    return 1;
}

void UnbindTexturesForTarget() {
    BackendD3D11_UnbindTextures();
    DrawForgetBoundState();
}

// Sends the recorded binding to the device. At least one slot is passed even when none is set, so
// a null first view clears the old one while the depth view still goes along. Slots beyond the
// count are unbound by the call.
void BindTargets() {
    D3D11.Context->OMSetRenderTargets(static_cast<UINT>(Targets.Count > 0 ? Targets.Count : 1), Targets.Views,
                                      Targets.Depth);
}

// Gives 0 by 0 when the window is minimised, and also when the query fails, since the rectangle
// starts out zeroed. BackendD3D11_ComposeWindowBuffer relies on that to skip the resize.
void ClientSize(int *width, int *height) {
    RECT rect = {};
    Os().GetClientRect(WindowState.MainWindow, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

} // namespace

// The sample count and quality the device supports for a format, at most the requested ones.
void BackendD3D11_SupportedSamples(DXGI_FORMAT format, int count, int quality, UINT *outCount, UINT *outQuality) {
    *outCount = 1;
    *outQuality = 0;
    // One sample at quality 0 is already stored as the answer, so an early return here or a search
    // that finds nothing means no multisampling.
    if (count < 2 || D3D11.FeatureLevel < D3D_FEATURE_LEVEL_10_0) return;
    // Walks down from the requested count, at most 32, to the first one the device offers. A
    // request for 6 on a device that knows 2 and 4 samples tries 6 and 5 in vain and settles on 4.
    for (UINT c = static_cast<UINT>(count > 32 ? 32 : count); c >= 2; c--) {
        UINT levels = 0;
        // Valid qualities run from 0 to levels - 1, so the request is clamped into that range:
        // with 3 levels a quality of 5 becomes 2, and a negative one becomes 0.
        if (SUCCEEDED(D3D11.Device->CheckMultisampleQualityLevels(format, c, &levels)) && levels > 0) {
            *outCount = c;
            *outQuality = quality < 0 ? 0 : (static_cast<UINT>(quality) >= levels ? levels - 1 : static_cast<UINT>(quality));
            return;
        }
    }
}

// ---- Swap chains -------------------------------------------------------------------------------------------

int BackendD3D11_GetSwapChain(HWND window) {
    // Returns the window's slot, making its swap chain at the first request; -1 means no free
    // slot, no device or a failed creation. The first free slot is only remembered during the
    // scan, because the window's own entry may sit further on.
    int free = -1;
    for (int i = 0; i < SwapChainMax; i++) {
        if (D3D11.SwapChains[i].InUse && D3D11.SwapChains[i].Window == window) return i;
        if (free < 0 && !D3D11.SwapChains[i].InUse) free = i;
    }
    if (free < 0 || D3D11.Factory == nullptr || D3D11.Device == nullptr) return -1;
    D3D11SwapChainEntry &entry = D3D11.SwapChains[free];
    memset(&entry, 0, sizeof(entry));
    // The slot counts as taken before anything is created, so ReleaseEntry can undo any later
    // failure and keep SwapChainCount right.
    entry.InUse = 1;
    entry.Window = window;
    D3D11.SwapChainCount++;

    DXGI_SWAP_CHAIN_DESC &desc = entry.Desc;
    const bool main = window == WindowState.MainWindow;
    int width, height;
    if (main) {
        // The main window's buffer starts at the screen size, whatever the client area is.
        // BackendD3D11_ComposeWindowBuffer adjusts it to the client size at the next present.
        GetScreenSize(&width, &height);
        entry.MainWindowed = LibraryState.WindowModeFlag;
        if (LibraryState.WindowModeFlag) {
            LogFormat(L"[ウインドウモード %dx%d]", width, height);
        } else {
            LogFormat(L"[フルスクリーンモード %dx%d]", width, height);
        }
    } else {
        RECT rect = {};
        Os().GetClientRect(window, &rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        LogFormat(L"[ウインドウモード] ");
    }
    // A minimised window measures 0 by 0, and DXGI reads zero as a request to pick the size
    // itself, so at least one pixel is asked for.
    desc.BufferDesc.Width = static_cast<UINT>(width > 0 ? width : 1);
    desc.BufferDesc.Height = static_cast<UINT>(height > 0 ? height : 1);
    desc.BufferDesc.RefreshRate.Numerator = static_cast<UINT>(ScreenSettings.RefreshRate > 0 ? ScreenSettings.RefreshRate : 60);
    desc.BufferDesc.RefreshRate.Denominator = 1;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    // The window's buffer is never multisampled. Samples exist only in the sub back buffer and are
    // resolved before the copy into this one.
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    // Both uses are needed by TakeBackBuffer, which makes a shader-resource view and a
    // render-target view of the buffer.
    desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    // Full screen keeps a windowed swap chain on the window that already covers the display in
    // the mode set for it: an exclusive one makes the system resize and restyle the window to
    // the output's own mode, which a display that cannot change modes leaves at the desktop size.
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    // ResizeBuffers in BackendD3D11_ComposeWindowBuffer passes the same flag; change both
    // together.
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

    LogText(L"IDXGISwapChain を作成します.... ");
    HRESULT result = D3D11.Factory->CreateSwapChain(D3D11.Device.Get(), &desc, &entry.SwapChain);
    if (FAILED(result) || entry.SwapChain == nullptr) {
        entry.SwapChain = nullptr;
        LogFailureCode(result);
        ReleaseEntry(entry);
        return -1;
    }
    LogFormat(L"成功");
    // Keeps DXGI from reacting to Alt+Enter or changing the window by itself, so the window's mode
    // is left to the library.
    D3D11.Factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    LogFormat(L"IDXGIFactory->CreateSwapChain の戻り値：0x%08x", static_cast<unsigned>(result));
    // Reads the description back, since the system may have adjusted the requested values.
    entry.SwapChain->GetDesc(&entry.Desc);
    LogText(L"IDXGIOutput を取得します.... ");
    result = entry.SwapChain->GetContainingOutput(&entry.Output);
    if (FAILED(result)) {
        // Windows on no output (or a system that cannot tell) still present.
        entry.Output = nullptr;
        LogFailureCode(result);
    } else {
        LogFormat(L"成功");
    }
    if (TakeBackBuffer(entry) != 0) {
        ReleaseEntry(entry);
        return -1;
    }
    return free;
}

void BackendD3D11_ReleaseSwapChains() {
    for (int i = 0; i < SwapChainMax; i++) ReleaseEntry(D3D11.SwapChains[i]);
    D3D11.SwapChainCount = 0;
}

// ---- Depth buffer and sub back buffer -----------------------------------------------------------------

int BackendD3D11_CreateDepthBuffer() {
    LogText(L"深度バッファを作成します.... ");
    BackendD3D11_ReleaseDepthBuffer();
    int width, height;
    GetScreenSize(&width, &height);
    // Any setting other than 24 or 32 counts as 16. The kind picks the entry of the format table,
    // so 24 gives index 1.
    const int bits = D3D11Setting.ZBufferBitDepth == 24 || D3D11Setting.ZBufferBitDepth == 32 ? D3D11Setting.ZBufferBitDepth : 16;
    const int kind = bits == 32 ? 2 : bits == 24 ? 1 : 0;
    UINT samples, quality;
    // Asked for the screen's colour format, not the depth format, exactly as
    // BackendD3D11_SetupSubBackBuffer does. Direct3D 11 wants the same sample count and quality
    // for a colour target and the depth view bound with it.
    BackendD3D11_SupportedSamples(D3D11.Formats.Screen, D3D11Setting.MultiSampleCount, D3D11Setting.MultiSampleQuality, &samples, &quality);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = D3D11.Formats.DepthTexture[kind];
    desc.SampleDesc.Count = samples;
    desc.SampleDesc.Quality = quality;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, &D3D11.DepthTexture, 0))) {
        LogFormat(L"深度バッファ用 Texture2D の作成に失敗しました");
        return -1;
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
    // The texture may be typeless, so the view has to name the typed format, and its dimension
    // must say whether the texture is multisampled.
    view.Format = D3D11.Formats.DepthView[kind];
    view.ViewDimension = samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    if (FAILED(BackendD3D11_CreateDepthStencilView(D3D11.DepthTexture, &view, &D3D11.DepthView, 0))) {
        LogFormat(L"深度バッファ用 DepthStencilView の作成に失敗しました");
        ReleaseCounted(D3D11.DepthTexture);
        return -1;
    }
    D3D11.DepthWidth = width;
    D3D11.DepthHeight = height;
    // Records the depth that was asked for; the format really in use is the one at index kind of
    // the format table.
    D3D11.DepthBits = bits;
    // 1.0 is the far end of the depth range, so the first thing drawn passes a less-than test.
    D3D11.Context->ClearDepthStencilView(D3D11.DepthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    LogFormat(L"成功");
    return 0;
}

void BackendD3D11_ReleaseDepthBuffer() {
    // The binding only borrows the view, so it is forgotten before the release. The comparison
    // needs the pointer while it is still set, hence the order.
    if (Targets.Depth == D3D11.DepthView) Targets.Depth = nullptr;
    ReleaseCounted(D3D11.DepthView);
    ReleaseCounted(D3D11.DepthTexture);
}

// Makes the surface the screen is drawn into, and with multisampling the single-sampled resolve
// buffer beside it. In that case the main surface gets no shader-resource view, because only the
// resolved copy is ever sampled.
int BackendD3D11_SetupSubBackBuffer() {
    BackendD3D11_ReleaseSubBackBuffer();
    int width, height;
    GetScreenSize(&width, &height);
    UINT samples, quality;
    BackendD3D11_SupportedSamples(D3D11.Formats.Screen, D3D11Setting.MultiSampleCount, D3D11Setting.MultiSampleQuality, &samples, &quality);
    D3D11.SubBackBufferFormat = D3D11.Formats.Screen;
    if (CreateTargetTexture(width, height, D3D11.SubBackBufferFormat, samples, quality, &D3D11.SubBackBuffer,
                            samples > 1 ? nullptr : &D3D11.SubBackBufferView, &D3D11.SubBackBufferTarget) != 0 ||
        (samples > 1 && CreateTargetTexture(width, height, D3D11.SubBackBufferFormat, 1, 0, &Resolve.Texture, &Resolve.View,
                                            nullptr) != 0)) {
        // Gives back whatever part was made, so a failed setup leaves no half-built screen behind.
        BackendD3D11_ReleaseSubBackBuffer();
        return -1;
    }
    // Start black and opaque, as a fresh window shows.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    D3D11.Context->ClearRenderTargetView(D3D11.SubBackBufferTarget, black);
    return 0;
}

void BackendD3D11_ReleaseSubBackBuffer() {
    // Slots that point at the screen's view are emptied before it is released. Only the record
    // changes here; the caller has to bind a target again.
    for (int i = 0; i < 8; i++)
        if (Targets.Views[i] == D3D11.SubBackBufferTarget) Targets.Views[i] = nullptr;
    // The overlay has the screen's size and format, so it goes with the sub back buffer and is
    // made anew at its next use. Clearing both flags also cancels an overlay that was drawn but
    // not yet shown.
    ReleaseCounted(Overlay.Target);
    ReleaseCounted(Overlay.View);
    ReleaseCounted(Overlay.Texture);
    Overlay.Ready = Overlay.Drawing = 0;
    ReleaseCounted(Resolve.View);
    ReleaseCounted(Resolve.Texture);
    ReleaseCounted(D3D11.SubBackBufferTarget);
    ReleaseCounted(D3D11.SubBackBufferView);
    ReleaseCounted(D3D11.SubBackBuffer);
}

ID3D11RenderTargetView *BackendD3D11_ScreenRenderTargetView() { return D3D11.SubBackBufferTarget; }

// Rebuilds all that depends on the screen size or the sample settings. Queued drawing is flushed
// first while its targets exist, then everything is unbound and released, and only then are the
// swap chain, the depth buffer and the sub back buffer made again. After -1 the screen may be
// partly built.
int BackendD3D11_RecreateScreen() {
    if (!D3D11.Active) return -1;
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    // An empty record also makes the final BackendD3D11_SetRenderTarget see a change. With the old
    // entries left in, it could take its early return and never bind the new views.
    memset(&Targets, 0, sizeof(Targets));
    D3D11.Context->OMSetRenderTargets(0, nullptr, nullptr);
    // DXGI does not allow a swap chain to be released while it is full screen, so that state is
    // left first.
    if (D3D11.FullScreenEntered && D3D11.MainSwapChain >= 0)
        D3D11.SwapChains[D3D11.MainSwapChain].SwapChain->SetFullscreenState(FALSE, nullptr);
    D3D11.FullScreenEntered = 0;
    BackendD3D11_ReleaseDepthBuffer();
    BackendD3D11_ReleaseSubBackBuffer();
    BackendD3D11_ReleaseSwapChains();
    D3D11.MainSwapChain = BackendD3D11_GetSwapChain(WindowState.MainWindow);
    if (D3D11.MainSwapChain < 0 || BackendD3D11_CreateDepthBuffer() != 0 || BackendD3D11_SetupSubBackBuffer() != 0)
        return -1;
    // The cached draw state is sent to the device again, since the unbinding above went past it.
    BackendD3D11_ForceReapply();
    return BackendD3D11_SetRenderTarget(0, nullptr);
}

// ---- Render targets and viewport --------------------------------------------------------------------------

int BackendD3D11_SetRenderTarget(int index, GraphOrig *orig) {
    // Targets has room for 8 slots, so RenderTargetNum must never be larger than that.
    if (!D3D11.Active || index < 0 || index >= D3D11DeviceLimits.RenderTargetNum) return -1;
    ID3D11RenderTargetView *view = nullptr;
    ID3D11DepthStencilView *depth = nullptr;
    int width = 0, height = 0;
    if (orig == nullptr) {
        // A null graph means the screen in slot 0 and an empty slot anywhere else, where view and
        // depth stay null.
        if (index == 0) {
            view = BackendD3D11_ScreenRenderTargetView();
            depth = D3D11.DepthView;
            GetScreenSize(&width, &height);
        }
    } else {
        // Only graphs made for drawing qualify, and only their first piece is used as the target.
        // A refusal here leaves the current binding untouched.
        if (!orig->FormatDesc.DrawValid || orig->TextureNum < 1) return -1;
        D3D11TextureRecord *record = BackendD3D11_TextureRecordOf(&orig->Pieces[0]);
        if (record->RenderTargetViewCount < 1) return -1;
        view = record->RenderTargetViews[0];
        depth = record->DepthStencilViewCount > 0 ? record->DepthStencilViews[0] : nullptr;
        width = orig->Width;
        height = orig->Height;
    }
    // Binding the same target again costs nothing: no flush, no resolve, and the viewport stays as
    // it was.
    if (Targets.Views[index] == view && Targets.Origs[index] == orig) return 0;
    // Queued vertices belong to the old target and must reach it before the switch.
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    // A multisampled graph that stops being a target gets its samples resolved for sampling.
    GraphOrig *previous = Targets.Origs[index];
    if (previous != nullptr && previous != orig) {
        D3D11TextureRecord *record = BackendD3D11_TextureRecordOf(&previous->Pieces[0]);
        if (record->MultiSampleTexture != nullptr)
            D3D11.Context->ResolveSubresource(record->Texture, 0, record->MultiSampleTexture, 0, record->Format);
    }
    // A texture about to be drawn into must not stay bound for sampling; the drawing side then
    // binds its next texture again, even the one it drew with last.
    UnbindTexturesForTarget();

    Targets.Views[index] = view;
    Targets.Origs[index] = orig;
    // The count is one past the highest used slot, so gaps are passed as null views: with slots 0
    // and 2 set it is 3.
    Targets.Count = 0;
    for (int i = 0; i < 8; i++)
        if (Targets.Views[i] != nullptr) Targets.Count = i + 1;
    // Slot 0 alone decides the depth buffer, the recorded size and the viewport. Binding any other
    // slot leaves them as they are.
    if (index == 0) {
        Targets.Depth = depth;
        Targets.Width = width;
        Targets.Height = height;
        BackendD3D11_SetViewport(0, 0, width, height);
    }
    BindTargets();
    return 0;
}

int BackendD3D11_RenderTargetCount() { return Targets.Count; }

// Tells whether a texture is being drawn into at this moment, by comparing addresses with the
// first piece of each bound graph. The screen has no graph and is passed over.
int BackendD3D11_TargetHolds(const OrigTexture *texture) {
    for (int i = 0; i < Targets.Count; i++)
        if (Targets.Origs[i] != nullptr && Targets.Origs[i]->TextureNum > 0 && &Targets.Origs[i]->Pieces[0] == texture) return 1;
    return 0;
}

// Redirects drawing into a copy of the screen, so that the screen itself stays unchanged. Each
// successful call must be followed by BackendD3D11_EndScreenOverlay, which puts the former targets
// back.
int BackendD3D11_BeginScreenOverlay() {
    if (!D3D11.Active || D3D11.SubBackBuffer == nullptr || Overlay.Drawing) return -1;
    int width, height;
    GetScreenSize(&width, &height);
    if (Overlay.Texture == nullptr &&
        CreateTargetTexture(width, height, D3D11.SubBackBufferFormat, 1, 0, &Overlay.Texture, &Overlay.View,
                            &Overlay.Target) != 0) {
        ReleaseCounted(Overlay.Target);
        ReleaseCounted(Overlay.View);
        ReleaseCounted(Overlay.Texture);
        return -1;
    }
    // Drawing still queued for the screen has to land there before the copy, or it would end up in
    // the overlay instead.
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    ID3D11DeviceContext *c = D3D11.Context.Get();
    // CopyResource needs equal sample counts and the overlay has a single sample, so a
    // multisampled screen is resolved into it.
    if (Resolve.Texture != nullptr) c->ResolveSubresource(Overlay.Texture, 0, D3D11.SubBackBuffer, 0, D3D11.SubBackBufferFormat);
    else c->CopyResource(Overlay.Texture, D3D11.SubBackBuffer);
    UnbindTexturesForTarget();
    Overlay.Saved = Targets;
    // Clearing the record after saving it leaves no further targets and no depth buffer, so
    // overlay drawing is not hidden by the scene's depth.
    memset(&Targets, 0, sizeof(Targets));
    Targets.Views[0] = Overlay.Target;
    Targets.Count = 1;
    Targets.Width = width;
    Targets.Height = height;
    BindTargets();
    BackendD3D11_SetViewport(0, 0, width, height);
    Overlay.Drawing = 1;
    return 0;
}

int BackendD3D11_EndScreenOverlay() {
    if (!Overlay.Drawing) return -1;
    // Pushes the last overlay drawing out while the overlay is still the bound target.
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    Targets = Overlay.Saved;
    UnbindTexturesForTarget();
    BindTargets();
    // The viewport returns to the whole of target 0. A smaller one set before the overlay began is
    // not remembered.
    BackendD3D11_SetViewport(0, 0, Targets.Width, Targets.Height);
    Overlay.Drawing = 0;
    // Holds for one present: the next BackendD3D11_ComposeWindowBuffer shows the overlay and
    // clears the flag.
    Overlay.Ready = 1;
    return 0;
}

// To be called before a graph is destroyed, while its pieces still exist, because
// BackendD3D11_SetRenderTarget reads the outgoing graph's texture record for the resolve. Slot 0
// falls back to the screen and the others become empty.
void BackendD3D11_ForgetRenderTarget(GraphOrig *orig) {
    for (int i = 7; i >= 0; i--)
        if (Targets.Origs[i] == orig) BackendD3D11_SetRenderTarget(i, nullptr);
}

int BackendD3D11_SetViewport(int x, int y, int width, int height) {
    if (!D3D11.Active) return -1;
    // Vertices already queued were meant for the old viewport and transform, so they are drawn
    // first.
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    D3D11_VIEWPORT viewport = {};
    viewport.TopLeftX = static_cast<float>(x);
    viewport.TopLeftY = static_cast<float>(y);
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    D3D11.Context->RSSetViewports(1, &viewport);
    // The 2D transform follows the viewport's size, so both always change together here.
    BackendD3D11_SetTransform2D(width, height);
    return 0;
}

// Fills the whole of target 0, whatever the viewport is, and resets its depth to the far end. The
// colour is 0xRRGGBB, so 0xFF8000 becomes 1.0, about 0.502 and 0.0; alpha is cleared to 0. Other
// bound targets are not touched.
int BackendD3D11_ClearTarget(uint32_t colorRgb) {
    if (!D3D11.Active || Targets.Views[0] == nullptr) return -1;
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    const float color[4] = {static_cast<float>(colorRgb >> 16 & 0xFF) / 255.0f,
                            static_cast<float>(colorRgb >> 8 & 0xFF) / 255.0f,
                            static_cast<float>(colorRgb & 0xFF) / 255.0f, 0.0f};
    D3D11.Context->ClearRenderTargetView(Targets.Views[0], color);
    if (Targets.Depth != nullptr) D3D11.Context->ClearDepthStencilView(Targets.Depth, D3D11_CLEAR_DEPTH, 1.0f, 0);
    return 0;
}

// ---- Simple blit ----------------------------------------------------------------------------------------------

// Copies the source view into the rectangle (left, top, right, bottom) of a target of the given
// size; the cached draw state is re-applied before the next draw.
void SimpleBlit(ID3D11ShaderResourceView *source, ID3D11RenderTargetView *target, int targetWidth, int targetHeight,
                float left, float top, float right, float bottom, int bilinear) {
    // Must match D3D11.BlitLayout: position, then two texture coordinate pairs, 8 floats or 32
    // bytes. The second pair repeats the first.
    struct BlitVertex {
        float x, y, z, w, u, v, u1, v1;
    };
    // Turns pixels into clip space, where x runs from -1 to 1: on an 800 pixel wide target, left
    // 100 becomes 100 / 800 * 2 - 1 = -0.75 and right 700 becomes 0.75.
    const float x0 = left / targetWidth * 2.0f - 1.0f, x1 = right / targetWidth * 2.0f - 1.0f;
    // Clip space points upwards while pixel rows count downwards, so the sign is turned: top 0
    // gives 1, and a bottom equal to the height gives -1.
    const float y0 = 1.0f - top / targetHeight * 2.0f, y1 = 1.0f - bottom / targetHeight * 2.0f;
    const BlitVertex vertices[4] = {{x0, y0, 0, 1, 0, 0, 0, 0}, {x1, y0, 0, 1, 1, 0, 1, 0}, {x0, y1, 0, 1, 0, 1, 0, 1},
                                    {x1, y1, 0, 1, 1, 1, 1, 1}};
    ID3D11DeviceContext *c = D3D11.Context.Get();
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Discard hands out fresh memory, so a blit the GPU has not finished is not disturbed. When
    // the map fails the function returns without having changed any state.
    if (FAILED(c->Map(D3D11.BlitVertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    memcpy(mapped.pData, vertices, sizeof(vertices));
    c->Unmap(D3D11.BlitVertexBuffer, 0);
    // Replaces the caller's targets and viewport. The caller puts them back with BindTargets and
    // BackendD3D11_SetViewport.
    c->OMSetRenderTargets(1, &target, nullptr);
    D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(targetWidth), static_cast<float>(targetHeight), 0.0f, 1.0f};
    c->RSSetViewports(1, &viewport);
    const UINT stride = sizeof(BlitVertex), offset = 0;
    // As a strip, the corners top left, top right, bottom left and bottom right form the two
    // triangles of the rectangle.
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    c->IASetInputLayout(D3D11.BlitLayout);
    c->IASetVertexBuffers(0, 1, &D3D11.BlitVertexBuffer, &stride, &offset);
    c->VSSetShader(D3D11.BlitVertexShader, nullptr, 0);
    // A geometry shader left over from earlier drawing would still run on these vertices, so it is
    // switched off.
    c->GSSetShader(nullptr, nullptr, 0);
    c->PSSetShader(D3D11.BlitPixelShader, nullptr, 0);
    c->PSSetShaderResources(0, 1, &source);
    c->PSSetSamplers(0, 1, bilinear ? &D3D11.BlitLinearSampler : &D3D11.BlitPointSampler);
    const float factor[4] = {0, 0, 0, 0};
    c->OMSetBlendState(D3D11.BlitOpaqueBlend, factor, 0xFFFFFFFF);
    c->OMSetDepthStencilState(D3D11.BlitDepthStencil, 0);
    c->RSSetState(D3D11.BlitRasterizer);
    c->Draw(4, 0);
    // The source is usually the screen's own texture, which is about to be drawn into again and
    // must not stay bound for sampling.
    ID3D11ShaderResourceView *none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    // The calls above bypassed the cached draw state, so all of it has to be sent again before the
    // next draw.
    BackendD3D11_ForceReapply();
}

// ---- Present --------------------------------------------------------------------------------------------------

int BackendD3D11_ComposeWindowBuffer() {
    if (!D3D11.Active || D3D11.MainSwapChain < 0) return -1;
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    D3D11SwapChainEntry &entry = D3D11.SwapChains[D3D11.MainSwapChain];
    ID3D11DeviceContext *c = D3D11.Context.Get();

    // The window's buffer follows its client size.
    int clientWidth, clientHeight;
    ClientSize(&clientWidth, &clientHeight);
    // A minimised window has an empty client area; the old buffer is then kept, since there is no
    // size to follow.
    if (clientWidth > 0 && clientHeight > 0 &&
        (static_cast<UINT>(clientWidth) != entry.BackBufferDesc.Width ||
         static_cast<UINT>(clientHeight) != entry.BackBufferDesc.Height)) {
        // ResizeBuffers works only when nothing refers to the old buffer any more, so it is
        // unbound and its views are released first.
        c->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseEntryViews(entry);
        // The forced failure takes the place of the real call. In that call, 0 buffers and
        // DXGI_FORMAT_UNKNOWN mean that count and format stay as they are.
        const HRESULT resized = ForcedDeviceFailures.DeviceRemoved
                                    ? DXGI_ERROR_DEVICE_REMOVED
                                    : entry.SwapChain->ResizeBuffers(0, static_cast<UINT>(clientWidth),
                                                                     static_cast<UINT>(clientHeight), DXGI_FORMAT_UNKNOWN,
                                                                     DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
        // When the resize worked but taking the buffer failed, resized is still a success code, so
        // the result is -1 and not a lost device. The drawing targets are bound again in either
        // case.
        if (FAILED(resized) || TakeBackBuffer(entry) != 0) {
            ReleaseEntryViews(entry);
            BindTargets();
            return NoteDeviceLoss(L"IDXGISwapChain->ResizeBuffers", resized) ? PresentDeviceLost : -1;
        }
        entry.SwapChain->GetDesc(&entry.Desc);
    }
    const int bufferWidth = static_cast<int>(entry.BackBufferDesc.Width);
    const int bufferHeight = static_cast<int>(entry.BackBufferDesc.Height);

    int screenWidth, screenHeight;
    GetScreenSize(&screenWidth, &screenHeight);
    ID3D11ShaderResourceView *source = D3D11.SubBackBufferView;
    // The overlay already contains the resolved screen, so it replaces the source and no resolve
    // is needed. Clearing the flag makes the following present show the plain screen again.
    if (Overlay.Ready) {
        source = Overlay.View;
        Overlay.Ready = 0;
    } else if (Resolve.Texture != nullptr) {
        c->ResolveSubresource(Resolve.Texture, 0, D3D11.SubBackBuffer, 0, D3D11.SubBackBufferFormat);
        source = Resolve.View;
    }
    // Keep the aspect ratio and centre the picture; the rest shows the background colour.
    float left = 0, top = 0, right = static_cast<float>(bufferWidth), bottom = static_cast<float>(bufferHeight);
    // With equal sizes the blit covers each pixel, so the clear is only done when borders may
    // remain. Under the discard effect those borders would otherwise hold undefined pixels.
    if (bufferWidth != screenWidth || bufferHeight != screenHeight) {
        const uint32_t rgb = ScreenState.BackgroundColor;
        const float background[4] = {static_cast<float>(rgb >> 16 & 0xFF) / 255.0f,
                                     static_cast<float>(rgb >> 8 & 0xFF) / 255.0f,
                                     static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
        c->ClearRenderTargetView(entry.BackBufferTarget, background);
        int x, y, width, height;
        ScaledScreenRect(screenWidth, screenHeight, bufferWidth, bufferHeight, &x, &y, &width, &height);
        left = static_cast<float>(x);
        top = static_cast<float>(y);
        right = left + static_cast<float>(width);
        bottom = top + static_cast<float>(height);
    }
    SimpleBlit(source, entry.BackBufferTarget, bufferWidth, bufferHeight, left, top, right, bottom,
               D3D11Setting.PresentBilinear);
    // Drawing goes on into the targets bound before.
    BindTargets();
    BackendD3D11_SetViewport(0, 0, Targets.Width, Targets.Height);
    return 0;
}

// Composes the window's buffer and shows it, waiting for one vertical sync when asked.
// PresentDeviceLost tells the caller that the back end has to be made again; -1 is any other
// failure.
int BackendD3D11_Present(int waitVsync) {
    const int composed = BackendD3D11_ComposeWindowBuffer();
    if (composed != 0) return composed;
    // The forced failure skips the real Present and goes through the same handling as a removed
    // device.
    const HRESULT result = ForcedDeviceFailures.DeviceRemoved
                               ? DXGI_ERROR_DEVICE_REMOVED
                               : D3D11.SwapChains[D3D11.MainSwapChain].SwapChain->Present(waitVsync ? 1 : 0, 0);
    if (NoteDeviceLoss(L"IDXGISwapChain->Present", result)) return PresentDeviceLost;
    // DXGI status codes such as an occluded window are success codes, so they count as presented.
    return FAILED(result) ? -1 : 0;
}

// ---- Read-back ---------------------------------------------------------------------------------------------------

namespace {

// Copies a rectangle of a single-sampled texture into a new ARGB8 image through a staging texture.
int ReadTexture(ID3D11Texture2D *source, DXGI_FORMAT format, int x, int y, int width, int height, BaseImage *image) {
    const ColorFormat *layout = BackendD3D11_UploadColorFormat(format);
    // Formats without an upload layout, the block-compressed ones among them, cannot be converted
    // and are refused before anything is created.
    if (layout == nullptr) return -1;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    // A staging texture can be read by the CPU but cannot be bound, so it is made just as large as
    // the rectangle and dropped afterwards.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D *staging = nullptr;
    if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, &staging, 0))) return -1;
    ID3D11DeviceContext *c = D3D11.Context.Get();
    // The right, bottom and back edges are exclusive: x 10 with a width of 20 copies columns 10 to
    // 29, and the depth range 0 to 1 is the single layer. The rectangle must lie inside the
    // source, which the callers check.
    const D3D11_BOX box = {static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(x + width),
                           static_cast<UINT>(y + height), 1};
    c->CopySubresourceRegion(staging, 0, 0, 0, 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped;
    int result = -1;
    // Mapping for reading waits until the GPU has finished the copy, so each read-back stalls the
    // drawing.
    if (SUCCEEDED(c->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        if (CreateARGB8BaseImage(width, height, image) == 0) {
            const PixelRect rect = {0, 0, width, height};
            // Rows in mapped memory may be padded, so the source is stepped by RowPitch and not by
            // width times pixel size.
            result = ConvertPixels(image->Pixels, static_cast<int32_t>(image->Pitch), &image->Format, mapped.pData,
                                   static_cast<int32_t>(mapped.RowPitch), layout, nullptr, 0, nullptr, rect, 0, 0, 0, 0,
                                   0, 0, 0) < 0
                         ? -1
                         : 0;
            // On failure the image is released here, so the caller owns one only when the result
            // is 0.
            if (result != 0) ReleaseBaseImage(image);
        }
        c->Unmap(staging, 0);
    }
    ReleaseCounted(staging);
    return result;
}

} // namespace

namespace {

// The single-sampled texture holding the pixels of the screen (orig null) or of a render-target
// orig, multisampled pixels resolved into it first.
ID3D11Texture2D *ReadableTexture(GraphOrig *orig, DXGI_FORMAT *format) {
    ID3D11DeviceContext *c = D3D11.Context.Get();
    if (orig == nullptr) {
        *format = D3D11.SubBackBufferFormat;
        // A single-sampled screen is read directly. The result is null when there is no sub back
        // buffer, and the callers turn that into -1.
        if (D3D11.SubBackBuffer == nullptr || Resolve.Texture == nullptr) return D3D11.SubBackBuffer;
        c->ResolveSubresource(Resolve.Texture, 0, D3D11.SubBackBuffer, 0, *format);
        return Resolve.Texture;
    }
    // A graph without live textures has nothing to read. The texture returned further down is
    // borrowed from its record and must not be released.
    if (orig->TextureNum < 1 || orig->Pieces == nullptr || !orig->TexturesLive) return nullptr;
    D3D11TextureRecord *record = BackendD3D11_TextureRecordOf(&orig->Pieces[0]);
    *format = record->Format;
    if (record->MultiSampleTexture != nullptr) c->ResolveSubresource(record->Texture, 0, record->MultiSampleTexture, 0, *format);
    return record->Texture;
}

} // namespace

// Reads from target 0, be it the screen or a graph. The rectangle has to lie wholly inside the
// target; it is refused rather than clipped.
int BackendD3D11_ReadTarget(int x, int y, int width, int height, BaseImage *image) {
    if (!D3D11.Active || Targets.Views[0] == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > Targets.Width || y + height > Targets.Height)
        return -1;
    // Queued drawing must reach the target first, or the image would lack the latest draws.
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    DXGI_FORMAT format;
    ID3D11Texture2D *source = ReadableTexture(Targets.Origs[0], &format);
    return source != nullptr ? ReadTexture(source, format, x, y, width, height, image) : -1;
}

// Reads a given graph, or the screen for null, whether or not it is bound at the moment. As with
// BackendD3D11_ReadTarget, a rectangle that reaches outside is refused.
int BackendD3D11_ReadPixels(GraphOrig *orig, int x, int y, int width, int height, BaseImage *image) {
    if (!D3D11.Active || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
    int64_t limitX, limitY;
    if (orig != nullptr) {
        limitX = orig->Width, limitY = orig->Height;
    } else {
        if (D3D11.SubBackBuffer == nullptr) return -1;
        D3D11_TEXTURE2D_DESC desc;
        // Measured on the buffer itself, so the limit is the size it was really made with.
        D3D11.SubBackBuffer->GetDesc(&desc);
        limitX = desc.Width, limitY = desc.Height;
    }
    // The sums are made in 64 bits: x = 2147483647 with a width of 1 would overflow an int, while
    // here it gives 2147483648 and is refused.
    if (int64_t(x) + width > limitX || int64_t(y) + height > limitY) return -1;
    BackendD3D11_BatchFlush(BatchKeepSubMode, OnMainThread);
    DXGI_FORMAT format;
    ID3D11Texture2D *source = ReadableTexture(orig, &format);
    return source != nullptr ? ReadTexture(source, format, x, y, width, height, image) : -1;
}

// Reads buffer 0 of the main swap chain as it stands, with no flush and no compose. The pixels are
// meaningful after BackendD3D11_ComposeWindowBuffer and before the next Present, which leaves the
// buffer undefined. Coordinates are those of the window's buffer, so scaling and borders are
// included.
int BackendD3D11_ReadWindowBuffer(int x, int y, int width, int height, BaseImage *image) {
    if (!D3D11.Active || D3D11.MainSwapChain < 0) return -1;
    const D3D11SwapChainEntry &entry = D3D11.SwapChains[D3D11.MainSwapChain];
    if (entry.BackBuffer == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        static_cast<UINT>(x + width) > entry.BackBufferDesc.Width || static_cast<UINT>(y + height) > entry.BackBufferDesc.Height)
        return -1;
    return ReadTexture(entry.BackBuffer, entry.BackBufferDesc.Format, x, y, width, height, image);
}

// Forgets the binding without unbinding or releasing anything, which fits since the pointers are
// only borrowed. The next BackendD3D11_SetRenderTarget then sees a change and binds for real.
void BackendD3D11_ResetTargets() { memset(&Targets, 0, sizeof(Targets)); }

} // namespace Morva
