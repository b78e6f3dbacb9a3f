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
// The code and the logged text of the last error entry (0x0101xxxx system and window, 0x0102xxxx
// display, 0x0103xxxx the graphics device, 0x0104xxxx files and archives, 0x0105xxxx image loading,
// 0x0106xxxx graphs, 0x0107xxxx fonts, 0x0108xxxx sounds; the named codes are listed under Image
// files and Sound); every
// failure that logs its reason is such an entry, and they stay until the next one.
int GetLastErrorCode();
const wchar_t *GetLastErrorMessage();
int LogClock();
int SetLogEnglish(int flag);   // 1: log lines and error messages in English (before the first line); 0: Japanese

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

// ---- Frame clock ---------------------------------------------------------------------------------
// Time from the performance counter, counted from the library's first start-up (a call before it
// starts the count itself). A frame is the time from one pump to the next: ProcessWindowMessages
// called by the program or by the library's waits (SoundPlayWait, an inactive window's wait); the
// pumps that input queries and other pumps run inside them do not count.
int ClockGetMs();                  // milliseconds since start-up (ClockGetUs past 24 days)
int64_t ClockGetUs();              // microseconds since start-up
int64_t ClockGetFrameUs();         // microseconds between the last two pumps, 0 before the second
float ClockGetFps();               // frames per second over the last whole second of frames (before one has passed, so far)
// Sleeps until the next frame of framesPerSecond is due on a fixed schedule (a late frame makes the
// next one shorter; a whole frame late starts the schedule again), sleeping through most of the wait
// and yielding the processor through its last millisecond or so; the first call, and a call with
// another rate, starts the schedule and returns at once. 0, or -1 for a rate outside 1..1000.
int ClockWaitFrame(int framesPerSecond);

// ---- Input ---------------------------------------------------------------------------------
// The key code (DirectInput numbering) of a held key, -1 for a pad or mouse button, 0 for none.
int CheckAnyInput();
int GetPadCount();
int GetPadInputState(int pad);    // pad from 1; add 0x1000 to merge the pad's keyboard keys
int GetMouseButtons();            // bit 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
// The cursor in draw-screen coordinates: the pixel of the screen (ScreenSetMode's size) under it,
// wherever the window shows the screen and at whatever scale (extend rates, a maximised window, a
// picture scaled into a full-screen display); left of or above the picture negative, right of or
// below it the screen size or more. 0, or -1 when the system has no cursor position.
int GetMousePosition(int *x, int *y);
int GetKeyStateAll(unsigned char *keys);   // 256 bytes by key code, bit 7 while held

// Key codes: indexes of the key state (GetKeyStateAll), results of CheckAnyInput and arguments of
// the key edges below, in the DirectInput numbering. Without a DirectInput keyboard the system's
// key state is translated, which knows the keys of a 109-key keyboard (not the numeric pad's Enter).
constexpr int KeyEscape = 0x01;
constexpr int Key1 = 0x02; constexpr int Key2 = 0x03; constexpr int Key3 = 0x04; constexpr int Key4 = 0x05;
constexpr int Key5 = 0x06; constexpr int Key6 = 0x07; constexpr int Key7 = 0x08; constexpr int Key8 = 0x09;
constexpr int Key9 = 0x0A; constexpr int Key0 = 0x0B;
constexpr int KeyA = 0x1E; constexpr int KeyB = 0x30; constexpr int KeyC = 0x2E; constexpr int KeyD = 0x20;
constexpr int KeyE = 0x12; constexpr int KeyF = 0x21; constexpr int KeyG = 0x22; constexpr int KeyH = 0x23;
constexpr int KeyI = 0x17; constexpr int KeyJ = 0x24; constexpr int KeyK = 0x25; constexpr int KeyL = 0x26;
constexpr int KeyM = 0x32; constexpr int KeyN = 0x31; constexpr int KeyO = 0x18; constexpr int KeyP = 0x19;
constexpr int KeyQ = 0x10; constexpr int KeyR = 0x13; constexpr int KeyS = 0x1F; constexpr int KeyT = 0x14;
constexpr int KeyU = 0x16; constexpr int KeyV = 0x2F; constexpr int KeyW = 0x11; constexpr int KeyX = 0x2D;
constexpr int KeyY = 0x15; constexpr int KeyZ = 0x2C;
constexpr int KeyF1 = 0x3B; constexpr int KeyF2 = 0x3C; constexpr int KeyF3 = 0x3D; constexpr int KeyF4 = 0x3E;
constexpr int KeyF5 = 0x3F; constexpr int KeyF6 = 0x40; constexpr int KeyF7 = 0x41; constexpr int KeyF8 = 0x42;
constexpr int KeyF9 = 0x43; constexpr int KeyF10 = 0x44; constexpr int KeyF11 = 0x57; constexpr int KeyF12 = 0x58;
constexpr int KeyF13 = 0x64; constexpr int KeyF14 = 0x65; constexpr int KeyF15 = 0x66;
constexpr int KeyUp = 0xC8; constexpr int KeyDown = 0xD0; constexpr int KeyLeft = 0xCB; constexpr int KeyRight = 0xCD;
constexpr int KeyInsert = 0xD2; constexpr int KeyDelete = 0xD3; constexpr int KeyHome = 0xC7; constexpr int KeyEnd = 0xCF;
constexpr int KeyPageUp = 0xC9; constexpr int KeyPageDown = 0xD1;
constexpr int KeyTab = 0x0F; constexpr int KeyBackspace = 0x0E; constexpr int KeyEnter = 0x1C; constexpr int KeySpace = 0x39;
constexpr int KeyLeftShift = 0x2A; constexpr int KeyRightShift = 0x36;
constexpr int KeyLeftControl = 0x1D; constexpr int KeyRightControl = 0x9D;
constexpr int KeyLeftAlt = 0x38; constexpr int KeyRightAlt = 0xB8;
constexpr int KeyLeftWindows = 0xDB; constexpr int KeyRightWindows = 0xDC; constexpr int KeyApplications = 0xDD;
constexpr int KeyCapsLock = 0x3A; constexpr int KeyNumLock = 0x45; constexpr int KeyScrollLock = 0x46;
constexpr int KeyPrintScreen = 0xB7; constexpr int KeyPause = 0xC5;
constexpr int KeyNumpad0 = 0x52; constexpr int KeyNumpad1 = 0x4F; constexpr int KeyNumpad2 = 0x50;
constexpr int KeyNumpad3 = 0x51; constexpr int KeyNumpad4 = 0x4B; constexpr int KeyNumpad5 = 0x4C;
constexpr int KeyNumpad6 = 0x4D; constexpr int KeyNumpad7 = 0x47; constexpr int KeyNumpad8 = 0x48;
constexpr int KeyNumpad9 = 0x49;
constexpr int KeyNumpadMultiply = 0x37; constexpr int KeyNumpadAdd = 0x4E; constexpr int KeyNumpadSubtract = 0x4A;
constexpr int KeyNumpadDecimal = 0x53; constexpr int KeyNumpadDivide = 0xB5; constexpr int KeyNumpadEnter = 0x9C;
// The characters of a US layout: - = [ ] ; ' ` \ , . / and the extra key of 102-key keyboards.
constexpr int KeyMinus = 0x0C; constexpr int KeyEquals = 0x0D; constexpr int KeyLeftBracket = 0x1A;
constexpr int KeyRightBracket = 0x1B; constexpr int KeySemicolon = 0x27; constexpr int KeyApostrophe = 0x28;
constexpr int KeyGrave = 0x29; constexpr int KeyBackslash = 0x2B; constexpr int KeyComma = 0x33;
constexpr int KeyPeriod = 0x34; constexpr int KeySlash = 0x35; constexpr int KeyOem102 = 0x56;
// Keys of Japanese keyboards.
constexpr int KeyKana = 0x70; constexpr int KeyKanji = 0x94; constexpr int KeyConvert = 0x79;
constexpr int KeyNoConvert = 0x7B; constexpr int KeyYen = 0x7D; constexpr int KeyCircumflex = 0x90;
constexpr int KeyAt = 0x91; constexpr int KeyColon = 0x92;

