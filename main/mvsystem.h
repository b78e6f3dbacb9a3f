// The operating system as platform-free code sees it: binding the function table (the table itself
// is main/windows/mvosapi.h), optional libraries, the audio compression manager and the system
// information that the start-up logs.
#ifndef MVSYSTEM_H
#define MVSYSTEM_H

#include "mvlib.h"

namespace Morva {

// ---- System information (mvsysinfowin.cpp), found by LogSystemInformation -------------------
// The Windows versions as OsCode numbers them: the 9x family from 0, the NT family from 260.
enum OsCodeValue {
    OsCode_Windows31 = 0,
    OsCode_Windows95 = 1,
    OsCode_Windows98 = 2,
    OsCode_WindowsMe = 3,
    OsCode_WindowsNT351 = 260,
    OsCode_WindowsNT4 = 261,
    OsCode_Windows2000 = 262,
    OsCode_WindowsXP = 263,
    OsCode_WindowsVista = 264,
    OsCode_Windows7 = 265,
    OsCode_Windows8 = 266,
    OsCode_Windows81 = 267,
    OsCode_Windows10 = 268,        // and every later version
};

struct SystemInfoRecord {
    int OsCode;                    // an OsCodeValue
    int LogicalProcessorCount;
    int CpuIdAvailable, CpuHasTsc, CpuHasMmx, CpuHasSse, CpuHasSse2;
    double CpuClockGHz;
};
extern SystemInfoRecord SystemInfo;

int LogSystemInformation();
extern const char MorvaVersionText[];

// ---- The function table (mvosapiwin.cpp) ---------------------------------------------------
int BindOsApiTable();
int ReleaseOsApiTable();
int IsOsApiTableBound();
// The audio compression manager's functions, bound into their own slots of the table.
int BindAudioCompressionManager();
int ReleaseAudioCompressionManager();

// Optional libraries loaded by name at run time, for callers without platform headers; null when
// the library or the function is missing. A library shipped with the program is looked for in the
// program's own folder and the system's folders only, never in the current directory; foundPath
// (foundChars units, may be null) receives the file that was loaded.
void *LoadOptionalLibrary(const wchar_t *name, wchar_t *foundPath, int foundChars);
void *FindOptionalFunction(void *library, const char *name);
void FreeOptionalLibrary(void *library);

} // namespace Morva

#endif
