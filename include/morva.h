// Morva: a game and multimedia library for Windows desktop programs.
// The public interface: flat functions over integer handles, in namespace Morva.
// Operations return 0 on success and -1 on failure; creating operations return a handle or -1.
#ifndef MORVA_H
#define MORVA_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

namespace Morva {

// ---- Lifecycle and API lock ----------------------------------------------------------------
int ChangeWindowMode(int flag);   // non-zero: window mode, 0: full-screen mode
int InitializeLibrary();          // 0 on success or when already initialised, -1 on failure
int EndLibrary();                 // 0; does nothing when not initialised
int LockApi();
int UnlockApi();
int DestroyApiLock();
[[noreturn]] void FatalError(const wchar_t *format, ...);
int IsLibraryInitialized();

// ---- Log ---------------------------------------------------------------------------------------
// Text entries write exactly the text given; formatted entries add a line feed.
int LogWrite(int code, const wchar_t *text);
int LogText(const wchar_t *text);
int LogTextShiftJis(const char *text);
int LogTextSystem(const char *text);
int LogErrorText(int code, const wchar_t *text);
int LogFormat(const wchar_t *format, ...);
int LogErrorFormat(int code, const wchar_t *format, ...);
int LogFormatShiftJis(const char *format, ...);
int LogPrintf(const wchar_t *format, ...);
int LogNetworkFormat(const wchar_t *format, ...);
int GetLastErrorCode();
const wchar_t *GetLastErrorMessage();
int LogClock();

// ---- Memory ----------------------------------------------------------------------------------
// Every allocation names its call site; MV_ALLOC and friends pass __FILE__ and __LINE__.
void *AllocMemory(size_t size, const char *file, int line);
void *AllocMemoryAligned(size_t size, size_t alignment, const char *file, int line);
void *CallocMemory(size_t size, const char *file, int line);
void *ReallocMemory(void *pointer, size_t size, const char *file, int line);
int FreeMemory(void *pointer);
size_t GetAllocSize(void *pointer);
int DumpAllocatedMemory();
int CheckMemory();

// ---- Handles ---------------------------------------------------------------------------------
// flag receives -1 when the handle is deleted (null stops that).
int SetHandleDeletionFlag(int handle, int *flag);
int IsHandleAsyncLoading(int handle);   // 1 while a load fills it, 0 when ready, -1 invalid
int WaitHandleAsyncLoad(int handle);    // waits until the handle's loads are done

// ---- Window and message pump -------------------------------------------------------------
int ProcessWindowMessages();      // 0 while running, -1 once the program has to end

// ---- Input ---------------------------------------------------------------------------------
int CheckAnyInput();              // non-zero while a key, mouse button or pad button is down

// ---- Files and archives -----------------------------------------------------------------------
// An archive named like a folder plus ".MVA" (data\img.mva for data\img\...) stands in for that
// folder; mvarc (tools/) packs folders into archives.
int SetArchiveKeyString(const char *key);           // the key archives opened from now on use (63 bytes at most)
int SetArchiveDisabled(int flag);                   // 1: plain files only (read by InitializeLibrary)
int SetPlainFileFirst(int flag);                    // 1: a plain file wins over an archive holding the same path
int SetArchiveExtension(const wchar_t *extension);  // instead of "MVA" (no dot); null or empty: the default
int SetArchivePathCaseKept(int flag);               // 1: archive names keep the path's letter case, default "mva"

// ---- Graphs and drawing --------------------------------------------------------------------
int GraphLoadFile(const wchar_t *path);
int GraphDrawAt(int x, int y, int graph, int transparent);

} // namespace Morva

#endif
