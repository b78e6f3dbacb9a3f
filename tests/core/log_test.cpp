// The log file: mark, time stamps, indentation, line continuation, CR LF rule, error record,
// long lines, settings and the busy-file retry.
#include <windows.h>

#include <thread>
#include <vector>

#include "mvlog.h"
#include "testing.h"

using namespace MorvaTest;

namespace {

// The tests set fields of LogState directly and do not put them back, so each one relies on
// StartFreshLog before and after it.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { StartFreshLog(); }
    void TearDown() override { StartFreshLog(); }
};

// For tests that check tabs and line ends exactly, which the split lines of ReadLogLines no longer
// show.
std::wstring RawAfterMark() { return ReadLog(); }

} // namespace

TEST_F(LogTest, FirstEntryCreatesFileWithOnlyTheMarkBeforeItsLine) {
    Morva::CreateLogFile();
    // 0xFF 0xFE is the byte order mark of UTF-16 little endian; creation alone writes nothing
    // else. The second half starts over without CreateLogFile, so the first entry has to create
    // the file itself.
    EXPECT_EQ(ReadFileBytes(L"Log.txt"), (std::vector<unsigned char>{0xFF, 0xFE}));
    StartFreshLog();
    ASSERT_EQ(Morva::LogText(L"first\n"), 0);
    std::vector<unsigned char> bytes = ReadFileBytes(L"Log.txt");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].HasStamp);
    EXPECT_EQ(lines[0].Text, L"first");
}

TEST_F(LogTest, ContinuedLineGetsNoStampOrTabs) {
    Morva::CreateLogFile();   // creation resets the indent
    Morva::LogState.LogIndent = 2;
    // Without a line feed the line stays open, so "def" is joined to it. After that line feed,
    // "ghi" begins a new line and gets its own stamp and two tabs.
    Morva::LogText(L"abc");
    Morva::LogText(L"def\n");
    Morva::LogText(L"ghi\n");
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, L"abcdef");
    EXPECT_EQ(lines[0].Indent, 2);
    EXPECT_EQ(lines[1].Text, L"ghi");
    EXPECT_EQ(lines[1].Indent, 2);
}

TEST_F(LogTest, IndentTabsFollowTheColonDirectly) {
    Morva::CreateLogFile();
    Morva::LogState.LogIndent = 3;
    Morva::LogText(L"x\n");
    std::wstring text = RawAfterMark();
    const size_t colon = text.find(L':');
    ASSERT_NE(colon, std::wstring::npos);
    // Only digits, the time stamp, may stand before the colon.
    for (size_t i = 0; i < colon; i++) EXPECT_TRUE(iswdigit(text[i]));
    EXPECT_EQ(text.substr(colon), L":\t\t\tx\r\n");
    Morva::LogState.LogIndent = 0;
    // Closing a section at indent 0 must leave it at 0, not make it negative.
    Morva::LogIndentDown();
    EXPECT_EQ(Morva::LogState.LogIndent, 0);
}

// Any thread opens and closes sections (loader threads log too): steps taken at once are all
// counted, and closing more than was opened stops at 0.
TEST_F(LogTest, IndentStepsFromManyThreadsAtOnceAreAllCounted) {
    // Enough steps for the threads to overlap: if two of them read the same old value, one step
    // would be lost and the sum would fall short of 4 * 200000 = 800000.
    constexpr int Threads = 4, Steps = 200000;
    Morva::LogState.LogIndent = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++)
        threads.emplace_back([] {
            for (int i = 0; i < Steps; i++) Morva::LogIndentUp();
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(Morva::LogState.LogIndent, Threads * Steps);
    // The joined threads are removed before new ones are added, because joining them a second time
    // in the loop below would throw.
    threads.clear();
    for (int t = 0; t < Threads; t++)
        threads.emplace_back([] {
            // In all 4 * 201000 = 804000 steps down against 800000 up, so 4000 of them find the
            // indent at 0 and must not lower it.
            for (int i = 0; i < Steps + 1000; i++) Morva::LogIndentDown();
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(Morva::LogState.LogIndent, 0);
}

TEST_F(LogTest, LineFeedsBecomeCrLfUntilOneAlreadyFollowsACarriageReturn) {
    struct Case {
        const wchar_t *Text;
        const wchar_t *Written;
    };
    // In the fourth case the first line feed gets a carriage return, the second already has one
    // and ends the conversion, and the last two are written as they are.
    const Case cases[] = {
        {L"a\nb\n", L"a\r\nb\r\n"},
        {L"a\r\nb\nc", L"a\r\nb\nc"},          // conversion stops at the first CR LF
        {L"\na\n", L"\r\na\r\n"},               // a leading line feed is converted
        {L"a\nb\r\nc\nd\n", L"a\r\nb\r\nc\nd\n"},
        {L"\r\n", L"\r\n"},
        {L"", L""},
    };
    Morva::LogState.LogNoTimeStamp = 1;
    for (const Case &c : cases) {
        StartFreshLog();
        // Set again after StartFreshLog, so that no stamp stands before the text and the whole
        // content can be compared.
        Morva::LogState.LogNoTimeStamp = 1;
        Morva::LogText(c.Text);
        EXPECT_EQ(RawAfterMark(), std::wstring(c.Written)) << "text: " << testing::PrintToString(std::wstring(c.Text));
    }
}

TEST_F(LogTest, TimeStampCountsMillisecondsSinceCreation) {
    Morva::CreateLogFile();
    Sleep(300);
    Morva::LogText(L"later\n");
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    // The lower bound is 50 ms under the sleep to allow for coarse clocks. The upper one leaves
    // room for a slow machine, yet rules out a stamp counted from a much earlier moment.
    EXPECT_GE(lines[0].Stamp, 250);
    EXPECT_LT(lines[0].Stamp, 5000);
}

TEST_F(LogTest, LongLineIsWrittenWhole) {
    std::wstring text(3000, L'x');
    // Different first and last characters, so that text lost or moved at either end shows up in
    // the comparison.
    text[0] = L'<';
    text[2999] = L'>';
    ASSERT_EQ(Morva::LogText((text + L"\n").c_str()), 0);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, text);
}

TEST_F(LogTest, ErrorCodedEntryReturnsFailureAndKeepsTheError) {
    EXPECT_EQ(Morva::LogErrorText(0x01010001, L"broken\n"), -1);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0x01010001);
    // LogErrorText keeps the message exactly as given, while LogErrorFormat adds the line feed
    // itself: "mode %d" with 7 is kept as "mode 7\n".
    EXPECT_STREQ(Morva::GetLastErrorMessage(), L"broken\n");
    EXPECT_EQ(Morva::LogErrorFormat(0x01020004, L"mode %d", 7), -1);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0x01020004);
    EXPECT_STREQ(Morva::GetLastErrorMessage(), L"mode 7\n");
    EXPECT_EQ(Morva::LogText(L"plain\n"), 0);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0x01020004);   // a plain entry leaves the error alone
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, L"broken");
    EXPECT_EQ(lines[1].Text, L"mode 7");
}

