// The file layer: plain files in direct and thread mode, the end-of-data rules of file and memory
// streams, full paths, finds and the file access start-up.
#include "windows/mvwin.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "filedates.h"
#include "mvfile.h"
#include "testing.h"

using namespace MorvaTest;
using Morva::FileHandleValue;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng());
    return b;
}

void WriteBytes(const wchar_t *path, const Bytes &data) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!data.empty()) WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(f);
}

void WaitIdle(FileHandleValue f) {
    while (Morva::PlainIdleFile(f) == 0) Sleep(0);
}

} // namespace

// One script of reads and seeks gives the same bytes, counts, positions and end flags in direct
// mode, in thread mode with and without the read-ahead cache, and with asynchronous reads.
TEST(PlainFiles, ThreadModesMatchDirectMode) {
    const Bytes content = Pattern(400000, 1);
    WriteBytes(L"modes.bin", content);
    struct Step {
        int Kind;          // 0 read, 1 seek
        int64_t A, B;      // read: element size, count; seek: offset, origin
    };
    const Step script[] = {
        {0, 1, 1000}, {0, 1000, 50}, {0, 1, 70000}, {0, 1, 70000}, {1, 5000, 0}, {0, 4, 3},
        {1, -6, 2},   {0, 4, 3},     {0, 4, 3},    {1, -100, 1},  {0, 100, 2}, {1, 0, 0},
        {0, 1, 400000}, {0, 1, 1},   {1, 10, 2},   {0, 1, 10},    {1, -5, 0},  {0, 7, 7},
    };
    struct Mode {
        int UseCache, Async;
    };
    std::vector<std::vector<int64_t>> results;
    for (const Mode mode : {Mode{0, 0}, Mode{1, 0}, Mode{0, 1}, Mode{1, 1}}) {
        const FileHandleValue f = Morva::PlainOpenFile(L"modes.bin", mode.UseCache, 0, mode.Async);
        ASSERT_NE(f, 0);
        std::vector<int64_t> trace;
        Bytes buffer(400000);
        for (const Step &s : script) {
            if (s.Kind == 1) {
                trace.push_back(Morva::PlainSeekFile(f, s.A, static_cast<int>(s.B)));
            } else {
                const int64_t before = Morva::PlainTellFile(f);
                const size_t got = Morva::PlainReadFileData(buffer.data(), static_cast<size_t>(s.A), static_cast<size_t>(s.B), f);
                WaitIdle(f);
                trace.push_back(static_cast<int64_t>(got));
                const size_t bytes = got * static_cast<size_t>(s.A);
                EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes),
                                       content.begin() + before))
                    << "mode " << mode.UseCache << mode.Async;
            }
            trace.push_back(Morva::PlainTellFile(f));
            trace.push_back(Morva::PlainEofFile(f));
        }
        EXPECT_EQ(Morva::PlainIsArchiveFile(f), 0);
        EXPECT_EQ(Morva::PlainCloseFile(f), 0);
        results.push_back(trace);
    }
    for (size_t i = 1; i < results.size(); i++) EXPECT_EQ(results[i], results[0]) << "mode " << i;
    // Spot checks of the direct trace: 3 x 4 bytes at Size - 6 gives 1 element and moves by 4; the
    // next read finds only 2 bytes: 0 elements and the end flag; seeking clears it.
    const std::vector<int64_t> &t = results[0];
    EXPECT_EQ(t[7 * 3 + 0], 1);
    EXPECT_EQ(t[7 * 3 + 1], 400000 - 2);
    EXPECT_EQ(t[8 * 3 + 0], 0);
    EXPECT_EQ(t[8 * 3 + 2], -1);
    EXPECT_EQ(t[9 * 3 + 2], 0);
}

// Counts the bytes that system reads put straight into the caller's buffer: a read the cache
// serves puts none there (the worker only copies from its cache).
uint8_t *CallerBufferStart, *CallerBufferEnd;
size_t BytesReadIntoCallerBuffer;
decltype(&ReadFile) RealReadFile;

