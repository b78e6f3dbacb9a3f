// Library start-up and end: guards, the order of the sections, the display-mode check of
// full-screen start-up, the 24-bit refusal and the undoing of a start-up that fails late.
#include "windows/mvwin.h"

#include "mvasyncload.h"
#include "mvlib.h"
#include "mvmemory.h"
#include "mvscreen.h"
#include "testing.h"
#include "windows/mvime.h"
#include "windows/mvinput.h"
#include "windows/mvwindow.h"

using namespace MorvaTest;

namespace {

// Tests here change ScreenSettings and the window mode, which are global, so both sides of a test
// put them back and a test that stops at a failed ASSERT does not disturb the next one.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        StartFreshLog();
        Morva::ScreenSettings = Morva::ScreenSettingsRecord{};
        // Logs a line itself, so it comes after StartFreshLog and stands first in the new log.
        // Tests that count lines or expect no file call StartFreshLog once more.
        Morva::ChangeWindowMode(1);
    }
    void TearDown() override {
        // Runs before the settings are restored and the log is cleared, because ending the library
        // writes to the log. It is also called when the test has ended the library already or its
        // start-up failed.
        Morva::EndLibrary();
        Morva::ScreenSettings = Morva::ScreenSettingsRecord{};
        Morva::ChangeWindowMode(1);
        StartFreshLog();
    }
};

// Installs a display list of one display with the given modes (kept until EndLibrary frees it).
void FakeDisplay(std::initializer_list<Morva::DisplayMode> modes) {
    // Frees the list that is there before its pointer is overwritten below.
    Morva::DisplayListRelease();
    Morva::DisplayList.Displays = static_cast<Morva::DisplayRecord *>(MV_CALLOC(sizeof(Morva::DisplayRecord)));
    Morva::DisplayRecord &display = Morva::DisplayList.Displays[0];
    display.Primary = 1;
    display.Modes = static_cast<Morva::DisplayMode *>(MV_ALLOC(sizeof(Morva::DisplayMode) * modes.size()));
    // ModeCount serves as index and as count, so it has to be 0 when the loop starts; the zeroed
    // record provides that. Two modes go to Modes[0] and Modes[1] and leave ModeCount at 2.
    for (const Morva::DisplayMode &mode : modes) display.Modes[display.ModeCount++] = mode;
    Morva::DisplayList.Count = 1;
    // Marks the list as filled, so that start-up checks the request against these modes and not
    // against those of the machine running the test.
    Morva::DisplayList.Ready = 1;
}

// Counts the multimedia timer periods begun and ended through the function table until
// EndLibrary releases the table (and these counting slots with it).
int PeriodsBegun, PeriodsEnded;
// The entries found in the table, kept so that the counting functions can pass each call on and
// the timer periods really begin and end.
decltype(&timeBeginPeriod) RealBeginPeriod;
decltype(&timeEndPeriod) RealEndPeriod;
MMRESULT WINAPI CountBeginPeriod(UINT period) {
    PeriodsBegun++;
    return RealBeginPeriod(period);
}
MMRESULT WINAPI CountEndPeriod(UINT period) {
    PeriodsEnded++;
    return RealEndPeriod(period);
}
// Call this once before each start-up. The table must be bound first, as its entries are saved and
// replaced here. If the counting functions were still in the slots, they would be saved as the
// real ones and call themselves without end.
void CountTimerPeriods() {
    Morva::BindOsApiTable();
    PeriodsBegun = PeriodsEnded = 0;
    RealBeginPeriod = Morva::OsApi.timeBeginPeriod;
    RealEndPeriod = Morva::OsApi.timeEndPeriod;
    Morva::OsApi.timeBeginPeriod = CountBeginPeriod;
    Morva::OsApi.timeEndPeriod = CountEndPeriod;
}

int CountLines(const std::vector<LogLine> &lines, const std::wstring &prefix) {
    int count = 0;
    // Each search starts one line after the last hit, so a line is counted once; a negative index
    // ends the loop.
    for (int i = FindLine(lines, prefix); i >= 0; i = FindLine(lines, prefix, i + 1)) count++;
    return count;
}

} // namespace

