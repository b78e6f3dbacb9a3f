// The frame pump: what a pump the program calls marks, the frame clock's frame and the input
// edges from what is held now; the key-down and button-down messages the edges latch.
#include "mvinput.h"
#include "../mvclock.h"
#include "../mvinputedge.h"

namespace Morva {

namespace {

void AdvanceInputEdges() {
    InputStateRecord &input = InputState;
    InputEdgeRecord &e = InputEdges;
    // A key tapped between two pumps counts as held at the first: the state read then may have
    // missed it, its key-down message did not.
    uint8_t keys[256];
    for (int key = 0; key < 256; key++) keys[key] = (e.RawKeys[key] | e.PressLatch[key]) & 0x80;
    memset(e.PressLatch, 0, sizeof(e.PressLatch));
    StepKeyEdges(keys);
    StepEdges(static_cast<uint32_t>(GetMouseButtons()) | e.MouseLatch, &e.MouseHeld, &e.MousePressed, &e.MouseReleased);
    e.MouseLatch = 0;
    for (int pad = 0; pad < MaxPads; pad++) {
        const uint32_t own = pad < input.PadCount ? PadStateBits(input.Pads[pad].State) : 0;
        const uint32_t withKeys = own | PadBitsFromKeys(pad, keys);
        StepEdges(own, &e.PadHeld[pad][PadEdgeOwn], &e.PadPressed[pad][PadEdgeOwn], &e.PadReleased[pad][PadEdgeOwn]);
        StepEdges(withKeys, &e.PadHeld[pad][PadEdgeWithKeys], &e.PadPressed[pad][PadEdgeWithKeys],
                  &e.PadReleased[pad][PadEdgeWithKeys]);
    }
}

} // namespace

void FramePumpWork() {
    const InputStateRecord &input = InputState;
    // The pumps of a key state update (CheckAnyInput, GetKeyStateAll) and of a pad acquired again
    // are the library's own.
    if (input.KeyStateUpdating || input.PadRefreshing) return;
    ClockMarkFrame();
    if (input.InputInitialized)
        AdvanceInputEdges();
    else
        memset(&InputEdges, 0, sizeof(InputEdges));   // a later start begins with nothing held
}

void KeepRawKeyState(const uint8_t *keyState) { memcpy(InputEdges.RawKeys, keyState, sizeof(InputEdges.RawKeys)); }

void LatchKeyPress(int code, LPARAM lParam) {
    // A repeat of a held key (bit 30: it was down before) is no press.
    if (!((lParam >> 30) & 1)) InputEdges.PressLatch[code & 0xFF] = 0x80;
}

void LatchMouseButtonPress(int button) { InputEdges.MouseLatch |= static_cast<unsigned>(button); }

} // namespace Morva
