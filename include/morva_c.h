// Morva: the C interface of the library, for C (C99 and later), other compilers and other languages'
// foreign-function interfaces. Made from include/morva.h by tools/capi/morvacapi.py (do not edit:
// run `python3 tools/capi/morvacapi.py header include/morva.h include/morva_c.h` after changing it).
// The functions are in morva.dll (import libraries: libmorva.dll.a for MinGW; from morva.def for
// Visual C++); they use the C calling convention (__cdecl).
// Each function, record and constant Morva::Name of morva.h is Morva_Name here (CharCodeFormat::Name
// is Morva_CharCodeFormat_Name), with the same arguments, results and comments; records have the
// same layout, handles are int, text is wchar_t (UTF-16). Arguments that C++ lets a call leave out
// are written out (their C++ values are given above each such function).
// Operations return 0 on success and -1 on failure; creating operations return a handle or -1.
#ifndef MORVA_C_H
#define MORVA_C_H

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

#if defined(_WIN32)
#define MORVA_CALL __cdecl
#else
#define MORVA_CALL
#endif
// MORVA_C_STATIC: declarations without dllimport (the DLL's own wrappers, or a build that links
// the C functions another way).
#if defined(_WIN32) && !defined(MORVA_C_STATIC)
#define MORVA_C_API __declspec(dllimport)
#else
#define MORVA_C_API
#endif
#if defined(__GNUC__) || defined(__clang__)
#define MORVA_NORETURN __attribute__((noreturn))
#elif defined(_MSC_VER)
#define MORVA_NORETURN __declspec(noreturn)
#else
#define MORVA_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The records (defined below, each where morva.h defines it).
typedef struct Morva_GeometryVertex Morva_GeometryVertex;
typedef struct Morva_ColorFormat Morva_ColorFormat;
typedef struct Morva_BaseImage Morva_BaseImage;

// ---- Lifecycle and API lock ----------------------------------------------------------------
MORVA_C_API int MORVA_CALL Morva_ChangeWindowMode(int flag);   // non-zero: window mode, 0: full-screen mode
MORVA_C_API int MORVA_CALL Morva_InitializeLibrary(void);   // 0 on success or when already initialised, -1 on failure
MORVA_C_API int MORVA_CALL Morva_EndLibrary(void);   // 0; does nothing when not initialised
MORVA_C_API int MORVA_CALL Morva_LockApi(void);
MORVA_C_API int MORVA_CALL Morva_UnlockApi(void);
MORVA_C_API int MORVA_CALL Morva_DestroyApiLock(void);
MORVA_C_API MORVA_NORETURN void MORVA_CALL Morva_FatalError(const wchar_t *format, ...);
MORVA_C_API int MORVA_CALL Morva_IsLibraryInitialized(void);

// ---- Log ---------------------------------------------------------------------------------------
// Text entries write exactly the text given; formatted entries add a line feed.
MORVA_C_API int MORVA_CALL Morva_LogWrite(int code, const wchar_t *text);
MORVA_C_API int MORVA_CALL Morva_LogText(const wchar_t *text);
MORVA_C_API int MORVA_CALL Morva_LogTextShiftJis(const char *text);
MORVA_C_API int MORVA_CALL Morva_LogTextSystem(const char *text);
MORVA_C_API int MORVA_CALL Morva_LogErrorText(int code, const wchar_t *text);
MORVA_C_API int MORVA_CALL Morva_LogFormat(const wchar_t *format, ...);
MORVA_C_API int MORVA_CALL Morva_LogErrorFormat(int code, const wchar_t *format, ...);
MORVA_C_API int MORVA_CALL Morva_LogFormatShiftJis(const char *format, ...);
MORVA_C_API int MORVA_CALL Morva_LogPrintf(const wchar_t *format, ...);
MORVA_C_API int MORVA_CALL Morva_LogNetworkFormat(const wchar_t *format, ...);
// The code and the logged text of the last error entry (0x0101xxxx system and window, 0x0102xxxx
// display, 0x0103xxxx the graphics device, 0x0104xxxx files and archives, 0x0105xxxx image loading,
// 0x0106xxxx graphs, 0x0107xxxx fonts, 0x0108xxxx sounds; the named codes are listed under Image
// files and Sound); every
// failure that logs its reason is such an entry, and they stay until the next one.
MORVA_C_API int MORVA_CALL Morva_GetLastErrorCode(void);
MORVA_C_API const wchar_t * MORVA_CALL Morva_GetLastErrorMessage(void);
MORVA_C_API int MORVA_CALL Morva_LogClock(void);
MORVA_C_API int MORVA_CALL Morva_SetLogEnglish(int flag);   // 1: log lines and error messages in English (before the first line); 0: Japanese

// ---- Memory ----------------------------------------------------------------------------------
// Every allocation names its call site; MV_ALLOC and friends pass __FILE__ and __LINE__.
MORVA_C_API void * MORVA_CALL Morva_AllocMemory(size_t size, const char *file, int line);
MORVA_C_API void * MORVA_CALL Morva_AllocMemoryAligned(size_t size, size_t alignment, const char *file,
                                                       int line);
MORVA_C_API void * MORVA_CALL Morva_CallocMemory(size_t size, const char *file, int line);
MORVA_C_API void * MORVA_CALL Morva_ReallocMemory(void *pointer, size_t size, const char *file, int line);
MORVA_C_API int MORVA_CALL Morva_FreeMemory(void *pointer);
MORVA_C_API size_t MORVA_CALL Morva_GetAllocSize(void *pointer);
MORVA_C_API int MORVA_CALL Morva_DumpAllocatedMemory(void);
MORVA_C_API int MORVA_CALL Morva_CheckMemory(void);

// ---- Handles ---------------------------------------------------------------------------------
// flag receives -1 when the handle is deleted (null stops that).
MORVA_C_API int MORVA_CALL Morva_SetHandleDeletionFlag(int handle, int *flag);
MORVA_C_API int MORVA_CALL Morva_IsHandleAsyncLoading(int handle);   // 1 while a load fills it, 0 when ready, -1 invalid
MORVA_C_API int MORVA_CALL Morva_WaitHandleAsyncLoad(int handle);   // waits until the handle's loads are done

// ---- Window and message pump -------------------------------------------------------------
MORVA_C_API int MORVA_CALL Morva_ProcessWindowMessages(void);   // 0 while running, -1 once the program has to end
// Settings made before InitializeLibrary (the title and extend rates also apply to a live window).
MORVA_C_API int MORVA_CALL Morva_SetMainWindowText(const wchar_t *text);   // the title; also names the class unless one is set
MORVA_C_API int MORVA_CALL Morva_SetMainWindowClassName(const wchar_t *name);
MORVA_C_API int MORVA_CALL Morva_SetAlwaysRunFlag(int flag);   // keep running while the window is inactive
MORVA_C_API int MORVA_CALL Morva_SetWindowSizeExtendRate(double x, double y);   // client size = screen size x rate (<= 0: 1.0)
MORVA_C_API int MORVA_CALL Morva_SetMaximizeBoxSwitch(int flag);   // the maximise box (and Alt + Enter) switch modes
MORVA_C_API int MORVA_CALL Morva_SetDoubleStartAllowed(int flag);
MORVA_C_API int MORVA_CALL Morva_GetWindowActiveFlag(void);
MORVA_C_API int MORVA_CALL Morva_GetMouseWheelDelta(int horizontal, int clear);   // accumulated wheel steps (120 per notch)

// ---- Frame clock ---------------------------------------------------------------------------------
// Time from the performance counter, counted from the library's first start-up (a call before it
// starts the count itself). A frame is the time from one pump to the next: ProcessWindowMessages
// called by the program or by the library's waits (SoundPlayWait, an inactive window's wait); the
// pumps that input queries and other pumps run inside them do not count.
MORVA_C_API int MORVA_CALL Morva_ClockGetMs(void);   // milliseconds since start-up (ClockGetUs past 24 days)
MORVA_C_API int64_t MORVA_CALL Morva_ClockGetUs(void);   // microseconds since start-up
MORVA_C_API int64_t MORVA_CALL Morva_ClockGetFrameUs(void);   // microseconds between the last two pumps, 0 before the second
MORVA_C_API float MORVA_CALL Morva_ClockGetFps(void);   // frames per second over the last whole second of frames (before one has passed, so far)
// Sleeps until the next frame of framesPerSecond is due on a fixed schedule (a late frame makes the
// next one shorter; a whole frame late starts the schedule again), sleeping through most of the wait
// and yielding the processor through its last millisecond or so; the first call, and a call with
// another rate, starts the schedule and returns at once. 0, or -1 for a rate outside 1..1000.
MORVA_C_API int MORVA_CALL Morva_ClockWaitFrame(int framesPerSecond);

