/* The driver's picture through the C interface, from a program compiled as C (C99) that knows
   nothing but include/morva_c.h and morva.dll. tests/capi/run.sh builds it with MinGW-w64 gcc and
   with clang and lld, and checks that its window (titled "Morva C") shows data\img\obj\object.png at
   (0, 0) pixel for pixel. Before it waits for a key it checks what C sees of the interface: records
   filled by the library (the picture loaded, and read back from the screen), arguments of every C
   type, results of 64 bits, the variadic functions, the constants, and a failure's code and
   message. Each failed check is logged ("capi: FAILED ...") and makes the exit code 1 without
   waiting. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "morva_c.h"

static int failures = 0;

static void Check(int ok, const char *what) {
    if (ok) return;
    failures++;
    Morva_LogFormat(L"capi: FAILED %S", what);
    fprintf(stderr, "capi: FAILED %s\n", what);
}

/* Pumps messages until the pump reports the end or heldWanted matches whether input is held. */
static void WaitForInput(int heldWanted) {
    for (;;) {
        int pump;
        Morva_LockApi();
        pump = Morva_ProcessWindowMessages();
        Morva_UnlockApi();
        if (pump != 0 || (Morva_CheckAnyInput() != 0) == heldWanted) return;
        Morva_ClockWaitFrame(100);
    }
}

/* object.png (driver/make-object-png.sh): its quadrants, the black square and the white frame. */
static const struct {
    int X, Y, Red, Green, Blue;
} Pixels[] = {
    {40, 30, 255, 0, 0}, {120, 30, 0, 255, 0}, {40, 90, 0, 0, 255}, {120, 90, 255, 255, 0},
    {15, 15, 0, 0, 0}, {0, 0, 255, 255, 255}, {159, 119, 255, 255, 255},
};

static void CheckImage(void) {
    Morva_BaseImage image;
    size_t i;
    memset(&image, 0, sizeof image);
    Check(Morva_LoadBaseImageFile(L"data\\img\\obj\\object.png", &image) == 0, "LoadBaseImageFile");
    Check(image.Width == 160 && image.Height == 120 && image.Pixels != NULL, "the image's Width, Height and Pixels");
    Check(image.Pitch >= 160u * image.Format.BytesPerPixel && image.Format.BytesPerPixel >= 3, "the image's Pitch and Format");
    Check(Morva_GetBaseImageDataSize(&image) >= (int64_t)image.Pitch * image.Height, "GetBaseImageDataSize (64 bits)");
    for (i = 0; i < sizeof Pixels / sizeof Pixels[0]; i++) {
        int red = -1, green = -1, blue = -1, alpha = -1;
        Check(Morva_GetBaseImagePixel(&image, Pixels[i].X, Pixels[i].Y, &red, &green, &blue, &alpha) == 0 &&
                  red == Pixels[i].Red && green == Pixels[i].Green && blue == Pixels[i].Blue,
              "GetBaseImagePixel at a point of the picture");
    }
    Check(Morva_ReleaseBaseImage(&image) == 0 && image.Pixels == NULL, "ReleaseBaseImage");
    /* What the screen holds after the draw, read back. */
    Check(Morva_ScreenReadPixels(0, 0, 160, 120, &image) == 0 && image.Width == 160 && image.Height == 120,
          "ScreenReadPixels");
    for (i = 0; i < sizeof Pixels / sizeof Pixels[0]; i++) {
        int red = -1, green = -1, blue = -1, alpha = -1;
        Check(Morva_GetBaseImagePixel(&image, Pixels[i].X, Pixels[i].Y, &red, &green, &blue, &alpha) == 0 &&
                  red == Pixels[i].Red && green == Pixels[i].Green && blue == Pixels[i].Blue,
              "a point of the picture read back from the screen");
    }
    Morva_ReleaseBaseImage(&image);
}

static void CheckCalls(int graph) {
    int width = 0, height = 0;
    wchar_t text[64];
    char utf8[16];
    Morva_ColorFormat format;

    Check(Morva_GraphQuerySize(graph, &width, &height) == 0 && width == 160 && height == 120, "GraphQuerySize");
    Check(Morva_ScreenGetTarget() == Morva_ScreenFrontHandle, "ScreenGetTarget is the front screen");
    Check(Morva_ClockGetUs() > 0 && Morva_ClockGetMs() >= 0, "ClockGetUs");
    /* Every argument written out: the three that C++ leaves at 0. */
    Check(Morva_SetupColorFormat(&format, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0, 0, 0) == 0 &&
              format.BytesPerPixel == 4 && Morva_PackColor(&format, 1, 2, 3, 4) == 0x04010203u,
          "SetupColorFormat and PackColor");
    Check(Morva_FormatWide(text, L"%d-%s-%04X", 42, L"abc", 0xBEEF) == 11 && wcscmp(text, L"42-abc-BEEF") == 0,
          "FormatWide (variadic)");
    Check(Morva_FormatWideBounded(text, 4, L"%d", 123456) == 3 && wcscmp(text, L"123") == 0, "FormatWideBounded");
    Check(Morva_ConvertString(Morva_CharCodeFormat_Utf16Le, utf8, sizeof utf8, Morva_CharCodeFormat_Utf8, L"\x00E9t\x00E9", -1) == 6 &&
              (unsigned char)utf8[0] == 0xC3 && (unsigned char)utf8[1] == 0xA9 && utf8[2] == 't',
          "ConvertString");
    Check(Morva_GraphLoadFile(L"data\\missing.png") == -1 && Morva_GetLastErrorCode() == Morva_GraphErrorOpen,
          "a failed load gives GraphErrorOpen");
    Check(Morva_LogErrorFormat(0x0108FFFF, L"capi: error %d of %s", 7, L"C") == -1 &&
              Morva_GetLastErrorCode() == 0x0108FFFF && wcscmp(Morva_GetLastErrorMessage(), L"capi: error 7 of C\n") == 0,
          "LogErrorFormat (variadic) and the last error");
}

int main(void) {
    int graph;
    Check(Morva_SetWindowSizeExtendRate(1.0, 1.0) == 0, "SetWindowSizeExtendRate (doubles)");
    Morva_SetMainWindowText(L"Morva C");
    Morva_ChangeWindowMode(1);
    Morva_LockApi();
    if (Morva_InitializeLibrary() < 0) {
        Morva_UnlockApi();
        fprintf(stderr, "capi: InitializeLibrary failed\n");
        return 2;
    }
    Morva_UnlockApi();
    Morva_SetArchiveKeyString("mva");

    graph = Morva_GraphLoadFile(L"data\\img\\obj\\object.png");
    Check(graph != -1, "GraphLoadFile");
    Check(Morva_GraphDrawAt(0, 0, graph, 0) == 0, "GraphDrawAt");
    CheckImage();
    CheckCalls(graph);
    Morva_LogFormat(L"capi: %d checks failed", failures);

    if (failures == 0) {
        Morva_LogText(L"capi: the picture is drawn\n");
        WaitForInput(0); /* until nothing is held */
        WaitForInput(1); /* until something is pressed */
    }
    Morva_LockApi();
    Morva_EndLibrary();
    Morva_UnlockApi();
    Morva_DestroyApiLock();
    return failures == 0 ? 0 : 1;
}
