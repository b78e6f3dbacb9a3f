// Pad arithmetic: scaling, the point of view and the state bits.
#include "mvpadstate.h"

namespace Morva {

// Turns raw stick, trigger and direction-pad readings into the axes and point-of-view values of a
// PadJoyState, then reduces that state to one 32-bit mask. The scalers flatten the dead zone to 0,
// so PadStateBits can test an axis by its sign alone. PadBitsFromKeys builds a mask with the same
// bit numbers from the keyboard through PadKeyMap, which starts as zeros, meaning no keys, until
// it is filled.
int32_t PadKeyMap[MaxPads][PadBits][PadKeysPerBit];

int32_t ScaleStickValue(int32_t value, double deadZone) {
    if (value <= -32768) return -1000;
    if (value >= 32767) return 1000;
    const double zone = deadZone * 32767.0;
    const double v = value;
    if (v >= -zone && v <= zone) return 0;
    const double span = 32767.0 - zone;
    if (span <= 0) return value < 0 ? -1000 : 1000;
    // Taking the zone off first lets the output grow from 0 at its edge instead of jumping. With
    // deadZone 0.5, zone and span are both 16383.5, so 24575 gives 499.98, cut to 499.
    const double scaled = (v > 0 ? v - zone : v + zone) * 1000.0 / span;
    int32_t result = static_cast<int32_t>(scaled);
    if (result > 1000) result = 1000;
    if (result < -1000) result = -1000;
    return result;
}

// Equal pulls cancel to 0. With deadZone 0.2 the edge is 51 and the span 204: left 153 adds 500,
// right 102 takes off 250, and the result is 250.
int32_t ScaleTriggers(int32_t left, int32_t right, double deadZone) {
    const double edge = deadZone * 255.0;
    const double span = 255.0 - edge;
    double z = 0;
    if (span > 0) {
        if (left > edge) z += (left - edge) * 1000.0 / span;
        if (right > edge) z -= (right - edge) * 1000.0 / span;
    }
    int32_t result = static_cast<int32_t>(z);
    if (result > 1000) result = 1000;
    if (result < -1000) result = -1000;
    return result;
}

int32_t ScaleRangeValue(int64_t value, int64_t minimum, int64_t maximum, double deadZone) {
    // An empty or reversed range reads as centred; this also keeps half from being 0 in the
    // division.
    if (maximum <= minimum) return 0;
    const double centre = (static_cast<double>(minimum) + static_cast<double>(maximum)) / 2.0;
    const double half = (static_cast<double>(maximum) - static_cast<double>(minimum)) / 2.0;
    double v = (static_cast<double>(value) - centre) / half;   // -1..1
    if (v > 1) v = 1;
    if (v < -1) v = -1;
    if (v >= -deadZone && v <= deadZone) return 0;
    if (deadZone >= 1) return v < 0 ? -1000 : 1000;
    const double scaled = (v > 0 ? v - deadZone : v + deadZone) * 1000.0 / (1.0 - deadZone);
    return static_cast<int32_t>(scaled);
}

int32_t PovFromDpad(uint16_t buttons) {
    int vertical = 0, horizontal = 0;   // -1 up / left, 1 down / right
    if (buttons & DpadUp) vertical--;
    if (buttons & DpadDown) vertical++;
    if (buttons & DpadLeft) horizontal--;
    if (buttons & DpadRight) horizontal++;
    static const int32_t Table[3][3] = {
        {31500, 0, 4500},       // up: left, centre, right
        {27000, -1, 9000},      // middle
        {22500, 18000, 13500},  // down
    };
    // Adding 1 shifts -1..1 to the indexes 0..2: up with right is Table[0][2], 4500.
    return Table[vertical + 1][horizontal + 1];
}

// Matches the eight exact values of PovFromDpad's table; an angle in between, such as 4600, gives
// no bits.
uint32_t PovDirectionBits(int32_t pov) {
    switch (pov) {
    case 0: return PadUp;
    case 4500: return PadUp | PadRight;
    case 9000: return PadRight;
    case 13500: return PadDown | PadRight;
    case 18000: return PadDown;
    case 22500: return PadDown | PadLeft;
    case 27000: return PadLeft;
    case 31500: return PadUp | PadLeft;
    default: return 0;
    }
}

uint32_t PadStateBits(const PadJoyState &state) {
    uint32_t bits = 0;
    if (state.X < 0) bits |= PadLeft;
    if (state.X > 0) bits |= PadRight;
    if (state.Y < 0) bits |= PadUp;
    if (state.Y > 0) bits |= PadDown;
    bits |= PovDirectionBits(state.Pov[0]);
    for (int i = 0; i < PadStateButtons; i++)
        if (state.Buttons[i] & 0x80) bits |= 1u << (PadFirstButtonBit + i);
    return bits;
}

void FillDefaultPadKeyMap() {
    for (int pad = 0; pad < MaxPads; pad++)
        for (int bit = 0; bit < PadBits; bit++)
            for (int k = 0; k < PadKeysPerBit; k++) PadKeyMap[pad][bit][k] = -1;
    // Pad 1: the numeric pad and the cursor keys for the directions, then ten buttons.
    static const int32_t Directions[4][2] = {{80, 208}, {75, 203}, {77, 205}, {72, 200}};
    // The rows of Directions must stay in the order of bits 0 to 3: down, left, right, up.
    for (int bit = 0; bit < 4; bit++) {
        PadKeyMap[0][bit][0] = Directions[bit][0];
        PadKeyMap[0][bit][1] = Directions[bit][1];
    }
    static const int32_t Buttons[10] = {44, 45, 46, 30, 31, 32, 16, 17, 1, 57};
    for (int i = 0; i < 10; i++) PadKeyMap[0][PadFirstButtonBit + i][0] = Buttons[i];
}

uint32_t PadBitsFromKeys(int pad, const uint8_t *keyState) {
    if (pad < 0 || pad >= MaxPads) return 0;
    uint32_t bits = 0;
    for (int bit = 0; bit < PadBits; bit++) {
        for (int k = 0; k < PadKeysPerBit; k++) {
            const int32_t key = PadKeyMap[pad][bit][k];
            // Besides skipping unused slots, the range test keeps a bad map entry from reading
            // outside the 256 key bytes.
            if (key > 0 && key < 256 && (keyState[key] & 0x80)) {
                bits |= 1u << bit;
                break;
            }
        }
    }
    return bits;
}

} // namespace Morva
