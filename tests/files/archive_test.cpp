// Archives standing in for folders, read through the installed (archive-aware) FileSystemOps:
// archives written by the packer in every storage mode, the folder levels and PlainFileFirst,
// keys, character sets, the cache, finds, memory images and damaged archives.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archivetesting.h"
#include "archivevectors.h"
#include "filedates.h"
#include "mvarchive.h"
#include "mvarcencode.h"
#include "mvarcreader.h"
#include "mvarcwriter.h"
#include "testing.h"

using namespace MorvaTest;
using Morva::FileHandleValue;
using Morva::FileOps;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

using FileSpec = PackFile<std::wstring>;

// The local date every packed member and folder was last written.
const Morva::FileDate MemberDate = {2022, 6, 20, 13, 14, 15};

// PackTree turns the list into folders and members, with names in the archive's character set and
// all dates set to MemberDate as UTC file time. A failed pack is recorded but does not stop the
// test: the bytes that reached the sink are still returned.
Bytes PackImage(const std::vector<FileSpec> &files, const MvArc::PackOptions &options) {
    MvArc::MemorySink sink;
    const MvArc::PackResult r = MvArc::WriteArchive(PackTree(files, options.CharCodeFormat, UtcFileTimeOf(MemberDate)), options, sink);
    EXPECT_TRUE(r.Ok) << r.Error;
    return sink.Bytes;
}

// Goes through PackImage, so the caller's options decide key, coding and character set. The
// folders leading to the path need not exist: tests pass paths such as lv1\DATA.MVA in a fresh
// directory.
void WriteArchive(const std::wstring &path, const std::vector<FileSpec> &files,
                  const MvArc::PackOptions &options = MvArc::PackOptions()) {
    WriteFileBytes(path, PackImage(files, options));
}

// Everything a path gives through the installed table; kind = IsArchiveFile, -2 when it did not open.
Bytes ReadThrough(const std::wstring &path, int *kind = nullptr, int async = 0, size_t chunk = 65536) {
    Bytes all;
    const FileHandleValue f = FileOps.OpenFile(path.c_str(), 0, 0, async);
    if (kind != nullptr) *kind = f == 0 ? -2 : FileOps.IsArchiveFile(f);
    if (f == 0) return all;
    Bytes buffer(chunk);
    // Reads until a read delivers nothing, so a short read does not end the loop. 5000 bytes with
    // a chunk of 4093 come as 4093, 907 and 0.
    for (;;) {
        // With an element size of 1 the returned count is a byte count. An asynchronous read may
        // return before the buffer is filled, so the bytes are copied out only once IdleFile stops
        // giving 0.
        const size_t got = FileOps.ReadFileData(buffer.data(), 1, chunk, f);
        while (FileOps.IdleFile(f) == 0) Sleep(0);
        if (got == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // The end flag is set by a read that finds nothing left, not by reaching the last byte. The
    // final read of 0 bytes above is what makes this hold.
    EXPECT_NE(FileOps.EofFile(f), 0);
    EXPECT_EQ(FileOps.CloseFile(f), 0);
    return all;
}

// Each test works in a fresh folder of its own, made the current directory.
class Archives : public ::testing::Test {
protected:
    // The directory the test program ran in. SetUp builds its folder relative to it, so TearDown
    // must go back there, or the next test's folder would be nested inside this one's.
    wchar_t Saved[MAX_PATH] = {};
    void SetUp() override {
        Reset();
        GetCurrentDirectoryW(MAX_PATH, Saved);
        const fs::path dir = fs::path(L"archives") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Errors of the removal are ignored, as on a first run there is nothing to remove. The
        // creation below takes no error code and throws if it fails.
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir);
        SetCurrentDirectoryW(dir.c_str());
    }
    void TearDown() override {
        // Comes first so that cached archives, which keep their files open, are let go before the
        // test ends.
        Reset();
        SetCurrentDirectoryW(Saved);
    }
    // Puts the library's global state back to its defaults. It runs before and after each test,
    // since key, extension and cache would otherwise carry over from one test to the next.
    static void Reset() {
        Morva::InitializeArchives();
        Morva::FileOps = Morva::ArchiveFileSystemOps;
        Morva::ArchiveState.PlainFileFirst = 0;
        Morva::ArchiveState.ArchiveKeyEnabled = 0;
        memset(Morva::ArchiveState.ArchiveKeyString, 0, sizeof(Morva::ArchiveState.ArchiveKeyString));
        // Null brings back the default extension, the one the tests' .MVA files rely on.
        Morva::SetArchiveExtension(nullptr);
        Morva::ArchiveState.ArchivePathCaseKept = 0;
        // An archive in the cache keeps its file open and goes on working with the key it was
        // opened with, so dropping the unused ones is part of a clean start.
        Morva::ReleaseUnusedArchives();
    }
};

} // namespace

