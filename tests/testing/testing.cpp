/*
 * Decodes the library's log into lines that tests can compare, resets the log state, and runs
 * tests in child processes. A log goes from ReadFileBytes through ReadLog, which decodes it, to
 * ReadLogLines, which splits it for FindLine and ExpectEnglishOutline. A child learns its part
 * from the environment variable MORVA_CHILD, which IsChild reads. Objects registered before main
 * watch the count of device calls made off the main thread.
 */
#include "testing.h"

#include <windows.h>

#include "mvlog.h"
#include "windows/mvgraphicsd3d11.h"

namespace MorvaTest {

std::vector<unsigned char> ReadFileBytes(const wchar_t *path) {
    std::vector<unsigned char> bytes;
    // Sharing for writing lets a log be read while another handle still has it open for writing. A
    // file that cannot be opened gives the same empty vector as an empty file.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    unsigned char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

bool FileExists(const wchar_t *path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void DeleteFileIfAny(const wchar_t *path) { DeleteFileW(path); }

std::wstring ReadLog(const wchar_t *path) {
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    std::wstring text;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        const char *utf8 = reinterpret_cast<const char *>(bytes.data()) + 3;
        const int size = static_cast<int>(bytes.size()) - 3;
        // The first call, with no output buffer, just returns the number of UTF-16 units. The size
        // is passed explicitly, so no terminator is counted; a log of nothing but the mark gives 0
        // and skips the second call.
        text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8, size, nullptr, 0)));
        if (!text.empty()) MultiByteToWideChar(CP_UTF8, 0, utf8, size, &text[0], static_cast<int>(text.size()));
        return text;
    }
    // Anything without the UTF-8 mark is read as little-endian UTF-16 from the third byte on: the
    // bytes 42 30 become 0x3042. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

std::vector<LogLine> ReadLogLines(const wchar_t *path) {
    std::vector<LogLine> lines;
    std::wstring text = ReadLog(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        std::wstring raw = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? text.size() : end + 2;
        LogLine line = {false, 0, 0, L""};
        size_t i = 0;
        while (i < raw.size() && raw[i] >= L'0' && raw[i] <= L'9') i++;
        // Leading digits are a stamp just when a colon follows: "120:", a tab and "abc" give Stamp
        // 120, Indent 1 and Text "abc". A line such as "42 items" goes back to its start and keeps
        // its digits as text.
        if (i > 0 && i < raw.size() && raw[i] == L':') {
            line.HasStamp = true;
            line.Stamp = std::stoi(raw.substr(0, i));
            i++;
        } else {
            i = 0;
        }
        while (i < raw.size() && raw[i] == L'\t') {
            line.Indent++;
            i++;
        }
        line.Text = raw.substr(i);
        lines.push_back(line);
    }
    return lines;
}

int FindLine(const std::vector<LogLine> &lines, const std::wstring &prefix, int from) {
    for (int i = from; i < static_cast<int>(lines.size()); i++)
        if (lines[i].Text.compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

void StartFreshLog() {
    DeleteFileW(L"Log.txt");
    Morva::LogState.LogFileCreated = 0;
    Morva::LogState.LogIndent = 0;
    Morva::LogState.LogLineOpen = 0;
    Morva::LogState.LogDisabled = 0;
    Morva::LogState.LogNoTimeStamp = 0;
    Morva::LogState.LogDateFileName = 0;
    Morva::LogState.LogFileNameSetting[0] = 0;
    Morva::LogState.LogFolderSetting[0] = 0;
    Morva::LogState.LogEnglish = 0;
}

bool HasJapanese(const std::wstring &text) {
    for (const wchar_t c : text)
        if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    return false;
}

void ExpectEnglishOutline(const std::vector<LogLine> &japanese, const std::vector<LogLine> &english) {
    EXPECT_EQ(english.size(), japanese.size());
    for (size_t i = 0; i < japanese.size() && i < english.size(); i++) {
        SCOPED_TRACE(testing::PrintToString(japanese[i].Text) + " / " + testing::PrintToString(english[i].Text));
        EXPECT_EQ(english[i].HasStamp, japanese[i].HasStamp) << "line " << i;
        EXPECT_EQ(english[i].Indent, japanese[i].Indent) << "line " << i;
        EXPECT_FALSE(HasJapanese(english[i].Text)) << "line " << i;
    }
}

unsigned long RunSelfAsChild(const char *gtestFilter, const wchar_t *role, unsigned long timeoutMs) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return RunProgramAsChild(self, gtestFilter, role, nullptr, timeoutMs);
}

unsigned long RunProgramAsChild(const std::wstring &program, const char *gtestFilter, const wchar_t *role,
                                const wchar_t *currentDir, unsigned long timeoutMs) {
    // The quotes hold a path with spaces together, since CreateProcessW gets no separate program
    // name and takes it from this line.
    std::wstring command = L"\"" + program + L"\" --gtest_filter=";
    for (const char *c = gtestFilter; *c != 0; c++) command.push_back(static_cast<wchar_t>(*c));
    // The child inherits this process's environment, so the role is set before the start and
    // removed right after it, whether or not the start succeeded; otherwise IsChild would also be
    // true in the parent.
    SetEnvironmentVariableW(L"MORVA_CHILD", role);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, currentDir, &startup, &process);
    SetEnvironmentVariableW(L"MORVA_CHILD", nullptr);
    if (!started) return 0xFFFFFFFEul;
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 0xFFFFFFFDu);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

bool IsChild(const wchar_t *role) {
    wchar_t value[64] = {};
    return GetEnvironmentVariableW(L"MORVA_CHILD", value, 64) > 0 && wcscmp(value, role) == 0;
}

namespace {

// The device belongs to the main thread in every test of every executable: no call on it comes
// from another thread (the back end counts them); each test that made one is named.
class DeviceThreadReport : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &test) override {
        const int calls = Morva::BackendD3D11_OffThreadCalls();
        // The back end's count is a running total, so Seen keeps the part already reported: a rise
        // from 2 to 5 is printed as 3 calls for the test that just ended.
        if (calls == Seen) return;
        printf("%s.%s: %d device calls from threads other than the main thread\n", test.test_suite_name(), test.name(),
               calls - Seen);
        Seen = calls;
    }
    int Seen = 0;
};

class DeviceThreadCheck : public ::testing::Environment {
    void TearDown() override { EXPECT_EQ(Morva::BackendD3D11_OffThreadCalls(), 0) << "device calls from other threads"; }
};

// Initializing this constant registers both objects before main runs the tests. GoogleTest takes
// ownership of them, so nothing here deletes them.
const bool DeviceThreadCheckAdded = [] {
    ::testing::AddGlobalTestEnvironment(new DeviceThreadCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeviceThreadReport);
    return true;
}();

} // namespace

} // namespace MorvaTest
