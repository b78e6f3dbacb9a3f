// The screen on Windows: graphics start-up with its choice of back end, the draw target and the
// front-screen timer, presenting, screen mode changes, recreating the device with every graph
// restored, and the software path (a screen-sized image copied to the window).
#include "mvwindow.h"
#include "mvgraphicsd3d11.h"
#include "../mvgraph.h"
#include "../mvasyncload.h"
#include "../mvlog.h"

namespace Morva {

int GraphicsBackendKind;
int GraphicsInitialized;

namespace {

// ---- Software path ------------------------------------------------------------------------------------

// The software path stands where DirectDraw stood: it needs DirectDraw to be there.
int ProbeDirectDraw() {
    LogText(L"DirectDraw オブジェクトの取得を行います....  ");
    HMODULE library = LoadSystemLibrary(L"ddraw.dll");
    typedef HRESULT(WINAPI * CreateFn)(GUID *, IUnknown **, IUnknown *);
    CreateFn create = reinterpret_cast<CreateFn>(FindSystemFunction(library, "DirectDrawCreate"));
    if (ForcedDeviceFailures.SoftwareFailures > 0) {
        ForcedDeviceFailures.SoftwareFailures--;
        create = nullptr;
    }
    IUnknown *object = nullptr;
    if (create == nullptr || FAILED(create(nullptr, &object, nullptr)) || object == nullptr) {
        FreeSystemLibrary(library);
        LogText(L"\n");
        LogErrorFormat(0x01020001, L"オブジェクトの取得に失敗しました");
        return -1;
    }
    object->Release();
    FreeSystemLibrary(library);
    LogText(L"初期化に成功しました\n");
    return 0;
}

// Full screen: the display takes the screen's mode first, then the window covers the display as
// it is now: in that mode, or (a display that keeps its own mode, as under Wine) at its own size
// with the picture scaled into it. -1 when the mode did not change.
int EnterFullScreenDisplay(int failureIsError) {
    const int result = DisplayEnterScreenMode(failureIsError);
    if (WindowState.MainWindow != nullptr && !LibraryState.UserWindowFlag) FitFullScreenWindow();
    return result;
}

BaseImage *CreateScreenImage(int width, int height, int bits) {
    const int64_t bytes = SoftScreenBytes(width, height, bits);
    if (bytes < 0) return nullptr;
    BaseImage *image = static_cast<BaseImage *>(MV_CALLOC(sizeof(BaseImage)));
    if (image == nullptr) return nullptr;
    if (bits == 16) SetupColorFormat(&image->Format, 16, 0xF800, 0x07E0, 0x001F, 0);
    else SetupXRGB8Format(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = static_cast<uint32_t>(bytes / height);
    image->Pixels = MV_CALLOC(static_cast<size_t>(bytes));
    const int result = image->Pixels != nullptr ? 0 : -1;
    if (result != 0) {
        MV_FREE(image);
        return nullptr;
    }
    return image;
}

void FreeScreenImage(BaseImage *&image) {
    if (image == nullptr) return;
    ReleaseBaseImage(image);
    MV_FREE(image);
    image = nullptr;
}

void ReleaseSoftScreens() {
    ScreenState.SoftScreenTag = 0;
    FreeScreenImage(ScreenState.SoftScreen);
    FreeScreenImage(ScreenState.SoftAux);
}

int CreateSoftScreens() {
    ReleaseSoftScreens();
    int width, height;
    GetScreenSize(&width, &height);
    const int bits = ScreenColorBitsInUse() == 16 ? 16 : 32;
    ScreenState.SoftScreen = CreateScreenImage(width, height, bits);
    if (ScreenState.SoftScreen == nullptr) {
        LogFormat(L"仮画面用の MEMIMG の作成に失敗しました");
        return -1;
    }
    ScreenState.SoftAux = CreateScreenImage(width, height, bits);
    if (ScreenState.SoftAux == nullptr) {
        LogFormat(L"補助用の MEMIMG の作成に失敗しました");
        ReleaseSoftScreens();
        return -1;
    }
    ScreenState.SoftScreenTag = SoftScreenValid;
    return 0;
}

int StartSoftwarePath() {
    if (ProbeDirectDraw() != 0) return -1;
    if (!LibraryState.WindowModeFlag && EnterFullScreenDisplay(1) != 0) return -1;
    GraphicsBackendKind = Backend_Software;
    return 0;
}

// Copies the software screen into the window, scaled like the device path when the client area
// differs from the screen.
int PresentSoftware() {
    const BaseImage *screen = ScreenState.SoftScreen;
    if (ScreenState.SoftScreenTag != SoftScreenValid || screen == nullptr || WindowState.MainWindow == nullptr) return 0;
    struct {
        BITMAPINFOHEADER Header;
        DWORD Masks[3];
    } info = {};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = screen->Width;
    info.Header.biHeight = -screen->Height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = static_cast<WORD>(screen->Format.BitsPerPixel);
    info.Header.biCompression = BI_BITFIELDS;
    info.Masks[0] = screen->Format.RedMask;
    info.Masks[1] = screen->Format.GreenMask;
    info.Masks[2] = screen->Format.BlueMask;
    OsApiTable &os = Os();
    HDC dc = os.GetDC(WindowState.MainWindow);
    if (dc == nullptr) return -1;
    RECT client = {};
    os.GetClientRect(WindowState.MainWindow, &client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    const BITMAPINFO *bitmap = reinterpret_cast<const BITMAPINFO *>(&info);
    if (clientWidth == screen->Width && clientHeight == screen->Height) {
        os.SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(screen->Width), static_cast<DWORD>(screen->Height), 0, 0, 0,
                             static_cast<UINT>(screen->Height), screen->Pixels, bitmap, DIB_RGB_COLORS);
    } else {
        int left, top, width, height;
        ScaledScreenRect(screen->Width, screen->Height, clientWidth, clientHeight, &left, &top, &width, &height);
        const uint32_t c = ScreenState.BackgroundColor;
        HBRUSH brush = os.CreateSolidBrush(RGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
        os.FillRect(dc, &client, brush);
        os.DeleteObject(brush);
        os.SetStretchBltMode(dc, COLORONCOLOR);
        os.StretchDIBits(dc, left, top, width, height, 0, 0, screen->Width, screen->Height, screen->Pixels, bitmap,
                         DIB_RGB_COLORS, SRCCOPY);
    }
    os.ReleaseDC(WindowState.MainWindow, dc);
    return 0;
}

// ---- Device path --------------------------------------------------------------------------------------

void TakeDeviceCaps() {
    const D3D11Limits &limits = D3D11DeviceLimits;
    GraphCaps.MaxTextureSize = limits.MaxTextureSize;
    GraphCaps.PowerOfTwoRequired = limits.PowerOfTwoRequired;
    GraphCaps.NonPowerOfTwoConditional = limits.NonPowerOfTwoConditional;
    GraphCaps.SquareOnly = limits.SquareOnly;
    GraphCaps.PaletteTextures = 0;
}

// Binds the draw target as render target 0 with a viewport over all of it.
int BindTarget(int handle) {
    if (!BackendD3D11_Active()) return 0;
    GraphOrig *orig = nullptr;
    if (handle != ScreenFront && handle != ScreenBack) {
        const GraphRecord *graph = ReadyGraph(handle);
        if (graph == nullptr) return -1;
        orig = graph->Orig;
    }
    if (BackendD3D11_SetRenderTarget(0, orig) != 0) return -1;
    int width, height;
    ScreenTargetSize(&width, &height);
    return BackendD3D11_SetViewport(0, 0, width, height);
}

// ---- Front-screen timer ---------------------------------------------------------------------------------

void CALLBACK FrontScreenTimer(HWND window, UINT, UINT_PTR id, DWORD);

void StartFrontTimer() {
    if (WindowState.MainWindow == nullptr) return;
    if (Os().SetTimer(WindowState.MainWindow, FrontScreenTimerId, FrontScreenTimerMs, FrontScreenTimer) != 0)
        ScreenState.FrontTimerRunning = 1;
}

void StopFrontTimer() {
    if (!ScreenState.FrontTimerRunning) return;
    if (WindowState.MainWindow != nullptr) Os().KillTimer(WindowState.MainWindow, FrontScreenTimerId);
    ScreenState.FrontTimerRunning = 0;
}

// A program that draws on the front screen and never presents still sees its drawing.
void CALLBACK FrontScreenTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    Os().KillTimer(window, id);
    ScreenState.FrontTimerRunning = 0;
    if (!GraphicsInitialized || ScreenState.DrawTarget != ScreenFront) return;
    if (WindowState.WindowActive || WindowState.Settings.AlwaysRun) ScreenPresent();
    if (GraphicsInitialized && ScreenState.DrawTarget == ScreenFront) StartFrontTimer();
}

// ---- Target -----------------------------------------------------------------------------------------------

// A graph drawing can go to: a render target, or a graph derived from one that covers all of it
// (a target is bound whole, so a part of one would take drawing at its parent's (0, 0)).
bool DrawableGraph(const GraphRecord *graph) {
    const GraphOrig *orig = graph != nullptr ? graph->Orig : nullptr;
    return orig != nullptr && orig->FormatDesc.DrawValid && graph->OrigX == 0 && graph->OrigY == 0 &&
           graph->OrigXF == 0.0f && graph->OrigYF == 0.0f && graph->Width == orig->Width && graph->Height == orig->Height;
}

int SetTargetNow(int handle) {
    if (handle == ScreenFront || handle == ScreenBack) {
        GetScreenSize(&ScreenState.TargetWidth, &ScreenState.TargetHeight);
    } else {
        const GraphRecord *graph = ReadyGraph(handle);
        if (!DrawableGraph(graph)) return -1;
        ScreenState.TargetWidth = graph->Width;
        ScreenState.TargetHeight = graph->Height;
    }
    ScreenState.DrawTarget = handle;
    if (BindTarget(handle) != 0) return -1;
    ResetDrawArea();
    if (handle == ScreenFront) {
        if (!ScreenState.FrontTimerRunning) StartFrontTimer();
    } else {
        StopFrontTimer();
    }
    return 0;
}

// ---- Recreating the device -------------------------------------------------------------------------------

int RestoreAfterRecreate() {
    // The program's restore routine, or the library's own; never through the loader threads.
    const int async = GraphLoadSettings.UseAsyncLoad;
    GraphLoadSettings.UseAsyncLoad = 0;
    if (ScreenState.RestoreGraphs != nullptr) ScreenState.RestoreGraphs(ScreenState.RestoreData);
    else RestoreAllGraphs();
    GraphLoadSettings.UseAsyncLoad = async;
    RebuildAllFonts();
    if (ScreenState.AfterRecreate != nullptr) ScreenState.AfterRecreate(ScreenState.RecreateData);
    CurrentDrawState.StateDirty = 1;
    State_ForceReapply();
    return 0;
}

// A device that cannot be made at once (removed while its driver restarts) is tried this often,
// this far apart, before the software path takes its place.
constexpr int DeviceSetupAttempts = 3;
constexpr int DeviceSetupRetryMs = 200;

// The device is gone for good: the software path takes over with every graph in a software image.
int FallBackToSoftware() {
    LogFormat(L"Direct3D 11 を再初期化できないためソフトウェア描画に切り替えます");
    if (StartSoftwarePath() != 0 || CreateSoftScreens() != 0) {
        // Nothing draws any more: drawing and presents fail from now on.
        GraphicsBackendKind = Backend_D3D11;
        LogFormat(L"ソフトウェア描画も開始できませんでした");
        return -1;
    }
    memset(&GraphCaps, 0, sizeof(GraphCaps));
    MoveAllGraphsToSoftware();
    return 0;
}

int RecreateBackend() {
    if (ScreenState.BeforeRecreate != nullptr) ScreenState.BeforeRecreate(ScreenState.RecreateData);
    ScreenState.Restoring = 1;
    WaitAllAsyncLoads();
    D3D11_ForgetBoundState();
    ReleaseAllGraphTextures();
    BackendD3D11_Terminate();
    CurrentDrawState.SceneBegun = 0;
    int result = BackendD3D11_Setup();
    for (int attempt = 1; result != 0 && attempt < DeviceSetupAttempts; attempt++) {
        LogFormat(L"Direct3D 11 の再初期化に失敗しました( %d 回目 )", attempt);
        Os().Sleep(DeviceSetupRetryMs);
        result = BackendD3D11_Setup();
    }
    if (result == 0) {
        TakeDeviceCaps();
        UpdateVertexColor();
        RecreateAllGraphTextures();
    } else {
        result = FallBackToSoftware();
    }
    if (result == 0) {
        const int target = ScreenState.DrawTarget;
        if (SetTargetNow(target) != 0) SetTargetNow(ScreenBack);
        RestoreAfterRecreate();
    }
    ScreenState.Restoring = 0;
    return result;
}

} // namespace

// ---- Start-up and end -------------------------------------------------------------------------------------

int GraphicsStartup() {
    if (GraphicsInitialized) return 0;
    if (RegisterGraphHandleTypes() != 0) {
        EndGraphHandleTypes();
        return -1;
    }
    ScreenState.DrawTarget = ScreenBack;
    GetScreenSize(&ScreenState.TargetWidth, &ScreenState.TargetHeight);
    ScreenState.Presenting = 0;
    memset(&GraphCaps, 0, sizeof(GraphCaps));
    memset(&D3D11DeviceLimits, 0, sizeof(D3D11DeviceLimits));

    int started = -1;
    if (!ScreenState.SoftwareForced && !ScreenState.Direct3D11Disabled) {
        // The display mode changes before the swap chain is made for the window covering it.
        if (!LibraryState.WindowModeFlag && WindowState.MainWindow != nullptr) EnterFullScreenDisplay(0);
        if (BackendD3D11_Setup() == 0) {
            GraphicsBackendKind = Backend_D3D11;
            started = 0;
        }
    }
    // No Direct3D 9 back end: the software path takes its place and is the last one as well.
    if (started != 0) started = StartSoftwarePath();
    if (started != 0) {
        LogErrorFormat(0x01020002, L"DirectDrawオブジェクトの初期化に失敗しました");
        EndGraphHandleTypes();
        return -1;
    }

    GraphicsInitialized = 1;
    if (GraphicsBackendKind == Backend_D3D11) {
        TakeDeviceCaps();
    } else if (CreateSoftScreens() != 0) {
        GraphicsInitialized = 0;
        EndGraphHandleTypes();
        return -1;
    }
    D3D11_ForgetBoundState();
    ResetDrawState();
    InitializeFontSystem();
    RegisterMaskHandleType();
    SetTargetNow(ScreenBack);
    return 0;
}

int GraphicsShutdown() {
    StopFrontTimer();
    if (!GraphicsInitialized) {
        EndGraphHandleTypes();
        return 0;
    }
    if (BackendD3D11_Active()) Batch_Flush(-1, 0);
    TerminateFontSystem();
    EndGraphHandleTypes();
    ReleaseSoftScreens();
    D3D11_ForgetBoundState();
    if (GraphicsBackendKind == Backend_D3D11) BackendD3D11_Terminate();
    GraphicsInitialized = 0;
    GraphicsBackendKind = Backend_Software;
    CurrentDrawState.SceneBegun = 0;
    ScreenState.DrawTarget = ScreenBack;
    ScreenState.TargetWidth = ScreenState.TargetHeight = 0;
    DisplayRestoreMode();
    return 0;
}

// ---- Target and present -------------------------------------------------------------------------------

int ScreenSetTarget(int handle) {
    if (!GraphicsInitialized) return -1;
    if (handle != ScreenFront && handle != ScreenBack) {
        const GraphRecord *graph = ReadyGraph(handle);
        if (graph == nullptr || !graph->Orig->FormatDesc.DrawValid) return -1;
        if (!DrawableGraph(graph)) {
            LogErrorFormat(ScreenErrorTarget, L"描画可能グラフィックの一部分だけを描画先にすることはできません");
            return -1;
        }
    }
    if (BackendD3D11_Active()) Batch_Flush(-1, 0);
    if (ScreenState.DrawTarget == ScreenFront && handle != ScreenFront) ScreenPresent();
    return SetTargetNow(handle);
}

int ScreenClear() {
    if (!GraphicsInitialized) return -1;
    if (GraphicsBackendKind == Backend_D3D11) return BackendD3D11_ClearTarget(ScreenState.BackgroundColor);
    BaseImage *screen = ScreenState.SoftScreen;
    if (screen == nullptr) return -1;
    const uint32_t c = ScreenState.BackgroundColor;
    FillBaseImage(screen, static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255));
    return 0;
}

int ScreenGetTarget() { return GraphicsInitialized ? ScreenState.DrawTarget : -1; }

void ScreenTargetDeleted(int handle) {
    if (GraphicsInitialized && ScreenState.DrawTarget == handle) SetTargetNow(ScreenBack);
}

int ScreenPresent() {
    if (ScreenState.Presenting) return 0;
    if (!LibraryState.LibraryInitialized || !GraphicsInitialized) return -1;
    ScreenState.Presenting = 1;
    ScreenState.PreviousFlipTime = ScreenState.FlipTime;
    ScreenState.FlipTime = LogClock();
    DrawScreenLog();
    int result = 0;
    if (GraphicsBackendKind == Backend_D3D11) {
        // Without an active back end (it could not be made again) there is nothing to present.
        result = BackendD3D11_Active() ? BackendD3D11_Present(ScreenState.NotWaitVSync ? 0 : 1) : -1;
        if (result != 0 && BackendD3D11_DeviceLost() && !ScreenState.Restoring) {
            // The device was removed or reset: make it again and put every graph back.
            LogFormat(L"デバイスロストが発生しました");
            RecreateBackend();
        }
        result = result == 0 ? 0 : -1;
        D3D11_ForgetBoundState();
        State_ForceReapply();
        ScreenState.LastFrameDrawCalls = BackendD3D11_DrawCallCount();
        BackendD3D11_ResetDrawCallCount();
    } else {
        result = PresentSoftware();
        ScreenState.LastFrameDrawCalls = 0;
    }
    CurrentDrawState.SceneBegun = 0;
    ScreenState.PresentCount++;
    ScreenState.Presenting = 0;
    return result;
}

int GraphicsBackendLost() {
    return GraphicsInitialized && GraphicsBackendKind == Backend_D3D11 && !BackendD3D11_Active() && !ScreenState.Restoring;
}

// The on-screen log goes over a copy of the screen that only the window shows, drawn with a
// state of its own (white, the whole screen): the program's target, draw state and screen pixels
// stay as they were, and lines that scrolled on leave nothing behind.
int DrawScreenLog() {
    if (!LogState.ScreenLog.Started || !LogState.ScreenLogDrawEnabled || LogState.ScreenLog.LineCount == 0) return 0;
    if (!BackendD3D11_Active() || BackendD3D11_BeginScreenOverlay() != 0) return -1;
    const DrawStateRecord programState = CurrentDrawState;
    const int targetWidth = ScreenState.TargetWidth, targetHeight = ScreenState.TargetHeight;
    GetScreenSize(&ScreenState.TargetWidth, &ScreenState.TargetHeight);
    SetDefaultDrawState();
    const int result = DrawScreenLogLines();
    BackendD3D11_EndScreenOverlay();
    ScreenState.TargetWidth = targetWidth;
    ScreenState.TargetHeight = targetHeight;
    CurrentDrawState = programState;
    CurrentDrawState.StateDirty = 1;
    return result;
}

int ScreenRecreateDevice() {
    if (!GraphicsInitialized || GraphicsBackendKind != Backend_D3D11) return -1;
    return RecreateBackend();
}

// ---- Mode changes ----------------------------------------------------------------------------------------------

int ScreenChangeModeTo(int width, int height, int colorBits, int force, int refreshRate) {
    int oldWidth, oldHeight;
    GetScreenSize(&oldWidth, &oldHeight);
    const int oldBits = ScreenColorBitsInUse(), oldRefresh = ScreenSettings.RefreshRate;
    if (width < 0) width = oldWidth;
    if (height < 0) height = oldHeight;
    if (colorBits < 0) colorBits = oldBits;
    if (refreshRate < 0) refreshRate = oldRefresh;
    if (!GraphicsInitialized) {
        ScreenSettings.Width = width;
        ScreenSettings.Height = height;
        ScreenSettings.ColorBits = colorBits;
        ScreenSettings.RefreshRate = refreshRate;
        return 0;
    }
    if (BackendD3D11_Active()) Batch_Flush(-1, 0);
    if (width == oldWidth && height == oldHeight && colorBits == oldBits && refreshRate == oldRefresh && !force) return 0;
    if (ScreenState.ModeChanging > 0) return 0;
    ScreenState.ModeChanging++;
    LogFormat(L"画面モード変更処理を開始します");
    LogIndentUp();
    RememberDefaultFont();
    const int previousTarget = ScreenState.DrawTarget;

    int result = 0;
    if (LibraryState.WindowModeFlag && WindowState.MainWindow != nullptr) {
        // A window larger than the desktop it is on cannot be made.
        const DisplayRecord *display = WindowDisplay();
        if (display != nullptr && (width > display->Width || height > display->Height)) result = -1;
    }
    if (result == 0) {
        ScreenSettings.Width = width;
        ScreenSettings.Height = height;
        ScreenSettings.ColorBits = colorBits;
        ScreenSettings.RefreshRate = refreshRate;
        if (GraphicsBackendKind == Backend_D3D11) {
            if (!LibraryState.WindowModeFlag) EnterFullScreenDisplay(0);
            // The device and every texture survive a new swap chain; only when that fails is
            // the whole back end made again and every graph restored.
            result = BackendD3D11_RecreateScreen();
            if (result != 0) result = RecreateBackend();
        } else {
            result = CreateSoftScreens();
            if (result == 0 && !LibraryState.WindowModeFlag) result = EnterFullScreenDisplay(1);
        }
        if (result != 0) {
            // In place failed: start graphics again, falling back to the old mode, 16 and 32 bits.
            const int tries[4][4] = {{width, height, colorBits, refreshRate},
                                     {oldWidth, oldHeight, oldBits, oldRefresh},
                                     {oldWidth, oldHeight, 16, 0},
                                     {oldWidth, oldHeight, 32, 0}};
            for (const auto &mode : tries) {
                GraphicsShutdown();
                ScreenSettings.Width = mode[0];
                ScreenSettings.Height = mode[1];
                ScreenSettings.ColorBits = mode[2];
                ScreenSettings.RefreshRate = mode[3];
                if (GraphicsStartup() == 0) {
                    result = 0;
                    break;
                }
            }
            if (result != 0) LogFormat(L"予期せぬ画面モード変更不能現象が起きました2");
        }
    } else {
        ScreenSettings.Width = oldWidth;
        ScreenSettings.Height = oldHeight;
    }
    if (result == 0) {
        if (LibraryState.WindowModeFlag && WindowState.MainWindow != nullptr && !WindowState.ModeChanging &&
            (width != oldWidth || height != oldHeight))
            ApplyWindowStyle(0);
        LogFormat(L"画面モード変更処理は正常に終了しました");
        if (GraphicsInitialized && SetTargetNow(previousTarget) != 0) SetTargetNow(ScreenBack);
    }
    LogIndentDown();
    ScreenState.ModeChanging--;
    return result;
}

// ---- What the window and the pump ask of graphics ----------------------------------------------------------

int ScreenChangeMode() { return ScreenChangeModeTo(-1, -1, -1, 1, -1); }
int ScreenIsDoubledSmall() { return 0; }
int GraphicsDeviceAvailable() { return GraphicsInitialized && BackendD3D11_Active() ? 1 : 0; }
int GraphicsRestoreInstalled() { return 1; }
void InstallDefaultGraphicsRestore() { ScreenState.RestoreGraphs = nullptr; }
int GraphicsPeriodicWork() { return 0; }
int ScreenDrawTargetIsBack() { return GraphicsInitialized && ScreenState.DrawTarget == ScreenBack ? 1 : 0; }
int ScreenDrawTargetIsFront() { return GraphicsInitialized && ScreenState.DrawTarget == ScreenFront ? 1 : 0; }
// Full screen coming back from another program: the display takes the screen's mode again (a
// deactivation gave the desktop its own) and the window covers it once more.
int GraphicsActivationChanged(int active) {
    if (active && !LibraryState.WindowModeFlag && GraphicsInitialized && WindowState.MainWindow != nullptr && !LibraryState.UserWindowFlag &&
        !Os().IsIconic(WindowState.MainWindow))
        EnterFullScreenDisplay(GraphicsBackendKind == Backend_Software);
    return 0;
}
int ScreenDrawPauseImage() { return 0; }
int ScreenLogAvailable() { return WindowState.MainWindow != nullptr && GraphicsDeviceAvailable(); }

// Repaints: the front screen and the software screen still hold their picture.
int ScreenPresentAgain() {
    if (!GraphicsInitialized) return 0;
    if (ScreenState.DrawTarget == ScreenFront || GraphicsBackendKind == Backend_Software) return ScreenPresent();
    return 0;
}

} // namespace Morva