BOOL WINAPI CountingReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got, LPOVERLAPPED overlapped) {
    const BOOL ok = RealReadFile(file, buffer, bytes, got, overlapped);
    const uint8_t *at = static_cast<const uint8_t *>(buffer);
    if (ok && got != nullptr && at >= CallerBufferStart && at < CallerBufferEnd) BytesReadIntoCallerBuffer += *got;
    return ok;
}

// The worker tops its cache up while idle; waits until it holds a full cache's worth.
void WaitForFullCache(FileHandleValue f) {
    const Morva::PlainFile *file = reinterpret_cast<const Morva::PlainFile *>(f);
    for (int i = 0; i < 5000 && __atomic_load_n(&file->CacheValid, __ATOMIC_ACQUIRE) < Morva::PlainFileCacheBytes; i++) Sleep(1);
    WaitIdle(f);
}

// Sequential reads are served from the read-ahead cache as far as it reaches (only the part of a
// read beyond it comes from the system), give the file's bytes, and a seek starts the cache anew.
TEST(PlainFiles, ReadAheadCacheServesSequentialReads) {
    const Bytes content = Pattern(600000, 5);
    WriteBytes(L"ahead.bin", content);
    const FileHandleValue f = Morva::PlainOpenFile(L"ahead.bin", 1, 0, 0);
    ASSERT_NE(f, 0);
    Bytes buffer(300000);
    CallerBufferStart = buffer.data();
    CallerBufferEnd = buffer.data() + buffer.size();
    RealReadFile = Morva::OsApi.ReadFile;
    Morva::OsApi.ReadFile = CountingReadFile;
    struct Piece {
        size_t Size, FromSystem;
    };
    const Piece pieces[] = {{10, 0}, {50000, 0}, {100000, 0}, {7, 0}, {200000, 200000 - Morva::PlainFileCacheBytes}};
    size_t at = 0;
    for (const Piece &piece : pieces) {
        WaitForFullCache(f);
        BytesReadIntoCallerBuffer = 0;
        ASSERT_EQ(Morva::PlainReadFileData(buffer.data(), 1, piece.Size, f), piece.Size);
        EXPECT_EQ(BytesReadIntoCallerBuffer, piece.FromSystem) << piece.Size;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(piece.Size), content.begin() + at)) << at;
        at += piece.Size;
    }
    ASSERT_EQ(Morva::PlainSeekFile(f, 1234, 0), 0);
    WaitForFullCache(f);
    BytesReadIntoCallerBuffer = 0;
    ASSERT_EQ(Morva::PlainReadFileData(buffer.data(), 1000, 3, f), 3u);
    EXPECT_EQ(BytesReadIntoCallerBuffer, 0u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 3000, content.begin() + 1234));
    Morva::OsApi.ReadFile = RealReadFile;
    EXPECT_EQ(Morva::PlainCloseFile(f), 0);
}

