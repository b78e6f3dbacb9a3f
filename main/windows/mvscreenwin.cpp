// The screen on Windows: graphics start-up with its choice of back end (the first of the table's
// back ends that starts: Direct3D 11, then the software path), the draw target and the
// front-screen timer, presenting, screen mode changes, and recreating the device with every graph
// restored (or the software path in its place). Back ends are reached through Backend() only.
#include "mvwindow.h"
#include "../mvgraphbackend.h"
#include "../mvasyncload.h"
#include "../mvlog.h"

namespace Morva {

namespace {

// ---- Back ends ----------------------------------------------------------------------------------------

// Full screen: the display takes the screen's mode first, then the window covers the display as
// it is now: in that mode, or (a display that keeps its own mode, as under Wine) at its own size
// with the picture scaled into it. -1 when the mode did not change. Only the software path needs
// the mode (failureIsError): a device back end scales the picture to the display instead.
int EnterFullScreenDisplay(int failureIsError) {
    const int result = DisplayEnterScreenMode(failureIsError);
    if (WindowState.MainWindow != nullptr && !LibraryState.UserWindowFlag) FitFullScreenWindow();
    return result;
}

// Starts a back end and makes it the one in use. A device back end's display mode changes before
// its swap chain is made for the window covering it; the software path takes the mode after its
// start and fails without it.
int StartBackend(const GraphicsBackendOps *backend) {
    if (backend->Device && !LibraryState.WindowModeFlag && WindowState.MainWindow != nullptr) EnterFullScreenDisplay(DisplayModeOptional);
    if (backend->Setup() != 0) return -1;
    if (!backend->Device && !LibraryState.WindowModeFlag && EnterFullScreenDisplay(DisplayModeRequired) != 0) return -1;
    SelectGraphicsBackend(backend);
    return 0;
}

// Binds the draw target as render target 0 with a viewport over all of it.
int BindTarget(int handle) {
    if (!BackendDeviceActive()) return 0;
    GraphOrig *orig = nullptr;
    if (handle != ScreenFrontHandle && handle != ScreenBackHandle) {
        const GraphRecord *graph = ReadyGraph(handle);
        if (graph == nullptr) return -1;
        orig = graph->Orig;
    }
    if (Backend().SetRenderTarget(0, orig) != 0) return -1;
    int width, height;
    ScreenTargetSize(&width, &height);
    return Backend().SetViewport(0, 0, width, height);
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
    if (!GraphicsState.Initialized || ScreenState.DrawTarget != ScreenFrontHandle) return;
    if (WindowState.WindowActive || WindowState.Settings.AlwaysRun) ScreenPresent();
    if (GraphicsState.Initialized && ScreenState.DrawTarget == ScreenFrontHandle) StartFrontTimer();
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
    if (handle == ScreenFrontHandle || handle == ScreenBackHandle) {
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
    if (handle == ScreenFrontHandle) {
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
    ForgetPrimitiveTexture();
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
int FallBackToSoftware(const GraphicsBackendOps &device) {
    LogFormat(L"Direct3D 11 を再初期化できないためソフトウェア描画に切り替えます");
    if (StartBackend(&SoftwareBackendOps) != 0 || Backend().MakeScreen() != 0) {
        // Nothing draws any more: drawing and presents fail from now on.
        SelectGraphicsBackend(&device);
        LogFormat(L"ソフトウェア描画も開始できませんでした");
        return -1;
    }
    Backend().TakeCaps(&GraphCaps);
    MoveAllGraphsToSoftware();
    return 0;
}

// Makes the device back end in use again (its device was lost, or a mode change could not keep
// it) and restores every graph.
int RecreateBackend() {
    const GraphicsBackendOps &device = Backend();
    if (ScreenState.BeforeRecreate != nullptr) ScreenState.BeforeRecreate(ScreenState.RecreateData);
    ScreenState.Restoring = 1;
    WaitAllAsyncLoads();
    DrawForgetBoundState();
    ReleaseAllGraphTextures();
    device.Terminate();
    CurrentDrawState.SceneBegun = 0;
    int result = device.Setup();
    for (int attempt = 1; result != 0 && attempt < DeviceSetupAttempts; attempt++) {
        LogFormat(L"Direct3D 11 の再初期化に失敗しました( %d 回目 )", attempt);
        Os().Sleep(DeviceSetupRetryMs);
        result = device.Setup();
    }
    if (result == 0) {
        device.TakeCaps(&GraphCaps);
        UpdateVertexColor();
        RecreateAllGraphTextures();
    } else {
        result = FallBackToSoftware(device);
    }
    if (result == 0) {
        const int target = ScreenState.DrawTarget;
        if (SetTargetNow(target) != 0) SetTargetNow(ScreenBackHandle);
        RestoreAfterRecreate();
    }
    ScreenState.Restoring = 0;
    return result;
}

} // namespace

// ---- Start-up and end -------------------------------------------------------------------------------------

int GraphicsStartup() {
    if (GraphicsState.Initialized) return 0;
    if (RegisterGraphHandleTypes() != 0) {
        EndGraphHandleTypes();
        return -1;
    }
    ScreenState.DrawTarget = ScreenBackHandle;
    GetScreenSize(&ScreenState.TargetWidth, &ScreenState.TargetHeight);
    ScreenState.Presenting = 0;
    memset(&GraphCaps, 0, sizeof(GraphCaps));

    // The first back end that starts. No Direct3D 9 back end: the software path takes its place
    // and is the last one as well.
    int started = -1;
    if (!ScreenState.SoftwareForced && !ScreenState.Direct3D11Disabled) started = StartBackend(&BackendD3D11Ops);
    if (started != 0) started = StartBackend(&SoftwareBackendOps);
    if (started != 0) {
        LogErrorFormat(ScreenErrorStart, L"DirectDrawオブジェクトの初期化に失敗しました");
        EndGraphHandleTypes();
        return -1;
    }

    GraphicsState.Initialized = 1;
    Backend().TakeCaps(&GraphCaps);
    // A device back end made its screen in its set-up; the software path makes its images now.
    if (!Backend().Device && Backend().MakeScreen() != 0) {
        GraphicsState.Initialized = 0;
        EndGraphHandleTypes();
        return -1;
    }
    DrawForgetBoundState();
    ResetDrawState();
    InitializeFontSystem();
    RegisterMaskHandleType();
    SetTargetNow(ScreenBackHandle);
    return 0;
}

int GraphicsShutdown() {
    StopFrontTimer();
    if (!GraphicsState.Initialized) {
        EndGraphHandleTypes();
        return 0;
    }
    if (BackendDeviceActive()) Batch_Flush(BatchKeepSubMode, OnMainThread);
    TerminateFontSystem();
    EndGraphHandleTypes();
    DrawForgetBoundState();
    Backend().Terminate();
    GraphicsState.Initialized = 0;
    SelectGraphicsBackend(&SoftwareBackendOps);
    CurrentDrawState.SceneBegun = 0;
    ScreenState.DrawTarget = ScreenBackHandle;
    ScreenState.TargetWidth = ScreenState.TargetHeight = 0;
    DisplayRestoreMode();
    return 0;
}

// ---- Target and present -------------------------------------------------------------------------------

int ScreenSetTarget(int handle) {
    if (!GraphicsState.Initialized) return -1;
    if (handle != ScreenFrontHandle && handle != ScreenBackHandle) {
        const GraphRecord *graph = ReadyGraph(handle);
        if (graph == nullptr || !graph->Orig->FormatDesc.DrawValid) return -1;
        if (!DrawableGraph(graph)) {
            LogErrorFormat(ScreenErrorTarget, L"描画可能グラフィックの一部分だけを描画先にすることはできません");
            return -1;
        }
    }
    if (BackendDeviceActive()) Batch_Flush(BatchKeepSubMode, OnMainThread);
    if (ScreenState.DrawTarget == ScreenFrontHandle && handle != ScreenFrontHandle) ScreenPresent();
    return SetTargetNow(handle);
}

int ScreenClear() {
    if (!GraphicsState.Initialized) return -1;
    return Backend().ClearTarget(ScreenState.BackgroundColor);
}

int ScreenGetTarget() { return GraphicsState.Initialized ? ScreenState.DrawTarget : -1; }

void ScreenTargetDeleted(int handle) {
    if (GraphicsState.Initialized && ScreenState.DrawTarget == handle) SetTargetNow(ScreenBackHandle);
}

int ScreenPresent() {
    if (ScreenState.Presenting) return 0;
    if (!LibraryState.LibraryInitialized || !GraphicsState.Initialized) return -1;
    ScreenState.Presenting = 1;
    ScreenState.PreviousFlipTime = ScreenState.FlipTime;
    ScreenState.FlipTime = LogClock();
    DrawScreenLog();
    // The counters and the cached state are those of the back end that presented, even when a
    // lost device made the software path take its place meanwhile.
    const GraphicsBackendOps &backend = Backend();
    // Without a running back end (the device could not be made again) there is nothing to present.
    int result = backend.Active() ? backend.Present(ScreenState.NotWaitVSync ? 0 : 1) : -1;
    if (result != 0 && backend.DeviceLost() && !ScreenState.Restoring) {
        // The device was removed or reset: make it again and put every graph back.
        LogFormat(L"デバイスロストが発生しました");
        RecreateBackend();
    }
    result = result == 0 ? 0 : -1;
    DrawForgetBoundState();
    backend.ForceReapply();
    ScreenState.LastFrameDrawCalls = backend.DrawCallCount();
    backend.ResetDrawCallCount();
    CurrentDrawState.SceneBegun = 0;
    ScreenState.PresentCount++;
    ScreenState.Presenting = 0;
    return result;
}

int GraphicsBackendLost() {
    return GraphicsState.Initialized && !Backend().Active() && !ScreenState.Restoring;
}

// The on-screen log goes over a copy of the screen that only the window shows, drawn with a
// state of its own (white, the whole screen): the program's target, draw state and screen pixels
// stay as they were, and lines that scrolled on leave nothing behind.
int DrawScreenLog() {
    if (!LogState.ScreenLog.Started || !LogState.ScreenLogDrawEnabled || LogState.ScreenLog.LineCount == 0) return 0;
    if (!BackendDeviceActive() || Backend().BeginScreenOverlay() != 0) return -1;
    const DrawStateRecord programState = CurrentDrawState;
    const int targetWidth = ScreenState.TargetWidth, targetHeight = ScreenState.TargetHeight;
    GetScreenSize(&ScreenState.TargetWidth, &ScreenState.TargetHeight);
    SetDefaultDrawState();
    const int result = DrawScreenLogLines();
    Backend().EndScreenOverlay();
    ScreenState.TargetWidth = targetWidth;
    ScreenState.TargetHeight = targetHeight;
    CurrentDrawState = programState;
    CurrentDrawState.StateDirty = 1;
    return result;
}

int ScreenRecreateDevice() {
    if (!GraphicsState.Initialized || !Backend().Device) return -1;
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
    if (!GraphicsState.Initialized) {
        ScreenSettings.Width = width;
        ScreenSettings.Height = height;
        ScreenSettings.ColorBits = colorBits;
        ScreenSettings.RefreshRate = refreshRate;
        return 0;
    }
    if (BackendDeviceActive()) Batch_Flush(BatchKeepSubMode, OnMainThread);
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
        if (Backend().Device) {
            if (!LibraryState.WindowModeFlag) EnterFullScreenDisplay(DisplayModeOptional);
            // The device and every texture survive a new swap chain; only when that fails is
            // the whole back end made again and every graph restored.
            result = Backend().MakeScreen();
            if (result != 0) result = RecreateBackend();
        } else {
            result = Backend().MakeScreen();
            if (result == 0 && !LibraryState.WindowModeFlag) result = EnterFullScreenDisplay(DisplayModeRequired);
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
        if (GraphicsState.Initialized && SetTargetNow(previousTarget) != 0) SetTargetNow(ScreenBackHandle);
    }
    LogIndentDown();
    ScreenState.ModeChanging--;
    return result;
}

// ---- What the window and the pump ask of graphics ----------------------------------------------------------

int ScreenChangeMode() {
    return ScreenChangeModeTo(ScreenModeKeep, ScreenModeKeep, ScreenModeKeep, ScreenModeForced, ScreenModeKeep);
}
int ScreenIsDoubledSmall() { return 0; }
int GraphicsDeviceAvailable() { return GraphicsState.Initialized && BackendDeviceActive() ? 1 : 0; }
int GraphicsRestoreInstalled() { return 1; }
void InstallDefaultGraphicsRestore() { ScreenState.RestoreGraphs = nullptr; }
int GraphicsPeriodicWork() { return 0; }
int ScreenDrawTargetIsBack() { return GraphicsState.Initialized && ScreenState.DrawTarget == ScreenBackHandle ? 1 : 0; }
int ScreenDrawTargetIsFront() { return GraphicsState.Initialized && ScreenState.DrawTarget == ScreenFrontHandle ? 1 : 0; }
// Full screen coming back from another program: the display takes the screen's mode again (a
// deactivation gave the desktop its own) and the window covers it once more.
int GraphicsActivationChanged(int active) {
    if (active && !LibraryState.WindowModeFlag && GraphicsState.Initialized && WindowState.MainWindow != nullptr && !LibraryState.UserWindowFlag &&
        !Os().IsIconic(WindowState.MainWindow))
        EnterFullScreenDisplay(Backend().Device ? DisplayModeOptional : DisplayModeRequired);
    return 0;
}
int ScreenDrawPauseImage() { return 0; }
int ScreenLogAvailable() { return WindowState.MainWindow != nullptr && GraphicsDeviceAvailable(); }

// Repaints: the front screen and the software screen still hold their picture.
int ScreenPresentAgain() {
    if (!GraphicsState.Initialized) return 0;
    if (ScreenState.DrawTarget == ScreenFrontHandle || !Backend().Device) return ScreenPresent();
    return 0;
}

} // namespace Morva
