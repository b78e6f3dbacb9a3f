// The main window as the system sees it: class, title, styles, size and position in both modes,
// the start-up and end log, the second-instance refusal and the screen saver switch.
#include "windowtesting.h"
#include "mvlog.h"
#include "testing.h"
#include "windows/mvinput.h"
#include "windows/mvwindow.h"

#include <algorithm>

using namespace MorvaTest;

namespace {

// The teardown also runs when an ASSERT leaves a test early, so a started library does not reach
// the next test. Some tests have already ended the library by then, so the ending must bear being
// repeated.
class MainWindow : public ::testing::Test {
protected:
    void TearDown() override { EndLibraryAndReset(); }
};

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TitleOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

SIZE ClientSize(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return SIZE{client.right, client.bottom};
}

// Gives the whole display, not the work area without the task bar; centring and full screen are
// both measured against it.
RECT MonitorOf(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcMonitor;
}

void ExpectCoversItsMonitor(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    const RECT monitor = MonitorOf(window);
    EXPECT_EQ(rect.left, monitor.left);
    EXPECT_EQ(rect.top, monitor.top);
    EXPECT_EQ(rect.right, monitor.right);
    EXPECT_EQ(rect.bottom, monitor.bottom);
}

// The system adds "clip siblings" to every top-level window; the library's bits are the rest.
DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS; }
DWORD ExStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }

BOOL ScreenSaverActive() {
    BOOL active = FALSE;
    SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active;
}

} // namespace

TEST_F(MainWindow, DefaultWindowIsCentredWithTheFirstStyle) {
    const BOOL saverBefore = ScreenSaverActive();
    ASSERT_TRUE(StartLibraryInWindowMode());
    HWND window = Morva::WindowState.MainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), L"D123987X");
    EXPECT_EQ(TitleOf(window), L"Morva");
    EXPECT_EQ(StyleOf(window), 0x80CA0000u | WS_VISIBLE);
    EXPECT_EQ(ExStyleOf(window), 0x100u);
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, 640);
    EXPECT_EQ(client.cy, 480);

    RECT rect = {};
    GetWindowRect(window, &rect);
    const RECT monitor = MonitorOf(window);
    EXPECT_EQ(rect.left, monitor.left + (monitor.right - monitor.left - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top, monitor.top + (monitor.bottom - monitor.top - (rect.bottom - rect.top)) / 2);
    // The stored client rectangle is where the system has the client area.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(Morva::WindowState.ClientRect.left, origin.x);
    EXPECT_EQ(Morva::WindowState.ClientRect.top, origin.y);
    EXPECT_EQ(Morva::WindowState.ClientRect.right - Morva::WindowState.ClientRect.left, 640);

    EXPECT_FALSE(ScreenSaverActive());
    Morva::EndLibrary();
    EXPECT_EQ(ScreenSaverActive(), saverBefore);
    EXPECT_EQ(Morva::WindowState.MainWindow, nullptr);
    EXPECT_EQ(FindWindowW(L"D123987X", nullptr), nullptr);

    std::vector<LogLine> lines = ReadLogLines();
    const wchar_t *const expected[] = {
        L"メモリ総量:",
        L"ソフトの二重起動検査... 二重起動はされていませんでした",
        L"ウインドウクラスを登録します... 登録に成功しました",
        L"ウインドウモード起動用のウインドウを作成します",
        L"ウインドウの作成に成功しました",
        L"ウインドウを表示します",
        L"ＩＭＥを無効にしました",
        L"DirectInput関係初期化処理",
        L"文字コードバッファの初期化を行います... 完了しました",
        L"Morvaの初期化処理終了",
        L"ウインドウを閉じようとしています",
        L"ウインドウが破棄されようとしています",
        L"ソフトを終了する準備が整いました",
    };
    int at = 0;
    for (const wchar_t *prefix : expected) {
        const int found = FindLine(lines, prefix, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << testing::PrintToString(std::wstring(prefix));
        at = found + 1;
    }
}

TEST_F(MainWindow, WindowTextAlsoNamesTheClass) {
    Morva::SetMainWindowText(L"Test");
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_EQ(ClassOf(Morva::WindowState.MainWindow), L"Test");
    EXPECT_EQ(TitleOf(Morva::WindowState.MainWindow), L"Test");
}

TEST_F(MainWindow, ExtendRatesScaleTheClientArea) {
    struct Case {
        double X, Y;
        int Width, Height;
    };
    const Case cases[] = {
        {2.0, 2.0, 1280, 960},
        {0.0, 0.0, 640, 480},      // rates of 0 or less count as 1.0
        {-1.0, 1.5, 640, 720},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << " x " << c.Y);
        Morva::SetWindowSizeExtendRate(c.X, c.Y);
        ASSERT_TRUE(StartLibraryInWindowMode());
        const SIZE client = ClientSize(Morva::WindowState.MainWindow);
        EXPECT_EQ(client.cx, c.Width);
        EXPECT_EQ(client.cy, c.Height);
        EndLibraryAndReset();
    }
}