TEST(PlainFiles, EndOfDataRulesOfFilesAndMemoryStreams) {
    const Bytes content = Pattern(100, 2);
    WriteBytes(L"small.bin", content);
    const FileHandleValue file = Morva::PlainOpenFile(L"small.bin", 0, 0, 0);
    ASSERT_NE(file, 0);
    Morva::MemoryStream *memory = Morva::CreateMemoryStream(content.data(), content.size());
    ASSERT_NE(memory, nullptr);
    const Morva::StreamData streams[] = {Morva::MakeStream(Morva::FileStreamOps, file),
                                         Morva::MakeStream(Morva::MemoryStreamOps, reinterpret_cast<FileHandleValue>(memory))};
    const Morva::FileSystemOps saved = Morva::FileOps;
    Morva::FileOps = Morva::PlainFileSystemOps;   // the file stream forwards to the installed table
    struct Expect {
        int64_t Seek;
        size_t Size, Count;
        size_t Result;
        int64_t Position;
        int FileEof, MemoryEof;
    };
    const Expect steps[] = {
        {94, 4, 3, 1, 98, 0, 0},    // whole elements only
        {98, 4, 1, 0, 100, 0, 1},   // 2 bytes left: the memory stream hands them over, both count 0
        {100, 4, 1, 0, 100, -1, 1}, // at the end: the end flag (-1 for files, 1 for memory)
        {50, 1, 0, 0, 50, 0, 0},    // a count of 0 delivers nothing
    };
    for (int s = 0; s < 2; s++) {
        const Morva::StreamData &st = streams[s];
        for (const Expect &e : steps) {
            ASSERT_EQ(st.Ops.Seek(st.Handle, e.Seek, 0), 0);
            uint8_t buffer[16] = {};
            const size_t got = st.Ops.Read(buffer, e.Size, e.Count, st.Handle);
            if (s == 0 && e.Seek == 98) {
                EXPECT_EQ(st.Ops.Tell(st.Handle), 98);   // files do not pass over the partial element
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(st.Ops.Eof(st.Handle), -1);
                continue;
            }
            EXPECT_EQ(got, e.Result) << s << " at " << e.Seek;
            EXPECT_EQ(st.Ops.Tell(st.Handle), e.Position) << s << " at " << e.Seek;
            EXPECT_EQ(st.Ops.Eof(st.Handle), s == 0 ? e.FileEof : e.MemoryEof) << s << " at " << e.Seek;
            if (e.Seek == 98 && s == 1) {
                EXPECT_TRUE(buffer[0] == content[98] && buffer[1] == content[99]);
            }
        }
        // Seeks clamp to 0..Size and clear the end flag; an unknown origin fails on files and goes to 0
        // on memory streams.
        EXPECT_EQ(st.Ops.Seek(st.Handle, -5, 0), 0);
        EXPECT_EQ(st.Ops.Tell(st.Handle), 0);
        EXPECT_EQ(st.Ops.Seek(st.Handle, 10, 2), 0);
        EXPECT_EQ(st.Ops.Tell(st.Handle), 100);
        EXPECT_EQ(st.Ops.Eof(st.Handle), 0);
        EXPECT_EQ(st.Ops.Seek(st.Handle, 50, 7), s == 0 ? -1 : 0);
        EXPECT_EQ(st.Ops.Tell(st.Handle), s == 0 ? 100 : 0);
        EXPECT_EQ(st.Ops.Idle(st.Handle), 1);
    }
    EXPECT_EQ(streams[0].Ops.Close(streams[0].Handle), 0);
    EXPECT_EQ(streams[1].Ops.Close(streams[1].Handle), 0);
    Morva::FileOps = saved;
}

TEST(PlainFiles, OpenFailures) {
    StartFreshLog();
    // A missing file fails silently in both modes: the callers log their own messages.
    EXPECT_EQ(Morva::PlainOpenFile(L"missing.bin", 0, 0, 0), 0);
    EXPECT_EQ(Morva::PlainOpenFile(L"missing.bin", 1, 0, 1), 0);
    EXPECT_EQ(Morva::PlainOpenFile(nullptr, 0, 0, 0), 0);
    EXPECT_FALSE(FileExists(L"Log.txt"));
    StartFreshLog();
}

TEST(PlainFiles, CloseWaitsForAPendingAsynchronousRead) {
    const Bytes content = Pattern(6 << 20, 3);
    WriteBytes(L"large.bin", content);
    for (int useCache : {0, 1}) {
        const FileHandleValue f = Morva::PlainOpenFile(L"large.bin", useCache, 0, 1);
        ASSERT_NE(f, 0);
        Bytes buffer(content.size());
        EXPECT_EQ(Morva::PlainReadFileData(buffer.data(), 1, buffer.size(), f), buffer.size());
        EXPECT_EQ(Morva::PlainTellFile(f), static_cast<int64_t>(content.size()));
        EXPECT_EQ(Morva::PlainCloseFile(f), 0);
        EXPECT_TRUE(buffer == content);
    }
}

