// Screen settings and the list of displays with their modes.
#ifndef MVSCREEN_H
#define MVSCREEN_H

#include "mvlib.h"

namespace Morva {

// The screen the program asked for; 0 means the default (640 x 480, 16 bits, the display's rate).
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

int DisplayListSetup();            // builds the list when it is not ready; -1 when it cannot
void DisplayListRelease();
const DisplayRecord *SelectedDisplay();   // the chosen display, else the primary one

} // namespace Morva

#endif