TEST_F(Archives, TheSampleImageComesFromEachFolderLevel) {
    Morva::SetArchiveKeyString("mva");   // the driver's key
    MvArc::PackOptions keyed;
    keyed.Key = "mva";
    // Four contents of one length from different seeds: the size cannot tell which source answered
    // a read, the byte comparison can.
    const Bytes plain = GameLike(3000, 1), inData = GameLike(3000, 2), inImg = GameLike(3000, 3), inObj = GameLike(3000, 4);
    // The flags say which of the four sources exist under Folder. Expected is null when the open
    // must fail, and Kind is then the -2 that ReadThrough reports.
    struct Case {
        const wchar_t *Folder;
        bool Plain, DataMva, ImgMva, ObjMva;
        int PlainFirst;
        const Bytes *Expected;
        int Kind;
    };
    const Case cases[] = {
        {L"lv0", true, false, false, false, 0, &plain, 0},   // no archives: the plain file
        {L"lv1", false, true, false, false, 0, &inData, 1},  // DATA.MVA as IMG\OBJ\OBJECT.PNG
        {L"lv2", false, false, true, false, 0, &inImg, 1},   // DATA\IMG.MVA
        {L"lv3", false, false, false, true, 0, &inObj, 1},   // DATA\IMG\OBJ.MVA
        {L"lv4", false, true, true, false, 0, &inData, 1},   // the shallowest archive wins
        {L"lv5", true, true, false, false, 0, &inData, 1},   // archives first by default
        {L"lv6", true, true, false, false, 1, &plain, 0},    // PlainFileFirst
        {L"lv7", false, true, false, false, 1, &inData, 1},  // PlainFileFirst falls back to archives
        {L"lv8", false, false, false, false, 0, nullptr, -2},
    };
    for (const Case &c : cases) {
        const std::wstring root = c.Folder;
        if (c.Plain) WriteFileBytes(root + L"\\data\\img\\obj\\object.png", plain);
        // A member's path leaves out the folders its archive stands for: DATA.MVA holds
        // img/obj/object.png, DATA\IMG.MVA holds obj/object.png and OBJ.MVA just object.png. All
        // three answer to the same full path.
        if (c.DataMva) WriteArchive(root + L"\\DATA.MVA", {{L"img/obj/object.png", inData}}, keyed);
        if (c.ImgMva) WriteArchive(root + L"\\DATA\\IMG.MVA", {{L"obj/object.png", inImg}}, keyed);
        if (c.ObjMva) WriteArchive(root + L"\\DATA\\IMG\\OBJ.MVA", {{L"object.png", inObj}}, keyed);
        // Set anew for each case: lv6 and lv7 use 1, and lv8 puts it back to 0, which also holds
        // for the extension checks after the loop.
        Morva::ArchiveState.PlainFileFirst = c.PlainFirst;
        int kind;
        const Bytes got = ReadThrough(root + L"\\data\\img\\obj\\object.png", &kind);
        EXPECT_EQ(kind, c.Kind) << c.Folder;
        if (c.Expected != nullptr) {
            EXPECT_TRUE(got == *c.Expected) << c.Folder;
        }
        // Again: through the last archive found, or the cached candidates.
        EXPECT_EQ(ReadThrough(root + L"/DATA/img/OBJ/object.PNG").size(), c.Expected ? c.Expected->size() : 0u) << c.Folder;
    }
    // An extension of one's own, and archive names keeping the letter case.
    WriteArchive(L"ext\\data.pak", {{L"img/obj/object.png", inData}}, keyed);
    // The extension is given without its dot.
    Morva::SetArchiveExtension(L"pak");
    EXPECT_TRUE(ReadThrough(L"ext\\data\\img\\obj\\object.png") == inData);
    // Needed before the next archive, which ends in .mva again.
    Morva::SetArchiveExtension(nullptr);
    Morva::ArchiveState.ArchivePathCaseKept = 1;
    WriteArchive(L"kept\\Data.mva", {{L"img/obj/object.png", inObj}}, keyed);
    EXPECT_TRUE(ReadThrough(L"kept\\Data\\img\\obj\\object.png") == inObj);
}