// ---- Input ---------------------------------------------------------------------------------
// The key code (DirectInput numbering) of a held key, -1 for a pad or mouse button, 0 for none.
MORVA_C_API int MORVA_CALL Morva_CheckAnyInput(void);
MORVA_C_API int MORVA_CALL Morva_GetPadCount(void);
MORVA_C_API int MORVA_CALL Morva_GetPadInputState(int pad);   // pad from 1; add 0x1000 to merge the pad's keyboard keys
MORVA_C_API int MORVA_CALL Morva_GetMouseButtons(void);   // bit 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
// The cursor in draw-screen coordinates: the pixel of the screen (ScreenSetMode's size) under it,
// wherever the window shows the screen and at whatever scale (extend rates, a maximised window, a
// picture scaled into a full-screen display); left of or above the picture negative, right of or
// below it the screen size or more. 0, or -1 when the system has no cursor position.
MORVA_C_API int MORVA_CALL Morva_GetMousePosition(int *x, int *y);
MORVA_C_API int MORVA_CALL Morva_GetKeyStateAll(unsigned char *keys);   // 256 bytes by key code, bit 7 while held

// Key codes: indexes of the key state (GetKeyStateAll), results of CheckAnyInput and arguments of
// the key edges below, in the DirectInput numbering. Without a DirectInput keyboard the system's
// key state is translated, which knows the keys of a 109-key keyboard (not the numeric pad's Enter).
enum { Morva_KeyEscape = 0x01 };
enum { Morva_Key1 = 0x02, Morva_Key2 = 0x03, Morva_Key3 = 0x04, Morva_Key4 = 0x05 };
enum { Morva_Key5 = 0x06, Morva_Key6 = 0x07, Morva_Key7 = 0x08, Morva_Key8 = 0x09 };
enum { Morva_Key9 = 0x0A, Morva_Key0 = 0x0B };
enum { Morva_KeyA = 0x1E, Morva_KeyB = 0x30, Morva_KeyC = 0x2E, Morva_KeyD = 0x20 };
enum { Morva_KeyE = 0x12, Morva_KeyF = 0x21, Morva_KeyG = 0x22, Morva_KeyH = 0x23 };
enum { Morva_KeyI = 0x17, Morva_KeyJ = 0x24, Morva_KeyK = 0x25, Morva_KeyL = 0x26 };
enum { Morva_KeyM = 0x32, Morva_KeyN = 0x31, Morva_KeyO = 0x18, Morva_KeyP = 0x19 };
enum { Morva_KeyQ = 0x10, Morva_KeyR = 0x13, Morva_KeyS = 0x1F, Morva_KeyT = 0x14 };
enum { Morva_KeyU = 0x16, Morva_KeyV = 0x2F, Morva_KeyW = 0x11, Morva_KeyX = 0x2D };
enum { Morva_KeyY = 0x15, Morva_KeyZ = 0x2C };
enum { Morva_KeyF1 = 0x3B, Morva_KeyF2 = 0x3C, Morva_KeyF3 = 0x3D, Morva_KeyF4 = 0x3E };
enum { Morva_KeyF5 = 0x3F, Morva_KeyF6 = 0x40, Morva_KeyF7 = 0x41, Morva_KeyF8 = 0x42 };
enum { Morva_KeyF9 = 0x43, Morva_KeyF10 = 0x44, Morva_KeyF11 = 0x57, Morva_KeyF12 = 0x58 };
enum { Morva_KeyF13 = 0x64, Morva_KeyF14 = 0x65, Morva_KeyF15 = 0x66 };
enum { Morva_KeyUp = 0xC8, Morva_KeyDown = 0xD0, Morva_KeyLeft = 0xCB, Morva_KeyRight = 0xCD };
enum { Morva_KeyInsert = 0xD2, Morva_KeyDelete = 0xD3, Morva_KeyHome = 0xC7, Morva_KeyEnd = 0xCF };
enum { Morva_KeyPageUp = 0xC9, Morva_KeyPageDown = 0xD1 };
enum { Morva_KeyTab = 0x0F, Morva_KeyBackspace = 0x0E, Morva_KeyEnter = 0x1C, Morva_KeySpace = 0x39 };
enum { Morva_KeyLeftShift = 0x2A, Morva_KeyRightShift = 0x36 };
enum { Morva_KeyLeftControl = 0x1D, Morva_KeyRightControl = 0x9D };
enum { Morva_KeyLeftAlt = 0x38, Morva_KeyRightAlt = 0xB8 };
enum { Morva_KeyLeftWindows = 0xDB, Morva_KeyRightWindows = 0xDC, Morva_KeyApplications = 0xDD };
enum { Morva_KeyCapsLock = 0x3A, Morva_KeyNumLock = 0x45, Morva_KeyScrollLock = 0x46 };
enum { Morva_KeyPrintScreen = 0xB7, Morva_KeyPause = 0xC5 };
enum { Morva_KeyNumpad0 = 0x52, Morva_KeyNumpad1 = 0x4F, Morva_KeyNumpad2 = 0x50 };
enum { Morva_KeyNumpad3 = 0x51, Morva_KeyNumpad4 = 0x4B, Morva_KeyNumpad5 = 0x4C };
enum { Morva_KeyNumpad6 = 0x4D, Morva_KeyNumpad7 = 0x47, Morva_KeyNumpad8 = 0x48 };
enum { Morva_KeyNumpad9 = 0x49 };
enum { Morva_KeyNumpadMultiply = 0x37, Morva_KeyNumpadAdd = 0x4E, Morva_KeyNumpadSubtract = 0x4A };
enum { Morva_KeyNumpadDecimal = 0x53, Morva_KeyNumpadDivide = 0xB5, Morva_KeyNumpadEnter = 0x9C };
// The characters of a US layout: - = [ ] ; ' ` \ , . / and the extra key of 102-key keyboards.
enum { Morva_KeyMinus = 0x0C, Morva_KeyEquals = 0x0D, Morva_KeyLeftBracket = 0x1A };
enum { Morva_KeyRightBracket = 0x1B, Morva_KeySemicolon = 0x27, Morva_KeyApostrophe = 0x28 };
enum { Morva_KeyGrave = 0x29, Morva_KeyBackslash = 0x2B, Morva_KeyComma = 0x33 };
enum { Morva_KeyPeriod = 0x34, Morva_KeySlash = 0x35, Morva_KeyOem102 = 0x56 };
// Keys of Japanese keyboards.
enum { Morva_KeyKana = 0x70, Morva_KeyKanji = 0x94, Morva_KeyConvert = 0x79 };
enum { Morva_KeyNoConvert = 0x7B, Morva_KeyYen = 0x7D, Morva_KeyCircumflex = 0x90 };
enum { Morva_KeyAt = 0x91, Morva_KeyColon = 0x92 };

// Mouse buttons: the bits of GetMouseButtons (the DirectInput mouse also gives buttons 5 to 7 as
// bits 5 to 7).
enum { Morva_MouseButtonLeft = 0x01, Morva_MouseButtonRight = 0x02, Morva_MouseButtonMiddle = 0x04 };
enum { Morva_MouseButtonX1 = 0x08, Morva_MouseButtonX2 = 0x10 };

// Pad bits: the result of GetPadInputState. Directions come from the left stick and the first
// point of view (the direction pad); button k of the device is bit 4 + k. An XInput pad's buttons
// are PadButtonA to PadButtonRightThumb. The keyboard keys of the first pad (with 0x1000): the
// cursor keys and the numeric pad's 2, 4, 6 and 8 for the directions, and Z, X, C, A, S, D, Q, W,
// Escape and Space for buttons 0 to 9.
enum { Morva_PadDown = 0x0001, Morva_PadLeft = 0x0002, Morva_PadRight = 0x0004 };
enum { Morva_PadUp = 0x0008 };
enum { Morva_PadButton0 = 1 << 4, Morva_PadButton1 = 1 << 5, Morva_PadButton2 = 1 << 6 };
enum { Morva_PadButton3 = 1 << 7, Morva_PadButton4 = 1 << 8, Morva_PadButton5 = 1 << 9 };
enum { Morva_PadButton6 = 1 << 10, Morva_PadButton7 = 1 << 11, Morva_PadButton8 = 1 << 12 };
enum { Morva_PadButton9 = 1 << 13, Morva_PadButton10 = 1 << 14, Morva_PadButton11 = 1 << 15 };
enum { Morva_PadButton12 = 1 << 16, Morva_PadButton13 = 1 << 17, Morva_PadButton14 = 1 << 18 };
enum { Morva_PadButton15 = 1 << 19, Morva_PadButton16 = 1 << 20, Morva_PadButton17 = 1 << 21 };
enum { Morva_PadButton18 = 1 << 22, Morva_PadButton19 = 1 << 23, Morva_PadButton20 = 1 << 24 };
enum { Morva_PadButton21 = 1 << 25, Morva_PadButton22 = 1 << 26, Morva_PadButton23 = 1 << 27 };
enum { Morva_PadButtonA = Morva_PadButton0, Morva_PadButtonB = Morva_PadButton1,
       Morva_PadButtonX = Morva_PadButton2 };