// Mouse buttons: the bits of GetMouseButtons (the DirectInput mouse also gives buttons 5 to 7 as
// bits 5 to 7).
constexpr int MouseButtonLeft = 0x01; constexpr int MouseButtonRight = 0x02; constexpr int MouseButtonMiddle = 0x04;
constexpr int MouseButtonX1 = 0x08; constexpr int MouseButtonX2 = 0x10;

// Pad bits: the result of GetPadInputState. Directions come from the left stick and the first
// point of view (the direction pad); button k of the device is bit 4 + k. An XInput pad's buttons
// are PadButtonA to PadButtonRightThumb. The keyboard keys of the first pad (with 0x1000): the
// cursor keys and the numeric pad's 2, 4, 6 and 8 for the directions, and Z, X, C, A, S, D, Q, W,
// Escape and Space for buttons 0 to 9.
constexpr int PadDown = 0x0001; constexpr int PadLeft = 0x0002; constexpr int PadRight = 0x0004;
constexpr int PadUp = 0x0008;
constexpr int PadButton0 = 1 << 4; constexpr int PadButton1 = 1 << 5; constexpr int PadButton2 = 1 << 6;
constexpr int PadButton3 = 1 << 7; constexpr int PadButton4 = 1 << 8; constexpr int PadButton5 = 1 << 9;
constexpr int PadButton6 = 1 << 10; constexpr int PadButton7 = 1 << 11; constexpr int PadButton8 = 1 << 12;
constexpr int PadButton9 = 1 << 13; constexpr int PadButton10 = 1 << 14; constexpr int PadButton11 = 1 << 15;
constexpr int PadButton12 = 1 << 16; constexpr int PadButton13 = 1 << 17; constexpr int PadButton14 = 1 << 18;
constexpr int PadButton15 = 1 << 19; constexpr int PadButton16 = 1 << 20; constexpr int PadButton17 = 1 << 21;
constexpr int PadButton18 = 1 << 22; constexpr int PadButton19 = 1 << 23; constexpr int PadButton20 = 1 << 24;
constexpr int PadButton21 = 1 << 25; constexpr int PadButton22 = 1 << 26; constexpr int PadButton23 = 1 << 27;
constexpr int PadButtonA = PadButton0; constexpr int PadButtonB = PadButton1; constexpr int PadButtonX = PadButton2;
constexpr int PadButtonY = PadButton3; constexpr int PadButtonLeftShoulder = PadButton4;
constexpr int PadButtonRightShoulder = PadButton5; constexpr int PadButtonBack = PadButton6;
constexpr int PadButtonStart = PadButton7; constexpr int PadButtonLeftThumb = PadButton8;
constexpr int PadButtonRightThumb = PadButton9;

// Edges: each frame's pump (see Frame clock) compares the keys, mouse buttons and pad bits held
// now with those held at the pump before; the results hold until the next one. A key or mouse
// button pressed and let go between two pumps counts as pressed (and held) at the first and
// released at the next.
int CheckKeyPressed(int key);     // 1 when the key went down between the last two pumps, 0 if not, -1 for a code outside 0..255
int CheckKeyReleased(int key);    // 1 when the key came up between the last two pumps, 0 if not, -1 for a bad code
int CheckKeyHeld(int key);        // 1 when the key was down at the last pump, 0 if not, -1 for a bad code
int GetMouseButtonsPressed();     // the GetMouseButtons bits that came on between the last two pumps
int GetMouseButtonsReleased();    // the GetMouseButtons bits that went off between the last two pumps
int GetPadInputPressed(int pad);  // the GetPadInputState bits (pad as there) that came on between the last two pumps
int GetPadInputReleased(int pad); // the GetPadInputState bits that went off between the last two pumps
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

// ---- Files and archives -----------------------------------------------------------------------
// An archive named like a folder plus ".MVA" (data\img.mva for data\img\...) stands in for that
// folder; mvarc (tools/) packs folders into archives.
int SetArchiveKeyString(const char *key);           // the key archives opened from now on use (63 bytes at most; null or "" the default)
int SetArchiveDisabled(int flag);                   // 1: plain files only (read by InitializeLibrary)
int SetPlainFileFirst(int flag);                    // 1: a plain file wins over an archive holding the same path
int SetArchiveExtension(const wchar_t *extension);  // instead of "MVA" (no dot); null or empty: the default
int SetArchivePathCaseKept(int flag);               // 1: archive names keep the path's letter case, default "mva"