TEST_F(MainWindow, SecondStartIsRefused) {
    if (IsChild(L"second")) {
        // Keep the first instance's log.
        wcscpy(Morva::LogState.LogFileNameSetting, L"Second.txt");
        Morva::LogState.LogFileCreated = 0;
        Morva::ChangeWindowMode(1);
        const int result = Morva::InitializeLibrary();
        const BOOL saver = ScreenSaverActive();
        ExitProcess(result == -1 && Morva::LibraryState.QuitRequested && Morva::LibraryState.WindowClosed && Morva::ProcessWindowMessages() == -1 && !saver
                        ? static_cast<UINT>(Morva::GetLastErrorCode())
                        : 1u);
    }
    const BOOL saverBefore = ScreenSaverActive();
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_EQ(RunSelfAsChild("MainWindow.SecondStartIsRefused", L"second"), 0x01010002ul);
    std::vector<LogLine> child = ReadLogLines(L"Second.txt");
    EXPECT_GE(FindLine(child, L"ソフトの二重起動検査... 二重起動されています、ソフトを終了します"), 0);
    EXPECT_EQ(FindLine(child, L"ウインドウクラスを登録します"), -1);
    // The refused start gave the screen saver back, as the first instance's end does.
    EXPECT_FALSE(ScreenSaverActive());
    EndLibraryAndReset();
    EXPECT_TRUE(ScreenSaverActive());
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, saverBefore, nullptr, 0);
}

TEST_F(MainWindow, FullScreenWindowCoversTheDisplayTopMostWithoutCursor) {
    StartFreshLog();
    Morva::ChangeWindowMode(0);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    HWND window = Morva::WindowState.MainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(StyleOf(window), 0x80000000u | WS_VISIBLE);
    EXPECT_EQ(ExStyleOf(window) & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));
    // The whole monitor, whether its mode became the screen's or (as under Wine, where it cannot
    // change) it kept its own and the picture is scaled into it.
    ExpectCoversItsMonitor(window);
    // Hidden: one show call brings the counter back to 0 exactly.
    EXPECT_EQ(Morva::WindowState.CursorShown, 0);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ShowCursor(FALSE);
    std::vector<LogLine> lines = ReadLogLines();
    const int creation = FindLine(lines, L"フルスクリーンモード用のウインドウを作成します");
    EXPECT_GE(creation, 0);
    EXPECT_GT(FindLine(lines, L"カーソルを不可視にしました", creation), creation);
}

namespace {

// Calls of the display-mode change, recorded in place of the system's (which then succeeds).
struct DisplayChange {
    std::wstring Device;
    bool Restore;          // no mode: back to the registry's (the desktop's) mode
    DWORD Width, Height, Bits, Flags;
};
std::vector<DisplayChange> DisplayChanges;
LONG WINAPI RecordDisplayChange(LPCWSTR device, DEVMODEW *mode, HWND, DWORD flags, void *) {
    DisplayChanges.push_back({device != nullptr ? device : L"", mode == nullptr, mode ? mode->dmPelsWidth : 0,
                              mode ? mode->dmPelsHeight : 0, mode ? mode->dmBitsPerPel : 0, flags});
    return DISP_CHANGE_SUCCESSFUL;
}

// Fresh log, full screen, library started with the display-mode changes recorded.
bool StartFullScreenRecordingDisplayChanges() {
    StartFreshLog();
    Morva::BindOsApiTable();
    Morva::OsApi.ChangeDisplaySettingsExW = RecordDisplayChange;
    DisplayChanges.clear();
    Morva::ChangeWindowMode(0);
    return Morva::InitializeLibrary() == 0;
}

} // namespace