enum { Morva_PadButtonY = Morva_PadButton3, Morva_PadButtonLeftShoulder = Morva_PadButton4 };
enum { Morva_PadButtonRightShoulder = Morva_PadButton5, Morva_PadButtonBack = Morva_PadButton6 };
enum { Morva_PadButtonStart = Morva_PadButton7, Morva_PadButtonLeftThumb = Morva_PadButton8 };
enum { Morva_PadButtonRightThumb = Morva_PadButton9 };

// Edges: each frame's pump (see Frame clock) compares the keys, mouse buttons and pad bits held
// now with those held at the pump before; the results hold until the next one. A key or mouse
// button pressed and let go between two pumps counts as pressed (and held) at the first and
// released at the next.
MORVA_C_API int MORVA_CALL Morva_CheckKeyPressed(int key);   // 1 when the key went down between the last two pumps, 0 if not, -1 for a code outside 0..255
MORVA_C_API int MORVA_CALL Morva_CheckKeyReleased(int key);   // 1 when the key came up between the last two pumps, 0 if not, -1 for a bad code
MORVA_C_API int MORVA_CALL Morva_CheckKeyHeld(int key);   // 1 when the key was down at the last pump, 0 if not, -1 for a bad code
MORVA_C_API int MORVA_CALL Morva_GetMouseButtonsPressed(void);   // the GetMouseButtons bits that came on between the last two pumps
MORVA_C_API int MORVA_CALL Morva_GetMouseButtonsReleased(void);   // the GetMouseButtons bits that went off between the last two pumps
MORVA_C_API int MORVA_CALL Morva_GetPadInputPressed(int pad);   // the GetPadInputState bits (pad as there) that came on between the last two pumps
MORVA_C_API int MORVA_CALL Morva_GetPadInputReleased(int pad);   // the GetPadInputState bits that went off between the last two pumps
// Vibration: power 0..10000 for timeMs milliseconds (-1: until stopped); motor 0, 1 or -1 for both.
MORVA_C_API int MORVA_CALL Morva_StartPadVibration(int pad, int power, int timeMs, int motor);
MORVA_C_API int MORVA_CALL Morva_StopPadVibration(int pad, int motor);
MORVA_C_API int MORVA_CALL Morva_GetPadVibrationPower(int pad, int motor);

// ---- Text input ------------------------------------------------------------------------------
// The character buffer: typed characters and editing codes (surrogate pairs as one code point).
MORVA_C_API int MORVA_CALL Morva_PushInputChar(int code);   // -1 when the buffer is full
MORVA_C_API int MORVA_CALL Morva_PopInputChar(void);   // 0 when empty
MORVA_C_API int MORVA_CALL Morva_ClearInputCharBuffer(void);
MORVA_C_API int MORVA_CALL Morva_ProcessTextInput(void);   // edits the active handle; run by ProcessWindowMessages
// Text-input handles: maxLength in bytes of the system character code.
MORVA_C_API int MORVA_CALL Morva_CreateTextInput(int maxLength, int escapeAllowed, int singleByteOnly,
                                                 int numbersOnly, int doubleByteOnly, int multiLine);
MORVA_C_API int MORVA_CALL Morva_ActivateTextInput(int handle);   // -1 deactivates
MORVA_C_API int MORVA_CALL Morva_DeleteTextInput(int handle);
MORVA_C_API int MORVA_CALL Morva_SetTextInputText(int handle, const wchar_t *text);
MORVA_C_API int MORVA_CALL Morva_GetTextInputText(int handle, wchar_t *buffer, int bufferChars);   // characters copied
MORVA_C_API int MORVA_CALL Morva_GetTextInputStatus(int handle);   // 0 editing, 1 ended by Enter, 2 cancelled by Escape, -1 bad handle
MORVA_C_API int MORVA_CALL Morva_GetTextInputCursor(int handle);
MORVA_C_API int MORVA_CALL Morva_GetTextInputSelection(int handle, int *start, int *end);   // -1, -1 when nothing is selected

// ---- Files and archives -----------------------------------------------------------------------
// An archive named like a folder plus ".MVA" (data\img.mva for data\img\...) stands in for that
// folder; mvarc (tools/) packs folders into archives.
MORVA_C_API int MORVA_CALL Morva_SetArchiveKeyString(const char *key);   // the key archives opened from now on use (63 bytes at most; null or "" the default)
MORVA_C_API int MORVA_CALL Morva_SetArchiveDisabled(int flag);   // 1: plain files only (read by InitializeLibrary)
MORVA_C_API int MORVA_CALL Morva_SetPlainFileFirst(int flag);   // 1: a plain file wins over an archive holding the same path
MORVA_C_API int MORVA_CALL Morva_SetArchiveExtension(const wchar_t *extension);   // instead of "MVA" (no dot); null or empty: the default
MORVA_C_API int MORVA_CALL Morva_SetArchivePathCaseKept(int flag);   // 1: archive names keep the path's letter case, default "mva"

// ---- Graphs ----------------------------------------------------------------------------------
// A graph is a drawable image. Loads use the settings below as they are at the call; with
// asynchronous loading on, file loads return the handle at once and finish on the loader threads
// (until then drawing it fails and IsHandleAsyncLoading gives 1).
MORVA_C_API int MORVA_CALL Morva_GraphLoadFile(const wchar_t *path);   // a graph handle, or -1
MORVA_C_API int MORVA_CALL Morva_GraphLoadMemory(const void *data, size_t size);   // a graph of an image file held in memory, or -1
MORVA_C_API int MORVA_CALL Morva_GraphFromBaseImage(const Morva_BaseImage *image);   // a graph of the image, or -1
// Loads a sprite sheet into total graphs of cellWidth x cellHeight, row by row into handles;
// 0, or -1 with every handle -1.
MORVA_C_API int MORVA_CALL Morva_GraphLoadFileDivided(const wchar_t *path, int total, int across, int down,
                                                      int cellWidth, int cellHeight, int *handles);
MORVA_C_API int MORVA_CALL Morva_GraphReloadFile(const wchar_t *path, int graph);   // 0; -1 unless the image has the graph's size
// A graph showing a rectangle of another one (their pixels are shared); the new handle or -1.
MORVA_C_API int MORVA_CALL Morva_GraphDeriveRegion(int x, int y, int width, int height, int source);
MORVA_C_API int MORVA_CALL Morva_GraphDeriveRegionF(float x, float y, float width, float height, int source);
MORVA_C_API int MORVA_CALL Morva_GraphCreateEmpty(int width, int height, int alpha);   // a graph of undefined pixels, or -1
MORVA_C_API int MORVA_CALL Morva_GraphCreateRenderTarget(int width, int height, int alpha);   // a graph to draw into (ScreenSetTarget), or -1
// Copies image (and an optional alpha image, its red channel) into a graph, the image point
// (sourceX, sourceY) landing on the graph's (0, 0); 0 or -1.
MORVA_C_API int MORVA_CALL Morva_TransferImageToGraph(const Morva_BaseImage *image,
                                                      const Morva_BaseImage *alphaImage, int sourceX,
                                                      int sourceY, int graph, int useTransColor);
MORVA_C_API int MORVA_CALL Morva_GraphQuerySize(int graph, int *width, int *height);   // 0 or -1; -2 and -4 give the screen size
MORVA_C_API int MORVA_CALL Morva_GraphQueryTextureSize(int graph, int *width, int *height);   // the allocated texture size; 0 or -1
MORVA_C_API int MORVA_CALL Morva_GraphDelete(int graph);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_GraphDeleteAll(void);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_GraphSetLostFlag(int graph, int *flag);   // *flag becomes 1 when the graph is deleted
// Load settings.
MORVA_C_API int MORVA_CALL Morva_SetTransColor(int red, int green, int blue);   // the colour that becomes transparent (default black)
MORVA_C_API int MORVA_CALL Morva_SetUseTransColor(int flag);   // 0: no transparent colour
MORVA_C_API int MORVA_CALL Morva_SetBleedTransColorEdges(int flag);   // 1: transparent pixels take their opaque neighbours' colour
MORVA_C_API int MORVA_CALL Morva_SetUseAsyncLoad(int flag);   // 1: file loads run on the loader threads
MORVA_C_API int MORVA_CALL Morva_SetKeepRestoreSource(int flag);   // 0: graphs keep no source and are not restored
MORVA_C_API int MORVA_CALL Morva_SetMaxTextureSize(int size);   // pieces at most this long (0: the device's limit)
MORVA_C_API int MORVA_CALL Morva_SetGraphColorBitDepth(int bits);   // 16 or 32 (0: 32 with alpha, else the screen's)

