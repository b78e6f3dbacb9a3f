// Windows-only internal declarations: the system headers, the OS function table and the
// helpers that Windows sources share.
#ifndef MVWIN_H
#define MVWIN_H

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <imm.h>
#include <winnls32.h>
#include <shellapi.h>
#include <commctrl.h>
#include <objbase.h>
#include <dwmapi.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>

#include "../mvsystem.h"
#include "mvosapi.h"

// The library reaches the file-system table through these names; keep windows.h from renaming them.
#undef FindFirstFile
#undef FindNextFile
#undef CompareString

namespace Morva {

static_assert(sizeof(CRITICAL_SECTION) <= OsCriticalSectionBytes, "critical section storage too small");

inline CRITICAL_SECTION *OsSection(DebugCriticalSection *section) {
    return reinterpret_cast<CRITICAL_SECTION *>(section->Os);
}

// Declares the process aware of the display's DPI (mvsystemstartwin.cpp), before any window exists.
void DeclareDpiAwareness();

} // namespace Morva

#endif