TEST_F(Lifecycle, FullCycleWritesTheSectionsInOrder) {
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    EXPECT_EQ(Morva::IsLibraryInitialized(), 1);
    // The library is ended before the log is read, because the last expected line is written by
    // the end.
    ASSERT_EQ(Morva::EndLibrary(), 0);
    EXPECT_EQ(Morva::IsLibraryInitialized(), 0);

    struct Expected {
        const wchar_t *Prefix;
        int Indent;
    };
    const Expected expected[] = {
        {L"ChangeWindowMode実行 ", 0},
        {L"Morvaの初期化処理開始", 0},
        {L"システムの情報を出力します", 1},
        {L"Morva Ver", 2},
        {L"論理プロセッサの数 : ", 2},
        {L"ＯＳ  Windows ", 2},
        {L"ＣＰＵベンダ：", 2},
        {L"ＣＯＭの初期化... 成功", 1},
        {L"Morvaの初期化処理終了", 0},
        {L"ＣＯＭを終了... 完了", 0},
    };
    std::vector<LogLine> lines = ReadLogLines();
    int at = 0;
    for (const Expected &e : expected) {
        const int found = FindLine(lines, e.Prefix, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << testing::PrintToString(std::wstring(e.Prefix));
        EXPECT_EQ(lines[found].Indent, e.Indent) << testing::PrintToString(lines[found].Text);
        at = found + 1;
    }
    for (const LogLine &line : lines) EXPECT_TRUE(line.HasStamp) << testing::PrintToString(line.Text);
}

TEST_F(Lifecycle, SecondInitializationReturnsAtOnceAndLogsNothing) {
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    // The size in bytes is compared, as even one short entry from the second call would make the
    // file longer.
    const size_t size = ReadFileBytes(L"Log.txt").size();
    EXPECT_EQ(Morva::InitializeLibrary(), 0);
    EXPECT_EQ(ReadFileBytes(L"Log.txt").size(), size);
}

TEST_F(Lifecycle, EndBeforeInitializationTouchesNothing) {
    StartFreshLog();
    // SetUp has already logged and may have bound the table, so both are cleared first. Otherwise
    // the checks below could not tell what EndLibrary itself did.
    Morva::ReleaseOsApiTable();
    EXPECT_EQ(Morva::EndLibrary(), 0);
    EXPECT_FALSE(FileExists(L"Log.txt"));
    EXPECT_EQ(Morva::IsOsApiTableBound(), 0);
}

TEST_F(Lifecycle, ChangeWindowModeWithTheCurrentValueOnlyLogs) {
    StartFreshLog();
    // SetUp has set the mode to 1 already, so the flag does not change and the line about the call
    // is the only one.
    EXPECT_EQ(Morva::ChangeWindowMode(1), 0);
    EXPECT_EQ(Morva::LibraryState.WindowModeFlag, 1);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, L"ChangeWindowMode実行 ");

    EXPECT_EQ(Morva::ChangeWindowMode(0), 0);
    EXPECT_EQ(Morva::LibraryState.WindowModeFlag, 0);
    lines = ReadLogLines();
    // One line from the first call and two from the second, the call and the lowered flag, which
    // is therefore at index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].Text, L"ウインドウモードフラグが倒されました");
    Morva::ChangeWindowMode(1);
    EXPECT_EQ(ReadLogLines().back().Text, L"ウインドウモードフラグが立てられました");
}