// ---- Graphs ----------------------------------------------------------------------------------
// A graph is a drawable image. Loads use the settings below as they are at the call; with
// asynchronous loading on, file loads return the handle at once and finish on the loader threads
// (until then drawing it fails and IsHandleAsyncLoading gives 1).
struct BaseImage;
int GraphLoadFile(const wchar_t *path);                 // a graph handle, or -1
int GraphLoadMemory(const void *data, size_t size);     // a graph of an image file held in memory, or -1
int GraphFromBaseImage(const BaseImage *image);         // a graph of the image, or -1
// Loads a sprite sheet into total graphs of cellWidth x cellHeight, row by row into handles;
// 0, or -1 with every handle -1.
int GraphLoadFileDivided(const wchar_t *path, int total, int across, int down, int cellWidth, int cellHeight,
                         int *handles);
int GraphReloadFile(const wchar_t *path, int graph);    // 0; -1 unless the image has the graph's size
// A graph showing a rectangle of another one (their pixels are shared); the new handle or -1.
int GraphDeriveRegion(int x, int y, int width, int height, int source);
int GraphDeriveRegionF(float x, float y, float width, float height, int source);
int GraphCreateEmpty(int width, int height, int alpha);          // a graph of undefined pixels, or -1
int GraphCreateRenderTarget(int width, int height, int alpha);   // a graph to draw into (ScreenSetTarget), or -1
// Copies image (and an optional alpha image, its red channel) into a graph, the image point
// (sourceX, sourceY) landing on the graph's (0, 0); 0 or -1.
int TransferImageToGraph(const BaseImage *image, const BaseImage *alphaImage, int sourceX, int sourceY, int graph,
                         int useTransColor);
int GraphQuerySize(int graph, int *width, int *height);          // 0 or -1; -2 and -4 give the screen size
int GraphQueryTextureSize(int graph, int *width, int *height);   // the allocated texture size; 0 or -1
int GraphDelete(int graph);                                      // 0 or -1
int GraphDeleteAll();                                            // 0 or -1
int GraphSetLostFlag(int graph, int *flag);                      // *flag becomes 1 when the graph is deleted
// Load settings.
int SetTransColor(int red, int green, int blue);   // the colour that becomes transparent (default black)
int SetUseTransColor(int flag);                    // 0: no transparent colour
int SetBleedTransColorEdges(int flag);             // 1: transparent pixels take their opaque neighbours' colour
int SetUseAsyncLoad(int flag);                     // 1: file loads run on the loader threads
int SetKeepRestoreSource(int flag);                // 0: graphs keep no source and are not restored
int SetMaxTextureSize(int size);                   // pieces at most this long (0: the device's limit)
int SetGraphColorBitDepth(int bits);               // 16 or 32 (0: 32 with alpha, else the screen's)

// ---- Drawing ---------------------------------------------------------------------------------
// Drawing calls return 0, -1 for a bad or loading graph or without graphics; with a blend graph
// smaller than the drawn graph they fail too.
int GraphDrawAt(int x, int y, int graph, int transparent);
int GraphDrawAtF(float x, float y, int graph);     // always with transparency
int GraphDrawStretch(int x1, int y1, int x2, int y2, int graph, int transparent);
int GraphDrawRectAtF(float x, float y, int sourceX, int sourceY, int width, int height, int graph);
int PrimitiveBox(int x1, int y1, int x2, int y2, unsigned int color, int fill);   // color 0x00RRGGBB
int PrimitiveCircle(int x, int y, int radius, unsigned int color, int fill);
int DrawState_SetBlend(int mode, int param);       // param clamped to 0..255; -1 for an unknown mode
// Blend modes: src is the drawn colour (the graph's pixel x the bright colour), a its alpha x param
// / 255, dst the target's colour. A change of mode draws what the batch holds (one more device
// draw; a change of param alone does not): draw what shares a mode together.
constexpr int BlendModeNone = 0;                   // src replaces dst (param unused, see DrawState_SetUseAlphaInNoBlend)
constexpr int BlendModeAlpha = 1;                  // src x a + dst x (1 - a)
constexpr int BlendModeAdd = 2;                    // dst + src x a
constexpr int BlendModeSubtract = 3;               // dst - src x a
constexpr int BlendModeMultiply = 4;               // dst x src (param unused)
constexpr int BlendModeReserved5 = 5;              // as BlendModeAdd
constexpr int BlendModeReserved6 = 6;              // as BlendModeNone
constexpr int BlendModeReserved7 = 7;              // as BlendModeNone
constexpr int BlendModeKeepTarget = 8;             // dst stays as it is
constexpr int BlendModeInvertTarget = 9;           // src x (1 - dst)
constexpr int BlendModeInvertSource = 10;          // (1 - src) x a + dst x (1 - a)
constexpr int BlendModeMultiplyAlpha = 11;         // dst x (src x a + 1 - a): a multiply that fades with a
constexpr int BlendModeDoubleAlpha = 12;           // 2 src (at most 1) x a + dst x (1 - a)
constexpr int BlendModeDoubleAdd = 13;             // dst + 2 src (at most 1) x a
constexpr int BlendModeCopyTargets = 14;           // src replaces dst, its alpha a (BlendModeNone with several targets)
constexpr int BlendModePremultipliedOver = 15;     // src + dst x (1 - a): src of premultiplied colour
constexpr int BlendModeReverseSubtract = 16;       // dst - src x a (what BlendModeSubtract draws)
constexpr int BlendModePremultipliedAlpha = 17;    // src x param / 255 + dst x (1 - a): src premultiplied
constexpr int BlendModePremultipliedAdd = 18;      // dst + src x param / 255, src premultiplied
constexpr int BlendModePremultipliedSubtract = 19; // dst - src x param / 255, src premultiplied
constexpr int BlendModePremultipliedInvert = 20;   // a - src x param / 255 + dst x (1 - a), src premultiplied
constexpr int BlendModePremultiplyAlpha = 21;      // src x a + dst x (1 - a) into a premultiplied target (alpha a + dst's x (1 - a))
constexpr int BlendModePremultiplyAdd = 22;        // dst + src x a into a premultiplied target
constexpr int BlendModeClear = 23;                 // dst becomes 0, alpha too
constexpr int BlendModeReserved24 = 24;            // as BlendModePremultipliedOver
constexpr int BlendModeAddKeepAlpha = 25;          // dst + src, dst's alpha kept
constexpr int BlendModeMultiplyKeepAlpha = 26;     // src x dst + dst x (1 - a), dst's alpha kept
constexpr int BlendModeInverseMultiply = 27;       // dst x (1 - src), dst's alpha x (1 - a)
int DrawState_GetBlend(int *mode, int *param);
int DrawState_SetBright(int red, int green, int blue);   // multiplied into every colour drawn
int DrawState_SetAlphaTest(int mode, int param);   // mode -1: the library's own test
int DrawState_SetFilter(int mode);                 // 0 nearest, 1 bilinear, 2 anisotropic; -1 otherwise
int DrawState_SetMaxAnisotropy(int count);         // 1..16
// Pixels of the blend graph control the blending of every graph drawn (handle 0 or less: none);
// kind 0 plain with param 0..255, kind 1 a wipe with border param and range; -1 for a bad graph.
int DrawState_SetBlendGraph(int graph, int kind, int param, int borderRange);
int DrawState_SetBlendGraphPosition(int x, int y, int absolute);
int DrawState_SetClipRect(int left, int top, int right, int bottom);   // the draw area, cut to the target
int DrawState_ResetClipRect();
int DrawState_SetNotDraw(int flag);                // 1: drawing calls do nothing and return 0
int DrawState_SetUseAlphaInNoBlend(int flag);      // 1: blend mode 0 keeps the blend parameter as alpha
int GetDrawCallCount();                            // device draws of the frame so far
int GetLastFrameDrawCallCount();                   // device draws of the last presented frame
// Transformed graph draws (float positions in draw-screen pixels; 0, -1 as the draws above).
constexpr int GraphFlipHorizontal = 1;   // flip argument bits
constexpr int GraphFlipVertical = 2;
// The graph scaled by (scaleX, scaleY) and rotated by angle radians (clockwise on screen) about its pixel
// (pivotX, pivotY), which lands at (x, y); flip: GraphFlip* bits. 0, -1 for a bad graph
int GraphDrawTransformedF(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY,
                          float angle, int graph, int flip);
