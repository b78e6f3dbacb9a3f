// Host (Linux) stand-ins for what text-input editing takes from the library and the platform:
// memory, the clock, the Shift key and the clipboard, driven by the fuzzer.
#include <stdlib.h>
#include <string.h>

#include "mvinputstring.h"
#include "host_platform.h"

namespace Morva {

int NarrowCharCodeFormat = 932;
HostInput Host;

void *AllocMemoryAligned(size_t size, size_t, const char *, int) { return malloc(size == 0 ? 1 : size); }
void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }
void *CallocMemory(size_t size, const char *, int) { return calloc(1, size == 0 ? 1 : size); }
int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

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
