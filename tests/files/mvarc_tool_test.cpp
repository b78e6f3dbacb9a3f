// mvarc.exe itself: packing a folder, listing and extracting it again, and its exit codes.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archivetesting.h"
#include "mvarcreader.h"
#include "testing.h"

using namespace MorvaTest;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The tool's Unix path as Wine sees it.
std::wstring ToolPath() {
    // Wine maps drive Z: to the Unix root, so /a/mvarc.exe becomes Z:\a\mvarc.exe. Each char is
    // widened on its own, which holds for ASCII paths only.
    std::wstring path = L"Z:";
    for (const char *c = MVARC_EXE; *c != 0; c++) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

// Returns the tool's exit code. A failed start gives 0xFFFFFFFE and an unreadable exit code
// 0xFFFFFFFD, neither of which matches the 0, 1 or 2 the tests expect.
DWORD RunTool(const std::wstring &arguments) {
    std::wstring command = L"\"" + ToolPath() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;   // no inherited console output
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer. The null
    // environment and directory make the tool inherit this process's, which the relative paths and
    // SOURCE_DATE_EPOCH below depend on.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFEu;
    // After two minutes the wait gives up; the exit code then reads STILL_ACTIVE (259) and the
    // caller's check fails.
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
    // i * 7 alone repeats every 256 bytes; the i >> 9 term changes the pattern every 512, so byte
    // 0 is 0 and byte 512 is 1.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    WriteFileBytes(L"tool\\data\\img\\obj\\object.png", big);
    WriteFileBytes(L"tool\\data\\画像\\表示.txt", Bytes(100, 'x'));
    WriteFileBytes(L"tool\\data\\empty.bin", {});
    for (const wchar_t *options : {L"--key mva", L"--key mva --charset 932 --huffman-kb 1", L"--no-key --no-lz --head-raw"}) {
        // The key given when packing must be given again to list and extract. "--no-key" does not
        // contain "--key mva", so the third round passes none.
        const std::wstring key = wcsstr(options, L"--key mva") != nullptr ? L" --key mva" : L"";
        ASSERT_EQ(RunTool(L"pack tool\\data tool\\DATA.MVA " + std::wstring(options)), 0u) << options;
        EXPECT_EQ(RunTool(L"list tool\\DATA.MVA" + key), 0u) << options;
        if (!key.empty()) {
            EXPECT_EQ(RunTool(L"list tool\\DATA.MVA --key wrong"), 1u) << options;
        }
        // Files left from the previous round would otherwise take part in the comparison.
        fs::remove_all(L"tool\\out", ec);
        ASSERT_EQ(RunTool(L"extract tool\\DATA.MVA tool\\out" + key), 0u) << options;
        EXPECT_TRUE(ReadFolder<std::wstring>(L"tool\\out") == ReadFolder<std::wstring>(L"tool\\data")) << options;
    }
    // Incomplete command lines exit with 2; a missing folder or a file that is no archive exits
    // with 1.
    EXPECT_EQ(RunTool(L""), 2u);
    EXPECT_EQ(RunTool(L"pack tool\\data"), 2u);
    EXPECT_EQ(RunTool(L"pack tool\\missing tool\\x.mva"), 1u);
    EXPECT_EQ(RunTool(L"list tool\\data\\empty.bin"), 1u);
}

// The same folder packs to the same bytes after its files were read, copied or touched: every
// entry's three times are its last write time, or SOURCE_DATE_EPOCH when that is set.
TEST(MvarcTool, PackingIsReproducible) {
    std::error_code ec;
    fs::remove_all(L"again", ec);
    WriteFileBytes(L"again\\data\\img\\a.png", Bytes(5000, 'a'));
    WriteFileBytes(L"again\\data\\b.txt", Bytes(100, 'b'));
    const wchar_t *paths[] = {L"again\\data\\img\\a.png", L"again\\data\\b.txt", L"again\\data\\img"};
    auto setTimes = [&](uint64_t other) {
        for (size_t i = 0; i < sizeof(paths) / sizeof(paths[0]); i++) {
            // Opening the folder img needs FILE_FLAG_BACKUP_SEMANTICS.
            HANDLE file = CreateFileW(paths[i], FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            // Adding the index gives every path its own write time, so times swapped between
            // entries would show.
            const uint64_t write = 132000000000000000ull + i;
            const FILETIME others = {static_cast<DWORD>(other), static_cast<DWORD>(other >> 32)};
            const FILETIME written = {static_cast<DWORD>(write), static_cast<DWORD>(write >> 32)};
            EXPECT_TRUE(SetFileTime(file, &others, &others, &written));
            CloseHandle(file);
        }
    };
    auto entryTimes = [](const wchar_t *archive) {
        std::vector<std::vector<uint64_t>> times;
        MvArc::ArchiveReader reader;
        std::string error;
        EXPECT_TRUE(reader.Open(archive, "", &error)) << error;
        for (const MvArc::ArchiveItem &item : reader.Items())
            times.push_back({item.Entry.CreationTime, item.Entry.LastAccessTime, item.Entry.LastWriteTime});
        return times;
    };
    // The creation and access times lie before the write times for the first archive and after
    // them for the second.
    setTimes(131000000000000000ull);
    ASSERT_EQ(RunTool(L"pack again\\data again\\first.mva"), 0u);
    setTimes(133000000000000000ull);
    ASSERT_EQ(RunTool(L"pack again\\data again\\second.mva"), 0u);
    EXPECT_TRUE(ReadFileBytes(L"again\\first.mva") == ReadFileBytes(L"again\\second.mva")) << "the other times changed the archive";
    const auto modified = entryTimes(L"again\\second.mva");
    ASSERT_EQ(modified.size(), 3u);   // b.txt, img, img\a.png, in that order
    // Entries come in archive order, not in that of paths: b.txt is paths[1], hence the final 1.
    EXPECT_EQ(modified[0], std::vector<uint64_t>(3, 132000000000000001ull));
    EXPECT_EQ(modified[1], std::vector<uint64_t>(3, 132000000000000002ull));
    EXPECT_EQ(modified[2], std::vector<uint64_t>(3, 132000000000000000ull));

    ASSERT_TRUE(SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", L"1700000000"));
    const DWORD fixed = RunTool(L"pack again\\data again\\fixed.mva");
    // Cleared before the assertion, which could leave the test early with the variable still set
    // for later ones.
    SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", nullptr);
    ASSERT_EQ(fixed, 0u);
    // Unix seconds become file time by adding the 1601 to 1970 offset: 1700000000 gives
    // 133444736000000000.
    for (const std::vector<uint64_t> &times : entryTimes(L"again\\fixed.mva"))
        EXPECT_EQ(times, std::vector<uint64_t>(3, 116444736000000000ull + 1700000000ull * 10000000ull));
    fs::remove_all(L"again", ec);
}
