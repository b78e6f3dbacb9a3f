// Keyboard and mouse against the real window: keys pressed with xdotool reach CheckAnyInput
// through the DirectInput keyboard and through the system key state; toggle keys never count;
// mouse buttons count only inside the client area.
#include "windowtesting.h"
#include <dinput.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "mvlib.h"
#include "testing.h"
#include "windows/mvinput.h"
#include "windows/mvwindow.h"

using namespace MorvaTest;

namespace {

// Parameter: 1 leaves the DirectInput keyboard out, so the system key state is translated.
class Keyboard : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Morva::InputState.Settings.KeyboardOff = GetParam();
        ASSERT_TRUE(StartLibraryInWindowMode());
        ASSERT_EQ(Morva::InputState.KeyboardDevice != nullptr, GetParam() == 0);
        ASSERT_TRUE(FocusMainWindow());
    }
    void TearDown() override {
        Morva::InputState.Settings = Morva::InputSettings{};
        EndLibraryAndReset();
    }
};

int HeldKeyCode() {
    int code = 0;
    PumpUntil([&] { return (code = Morva::CheckAnyInput()) != 0; });
    return code;
}

bool KeyStateBit(int code) {
    unsigned char keys[256];
    Morva::GetKeyStateAll(keys);
    return (keys[code] & 0x80) != 0;
}

std::wstring XWindow() { return std::to_wstring(XWindowOf(Morva::WindowState.MainWindow)); }

} // namespace

TEST_P(Keyboard, HeldKeysAreReportedByTheirKeyCodes) {
    struct Case {
        const wchar_t *Key;
        int Code;
    };
    const Case cases[] = {{L"space", 57}, {L"Left", 203}, {L"z", 44}, {L"Escape", 1}, {L"shift", 42}, {L"Next", 209}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Key)));
        ASSERT_TRUE(Xdo(std::wstring(L"keydown ") + c.Key));
        EXPECT_EQ(HeldKeyCode(), c.Code);
        ASSERT_TRUE(Xdo(std::wstring(L"keyup ") + c.Key));
        EXPECT_TRUE(PumpUntil([] { return Morva::CheckAnyInput() == 0; }));
    }
}

// A row of real keys, one at a time: each sets exactly its own code in the key state and clears it
// when released. The numeric pad is pressed with Num Lock on (its keys are cursor keys otherwise).
// The right-hand modifiers are pressed by their X key codes: by name, xdotool would press the
// left-hand key of the same modifier with them.
TEST_P(Keyboard, RealKeysReachTheKeyStateByTheirCodes) {
    struct Case {
        const wchar_t *Key;
        int Code;
    };
    const Case cases[] = {
        {L"a", DIK_A}, {L"m", DIK_M}, {L"z", DIK_Z}, {L"1", DIK_1}, {L"0", DIK_0}, {L"F1", DIK_F1}, {L"F10", DIK_F10},
        {L"F12", DIK_F12}, {L"Left", DIK_LEFT}, {L"Up", DIK_UP}, {L"Right", DIK_RIGHT}, {L"Down", DIK_DOWN},
        {L"Home", DIK_HOME}, {L"Delete", DIK_DELETE}, {L"Num_Lock", DIK_NUMLOCK}, {L"KP_End", DIK_NUMPAD1},
        {L"KP_Begin", DIK_NUMPAD5}, {L"KP_Prior", DIK_NUMPAD9}, {L"KP_Insert", DIK_NUMPAD0}, {L"KP_Add", DIK_ADD},
        {L"KP_Multiply", DIK_MULTIPLY}, {L"Pause", DIK_PAUSE}, {L"Shift_L", DIK_LSHIFT}, {L"62", DIK_RSHIFT},
        {L"Control_L", DIK_LCONTROL}, {L"105", DIK_RCONTROL}, {L"Alt_L", DIK_LMENU}, {L"108", DIK_RMENU},
    };
    auto held = [] {
        unsigned char keys[256];
        Morva::GetKeyStateAll(keys);
        std::vector<int> codes;
        for (int code = 0; code < 256; code++)
            if (keys[code] & 0x80) codes.push_back(code);
        return codes;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Key)));
        ASSERT_TRUE(Xdo(std::wstring(L"keydown ") + c.Key));
        std::vector<int> codes;
        PumpUntil([&] { return !(codes = held()).empty(); }, 3000);
        EXPECT_EQ(codes, std::vector<int>{c.Code});
        ASSERT_TRUE(Xdo(std::wstring(L"keyup ") + c.Key));
        EXPECT_TRUE(PumpUntil([&] { return held().empty(); }, 3000));
    }
    // Num Lock back off.
    ASSERT_TRUE(Xdo(L"key Num_Lock"));
    PumpFor(50);
}