TEST(FullPaths, Conversion) {
    struct Case {
        const wchar_t *Source, *Expected;
    };
    const Case cases[] = {
        {L"data/img/../obj/./a.png", L"C:\\game\\data\\obj\\a.png"},
        {L"/x", L"C:\\x"},
        {L"D:y", L"D:\\y"},
        {L"C:\\..", L"C:"},
        {L"C:\\..\\..\\a", L"C:\\a"},
        {L"//srv/share/a", L"\\\\srv\\share\\a"},
        {L"\\\\srv\\share\\..\\..\\..", L""},
        {L"", L"C:\\game"},
        {L".", L"C:\\game"},
        {L"a//b\\\\c/", L"C:\\game\\a\\b\\c"},
        {L"Data\\Img", L"C:\\game\\Data\\Img"},
        {L"..\\..\\..", L"C:"},
    };
    for (const Case &c : cases) {
        wchar_t out[Morva::FilePathChars];
        EXPECT_EQ(Morva::BuildFullPath(L"C:\\game\\", c.Source, out, Morva::FilePathChars), 0) << c.Source;
        EXPECT_STREQ(out, c.Expected) << c.Source;
    }
    wchar_t out[16];
    EXPECT_EQ(Morva::BuildFullPath(L"C:\\game", L"a-long-name", out, 16), -1);
    EXPECT_STREQ(out, L"");
    const std::wstring huge(2000, L'x');
    wchar_t big[Morva::FilePathChars];
    EXPECT_EQ(Morva::BuildFullPath(L"C:\\", huge.c_str(), big, Morva::FilePathChars), -1);

    // Through the installed table: null is the current directory.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    wchar_t full[Morva::FilePathChars];
    ASSERT_EQ(Morva::ConvertFullPath(nullptr, full, sizeof(full)), 0);
    EXPECT_STREQ(full, current);
    ASSERT_EQ(Morva::ConvertFullPath(L"sub/file.txt", full, sizeof(full)), 0);
    EXPECT_EQ(std::wstring(full), std::wstring(current) + L"\\sub\\file.txt");
}

// Sets a file's last write time to a local date and time.
void SetLastWriteTime(const wchar_t *path, const Morva::FileDate &date) {
    const uint64_t time = UtcFileTimeOf(date);
    const FILETIME utc = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    HANDLE f = CreateFileW(path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &utc));
    CloseHandle(f);
}

TEST(PlainFiles, FindsWithWildcards) {
    CreateDirectoryW(L"finddir", nullptr);
    CreateDirectoryW(L"finddir\\sub", nullptr);
    WriteBytes(L"finddir\\a.txt", Bytes(5, 1));
    WriteBytes(L"finddir\\b.txt", Bytes(7, 1));
    WriteBytes(L"finddir\\c.png", Bytes(1, 1));
    // Each found file reports the local date and time it was last written.
    const Morva::FileDate aDate = {2021, 7, 15, 10, 20, 30}, bDate = {1999, 12, 31, 23, 59, 58};
    SetLastWriteTime(L"finddir\\a.txt", aDate);
    SetLastWriteTime(L"finddir\\b.txt", bDate);
    Morva::FileFindRecord record;
    const FileHandleValue find = Morva::PlainFindFirstFile(L"finddir\\*.txt", &record);
    ASSERT_NE(find, -1);
    std::vector<std::pair<std::wstring, uint64_t>> found;
    do {
        found.emplace_back(record.Name, record.Size);
        EXPECT_EQ(record.IsDirectory, 0);
        const Morva::FileDate &expected = std::wstring(record.Name) == L"a.txt" ? aDate : bDate;
        EXPECT_TRUE(SameDate(record.LastWriteTime, expected)) << DateText(record.LastWriteTime);
    } while (Morva::PlainFindNextFile(find, &record) == 0);
    EXPECT_EQ(Morva::PlainFindCloseFile(find), 0);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::make_pair(std::wstring(L"a.txt"), uint64_t(5)));
    EXPECT_EQ(found[1], std::make_pair(std::wstring(L"b.txt"), uint64_t(7)));
    const FileHandleValue dir = Morva::PlainFindFirstFile(L"finddir\\su?", &record);
    ASSERT_NE(dir, -1);
    EXPECT_EQ(record.IsDirectory, 1);
    EXPECT_EQ(Morva::PlainFindCloseFile(dir), 0);
    EXPECT_EQ(Morva::PlainFindFirstFile(L"finddir\\*.none", nullptr), -1);
    EXPECT_EQ(offsetof(Morva::FileFindRecord, Size), 528u);
}