// The same about the graph's centre with one scale
int GraphDrawRotatedF(float x, float y, float scale, float angle, int graph, int flip);
// The graph into four corners: its top-left, top-right, bottom-right and bottom-left
int GraphDrawQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph);
// A source rectangle of the graph (its pixels, floats) stretched into the rectangle (x1, y1)-(x2, y2)
int GraphDrawRectStretchF(float x1, float y1, float x2, float y2, float sourceX, float sourceY,
                          float sourceWidth, float sourceHeight, int graph);
// The graph repeated over the rectangle (x1, y1)-(x2, y2), its first copy's top-left at (x1 - offsetX, y1 - offsetY)
int GraphDrawTiledF(float x1, float y1, float x2, float y2, float offsetX, float offsetY, int graph);

// ---- Primitives ------------------------------------------------------------------------------
// Colours 0xAARRGGBB: a top byte of 0 is opaque (0x00RRGGBB keeps its meaning), 0x01..0xFF the
// alpha. The alpha is multiplied by the blend parameter and the colour by the bright colour; in
// blend mode 0 a colour's alpha blends as a graph's alpha channel does. Positions are floats in
// draw-screen pixels: points and lines name pixels (their centres are at +0.5; a line leaves out its
// last pixel), the other forms name pixel edges (a filled box covers x1..x2 - 1). Outlines lie
// inside boxes and ellipses and are centred on the edges of triangles and polygons. The calls go
// through the draw area, blend mode, draw target and batch as graph draws do (no blend graph); 0,
// -1 for bad arguments or without graphics (the software path draws nothing and returns 0).
int DrawPointF(float x, float y, unsigned int color);                        // one pixel
int DrawLineF(float x1, float y1, float x2, float y2, unsigned int color, float width);
int DrawBoxF(float x1, float y1, float x2, float y2, unsigned int color, int filled, float lineWidth);
int DrawTriangleF(float x1, float y1, float x2, float y2, float x3, float y3, unsigned int color,
                  int filled, float lineWidth);
int DrawEllipseF(float centerX, float centerY, float radiusX, float radiusY, unsigned int color,
                 int filled, float lineWidth);
int DrawRoundBoxF(float x1, float y1, float x2, float y2, float radius, unsigned int color, int filled,
                  float lineWidth);
// points: count (x, y) pairs; a filled polygon may be concave (not self-crossing)
int DrawPolygonF(const float *points, int count, unsigned int color, int filled, float lineWidth);
struct GeometryVertex { float X, Y; unsigned int Color; float U, V; };   // U, V in 0..1 of the graph
// Triangles from vertices (indices: indexCount of them, or null: every three vertices); graph -1: untextured
int DrawGeometry(const GeometryVertex *vertices, int vertexCount, const int *indices, int indexCount,
                 int graph);
unsigned int GetColorAlpha(int red, int green, int blue, int alpha);      // 0xAARRGGBB (alpha 0 gives 0x01: faint, not opaque)

