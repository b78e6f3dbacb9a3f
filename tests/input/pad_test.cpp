// Pads read through a substitute XInput state source: scaling, dead zones, triggers, the direction
// pad, the state bits, the keyboard map and vibration timed by the pump.
#include "windowtesting.h"
#include "mvlib.h"
#include "testing.h"
#include "windows/mvinput.h"
#include "windows/mvwindow.h"

using namespace MorvaTest;

namespace {

// The pad as the tests want it seen. FakeGetState copies it whole at each read, so a test changes
// the input by writing here and then forcing or awaiting a new read.
XINPUT_STATE FakeState;
XINPUT_VIBRATION LastVibration;
int VibrationCalls;

// One pad at index 0; the other three are not connected.
DWORD WINAPI FakeGetState(DWORD index, XINPUT_STATE *state) {
    // A test sees just one pad because indexes 1 to 3 answer with the error XInput gives for an
    // empty slot.
    if (index != 0) return ERROR_DEVICE_NOT_CONNECTED;
    *state = FakeState;
    return ERROR_SUCCESS;
}

// Swapped in for FakeGetState after start, to unplug the pad while the library runs.
DWORD WINAPI UnpluggedGetState(DWORD, XINPUT_STATE *) { return ERROR_DEVICE_NOT_CONNECTED; }

// Keeps the motor speeds of the latest call, so a test can check what reached the pad against what
// the library reports about its own state.
DWORD WINAPI FakeSetState(DWORD index, XINPUT_VIBRATION *vibration) {
    if (index != 0) return ERROR_DEVICE_NOT_CONNECTED;
    LastVibration = *vibration;
    VibrationCalls++;
    return ERROR_SUCCESS;
}

// One library run serves the whole suite, so whatever a test changes in InputState stays for the
// next one unless it is put back. SetUp clears just the fake pad.
class Pads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to be in place before the library starts, because pads are looked up during the
        // start.
        Morva::InputState.Settings.XInputSubstitute = Morva::XInputSource{FakeGetState, FakeSetState};
        FakeState = XINPUT_STATE{};
        StartLibraryInWindowMode();
    }
    static void TearDownTestSuite() {
        EndLibraryAndReset();
        // Later suites start the library again in the same process and must not find these fakes.
        Morva::InputState.Settings.XInputSubstitute = Morva::XInputSource{};
    }
    void SetUp() override {
        // The suite setup does not check that the start worked. A failure here keeps the test body
        // from running without its pad.
        ASSERT_EQ(Morva::GetPadCount(), 1);
        FakeState = XINPUT_STATE{};
    }
};

// Reads pad 1 now (the refresh happens at most once per millisecond otherwise).
int ReadPad(int pad = 1) {
    // Pad numbers count from 1 and the records from 0, so pad 1 is Pads[0]. Zeroing the time of
    // its last update makes the next call fetch FakeState even within the same millisecond.
    Morva::InputState.Pads[0].LastUpdate = 0;
    return Morva::GetPadInputState(pad);
}

} // namespace

TEST_F(Pads, XInputPadIsFoundAtStart) {
    const Morva::PadRecord &pad = Morva::InputState.Pads[0];
    EXPECT_EQ(pad.XInputIndex, 0);
    EXPECT_STREQ(pad.ProductName, L"Controller (XBOX 360 For Windows)");
    EXPECT_DOUBLE_EQ(pad.DeadZone, 0.35);
    EXPECT_GE(FindLine(ReadLogLines(), L"ジョイパッドナンバー 0 は Xbox360 Controller です"), 0);
}

