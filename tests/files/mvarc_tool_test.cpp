// mvarc.exe itself: packing a folder, listing and extracting it again, and its exit codes.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archivetesting.h"
#include "testing.h"

using namespace MorvaTest;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The tool's Unix path as Wine sees it.
std::wstring ToolPath() {
    std::wstring path = L"Z:";
    // Wine maps Z: to the Unix root by default, so an absolute /a/b becomes Z:\a\b. Each byte is
    // widened by itself, which suits ASCII paths only.
    for (const char *c = MVARC_EXE; *c != 0; c++) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

// Returns the tool's exit code, or 0xFFFFFFFE if it could not be started. A tool still running
// after the wait gives STILL_ACTIVE (259), so neither case passes for the 0, 1 or 2 the tests
// expect.
DWORD RunTool(const std::wstring &arguments) {
    std::wstring command = L"\"" + ToolPath() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;   // no inherited console output
    PROCESS_INFORMATION process = {};
    // With no application name the quoted first word of the command selects the program.
    // CreateProcessW may write into the command line, so it needs a mutable buffer.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFEu;
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 0xFFFFFFFDu;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

TEST(MvarcTool, PacksAndExtractsAFolderByteForByte) {
    std::error_code ec;
    fs::remove_all(L"tool", ec);
    Bytes big(300000);
    // i * 7 repeats every 256 bytes and i >> 9 changes every 512: byte 0 is 0, byte 512 is 1.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    WriteFileBytes(L"tool\\data\\img\\obj\\object.png", big);
    WriteFileBytes(L"tool\\data\\画像\\表示.txt", Bytes(100, 'x'));
    WriteFileBytes(L"tool\\data\\empty.bin", {});
    for (const wchar_t *options : {L"--key mva", L"--key mva --charset 932 --huffman-kb 1", L"--no-key --no-lz --head-raw"}) {
        // Listing and extracting get only the key, none of the other packing options. "--no-key"
        // does not contain "--key mva", so the third set gives an empty string.
        const std::wstring key = wcsstr(options, L"--key mva") != nullptr ? L" --key mva" : L"";
        ASSERT_EQ(RunTool(L"pack tool\\data tool\\DATA.MVA " + std::wstring(options)), 0u) << options;
        EXPECT_EQ(RunTool(L"list tool\\DATA.MVA" + key), 0u) << options;
        if (!key.empty()) {
            EXPECT_EQ(RunTool(L"list tool\\DATA.MVA --key wrong"), 1u) << options;
        }
        // Files left by the previous round would otherwise hide a missing one.
        fs::remove_all(L"tool\\out", ec);
        ASSERT_EQ(RunTool(L"extract tool\\DATA.MVA tool\\out" + key), 0u) << options;
        EXPECT_TRUE(ReadFolder<std::wstring>(L"tool\\out") == ReadFolder<std::wstring>(L"tool\\data")) << options;
    }
    // Incomplete command lines exit with 2; well-formed commands that fail exit with 1, here for a
    // missing folder and a zero-byte archive.
    EXPECT_EQ(RunTool(L""), 2u);
    EXPECT_EQ(RunTool(L"pack tool\\data"), 2u);
    EXPECT_EQ(RunTool(L"pack tool\\missing tool\\x.mva"), 1u);
    EXPECT_EQ(RunTool(L"list tool\\data\\empty.bin"), 1u);
}