// ---- Screen ----------------------------------------------------------------------------------
constexpr int ScreenFrontHandle = -4;   // drawing shows within 32 ms without a present
constexpr int ScreenBackHandle = -2;    // drawing shows at ScreenPresent
// Before InitializeLibrary only stored (0); later 0 when in effect, -2 when it fell back to
// 640 x 480, -1 otherwise. Colour bits 0 (16), 8, 16 or 32.
int ScreenSetMode(int width, int height, int colorBits, int refreshRate);
int ScreenGetMode(int *width, int *height, int *colorBits);
int ScreenSetTarget(int target);        // -4, -2 or a render-target graph; 0 or -1
int ScreenGetTarget();
int ScreenPresent();                    // shows the back screen; 0 or -1
int ScreenClear();                      // fills the draw target with the background colour; 0 or -1
int ScreenSetWaitVSync(int flag);       // 0: presents do not wait for the vertical blank
int ScreenGetWaitVSync();
int ScreenSetBackgroundColor(int red, int green, int blue);   // for ScreenClear and around a scaled picture
// Around a recreation of the device (mode changes, a lost device): before runs first, after last.
int ScreenSetRecreateCallbacks(void (*before)(void *data), void (*after)(void *data), void *data);
// Replaces the library's own rebuilding of every graph's pixels after a recreation (null: restore it).
int ScreenSetRestoreCallback(void (*restore)(void *data), void *data);
// Before InitializeLibrary: draw in software only / never try Direct3D 11.
int ScreenSetSoftwareOnly(int flag);
int ScreenSetDirect3D11Disabled(int flag);
int GetGraphicsBackend();               // 2 Direct3D 11, 0 software, -1 without graphics
// Reading back and screenshots. "The screen" is the one picture the front and back screens both
// draw into, whichever draw target is set: what the next present shows (without the on-screen
// log). It reads opaque, as does a render target made without alpha; other render targets keep
// their alpha. Images are ARGB8 (the caller releases them); files as SaveBaseImageFile writes them.
int ScreenReadPixels(int x, int y, int width, int height, BaseImage *image);   // the rectangle; 0 or -1
int GraphReadPixels(int graph, BaseImage *image);   // a graph on a render target (-2, -4: the screen); 0 or -1
int ScreenSaveFile(const wchar_t *path, int fileType, int quality = 0);   // the whole screen; 0 or -1
int ScreenSaveRectFile(int x, int y, int width, int height, const wchar_t *path, int fileType, int quality = 0); // 0 or -1
int GraphSaveFile(int graph, const wchar_t *path, int fileType, int quality = 0);   // as GraphReadPixels reads it; 0 or -1


// ---- Fonts ----------------------------------------------------------------------------------------
// Font handles draw text from a glyph cache. Types: 0x00 two-level, 0x02 antialiased, 0x12 and
// 0x22 antialiased by 4 x 4 and 8 x 8 supersampling; add 0x01 for an edge (edgeSize pixels wide).
constexpr int FontTypeTwoLevel = 0x00;             // glyph pixels on or off
constexpr int FontTypeTwoLevelEdge = 0x01;
constexpr int FontTypeAntialiased = 0x02;          // grey levels from the system's rasteriser
constexpr int FontTypeAntialiasedEdge = 0x03;
constexpr int FontTypeAntialiased4x4 = 0x12;       // grey levels from 4 x 4 supersampling
constexpr int FontTypeAntialiased4x4Edge = 0x13;
constexpr int FontTypeAntialiased8x8 = 0x22;       // grey levels from 8 x 8 supersampling
constexpr int FontTypeAntialiased8x8Edge = 0x23;
// charSet 0..7 (-1: the library's default); the handle -2 stands for the default font.
// A font handle made from a face, or -1 when no face could be made (-1 arguments take the defaults:
// size 16, thickness 6, type 0, the default character set, edge size 1 for edge types). Given a
// live font handle, the new font is made in it (the same handle is returned and the old font is
// released); when that fails, -1 results and the handle keeps its old font.
int CreateFontToHandle(const wchar_t *faceName, int size, int thickness, int fontType = -1, int charSet = -1,
                       int edgeSize = -1, int italic = 0, int handle = -1);
// A font handle from a font data file ("FNTF", made by tools/mvfont) held in memory, or -1 for a
// damaged file; with async set the handle is returned at once and filled by a loader thread (the
// image must stay valid until IsHandleAsyncLoading gives 0).
int LoadFontDataFromMemory(const void *image, int imageSize, int edgeSize = 0, int async = 0);
// A font handle from a font data file (a plain file or inside an archive), or -1.
int LoadFontDataFile(const wchar_t *path, int edgeSize = 0);
int DeleteFontHandle(int font);   // 0, or -1 for an invalid handle
// Draws text (length -1: up to the terminator; a line feed starts a new line) with its top-left
// at (x, y) in colour 0xRRGGBB and, for edge fonts, the edge colour; 0, or -1 for an invalid handle.
int DrawTextWithFont(int x, int y, const wchar_t *text, int length, unsigned int color, int font,
                     unsigned int edgeColor = 0);
int GetTextWidthWithFont(const wchar_t *text, int length, int font);   // pixels of the widest line, -1 invalid handle
// The same for UTF-8 text (length in bytes): the pixels of the same text in UTF-16. A byte sequence
// that is not UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, a code
// above U+10FFFF) stands for U+FFFD, once for each longest part of it that could have begun a
// character; nothing past length or the terminator is read.
int DrawTextUtf8WithFont(int x, int y, const char *text, int length, unsigned int color, int font,
                         unsigned int edgeColor = 0);   // 0, or -1 for an invalid handle
int GetTextWidthUtf8WithFont(const char *text, int length, int font);   // pixels of the widest line, -1 invalid handle
// Text wrapped to wrapWidth pixels (0 or less: lines break at line feeds only): a line that would
// grow wider breaks after its last run of spaces (ASCII and ideographic; the spaces at the break are
// dropped), or between two characters where one is of a script written without spaces (Japanese,
// Chinese: ideographs, kana, their punctuation, full-width forms; never before a closing bracket,
// a full stop, a small kana or a prolonged sound mark, nor after an opening bracket), else between
// any two characters; a line feed always breaks, and a line holds at least one character. Line k
// is drawn LineHeight x k below y, each from x, as DrawTextWithFont draws it.
int DrawTextWrappedWithFont(int x, int y, int wrapWidth, const wchar_t *text, int length, unsigned int color, int font,
                            unsigned int edgeColor = 0);   // 0, or -1 for an invalid handle
int DrawTextWrappedUtf8WithFont(int x, int y, int wrapWidth, const char *text, int length, unsigned int color,
                                int font, unsigned int edgeColor = 0);   // 0, or -1 for an invalid handle