// Packs one list of files in six modes and reads each member back twice, synchronously in small
// chunks and asynchronously in large ones.
TEST_F(Archives, EveryStorageModeAndSizeRoundTrips) {
    struct Mode {
        const wchar_t *Name;
        bool Lz;
        // 0 in the modes without Huffman coding, 255 where whole members are coded and 1 where
        // only their ends are, as the mode names tell.
        int HuffmanKB;
    };
    const Mode modes[] = {{L"plain", false, 0},       {L"lz", true, 0},           {L"huffall", false, 255},
                          {L"huffends", false, 1},    {L"lzhuff", true, 255},     {L"lzhuffends", true, 1}};
    // The sizes include an empty member, a single byte and 3 << 20 = 3,145,728 bytes. The size
    // also serves as the seed, so the contents differ.
    std::vector<FileSpec> files;
    for (size_t size : {0u, 1u, 2048u, 5000u, 3u << 20})
        files.push_back({L"sizes/f" + std::to_wstring(size) + L".bin", GameLike(size, static_cast<uint32_t>(size))});
    files.push_back({L"a/b/c/deep.txt", GameLike(777, 9)});
    for (const Mode &mode : modes) {
        MvArc::PackOptions options;
        options.Lz = mode.Lz;
        options.HuffmanKB = mode.HuffmanKB;
        options.Always = true;
        // True for lzhuffends alone, so one of the six archives is not scrambled. No key is set in
        // this test, and both kinds must open, so the reader has to tell them apart by itself.
        options.NoKey = mode.HuffmanKB == 1 && mode.Lz;
        // True for plain and lz: their tables are stored unpacked, while the other four modes
        // leave the table to the packer's usual handling.
        options.HeadRaw = mode.HuffmanKB == 0;
        const std::wstring root = std::wstring(L"modes\\") + mode.Name;
        WriteArchive(root + L".MVA", files, options);
        for (const FileSpec &f : files) {
            const std::wstring path = root + L"\\" + f.Path;
            int kind;
            // The chunk of 4093 bytes does not divide the larger sizes, so reads start and stop at
            // uneven places within the coded data. The 3 MiB member takes 769 reads plus the empty
            // last one.
            EXPECT_TRUE(ReadThrough(path, &kind, 0, 4093) == f.Content) << mode.Name << " " << f.Path;
            EXPECT_EQ(kind, 1);
            // Asynchronous opens defer the decoding and the unscrambling; the bytes are the same.
            EXPECT_TRUE(ReadThrough(path, &kind, 1, 1 << 20) == f.Content) << mode.Name << " async " << f.Path;
        }
    }
}

TEST_F(Archives, MemberReadsSeeksAndStreams) {
    const Bytes content = GameLike(10, 5);
    MvArc::PackOptions packed;
    packed.Always = true;
    WriteArchive(L"rd\\PACK.MVA", {{L"ten.bin", content}, {L"plain.bin", content}});
    for (const wchar_t *path : {L"rd\\pack\\ten.bin", L"rd\\pack\\plain.bin"}) {
        const FileHandleValue f = FileOps.OpenFile(path, 0, 0, 0);
        ASSERT_NE(f, 0);
        uint8_t buffer[16] = {};
        // 6 bytes left, read as 4-byte elements: 1 counted, all 6 delivered, then the end.
        ASSERT_EQ(FileOps.SeekFile(f, 4, 0), 0);
        EXPECT_EQ(FileOps.ReadFileData(buffer, 4, 3, f), 1u);
        EXPECT_EQ(0, memcmp(buffer, content.data() + 4, 6));
        // The partial element counts in the position: 4 + 6 = 10. Plain files behave differently
        // and stay in front of an element they cannot read whole.
        EXPECT_EQ(FileOps.TellFile(f), 10);
        // Standing at the end is not enough for the end flag. The next read, which finds nothing,
        // sets it, and the seek after that clears it again.
        EXPECT_EQ(FileOps.EofFile(f), 0);
        EXPECT_EQ(FileOps.ReadFileData(buffer, 4, 1, f), 0u);
        EXPECT_EQ(FileOps.EofFile(f), -1);
        // Origin 1 is the current position: 10 - 3 = 7.
        EXPECT_EQ(FileOps.SeekFile(f, -3, 1), 0);
        EXPECT_EQ(FileOps.EofFile(f), 0);
        EXPECT_EQ(FileOps.TellFile(f), 7);
        // Origin 2 is the end of the member: 10 + 5 would be 15, and the position is held at 10.
        EXPECT_EQ(FileOps.SeekFile(f, 5, 2), 0);
        EXPECT_EQ(FileOps.TellFile(f), 10);
        // An unknown origin succeeds here and ends at 0, whereas the plain file functions answer
        // it with -1.
        EXPECT_EQ(FileOps.SeekFile(f, -50, 9), 0);
        EXPECT_EQ(FileOps.TellFile(f), 0);
        // The file stream table forwards to the installed archive-aware table.
        const Morva::StreamData stream = Morva::MakeStream(Morva::FileStreamOps, f);
        // Relies on the seek above having left the position at 0.
        EXPECT_EQ(stream.Ops.Read(buffer, 1, 10, stream.Handle), 10u);
        EXPECT_EQ(0, memcmp(buffer, content.data(), 10));
        EXPECT_EQ(stream.Ops.Idle(stream.Handle), 1);
        // The stream wraps the same handle, so this closes f. A further FileOps.CloseFile would
        // close it twice.
        EXPECT_EQ(stream.Ops.Close(stream.Handle), 0);
    }
    // Numbers that no open returned must be refused with -1, both in the high range and as a small
    // value like 77.
    EXPECT_EQ(FileOps.CloseFile(0xF0000000 | 12345), -1);
    EXPECT_EQ(FileOps.IsArchiveFile(0xF0000000 | 12345), -1);
    EXPECT_EQ(FileOps.TellFile(77), -1);
}