// The 640 x 480 screen on the larger monitor that keeps its mode: the picture is scaled as far as
// it fits keeping its aspect, centred on the background colour, and the mouse is mapped back.
TEST_F(MainWindow, FullScreenScalesThePictureToTheMonitorAndMapsTheMouseBack) {
    StartFreshLog();
    Morva::ChangeWindowMode(0);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    ASSERT_EQ(Morva::GetGraphicsBackend(), 2);
    HWND window = Morva::WindowState.MainWindow;
    const RECT monitor = MonitorOf(window);
    const int monitorWidth = monitor.right - monitor.left, monitorHeight = monitor.bottom - monitor.top;
    ASSERT_GT(monitorWidth, 640) << "the display must be larger than the screen";
    EXPECT_GE(FindLine(ReadLogLines(), L"画面モードの変更に失敗しました、ディスプレイ全体に拡大して表示します"), 0);
    EXPECT_EQ(Morva::DisplayModeChanged(), 0);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0);   // not an error: the picture is scaled instead

    // The scale that fits (2 on Xvfb's 1280 x 1024: 1280 x 960 from y = 32).
    const double scale = std::min(monitorWidth / 640.0, monitorHeight / 480.0);
    const int width = static_cast<int>(640 * scale + 0.5), height = static_cast<int>(480 * scale + 0.5);
    const int left = (monitorWidth - width) / 2, top = (monitorHeight - height) / 2;
    ASSERT_GT(top, 0);

    Morva::ScreenSetBackgroundColor(0x20, 0x40, 0x80);
    Morva::ScreenSetTarget(-2);
    Morva::PrimitiveBox(0, 0, 640, 480, 0xFF0000, 1);
    Morva::PrimitiveBox(0, 0, 10, 10, 0x00FF00, 1);
    const int column = left + static_cast<int>(5 * scale);
    std::vector<uint32_t> pixels;
    const DWORD start = GetTickCount();
    do {
        ASSERT_EQ(Morva::ScreenPresent(), 0);
        PumpFor(100);
        pixels = XScreenPixels(monitor.left + column, monitor.top, 1, monitorHeight);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(monitorHeight));
    } while (pixels[monitorHeight / 2] != 0xFF0000 && GetTickCount() - start < 15000);
    EXPECT_EQ(pixels[0], 0x204080u);
    EXPECT_EQ(pixels[top - 1], 0x204080u);
    EXPECT_EQ(pixels[top + 1], 0x00FF00u);
    EXPECT_EQ(pixels[top + static_cast<int>(9 * scale)], 0x00FF00u);
    EXPECT_EQ(pixels[top + static_cast<int>(11 * scale)], 0xFF0000u);
    EXPECT_EQ(pixels[top + height - 1], 0xFF0000u);
    EXPECT_EQ(pixels[top + height], 0x204080u);
    EXPECT_EQ(pixels[monitorHeight - 1], 0x204080u);

    // Mouse positions and clicks in screen coordinates; above the picture is negative.
    struct Point {
        int X, Y;       // on the monitor
        int WantX, WantY;
    };
    const Point points[] = {
        {left + static_cast<int>(320 * scale) + 1, top + static_cast<int>(240 * scale) + 1, 320, 240},
        {left + static_cast<int>(100 * scale), top + static_cast<int>(50 * scale), 100, 50},
        {left + 1, top - 1, 0, -1},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(testing::Message() << p.X << ", " << p.Y);
        ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(monitor.left + p.X) + L" " + std::to_wstring(monitor.top + p.Y)));
        int x = -100, y = -100;
        EXPECT_TRUE(PumpUntil([&] { return Morva::GetMousePosition(&x, &y) == 0 && x == p.WantX && y == p.WantY; }, 3000));
        EXPECT_EQ(x, p.WantX);
        EXPECT_EQ(y, p.WantY);
    }
    Morva::InputState.ClickCount = 0;
    ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(monitor.left + points[1].X) + L" " +
                    std::to_wstring(monitor.top + points[1].Y) + L" click 1"));
    ASSERT_TRUE(PumpUntil([] { return Morva::InputState.ClickCount > 0; }, 3000));
    EXPECT_EQ(Morva::InputState.Clicks[0].X, 100);
    EXPECT_EQ(Morva::InputState.Clicks[0].Y, 50);
}

