// The main window as the system sees it: class, title, styles, size and position in both modes,
// the start-up and end log, the second-instance refusal and the screen saver switch.
#include "windowtesting.h"
#include "mvlib.h"
#include "testing.h"
#include "windows/mvwindow.h"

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
    // Read before the start, because the running library switches the screen saver off and must
    // bring back this very value at its end.
    const BOOL saverBefore = ScreenSaverActive();
    ASSERT_TRUE(StartLibraryInWindowMode());
    HWND window = Morva::MainWindow;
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
    // The outer frame is centred, not the client area. On a display from 0 to 1920, a window 646
    // wide has its left edge at (1920 - 646) / 2 = 637. Adding the display's own corner keeps this
    // right on a display that does not start at 0.
    EXPECT_EQ(rect.left, monitor.left + (monitor.right - monitor.left - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top, monitor.top + (monitor.bottom - monitor.top - (rect.bottom - rect.top)) / 2);
    // The stored client rectangle is where the system has the client area.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(Morva::WindowState.ClientRect.left, origin.x);
    EXPECT_EQ(Morva::WindowState.ClientRect.top, origin.y);
    EXPECT_EQ(Morva::WindowState.ClientRect.right - Morva::WindowState.ClientRect.left, 640);

    EXPECT_FALSE(ScreenSaverActive());
    // Ended here and not left to the teardown, as the checks below look at what remains afterwards
    // and the last expected log lines are written only while closing.
    Morva::EndLibrary();
    EXPECT_EQ(ScreenSaverActive(), saverBefore);
    EXPECT_EQ(Morva::MainWindow, nullptr);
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
    // Each search begins after the previous hit, so the entries must come in this order, while
    // other lines may stand between them.
    int at = 0;
    for (const wchar_t *prefix : expected) {
        const int found = FindLine(lines, prefix, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << testing::PrintToString(std::wstring(prefix));
        at = found + 1;
    }
}

TEST_F(MainWindow, WindowTextAlsoNamesTheClass) {
    // Set before the start, since the class is registered and the window created during it.
    Morva::SetMainWindowText(L"Test");
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_EQ(ClassOf(Morva::MainWindow), L"Test");
    EXPECT_EQ(TitleOf(Morva::MainWindow), L"Test");
}

TEST_F(MainWindow, ExtendRatesScaleTheClientArea) {
    struct Case {
        double X, Y;
        int Width, Height;
    };
    // The rates are judged one by one: with -1.0 and 1.5 the width stays 640, while the height
    // becomes 480 * 1.5 = 720.
    const Case cases[] = {
        {2.0, 2.0, 1280, 960},
        {0.0, 0.0, 640, 480},      // rates of 0 or less count as 1.0
        {-1.0, 1.5, 640, 720},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << " x " << c.Y);
        Morva::SetWindowSizeExtendRate(c.X, c.Y);
        ASSERT_TRUE(StartLibraryInWindowMode());
        const SIZE client = ClientSize(Morva::MainWindow);
        EXPECT_EQ(client.cx, c.Width);
        EXPECT_EQ(client.cy, c.Height);
        // The rates are read by a new start, so each case needs the library ended before the next
        // one.
        EndLibraryAndReset();
    }
}

// One test body runs in two processes. The parent starts the library and then runs this same test
// as a child, which tries a second start and reports through its exit code.
TEST_F(MainWindow, SecondStartIsRefused) {
    if (IsChild(L"second")) {
        // Keep the first instance's log.
        wcscpy(Morva::LogFileNameSetting, L"Second.txt");
        Morva::LogFileCreated = 0;
        Morva::ChangeWindowMode(1);
        const int result = Morva::InitializeLibrary();
        const BOOL saver = ScreenSaverActive();
        // Leaves the process at once, so the child never reaches the parent's part below. The
        // library's error code is passed on only if all the conditions hold; otherwise the exit
        // code is 1, which the parent does not accept.
        ExitProcess(result == -1 && Morva::QuitRequested && Morva::WindowClosed && Morva::ProcessWindowMessages() == -1 && !saver
                        ? static_cast<UINT>(Morva::GetLastErrorCode())
                        : 1u);
    }
    const BOOL saverBefore = ScreenSaverActive();
    // Switched on first, so that the start visibly turns it off and the end visibly turns it on
    // again, whatever the user's setting was. That setting is put back in the last line.
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    ASSERT_TRUE(StartLibraryInWindowMode());
    EXPECT_EQ(RunSelfAsChild("MainWindow.SecondStartIsRefused", L"second"), 0x01010002ul);
    std::vector<LogLine> child = ReadLogLines(L"Second.txt");
    EXPECT_GE(FindLine(child, L"ソフトの二重起動検査... 二重起動されています、ソフトを終了します"), 0);
    // The refusal must come before the window class is registered.
    EXPECT_EQ(FindLine(child, L"ウインドウクラスを登録します"), -1);
    // The refused start gave the screen saver back, as the first instance's end does.
    EXPECT_FALSE(ScreenSaverActive());
    EndLibraryAndReset();
    EXPECT_TRUE(ScreenSaverActive());
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, saverBefore, nullptr, 0);
}

TEST_F(MainWindow, FullScreenWindowCoversTheDisplayTopMostWithoutCursor) {
    // Started by hand, because the helper used by the other tests starts in window mode.
    StartFreshLog();
    Morva::ChangeWindowMode(0);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    HWND window = Morva::MainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(StyleOf(window), 0x80000000u | WS_VISIBLE);
    EXPECT_EQ(ExStyleOf(window) & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));
    RECT rect = {};
    GetWindowRect(window, &rect);
    const RECT monitor = MonitorOf(window);
    EXPECT_EQ(rect.left, monitor.left);
    EXPECT_EQ(rect.top, monitor.top);
    int width, height;
    Morva::GetScreenSize(&width, &height);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    // Hidden: one show call brings the counter back to 0 exactly.
    EXPECT_EQ(Morva::WindowState.CursorShown, 0);
    // ShowCursor returns the new counter, and the cursor is visible from 0 upwards. One hide gives
    // -1, so one show returns 0; a cursor hidden twice would return -1 here. The next call hides
    // it again, to agree with the library's own record.
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ShowCursor(FALSE);
    std::vector<LogLine> lines = ReadLogLines();
    const int creation = FindLine(lines, L"フルスクリーンモード用のウインドウを作成します");
    EXPECT_GE(creation, 0);
    EXPECT_GT(FindLine(lines, L"カーソルを不可視にしました", creation), creation);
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