TEST_F(Lifecycle, TwentyFourBitRequestIsRefused) {
    Morva::ScreenSettings.ColorBits = 24;
    EXPECT_EQ(Morva::InitializeLibrary(), -1);
    EXPECT_EQ(Morva::IsLibraryInitialized(), 0);
    EXPECT_EQ(Morva::LibraryState.LibraryInitializing, 0);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0x01010001);
    std::vector<LogLine> lines = ReadLogLines();
    const int refusal = FindLine(lines, L"Morvaは２４ビットカラーモードに対応していません");
    ASSERT_GE(refusal, 0);
    // The refusal and the closing failure line are the last two of the log. The step from indent 1
    // back to 0 shows that the section opened by start-up was closed on this path too.
    ASSERT_EQ(refusal + 2, static_cast<int>(lines.size()));
    EXPECT_EQ(lines[refusal].Indent, 1);
    EXPECT_EQ(lines[refusal + 1].Text, L"Morvaの初期化処理失敗");
    EXPECT_EQ(lines[refusal + 1].Indent, 0);
    // The refusal comes before the system information is written.
    EXPECT_EQ(FindLine(lines, L"システムの情報を出力します"), -1);
}

TEST_F(Lifecycle, FullScreenModeMissingFromTheDisplayIsLoggedOnce) {
    FakeDisplay({{640, 480, 16, 60}, {800, 600, 32, 60}});
    Morva::ChangeWindowMode(0);
    // Neither installed mode is 1024x768, and 16 bits are asked for explicitly. The request is
    // therefore checked once, with no second try at 32 bits, and start-up still succeeds.
    Morva::ScreenSetMode(1024, 768, 16, 0);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    std::vector<LogLine> lines = ReadLogLines();
    EXPECT_EQ(CountLines(lines, L"設定されている画面設定 1024x768 16bit color"), 1);
    EXPECT_EQ(CountLines(lines, L"対応している画面モードなし"), 1);
    EXPECT_EQ(Morva::ScreenSettings.ColorBits, 16);
}

TEST_F(Lifecycle, DefaultFullScreenRequestFallsBackToThirtyTwoBits) {
    FakeDisplay({{640, 480, 32, 60}});
    Morva::ChangeWindowMode(0);
    // No depth was requested, so ColorBits is still 0. The check first tries 16 bits, finds no
    // such mode, then tries 32 bits, finds one and stores 32 in ColorBits.
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    std::vector<LogLine> lines = ReadLogLines();
    const int first = FindLine(lines, L"設定されている画面設定 640x480 16bit color");
    const int none = FindLine(lines, L"対応している画面モードなし");
    const int second = FindLine(lines, L"設定されている画面設定 640x480 32bit color");
    ASSERT_GE(first, 0);
    EXPECT_GT(none, first);
    EXPECT_GT(second, none);
    EXPECT_EQ(CountLines(lines, L"対応している画面モードなし"), 1);
    EXPECT_EQ(Morva::ScreenSettings.ColorBits, 32);
}

TEST_F(Lifecycle, DisplayFallbackAcceptsThirtyTwoBitsWithoutChangingTheRequest) {
    FakeDisplay({{640, 480, 32, 60}});
    Morva::ScreenSettings.DisplayFallback = 1;
    Morva::ChangeWindowMode(0);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    std::vector<LogLine> lines = ReadLogLines();
    // The request is logged for both checks, still as 16 bits, but only one of them fails: the
    // second accepts the 32-bit mode. ColorBits stays 0, unlike in the test above.
    EXPECT_EQ(CountLines(lines, L"設定されている画面設定 640x480 16bit color"), 2);
    EXPECT_EQ(CountLines(lines, L"対応している画面モードなし"), 1);
    EXPECT_EQ(Morva::ScreenSettings.ColorBits, 0);
}

TEST_F(Lifecycle, FatalErrorLogsEndsTheLibraryAndExits) {
    // FatalError ends the process, so it runs in a child and the parent checks the exit code and
    // the log left behind.
    if (IsChild(L"fatal")) {
        Morva::InitializeLibrary();
        Morva::FatalError(L"fatal %d", 9);
    }
    // The exit code -1 comes back as the unsigned value 0xFFFFFFFF.
    EXPECT_EQ(RunSelfAsChild("Lifecycle.FatalErrorLogsEndsTheLibraryAndExits", L"fatal"), static_cast<unsigned long>(-1) & 0xFFFFFFFFul);
    std::vector<LogLine> lines = ReadLogLines();
    const int fatal = FindLine(lines, L"fatal 9");
    ASSERT_GE(fatal, 0);
    // Searching from the fatal line on proves the order: the error is logged first, then the
    // library is ended.
    EXPECT_GT(FindLine(lines, L"ＣＯＭを終了... 完了", fatal), fatal);
}

