// Key and mouse-button edges against the real window, driven with xdotool: each press and release
// is seen at exactly one of the program's pumps, a tap between two pumps too, and the pumps that
// queries run between two of them leave the edges alone; the named key codes are the codes real
// keys reach. The mouse position is the draw-screen pixel the window shows under the cursor,
// whatever the window's scale.
#include "windowtesting.h"
#include <dinput.h>

#include <functional>
#include <vector>

#include "mvlib.h"
#include "testing.h"
#include "windows/mvinput.h"
#include "windows/mvwindow.h"

using namespace MorvaTest;

namespace {

// What one pump left behind.
struct PumpEdges {
    std::vector<int> Pressed, Released, Held;
    int MousePressed, MouseReleased;
    bool Quiet() const { return Pressed.empty() && Released.empty() && MousePressed == 0 && MouseReleased == 0; }
};

PumpEdges ReadEdges() {
    PumpEdges e;
    for (int key = 0; key < 256; key++) {
        if (Morva::CheckKeyPressed(key) == 1) e.Pressed.push_back(key);
        if (Morva::CheckKeyReleased(key) == 1) e.Released.push_back(key);
        if (Morva::CheckKeyHeld(key) == 1) e.Held.push_back(key);
    }
    e.MousePressed = Morva::GetMouseButtonsPressed();
    e.MouseReleased = Morva::GetMouseButtonsReleased();
    return e;
}

PumpEdges PumpOnce() {
    Morva::ProcessWindowMessages();
    return ReadEdges();
}

// Pumps 1 ms apart until one pump's edges satisfy done (or five seconds passed); every pump's edges.
std::vector<PumpEdges> PumpUntilEdges(const std::function<bool(const PumpEdges &)> &done) {
    std::vector<PumpEdges> pumps;
    const DWORD start = GetTickCount();
    do {
        Sleep(1);
        pumps.push_back(PumpOnce());
    } while (!done(pumps.back()) && GetTickCount() - start < 5000);
    return pumps;
}

std::wstring XWindow() { return std::to_wstring(XWindowOf(Morva::WindowState.MainWindow)); }

// Parameter: 1 leaves the DirectInput keyboard out, so the system key state is translated.
class Edges : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Morva::InputState.Settings.KeyboardOff = GetParam();
        ASSERT_TRUE(StartLibraryInWindowMode());
        ASSERT_TRUE(FocusMainWindow());
        PumpUntilEdges([](const PumpEdges &e) { return e.Quiet() && e.Held.empty(); });
    }
    void TearDown() override {
        Morva::InputState.Settings = Morva::InputSettings{};
        EndLibraryAndReset();
    }
};

} // namespace

TEST_P(Edges, EachPressAndReleaseIsSeenAtOnePump) {
    struct Case {
        const wchar_t *Key;
        int Code;
    };
    const Case cases[] = {
        {L"space", Morva::KeySpace}, {L"a", Morva::KeyA}, {L"m", Morva::KeyM}, {L"7", Morva::Key7},
        {L"Left", Morva::KeyLeft}, {L"Down", Morva::KeyDown}, {L"Return", Morva::KeyEnter},
        {L"BackSpace", Morva::KeyBackspace}, {L"Escape", Morva::KeyEscape}, {L"F5", Morva::KeyF5},
        {L"F11", Morva::KeyF11}, {L"Control_L", Morva::KeyLeftControl}, {L"Shift_L", Morva::KeyLeftShift},
        {L"Delete", Morva::KeyDelete}, {L"Prior", Morva::KeyPageUp}, {L"minus", Morva::KeyMinus},
        {L"slash", Morva::KeySlash}, {L"KP_Multiply", Morva::KeyNumpadMultiply}, {L"KP_Subtract", Morva::KeyNumpadSubtract},
    };
    const std::vector<int> none;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Key)));
        const std::vector<int> only = {c.Code};
        ASSERT_TRUE(Xdo(std::wstring(L"keydown ") + c.Key));
        std::vector<PumpEdges> pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
        EXPECT_EQ(pumps.back().Pressed, only);
        EXPECT_EQ(pumps.back().Held, only);
        // Held: no further edges.
        for (int i = 0; i < 10; i++) {
            Sleep(2);
            const PumpEdges e = PumpOnce();
            EXPECT_TRUE(e.Quiet()) << i;
            EXPECT_EQ(e.Held, only) << i;
        }
        ASSERT_TRUE(Xdo(std::wstring(L"keyup ") + c.Key));
        pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
        EXPECT_EQ(pumps.back().Released, only);
        EXPECT_EQ(pumps.back().Pressed, none);
        EXPECT_EQ(pumps.back().Held, none);
        for (int i = 0; i < 5; i++) {
            Sleep(2);
            EXPECT_TRUE(PumpOnce().Quiet()) << i;
        }
    }
}

