// The message pump and the window procedure against the real window: closing, minimising, the
// wheel, typed characters, system commands and the Alt + Enter mode switch.
#include <atomic>
#include <thread>
#include <vector>

#include "windowtesting.h"
#include <shlobj.h>
#include "mvlib.h"
#include "testing.h"
#include "windows/mvwindow.h"

using namespace MorvaTest;

namespace {

class Pump : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartLibraryInWindowMode()); }
    void TearDown() override {
        Morva::SystemInfo.OsCode = SavedOsCode;
        EndLibraryAndReset();
    }
    const int SavedOsCode = Morva::SystemInfo.OsCode;
};

std::vector<int> DrainCharacters() {
    std::vector<int> codes;
    for (int code = Morva::PopInputChar(); code != 0; code = Morva::PopInputChar()) codes.push_back(code);
    return codes;
}

// Pumps until a character equal to last arrives; returns everything collected.
std::vector<int> CollectCharactersUntil(int last) {
    std::vector<int> codes;
    PumpUntil([&] {
        for (int code = Morva::PopInputChar(); code != 0; code = Morva::PopInputChar()) codes.push_back(code);
        return !codes.empty() && codes.back() == last;
    });
    return codes;
}

std::wstring XWindow() { return std::to_wstring(XWindowOf(Morva::WindowState.MainWindow)); }

} // namespace

TEST_F(Pump, ClosingTheWindowEndsEveryLaterPump) {
    EXPECT_EQ(Morva::ProcessWindowMessages(), 0);
    PostMessageW(Morva::WindowState.MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    int result = 0;
    PumpUntil([&] { return (result = Morva::ProcessWindowMessages()) == -1; });
    ASSERT_EQ(result, -1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(Morva::ProcessWindowMessages(), -1);
    EXPECT_EQ(Morva::LibraryState.WindowClosed, 1);
    EXPECT_EQ(Morva::LibraryState.LibraryEnding, 4);
    EXPECT_EQ(Morva::EndLibrary(), 0);
    EXPECT_EQ(Morva::WindowState.MainWindow, nullptr);
    std::vector<LogLine> lines = ReadLogLines();
    const int closing = FindLine(lines, L"ウインドウを閉じようとしています");
    ASSERT_GE(closing, 0);
    EXPECT_GT(FindLine(lines, L"ソフトを終了する準備が整いました", closing), closing);
}

TEST_F(Pump, MinimisedWindowHoldsThePumpUntilRestored) {
    struct Case {
        int AlwaysRun;
        bool HeldUntilRestore;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.AlwaysRun ? "always run" : "default");
        Morva::SetAlwaysRunFlag(c.AlwaysRun);
        ASSERT_TRUE(PumpUntil([] { return Morva::GetWindowActiveFlag() == 1; }));
        std::atomic<bool> restoreSent{false};
        HWND window = Morva::WindowState.MainWindow;
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_EQ(Morva::WindowState.WindowMinimized, 1);
        std::thread restorer([&] {
            Sleep(1500);
            restoreSent = true;
            PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        });
        EXPECT_EQ(Morva::ProcessWindowMessages(), 0);
        EXPECT_EQ(restoreSent.load(), c.HeldUntilRestore);
        restorer.join();
        EXPECT_TRUE(PumpUntil([] { return Morva::WindowState.WindowMinimized == 0; }));
    }
}

// A minimised window that is activated (as by its task bar button: the activation carries the
// minimised flag) counts as inactive; a restore that brings no new activation, the window being
// the active one already, must bring the window back itself (else the pump holds the program).
TEST_F(Pump, RestoredWindowRunsWithoutANewActivation) {
    ASSERT_TRUE(FocusMainWindow());
    HWND window = Morva::WindowState.MainWindow;
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_EQ(Morva::WindowState.WindowMinimized, 1);
    SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
    ASSERT_EQ(Morva::WindowState.WindowActive, 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ASSERT_EQ(Morva::WindowState.WindowMinimized, 0);
    ASSERT_EQ(GetActiveWindow(), window);
    // A pump that holds is let go after three seconds, and the test fails.
    std::atomic<bool> returned{false}, rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !returned; i++) Sleep(10);
        if (!returned) {
            rescued = true;
            Morva::WindowState.Settings.AlwaysRun = 1;
        }
    });
    EXPECT_EQ(Morva::ProcessWindowMessages(), 0);
    returned = true;
    watchdog.join();
    EXPECT_FALSE(rescued.load());
    EXPECT_EQ(Morva::GetWindowActiveFlag(), 1);
}

