// Keyboard and mouse against the real window: keys pressed with xdotool reach CheckAnyInput
// through the DirectInput keyboard and through the system key state; toggle keys never count;
// mouse buttons count only inside the client area.
#include "windowtesting.h"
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

std::wstring XWindow() { return std::to_wstring(XWindowOf(Morva::MainWindow)); }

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
    SendMessageW(Morva::MainWindow, Morva::PrivateF10Message, 1, 0);
    EXPECT_EQ(Morva::CheckAnyInput(), 68);
    SendMessageW(Morva::MainWindow, Morva::PrivateF10Message, 0, 0);
    EXPECT_EQ(Morva::CheckAnyInput(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyboardSources, Keyboard, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) { return info.param ? "SystemKeyState" : "DirectInput"; });

TEST(KeyTable, MapsEveryVirtualKeyOnceToADistinctKeyCode) {
    bool virtualSeen[256] = {}, codeSeen[256] = {};
    for (const auto &pair : Morva::VirtualKeyToKeyCode) {
        EXPECT_FALSE(virtualSeen[pair[0]]) << static_cast<int>(pair[0]);
        EXPECT_FALSE(codeSeen[pair[1]]) << static_cast<int>(pair[1]);
        virtualSeen[pair[0]] = codeSeen[pair[1]] = true;
    }
    uint8_t virtualKeys[256] = {}, keyState[256];
    virtualKeys[VK_SPACE] = 0x80;
    virtualKeys[VK_CAPITAL] = 0x01;   // toggled on, not held
    Morva::KeyStateFromVirtualKeys(virtualKeys, keyState);
    for (int code = 0; code < 256; code++) EXPECT_EQ(keyState[code], code == 57 ? 0x80 : 0) << code;
}
