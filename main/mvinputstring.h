// Text input: the character buffer fed by the window, and text-input handles that turn its stream
// into edited text. The editing itself is platform-independent; the clipboard, the Shift key and
// the IME are reached through the hooks at the end.
#ifndef MVINPUTSTRING_H
#define MVINPUTSTRING_H

#include "mvlib.h"

namespace Morva {

constexpr int InputCharBufferSize = 1025;   // a ring: 1024 usable entries
constexpr int MaxTextInputs = 256;
constexpr int TextInputHandleType = 9;

// Editing codes carried by the character buffer.
enum EditingCode {
    EditCopy = 3,
    EditBackspace = 8,
    EditTab = 9,
    EditEnter = 13,
    EditDelete = 16,
    EditPageDown = 21,
    EditPaste = 22,
    EditPageUp = 23,
    EditCut = 24,
    EditEnd = 25,
    EditHome = 26,
    EditEscape = 27,
    EditRight = 28,
    EditLeft = 29,
    EditUp = 30,
    EditDown = 31,
};

// Each entry remembers whether Shift was held when it was put in: the editing runs later, once per
// frame, when the key may already be released.
struct InputCharBuffer {
    uint16_t Data[InputCharBufferSize];
    uint8_t Shift[InputCharBufferSize];
    int Read, Write;
};

struct TextInputRecord {
    int InUse;
    int Check;
    int Ended;
    int Cancelled;
    int MaxLength;                 // bytes of the system character code
    int Length;                    // UTF-16 units
    int SelectionStart;            // where the selection was started; -1 none
    int SelectionEnd;              // its moving end; -1 none
    int DrawStart;
    int Cursor;
    wchar_t *Text;                 // MaxLength + 1 units
    int EscapeAllowed;
    int SingleByteOnly;
    int NumbersOnly;
    int DoubleByteOnly;
    int MultiLine;
};

struct TextInputStateRecord {
    InputCharBuffer Buffer;
    TextInputRecord Records[MaxTextInputs];
    int NextCheck;
    int Active;                    // slot of the active handle; -1 none
    int LastActivityTime;
    int BlinkInterval;
};
extern TextInputStateRecord TextInputState;

// Zeroes the buffer and the handles' bookkeeping (not their memory: DeleteAllTextInputs frees it).
void ResetTextInputState();
// The editing code of a virtual key of the control-key table; 0 for other keys.
int EditingCodeOfKey(int virtualKey);
// Bytes the UTF-16 units take in a narrow character code set.
int NarrowCharBytes(int charCodeFormat, const wchar_t *text, int units);
// The record of a handle value; null when the value is not a live text-input handle.
TextInputRecord *TextInputOf(int handle);
void DeleteAllTextInputs();
// 1 when the active handle or the setting asks for the IME.
int TextInputUsesIme();

// Platform hooks of the editing (Windows: mvimewin.cpp).
int TextInputShiftHeld();
int TextInputCopyToClipboard(const wchar_t *text, int units);
// The clipboard's Unicode text from the memory manager (the caller frees it); null when none.
wchar_t *TextInputReadClipboard();
// The IME's part of a frame: the reset sequence and the composition limit of the active handle.
void ProcessImeFrame();
// Called when the IME is no longer wanted or wanted again.
int ApplyImeEnable();

} // namespace Morva

#endif