// The lines the wrapped text takes (0 for empty text), or -1 for an invalid handle; *width gets
// the widest line (without the spaces dropped at breaks) and *height the lines x GetFontLineHeight
// (either may be null).
int GetTextWrappedSizeWithFont(const wchar_t *text, int length, int wrapWidth, int font, int *width, int *height);
int GetTextWrappedSizeUtf8WithFont(const char *text, int length, int wrapWidth, int font, int *width, int *height);
int GetFontSizeValue(int font);            // the character height asked for, -1 invalid handle
int GetFontLineHeight(int font);           // pixels from one line to the next, -1 invalid handle
// The face's ascent and descent (pixels above and below the baseline, as GDI measures the face;
// a font data file keeps its face's): 0 for font data that gives none, -1 invalid handle.
int GetFontAscent(int font);
int GetFontDescent(int font);
int GetFontCharCodeFormat(int font);       // the code format of the font's character set, -1 invalid handle
int GetFontFaceName(int font, wchar_t *buffer, int bufferChars);   // units copied, -1 invalid handle
// The default font's settings (before InitializeLibrary, or replacing the default font at once); 0.
int SetDefaultFontSettings(const wchar_t *faceName, int size, int thickness, int fontType = -1, int charSet = -1,
                           int edgeSize = -1, int italic = 0);
// Makes a graph the glyph of the first character of charText; 0, or -1 when 256 are registered.
int RegisterFontImageChar(int font, const wchar_t *charText, int graph, int drawX, int drawY, int advance);
// 1: log lines are also drawn over the screen at each flip with the default font's face; 0.
int SetScreenLogDraw(int flag);

// ---- Sound ---------------------------------------------------------------------------------------
// Sounds are WAV files (PCM of 8, 16, 24 or 32 bits, 32-bit float, and compressed forms such as
// IMA and Microsoft ADPCM that the system's audio compression manager converts) or Ogg Vorbis
// files, mono or stereo at any rate, from plain files, archives or memory. A sound is decoded whole;
// music is decoded a piece at a time while it plays. Everything is mixed in software and written
// ahead of the DirectSound device. While the window is inactive nothing moves (SetAlwaysRunFlag
// keeps it playing). A failed load (-1) logs its reason, which GetLastErrorMessage returns with
// one of these codes from GetLastErrorCode:
constexpr int SoundErrorOpen = 0x01080001;      // the file cannot be opened
constexpr int SoundErrorUnknown = 0x01080002;   // neither a WAV nor an Ogg Vorbis file
constexpr int SoundErrorBroken = 0x01080003;    // a WAV or Vorbis file that is broken, unsupported or too
                                                // long to decode whole, or memory ran out
// With SetUseAsyncLoad(1) file loads return the handle at once and decode on the loader threads.
int SoundLoadFile(const wchar_t *path);                 // a sound handle, or -1
int SoundLoadMemory(const void *data, size_t size);     // a sound of a sound file held in memory, or -1
int SoundDelete(int sound);                             // 0 or -1
// Play modes: in the background, waiting (pumping messages) until the sound ends, looping.
constexpr int SoundPlayBack = 0;
constexpr int SoundPlayWait = 1;
constexpr int SoundPlayLoop = 2;
// A sound played while it plays plays again over itself (8 voices of one sound at most: a ninth
// play takes its oldest voice); 0, or -1 for a bad or loading handle or without a sound device.
int SoundPlay(int sound, int mode);
int SoundSetLoopStart(int sound, int sample);           // where looping plays go back to; 0 or -1
int SoundStop(int sound);                               // every voice of it; 0 or -1
int SoundPause(int sound);                              // holds every voice of it; 0 or -1
int SoundResume(int sound);                             // lets held voices go on; 0 or -1
int SoundIsPlaying(int sound);                          // 1 while a voice of it plays, 0, or -1
// Positions are those of the newest voice; while none plays, the set position is where the next
// play starts.
int SoundGetPosition(int sound);                        // in samples, or -1
int SoundSetPosition(int sound, int sample);            // 0 or -1
int SoundGetPositionMs(int sound);                      // in milliseconds, or -1
int SoundSetPositionMs(int sound, int milliseconds);    // 0 or -1
int SoundGetLength(int sound);                          // in samples, or -1
int SoundGetLengthMs(int sound);                        // in milliseconds, or -1
int SoundSetVolume(int sound, int volume);              // 0..255 (linear, 255 as recorded); 0 or -1
int SoundSetPan(int sound, int pan);                    // -255 left only .. 0 both .. 255 right only; 0 or -1
int SoundSetFrequency(int sound, int hz);               // playback rate (pitch), 0: its own; 0 or -1
int SetSoundMasterVolume(int volume);                   // 0..255 over every sound, music and beep; 0 or -1
// Music is streamed: from a file (or archive) kept open while the handle lives, or from memory the
// caller keeps until MusicDelete. A loop goes back to the loop start without a gap.
int MusicLoadFile(const wchar_t *path);                 // a music handle, or -1
int MusicLoadMemory(const void *data, size_t size);     // a music handle, or -1
int MusicDelete(int music);                             // 0 or -1
int MusicPlay(int music, int loop);                     // from the start; 0 or -1
int MusicSetLoopStart(int music, int sample);           // 0 or -1
int MusicStop(int music);                               // 0 or -1
int MusicIsPlaying(int music);                          // 1 while it plays, 0, or -1
int MusicSetVolume(int music, int volume);              // 0..255; 0 or -1
int MusicFadeIn(int music, int milliseconds, int loop); // plays from the start rising from silence; 0 or -1
int MusicFadeOut(int music, int milliseconds);          // falls to silence and stops; 0 or -1
// Beeps: a sine tone on one of the three beep channels (0..2).
int BeepPlay(int channel, int frequency, int milliseconds);   // 0 or -1
int BeepStop(int channel);                              // 0 or -1
int BeepIsPlaying(int channel);                         // 1 while its tone sounds, 0, or -1