// Axes run from -1000 to 1000, and what lies beyond the dead zone of 0.35 is stretched over the
// full range: 20000 / 32767 is 0.61, and (0.61 - 0.35) / 0.65 gives 0.4, so 400. A trigger at 80 /
// 255 = 0.31 stays inside. Pov is in hundredths of a degree clockwise from up, -1 when centred.
// Bits 0x1, 0x2, 0x4 and 0x8 are down, left, right and up; button n is 0x10 << n, so start, button
// 7, is 0x800.
TEST_F(Pads, SticksTriggersAndDirectionPadBecomeTheJoystickState) {
    struct Case {
        const char *Name;
        SHORT LX, LY, RX, RY;
        BYTE LeftTrigger, RightTrigger;
        WORD Buttons;
        int X, Y, Z, Rx, Ry, Pov;
        int Bits;
    };
    const Case cases[] = {
        {"centred", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0},
        {"full left", -32768, 0, 0, 0, 0, 0, 0, -1000, 0, 0, 0, 0, -1, 0x2},
        {"full right", 32767, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, -1, 0x4},
        {"30 % left is inside the dead zone", -9830, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0},
        {"past the dead zone is stretched", 20000, 0, 0, 0, 0, 0, 0, 400, 0, 0, 0, 0, -1, 0x4},
        {"stick up is negative Y", 0, 32767, 0, 0, 0, 0, 0, 0, -1000, 0, 0, 0, -1, 0x8},
        {"stick down is positive Y", 0, -32768, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, -1, 0x1},
        {"right stick has no bits", 0, 0, -32768, 32767, 0, 0, 0, 0, 0, 0, -1000, -1000, -1, 0},
        {"left trigger pushes Z up", 0, 0, 0, 0, 255, 0, 0, 0, 0, 1000, 0, 0, -1, 0},
        {"right trigger pushes Z down", 0, 0, 0, 0, 0, 255, 0, 0, 0, -1000, 0, 0, -1, 0},
        {"trigger inside its dead zone", 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, -1, 0},
        {"both triggers cancel", 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, -1, 0},
        {"pad up and right", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 4500, 0xC},
        {"pad down and left", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 22500, 0x3},
        {"pad left", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 27000, 0x2},
        {"opposite directions cancel", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 0, 0, 0, -1, 0},
        {"A is button 0", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, -1, 0x10},
        {"start is button 7", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, -1, 0x800},
        {"right thumb is button 9", 0, 0, 0, 0, 0, 0, XINPUT_GAMEPAD_RIGHT_THUMB, 0, 0, 0, 0, 0, -1, 0x2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Positional order of XINPUT_GAMEPAD: buttons, both triggers, then left X, left Y, right
        // X, right Y.
        FakeState.Gamepad = XINPUT_GAMEPAD{c.Buttons, c.LeftTrigger, c.RightTrigger, c.LX, c.LY, c.RX, c.RY};
        EXPECT_EQ(ReadPad(), c.Bits);
        // ReadPad above has just refreshed this record, so the axes belong to the same read as the
        // bits.
        const Morva::PadJoyState &state = Morva::InputState.Pads[0].State;
        EXPECT_EQ(state.X, c.X);
        EXPECT_EQ(state.Y, c.Y);
        EXPECT_EQ(state.Z, c.Z);
        EXPECT_EQ(state.Rx, c.Rx);
        EXPECT_EQ(state.Ry, c.Ry);
        EXPECT_EQ(state.Pov[0], c.Pov);
    }
}

TEST_F(Pads, DisconnectedPadReadsAsReleased) {
    FakeState.Gamepad.wButtons = XINPUT_GAMEPAD_A;
    EXPECT_EQ(ReadPad(), 0x10);
    // The fake pad still holds A, so the 0 that follows can come from the error code alone.
    Morva::InputState.XInputGetState = UnpluggedGetState;
    EXPECT_EQ(ReadPad(), 0);
    // The other tests of the suite share this library run and need the pad back.
    Morva::InputState.XInputGetState = FakeGetState;
}

TEST_F(Pads, KeyboardMapMergesWithTheFlag) {
    ASSERT_TRUE(FocusMainWindow());
    EXPECT_EQ(ReadPad(2), 0);   // no such pad
    ASSERT_TRUE(Xdo(L"keydown z"));
    // 0x1000 adds the keyboard to the pad in the low bits, so 0x1001 is pad 1 plus its keys. The
    // key arrives through the X server, hence the pumping until it shows.
    EXPECT_TRUE(PumpUntil([] { return Morva::GetPadInputState(0x1001) == 0x10; }));
    EXPECT_EQ(ReadPad(1), 0);            // the pad alone does not see the key
    EXPECT_EQ(Morva::GetPadInputState(0x1002), 0);   // pad 2 maps no keys
    ASSERT_TRUE(Xdo(L"keyup z"));
    ASSERT_TRUE(Xdo(L"keydown Down"));
    EXPECT_TRUE(PumpUntil([] { return Morva::GetPadInputState(0x1001) == 0x1; }));
    ASSERT_TRUE(Xdo(L"keyup Down"));
    // Waits for the release to arrive, so that no held key leaks into a later test.
    EXPECT_TRUE(PumpUntil([] { return Morva::GetPadInputState(0x1001) == 0; }));
}

TEST_F(Pads, VibrationStopsAtTheFirstPumpPassAfterItsLimit) {
    VibrationCalls = 0;
    // The limit is long enough for a pump pass on a loaded machine to end before it.
    const DWORD start = GetTickCount();
    // Pad 1, power 5000 of 10000, 1000 ms, both motors (-1). Half of 65535 is 32767.5, which
    // reaches the motors as 32767.
    ASSERT_EQ(Morva::StartPadVibration(1, 5000, 1000, -1), 0);
    EXPECT_EQ(LastVibration.wLeftMotorSpeed, 32767);
    EXPECT_EQ(LastVibration.wRightMotorSpeed, 32767);
    Morva::ProcessWindowMessages();
    ASSERT_LT(GetTickCount() - start, 1000u) << "the pump pass took longer than the limit";
    EXPECT_EQ(Morva::GetPadVibrationPower(1, 0), 5000);
    // Sleeps to 20 ms past the limit, counted from start: with 30 ms gone it waits 990. The check
    // above that less than 1000 ms have passed also keeps this unsigned difference from wrapping.
    Sleep(1020 - (GetTickCount() - start));
    Morva::ProcessWindowMessages();
    EXPECT_EQ(Morva::GetPadVibrationPower(1, 0), 0);
    EXPECT_EQ(Morva::GetPadVibrationPower(1, 1), 0);
    EXPECT_EQ(LastVibration.wLeftMotorSpeed, 0);
    EXPECT_EQ(LastVibration.wRightMotorSpeed, 0);

    // A motor without a limit runs until stopped; a stop of one motor leaves the other.
    ASSERT_EQ(Morva::StartPadVibration(1, 10000, -1, -1), 0);
    Sleep(20);
    Morva::ProcessWindowMessages();
    EXPECT_EQ(LastVibration.wRightMotorSpeed, 65535);
    // Motor 1 is the right one and motor 0 the left.
    Morva::StopPadVibration(1, 1);
    EXPECT_EQ(LastVibration.wLeftMotorSpeed, 65535);
    EXPECT_EQ(LastVibration.wRightMotorSpeed, 0);
    Morva::StopPadVibration(1, -1);
    EXPECT_EQ(LastVibration.wLeftMotorSpeed, 0);
    EXPECT_EQ(Morva::StartPadVibration(2, 1000, 100, 0), -1);
}

// PadBitsFromKeys counts pads from 0, unlike GetPadInputState. Several keys may share a bit: 80
// (numeric pad 2) and 208 (Down) both give 0x1. Caps Lock, 58, gives none.
TEST(PadArithmetic, DefaultKeyMapOfTheFirstPad) {
    Morva::FillDefaultPadKeyMap();
    uint8_t keys[256] = {};
    struct Case {
        int Key;
        int Bits;
    };
    const Case cases[] = {{80, 0x1}, {208, 0x1}, {75, 0x2}, {205, 0x4}, {72, 0x8}, {44, 0x10}, {45, 0x20}, {46, 0x40},
                          {30, 0x80}, {31, 0x100}, {32, 0x200}, {16, 0x400}, {17, 0x800}, {1, 0x1000}, {57, 0x2000}, {58, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Key);
        keys[c.Key] = 0x80;
        EXPECT_EQ(Morva::PadBitsFromKeys(0, keys), static_cast<uint32_t>(c.Bits));
        EXPECT_EQ(Morva::PadBitsFromKeys(1, keys), 0u);
        // Released again so that each case sees a single key.
        keys[c.Key] = 0;
    }
}

TEST(PadsWithoutXInput, StartGoesOnAndSaysSo) {
    static const wchar_t *const Missing[] = {L"morva-no-such-xinput.dll", nullptr};
    // A null-terminated list whose one name cannot be loaded. It must be set before the start,
    // which is when the library is loaded.
    Morva::InputState.Settings.XInputLibraryNames = Missing;
    const bool started = StartLibraryInWindowMode();
    // Read before the library ends; the checks wait until the setting is restored, so a failure
    // cannot leave it behind for other tests.
    const bool noXInput = Morva::InputState.XInputGetState == nullptr;
    EndLibraryAndReset();
    Morva::InputState.Settings.XInputLibraryNames = nullptr;
    EXPECT_TRUE(started);
    EXPECT_TRUE(noXInput);
    std::vector<LogLine> lines = ReadLogLines();
    const int xinput = FindLine(lines, L"XInput DLL の読み込み中... 失敗、XInputは使用しません");
    ASSERT_GE(xinput, 0);
    // Searching on from the XInput line shows the order: DirectInput finished its setup after
    // XInput had failed.
    EXPECT_GT(FindLine(lines, L"DirectInput 関連の初期化は正常に終了しました", xinput), xinput);
}

// Pad edges at the program's pumps: a bit that comes on is pressed at one pump and held after, one
// that goes off is released at one pump; the direction pad, a stick and the buttons alike.
TEST_F(Pads, EdgesComeAtOnePumpEach) {
    struct Step {
        const char *Name;
        WORD Buttons;
        SHORT LX;
        int Pressed, Released;
    };
    // Each step is compared with the one before it, so their order matters. From A and start to
    // start and stick left, the new bit PadLeft is pressed, the lost PadButtonA is released, and
    // start, held through, appears in neither.
    const Step steps[] = {
        {"A down", XINPUT_GAMEPAD_A, 0, Morva::PadButtonA, 0},
        {"A held, start down", XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_START, 0, Morva::PadButtonStart, 0},
        {"A up, stick left", XINPUT_GAMEPAD_START, -32768, Morva::PadLeft, Morva::PadButtonA},
        {"pad up and right instead of the stick", XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT,
         0, Morva::PadUp | Morva::PadRight, Morva::PadLeft},
        {"all let go", 0, 0, 0, Morva::PadButtonStart | Morva::PadUp | Morva::PadRight},
    };
    // Takes the cleared pad as the starting state, so nothing held in an earlier test shows up as
    // an edge in the first step.
    Morva::ProcessWindowMessages();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        FakeState.Gamepad = XINPUT_GAMEPAD{s.Buttons, 0, 0, s.LX, 0, 0, 0};
        Sleep(2);   // the pump reads the pad at most once a millisecond
        Morva::ProcessWindowMessages();
        EXPECT_EQ(Morva::GetPadInputPressed(1), s.Pressed);
        EXPECT_EQ(Morva::GetPadInputReleased(1), s.Released);
        EXPECT_EQ(Morva::GetPadInputPressed(0x1001), s.Pressed);   // no key held: the same
        Sleep(2);
        // The pad is unchanged at this second pump, so both edges must be gone although the
        // buttons are still held.
        Morva::ProcessWindowMessages();
        EXPECT_EQ(Morva::GetPadInputPressed(1), 0);
        EXPECT_EQ(Morva::GetPadInputReleased(1), 0);
    }
    EXPECT_EQ(Morva::GetPadInputPressed(2), 0);      // no such pad
    EXPECT_EQ(Morva::GetPadInputPressed(0), 0);
    EXPECT_EQ(Morva::GetPadInputPressed(17), 0);
}