// With the cursor hidden by the program it shows outside the client area (here: dragged out with
// the mouse captured, as a program does while dragging, so the window still gets the moves) and
// hides again inside.
TEST_F(Pump, HiddenCursorShowsOutsideTheClientArea) {
    ASSERT_TRUE(FocusMainWindow());
    auto systemShows = [] {
        CURSORINFO info = {};
        info.cbSize = sizeof(info);
        return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
    };
    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 320 240"));
    PumpFor(100);
    Morva::UpdateCursorVisibility(0);
    PumpFor(50);
    EXPECT_EQ(Morva::WindowState.CursorShown, 0);
    EXPECT_FALSE(systemShows());
    ASSERT_TRUE(Xdo(L"mousedown 1"));
    PumpFor(50);
    SetCapture(Morva::WindowState.MainWindow);
    ASSERT_TRUE(Xdo(L"mousemove 2 2"));
    EXPECT_TRUE(PumpUntil([] { return Morva::WindowState.CursorShown == 1; }, 3000));
    EXPECT_TRUE(systemShows());
    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 300 200"));
    EXPECT_TRUE(PumpUntil([] { return Morva::WindowState.CursorShown == 0; }, 3000));
    ReleaseCapture();
    ASSERT_TRUE(Xdo(L"mouseup 1"));
    PumpFor(50);
    EXPECT_EQ(Morva::WindowState.CursorShown, 0);
    Morva::UpdateCursorVisibility(1);
    EXPECT_EQ(Morva::WindowState.CursorShown, 1);
    Morva::WindowState.Settings.MouseDisplay = Morva::MouseDisplayDefault;
}

// The cursor clip follows the window: taken once the cursor is inside, released with the window
// (the deactivation that comes with the close must still be handled).
TEST_F(Pump, CursorClipEndsWithTheWindow) {
    ASSERT_TRUE(FocusMainWindow());
    RECT desktop = {};
    GetClipCursor(&desktop);
    Morva::WindowState.Settings.ClipCursorToWindow = 1;
    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 100 100"));
    ASSERT_TRUE(PumpUntil([] { return Morva::WindowState.ClipCursorActive == 1; }, 3000));
    RECT clip = {};
    GetClipCursor(&clip);
    const RECT client = Morva::WindowState.ClientRect;
    EXPECT_EQ(clip.left, client.left);
    EXPECT_EQ(clip.bottom, client.bottom);
    ASSERT_EQ(Morva::EndLibrary(), 0);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, desktop.left);
    EXPECT_EQ(clip.top, desktop.top);
    EXPECT_EQ(clip.right, desktop.right);
    EXPECT_EQ(clip.bottom, desktop.bottom);
    ClipCursor(nullptr);
}

// Dropped file names are kept and the drop's memory is freed, also when the name query of the
// system is missing.
TEST_F(Pump, DroppedFilesAreKeptAndTheDropFreed) {
    for (bool queryBound : {true, false}) {
        SCOPED_TRACE(queryBound ? "names read" : "no name query");
        const wchar_t names[] = L"C:\\a.png\0D:\\b\0";
        HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + sizeof(names) + 2);
        ASSERT_NE(drop, nullptr);
        DROPFILES *files = static_cast<DROPFILES *>(GlobalLock(drop));
        files->pFiles = sizeof(DROPFILES);
        files->fWide = TRUE;
        memcpy(files + 1, names, sizeof(names));
        GlobalUnlock(drop);
        auto &query = Morva::Os().DragQueryFileW;
        const auto saved = query;
        if (!queryBound) query = nullptr;
        SendMessageW(Morva::WindowState.MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        query = saved;
        EXPECT_EQ(Morva::WindowState.DroppedFileCount, queryBound ? 2 : 0);
        if (queryBound && Morva::WindowState.DroppedFileCount == 2) {
            EXPECT_STREQ(Morva::WindowState.DroppedFiles[0], L"C:\\a.png");
            EXPECT_STREQ(Morva::WindowState.DroppedFiles[1], L"D:\\b");
        }
        // A freed global block has no size any more.
        EXPECT_EQ(GlobalSize(drop), 0u);
        Morva::FreeDroppedFiles();
    }
}