// ---- Character code sets ---------------------------------------------------------------------
// Every string operation names the set of its text; strings end with a zero unit of the set's
// unit size (1, 2 or 4 bytes). A character code is the value a character has in its own set.
namespace CharCodeFormat {
enum : int {
    ShiftJis = 932, Gbk = 936, Uhc = 949, Big5 = 950, Utf16Le = 1200, Utf16Be = 1201, Windows1252 = 1252,
    Latin9 = 32764, Ascii = 32765, Utf32Le = 32766, Utf32Be = 32767, Utf8 = 65001
};
}
#ifdef CompareString
#undef CompareString   // windows.h renames it to CompareStringW
#endif
int GetCharCodeUnitSize(int format);                        // 1, 2, 4 or -1
int GetCharBytes(const void *bytes, int format);            // by the first unit: 1..6, or -1
// The character at bytes: its code (0 at the terminator), its byte length, and the code units
// taken added to *unitCounter (either pointer may be null).
uint32_t ReadCharCode(const void *bytes, int format, int *byteLength, int *unitCounter);
int WriteCharCode(uint32_t code, int format, void *dest);   // bytes written (or needed with null)
int WriteCharCodeBounded(uint32_t code, int format, void *dest, int spaceBytes); // 0 when it does not fit
uint32_t ConvertCharCode(uint32_t code, int fromFormat, int toFormat);           // 0: no mapping
// Converts a string (sourceUnits units or up to its terminator when -1); returns the bytes of the
// terminated result (or the bytes needed when dest is null), -1 for an unrecognised set.
int ConvertString(int sourceFormat, void *dest, int destBytes, int destFormat, const void *source,
                  int sourceUnits);
int StringToCodes(const void *string, int format, uint32_t *codes); // 4 x (characters + 1)
// String helpers by unit size; -1 for an unrecognised set. Bounded forms never split a character.
int StringLength(const void *string, int format);
int CopyString(void *dest, const void *source, int format);
int CopyStringBounded(void *dest, int destBytes, const void *source, int format);
int CopyChars(void *dest, const void *source, int units, int format);
int CopyCharsBounded(void *dest, int destBytes, const void *source, int units, int format);
int AppendString(void *dest, const void *source, int format);
int AppendStringBounded(void *dest, int destBytes, const void *source, int format);
int CompareString(const void *a, const void *b, int format);             // -1, 0 or 1
int CompareWithNarrow(const void *string, int format, const char *narrow); // unit against byte
int FindSubString(const void *string, const void *sub, int format);      // unit index or -1
int FindCharCode(const void *string, int format, uint32_t code);         // unit index or -1
int UpperCaseAscii(void *string, int format);

// ---- Formatted output ------------------------------------------------------------------------
// printf-style formatting into any set; the result is the units written without the terminator,
// 0 when not even a terminator fits, -1 on failure. Wide formats take %s/%c in the wide set and
// %S/%C in the narrow set; narrow formats the other way round. %s, %S, %p and the I size take
// pointer-sized arguments; %p prints at least eight uppercase hexadecimal digits.
int FormatStringV(int wideFormat, int outputSet, int narrowSet, int wideSet, void *buffer, int sizeInUnits,
                  const void *format, va_list args);
int FormatStringUnboundedV(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer,
                           const void *format, va_list args);
int FormatStringUnbounded(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer,
                          const void *format, ...);
int FormatStringBounded(int outputSet, int wideFormat, int narrowSet, int wideSet, void *buffer, int sizeInUnits,
                        const void *format, ...);
// The process's wide set, wide format: FormatWideV into 2048 units, FormatWide unbounded.
int FormatWideV(wchar_t *buffer, const wchar_t *format, va_list args);
int FormatWide(wchar_t *buffer, const wchar_t *format, ...);
int FormatWideBounded(wchar_t *buffer, int sizeInUnits, const wchar_t *format, ...);
void *IntToString(int format, int value, void *buffer);
wchar_t *IntToWideString(int value, wchar_t *buffer);

