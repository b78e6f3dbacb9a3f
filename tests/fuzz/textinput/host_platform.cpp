// What text-input editing takes from the platform, driven by the fuzzer: the clock (it stands
// still), the Shift key, the clipboard and the IME. Memory and character sets are the host build's.
#include <stdlib.h>
#include <string.h>

#include "mvinputstring.h"
#include "host_platform.h"

namespace Morva {

HostInput Host;

int LogClock() { return 0; }

int TextInputShiftHeld() { return Host.Shift; }

int TextInputCopyToClipboard(const wchar_t *text, int units) {
    if (units < 0 || units >= HostClipboardUnits) return -1;
    memcpy(Host.Clipboard, text, sizeof(wchar_t) * static_cast<size_t>(units));
    Host.Clipboard[units] = 0;
    return 0;
}

wchar_t *TextInputReadClipboard() {
    size_t length = wcslen(Host.Clipboard);
    wchar_t *copy = static_cast<wchar_t *>(malloc((length + 1) * sizeof(wchar_t)));
    memcpy(copy, Host.Clipboard, (length + 1) * sizeof(wchar_t));
    return copy;
}

void ProcessImeFrame() {}
int ApplyImeEnable() { return 0; }

} // namespace Morva