TEST_F(Archives, JapaneseNamesIn932AndUtf8Archives) {
    // In code page 932 the second byte of both ソ (83 5C) and 表 (95 5C) has the value of the
    // backslash. Code that splits such paths byte by byte would cut these names in two. The member
    // A serves the check of an unconvertible character below.
    const std::vector<FileSpec> files = {{L"画像/表示.png", GameLike(3000, 3)}, {L"ソ/ソース.txt", GameLike(10, 4)},
                                         {L"A", GameLike(5, 5)}};
    // Code page 932, UTF-8 (65001) and UTF-16 little endian (1200).
    for (int format : {932, 65001, 1200}) {
        MvArc::PackOptions options;
        options.CharCodeFormat = format;
        const std::wstring root = L"jp" + std::to_wstring(format);
        WriteArchive(root + L".MVA", files, options);
        // The member was packed as .png: letter case does not count in the lookup, also next to
        // multi-byte characters.
        EXPECT_TRUE(ReadThrough(root + L"\\画像\\表示.PNG") == files[0].Content) << format;
        EXPECT_TRUE(ReadThrough(root + L"/ソ/ソース.txt") == files[1].Content) << format;
        // A character the archive's set cannot hold never shortens the name to another member's.
        int kind;
        // In 932 the emoji cannot be converted; dropping it would leave the existing name A. In
        // the two Unicode formats the name converts, but no member bears it. Both ways the open
        // must fail.
        ReadThrough(root + L"\\A\U0001F600", &kind);
        EXPECT_EQ(kind, -2) << format;
        Morva::FileFindRecord record;
        const FileHandleValue find = FileOps.FindFirstFile((root + L"\\ソ\\*.TXT").c_str(), &record);
        // A failed search gives -1, unlike a failed open, which gives 0.
        ASSERT_NE(find, -1) << format;
        EXPECT_STREQ(record.Name, L"ソース.txt");
        EXPECT_EQ(record.Size, 10u);
        EXPECT_EQ(FileOps.FindCloseFile(find), 0);
    }
}

