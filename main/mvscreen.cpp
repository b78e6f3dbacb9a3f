// The screen settings and the platform-free side of the screen: the requested mode, the draw
// target's size, frame statistics and the settings programs change.
#include "mvscreen.h"
#include "mvgraph.h"
#include "mvgraphbackend.h"

namespace Morva {

// These records hold the state the functions below share: settings store what was asked for, with
// zero or negative sizes and zero colour bits read as the defaults, while the state record holds
// the draw target and the options. Setters mostly just store values here; only the mode change
// calls on into the running graphics.
ScreenSettingsRecord ScreenSettings;
ScreenStateRecord ScreenState;
// Starts on the software back end, so the kind and the operations pointer agree before any back
// end is selected.
GraphicsStateRecord GraphicsState = {0, Backend_Software, &SoftwareBackendOps};
DeviceFailureSwitches ForcedDeviceFailures;

// Sets the kind and the pointer together, so the backend must not be null. The relaxed store makes
// only the pointer itself atomic; it orders no other data, the kind included.
void SelectGraphicsBackend(const GraphicsBackendOps *backend) {
    GraphicsState.BackendKind = backend->Kind;
    GraphicsState.Backend.store(backend, std::memory_order_relaxed);
}

int ScreenColorBitsInUse() { return ScreenSettings.ColorBits != 0 ? ScreenSettings.ColorBits : DefaultScreenColorBits; }

void GetScreenSize(int *width, int *height) {
    *width = ScreenSettings.Width > 0 ? ScreenSettings.Width : DefaultScreenWidth;
    *height = ScreenSettings.Height > 0 ? ScreenSettings.Height : DefaultScreenHeight;
}

// The target's size counts only when both sides are positive; otherwise the requested mode's size
// stands in.
void ScreenTargetSize(int *width, int *height) {
    if (ScreenState.TargetWidth > 0 && ScreenState.TargetHeight > 0) {
        *width = ScreenState.TargetWidth;
        *height = ScreenState.TargetHeight;
        return;
    }
    GetScreenSize(width, height);
}

// Fits the screen into the client area, keeping its proportions and centring it. For 640 x 480 in
// 1920 x 1080 the scales are 3 and 2.25; 2.25 wins, giving 1440 x 1080 at left 240, top 0.
void ScaledScreenRect(int screenWidth, int screenHeight, int clientWidth, int clientHeight, int *left, int *top,
                      int *width, int *height) {
    // An empty side would divide by zero below, so it yields an empty rectangle.
    if (screenWidth <= 0 || screenHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) {
        *left = *top = *width = *height = 0;
        return;
    }
    // The smaller of the two scales keeps the whole picture visible; the rest is background.
    const double scaleX = static_cast<double>(clientWidth) / screenWidth;
    const double scaleY = static_cast<double>(clientHeight) / screenHeight;
    const double scale = scaleX < scaleY ? scaleX : scaleY;
    *width = static_cast<int>(screenWidth * scale + 0.5);
    *height = static_cast<int>(screenHeight * scale + 0.5);
    *left = (clientWidth - *width) / 2;
    *top = (clientHeight - *height) / 2;
}

namespace {

// The largest screen the running back end makes: the device's largest texture on a device back
// end (the screen is drawn into a texture of its size), else the library's limit.
void LargestScreen(int *width, int *height) {
    *width = *height = ScreenMaxSide;
    if (!GraphicsState.Initialized || !BackendDeviceActive()) return;
    // A limit of zero or less counts as unknown and leaves the library's limit standing.
    if (GraphCaps.MaxTextureWidth > 0 && GraphCaps.MaxTextureWidth < *width) *width = GraphCaps.MaxTextureWidth;
    if (GraphCaps.MaxTextureHeight > 0 && GraphCaps.MaxTextureHeight < *height) *height = GraphCaps.MaxTextureHeight;
}

} // namespace

// Returns 0 when the mode is in force or recorded, ScreenModeFellBack when the default size came
// up instead, and -1 on refusal or failure.
int ScreenSetMode(int width, int height, int colorBits, int refreshRate) {
    if (width <= 0 || height <= 0) return -1;
    if (colorBits == 0) colorBits = DefaultScreenColorBits;
    if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
    int largestWidth, largestHeight;
    LargestScreen(&largestWidth, &largestHeight);
    // Checked before anything is stored, so a refused size leaves the settings as they were.
    if (width > largestWidth || height > largestHeight) {
        LogErrorFormat(ScreenErrorSize, L"画面サイズ %d x %d は作成できません（最大 %d x %d）", width, height, largestWidth, largestHeight);
        return -1;
    }
    // With no graphics running there is nothing to change: the mode is only recorded.
    if (!LibraryState.LibraryInitialized || !GraphicsState.Initialized) {
        ScreenSettings.Width = width;
        ScreenSettings.Height = height;
        ScreenSettings.ColorBits = colorBits;
        ScreenSettings.RefreshRate = refreshRate;
        return 0;
    }
    if (ScreenChangeModeTo(width, height, colorBits, ScreenModeIfDifferent, refreshRate) != 0) return -1;
    // A successful call may still have ended in another mode, so the settings are read back and
    // compared with the request.
    int nowWidth, nowHeight;
    GetScreenSize(&nowWidth, &nowHeight);
    // With WindowModeFlag zero the size alone decides; otherwise colour depth and refresh rate
    // must match too.
    if (nowWidth == width && nowHeight == height &&
        (!LibraryState.WindowModeFlag || (ScreenColorBitsInUse() == colorBits && ScreenSettings.RefreshRate == refreshRate)))
        return 0;
    if (nowWidth == DefaultScreenWidth && nowHeight == DefaultScreenHeight) return ScreenModeFellBack;
    return -1;
}

int ScreenGetMode(int *width, int *height, int *colorBits) {
    int w, h;
    GetScreenSize(&w, &h);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (colorBits != nullptr) *colorBits = ScreenColorBitsInUse();
    return 0;
}

int ScreenSetWaitVSync(int flag) {
    // Stored inverted: a zero field means waiting.
    ScreenState.NotWaitVSync = flag ? 0 : 1;
    return 0;
}

int ScreenGetWaitVSync() { return ScreenState.NotWaitVSync ? 0 : 1; }

int ScreenSetBackgroundColor(int red, int green, int blue) {
    // Clamping keeps a channel from spilling into its neighbour when packed as 0x00RRGGBB: (300,
    // -5, 128) becomes 0xFF0080.
    auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    ScreenState.BackgroundColor = clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
    return 0;
}

// Each call replaces both callbacks and their data. Only the pointer is kept, so the data must
// outlive its use by the callbacks.
int ScreenSetRecreateCallbacks(void (*before)(void *data), void (*after)(void *data), void *data) {
    ScreenState.BeforeRecreate = before;
    ScreenState.AfterRecreate = after;
    ScreenState.RecreateData = data;
    return 0;
}

int ScreenSetRestoreCallback(void (*restore)(void *data), void *data) {
    ScreenState.RestoreGraphs = restore;
    ScreenState.RestoreData = data;
    return 0;
}

int ScreenSetSoftwareOnly(int flag) {
    if (GraphicsState.Initialized) return -1;   // read by the graphics start-up
    ScreenState.SoftwareForced = flag ? 1 : 0;
    return 0;
}

int ScreenSetDirect3D11Disabled(int flag) {
    if (GraphicsState.Initialized) return -1;
    ScreenState.Direct3D11Disabled = flag ? 1 : 0;
    return 0;
}

int GetDrawCallCount() { return BackendDeviceActive() ? Backend().DrawCallCount() : 0; }

int GetLastFrameDrawCallCount() { return ScreenState.LastFrameDrawCalls; }

// The stored kind outlasts a lost back end, so both conditions are tested before it is reported;
// -1 means none is usable.
int GetGraphicsBackend() { return GraphicsState.Initialized && !GraphicsBackendLost() ? GraphicsState.BackendKind : -1; }

} // namespace Morva