// ---- Drawing ---------------------------------------------------------------------------------
// Drawing calls return 0, -1 for a bad or loading graph or without graphics; with a blend graph
// smaller than the drawn graph they fail too.
MORVA_C_API int MORVA_CALL Morva_GraphDrawAt(int x, int y, int graph, int transparent);
MORVA_C_API int MORVA_CALL Morva_GraphDrawAtF(float x, float y, int graph);   // always with transparency
MORVA_C_API int MORVA_CALL Morva_GraphDrawStretch(int x1, int y1, int x2, int y2, int graph, int transparent);
MORVA_C_API int MORVA_CALL Morva_GraphDrawRectAtF(float x, float y, int sourceX, int sourceY, int width,
                                                  int height, int graph);
MORVA_C_API int MORVA_CALL Morva_PrimitiveBox(int x1, int y1, int x2, int y2, unsigned int color, int fill);   // color 0x00RRGGBB
MORVA_C_API int MORVA_CALL Morva_PrimitiveCircle(int x, int y, int radius, unsigned int color, int fill);
MORVA_C_API int MORVA_CALL Morva_DrawState_SetBlend(int mode, int param);   // param clamped to 0..255; -1 for an unknown mode
// Blend modes: src is the drawn colour (the graph's pixel x the bright colour), a its alpha x param
// / 255, dst the target's colour. A change of mode draws what the batch holds (one more device
// draw; a change of param alone does not): draw what shares a mode together.
enum { Morva_BlendModeNone = 0 };   // src replaces dst (param unused, see DrawState_SetUseAlphaInNoBlend)
enum { Morva_BlendModeAlpha = 1 };   // src x a + dst x (1 - a)
enum { Morva_BlendModeAdd = 2 };   // dst + src x a
enum { Morva_BlendModeSubtract = 3 };   // dst - src x a
enum { Morva_BlendModeMultiply = 4 };   // dst x src (param unused)
enum { Morva_BlendModeReserved5 = 5 };   // as BlendModeAdd
enum { Morva_BlendModeReserved6 = 6 };   // as BlendModeNone
enum { Morva_BlendModeReserved7 = 7 };   // as BlendModeNone
enum { Morva_BlendModeKeepTarget = 8 };   // dst stays as it is
enum { Morva_BlendModeInvertTarget = 9 };   // src x (1 - dst)
enum { Morva_BlendModeInvertSource = 10 };   // (1 - src) x a + dst x (1 - a)
enum { Morva_BlendModeMultiplyAlpha = 11 };   // dst x (src x a + 1 - a): a multiply that fades with a
enum { Morva_BlendModeDoubleAlpha = 12 };   // 2 src (at most 1) x a + dst x (1 - a)
enum { Morva_BlendModeDoubleAdd = 13 };   // dst + 2 src (at most 1) x a
enum { Morva_BlendModeCopyTargets = 14 };   // src replaces dst, its alpha a (BlendModeNone with several targets)
enum { Morva_BlendModePremultipliedOver = 15 };   // src + dst x (1 - a): src of premultiplied colour
enum { Morva_BlendModeReverseSubtract = 16 };   // dst - src x a (what BlendModeSubtract draws)
enum { Morva_BlendModePremultipliedAlpha = 17 };   // src x param / 255 + dst x (1 - a): src premultiplied
enum { Morva_BlendModePremultipliedAdd = 18 };   // dst + src x param / 255, src premultiplied
enum { Morva_BlendModePremultipliedSubtract = 19 };   // dst - src x param / 255, src premultiplied
enum { Morva_BlendModePremultipliedInvert = 20 };   // a - src x param / 255 + dst x (1 - a), src premultiplied
enum { Morva_BlendModePremultiplyAlpha = 21 };   // src x a + dst x (1 - a) into a premultiplied target (alpha a + dst's x (1 - a))
enum { Morva_BlendModePremultiplyAdd = 22 };   // dst + src x a into a premultiplied target
enum { Morva_BlendModeClear = 23 };   // dst becomes 0, alpha too
enum { Morva_BlendModeReserved24 = 24 };   // as BlendModePremultipliedOver
enum { Morva_BlendModeAddKeepAlpha = 25 };   // dst + src, dst's alpha kept
enum { Morva_BlendModeMultiplyKeepAlpha = 26 };   // src x dst + dst x (1 - a), dst's alpha kept
enum { Morva_BlendModeInverseMultiply = 27 };   // dst x (1 - src), dst's alpha x (1 - a)
MORVA_C_API int MORVA_CALL Morva_DrawState_GetBlend(int *mode, int *param);
MORVA_C_API int MORVA_CALL Morva_DrawState_SetBright(int red, int green, int blue);   // multiplied into every colour drawn
MORVA_C_API int MORVA_CALL Morva_DrawState_SetAlphaTest(int mode, int param);   // mode -1: the library's own test
MORVA_C_API int MORVA_CALL Morva_DrawState_SetFilter(int mode);   // 0 nearest, 1 bilinear, 2 anisotropic; -1 otherwise
MORVA_C_API int MORVA_CALL Morva_DrawState_SetMaxAnisotropy(int count);   // 1..16
// Pixels of the blend graph control the blending of every graph drawn (handle 0 or less: none);
// kind 0 plain with param 0..255, kind 1 a wipe with border param and range; -1 for a bad graph.
MORVA_C_API int MORVA_CALL Morva_DrawState_SetBlendGraph(int graph, int kind, int param, int borderRange);
MORVA_C_API int MORVA_CALL Morva_DrawState_SetBlendGraphPosition(int x, int y, int absolute);
MORVA_C_API int MORVA_CALL Morva_DrawState_SetClipRect(int left, int top, int right, int bottom);   // the draw area, cut to the target
MORVA_C_API int MORVA_CALL Morva_DrawState_ResetClipRect(void);
MORVA_C_API int MORVA_CALL Morva_DrawState_SetNotDraw(int flag);   // 1: drawing calls do nothing and return 0
MORVA_C_API int MORVA_CALL Morva_DrawState_SetUseAlphaInNoBlend(int flag);   // 1: blend mode 0 keeps the blend parameter as alpha
MORVA_C_API int MORVA_CALL Morva_GetDrawCallCount(void);   // device draws of the frame so far
MORVA_C_API int MORVA_CALL Morva_GetLastFrameDrawCallCount(void);   // device draws of the last presented frame
// Transformed graph draws (float positions in draw-screen pixels; 0, -1 as the draws above).
enum { Morva_GraphFlipHorizontal = 1 };   // flip argument bits
enum { Morva_GraphFlipVertical = 2 };
// The graph scaled by (scaleX, scaleY) and rotated by angle radians (clockwise on screen) about its pixel
// (pivotX, pivotY), which lands at (x, y); flip: GraphFlip* bits. 0, -1 for a bad graph
MORVA_C_API int MORVA_CALL Morva_GraphDrawTransformedF(float x, float y, float pivotX, float pivotY,
                                                       float scaleX, float scaleY, float angle, int graph,
                                                       int flip);
// The same about the graph's centre with one scale
MORVA_C_API int MORVA_CALL Morva_GraphDrawRotatedF(float x, float y, float scale, float angle, int graph,
                                                   int flip);
// The graph into four corners: its top-left, top-right, bottom-right and bottom-left
MORVA_C_API int MORVA_CALL Morva_GraphDrawQuadF(float x1, float y1, float x2, float y2, float x3, float y3,
                                                float x4, float y4, int graph);
// A source rectangle of the graph (its pixels, floats) stretched into the rectangle (x1, y1)-(x2, y2)
MORVA_C_API int MORVA_CALL Morva_GraphDrawRectStretchF(float x1, float y1, float x2, float y2, float sourceX,
                                                       float sourceY, float sourceWidth, float sourceHeight,
                                                       int graph);
// The graph repeated over the rectangle (x1, y1)-(x2, y2), its first copy's top-left at (x1 - offsetX, y1 - offsetY)
MORVA_C_API int MORVA_CALL Morva_GraphDrawTiledF(float x1, float y1, float x2, float y2, float offsetX,
                                                 float offsetY, int graph);

// ---- Primitives ------------------------------------------------------------------------------
// Colours 0xAARRGGBB: a top byte of 0 is opaque (0x00RRGGBB keeps its meaning), 0x01..0xFF the
// alpha. The alpha is multiplied by the blend parameter and the colour by the bright colour; in
// blend mode 0 a colour's alpha blends as a graph's alpha channel does. Positions are floats in
// draw-screen pixels: points and lines name pixels (their centres are at +0.5; a line leaves out its
// last pixel), the other forms name pixel edges (a filled box covers x1..x2 - 1). Outlines lie
// inside boxes and ellipses and are centred on the edges of triangles and polygons. The calls go
// through the draw area, blend mode, draw target and batch as graph draws do (no blend graph); 0,
// -1 for bad arguments or without graphics (the software path draws nothing and returns 0).
MORVA_C_API int MORVA_CALL Morva_DrawPointF(float x, float y, unsigned int color);   // one pixel
MORVA_C_API int MORVA_CALL Morva_DrawLineF(float x1, float y1, float x2, float y2, unsigned int color,
                                           float width);
