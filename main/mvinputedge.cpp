// Input edges: stepping them at a frame pump and the queries of morva.h.
#include "mvinputedge.h"

namespace Morva {

InputEdgeRecord InputEdges;

// Both results need the old *held, so it is overwritten last. With *held 0x3 and now 0x6, pressed
// is 0x4, released 0x1 and *held ends as 0x6.
void StepEdges(uint32_t now, uint32_t *held, uint32_t *pressed, uint32_t *released) {
    *pressed = now & ~*held;
    *released = *held & ~now;
    *held = now;
}

void StepKeyEdges(const uint8_t *keysNow) {
    InputEdgeRecord &e = InputEdges;
    for (int key = 0; key < 256; key++) {
        uint32_t held = e.KeyHeld[key], pressed, released;
        // Masking to bit 7 keeps the other bits from making edges, and leaves 0 or 0x80, which
        // fits the byte fields.
        StepEdges(keysNow[key] & 0x80u, &held, &pressed, &released);
        e.KeyHeld[key] = static_cast<uint8_t>(held);
        e.KeyPressed[key] = static_cast<uint8_t>(pressed);
        e.KeyReleased[key] = static_cast<uint8_t>(released);
    }
}

namespace {

int KeyEdge(const uint8_t *edges, int key) {
    if (key < 0 || key > 255) return -1;
    return edges[key] != 0 ? 1 : 0;
}

// Pad numbers as GetPadInputState takes them: from 1, 0x1000 added for the keyboard keys too.
int PadEdge(const uint32_t (*edges)[2], int pad) {
    // 0x1001 becomes number 1, so row 0, and its 0x1000 bit then picks the PadEdgeWithKeys column.
    const int number = pad & ~0x1000;
    // An out-of-range pad reads as no bits, whereas KeyEdge returns -1 for a bad key.
    if (number < 1 || number > MaxPads) return 0;
    return static_cast<int>(edges[number - 1][(pad & 0x1000) ? PadEdgeWithKeys : PadEdgeOwn]);
}

} // namespace

// Reading clears nothing, so repeated queries agree until the next step.
int CheckKeyPressed(int key) { return KeyEdge(InputEdges.KeyPressed, key); }
int CheckKeyReleased(int key) { return KeyEdge(InputEdges.KeyReleased, key); }
int CheckKeyHeld(int key) { return KeyEdge(InputEdges.KeyHeld, key); }
int GetMouseButtonsPressed() { return static_cast<int>(InputEdges.MousePressed); }
int GetMouseButtonsReleased() { return static_cast<int>(InputEdges.MouseReleased); }
int GetPadInputPressed(int pad) { return PadEdge(InputEdges.PadPressed, pad); }
int GetPadInputReleased(int pad) { return PadEdge(InputEdges.PadReleased, pad); }

} // namespace Morva
