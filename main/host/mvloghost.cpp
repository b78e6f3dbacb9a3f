// The log for host (Linux) builds of the platform-free sources: nothing is written to a file (the
// state holds only the settings LogTranslate reads); with MORVA_HOST_LOG set, the texts go to
// stderr (formatted entries as their format only).
#include <stdio.h>
#include <stdlib.h>

#include "mvlog.h"

namespace Morva {

LogStateRecord LogState;

namespace {

bool Shown() {
    static const bool shown = getenv("MORVA_HOST_LOG") != nullptr;
    return shown;
}

} // namespace

int LogText(const wchar_t *text) {
    if (Shown()) fprintf(stderr, "%ls", text);
    return 0;
}

int LogTextShiftJis(const char *text) {
    if (Shown()) fputs(text, stderr);
    return 0;
}

int LogErrorText(int, const wchar_t *text) {
    LogText(text);
    return -1;
}

int LogErrorFormat(int, const wchar_t *format, ...) {
    LogText(format);
    return -1;
}

} // namespace Morva