MORVA_C_API int MORVA_CALL Morva_DrawBoxF(float x1, float y1, float x2, float y2, unsigned int color,
                                          int filled, float lineWidth);
MORVA_C_API int MORVA_CALL Morva_DrawTriangleF(float x1, float y1, float x2, float y2, float x3, float y3,
                                               unsigned int color, int filled, float lineWidth);
MORVA_C_API int MORVA_CALL Morva_DrawEllipseF(float centerX, float centerY, float radiusX, float radiusY,
                                              unsigned int color, int filled, float lineWidth);
MORVA_C_API int MORVA_CALL Morva_DrawRoundBoxF(float x1, float y1, float x2, float y2, float radius,
                                               unsigned int color, int filled, float lineWidth);
// points: count (x, y) pairs; a filled polygon may be concave (not self-crossing)
MORVA_C_API int MORVA_CALL Morva_DrawPolygonF(const float *points, int count, unsigned int color, int filled,
                                              float lineWidth);
struct Morva_GeometryVertex {   // U, V in 0..1 of the graph
    float X, Y;
    unsigned int Color;
    float U, V;
};
// Triangles from vertices (indices: indexCount of them, or null: every three vertices); graph -1: untextured
MORVA_C_API int MORVA_CALL Morva_DrawGeometry(const Morva_GeometryVertex *vertices, int vertexCount,
                                              const int *indices, int indexCount, int graph);
MORVA_C_API unsigned int MORVA_CALL Morva_GetColorAlpha(int red, int green, int blue, int alpha);   // 0xAARRGGBB (alpha 0 gives 0x01: faint, not opaque)

// ---- Screen ----------------------------------------------------------------------------------
enum { Morva_ScreenFrontHandle = -4 };   // drawing shows within 32 ms without a present
enum { Morva_ScreenBackHandle = -2 };   // drawing shows at ScreenPresent
// Before InitializeLibrary only stored (0); later 0 when in effect, -2 when it fell back to
// 640 x 480, -1 otherwise. Colour bits 0 (16), 8, 16 or 32.
MORVA_C_API int MORVA_CALL Morva_ScreenSetMode(int width, int height, int colorBits, int refreshRate);
MORVA_C_API int MORVA_CALL Morva_ScreenGetMode(int *width, int *height, int *colorBits);
MORVA_C_API int MORVA_CALL Morva_ScreenSetTarget(int target);   // -4, -2 or a render-target graph; 0 or -1
MORVA_C_API int MORVA_CALL Morva_ScreenGetTarget(void);
MORVA_C_API int MORVA_CALL Morva_ScreenPresent(void);   // shows the back screen; 0 or -1
MORVA_C_API int MORVA_CALL Morva_ScreenClear(void);   // fills the draw target with the background colour; 0 or -1
MORVA_C_API int MORVA_CALL Morva_ScreenSetWaitVSync(int flag);   // 0: presents do not wait for the vertical blank
MORVA_C_API int MORVA_CALL Morva_ScreenGetWaitVSync(void);
MORVA_C_API int MORVA_CALL Morva_ScreenSetBackgroundColor(int red, int green, int blue);   // for ScreenClear and around a scaled picture
// Around a recreation of the device (mode changes, a lost device): before runs first, after last.
MORVA_C_API int MORVA_CALL Morva_ScreenSetRecreateCallbacks(void (*before)(void *data),
                                                            void (*after)(void *data), void *data);
// Replaces the library's own rebuilding of every graph's pixels after a recreation (null: restore it).
MORVA_C_API int MORVA_CALL Morva_ScreenSetRestoreCallback(void (*restore)(void *data), void *data);
// Before InitializeLibrary: draw in software only / never try Direct3D 11.
MORVA_C_API int MORVA_CALL Morva_ScreenSetSoftwareOnly(int flag);
MORVA_C_API int MORVA_CALL Morva_ScreenSetDirect3D11Disabled(int flag);
MORVA_C_API int MORVA_CALL Morva_GetGraphicsBackend(void);   // 2 Direct3D 11, 0 software, -1 without graphics
// Reading back and screenshots. "The screen" is the one picture the front and back screens both
// draw into, whichever draw target is set: what the next present shows (without the on-screen
// log). It reads opaque, as does a render target made without alpha; other render targets keep
// their alpha. Images are ARGB8 (the caller releases them); files as SaveBaseImageFile writes them.
MORVA_C_API int MORVA_CALL Morva_ScreenReadPixels(int x, int y, int width, int height,
                                                  Morva_BaseImage *image);   // the rectangle; 0 or -1
MORVA_C_API int MORVA_CALL Morva_GraphReadPixels(int graph, Morva_BaseImage *image);   // a graph on a render target (-2, -4: the screen); 0 or -1
// C++ defaults: quality 0.
MORVA_C_API int MORVA_CALL Morva_ScreenSaveFile(const wchar_t *path, int fileType, int quality);   // the whole screen; 0 or -1
// C++ defaults: quality 0.
MORVA_C_API int MORVA_CALL Morva_ScreenSaveRectFile(int x, int y, int width, int height, const wchar_t *path,
                                                    int fileType, int quality);   // 0 or -1
// C++ defaults: quality 0.
MORVA_C_API int MORVA_CALL Morva_GraphSaveFile(int graph, const wchar_t *path, int fileType, int quality);   // as GraphReadPixels reads it; 0 or -1

// ---- Fonts ----------------------------------------------------------------------------------------
// Font handles draw text from a glyph cache. Types: 0x00 two-level, 0x02 antialiased, 0x12 and
// 0x22 antialiased by 4 x 4 and 8 x 8 supersampling; add 0x01 for an edge (edgeSize pixels wide).
enum { Morva_FontTypeTwoLevel = 0x00 };   // glyph pixels on or off
enum { Morva_FontTypeTwoLevelEdge = 0x01 };
enum { Morva_FontTypeAntialiased = 0x02 };   // grey levels from the system's rasteriser
enum { Morva_FontTypeAntialiasedEdge = 0x03 };
enum { Morva_FontTypeAntialiased4x4 = 0x12 };   // grey levels from 4 x 4 supersampling
enum { Morva_FontTypeAntialiased4x4Edge = 0x13 };
enum { Morva_FontTypeAntialiased8x8 = 0x22 };   // grey levels from 8 x 8 supersampling
enum { Morva_FontTypeAntialiased8x8Edge = 0x23 };
// charSet 0..7 (-1: the library's default); the handle -2 stands for the default font.
// A font handle made from a face, or -1 when no face could be made (-1 arguments take the defaults:
// size 16, thickness 6, type 0, the default character set, edge size 1 for edge types). Given a
// live font handle, the new font is made in it (the same handle is returned and the old font is
// released); when that fails, -1 results and the handle keeps its old font.
// C++ defaults: fontType -1, charSet -1, edgeSize -1, italic 0, handle -1.
MORVA_C_API int MORVA_CALL Morva_CreateFontToHandle(const wchar_t *faceName, int size, int thickness,
                                                    int fontType, int charSet, int edgeSize, int italic,
                                                    int handle);
// A font handle from a font data file ("FNTF", made by tools/mvfont) held in memory, or -1 for a
// damaged file; with async set the handle is returned at once and filled by a loader thread (the
// image must stay valid until IsHandleAsyncLoading gives 0).
// C++ defaults: edgeSize 0, async 0.
MORVA_C_API int MORVA_CALL Morva_LoadFontDataFromMemory(const void *image, int imageSize, int edgeSize,
                                                        int async);
// A font handle from a font data file (a plain file or inside an archive), or -1.
// C++ defaults: edgeSize 0.
MORVA_C_API int MORVA_CALL Morva_LoadFontDataFile(const wchar_t *path, int edgeSize);
MORVA_C_API int MORVA_CALL Morva_DeleteFontHandle(int font);   // 0, or -1 for an invalid handle
// Draws text (length -1: up to the terminator; a line feed starts a new line) with its top-left
// at (x, y) in colour 0xRRGGBB and, for edge fonts, the edge colour; 0, or -1 for an invalid handle.
// C++ defaults: edgeColor 0.
MORVA_C_API int MORVA_CALL Morva_DrawTextWithFont(int x, int y, const wchar_t *text, int length,
                                                  unsigned int color, int font, unsigned int edgeColor);
MORVA_C_API int MORVA_CALL Morva_GetTextWidthWithFont(const wchar_t *text, int length, int font);   // pixels of the widest line, -1 invalid handle
// The same for UTF-8 text (length in bytes): the pixels of the same text in UTF-16. A byte sequence
// that is not UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, a code
// above U+10FFFF) stands for U+FFFD, once for each longest part of it that could have begun a
// character; nothing past length or the terminator is read.
// C++ defaults: edgeColor 0.
MORVA_C_API int MORVA_CALL Morva_DrawTextUtf8WithFont(int x, int y, const char *text, int length,
                                                      unsigned int color, int font, unsigned int edgeColor);   // 0, or -1 for an invalid handle
