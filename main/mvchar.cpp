// Character code sets: the library's narrow and wide sets.
#include "mvlib.h"

namespace Morva {

int NarrowCharCodeFormat;
int WideCharCodeFormat;

// The wide set is UTF-16; the OEM code page chooses the narrow set (932 when it is none we know).
int InitializeCharCodeFormats() {
    if (NarrowCharCodeFormat != 0) return 0;
    WideCharCodeFormat = 1200;
    switch (OsOemCodePage()) {
    case 949: NarrowCharCodeFormat = 949; break;
    case 950: NarrowCharCodeFormat = 950; break;
    case 936: NarrowCharCodeFormat = 936; break;
    case 1252: NarrowCharCodeFormat = 1252; break;
    case 32764: NarrowCharCodeFormat = 32764; break;
    default: NarrowCharCodeFormat = 932; break;
    }
    return 0;
}

} // namespace Morva