// Where the display can take the screen's mode it does so first, before the swap chain; it gets its
// desktop mode back on the way to window mode and at the end.
TEST_F(MainWindow, FullScreenChangesTheDisplayModeFirstAndGivesItBack) {
    ASSERT_TRUE(StartFullScreenRecordingDisplayChanges());
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(Morva::WindowState.MainWindow, MONITOR_DEFAULTTOPRIMARY), &info);
    ASSERT_EQ(DisplayChanges.size(), 1u);
    EXPECT_EQ(DisplayChanges[0].Device, info.szDevice);
    EXPECT_FALSE(DisplayChanges[0].Restore);
    EXPECT_EQ(DisplayChanges[0].Width, 640u);
    EXPECT_EQ(DisplayChanges[0].Height, 480u);
    EXPECT_EQ(DisplayChanges[0].Bits, 32u);   // the display has no 16-bit 640 x 480: the request became 32 bits
    EXPECT_EQ(DisplayChanges[0].Flags, static_cast<DWORD>(CDS_FULLSCREEN));
    EXPECT_EQ(Morva::DisplayModeChanged(), 1);
    const std::vector<LogLine> lines = ReadLogLines();
    const int changed = FindLine(lines, L"画面解像度を変更します... 成功しました");
    ASSERT_GE(changed, 0);
    EXPECT_GT(FindLine(lines, L"IDXGISwapChain を作成します", changed), changed);

    ASSERT_EQ(Morva::ChangeWindowMode(1), 0);
    ASSERT_EQ(DisplayChanges.size(), 2u);
    EXPECT_TRUE(DisplayChanges[1].Restore);
    EXPECT_EQ(DisplayChanges[1].Device, info.szDevice);
    EXPECT_EQ(ClientSize(Morva::WindowState.MainWindow).cx, 640);
    EXPECT_EQ(Morva::DisplayModeChanged(), 0);

    ASSERT_EQ(Morva::ChangeWindowMode(0), 0);
    ASSERT_EQ(DisplayChanges.size(), 3u);
    EXPECT_FALSE(DisplayChanges[2].Restore);
    Morva::EndLibrary();
    ASSERT_EQ(DisplayChanges.size(), 4u);
    EXPECT_TRUE(DisplayChanges[3].Restore);
}

// Run by tests/window/run.sh only, in the prefix with its DPI raised to 144 (a display scaled to
// 150 %) and processes starting unaware of it, as on Windows. The library declares its awareness,
// so the window is the screen size in the display's real pixels, not a stretched 96-DPI picture.
// While another program is used the desktop has its own mode and the window steps aside
// (minimised); coming back, the display takes the screen's mode again and the window covers it.
TEST_F(MainWindow, FullScreenGivesTheDesktopItsModeWhileAnotherProgramIsUsed) {
    OtherXProgram other;
    ASSERT_TRUE(other.Started);
    ASSERT_TRUE(StartFullScreenRecordingDisplayChanges());
    ASSERT_TRUE(FocusMainWindow());
    HWND window = Morva::WindowState.MainWindow;
    ASSERT_EQ(DisplayChanges.size(), 1u);
    ASSERT_TRUE(other.Focus());
    ASSERT_TRUE(PumpUntil([] { return Morva::WindowState.WindowActive == 0; }, 5000));
    EXPECT_TRUE(IsIconic(window));
    ASSERT_EQ(DisplayChanges.size(), 2u);
    EXPECT_TRUE(DisplayChanges[1].Restore);
    EXPECT_EQ(Morva::DisplayModeChanged(), 0);

    // Sent: a pump with the window minimised keeps its caller until the restore.
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(PumpUntil([] { return Morva::GetWindowActiveFlag() == 1; }, 5000));
    ASSERT_EQ(DisplayChanges.size(), 3u);
    EXPECT_FALSE(DisplayChanges[2].Restore);
    EXPECT_EQ(DisplayChanges[2].Width, 640u);
    EXPECT_EQ(Morva::DisplayModeChanged(), 1);
    ExpectCoversItsMonitor(window);
}

