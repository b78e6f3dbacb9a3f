// Pad state in the joystick layout and the arithmetic that fills it: stick and trigger scaling with
// a dead zone, the direction pad as a point-of-view value, and the state bits programs read.
// No platform headers: host tools and fuzzers share it.
#ifndef MVPADSTATE_H
#define MVPADSTATE_H

#include <stdint.h>

#include "morva.h"

namespace Morva {

constexpr int MaxPads = 16;
constexpr int PadBits = 32;
constexpr int PadKeysPerBit = 4;

// The joystick layout every pad is read into.
struct PadJoyState {
    int32_t X, Y, Z, Rx, Ry, Rz;   // -1000..1000
    int32_t Slider[2];
    int32_t Pov[4];                // hundredths of degrees clockwise from up; -1 centred
    uint8_t Buttons[32];           // bit 7 set while pressed
};

// Pad state bits: PadDown, PadLeft, PadRight, PadUp and the buttons' bits (morva.h).
constexpr int PadFirstButtonBit = 4;
static_assert(PadButton0 == 1 << PadFirstButtonBit && PadButton23 == 1 << (PadFirstButtonBit + 23), "pad button bits");
constexpr int PadStateButtons = 24;

// Direction pad bits as the XInput gamepad reports them.
constexpr uint16_t DpadUp = 0x0001, DpadDown = 0x0002, DpadLeft = 0x0004, DpadRight = 0x0008;

// A stick value (-32768..32767) to -1000..1000: the extremes are exact, the dead zone (a fraction
// of full deflection) reads 0 and the rest is stretched over the remaining range.
int32_t ScaleStickValue(int32_t value, double deadZone);
// The two triggers (0..255) on one axis: left pushes it up, right down.
int32_t ScaleTriggers(int32_t left, int32_t right, double deadZone);
// A centred reading (min..max around the middle) of the multimedia joystick to -1000..1000.
int32_t ScaleRangeValue(int64_t value, int64_t minimum, int64_t maximum, double deadZone);
// The direction pad to a point-of-view value; -1 when centred (opposite directions cancel).
int32_t PovFromDpad(uint16_t buttons);
// Direction bits of a point-of-view value (-1 or out of range: none).
uint32_t PovDirectionBits(int32_t pov);
// The state bits of a pad: stick directions, the first point of view and buttons 0-23.
uint32_t PadStateBits(const PadJoyState &state);

// Keyboard keys that also set pad bits: for each pad and bit up to four key codes (≤ 0 unused).
extern int32_t PadKeyMap[MaxPads][PadBits][PadKeysPerBit];
void FillDefaultPadKeyMap();
// The bits whose mapped keys are pressed in keyState (256 bytes, bit 7 pressed).
uint32_t PadBitsFromKeys(int pad, const uint8_t *keyState);

} // namespace Morva

#endif
