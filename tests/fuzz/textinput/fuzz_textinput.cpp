// Fuzzes the editing of a text-input handle: random kinds and limits, random typed characters,
// editing codes, Shift and clipboard contents; after every frame the record must be consistent.
// Also drives the pad arithmetic with random values.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "host_platform.h"
#include "mvchar.h"
#include "mvinputstring.h"
#include "mvpadstate.h"

using namespace Morva;

namespace {

// Characters worth typing: editing codes, ASCII, a minus and point, Japanese, a surrogate pair
// and a lone surrogate half.
const int Alphabet[] = {3, 8, 9, 10, 13, 16, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1, 127,
                        'a', 'b', '0', '7', '-', '.', 0x3042, 0xFF76, 0x1F600, 0xD800, 0xDC00};
constexpr int AlphabetSize = sizeof(Alphabet) / sizeof(Alphabet[0]);

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void Check(const TextInputRecord &record) {
    if (record.Length < 0 || record.Length > record.MaxLength) abort();
    if (record.Text[record.Length] != 0) abort();
    if (record.Cursor < 0 || record.Cursor > record.Length) abort();
    if (record.DrawStart < 0 || record.DrawStart > record.Length) abort();
    if (record.SelectionStart > record.Length || record.SelectionEnd > record.Length) abort();
    if (NarrowCharBytes(CharCodeState.NarrowCharCodeFormat, record.Text, record.Length) > record.MaxLength) abort();
    // The cursor never sits between the halves of a pair that was typed whole.
    if (record.Cursor > 0 && record.Cursor < record.Length && IsHigh(record.Text[record.Cursor - 1]) &&
        IsLow(record.Text[record.Cursor]))
        abort();
}

void FuzzPads(const uint8_t *data, size_t size) {
    if (size < 8) return;
    int16_t stick;
    memcpy(&stick, data, 2);
    const double zone = data[2] / 255.0;
    const int32_t x = ScaleStickValue(stick, zone);
    if (x < -1000 || x > 1000) abort();
    const int32_t z = ScaleTriggers(data[3], data[4], zone);
    if (z < -1000 || z > 1000) abort();
    const int32_t pov = PovFromDpad(static_cast<uint16_t>(data[5] & 0xF));
    if (pov != -1 && PovDirectionBits(pov) == 0) abort();
    PadJoyState state = {};
    state.X = x;
    state.Pov[0] = pov;
    state.Buttons[data[6] % 32] = 0x80;
    PadStateBits(state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzPads(data, size);
    if (size < 3) return 0;
    static const int CodeSets[] = {932, 65001, 1252, 1200, 936};
    CharCodeState.NarrowCharCodeFormat = CodeSets[data[0] % 5];
    const int flags = data[1];
    const int maxLength = 1 + data[2] % 24;
    ResetTextInputState();
    const int handle = CreateTextInput(maxLength, flags & 1, flags & 2 ? 1 : 0, flags & 4 ? 1 : 0,
                                       (flags & 8) && !(flags & 2) ? 1 : 0, flags & 16 ? 1 : 0);
    if (handle == -1) abort();
    ActivateTextInput(handle);
    TextInputRecord *record = TextInputOf(handle);
    Host.Shift = 0;
    Host.Clipboard[0] = 0;
    for (size_t i = 3; i < size; i++) {
        const uint8_t op = data[i];
        switch (op >> 6) {
        case 0:
        case 1:
            PushInputChar(Alphabet[op % AlphabetSize]);
            break;
        case 2:
            Host.Shift = op & 1;
            if (op & 2) {
                // A clipboard text made of the next few bytes.
                int n = 0;
                for (size_t k = i + 1; k < size && k < i + 9 && n < HostClipboardUnits - 1; k++) {
                    const int c = Alphabet[data[k] % AlphabetSize];
                    if (c >= 0x10000) continue;
                    Host.Clipboard[n++] = static_cast<wchar_t>(c);
                }
                Host.Clipboard[n] = 0;
            }
            break;
        default:
            ProcessTextInput();
            Check(*record);
            if (GetTextInputStatus(handle) != 0) ActivateTextInput(handle);
            break;
        }
    }
    ProcessTextInput();
    Check(*record);
    DeleteTextInput(handle);
    return 0;
}
