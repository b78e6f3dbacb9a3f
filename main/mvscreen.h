// Screen settings and the list of displays with their modes.
#ifndef MVSCREEN_H
#define MVSCREEN_H

#include "mvlib.h"

namespace Morva {

// The largest screen side any back end makes (Direct3D 11's largest texture side; a device of a
// lower feature level makes less).
constexpr int ScreenMaxSide = 16384;

// Bytes of the software path's screen image of the size and depth (16 bits: 2 bytes a pixel, else
// 4), in 64-bit arithmetic on both targets; -1 for a size no back end makes.
constexpr int64_t SoftScreenBytes(int width, int height, int colorBits) {
    return width <= 0 || height <= 0 || width > ScreenMaxSide || height > ScreenMaxSide
               ? -1
               : int64_t(width) * int64_t(height) * (colorBits == 16 ? 2 : 4);
}
// The largest one fits the 32-bit target's size_t; the size that wrapped to 0 bytes there is refused.
static_assert(uint64_t(SoftScreenBytes(ScreenMaxSide, ScreenMaxSide, 32)) <= uint64_t(SIZE_MAX), "screen bytes fit size_t");
static_assert(SoftScreenBytes(65536, 32768, 16) == -1 && SoftScreenBytes(ScreenMaxSide + 1, 1, 16) == -1,
              "screen sizes beyond the back ends are refused");

// The screen the program asked for; 0 means the default (640 x 480, 16 bits, the display's rate).
constexpr int DefaultScreenWidth = 640, DefaultScreenHeight = 480, DefaultScreenColorBits = 16;
// ScreenSetMode's result when the mode changed but ended at the default size.
constexpr int ScreenModeFellBack = -2;
struct ScreenSettingsRecord {
    int Width;
    int Height;
    int ColorBits;
    int RefreshRate;
    int DisplayIndex;      // the display the program chose; -1 (or never set) means the default one
    int DisplayChosen;
    int DisplayFallback;   // accept a 32-bit mode for the default 640 x 480 x 16 request
};
extern ScreenSettingsRecord ScreenSettings;

struct DisplayMode {       // 16 bytes
    int Width;
    int Height;
    int ColorBits;
    int RefreshRate;
};
static_assert(sizeof(DisplayMode) == 16, "display mode record");

struct DisplayRecord {
    int Primary;
    int Left, Top, Right, Bottom;   // desktop rectangle
    int Width, Height, ColorBits, RefreshRate;
    wchar_t DeviceName[32];
    DisplayMode *Modes;
    int ModeCount;
};

struct DisplayListRecord {
    int Ready;
    DisplayRecord *Displays;
    int Count;
    int PrimaryIndex;
    int WindowDisplayIndex;
};
extern DisplayListRecord DisplayList;

// The state of the screen while graphics run.
struct ScreenStateRecord {
    int DrawTarget;                 // ScreenFrontHandle, ScreenBackHandle or a render-target graph
    int TargetWidth, TargetHeight;  // size of the draw target
    int NotWaitVSync;               // presents do not wait for the vertical blank
    int SoftwareForced;             // draw in software even when a device exists
    int Direct3D11Disabled;
    int ModeChanging;               // nesting of mode changes
    int Presenting;                 // a present is under way (re-entry guard)
    int FrontTimerRunning;
    int PreviousFlipTime, FlipTime; // log clock (ms) when the last two presents began
    int LastFrameDrawCalls;
    int PresentCount;               // presents since graphics started (tests wait on it)
    int Restoring;                  // the device is being recreated
    void (*BeforeRecreate)(void *data);
    void (*AfterRecreate)(void *data);
    void *RecreateData;
    void (*RestoreGraphs)(void *data);  // replaces the library's own rebuild of the graphs
    void *RestoreData;
    BaseImage *SoftScreen;          // the software path's screen and its helper image
    BaseImage *SoftAux;
    uint32_t SoftScreenTag;         // 0x12345678 while the software screen is valid
    uint32_t BackgroundColor;       // around a scaled picture, 0x00RRGGBB
};
extern ScreenStateRecord ScreenState;
constexpr uint32_t SoftScreenValid = 0x12345678;
constexpr int FrontScreenTimerId = 0x7FFF;
constexpr int FrontScreenTimerMs = 32;

int DisplayListSetup();            // builds the list when it is not ready; -1 when it cannot
void DisplayListRelease();
const DisplayRecord *SelectedDisplay();   // the chosen display, else the primary one
// Full screen: gives the chosen display the screen's size and depth (and the requested refresh rate
// when it has it). 0 when the display runs in that mode now, -1 when it cannot take it and keeps
// its own. A failure is logged as an error only when failureIsError (the software path needs
// the mode; the device path scales the picture to the display instead).
int DisplayEnterScreenMode(int failureIsError);
constexpr int DisplayModeOptional = 0, DisplayModeRequired = 1;   // failureIsError
// Gives the display back its desktop mode when DisplayEnterScreenMode changed it.
void DisplayRestoreMode();
int DisplayModeChanged();          // 1 while the library holds a display in a mode of its own
// The desktop rectangle the chosen display covers now (after a mode change, in that mode).
void DisplayCurrentRect(int *left, int *top, int *width, int *height);

// ---- Graphics start-up and end (main/windows/mvscreenwin.cpp) ----------------------------------------------
// Registers the graph handle types, starts the first back end that can start, the draw state,
// the fonts and the draw target. 0 or -1.
int GraphicsStartup();
// Ends fonts, graphs and the back end; does nothing more when graphics never started.
int GraphicsShutdown();
// The library's own rebuild of every graph after a device recreation (no program routine).
void InstallDefaultGraphicsRestore();

// ---- Screen operations ------------------------------------------------------------------------------
// A mode change; ScreenModeKeep for a value keeps the current one, and force makes the change
// even when nothing differs.
int ScreenChangeModeTo(int width, int height, int colorBits, int force, int refreshRate);
constexpr int ScreenModeKeep = -1;
constexpr int ScreenModeIfDifferent = 0, ScreenModeForced = 1;   // force
int ScreenPresent();
int ScreenRecreateDevice();        // releases and sets up the back end again, then restores every graph
void ScreenTargetSize(int *width, int *height);
int ScreenColorBitsInUse();        // 16 when never set
// The aspect-kept, centred rectangle a screen of this size takes in a client area (the present's
// and the mouse's: both must agree to the pixel).
void ScaledScreenRect(int screenWidth, int screenHeight, int clientWidth, int clientHeight, int *left, int *top,
                      int *width, int *height);

} // namespace Morva

#endif