TEST_P(Keyboard, TapsBetweenTwoPollsCountOnce) {
    // Pressed and released before the next poll: the state alone would show nothing.
    ASSERT_TRUE(Xdo(L"key space"));
    Sleep(200);
    EXPECT_EQ(HeldKeyCode(), 57);
    EXPECT_EQ(Morva::CheckAnyInput(), 0);

    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 100 100 click 1"));
    Sleep(200);
    EXPECT_EQ(HeldKeyCode(), -1);
    EXPECT_EQ(Morva::CheckAnyInput(), 0);
}

TEST_P(Keyboard, CapsLockAloneIsNoInput) {
    ASSERT_TRUE(Xdo(L"keydown Caps_Lock"));
    ASSERT_TRUE(PumpUntil([] { return KeyStateBit(58); }));
    EXPECT_EQ(Morva::CheckAnyInput(), 0);
    // A real key next to it still counts.
    ASSERT_TRUE(Xdo(L"keydown x"));
    EXPECT_EQ(HeldKeyCode(), 45);
    ASSERT_TRUE(Xdo(L"keyup x keyup Caps_Lock"));
    // Caps Lock was toggled on: toggle it back.
    ASSERT_TRUE(Xdo(L"key Caps_Lock"));
    EXPECT_TRUE(PumpUntil([] { return Morva::CheckAnyInput() == 0 && !KeyStateBit(58); }));
}

TEST_P(Keyboard, LeftButtonCountsInsideTheClientAreaOnly) {
    Morva::InputState.ClickCount = 0;
    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 320 240"));
    ASSERT_TRUE(Xdo(L"mousedown 1"));
    EXPECT_TRUE(PumpUntil([] { return Morva::CheckAnyInput() == -1; }));
    ASSERT_GE(Morva::InputState.ClickCount, 1);
    EXPECT_EQ(Morva::InputState.Clicks[0].Button, 1);
    EXPECT_EQ(Morva::InputState.Clicks[0].X, 320);
    EXPECT_EQ(Morva::InputState.Clicks[0].Y, 240);

    // Still held, moved to the top-left corner of the display, outside the window.
    ASSERT_TRUE(Xdo(L"mousemove 2 2"));
    ASSERT_TRUE(PumpUntil([] {
        int x = 0, y = 0;
        Morva::GetMousePosition(&x, &y);
        return x < 0 && y < 0;
    }));
    EXPECT_NE(Morva::GetMouseButtons() & 1, 0);
    EXPECT_EQ(Morva::CheckAnyInput(), 0);
    ASSERT_TRUE(Xdo(L"mouseup 1"));
    EXPECT_TRUE(PumpUntil([] { return (Morva::GetMouseButtons() & 1) == 0; }));
}