TEST(FileAccess, StartUpOnceAndTableSelection) {
    StartFreshLog();
    Morva::EndFileAccess();
    EXPECT_EQ(Morva::InitializeFileAccess(), 0);
    EXPECT_EQ(Morva::InitializeFileAccess(), -1);
    const std::vector<LogLine> lines = ReadLogLines();
    EXPECT_GE(FindLine(lines, L"ファイルアクセス処理の初期化...成功"), 0);
    Morva::EndFileAccess();
    StartFreshLog();

    const Morva::FileSystemOps saved = Morva::FileOps;
    Morva::FileAccessState.ArchiveDisabled = 1;
    Morva::InstallFileSystemOps();
    EXPECT_EQ(Morva::FileOps.OpenFile, Morva::PlainFileSystemOps.OpenFile);
    Morva::FileAccessState.ArchiveDisabled = 0;
    Morva::InstallFileSystemOps();
    EXPECT_EQ(Morva::FileOps.OpenFile, Morva::ArchiveFileSystemOps.OpenFile);
    Morva::FileOps = saved;
}

// Deleting a "File" handle closes its file or releases its image; ending the type deletes the rest.
TEST(FileAccess, FileHandlesReleaseWhatTheyHold) {
    StartFreshLog();
    Morva::EndFileAccess();
    ASSERT_EQ(Morva::InitializeFileAccess(), 0);
    WriteBytes(L"held.bin", Pattern(10, 4));
    const Morva::FileSystemOps saved = Morva::FileOps;
    Morva::FileOps = Morva::PlainFileSystemOps;
    const int handle = Morva::CreateHandle(Morva::HandleType_File, 0, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ((handle >> 26) & 31, 17);
    auto *f = reinterpret_cast<Morva::FileHandleData *>(Morva::GetHandleRecord(handle));
    ASSERT_NE(f, nullptr);
    f->File = Morva::FileOps.OpenFile(L"held.bin", 0, 0, 0);
    ASSERT_NE(f->File, 0);
    EXPECT_FALSE(DeleteFileW(L"held.bin"));   // open
    EXPECT_EQ(Morva::DeleteHandle(handle), 0);
    EXPECT_TRUE(DeleteFileW(L"held.bin"));

    static int released;
    released = 0;
    const int image = Morva::CreateHandle(Morva::HandleType_File, 0, -1);
    auto *g = reinterpret_cast<Morva::FileHandleData *>(Morva::GetHandleRecord(image));
    g->Kind = 1;
    g->Image = MV_ALLOC(64);
    g->OwnsImage = 1;
    g->ReleaseImage = [](void *argument) { released = *static_cast<int *>(argument); };
    static int argument = 7;
    g->ReleaseArgument = &argument;
    Morva::EndFileAccess();   // ends the type: the image is released and freed
    EXPECT_EQ(released, 7);
    EXPECT_EQ(Morva::GetHandleRecord(image), nullptr);
    Morva::FileOps = saved;
    StartFreshLog();
}
