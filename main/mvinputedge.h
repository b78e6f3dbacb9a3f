// Input edges: the keys, mouse buttons and pad bits that went down or came up between the
// program's last two pumps. The pump's share (main/windows/mvinputedgewin.cpp) reads what is held
// and steps the edges here; the queries of morva.h read them. No platform headers.
#ifndef MVINPUTEDGE_H
#define MVINPUTEDGE_H

#include <stdint.h>

#include "mvpadstate.h"

namespace Morva {

constexpr int PadEdgeOwn = 0;           // the pad's own bits
constexpr int PadEdgeWithKeys = 1;      // merged with its keyboard keys (the 0x1000 form)

struct InputEdgeRecord {
    uint8_t RawKeys[256];               // the key state as last read, without the library's latched taps
    uint8_t PressLatch[256];            // bit 7: a fresh key-down message since the last frame pump
    unsigned MouseLatch;                // button-down messages since the last frame pump
    // As of the last frame pump: held (down then, or pressed since the pump before), came on, went off.
    uint8_t KeyHeld[256], KeyPressed[256], KeyReleased[256];
    uint32_t MouseHeld, MousePressed, MouseReleased;
    uint32_t PadHeld[MaxPads][2], PadPressed[MaxPads][2], PadReleased[MaxPads][2];   // [PadEdgeOwn or PadEdgeWithKeys]
};
extern InputEdgeRecord InputEdges;

// One pump's step: what came on and went off between *held and now; *held becomes now.
void StepEdges(uint32_t now, uint32_t *held, uint32_t *pressed, uint32_t *released);
// The same for the 256 keys (bit 7 of each byte); keysNow also takes the latched presses.
void StepKeyEdges(const uint8_t *keysNow);

} // namespace Morva

#endif
