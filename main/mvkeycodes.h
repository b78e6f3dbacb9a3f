// Keyboard codes: the key state is indexed by DirectInput key codes; without a DirectInput keyboard
// the system's virtual-key state is translated through a fixed table. No platform headers.
#ifndef MVKEYCODES_H
#define MVKEYCODES_H

#include <stdint.h>

namespace Morva {

constexpr int VirtualKeyPairCount = 109;
// Pairs of (virtual-key code, DirectInput key code).
extern const uint8_t VirtualKeyToKeyCode[VirtualKeyPairCount][2];

// Fills keyState (256 bytes) from the system's 256-byte virtual-key state: bit 7 of each mapped key.
void KeyStateFromVirtualKeys(const uint8_t *virtualKeys, uint8_t *keyState);

// DirectInput key codes the library names.
constexpr int KeyCodeCapsLock = 58;
constexpr int KeyCodeKana = 112;
constexpr int KeyCodeKanji = 148;
constexpr int KeyCodeF10 = 68;
constexpr int KeyCodeLeftShift = 42;
constexpr int KeyCodeRightShift = 54;

} // namespace Morva

#endif