MORVA_C_API int MORVA_CALL Morva_GetTextWidthUtf8WithFont(const char *text, int length, int font);   // pixels of the widest line, -1 invalid handle
// Text wrapped to wrapWidth pixels (0 or less: lines break at line feeds only): a line that would
// grow wider breaks after its last run of spaces (ASCII and ideographic; the spaces at the break are
// dropped), or between two characters where one is of a script written without spaces (Japanese,
// Chinese: ideographs, kana, their punctuation, full-width forms; never before a closing bracket,
// a full stop, a small kana or a prolonged sound mark, nor after an opening bracket), else between
// any two characters; a line feed always breaks, and a line holds at least one character. Line k
// is drawn LineHeight x k below y, each from x, as DrawTextWithFont draws it.
// C++ defaults: edgeColor 0.
MORVA_C_API int MORVA_CALL Morva_DrawTextWrappedWithFont(int x, int y, int wrapWidth, const wchar_t *text,
                                                         int length, unsigned int color, int font,
                                                         unsigned int edgeColor);   // 0, or -1 for an invalid handle
// C++ defaults: edgeColor 0.
MORVA_C_API int MORVA_CALL Morva_DrawTextWrappedUtf8WithFont(int x, int y, int wrapWidth, const char *text,
                                                             int length, unsigned int color, int font,
                                                             unsigned int edgeColor);   // 0, or -1 for an invalid handle
// The lines the wrapped text takes (0 for empty text), or -1 for an invalid handle; *width gets
// the widest line (without the spaces dropped at breaks) and *height the lines x GetFontLineHeight
// (either may be null).
MORVA_C_API int MORVA_CALL Morva_GetTextWrappedSizeWithFont(const wchar_t *text, int length, int wrapWidth,
                                                            int font, int *width, int *height);
MORVA_C_API int MORVA_CALL Morva_GetTextWrappedSizeUtf8WithFont(const char *text, int length, int wrapWidth,
                                                                int font, int *width, int *height);
MORVA_C_API int MORVA_CALL Morva_GetFontSizeValue(int font);   // the character height asked for, -1 invalid handle
MORVA_C_API int MORVA_CALL Morva_GetFontLineHeight(int font);   // pixels from one line to the next, -1 invalid handle
// The face's ascent and descent (pixels above and below the baseline, as GDI measures the face;
// a font data file keeps its face's): 0 for font data that gives none, -1 invalid handle.
MORVA_C_API int MORVA_CALL Morva_GetFontAscent(int font);
MORVA_C_API int MORVA_CALL Morva_GetFontDescent(int font);
MORVA_C_API int MORVA_CALL Morva_GetFontCharCodeFormat(int font);   // the code format of the font's character set, -1 invalid handle
MORVA_C_API int MORVA_CALL Morva_GetFontFaceName(int font, wchar_t *buffer, int bufferChars);   // units copied, -1 invalid handle
// The default font's settings (before InitializeLibrary, or replacing the default font at once); 0.
// C++ defaults: fontType -1, charSet -1, edgeSize -1, italic 0.
MORVA_C_API int MORVA_CALL Morva_SetDefaultFontSettings(const wchar_t *faceName, int size, int thickness,
                                                        int fontType, int charSet, int edgeSize, int italic);
// Makes a graph the glyph of the first character of charText; 0, or -1 when 256 are registered.
MORVA_C_API int MORVA_CALL Morva_RegisterFontImageChar(int font, const wchar_t *charText, int graph,
                                                       int drawX, int drawY, int advance);
// 1: log lines are also drawn over the screen at each flip with the default font's face; 0.
MORVA_C_API int MORVA_CALL Morva_SetScreenLogDraw(int flag);

// ---- Sound ---------------------------------------------------------------------------------------
// Sounds are WAV files (PCM of 8, 16, 24 or 32 bits, 32-bit float, and compressed forms such as
// IMA and Microsoft ADPCM that the system's audio compression manager converts) or Ogg Vorbis
// files, mono or stereo at any rate, from plain files, archives or memory. A sound is decoded whole;
// music is decoded a piece at a time while it plays. Everything is mixed in software and written
// ahead of the DirectSound device. While the window is inactive nothing moves (SetAlwaysRunFlag
// keeps it playing). A failed load (-1) logs its reason, which GetLastErrorMessage returns with
// one of these codes from GetLastErrorCode:
enum { Morva_SoundErrorOpen = 0x01080001 };   // the file cannot be opened
enum { Morva_SoundErrorUnknown = 0x01080002 };   // neither a WAV nor an Ogg Vorbis file
enum { Morva_SoundErrorBroken = 0x01080003 };   // a WAV or Vorbis file that is broken, unsupported or too
                                                // long to decode whole, or memory ran out
// With SetUseAsyncLoad(1) file loads return the handle at once and decode on the loader threads.
MORVA_C_API int MORVA_CALL Morva_SoundLoadFile(const wchar_t *path);   // a sound handle, or -1
MORVA_C_API int MORVA_CALL Morva_SoundLoadMemory(const void *data, size_t size);   // a sound of a sound file held in memory, or -1
MORVA_C_API int MORVA_CALL Morva_SoundDelete(int sound);   // 0 or -1
// Play modes: in the background, waiting (pumping messages) until the sound ends, looping.
enum { Morva_SoundPlayBack = 0 };
enum { Morva_SoundPlayWait = 1 };
enum { Morva_SoundPlayLoop = 2 };
// A sound played while it plays plays again over itself (8 voices of one sound at most: a ninth
// play takes its oldest voice); 0, or -1 for a bad or loading handle or without a sound device.
MORVA_C_API int MORVA_CALL Morva_SoundPlay(int sound, int mode);
MORVA_C_API int MORVA_CALL Morva_SoundSetLoopStart(int sound, int sample);   // where looping plays go back to; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundStop(int sound);   // every voice of it; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundPause(int sound);   // holds every voice of it; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundResume(int sound);   // lets held voices go on; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundIsPlaying(int sound);   // 1 while a voice of it plays, 0, or -1
// Positions are those of the newest voice; while none plays, the set position is where the next
// play starts.
MORVA_C_API int MORVA_CALL Morva_SoundGetPosition(int sound);   // in samples, or -1
MORVA_C_API int MORVA_CALL Morva_SoundSetPosition(int sound, int sample);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundGetPositionMs(int sound);   // in milliseconds, or -1
MORVA_C_API int MORVA_CALL Morva_SoundSetPositionMs(int sound, int milliseconds);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundGetLength(int sound);   // in samples, or -1
MORVA_C_API int MORVA_CALL Morva_SoundGetLengthMs(int sound);   // in milliseconds, or -1
MORVA_C_API int MORVA_CALL Morva_SoundSetVolume(int sound, int volume);   // 0..255 (linear, 255 as recorded); 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundSetPan(int sound, int pan);   // -255 left only .. 0 both .. 255 right only; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SoundSetFrequency(int sound, int hz);   // playback rate (pitch), 0: its own; 0 or -1
MORVA_C_API int MORVA_CALL Morva_SetSoundMasterVolume(int volume);   // 0..255 over every sound, music and beep; 0 or -1
// Music is streamed: from a file (or archive) kept open while the handle lives, or from memory the
// caller keeps until MusicDelete. A loop goes back to the loop start without a gap.
MORVA_C_API int MORVA_CALL Morva_MusicLoadFile(const wchar_t *path);   // a music handle, or -1
MORVA_C_API int MORVA_CALL Morva_MusicLoadMemory(const void *data, size_t size);   // a music handle, or -1
MORVA_C_API int MORVA_CALL Morva_MusicDelete(int music);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicPlay(int music, int loop);   // from the start; 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicSetLoopStart(int music, int sample);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicStop(int music);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicIsPlaying(int music);   // 1 while it plays, 0, or -1
MORVA_C_API int MORVA_CALL Morva_MusicSetVolume(int music, int volume);   // 0..255; 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicFadeIn(int music, int milliseconds, int loop);   // plays from the start rising from silence; 0 or -1
MORVA_C_API int MORVA_CALL Morva_MusicFadeOut(int music, int milliseconds);   // falls to silence and stops; 0 or -1
// Beeps: a sine tone on one of the three beep channels (0..2).
MORVA_C_API int MORVA_CALL Morva_BeepPlay(int channel, int frequency, int milliseconds);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_BeepStop(int channel);   // 0 or -1
MORVA_C_API int MORVA_CALL Morva_BeepIsPlaying(int channel);   // 1 while its tone sounds, 0, or -1