TEST_F(LogTest, EntriesConvertNarrowTextAndFormat) {
    Morva::LogFormat(L"%d-%s", 42, L"wide");
    Morva::LogTextShiftJis("\x83\x65\x83\x58\x83\x67\n");   // "テスト" in Shift-JIS
    Morva::LogFormatShiftJis("%s:%d", "sjis", 5);
    std::string longText(700, 'n');
    Morva::LogTextShiftJis((longText + "\n").c_str());       // converted through an allocated buffer
    EXPECT_EQ(Morva::LogNetworkFormat(L"socket %d", 3), -1);
    std::vector<LogLine> lines = ReadLogLines();
    // Five entries make five lines although the formatted ones carry no line feed of their own;
    // the formatting functions end the line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, L"42-wide");
    EXPECT_EQ(lines[1].Text, L"テスト");
    EXPECT_EQ(lines[2].Text, L"sjis:5");
    EXPECT_EQ(lines[3].Text, std::wstring(700, L'n'));
    // Only the beginning is compared: rfind with position 0 matches at the start or not at all.
    // What follows the bracket is left open.
    EXPECT_EQ(lines[4].Text.rfind(L"ネットワークログ。socket 3[", 0), 0u);
}

TEST_F(LogTest, DisabledLogWritesNothingButKeepsErrors) {
    Morva::LogState.LogDisabled = 1;
    EXPECT_EQ(Morva::LogText(L"hidden\n"), 0);
    // Switching the log off affects only the file: the call still returns -1 and records its code.
    EXPECT_EQ(Morva::LogErrorText(0x01010003, L"err"), -1);
    EXPECT_EQ(Morva::GetLastErrorCode(), 0x01010003);
    EXPECT_FALSE(FileExists(L"Log.txt"));
}

TEST_F(LogTest, FileNameAndFolderSettings) {
    // The result is ignored, since the folder may be there from an earlier run.
    CreateDirectoryW(L"logs", nullptr);
    wcscpy(Morva::LogState.LogFolderSetting, L"logs/");
    wcscpy(Morva::LogState.LogFileNameSetting, L"Custom.txt");
    Morva::LogText(L"here\n");
    EXPECT_TRUE(FileExists(L"logs\\Custom.txt"));
    EXPECT_FALSE(FileExists(L"Log.txt"));
    DeleteFileW(L"logs\\Custom.txt");

    StartFreshLog();
    Morva::LogState.LogDateFileName = 1;
    SYSTEMTIME now;
    GetLocalTime(&now);
    Morva::LogText(L"dated\n");
    wchar_t expectedPrefix[64];
    // Month and day are not padded with zeros, so 7 March 2024 gives "Log2024_3_7_". The rest of
    // the name is not checked, and the file is therefore found and deleted through LogFileName.
    swprintf(expectedPrefix, 64, L"Log%d_%d_%d_", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(std::wstring(Morva::LogState.LogFileName).rfind(expectedPrefix, 0), 0u) << Morva::LogState.LogFileName;
    EXPECT_TRUE(FileExists(Morva::LogState.LogFileName));
    DeleteFileW(Morva::LogState.LogFileName);
}

TEST_F(LogTest, BusyFileIsRetriedForFiveSecondsThenTheLineIsDropped) {
    Morva::LogText(L"before\n");
    // Share mode 0 keeps everyone else from opening the file until the handle is closed, so
    // LogText has to keep trying.
    HANDLE holder = CreateFileW(L"Log.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const DWORD start = GetTickCount();
    // A dropped line is not reported as a failure; the result is still 0.
    EXPECT_EQ(Morva::LogText(L"dropped\n"), 0);
    // Unsigned subtraction gives the right span even if the tick count wraps to 0 in between.
    const DWORD elapsed = GetTickCount() - start;
    // Closed before the log is read, as the reading below could not open the file either.
    CloseHandle(holder);
    // Slightly less than five seconds, because GetTickCount advances in steps of several
    // milliseconds.
    EXPECT_GE(elapsed, 4900u);
    EXPECT_LT(elapsed, 8000u);
    std::vector<LogLine> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, L"before");
}
