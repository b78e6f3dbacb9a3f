// The software path as a back end (main/mvgraphbackend.h): it stands where DirectDraw stood, so
// it starts only where DirectDraw can be made; its screen is a screen-sized image (with a helper
// image of the same size) copied to the window at each present, scaled like the device path when
// the client area differs. Graphs keep software images (main/mvgraphorig.cpp) and drawing draws
// nothing: every device operation of the table fails.
#include "mvwindow.h"
#include "../mvgraphbackend.h"
#include "../mvbaseimage.h"

namespace Morva {

namespace {

// Proves at set-up that a DirectDraw object can be made, then keeps the screen in plain memory.
// CreateSoftScreens builds both images and sets SoftScreenTag last; presenting and reading the
// screen back test that tag, while clearing tests only the image pointer. ReleaseSoftScreens
// undoes this, both as the table's Terminate and at the start of each creation. The table at the
// end is the way in for callers.
int SoftwareSetup() {
    LogText(L"DirectDraw オブジェクトの取得を行います....  ");
    HMODULE library = LoadSystemLibrary(L"ddraw.dll");
    typedef HRESULT(WINAPI * CreateFn)(GUID *, IUnknown **, IUnknown *);
    CreateFn create = reinterpret_cast<CreateFn>(FindSystemFunction(library, "DirectDrawCreate"));
    // Each call uses up one forced failure: a count of 2 fails the next two set-ups and lets the
    // third through. Clearing the pointer sends it down the same path as a missing entry point.
    if (ForcedDeviceFailures.SoftwareFailures > 0) {
        ForcedDeviceFailures.SoftwareFailures--;
        create = nullptr;
    }
    IUnknown *object = nullptr;
    if (create == nullptr || FAILED(create(nullptr, &object, nullptr)) || object == nullptr) {
        FreeSystemLibrary(library);
        LogText(L"\n");
        LogErrorFormat(ScreenErrorDirectDraw, L"オブジェクトの取得に失敗しました");
        return -1;
    }
    // The object was needed only as proof. It goes before the library, because its Release code
    // lives in that DLL.
    object->Release();
    FreeSystemLibrary(library);
    LogText(L"初期化に成功しました\n");
    return 0;
}

// Returns an image the caller owns and frees with FreeScreenImage, or null with nothing left
// allocated. A depth of 16 gets the 5-6-5 layout and any other value the 32-bit one.
BaseImage *CreateScreenImage(int width, int height, int bits) {
    const int64_t bytes = SoftScreenBytes(width, height, bits);
    if (bytes < 0) return nullptr;
    BaseImage *image = static_cast<BaseImage *>(MV_CALLOC(sizeof(BaseImage)));
    if (image == nullptr) return nullptr;
    if (bits == 16) SetupColorFormat(&image->Format, 16, 0xF800, 0x07E0, 0x001F, 0);
    else SetupXRGB8Format(&image->Format);
    image->Width = width;
    image->Height = height;
    // The row length comes from the total, so it agrees with what SoftScreenBytes counted: 1228800
    // bytes over 480 rows gives 2560 bytes a row.
    image->Pitch = static_cast<uint32_t>(bytes / height);
    image->Pixels = MV_CALLOC(static_cast<size_t>(bytes));
    const int result = image->Pixels != nullptr ? 0 : -1;
    if (result != 0) {
        MV_FREE(image);
        return nullptr;
    }
    return image;
}

// Takes the pointer by reference so that the owner's copy is cleared too. With the null test this
// makes a repeated release, or one after a half-finished creation, harmless. The contents go
// before the record that points to them.
void FreeScreenImage(BaseImage *&image) {
    if (image == nullptr) return;
    ReleaseBaseImage(image);
    MV_FREE(image);
    image = nullptr;
}

void ReleaseSoftScreens() {
    // The tag falls first, so the screen no longer counts as valid while its images are being
    // freed.
    ScreenState.SoftScreenTag = 0;
    FreeScreenImage(ScreenState.SoftScreen);
    FreeScreenImage(ScreenState.SoftAux);
}

// Leaves either both images and a valid tag or neither image and no tag. Old images are released
// first, so a change of screen size or depth can call this again.
int CreateSoftScreens() {
    ReleaseSoftScreens();
    int width, height;
    GetScreenSize(&width, &height);
    // Only two depths are kept: 16 stays 16, and anything else, 24 for example, becomes 32.
    const int bits = ScreenColorBitsInUse() == 16 ? 16 : 32;
    ScreenState.SoftScreen = CreateScreenImage(width, height, bits);
    if (ScreenState.SoftScreen == nullptr) {
        LogFormat(L"仮画面用の MEMIMG の作成に失敗しました");
        return -1;
    }
    ScreenState.SoftAux = CreateScreenImage(width, height, bits);
    if (ScreenState.SoftAux == nullptr) {
        LogFormat(L"補助用の MEMIMG の作成に失敗しました");
        ReleaseSoftScreens();
        return -1;
    }
    ScreenState.SoftScreenTag = SoftScreenValid;
    return 0;
}

// Copies the software screen into the window, scaled like the device path when the client area
// differs from the screen.
int PresentSoftware(int) {
    const BaseImage *screen = ScreenState.SoftScreen;
    // Having no screen or no window yet counts as success with nothing shown; only a failed GetDC
    // returns -1.
    if (ScreenState.SoftScreenTag != SoftScreenValid || screen == nullptr || WindowState.MainWindow == nullptr) return 0;
    // BITMAPINFO has room for a single colour entry, but BI_BITFIELDS reads three masks directly
    // after the header, hence this wider structure.
    struct {
        BITMAPINFOHEADER Header;
        DWORD Masks[3];
    } info = {};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = screen->Width;
    // A negative height tells GDI that the first row in memory is the top one; a positive height
    // would show the picture upside down.
    info.Header.biHeight = -screen->Height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = static_cast<WORD>(screen->Format.BitsPerPixel);
    // The masks are passed explicitly because GDI reads plain 16-bit BI_RGB as 5-5-5, which would
    // give wrong colours for the 5-6-5 screen.
    info.Header.biCompression = BI_BITFIELDS;
    info.Masks[0] = screen->Format.RedMask;
    info.Masks[1] = screen->Format.GreenMask;
    info.Masks[2] = screen->Format.BlueMask;
    OsApiTable &os = Os();
    HDC dc = os.GetDC(WindowState.MainWindow);
    if (dc == nullptr) return -1;
    RECT client = {};
    os.GetClientRect(WindowState.MainWindow, &client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    const BITMAPINFO *bitmap = reinterpret_cast<const BITMAPINFO *>(&info);
    if (clientWidth == screen->Width && clientHeight == screen->Height) {
        os.SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(screen->Width), static_cast<DWORD>(screen->Height), 0, 0, 0,
                             static_cast<UINT>(screen->Height), screen->Pixels, bitmap, DIB_RGB_COLORS);
    } else {
        int left, top, width, height;
        ScaledScreenRect(screen->Width, screen->Height, clientWidth, clientHeight, &left, &top, &width, &height);
        // BackgroundColor holds red in bits 16 to 23, while a COLORREF holds it in the lowest
        // byte: 0x112233 becomes 0x332211.
        const uint32_t c = ScreenState.BackgroundColor;
        HBRUSH brush = os.CreateSolidBrush(RGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
        // The whole client area is filled before the picture is drawn over it, so the parts
        // outside the scaled rectangle show the background colour.
        os.FillRect(dc, &client, brush);
        os.DeleteObject(brush);
        // When shrinking, this mode drops surplus rows and columns; the default mode would combine
        // them with AND and darken the picture.
        os.SetStretchBltMode(dc, COLORONCOLOR);
        os.StretchDIBits(dc, left, top, width, height, 0, 0, screen->Width, screen->Height, screen->Pixels, bitmap,
                         DIB_RGB_COLORS, SRCCOPY);
    }
    os.ReleaseDC(WindowState.MainWindow, dc);
    return 0;
}

int ClearSoftScreen(uint32_t colorRgb) {
    BaseImage *screen = ScreenState.SoftScreen;
    if (screen == nullptr) return -1;
    FillBaseImage(screen, static_cast<int>((colorRgb >> 16) & 255), static_cast<int>((colorRgb >> 8) & 255),
                  static_cast<int>(colorRgb & 255));
    return 0;
}

// The screen image (orig null) or a graph's software image, converted into a new ARGB8 image.
int ReadSoftPixels(GraphOrig *orig, int x, int y, int width, int height, BaseImage *image) {
    // A graph is read from its own image whatever the tag says; the screen counts as a source only
    // while the tag is valid.
    const BaseImage *source = orig == nullptr ? (ScreenState.SoftScreenTag == SoftScreenValid ? ScreenState.SoftScreen : nullptr)
                                              : static_cast<const BaseImage *>(orig->SoftImage);
    // The rectangle must lie wholly inside the source, with no clipping: x 600 and width 100 on a
    // 640-wide image make 700 and fail. The sums are 64-bit so that a huge x cannot wrap round and
    // pass.
    if (source == nullptr || source->Pixels == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        int64_t(x) + width > source->Width || int64_t(y) + height > source->Height)
        return -1;
    if (CreateARGB8BaseImage(width, height, image) != 0) return -1;
    const PixelRect rect = {x, y, x + width, y + height};
    if (ConvertPixels(image->Pixels, static_cast<int32_t>(image->Pitch), &image->Format, source->Pixels,
                      static_cast<int32_t>(source->Pitch), &source->Format, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 0, 0, 0) < 0) {
        // The new image is dropped when the conversion fails, so after -1 the caller has no pixels
        // to release.
        ReleaseBaseImage(image);
        return -1;
    }
    return 0;
}

} // namespace

// What the software path does not have fails: textures, the batch, the pipeline state, targets
// and overlays. Read-back reads its screen image and the graphs' software images. It runs from
// its start to its end and is never lost.
const GraphicsBackendOps SoftwareBackendOps = {
    .Kind = Backend_Software,
    .Device = 0,
    .Setup = SoftwareSetup,
    .Terminate = ReleaseSoftScreens,
    .Active = []() { return 1; },
    .MakeScreen = CreateSoftScreens,
    .DeviceLost = []() { return 0; },
    .TakeCaps = [](GraphDeviceCaps *caps) { *caps = GraphDeviceCaps{}; },
    .TextureRecordSize = []() { return size_t{0}; },
    .CreateOrigTextures = [](GraphOrig *, int) { return -1; },
    .ReleaseOrigTextures = [](GraphOrig *) {},
    .TransferImage = [](GraphOrig *, OrigTexture *, int, int, const BaseImage *, const BaseImage *, int, int, int, int, int,
                        uint32_t, int) { return -1; },
    .BatchFlush = [](int, int) { return -1; },
    .BatchReserve = [](int, int, int) -> void * { return nullptr; },
    .BatchUnreserve = [](int) {},
    .BatchQuadInstances = []() { return 0; },
    .BeginScene = []() { return -1; },
    .SetTexture = [](OrigTexture *) { return -1; },
    .SetBlendTexture = [](OrigTexture *, int, int) { return -1; },
    .SetBlendTextureParam = [](int, int, int) { return -1; },
    .SetBlend = [](int, int, int) { return -1; },
    .SetAlphaTest = [](int, int) { return -1; },
    .SetFilter = [](int) { return -1; },
    .SetMaxAnisotropy = [](int) { return -1; },
    .SetShaderSwitch = [](int) { return -1; },
    .SetKeepDestAlpha = [](int) { return -1; },
    .Apply = [](int, const BackendDrawState *) { return -1; },
    .ChooseShaders = []() { return -1; },
    .ForceReapply = []() {},
    .LastAppliedFlags = []() { return -1; },
    .SetRenderTarget = [](int, GraphOrig *) { return -1; },
    .RenderTargetCount = []() { return 0; },
    .SetViewport = [](int, int, int, int) { return -1; },
    .ClearTarget = ClearSoftScreen,
    .Present = PresentSoftware,
    .ReadPixels = ReadSoftPixels,
    .BeginScreenOverlay = []() { return -1; },
    .EndScreenOverlay = []() { return -1; },
    .DrawCallCount = []() { return 0; },
    .ResetDrawCallCount = []() {},
};

} // namespace Morva