// Pressed and let go before the next pump: pressed (and held) at that pump, released at the one after.
TEST_P(Edges, ATapBetweenTwoPumpsIsPressedThenReleased) {
    const std::vector<int> x = {Morva::KeyX}, none;
    ASSERT_TRUE(Xdo(L"key x"));
    Sleep(300);
    std::vector<PumpEdges> pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
    EXPECT_EQ(pumps.back().Pressed, x);
    EXPECT_EQ(pumps.back().Held, x);
    PumpEdges next = PumpOnce();
    EXPECT_EQ(next.Released, x);
    EXPECT_EQ(next.Pressed, none);
    EXPECT_EQ(next.Held, none);

    ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 100 100 click 1"));
    Sleep(300);
    pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
    EXPECT_EQ(pumps.back().MousePressed, Morva::MouseButtonLeft);
    next = PumpOnce();
    EXPECT_EQ(next.MouseReleased, Morva::MouseButtonLeft);
    EXPECT_EQ(next.MousePressed, 0);
}

// A key-down message with the repeat bit (the key was down before) is no press: one that comes
// after the key's release, late from the queue, must not press it again.
TEST_P(Edges, ARepeatIsNoPress) {
    ASSERT_TRUE(Xdo(L"keydown q"));
    PumpUntilEdges([](const PumpEdges &e) { return !e.Pressed.empty(); });
    ASSERT_TRUE(Xdo(L"keyup q"));
    PumpUntilEdges([](const PumpEdges &e) { return !e.Released.empty(); });
    const LPARAM repeat = 1 | (LPARAM(DIK_Q) << 16) | (LPARAM(1) << 30);
    PostMessageW(Morva::WindowState.MainWindow, WM_KEYDOWN, 'Q', repeat);
    for (int i = 0; i < 5; i++) {
        Sleep(2);
        EXPECT_TRUE(PumpOnce().Quiet()) << i;
    }
}

// CheckAnyInput, GetKeyStateAll and the keyboard form of GetPadInputState pump to update the key
// state; those pumps are not the program's, so the edges of its last pump stay.
TEST_P(Edges, QueriesBetweenPumpsLeaveTheEdges) {
    const auto query = [] {
        unsigned char keys[256];
        for (int i = 0; i < 3; i++) {
            Sleep(2);   // a new millisecond: each query reads the key state again
            Morva::CheckAnyInput();
            Morva::GetKeyStateAll(keys);
            Morva::GetPadInputState(0x1001);
        }
    };
    ASSERT_TRUE(Xdo(L"keydown z"));
    PumpUntilEdges([](const PumpEdges &e) { return !e.Pressed.empty(); });
    query();
    EXPECT_EQ(Morva::CheckKeyPressed(Morva::KeyZ), 1);
    EXPECT_EQ(Morva::GetPadInputPressed(0x1001), Morva::PadButton0);   // Z is the first pad's button 0
    ASSERT_TRUE(Xdo(L"keyup z"));
    PumpUntilEdges([](const PumpEdges &e) { return !e.Released.empty(); });
    query();
    EXPECT_EQ(Morva::CheckKeyReleased(Morva::KeyZ), 1);
    EXPECT_EQ(Morva::GetPadInputReleased(0x1001), Morva::PadButton0);
    EXPECT_EQ(Morva::CheckKeyPressed(Morva::KeyZ), 0);
}