TEST(HighDpi, DISABLED_TheClientAreaIsTheScreenSizeInPixels) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, 144) << "the prefix's DPI was not raised";
    ASSERT_FALSE(IsProcessDPIAware()) << "the process must start unaware of the DPI";
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_TRUE(IsProcessDPIAware());
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
    EXPECT_GE(FindLine(ReadLogLines(), L"高DPIへの対応を宣言します... モニター毎"), 0);
    HWND window = Morva::WindowState.MainWindow;
    EXPECT_EQ(ClientSize(window).cx, 640);
    EXPECT_EQ(ClientSize(window).cy, 480);
    // What the X server shows: the client area (Wine's X window of it) in real pixels.
    const std::wstring file = L"/tmp/morva-geometry-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(RunShell(L"xwininfo -id " + std::to_wstring(XWindowOf(window)) + L" > " + file));
    const std::vector<unsigned char> text = ReadFileBytes((L"Z:" + file).c_str());
    DeleteFileIfAny((L"Z:" + file).c_str());
    const std::string info(text.begin(), text.end());
    EXPECT_NE(info.find("Width: 640\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 480\n"), std::string::npos) << info;
    EndLibraryAndReset();
}

// Works on plain numbers, without a window. The old size matters at the corners: from 640 x 480 to
// 700 x 960 the width grows by about 1.09 and the height by 2, so the height leads and the width
// becomes 960 * 640 / 480 = 1280.
TEST(ProportionalSizing, KeepsTheScreenProportion) {
    struct Case {
        const char *Name;
        int Edge;
        int OldWidth, OldHeight;
        int Width, Height;           // dragged client size
        int MinWidth, MinHeight, MaxWidth, MaxHeight;
        int Fixed;
        int WantWidth, WantHeight;
    };
    // A limit of 0 means none. In the 16 pixel case a width of 4 would give a height of 3; the
    // height is raised to 16 and the width follows as 16 * 640 / 480 = 21, rounded down. With the
    // fixed flag each side is limited by itself: 10 becomes 16, 700 becomes 600, and the
    // proportion is not kept.
    const Case cases[] = {
        {"right edge leads with the width", WMSZ_RIGHT, 640, 480, 800, 480, 0, 0, 0, 0, 0, 800, 600},
        {"bottom edge leads with the height", WMSZ_BOTTOM, 640, 480, 640, 240, 0, 0, 0, 0, 0, 320, 240},
        {"corner: the larger relative change leads", WMSZ_BOTTOMRIGHT, 640, 480, 700, 960, 0, 0, 0, 0, 0, 1280, 960},
        {"corner: width leads", WMSZ_TOPLEFT, 640, 480, 1280, 500, 0, 0, 0, 0, 0, 1280, 960},
        {"minimum re-derives the other side", WMSZ_RIGHT, 640, 480, 100, 480, 320, 0, 0, 0, 0, 320, 240},
        {"maximum re-derives the other side", WMSZ_BOTTOM, 640, 480, 640, 900, 0, 0, 0, 600, 0, 800, 600},
        {"never below 16 pixels", WMSZ_RIGHT, 640, 480, 4, 480, 0, 0, 0, 0, 0, 21, 16},
        {"fixed size: only the limits apply", WMSZ_RIGHT, 640, 480, 10, 700, 0, 0, 0, 600, 1, 16, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Morva::SizingLimits limits = {640, 480, c.MinWidth, c.MinHeight, c.MaxWidth, c.MaxHeight, c.Fixed};
        // Copies, as the call takes the dragged size and writes the corrected one to the same
        // variables.
        int width = c.Width, height = c.Height;
        Morva::ProportionalSizing(c.Edge, limits, c.OldWidth, c.OldHeight, &width, &height);
        EXPECT_EQ(width, c.WantWidth);
        EXPECT_EQ(height, c.WantHeight);
    }
}

TEST(SystemVersion, TheLibrarySeesTheWindowsOfItsRun) { ExpectTheWindowsOfThisRun(); }