TEST_F(Pump, WheelStepsAddUpUntilTheDirectionChanges) {
    ASSERT_TRUE(FocusMainWindow());
    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 320 240"));
    Morva::GetMouseWheelDelta(0, 1);
    ASSERT_TRUE(Xdo(L"click 4"));
    ASSERT_TRUE(PumpUntil([] { return Morva::GetMouseWheelDelta(0, 0) == 120; }));
    ASSERT_TRUE(Xdo(L"click 4"));
    ASSERT_TRUE(PumpUntil([] { return Morva::GetMouseWheelDelta(0, 0) == 240; }));
    ASSERT_TRUE(Xdo(L"click 5"));
    EXPECT_TRUE(PumpUntil([] { return Morva::GetMouseWheelDelta(0, 0) == -120; }));
    EXPECT_EQ(Morva::GetMouseWheelDelta(0, 1), -120);
}

TEST_F(Pump, TypedCharactersReachTheBuffer) {
    ASSERT_TRUE(FocusMainWindow());
    DrainCharacters();
    // Ctrl+J types a line feed and Ctrl+G a bell; a marks the end.
    ASSERT_TRUE(Xdo(L"key ctrl+j ctrl+g a"));
    EXPECT_EQ(CollectCharactersUntil('a'), (std::vector<int>{13, 'a'}));
    // Control keys of the editing table arrive from their key-down messages.
    ASSERT_TRUE(Xdo(L"key Left Delete b"));
    EXPECT_EQ(CollectCharactersUntil('b'), (std::vector<int>{29, 16, 'b'}));
}

TEST_F(Pump, QuickRepeatsAreDroppedOnNewerSystems) {
    struct Case {
        int OsCode;
        std::vector<int> Expected;
    };
    const Case cases[] = {{Morva::OsCode_Windows10, {'x', 29, 'y'}}, {Morva::OsCode_Windows7, {'x', 'x', 29, 29, 'y'}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.OsCode);
        Morva::SystemInfo.OsCode = c.OsCode;
        DrainCharacters();
        HWND window = Morva::WindowState.MainWindow;
        // Posted together: the same message time, well within 40 ms.
        PostMessageW(window, WM_CHAR, 'x', 0);
        PostMessageW(window, WM_CHAR, 'x', 0);
        PostMessageW(window, WM_KEYDOWN, VK_LEFT, 0);
        PostMessageW(window, WM_KEYDOWN, VK_LEFT, 0);
        PostMessageW(window, WM_CHAR, 'y', 0);
        EXPECT_EQ(CollectCharactersUntil('y'), c.Expected);
    }
}

TEST_F(Pump, ScreenSaverAndMonitorPowerAreSuppressed) {
    const WPARAM commands[] = {SC_SCREENSAVE, SC_MONITORPOWER};
    for (WPARAM command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(SendMessageW(Morva::WindowState.MainWindow, WM_SYSCOMMAND, command, 2), 1);
    }
}

TEST_F(Pump, AltEnterSwitchesModesOnlyWithTheMaximizeBoxSwitch) {
    ASSERT_TRUE(FocusMainWindow());
    Morva::WindowState.LastSystemChar = 0;
    ASSERT_TRUE(Xdo(L"key alt+Return"));
    ASSERT_TRUE(PumpUntil([] { return Morva::WindowState.LastSystemChar == 13; }));
    PumpFor(50);
    EXPECT_EQ(Morva::LibraryState.WindowModeFlag, 1);

    Morva::SetMaximizeBoxSwitch(1);
    HWND window = Morva::WindowState.MainWindow;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_MAXIMIZEBOX, static_cast<DWORD>(WS_MAXIMIZEBOX));
    ASSERT_TRUE(FocusMainWindow());
    ASSERT_TRUE(Xdo(L"key alt+Return"));
    ASSERT_TRUE(PumpUntil([] { return Morva::LibraryState.WindowModeFlag == 0; }));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~(WS_CLIPSIBLINGS | WS_VISIBLE), 0x80000000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));

    ASSERT_TRUE(FocusMainWindow());
    ASSERT_TRUE(Xdo(L"key alt+Return"));
    ASSERT_TRUE(PumpUntil([] { return Morva::LibraryState.WindowModeFlag == 1; }));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS, 0x80CA0000u | WS_VISIBLE | WS_MAXIMIZEBOX);
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}