TEST_P(Keyboard, PrivateF10MessageCountsAsF10) {
    SendMessageW(Morva::WindowState.MainWindow, Morva::PrivateF10Message, 1, 0);
    EXPECT_EQ(Morva::CheckAnyInput(), 68);
    SendMessageW(Morva::WindowState.MainWindow, Morva::PrivateF10Message, 0, 0);
    EXPECT_EQ(Morva::CheckAnyInput(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyboardSources, Keyboard, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) { return info.param ? "SystemKeyState" : "DirectInput"; });

// The translation of the system's key state, against a table written here from the names of the
// system headers (virtual keys of winuser.h, DirectInput codes of dinput.h).
TEST(KeyTable, MapsEveryVirtualKeyToItsDirectInputCode) {
    std::vector<std::pair<int, int>> expected = {
        // Letters and digits.
        {'A', DIK_A}, {'B', DIK_B}, {'C', DIK_C}, {'D', DIK_D}, {'E', DIK_E}, {'F', DIK_F}, {'G', DIK_G}, {'H', DIK_H}, {'I', DIK_I},
        {'J', DIK_J}, {'K', DIK_K}, {'L', DIK_L}, {'M', DIK_M}, {'N', DIK_N}, {'O', DIK_O}, {'P', DIK_P}, {'Q', DIK_Q}, {'R', DIK_R},
        {'S', DIK_S}, {'T', DIK_T}, {'U', DIK_U}, {'V', DIK_V}, {'W', DIK_W}, {'X', DIK_X}, {'Y', DIK_Y}, {'Z', DIK_Z},
        {'0', DIK_0}, {'1', DIK_1}, {'2', DIK_2}, {'3', DIK_3}, {'4', DIK_4}, {'5', DIK_5}, {'6', DIK_6}, {'7', DIK_7}, {'8', DIK_8}, {'9', DIK_9},
        // Function keys.
        {VK_F1, DIK_F1}, {VK_F2, DIK_F2}, {VK_F3, DIK_F3}, {VK_F4, DIK_F4}, {VK_F5, DIK_F5}, {VK_F6, DIK_F6}, {VK_F7, DIK_F7},
        {VK_F8, DIK_F8}, {VK_F9, DIK_F9}, {VK_F10, DIK_F10}, {VK_F11, DIK_F11}, {VK_F12, DIK_F12}, {VK_F13, DIK_F13},
        // Cursor and editing keys.
        {VK_LEFT, DIK_LEFT}, {VK_UP, DIK_UP}, {VK_RIGHT, DIK_RIGHT}, {VK_DOWN, DIK_DOWN}, {VK_INSERT, DIK_INSERT},
        {VK_DELETE, DIK_DELETE}, {VK_HOME, DIK_HOME}, {VK_END, DIK_END}, {VK_PRIOR, DIK_PRIOR}, {VK_NEXT, DIK_NEXT},
        // Numeric pad.
        {VK_NUMPAD0, DIK_NUMPAD0}, {VK_NUMPAD1, DIK_NUMPAD1}, {VK_NUMPAD2, DIK_NUMPAD2}, {VK_NUMPAD3, DIK_NUMPAD3}, {VK_NUMPAD4, DIK_NUMPAD4},
        {VK_NUMPAD5, DIK_NUMPAD5}, {VK_NUMPAD6, DIK_NUMPAD6}, {VK_NUMPAD7, DIK_NUMPAD7}, {VK_NUMPAD8, DIK_NUMPAD8}, {VK_NUMPAD9, DIK_NUMPAD9},
        {VK_MULTIPLY, DIK_MULTIPLY}, {VK_ADD, DIK_ADD}, {VK_SUBTRACT, DIK_SUBTRACT}, {VK_DECIMAL, DIK_DECIMAL},
        {VK_DIVIDE, DIK_DIVIDE},
        // Modifiers, each side on its own.
        {VK_LSHIFT, DIK_LSHIFT}, {VK_RSHIFT, DIK_RSHIFT}, {VK_LCONTROL, DIK_LCONTROL}, {VK_RCONTROL, DIK_RCONTROL},
        {VK_LMENU, DIK_LMENU}, {VK_RMENU, DIK_RMENU}, {VK_LWIN, DIK_LWIN}, {VK_RWIN, DIK_RWIN}, {VK_APPS, DIK_APPS},
        // Whitespace, Escape, the locks, Pause and Print Screen.
        {VK_ESCAPE, DIK_ESCAPE}, {VK_TAB, DIK_TAB}, {VK_BACK, DIK_BACK}, {VK_RETURN, DIK_RETURN}, {VK_SPACE, DIK_SPACE},
        {VK_CAPITAL, DIK_CAPITAL}, {VK_NUMLOCK, DIK_NUMLOCK}, {VK_SCROLL, DIK_SCROLL}, {VK_PAUSE, DIK_PAUSE},
        {VK_SNAPSHOT, DIK_SYSRQ},
        // Punctuation of the US layout and the extra key of 102-key keyboards.
        {VK_OEM_1, DIK_SEMICOLON}, {VK_OEM_PLUS, DIK_EQUALS}, {VK_OEM_COMMA, DIK_COMMA}, {VK_OEM_MINUS, DIK_MINUS},
        {VK_OEM_PERIOD, DIK_PERIOD}, {VK_OEM_2, DIK_SLASH}, {VK_OEM_3, DIK_GRAVE}, {VK_OEM_4, DIK_LBRACKET},
        {VK_OEM_5, DIK_BACKSLASH}, {VK_OEM_6, DIK_RBRACKET}, {VK_OEM_7, DIK_APOSTROPHE}, {VK_OEM_102, DIK_OEM_102},
        // Japanese keys.
        {VK_KANA, DIK_KANA}, {VK_KANJI, DIK_KANJI}, {VK_CONVERT, DIK_CONVERT}, {VK_NONCONVERT, DIK_NOCONVERT},
    };
    std::vector<std::pair<int, int>> table;
    for (const auto &pair : Morva::VirtualKeyToKeyCode) table.emplace_back(pair[0], pair[1]);
    std::sort(expected.begin(), expected.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, expected);

    uint8_t virtualKeys[256] = {}, keyState[256];
    virtualKeys[VK_SPACE] = 0x80;
    virtualKeys[VK_RCONTROL] = 0x80;
    virtualKeys[VK_CAPITAL] = 0x01;   // toggled on, not held
    Morva::KeyStateFromVirtualKeys(virtualKeys, keyState);
    for (int code = 0; code < 256; code++)
        EXPECT_EQ(keyState[code], code == DIK_SPACE || code == DIK_RCONTROL ? 0x80 : 0) << code;
}

namespace {

class InactiveWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartLibraryInWindowMode()); }
    void TearDown() override { EndLibraryAndReset(); }
};

} // namespace