TEST_P(Edges, MouseButtonsPressedAndReleasedOnce) {
    struct Case {
        int XButton, Bit;
    };
    for (const Case c : {Case{1, Morva::MouseButtonLeft}, Case{3, Morva::MouseButtonRight}, Case{2, Morva::MouseButtonMiddle}}) {
        SCOPED_TRACE(c.XButton);
        ASSERT_TRUE(Xdo(L"mousemove --window " + XWindow() + L" 320 240 mousedown " + std::to_wstring(c.XButton)));
        std::vector<PumpEdges> pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
        EXPECT_EQ(pumps.back().MousePressed, c.Bit);
        for (int i = 0; i < 5; i++) {
            Sleep(2);
            EXPECT_TRUE(PumpOnce().Quiet()) << i;
        }
        ASSERT_TRUE(Xdo(L"mouseup " + std::to_wstring(c.XButton)));
        pumps = PumpUntilEdges([](const PumpEdges &e) { return !e.Quiet(); });
        EXPECT_EQ(pumps.back().MouseReleased, c.Bit);
        EXPECT_EQ(pumps.back().MousePressed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyboardSources, Edges, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) { return info.param ? "SystemKeyState" : "DirectInput"; });

// The named key codes are DirectInput's, against the names of the system header.
TEST(KeyNames, AreTheDirectInputCodes) {
    const std::pair<int, int> names[] = {
        {Morva::KeyEscape, DIK_ESCAPE}, {Morva::Key1, DIK_1}, {Morva::Key2, DIK_2}, {Morva::Key3, DIK_3},
        {Morva::Key4, DIK_4}, {Morva::Key5, DIK_5}, {Morva::Key6, DIK_6}, {Morva::Key7, DIK_7}, {Morva::Key8, DIK_8},
        {Morva::Key9, DIK_9}, {Morva::Key0, DIK_0}, {Morva::KeyA, DIK_A}, {Morva::KeyB, DIK_B}, {Morva::KeyC, DIK_C},
        {Morva::KeyD, DIK_D}, {Morva::KeyE, DIK_E}, {Morva::KeyF, DIK_F}, {Morva::KeyG, DIK_G}, {Morva::KeyH, DIK_H},
        {Morva::KeyI, DIK_I}, {Morva::KeyJ, DIK_J}, {Morva::KeyK, DIK_K}, {Morva::KeyL, DIK_L}, {Morva::KeyM, DIK_M},
        {Morva::KeyN, DIK_N}, {Morva::KeyO, DIK_O}, {Morva::KeyP, DIK_P}, {Morva::KeyQ, DIK_Q}, {Morva::KeyR, DIK_R},
        {Morva::KeyS, DIK_S}, {Morva::KeyT, DIK_T}, {Morva::KeyU, DIK_U}, {Morva::KeyV, DIK_V}, {Morva::KeyW, DIK_W},
        {Morva::KeyX, DIK_X}, {Morva::KeyY, DIK_Y}, {Morva::KeyZ, DIK_Z}, {Morva::KeyF1, DIK_F1}, {Morva::KeyF2, DIK_F2},
        {Morva::KeyF3, DIK_F3}, {Morva::KeyF4, DIK_F4}, {Morva::KeyF5, DIK_F5}, {Morva::KeyF6, DIK_F6},
        {Morva::KeyF7, DIK_F7}, {Morva::KeyF8, DIK_F8}, {Morva::KeyF9, DIK_F9}, {Morva::KeyF10, DIK_F10},
        {Morva::KeyF11, DIK_F11}, {Morva::KeyF12, DIK_F12}, {Morva::KeyF13, DIK_F13}, {Morva::KeyF14, DIK_F14},
        {Morva::KeyF15, DIK_F15}, {Morva::KeyUp, DIK_UP}, {Morva::KeyDown, DIK_DOWN}, {Morva::KeyLeft, DIK_LEFT},
        {Morva::KeyRight, DIK_RIGHT}, {Morva::KeyInsert, DIK_INSERT}, {Morva::KeyDelete, DIK_DELETE},
        {Morva::KeyHome, DIK_HOME}, {Morva::KeyEnd, DIK_END}, {Morva::KeyPageUp, DIK_PRIOR},
        {Morva::KeyPageDown, DIK_NEXT}, {Morva::KeyTab, DIK_TAB}, {Morva::KeyBackspace, DIK_BACK},
        {Morva::KeyEnter, DIK_RETURN}, {Morva::KeySpace, DIK_SPACE}, {Morva::KeyLeftShift, DIK_LSHIFT},
        {Morva::KeyRightShift, DIK_RSHIFT}, {Morva::KeyLeftControl, DIK_LCONTROL},
        {Morva::KeyRightControl, DIK_RCONTROL}, {Morva::KeyLeftAlt, DIK_LMENU}, {Morva::KeyRightAlt, DIK_RMENU},
        {Morva::KeyLeftWindows, DIK_LWIN}, {Morva::KeyRightWindows, DIK_RWIN}, {Morva::KeyApplications, DIK_APPS},
        {Morva::KeyCapsLock, DIK_CAPITAL}, {Morva::KeyNumLock, DIK_NUMLOCK}, {Morva::KeyScrollLock, DIK_SCROLL},
        {Morva::KeyPrintScreen, DIK_SYSRQ}, {Morva::KeyPause, DIK_PAUSE}, {Morva::KeyNumpad0, DIK_NUMPAD0},
        {Morva::KeyNumpad1, DIK_NUMPAD1}, {Morva::KeyNumpad2, DIK_NUMPAD2}, {Morva::KeyNumpad3, DIK_NUMPAD3},
        {Morva::KeyNumpad4, DIK_NUMPAD4}, {Morva::KeyNumpad5, DIK_NUMPAD5}, {Morva::KeyNumpad6, DIK_NUMPAD6},
        {Morva::KeyNumpad7, DIK_NUMPAD7}, {Morva::KeyNumpad8, DIK_NUMPAD8}, {Morva::KeyNumpad9, DIK_NUMPAD9},
        {Morva::KeyNumpadMultiply, DIK_MULTIPLY}, {Morva::KeyNumpadAdd, DIK_ADD},
        {Morva::KeyNumpadSubtract, DIK_SUBTRACT}, {Morva::KeyNumpadDecimal, DIK_DECIMAL},
        {Morva::KeyNumpadDivide, DIK_DIVIDE}, {Morva::KeyNumpadEnter, DIK_NUMPADENTER}, {Morva::KeyMinus, DIK_MINUS},
        {Morva::KeyEquals, DIK_EQUALS}, {Morva::KeyLeftBracket, DIK_LBRACKET}, {Morva::KeyRightBracket, DIK_RBRACKET},
        {Morva::KeySemicolon, DIK_SEMICOLON}, {Morva::KeyApostrophe, DIK_APOSTROPHE}, {Morva::KeyGrave, DIK_GRAVE},
        {Morva::KeyBackslash, DIK_BACKSLASH}, {Morva::KeyComma, DIK_COMMA}, {Morva::KeyPeriod, DIK_PERIOD},
        {Morva::KeySlash, DIK_SLASH}, {Morva::KeyOem102, DIK_OEM_102}, {Morva::KeyKana, DIK_KANA},
        {Morva::KeyKanji, DIK_KANJI}, {Morva::KeyConvert, DIK_CONVERT}, {Morva::KeyNoConvert, DIK_NOCONVERT},
        {Morva::KeyYen, DIK_YEN}, {Morva::KeyCircumflex, DIK_CIRCUMFLEX}, {Morva::KeyAt, DIK_AT},
        {Morva::KeyColon, DIK_COLON},
    };
    for (const auto &name : names) EXPECT_EQ(name.first, name.second);
    // Every key the system key state is translated for has a name.
    for (const auto &pair : Morva::VirtualKeyToKeyCode) {
        bool named = false;
        for (const auto &name : names) named = named || name.first == pair[1];
        EXPECT_TRUE(named) << "no name for key code " << int(pair[1]);
    }
}

// The mouse position against the picture: markers drawn at known screen pixels are found on the
// X screen, the cursor is put on each, and GetMousePosition must give the marker's pixel, with the
// window's client area at the screen's size, twice its size, and 1.5 x 2 its size (the picture
// is centred in it, keeping its aspect). A maximised window is not tried: without a window
// manager Wine cannot maximise one.
TEST(MousePosition, IsThePixelOfTheDrawScreenUnderTheCursor) {
    struct Marker {
        int X, Y;
        uint32_t Color;
    };
    const Marker markers[] = {{100, 50, 0xFF0000}, {317, 233, 0x00FF00}, {637, 477, 0x0000FF}};
    struct Case {
        const char *Name;
        double RateX, RateY;
    };
    const Case cases[] = {{"the screen's size", 1.0, 1.0}, {"twice the size", 2.0, 2.0}, {"1.5 x 2", 1.5, 2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Morva::SetWindowSizeExtendRate(c.RateX, c.RateY);
        ASSERT_TRUE(StartLibraryInWindowMode());
        ASSERT_TRUE(FocusMainWindow());
        RECT client = {};
        GetClientRect(Morva::WindowState.MainWindow, &client);
        POINT origin = {0, 0};
        ClientToScreen(Morva::WindowState.MainWindow, &origin);
        Morva::ScreenSetTarget(Morva::ScreenBackHandle);
        std::vector<uint32_t> pixels;
        // Each marker's pixels on the X screen: near its colour (the 16-bit screen rounds it).
        const auto looksLike = [](uint32_t p, uint32_t color) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = (p >> shift) & 255, b = (color >> shift) & 255;
                if (a < b - 40 || a > b + 40) return false;
            }
            return true;
        };
        const auto centre = [&](uint32_t color, int *x, int *y) {
            int64_t sumX = 0, sumY = 0, count = 0;
            for (int py = 0; py < client.bottom; py++)
                for (int px = 0; px < client.right; px++)
                    if (looksLike(pixels[static_cast<size_t>(py) * client.right + px], color)) {
                        sumX += px;
                        sumY += py;
                        count++;
                    }
            if (count == 0) return false;
            *x = static_cast<int>(sumX / count);
            *y = static_cast<int>(sumY / count);
            return true;
        };
        const DWORD start = GetTickCount();
        bool shown = false;
        do {
            Morva::ScreenClear();
            for (const Marker &m : markers) Morva::PrimitiveBox(m.X - 1, m.Y - 1, m.X + 2, m.Y + 2, m.Color, 1);
            Morva::ScreenPresent();
            PumpFor(100);
            pixels = XScreenPixels(origin.x, origin.y, client.right, client.bottom);
            int x, y;
            shown = pixels.size() == static_cast<size_t>(client.right) * client.bottom && centre(markers[0].Color, &x, &y);
        } while (!shown && GetTickCount() - start < 10000);
        ASSERT_TRUE(shown);
        for (const Marker &m : markers) {
            SCOPED_TRACE(testing::Message() << m.X << ", " << m.Y);
            int x = 0, y = 0;
            ASSERT_TRUE(centre(m.Color, &x, &y));
            ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(origin.x + x) + L" " + std::to_wstring(origin.y + y)));
            int mouseX = -100, mouseY = -100;
            EXPECT_TRUE(PumpUntil([&] { return Morva::GetMousePosition(&mouseX, &mouseY) == 0 && mouseX == m.X && mouseY == m.Y; }, 3000));
            EXPECT_EQ(mouseX, m.X);
            EXPECT_EQ(mouseY, m.Y);
        }
        // Left of the client area is left of the screen.
        if (origin.x >= 3) {
            ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(origin.x - 3) + L" " + std::to_wstring(origin.y + 10)));
            int mouseX = 0, mouseY = 0;
            EXPECT_TRUE(PumpUntil([&] { return Morva::GetMousePosition(&mouseX, &mouseY) == 0 && mouseX < 0; }, 3000));
        }
        EndLibraryAndReset();
    }
}