TEST_F(Archives, KeyVariants) {
    const std::vector<FileSpec> files = {{L"k.bin", GameLike(500, 6)}};
    // The last key case packs with 63 characters and sets 70. It must open, since characters after
    // the 63rd do not count. In shorter keys each one counts: secretke does not open an archive
    // packed with secretkey.
    const std::string long70(70, 'q'), first63(63, 'q');
    struct Case {
        const char *PackKey;   // "" the default key
        const char *SetKey;    // null: no key set
        bool Opens;
    };
    const Case cases[] = {
        {"mva", "mva", true},  {"mva", "mvb", false},       {"mva", nullptr, false},
        {"", nullptr, true},   {"secretkey", "secretkey", true}, {"secretkey", "secretke", false},
        {long70.c_str(), long70.c_str(), true}, {first63.c_str(), long70.c_str(), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        MvArc::PackOptions options;
        options.Key = c.PackKey;
        // A new archive name for each case, so the cache cannot answer with an archive opened
        // under an earlier key.
        const std::wstring root = L"key" + std::to_wstring(n++);
        WriteArchive(root + L".MVA", files, options);
        // Cases with a null SetKey need this: without it they would run with the key left by the
        // case before.
        Morva::ArchiveState.ArchiveKeyEnabled = 0;
        if (c.SetKey != nullptr) Morva::SetArchiveKeyString(c.SetKey);
        int kind;
        const Bytes got = ReadThrough(root + L"\\k.bin", &kind);
        EXPECT_EQ(kind == 1, c.Opens) << c.PackKey << " / " << (c.SetKey ? c.SetKey : "(none)");
        if (c.Opens) {
            EXPECT_TRUE(got == files[0].Content);
        }
    }
    // A key set later does not change an archive already in the cache.
    MvArc::PackOptions options;
    options.Key = "first";
    WriteArchive(L"cachedkey.MVA", files, options);
    Morva::SetArchiveKeyString("first");
    EXPECT_TRUE(ReadThrough(L"cachedkey\\k.bin") == files[0].Content);
    Morva::SetArchiveKeyString("second");
    EXPECT_TRUE(ReadThrough(L"cachedkey\\k.bin") == files[0].Content);
    // Once the archive leaves the cache, the next open reads the file again, now with the key
    // "second", and fails.
    Morva::ReleaseUnusedArchives();
    int kind;
    ReadThrough(L"cachedkey\\k.bin", &kind);
    EXPECT_EQ(kind, -2);
}

// mvarc packs with the default key when given none; a null or empty key string in the library
// must mean the same, for members stored as they are and for packed ones.
TEST_F(Archives, NullOrEmptyKeyStringRestoresTheDefaultKey) {
    const Bytes content = GameLike(6000, 21);
    MvArc::PackOptions plain;
    // Without LZ and Huffman coding the member is stored as it is, so this archive tests the key
    // handling apart from the decoders.
    plain.Lz = false;
    plain.HuffmanKB = 0;
    MvArc::PackOptions packed;
    packed.Always = true;
    WriteArchive(L"PLAIN.MVA", {{L"m.bin", content}}, plain);
    WriteArchive(L"PACKED.MVA", {{L"m.bin", content}}, packed);
    for (const char *key : {static_cast<const char *>(nullptr), ""}) {
        // Another key goes in first, so that the following call has something to undo.
        Morva::SetArchiveKeyString("another");
        Morva::SetArchiveKeyString(key);
        EXPECT_EQ(Morva::ArchiveState.ArchiveKeyEnabled, 0);
        // Makes the second round open the archives afresh. Otherwise it would be served by those
        // cached in the first round and say nothing about its own key call.
        Morva::ReleaseUnusedArchives();
        for (const wchar_t *path : {L"plain\\m.bin", L"packed\\m.bin"}) {
            int kind;
            EXPECT_TRUE(ReadThrough(path, &kind) == content) << path << (key ? " empty" : " null");
            EXPECT_EQ(kind, 1);
        }
    }
}

// An archive that fails (here: the key does not open it) is reported once and not decoded again at
// every open under it, until the key or the file changes.
TEST_F(Archives, AFailedArchiveIsReportedOnceUntilTheKeyOrTheFileChanges) {
    const Bytes content = GameLike(3000, 22);
    MvArc::PackOptions right;
    right.Key = "right";
    WriteArchive(L"DATA.MVA", {{L"m.bin", content}}, right);
    // Counts how often the archive's name stands in the log, which equals the number of reports as
    // long as each names it once.
    auto reports = [] {
        const std::wstring log = ReadLog();
        size_t n = 0;
        for (size_t at = log.find(L"DATA.MVA"); at != std::wstring::npos; at = log.find(L"DATA.MVA", at + 1)) n++;
        return n;
    };
    // True only if the bytes came from the archive and are right. No plain file exists here, so a
    // failed archive means a failed open.
    auto opensAsMember = [&] {
        int kind;
        const Bytes got = ReadThrough(L"data\\m.bin", &kind);
        return kind == 1 && got == content;
    };
    StartFreshLog();
    Morva::SetArchiveKeyString("wrong");
    for (int i = 0; i < 3; i++) EXPECT_FALSE(opensAsMember());
    EXPECT_EQ(reports(), 1u);
    // Setting a key is enough to have the failed archive tried again; no release is needed in
    // between.
    Morva::SetArchiveKeyString("right");
    EXPECT_TRUE(opensAsMember());
    // The archive is now cached as opened with the right key. Without this release it would go on
    // opening after the key changes to the wrong one.
    Morva::ReleaseUnusedArchives();
    Morva::SetArchiveKeyString("wrong");
    for (int i = 0; i < 3; i++) EXPECT_FALSE(opensAsMember());
    // The log was not restarted, so this is the first report plus one for the second run of three
    // failures.
    EXPECT_EQ(reports(), 2u);
    // Replaced by an archive the key opens (of another size): read at once.
    MvArc::PackOptions wrong;
    wrong.Key = "wrong";
    // The key stays "wrong" here: the changed file alone must end the remembered failure. The
    // second member gives the file its new size.
    WriteArchive(L"DATA.MVA", {{L"m.bin", content}, {L"n.bin", content}}, wrong);
    EXPECT_TRUE(opensAsMember());
    EXPECT_EQ(reports(), 2u);
    StartFreshLog();
}

TEST_F(Archives, ArchivesStayCachedUntilReleased) {
    WriteArchive(L"cache\\PACK.MVA", {{L"one.bin", Bytes(10, 1)}, {L"two.bin", Bytes(20, 2)}});
    EXPECT_EQ(ReadThrough(L"cache\\pack\\one.bin").size(), 10u);
    // Closed, the archive stays open: the file cannot be deleted while the cache holds it.
    EXPECT_FALSE(DeleteFileW(L"cache\\PACK.MVA"));
    const FileHandleValue two = FileOps.OpenFile(L"cache\\pack\\two.bin", 0, 0, 0);
    ASSERT_NE(two, 0);
    Morva::ReleaseUnusedArchives();   // in use: kept
    // The open member two.bin holds the archive, so the release above must not have closed its
    // file.
    EXPECT_FALSE(DeleteFileW(L"cache\\PACK.MVA"));
    EXPECT_EQ(FileOps.CloseFile(two), 0);
    EXPECT_GE(Morva::ReleaseUnusedArchives(), 1);
    EXPECT_TRUE(DeleteFileW(L"cache\\PACK.MVA"));
}

TEST_F(Archives, FindsInsideArchives) {
    WriteArchive(L"fa\\PACK.MVA", {{L"dir/A.PNG", Bytes(3, 1)},
                                   {L"dir/A.B.PNG", Bytes(4, 1)},
                                   {L"dir/b.txt", Bytes(5, 1)},
                                   {L"dir/sub/x.bin", Bytes(6, 1)},
                                   {L"top.bin", Bytes(7, 1)}});
    // Lists a search as name:size, with a slash after folder names, and gives false when nothing
    // matches. The list is emptied first, so it can be used again for the next pattern.
    auto names = [](const std::wstring &pattern, std::vector<std::wstring> *out) {
        out->clear();
        Morva::FileFindRecord record;
        const FileHandleValue find = FileOps.FindFirstFile(pattern.c_str(), &record);
        // No handle exists to close in this case, yet the failed search must not keep the archive
        // in use either, or the release at the end of the test would not free the file.
        if (find == -1) return false;
        // FindFirstFile has already filled the record with the first match, so it is listed before
        // FindNextFile is called.
        do {
            out->push_back(std::wstring(record.Name) + (record.IsDirectory ? L"/" : L"") + L":" + std::to_wstring(record.Size));
            // Found members carry the date they were packed with, as local time.
            if (!record.IsDirectory) {
                EXPECT_TRUE(SameDate(record.LastWriteTime, MemberDate)) << DateText(record.LastWriteTime);
            }
        } while (FileOps.FindNextFile(find, &record) == 0);
        EXPECT_EQ(FileOps.FindCloseFile(find), 0);
        return true;
    };
    std::vector<std::wstring> found;
    ASSERT_TRUE(names(L"fa\\pack\\dir\\*.PNG", &found));
    // For A.B.PNG the '*' takes A and stops at the first dot; the pattern's .PNG then meets .B.PNG
    // and fails at the B. A.PNG fits.
    EXPECT_EQ(found, std::vector<std::wstring>({L"A.PNG:3"}));   // '*' resumes at the first '.'
    ASSERT_TRUE(names(L"fa\\pack\\dir\\*", &found));
    // Members come in name order, not in the order given to the packer, followed by the folder's
    // own two dot entries. What lies inside sub is not listed.
    EXPECT_EQ(found, std::vector<std::wstring>({L"A.B.PNG:4", L"A.PNG:3", L"b.txt:5", L"sub/:0", L"./:0", L"../:0"}));
    ASSERT_TRUE(names(L"fa\\pack\\*", &found));
    // The archive's top level gives "." but no "..".
    EXPECT_EQ(found, std::vector<std::wstring>({L"dir/:0", L"top.bin:7", L"./:0"}));
    ASSERT_TRUE(names(L"fa\\pack\\dir\\?.txt", &found));
    EXPECT_EQ(found, std::vector<std::wstring>({L"b.txt:5"}));
    EXPECT_FALSE(names(L"fa\\pack\\nodir\\*", &found));     // final: no plain search after it
    EXPECT_FALSE(names(L"fa\\pack\\dir\\*.none", &found));
    // Every search dropped its reference: the archive can be released.
    EXPECT_GE(Morva::ReleaseUnusedArchives(), 1);
    EXPECT_TRUE(DeleteFileW(L"fa\\PACK.MVA"));
}

TEST_F(Archives, MemoryImages) {
    const Bytes content = GameLike(4000, 7);
    MvArc::PackOptions options;
    options.Key = "shader";
    options.Lz = false;
    options.HuffmanKB = 0;
    const Bytes original = PackImage({{L"dir/file.bin", content}, {L"other.bin", GameLike(100, 8)}}, options);
    // The open works on the caller's buffer itself and changes it, so the test opens a copy and
    // keeps the original for comparison.
    Bytes image = original;
    Morva::Archive archive;
    ASSERT_EQ(Morva::OpenArchiveFromMemory(&archive, image.data(), image.size(), "shader", L"shaders"), 0);
    EXPECT_STREQ(archive.Path, L"shaders");
    EXPECT_EQ(archive.CharCodeFormat, 932);
    // The archive points into the caller's memory and has no copy of its own. The buffer must
    // therefore stay alive, writable and unmoved until CloseArchive.
    EXPECT_EQ(Morva::GetArchiveImage(&archive), image.data());
    uint64_t offset = 0, size = 0;
    ASSERT_EQ(Morva::LocateMemoryArchiveMember(&archive, "DIR\\file.bin", &offset, &size), 0);
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(0, memcmp(image.data() + offset, content.data(), content.size()));   // unscrambled in place
    EXPECT_EQ(Morva::LocateMemoryArchiveMember(&archive, "missing.bin", &offset, &size), -1);
    EXPECT_EQ(Morva::CloseArchive(&archive), 0);
    EXPECT_TRUE(image == original);   // scrambled back
    EXPECT_EQ(Morva::OpenArchiveFromMemory(&archive, image.data(), image.size(), "wrong", nullptr), -1);
    // A failed open must also leave the buffer as it was, although the wrong key may already have
    // been tried on it.
    EXPECT_TRUE(image == original);

    // The embedded form: text-packed LZ stream of an unscrambled image, decoded in place.
    MvArc::PackOptions embedded;
    embedded.NoKey = true;
    embedded.Lz = false;
    embedded.HuffmanKB = 0;
    const Bytes inner = PackImage({{L"vs.bin", content}}, embedded);
    const Bytes lz = MvArc::LzEncode(inner.data(), inner.size());
    std::string text = MvArc::EncodeTextPackedImage(lz.data(), lz.size());
    // Without a destination the call only measures. It has to come before the in-place call, which
    // overwrites the text it reads.
    ASSERT_EQ(Morva::DecodeTextPackedImage(text.c_str(), nullptr), static_cast<int64_t>(lz.size()));
    // Source and destination are the same buffer. This works because the decoded bytes take less
    // room than their text, so writing does not overtake reading.
    ASSERT_EQ(Morva::DecodeTextPackedImage(&text[0], reinterpret_cast<uint8_t *>(&text[0])), static_cast<int64_t>(lz.size()));
    // The null destination again asks for the size only, here to allocate the image before the
    // real decoding.
    const int64_t unpacked = Morva::LzDecode(reinterpret_cast<const uint8_t *>(text.data()), lz.size(), nullptr, 0);
    ASSERT_EQ(unpacked, static_cast<int64_t>(inner.size()));
    Bytes unpackedImage(inner.size());
    ASSERT_EQ(Morva::LzDecode(reinterpret_cast<const uint8_t *>(text.data()), lz.size(), unpackedImage.data(), unpackedImage.size()),
              unpacked);
    ASSERT_EQ(Morva::OpenArchiveFromMemory(&archive, unpackedImage.data(), unpackedImage.size(), nullptr, nullptr), 0);
    ASSERT_EQ(Morva::LocateMemoryArchiveMember(&archive, "vs.bin", &offset, &size), 0);
    EXPECT_EQ(0, memcmp(unpackedImage.data() + offset, content.data(), content.size()));
    EXPECT_EQ(Morva::CloseArchive(&archive), 0);
    // Packed members cannot be handed out as a range of the image.
    options.Lz = true;
    options.Always = true;
    // The buffer may be replaced here because the archive that used it was closed above.
    image = PackImage({{L"p.bin", content}}, options);
    ASSERT_EQ(Morva::OpenArchiveFromMemory(&archive, image.data(), image.size(), "shader", nullptr), 0);
    // The member exists, but its bytes in the image are coded, so there is no plain range to
    // return.
    EXPECT_EQ(Morva::LocateMemoryArchiveMember(&archive, "p.bin", &offset, &size), -1);
    Morva::CloseArchive(&archive);
}

// Archives written by hand from the format's layout, read byte for byte: a Huffman-coded member,
// members scrambled with keys from nested folders, and a text-packed image.
TEST_F(Archives, KnownAnswerArchivesWrittenByHand) {
    using namespace MorvaVectors;
    WriteFileBytes(L"KATA.MVA", Bytes(HuffmanArchive, HuffmanArchive + sizeof(HuffmanArchive)));
    WriteFileBytes(L"KATC.MVA", Bytes(NestedKeyArchive, NestedKeyArchive + sizeof(NestedKeyArchive)));
    int kind;
    EXPECT_TRUE(ReadThrough(L"kata\\h.txt", &kind) == Bytes({'A', 'A', 'B', 'A'}));
    EXPECT_EQ(kind, 1);
    // Set before the first open of KATC.MVA, because an archive in the cache keeps the key it was
    // opened with. KATA.MVA above is read with no key set.
    Morva::SetArchiveKeyString(NestedKeyString);
    const std::string nested = "nested data";
    EXPECT_TRUE(ReadThrough(L"katc\\Sub\\Inner\\f.bin", &kind) == Bytes(nested.begin(), nested.end()));
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(ReadThrough(L"katc\\top.txt", &kind) == Bytes({'t', 'o', 'p'}));
    EXPECT_EQ(kind, 1);

    // A writable copy, since the decoding below puts its result over the text.
    std::string text = TextPackedImage;
    const int64_t lzSize = Morva::DecodeTextPackedImage(text.c_str(), nullptr);
    ASSERT_EQ(Morva::DecodeTextPackedImage(&text[0], reinterpret_cast<uint8_t *>(&text[0])), lzSize);
    const uint8_t *lz = reinterpret_cast<const uint8_t *>(text.data());
    Bytes image(static_cast<size_t>(Morva::LzDecode(lz, static_cast<size_t>(lzSize), nullptr, 0)));
    ASSERT_EQ(Morva::LzDecode(lz, static_cast<size_t>(lzSize), image.data(), image.size()), static_cast<int64_t>(image.size()));
    // Compares the whole unpacked image with the expected bytes before opening it, so that a
    // decoding fault shows up here and not as a failed open.
    EXPECT_TRUE(image == Bytes(TextPackedArchive, TextPackedArchive + sizeof(TextPackedArchive)));
    Morva::Archive archive;
    ASSERT_EQ(Morva::OpenArchiveFromMemory(&archive, image.data(), image.size(), nullptr, nullptr), 0);
    uint64_t offset = 0, size = 0;
    ASSERT_EQ(Morva::LocateMemoryArchiveMember(&archive, "PS.BIN", &offset, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.data() + offset), static_cast<size_t>(size)), TextPackedMember);
    EXPECT_EQ(Morva::CloseArchive(&archive), 0);
}