// ---- Base images ------------------------------------------------------------------------------
// How a pixel is laid out. Mask formats describe each channel by a mask within a little-endian
// pixel value; per-channel formats (ChannelCount > 0) store red, green, blue and alpha in memory
// order as 8- or 16-bit integers or as 16- or 32-bit floats; Kind 1 to 5 are 4x4 block formats.
struct ColorFormat {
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
struct BaseImage {
    ColorFormat Format;
    int32_t Width;
    int32_t Height;
    uint32_t Pitch;
    void *Pixels;              // owned by the image; null when only format and size are known
    int32_t MipLevels;         // 0 or 1: one level
    int32_t CubeFaces;         // 6 for a cube map, else 0
};

int SetupColorFormat(ColorFormat *format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                     uint32_t blueMask, uint32_t alphaMask, int channelCount = 0, int channelBits = 0,
                     int isFloat = 0);
int UpdateSpareMask(ColorFormat *format);
void SetupXRGB8Format(ColorFormat *format);
void SetupARGB8Format(ColorFormat *format);
void SetupRGB8Format(ColorFormat *format);
void SetupPalette8Format(ColorFormat *format);
void SetupGreyPalette8Format(ColorFormat *format);
uint32_t PackColor(const ColorFormat *format, int red, int green, int blue, int alpha);
int UnpackColor(const ColorFormat *format, uint32_t pixel, int *red, int *green, int *blue, int *alpha);

int CreateARGB8BaseImage(int width, int height, BaseImage *image);
int CreateXRGB8BaseImage(int width, int height, BaseImage *image);
int ReleaseBaseImage(BaseImage *image);
int64_t GetBaseImageDataSize(const BaseImage *image);
// Pixel access and copies work on plain pixels: a block-compressed image (Kind 1 to 5) given to
// GetBaseImagePixel, SetBaseImagePixel or BltBaseImage (either side) is first decoded in place
// into ARGB8 (DecodeBlockBaseImage with its old pixels freed), so its Format, Pitch and Pixels
// change and stay so; -1 when that decoding fails (memory).
int GetBaseImagePixel(BaseImage *image, int x, int y, int *red, int *green, int *blue, int *alpha);
int SetBaseImagePixel(BaseImage *image, int x, int y, int red, int green, int blue, int alpha);
// Fills plain pixels with a colour; the alpha bits are written 0 (ARGB8 pixels become fully
// transparent: use SetBaseImagePixel or ConvertPixels for opaque ones), spare bits 1, and a
// 1-byte pixel receives red itself. FillBaseImageRectWhite writes white the same way.
int FillBaseImage(BaseImage *image, int red, int green, int blue);
int FillBaseImageRectWhite(BaseImage *image, int x, int y, int width, int height);
int ClearBaseImageRect(BaseImage *image, int x, int y, int width, int height);   // bytes set to 0
int BltBaseImage(int width, int height, int destX, int destY, BaseImage *source, BaseImage *dest);
int BltBaseImage(BaseImage *source, BaseImage *dest);
int FlipBaseImageHorizontal(BaseImage *image);
uint32_t GetBaseImageFirstPixel(const BaseImage *image);
// Decodes a block-compressed image into ARGB8 pixels (Pitch = Width x 4); a plain image is left
// alone. The image owns the new pixels. With freeOld 1 the block pixels are freed; with 0 they
// are not, and whoever kept their pointer (such as a copy of the record made before) frees them
// with FreeMemory. On failure (-1) the image is unchanged.
int DecodeBlockBaseImage(BaseImage *image, int freeOld);

// ---- Image files ------------------------------------------------------------------------------
// BMP, JPEG, PNG, TGA, DDS and the raw "BGRA" format, from a file (through the installed file
// system, so archives work) or from memory. The caller releases the image. A failed load (-1)
// leaves the image cleared and logs its reason, which GetLastErrorMessage returns with one of
// these codes from GetLastErrorCode:
constexpr int ImageErrorOpen = 0x01050001;      // the file cannot be opened, or no memory to read it from memory
constexpr int ImageErrorUnknown = 0x01050002;   // no decoder recognises the data
constexpr int ImageErrorBroken = 0x01050003;    // a decoder recognised the data and found it broken or
                                                // unsupported, or memory ran out while decoding
constexpr int ImageErrorWrite = 0x01050004;     // an image file cannot be written (its folder, the disk, the path)
constexpr int ImageErrorSave = 0x01050005;      // an image that cannot be saved so: no such file type or quality,
                                                // no pixels, or memory ran out while encoding
// The codes of the other failures that log their reason, by the part that failed:
constexpr int SystemErrorStart = 0x01010001;          // InitializeLibrary failed (a 24-bit screen, or a stage)
constexpr int SystemErrorSecondInstance = 0x01010002; // a window of the class exists and a second start is not allowed
constexpr int SystemErrorWindow = 0x01010003;         // the main window cannot be made (or the program's is missing)
constexpr int SystemErrorLoaderThreads = 0x01010004;  // the asynchronous loading threads cannot be started
constexpr int ScreenErrorDirectDraw = 0x01020001;   // the software path finds no DirectDraw object
constexpr int ScreenErrorStart = 0x01020002;    // graphics cannot start: no back end, the software path neither
constexpr int ScreenErrorColorMode = 0x01020003;    // a full-screen colour depth other than 16 and 32 bits
constexpr int ScreenErrorMode = 0x01020004;     // the display cannot take the full-screen mode
constexpr int ScreenErrorSize = 0x01020005;     // a screen wider or higher than the back end makes
constexpr int ScreenErrorTarget = 0x01020006;   // a draw target that is only a part of a render target
constexpr int GraphicsErrorFormat = 0x01030001; // the device has no format for a kind of graph
constexpr int FileErrorOpen = 0x01040001;       // a file opened for reading on its own thread cannot be opened
constexpr int FileErrorMemory = 0x01040002;     // no memory for an open file's record or read cache
constexpr int FileErrorThread = 0x01040003;     // the reading thread of a file cannot be started
constexpr int FileErrorTooMany = 0x01040004;    // more files open at once than the file table holds
constexpr int FileErrorArchive = 0x01040005;    // an archive's header, file table or member is broken (or the key wrong)
constexpr int GraphErrorOpen = 0x01060001;      // the image file of a graph load cannot be opened
constexpr int GraphErrorMemory = 0x01060002;    // no memory for a graph's pixels, pieces, draw data or restore source
constexpr int GraphErrorSize = 0x01060003;      // larger than the back end makes graphs (a render target is one texture)
constexpr int GraphErrorDivide = 0x01060004;    // the cells of a divided load do not fit in the image
constexpr int GraphErrorTexture = 0x01060005;   // the device cannot make a graph's texture, a view of it or its format
constexpr int GraphErrorRead = 0x01060006;      // pixels that cannot be read back: not a render target, a rectangle
                                                // outside the screen or graph, or no screen to read
constexpr int FontErrorType = 0x01070001;       // a font type that does not exist
constexpr int FontErrorOpen = 0x01070002;       // a font data file cannot be opened or read
constexpr int FontErrorData = 0x01070003;       // the data is no font data or is damaged
constexpr int FontErrorMemory = 0x01070004;     // no memory for a font's data, glyph cache or buffers
constexpr int FontErrorSystem = 0x01070005;     // the system cannot make the font's face or one of its glyphs
constexpr int FontErrorCache = 0x01070006;      // the glyph cache or its texture cannot be made
constexpr int FontErrorHandle = 0x01070007;     // text drawn with a handle that is no font
int LoadBaseImageFile(const wchar_t *path, BaseImage *image);
int LoadBaseImageMemory(const void *data, size_t size, BaseImage *image);
// A GDI DIB section (HBITMAP) holding the picture of an image file; null on failure.
void *CreateDIBGraph(const wchar_t *fileName);
// Image files written: BMP (24 bits; 32 bits with alpha when a pixel is not opaque), PNG (8-bit RGB,
// or RGBA when a pixel is not opaque) and JPEG (quality 1..100, 0: 90; no alpha; from 90 on the colour
// keeps full resolution). Each loads back with the pixels saved: BMP and PNG exactly (except that a
// BMP whose every alpha is 0 loads opaque, as the loader takes such alpha bytes for unused), JPEG
// within its loss. Only level 0 of face 0 is saved; block-compressed images are decoded first.
constexpr int ImageFileBmp = 0;
constexpr int ImageFilePng = 1;
constexpr int ImageFileJpeg = 2;
// Writes image to path (relative to the current directory, "\" or "/" between folders), replacing a
// file of that name; 0, or -1 with the reason logged (ImageErrorSave, ImageErrorWrite) and no file left.
int SaveBaseImageFile(const wchar_t *path, const BaseImage *image, int fileType, int quality = 0);

} // namespace Morva

#endif