// ---- Character code sets ---------------------------------------------------------------------
// Every string operation names the set of its text; strings end with a zero unit of the set's
// unit size (1, 2 or 4 bytes). A character code is the value a character has in its own set.
enum { Morva_CharCodeFormat_ShiftJis = 932, Morva_CharCodeFormat_Gbk = 936, Morva_CharCodeFormat_Uhc = 949,
       Morva_CharCodeFormat_Big5 = 950, Morva_CharCodeFormat_Utf16Le = 1200,
       Morva_CharCodeFormat_Utf16Be = 1201, Morva_CharCodeFormat_Windows1252 = 1252,
       Morva_CharCodeFormat_Latin9 = 32764, Morva_CharCodeFormat_Ascii = 32765,
       Morva_CharCodeFormat_Utf32Le = 32766, Morva_CharCodeFormat_Utf32Be = 32767,
       Morva_CharCodeFormat_Utf8 = 65001 };
MORVA_C_API int MORVA_CALL Morva_GetCharCodeUnitSize(int format);   // 1, 2, 4 or -1
MORVA_C_API int MORVA_CALL Morva_GetCharBytes(const void *bytes, int format);   // by the first unit: 1..6, or -1
// The character at bytes: its code (0 at the terminator), its byte length, and the code units
// taken added to *unitCounter (either pointer may be null).
MORVA_C_API uint32_t MORVA_CALL Morva_ReadCharCode(const void *bytes, int format, int *byteLength,
                                                   int *unitCounter);
MORVA_C_API int MORVA_CALL Morva_WriteCharCode(uint32_t code, int format, void *dest);   // bytes written (or needed with null)
MORVA_C_API int MORVA_CALL Morva_WriteCharCodeBounded(uint32_t code, int format, void *dest, int spaceBytes);   // 0 when it does not fit
MORVA_C_API uint32_t MORVA_CALL Morva_ConvertCharCode(uint32_t code, int fromFormat, int toFormat);   // 0: no mapping
// Converts a string (sourceUnits units or up to its terminator when -1); returns the bytes of the
// terminated result (or the bytes needed when dest is null), -1 for an unrecognised set.
MORVA_C_API int MORVA_CALL Morva_ConvertString(int sourceFormat, void *dest, int destBytes, int destFormat,
                                               const void *source, int sourceUnits);
MORVA_C_API int MORVA_CALL Morva_StringToCodes(const void *string, int format, uint32_t *codes);   // 4 x (characters + 1)
// String helpers by unit size; -1 for an unrecognised set. Bounded forms never split a character.
MORVA_C_API int MORVA_CALL Morva_StringLength(const void *string, int format);
MORVA_C_API int MORVA_CALL Morva_CopyString(void *dest, const void *source, int format);
MORVA_C_API int MORVA_CALL Morva_CopyStringBounded(void *dest, int destBytes, const void *source, int format);
MORVA_C_API int MORVA_CALL Morva_CopyChars(void *dest, const void *source, int units, int format);
MORVA_C_API int MORVA_CALL Morva_CopyCharsBounded(void *dest, int destBytes, const void *source, int units,
                                                  int format);
MORVA_C_API int MORVA_CALL Morva_AppendString(void *dest, const void *source, int format);
MORVA_C_API int MORVA_CALL Morva_AppendStringBounded(void *dest, int destBytes, const void *source,
                                                     int format);
MORVA_C_API int MORVA_CALL Morva_CompareString(const void *a, const void *b, int format);   // -1, 0 or 1
MORVA_C_API int MORVA_CALL Morva_CompareWithNarrow(const void *string, int format, const char *narrow);   // unit against byte
MORVA_C_API int MORVA_CALL Morva_FindSubString(const void *string, const void *sub, int format);   // unit index or -1
MORVA_C_API int MORVA_CALL Morva_FindCharCode(const void *string, int format, uint32_t code);   // unit index or -1
MORVA_C_API int MORVA_CALL Morva_UpperCaseAscii(void *string, int format);

// ---- Formatted output ------------------------------------------------------------------------
// printf-style formatting into any set; the result is the units written without the terminator,
// 0 when not even a terminator fits, -1 on failure. Wide formats take %s/%c in the wide set and
// %S/%C in the narrow set; narrow formats the other way round. %s, %S, %p and the I size take
// pointer-sized arguments; %p prints at least eight uppercase hexadecimal digits.
MORVA_C_API int MORVA_CALL Morva_FormatStringV(int wideFormat, int outputSet, int narrowSet, int wideSet,
                                               void *buffer, int sizeInUnits, const void *format,
                                               va_list args);
MORVA_C_API int MORVA_CALL Morva_FormatStringUnboundedV(int outputSet, int wideFormat, int narrowSet,
                                                        int wideSet, void *buffer, const void *format,
                                                        va_list args);
MORVA_C_API int MORVA_CALL Morva_FormatStringUnbounded(int outputSet, int wideFormat, int narrowSet,
                                                       int wideSet, void *buffer, const void *format, ...);
MORVA_C_API int MORVA_CALL Morva_FormatStringBounded(int outputSet, int wideFormat, int narrowSet,
                                                     int wideSet, void *buffer, int sizeInUnits,
                                                     const void *format, ...);
// The process's wide set, wide format: FormatWideV into 2048 units, FormatWide unbounded.
MORVA_C_API int MORVA_CALL Morva_FormatWideV(wchar_t *buffer, const wchar_t *format, va_list args);
MORVA_C_API int MORVA_CALL Morva_FormatWide(wchar_t *buffer, const wchar_t *format, ...);
MORVA_C_API int MORVA_CALL Morva_FormatWideBounded(wchar_t *buffer, int sizeInUnits, const wchar_t *format,
                                                   ...);
MORVA_C_API void * MORVA_CALL Morva_IntToString(int format, int value, void *buffer);
MORVA_C_API wchar_t * MORVA_CALL Morva_IntToWideString(int value, wchar_t *buffer);

// ---- Base images ------------------------------------------------------------------------------
// How a pixel is laid out. Mask formats describe each channel by a mask within a little-endian
// pixel value; per-channel formats (ChannelCount > 0) store red, green, blue and alpha in memory
// order as 8- or 16-bit integers or as 16- or 32-bit floats; Kind 1 to 5 are 4x4 block formats.
struct Morva_ColorFormat {
    uint8_t Kind;              // 0 plain; 1 BC1, 2 BC2 premultiplied, 3 BC2, 4 BC3 premultiplied, 5 BC3
    uint8_t ChannelCount;
    uint8_t ChannelBits;
    uint8_t IsFloat;
    uint8_t BytesPerPixel;
    uint8_t BitsPerPixel;
    uint8_t SpareShift, SpareBits;
    uint8_t RedBits, GreenBits, BlueBits, AlphaBits;
    uint8_t RedShift, GreenShift, BlueShift, AlphaShift;
    uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
    uint32_t SpareMask;
    uint32_t MaxPaletteIndex;
    uint8_t Palette[256][4];   // blue, green, red, alpha
};

// The in-memory image. Rows run top to bottom. With MipLevels >= 2 or CubeFaces = 6 the pixel
// block holds every face in turn, each face its levels from the largest down; level 0 rows are
// Pitch bytes apart, smaller levels are packed tightly (block formats: whole blocks).
struct Morva_BaseImage {
    Morva_ColorFormat Format;
    int32_t Width;
    int32_t Height;
    uint32_t Pitch;
    void *Pixels;              // owned by the image; null when only format and size are known
    int32_t MipLevels;         // 0 or 1: one level
    int32_t CubeFaces;         // 6 for a cube map, else 0
};

// C++ defaults: channelCount 0, channelBits 0, isFloat 0.
MORVA_C_API int MORVA_CALL Morva_SetupColorFormat(Morva_ColorFormat *format, int bitsPerPixel,
                                                  uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                                  uint32_t alphaMask, int channelCount, int channelBits,
                                                  int isFloat);
MORVA_C_API int MORVA_CALL Morva_UpdateSpareMask(Morva_ColorFormat *format);
MORVA_C_API void MORVA_CALL Morva_SetupXRGB8Format(Morva_ColorFormat *format);
MORVA_C_API void MORVA_CALL Morva_SetupARGB8Format(Morva_ColorFormat *format);
MORVA_C_API void MORVA_CALL Morva_SetupRGB8Format(Morva_ColorFormat *format);
MORVA_C_API void MORVA_CALL Morva_SetupPalette8Format(Morva_ColorFormat *format);
MORVA_C_API void MORVA_CALL Morva_SetupGreyPalette8Format(Morva_ColorFormat *format);
MORVA_C_API uint32_t MORVA_CALL Morva_PackColor(const Morva_ColorFormat *format, int red, int green, int blue,
                                                int alpha);
MORVA_C_API int MORVA_CALL Morva_UnpackColor(const Morva_ColorFormat *format, uint32_t pixel, int *red,
                                             int *green, int *blue, int *alpha);