// Damaged and hostile archives: opens fall back to the plain file (or fail), never crash.
TEST_F(Archives, DamagedArchivesFallBackToPlainFiles) {
    MvArc::PackOptions open;
    open.NoKey = true;
    open.HeadRaw = true;   // the table lies unscrambled and unpacked: easy to damage on purpose
    open.HuffmanKB = 0;
    open.Always = true;
    const Bytes content = GameLike(5000, 11);
    const Bytes good = PackImage({{L"d/m.bin", content}, {L"z.bin", content}}, open);
    // Entry offsets of the members inside the image.
    MvArc::ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(good.data(), good.size(), "", &error));
    const Morva::ArchiveHeader h = reader.Header();
    uint64_t dirEntry = 0, fileEntry = 0;
    // Takes the entry offsets from the packer's own reader instead of fixed numbers, so the
    // patches below still hit the right fields if the table's layout shifts.
    for (const MvArc::ArchiveItem &item : reader.Items()) {
        if (item.IsDirectory) dirEntry = item.EntryOffset;
        if (reader.DisplayPath(item) == "z.bin") fileEntry = item.EntryOffset;
    }
    // An entry is a row of 8-byte fields, so field 5 lies 40 bytes into it. The cases use field 0
    // for the name's position, 5 for the data's position and 6 for the size. Direct patching works
    // because the table is stored raw.
    auto fieldAt = [&](uint64_t entry, int field) { return static_cast<size_t>(h.HeadStart + h.FileTableOffset + entry + 8 * field); };
    // Copies the good image and replaces a single 64-bit little-endian value, so each such case
    // carries exactly one fault.
    auto patched = [&](size_t at, uint64_t value) {
        Bytes b = good;
        Morva::WriteLe64(b.data() + at, value);
        return b;
    };
    struct Case {
        const char *Name;
        Bytes Image;
        const wchar_t *Member;
    };
    Bytes truncated(good.begin(), good.end() - 10);
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes badVersion = good;
    badVersion[2] = 9;
    Bytes lzBroken = good;
    // An LZ match reaching before the start: the first token after the header becomes E, 0x10, 0x80.
    const size_t dataAt = static_cast<size_t>(h.DataStart);
    // Byte 8 of the stream is the value E that opens a match token. Copied over byte 9, it turns
    // the first token into a match, which has no earlier output to copy from.
    lzBroken[dataAt + 9] = lzBroken[dataAt + 8];
    lzBroken[dataAt + 10] = 0x10;
    lzBroken[dataAt + 11] = 0x80;
    // Declared sizes of almost 4 GiB over small streams (kept with the fuzzers' regression inputs).
    auto regression = [](const char *name) {
        // Binary mode keeps Windows from translating line ends or stopping at a 0x1A byte within
        // the archive.
        std::ifstream in(fs::path(MORVA_ARCHIVE_REGRESSIONS) / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const Case cases[] = {
        {"table announcing 4 GiB", regression("table-head-size-4g"), L"a.bin"},
        {"member declaring 4 GiB", regression("lz-member-size-4g"), L"a.bin"},
        {"truncated", truncated, L"d/m.bin"},
        {"bad magic", badMagic, L"d/m.bin"},
        {"bad version", badVersion, L"d/m.bin"},
        {"random bytes", GameLike(3000, 12), L"d/m.bin"},
        {"data past the end", patched(fieldAt(fileEntry, 5), 1ull << 40), L"z.bin"},
        {"huge size", patched(fieldAt(fileEntry, 6), 1ull << 33), L"z.bin"},
        {"name past the table", patched(fieldAt(fileEntry, 0), 1ull << 20), L"z.bin"},
        {"directory loop", patched(fieldAt(dirEntry, 5), 0), L"d/m.bin"},
        {"LZ match before the start", lzBroken, L"d/m.bin"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A folder for each case, so that neither a cached archive nor a remembered failure of one
        // case affects the next.
        const std::wstring root = L"bad" + std::to_wstring(n++);
        WriteFileBytes(root + L"\\DATA.MVA", c.Image);
        // Restarted for each case, so the messages found below belong to this archive.
        StartFreshLog();
        int kind;
        // No plain file exists yet, so the damaged archive must make the open fail with no bytes
        // delivered.
        EXPECT_EQ(ReadThrough(root + L"\\data\\" + c.Member, &kind).size(), 0u) << c.Name;
        EXPECT_EQ(kind, -2) << c.Name;
        // The damage is reported, naming the archive.
        const std::wstring log = ReadLog();
        EXPECT_NE(log.find(L"アーカイブ "), std::wstring::npos) << c.Name;
        EXPECT_NE(log.find(L"DATA.MVA"), std::wstring::npos) << c.Name;
        const Bytes plain = GameLike(50, 13);
        // Now a plain file is put where the member's path points. The same path must open it, with
        // kind 0, although the damaged archive still lies beside the folder.
        WriteFileBytes(root + L"\\data\\" + c.Member, plain);
        EXPECT_TRUE(ReadThrough(root + L"\\data\\" + c.Member, &kind) == plain) << c.Name;
        EXPECT_EQ(kind, 0) << c.Name;
    }
    // A missing archive or member is the normal case and logs nothing.
    StartFreshLog();
    WriteArchive(L"quiet\\DATA.MVA", {{L"m.bin", content}});
    int kind;
    ReadThrough(L"quiet\\data\\other.bin", &kind);
    ReadThrough(L"quiet\\nothing\\here.bin", &kind);
    EXPECT_EQ(kind, -2);
    // The log file must not even have been created, so a single message from either of the two
    // failed opens would show.
    EXPECT_FALSE(FileExists(L"Log.txt"));
    StartFreshLog();
}