// Input operations wait while the window is inactive (without SetAlwaysRunFlag(1)); each way the
// window comes back ends the wait of a game polling GetKeyStateAll. The way back runs on another
// thread while this one waits; a wait still on after 8 s is let go (the window marked active) and
// the case fails.
TEST_F(InactiveWindow, EveryWayBackEndsTheWaitOfInputOperations) {
    OtherXProgram other;
    ASSERT_TRUE(other.Started);
    HWND window = Morva::WindowState.MainWindow;
    const std::wstring x = std::to_wstring(XWindowOf(window));
    struct Case {
        const char *Name;
        std::function<bool()> Away, Back;
    };
    const Case cases[] = {
        {"the X focus given to another program and back", [&] { return other.Focus(); },
         [&] { return Xdo(L"windowfocus --sync " + x); }},
        {"a click after the focus went away", [&] { return other.Focus(); },
         [&] { return Xdo(L"mousemove --window " + x + L" 100 100 click 1"); }},
        // Without a window manager the X server cannot minimise a window: the system commands do.
        // (sent, not posted: a pump with a minimised window keeps the caller until the restore).
        {"a minimise and a restore", [&] { return SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0) == 0; },
         [&] { return PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0) != 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(FocusMainWindow());
        ASSERT_TRUE(c.Away());
        ASSERT_TRUE(PumpUntil([] { return Morva::GetWindowActiveFlag() == 0; }, 5000));
        std::atomic<bool> returned{false}, rescued{false}, backSent{false};
        std::thread back([&] {
            Sleep(300);
            backSent = c.Back();
        });
        std::thread watchdog([&] {
            for (int i = 0; i < 800 && !returned; i++) Sleep(10);
            if (!returned) {
                rescued = true;
                Morva::WindowState.WindowMinimized = 0;
                Morva::WindowState.WindowActive = 1;
            }
        });
        unsigned char keys[256];
        EXPECT_EQ(Morva::GetKeyStateAll(keys), 0);
        returned = true;
        back.join();
        watchdog.join();
        EXPECT_TRUE(backSent.load());
        EXPECT_FALSE(rescued.load());
        EXPECT_EQ(Morva::GetWindowActiveFlag(), 1);
    }
}

TEST(SystemVersion, TheLibrarySeesTheWindowsOfItsRun) { ExpectTheWindowsOfThisRun(); }
