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
// Settings made before InitializeLibrary (the title and extend rates also apply to a live window).
int SetMainWindowText(const wchar_t *text);        // the title; also names the class unless one is set
int SetMainWindowClassName(const wchar_t *name);
int SetAlwaysRunFlag(int flag);                    // keep running while the window is inactive
int SetWindowSizeExtendRate(double x, double y);   // client size = screen size x rate (<= 0: 1.0)
int SetMaximizeBoxSwitch(int flag);                // the maximise box (and Alt + Enter) switch modes
int SetDoubleStartAllowed(int flag);
int GetWindowActiveFlag();
int GetMouseWheelDelta(int horizontal, int clear); // accumulated wheel steps (120 per notch)

// ---- Input ---------------------------------------------------------------------------------
// The key code (DirectInput numbering) of a held key, -1 for a pad or mouse button, 0 for none.
int CheckAnyInput();
int GetPadCount();
int GetPadInputState(int pad);    // pad from 1; add 0x1000 to merge the pad's keyboard keys
int GetMouseButtons();            // bit 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
int GetMousePosition(int *x, int *y);   // screen coordinates
int GetKeyStateAll(unsigned char *keys);   // 256 bytes by key code, bit 7 while held
// Vibration: power 0..10000 for timeMs milliseconds (-1: until stopped); motor 0, 1 or -1 for both.
int StartPadVibration(int pad, int power, int timeMs, int motor);
int StopPadVibration(int pad, int motor);
int GetPadVibrationPower(int pad, int motor);

// ---- Text input ------------------------------------------------------------------------------
// The character buffer: typed characters and editing codes (surrogate pairs as one code point).
int PushInputChar(int code);      // -1 when the buffer is full
int PopInputChar();               // 0 when empty
int ClearInputCharBuffer();
int ProcessTextInput();           // edits the active handle; run by ProcessWindowMessages
// Text-input handles: maxLength in bytes of the system character code.
int CreateTextInput(int maxLength, int escapeAllowed, int singleByteOnly, int numbersOnly, int doubleByteOnly,
                    int multiLine);
int ActivateTextInput(int handle);   // -1 deactivates
int DeleteTextInput(int handle);
int SetTextInputText(int handle, const wchar_t *text);
int GetTextInputText(int handle, wchar_t *buffer, int bufferChars);   // characters copied
int GetTextInputStatus(int handle);  // 0 editing, 1 ended by Enter, 2 cancelled by Escape, -1 bad handle
int GetTextInputCursor(int handle);
int GetTextInputSelection(int handle, int *start, int *end);   // -1, -1 when nothing is selected

// ---- Archives --------------------------------------------------------------------------------
int SetArchiveKeyString(const char *key);

// ---- Graphs and drawing --------------------------------------------------------------------
int GraphLoadFile(const wchar_t *path);
int GraphDrawAt(int x, int y, int graph, int transparent);

} // namespace Morva

#endif