MORVA_C_API int MORVA_CALL Morva_CreateARGB8BaseImage(int width, int height, Morva_BaseImage *image);
MORVA_C_API int MORVA_CALL Morva_CreateXRGB8BaseImage(int width, int height, Morva_BaseImage *image);
MORVA_C_API int MORVA_CALL Morva_ReleaseBaseImage(Morva_BaseImage *image);
MORVA_C_API int64_t MORVA_CALL Morva_GetBaseImageDataSize(const Morva_BaseImage *image);
// Pixel access and copies work on plain pixels: a block-compressed image (Kind 1 to 5) given to
// GetBaseImagePixel, SetBaseImagePixel or BltBaseImage (either side) is first decoded in place
// into ARGB8 (DecodeBlockBaseImage with its old pixels freed), so its Format, Pitch and Pixels
// change and stay so; -1 when that decoding fails (memory).
MORVA_C_API int MORVA_CALL Morva_GetBaseImagePixel(Morva_BaseImage *image, int x, int y, int *red, int *green,
                                                   int *blue, int *alpha);
MORVA_C_API int MORVA_CALL Morva_SetBaseImagePixel(Morva_BaseImage *image, int x, int y, int red, int green,
                                                   int blue, int alpha);
// Fills plain pixels with a colour; the alpha bits are written 0 (ARGB8 pixels become fully
// transparent: use SetBaseImagePixel or ConvertPixels for opaque ones), spare bits 1, and a
// 1-byte pixel receives red itself. FillBaseImageRectWhite writes white the same way.
MORVA_C_API int MORVA_CALL Morva_FillBaseImage(Morva_BaseImage *image, int red, int green, int blue);
MORVA_C_API int MORVA_CALL Morva_FillBaseImageRectWhite(Morva_BaseImage *image, int x, int y, int width,
                                                        int height);
MORVA_C_API int MORVA_CALL Morva_ClearBaseImageRect(Morva_BaseImage *image, int x, int y, int width,
                                                    int height);   // bytes set to 0
MORVA_C_API int MORVA_CALL Morva_BltBaseImage(int width, int height, int destX, int destY,
                                              Morva_BaseImage *source, Morva_BaseImage *dest);
MORVA_C_API int MORVA_CALL Morva_BltBaseImageWhole(Morva_BaseImage *source, Morva_BaseImage *dest);
MORVA_C_API int MORVA_CALL Morva_FlipBaseImageHorizontal(Morva_BaseImage *image);
MORVA_C_API uint32_t MORVA_CALL Morva_GetBaseImageFirstPixel(const Morva_BaseImage *image);
// Decodes a block-compressed image into ARGB8 pixels (Pitch = Width x 4); a plain image is left
// alone. The image owns the new pixels. With freeOld 1 the block pixels are freed; with 0 they
// are not, and whoever kept their pointer (such as a copy of the record made before) frees them
// with FreeMemory. On failure (-1) the image is unchanged.
MORVA_C_API int MORVA_CALL Morva_DecodeBlockBaseImage(Morva_BaseImage *image, int freeOld);

// ---- Image files ------------------------------------------------------------------------------
// BMP, JPEG, PNG, TGA, DDS and the raw "BGRA" format, from a file (through the installed file
// system, so archives work) or from memory. The caller releases the image. A failed load (-1)
// leaves the image cleared and logs its reason, which GetLastErrorMessage returns with one of
// these codes from GetLastErrorCode:
enum { Morva_ImageErrorOpen = 0x01050001 };   // the file cannot be opened, or no memory to read it from memory
enum { Morva_ImageErrorUnknown = 0x01050002 };   // no decoder recognises the data
enum { Morva_ImageErrorBroken = 0x01050003 };   // a decoder recognised the data and found it broken or
                                                // unsupported, or memory ran out while decoding
enum { Morva_ImageErrorWrite = 0x01050004 };   // an image file cannot be written (its folder, the disk, the path)
enum { Morva_ImageErrorSave = 0x01050005 };   // an image that cannot be saved so: no such file type or quality,
                                              // no pixels, or memory ran out while encoding
// The codes of the other failures that log their reason, by the part that failed:
enum { Morva_SystemErrorStart = 0x01010001 };   // InitializeLibrary failed (a 24-bit screen, or a stage)
enum { Morva_SystemErrorSecondInstance = 0x01010002 };   // a window of the class exists and a second start is not allowed
enum { Morva_SystemErrorWindow = 0x01010003 };   // the main window cannot be made (or the program's is missing)
enum { Morva_SystemErrorLoaderThreads = 0x01010004 };   // the asynchronous loading threads cannot be started
enum { Morva_ScreenErrorDirectDraw = 0x01020001 };   // the software path finds no DirectDraw object
enum { Morva_ScreenErrorStart = 0x01020002 };   // graphics cannot start: no back end, the software path neither
enum { Morva_ScreenErrorColorMode = 0x01020003 };   // a full-screen colour depth other than 16 and 32 bits
enum { Morva_ScreenErrorMode = 0x01020004 };   // the display cannot take the full-screen mode
enum { Morva_ScreenErrorSize = 0x01020005 };   // a screen wider or higher than the back end makes
enum { Morva_ScreenErrorTarget = 0x01020006 };   // a draw target that is only a part of a render target
enum { Morva_GraphicsErrorFormat = 0x01030001 };   // the device has no format for a kind of graph
enum { Morva_FileErrorOpen = 0x01040001 };   // a file opened for reading on its own thread cannot be opened
enum { Morva_FileErrorMemory = 0x01040002 };   // no memory for an open file's record or read cache
enum { Morva_FileErrorThread = 0x01040003 };   // the reading thread of a file cannot be started
enum { Morva_FileErrorTooMany = 0x01040004 };   // more files open at once than the file table holds
enum { Morva_FileErrorArchive = 0x01040005 };   // an archive's header, file table or member is broken (or the key wrong)
enum { Morva_GraphErrorOpen = 0x01060001 };   // the image file of a graph load cannot be opened
enum { Morva_GraphErrorMemory = 0x01060002 };   // no memory for a graph's pixels, pieces, draw data or restore source
enum { Morva_GraphErrorSize = 0x01060003 };   // larger than the back end makes graphs (a render target is one texture)
enum { Morva_GraphErrorDivide = 0x01060004 };   // the cells of a divided load do not fit in the image
enum { Morva_GraphErrorTexture = 0x01060005 };   // the device cannot make a graph's texture, a view of it or its format
enum { Morva_GraphErrorRead = 0x01060006 };   // pixels that cannot be read back: not a render target, a rectangle
                                              // outside the screen or graph, or no screen to read
enum { Morva_FontErrorType = 0x01070001 };   // a font type that does not exist
enum { Morva_FontErrorOpen = 0x01070002 };   // a font data file cannot be opened or read
enum { Morva_FontErrorData = 0x01070003 };   // the data is no font data or is damaged
enum { Morva_FontErrorMemory = 0x01070004 };   // no memory for a font's data, glyph cache or buffers
enum { Morva_FontErrorSystem = 0x01070005 };   // the system cannot make the font's face or one of its glyphs
enum { Morva_FontErrorCache = 0x01070006 };   // the glyph cache or its texture cannot be made
enum { Morva_FontErrorHandle = 0x01070007 };   // text drawn with a handle that is no font
MORVA_C_API int MORVA_CALL Morva_LoadBaseImageFile(const wchar_t *path, Morva_BaseImage *image);
MORVA_C_API int MORVA_CALL Morva_LoadBaseImageMemory(const void *data, size_t size, Morva_BaseImage *image);
// A GDI DIB section (HBITMAP) holding the picture of an image file; null on failure.
MORVA_C_API void * MORVA_CALL Morva_CreateDIBGraph(const wchar_t *fileName);
// Image files written: BMP (24 bits; 32 bits with alpha when a pixel is not opaque), PNG (8-bit RGB,
// or RGBA when a pixel is not opaque) and JPEG (quality 1..100, 0: 90; no alpha; from 90 on the colour
// keeps full resolution). Each loads back with the pixels saved: BMP and PNG exactly (except that a
// BMP whose every alpha is 0 loads opaque, as the loader takes such alpha bytes for unused), JPEG
// within its loss. Only level 0 of face 0 is saved; block-compressed images are decoded first.
enum { Morva_ImageFileBmp = 0 };
enum { Morva_ImageFilePng = 1 };
enum { Morva_ImageFileJpeg = 2 };
// Writes image to path (relative to the current directory, "\" or "/" between folders), replacing a
// file of that name; 0, or -1 with the reason logged (ImageErrorSave, ImageErrorWrite) and no file left.
// C++ defaults: quality 0.
MORVA_C_API int MORVA_CALL Morva_SaveBaseImageFile(const wchar_t *path, const Morva_BaseImage *image,
                                                   int fileType, int quality);

#ifdef __cplusplus
}
#endif

#endif