TEST_F(Lifecycle, EveryStartEndsTheTimerPeriodsItBegan) {
    CountTimerPeriods();
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    // At least one period must have begun, or the comparison below would pass with 0 and 0. The
    // counters belong to this test and stay readable after EndLibrary has released the table.
    EXPECT_GE(PeriodsBegun, 1);
    Morva::EndLibrary();
    EXPECT_EQ(PeriodsEnded, PeriodsBegun);
}

// A start-up that fails after any of its late stages leaves nothing behind: no window, no loader
// thread, no COM, no input devices, no timer period and no live memory; the next start-up works.
TEST_F(Lifecycle, FailureAtAnyLateStageUndoesEverythingStarted) {
    for (int stage = Morva::StartupStage_Window; stage < Morva::StartupStage_Count; stage++) {
        SCOPED_TRACE(stage);
        StartFreshLog();
        // Needed in each round, since the undoing of the previous failed start-up releases the
        // table along with the counting slots.
        CountTimerPeriods();
        Morva::LibraryState.StartupFailStage = stage;
        const int result = Morva::InitializeLibrary();
        // Reset before the ASSERT, which leaves the test at once when it fails; TearDown does not
        // clear this field, and later start-ups would fail as well.
        Morva::LibraryState.StartupFailStage = 0;
        ASSERT_EQ(result, -1);
        EXPECT_EQ(Morva::IsLibraryInitialized(), 0);
        EXPECT_EQ(Morva::LibraryState.LibraryInitializing, 0);

        EXPECT_EQ(Morva::WindowState.MainWindow, nullptr);
        // Asks Windows by class name, so a window that still exists is found even if WindowState
        // no longer refers to it.
        EXPECT_EQ(FindWindowW(L"D123987X", nullptr), nullptr);
        EXPECT_EQ(Morva::AsyncLoad.Initialized, 0);
        for (const Morva::AsyncLoadThreadSlot &slot : Morva::AsyncLoad.Threads) EXPECT_EQ(slot.Thread, nullptr);
        EXPECT_EQ(Morva::InputState.InputInitialized, 0);
        EXPECT_EQ(Morva::InputState.DirectInput, nullptr);
        EXPECT_EQ(Morva::ImeState.ThreadManager, nullptr);
        EXPECT_EQ(Morva::LibraryState.ComInitialized, 0);
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(com, S_OK);   // S_FALSE would mean the library left COM initialised
        // S_FALSE counts as success too and needs its own CoUninitialize, so the test leaves the
        // COM count of this thread as it found it.
        if (SUCCEEDED(com)) CoUninitialize();
        EXPECT_EQ(PeriodsEnded, PeriodsBegun);
        EXPECT_EQ(Morva::MemoryManager.HeapsReady, 0);

        // The leak report names no block, and the failure closes the section.
        std::vector<LogLine> lines = ReadLogLines();
        const int report = FindLine(lines, L"Alloc memory dump");
        ASSERT_GE(report, 0);
        // The total must follow the title directly; a block still allocated would be named between
        // them. The 11 is the length of "Total size:".
        EXPECT_EQ(lines[report + 1].Text.compare(0, 11, L"Total size:"), 0) << testing::PrintToString(lines[report + 1].Text);
        EXPECT_NE(lines[report + 1].Text.find(L"Alloc num:0"), std::wstring::npos) << testing::PrintToString(lines[report + 1].Text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().Text, L"Morvaの初期化処理失敗");
        EXPECT_EQ(lines.back().Indent, 0);
    }
    // Each failed start-up above got past the second-instance check; the next one starts fully.
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    EXPECT_NE(Morva::WindowState.MainWindow, nullptr);
    Morva::EndLibrary();
}
