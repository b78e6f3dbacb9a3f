// The packer natively: archives written by the packer and read back with the library's decoding
// code in every storage mode, key variant and character set, and the mvarc command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archivetesting.h"
#include "mvarccharset.h"
#include "mvarcreader.h"
#include "mvarcwriter.h"

using namespace MvArc;
using namespace MorvaTest;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

using FileSpec = PackFile<std::string>;

// Builds the tree in the archive's own character set, writes it to memory and returns the bytes. A
// failed write is only recorded as a test failure: the call still returns whatever the sink
// received, so a caller's later checks may fail as a consequence.
Bytes Pack(const std::vector<FileSpec> &files, const PackOptions &options, PackResult *result = nullptr) {
    MemorySink sink;
    PackResult r = WriteArchive(PackTree(files, options.CharCodeFormat), options, sink);
    EXPECT_TRUE(r.Ok) << r.Error;
    if (result != nullptr) *result = r;
    return sink.Bytes;
}

// Every file of the archive by its UTF-8 path.
std::map<std::string, Bytes> ReadAll(ArchiveReader &reader) {
    std::map<std::string, Bytes> files;
    for (const ArchiveItem &item : reader.Items()) {
        // Folders are left out, so a comparison with AsMap says nothing about missing or extra
        // folders.
        if (item.IsDirectory) continue;
        Bytes content;
        std::string error;
        // A member that cannot be read is reported but still gets its key in the map, so the other
        // members are compared as well.
        EXPECT_TRUE(reader.ReadMember(item, &content, &error)) << error;
        files[reader.DisplayPath(item)] = content;
    }
    return files;
}

// Keys are the paths exactly as the test wrote them. They match ReadAll only when written the way
// DisplayPath returns them, relative and with forward slashes. If a path is given twice, the last
// content wins.
std::map<std::string, Bytes> AsMap(const std::vector<FileSpec> &files) {
    std::map<std::string, Bytes> m;
    for (const FileSpec &f : files) m[f.Path] = f.Content;
    return m;
}

// Looks a path (UTF-8, any separators) up the way the library does, in the archive's set.
bool Lookup(const ArchiveReader &reader, const std::string &path, Morva::ArchiveFileEntry *entry = nullptr) {
    Bytes encoded;
    // A path that the archive's character set cannot express counts as not found, the same answer
    // as for an absent name.
    if (!EncodeArchiveName(fs::path(path), reader.CharCodeFormat(), &encoded)) return false;
    uint64_t dir, offset;
    if (!Morva::FindArchiveEntry(reader.Table(), encoded.data(), encoded.size(), &dir, &offset)) return false;
    Morva::ArchiveFileEntry e;
    // Callers that only ask whether the path exists pass null; the entry is then read into the
    // local one.
    if (entry == nullptr) entry = &e;
    return Morva::GetArchiveFileEntry(reader.Table(), offset, entry);
}

} // namespace

TEST(Packer, RoundTripsEveryStorageMode) {
    // HuffmanKB 0 turns Huffman off, 255 codes the whole member, and 1 codes only its head and
    // tail. The expectations below need only to know whether it is above 0.
    struct Mode {
        const char *Name;
        bool Lz;
        int HuffmanKB;
    };
    const Mode modes[] = {{"plain", false, 0},          {"lz", true, 0},           {"huffman whole", false, 255},
                          {"huffman head and tail", false, 1}, {"huffman over lz", true, 255}, {"huffman ends over lz", true, 1}};
    std::vector<FileSpec> files;
    // The sizes cover an empty member, a single byte, exactly 2048 bytes (1 KB at each end,
    // nothing between), a little more than that, and 3 MiB. The size also serves as the
    // generator's second argument.
    for (size_t size : {0u, 1u, 2048u, 5000u, 3u << 20})
        files.push_back({"sizes/f" + std::to_string(size) + ".bin", GameLike(size, static_cast<uint32_t>(size))});
    files.push_back({"a/b/c/deep.txt", GameLike(777, 1)});
    for (const Mode &mode : modes) {
        PackOptions options;
        options.Lz = mode.Lz;
        options.HuffmanKB = mode.HuffmanKB;
        // Codes members even where that saves nothing, so the flags can be predicted from the mode
        // alone. Without it the one-byte member would stay uncoded, as
        // ChoosesCodingsThatShrinkMembers expects.
        options.Always = true;
        // The key and table variants do not depend on the mode: one mode tries them all.
        const int variants = mode.Lz && mode.HuffmanKB == 255 ? 3 : 1;
        // Variant 0 uses the default key, 1 uses no key and 2 leaves the table raw. Only the mode
        // with LZ and whole Huffman runs 1 and 2.
        for (int variant = 0; variant < variants; variant++) {
            options.NoKey = variant == 1;
            options.HeadRaw = variant == 2;
            PackResult result;
            const Bytes image = Pack(files, options, &result);
            for (const PackedMember &m : result.Members) {
                // An empty member has nothing to code, so neither flag may be set for it even with
                // Always.
                EXPECT_EQ(m.Lz, mode.Lz && m.DataSize > 0) << mode.Name << " " << m.Path;
                EXPECT_EQ(m.Huffman, mode.HuffmanKB > 0 && m.DataSize > 0) << mode.Name << " " << m.Path;
            }
            ArchiveReader reader;
            std::string error;
            ASSERT_TRUE(reader.OpenMemory(image.data(), image.size(), "", &error)) << mode.Name << ": " << error;
            EXPECT_EQ(ReadAll(reader), AsMap(files)) << mode.Name << " variant " << variant;
        }
    }
}

TEST(Packer, ChoosesCodingsThatShrinkMembers) {
    std::mt19937 rng(5);
    // The generator has a fixed seed and a sequence defined by the standard, so the noise is the
    // same in every run. Random bytes give neither coder anything to shorten, so both flags must
    // stay off with default options.
    Bytes noise(100000);
    for (auto &b : noise) b = static_cast<uint8_t>(rng());
    PackResult result;
    Pack({{"noise.bin", noise}, {"text.txt", GameLike(100000, 2)}, {"one", {'x'}}}, PackOptions(), &result);
    std::map<std::string, PackedMember> byPath;
    for (const PackedMember &m : result.Members) byPath[m.Path] = m;
    EXPECT_FALSE(byPath["noise.bin"].Lz);
    EXPECT_FALSE(byPath["noise.bin"].Huffman);
    EXPECT_TRUE(byPath["text.txt"].Lz);
    EXPECT_TRUE(byPath["text.txt"].Huffman);
    // The flags alone would not show a gain: the 100000 bytes must also end up stored in fewer
    // than 60000.
    EXPECT_LT(byPath["text.txt"].StoredSize, 60000u);
    EXPECT_FALSE(byPath["one"].Lz || byPath["one"].Huffman);
}

TEST(Packer, LookupsInsideNestedFolders) {
    // OBJ is a file at the root while obj is also a folder deep inside data/img. A lookup that
    // matched names without regard to their parent folder would confuse the two.
    const std::vector<FileSpec> files = {{"data/img/obj/object.png", {1, 2, 3}},
                                         {"data/readme.txt", {4}},
                                         {"OBJ", {5}},
                                         {"Ärger.txt", {6}}};
    const Bytes image = Pack(files, PackOptions());
    ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(image.data(), image.size(), "", &error)) << error;
    struct Case {
        const char *Path;
        bool Found;
    };
    // Separators may be mixed, a leading one is accepted and ".." is resolved, so
    // data/img/../readme.txt finds data/readme.txt. A search starts at the root, so
    // IMG/OBJ/OBJECT.PNG fails. A folder is not an answer, so data/img fails too. Case is ignored
    // for ASCII letters but not between Ä and ä.
    const Case cases[] = {
        {"DATA\\IMG\\OBJ\\OBJECT.PNG", true}, {"data/img/obj/object.png", true}, {"Data/Img\\Obj/Object.Png", true},
        {"\\data\\readme.txt", true},         {"data/img/../readme.txt", true},  {"IMG/OBJ/OBJECT.PNG", false},
        {"data/img", false},                  {"OBJ/OBJECT.PNG", false},         {"obj", true},
        {"Ärger.txt", true},                  {"äRGER.TXT", false},              {"data/missing", false},
    };
    for (const Case &c : cases) EXPECT_EQ(Lookup(reader, c.Path), c.Found) << c.Path;
}

TEST(Packer, JapaneseNamesInEveryCharacterSet) {
    // ソ is 0x83 0x5C in Shift-JIS: its trail byte must not split the name.
    const std::vector<FileSpec> files = {{"画像/表示.png", GameLike(3000, 3)}, {"ソ/ソース.txt", GameLike(10, 4)}};
    // 932 is Shift-JIS, 65001 UTF-8 and 1200 UTF-16. In Shift-JIS 表 also ends in 0x5C, the
    // backslash, so both paths put that byte where a bytewise search for separators would cut the
    // name.
    for (int format : {932, 65001, 1200, 32767}) {
        PackOptions options;
        options.CharCodeFormat = format;
        const Bytes image = Pack(files, options);
        ArchiveReader reader;
        std::string error;
        ASSERT_TRUE(reader.OpenMemory(image.data(), image.size(), "", &error)) << format << ": " << error;
        EXPECT_EQ(reader.CharCodeFormat(), format);
        EXPECT_EQ(ReadAll(reader), AsMap(files)) << format;
        EXPECT_TRUE(Lookup(reader, "画像\\表示.PNG")) << format;
        EXPECT_TRUE(Lookup(reader, "ソ/ソース.TXT")) << format;
        // This name exists, but as a folder, and Lookup succeeds for files only.
        EXPECT_FALSE(Lookup(reader, "ソ")) << format;
    }
}

TEST(Packer, KeyVariants) {
    const std::vector<FileSpec> files = {{"dir/file.bin", GameLike(5000, 6)}};
    struct Case {
        const char *PackKey;
        bool NoKey, HeadRaw;
        const char *OpenKey;
        bool Opens;
    };
    // The cases keep bare pointers, so these strings must be named objects that live until the
    // loop ends.
    const std::string long70(70, 'k'), first63(63, 'k');
    // A wrong or absent key must stop the archive from opening, even when the table is raw. An
    // archive packed without a key ignores the one given. Only the first 63 characters of a key
    // count: 70 letters k at packing open with 63 of them.
    const Case cases[] = {
        {"mva", false, false, "mva", true},           {"mva", false, false, "mvb", false},
        {"mva", false, false, "", false},             {"mva", false, true, "mvb", false},
        {"", false, false, "", true},                 {"secretkey", false, false, "secretkey", true},
        {"secretkey", false, false, "secretkez", false}, {"", true, false, "anything", true},
        {long70.c_str(), false, false, first63.c_str(), true},
    };
    for (const Case &c : cases) {
        PackOptions options;
        options.Key = c.PackKey;
        options.NoKey = c.NoKey;
        options.HeadRaw = c.HeadRaw;
        const Bytes image = Pack(files, options);
        ArchiveReader reader;
        std::string error;
        EXPECT_EQ(reader.OpenMemory(image.data(), image.size(), c.OpenKey, &error), c.Opens) << c.PackKey << " / " << c.OpenKey;
        // The content is compared only where opening is expected; the other cases end with the
        // refusal.
        if (c.Opens) {
            EXPECT_EQ(ReadAll(reader), AsMap(files));
        }
    }
}

TEST(Packer, DamagedArchivesFailCleanly) {
    const Bytes image = Pack({{"a/b.txt", GameLike(20000, 7)}, {"c.txt", GameLike(100, 8)}}, PackOptions());
    std::string error;
    // The cuts leave nothing, part of the header, the 64 header bytes alone, half of the archive,
    // and all but the last byte. Even that one missing byte must be noticed when opening, before a
    // member is read.
    for (size_t keep : {size_t(0), size_t(10), size_t(64), image.size() / 2, image.size() - 1}) {
        ArchiveReader reader;
        EXPECT_FALSE(reader.OpenMemory(image.data(), keep, "", &error)) << keep;
    }
    Bytes bad = image;
    // The version is a 16-bit number at offset 2, stored low byte first;
    // DeepTreesListAndExtractInLinearMemory writes 8 there. This makes it 7.
    bad[2] = 7;   // version
    ArchiveReader badVersion;
    EXPECT_FALSE(badVersion.OpenMemory(bad.data(), bad.size(), "", &error));
    // A member's stored bytes damaged: the table opens, the member fails or differs, nothing crashes.
    bad = image;
    // Bytes 100 to 199 lie past the 64-byte header. XOR with a value other than zero changes every
    // one of them. The assertion on OpenMemory below depends on the range not touching the table.
    for (size_t i = 100; i < 200; i++) bad[i] ^= 0x5A;
    ArchiveReader damaged;
    ASSERT_TRUE(damaged.OpenMemory(bad.data(), bad.size(), "", &error));
    // ReadMember's result is not checked, since failure and altered content are both acceptable.
    // The test passes when each call returns.
    for (const ArchiveItem &item : damaged.Items()) {
        Bytes content;
        damaged.ReadMember(item, &content, &error);
    }
}

// ---- The command line ---------------------------------------------------------------------------

namespace {

// Runs the real mvarc program on files in a scratch folder. The process id in the folder's name
// keeps test processes that run at the same time apart; tests within one process run in turn and
// reuse the name, so SetUp must begin with an empty folder.
class Cli : public ::testing::Test {
protected:
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("mvarc_test_" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    // Returns the tool's exit code, with its output thrown away. A tool ended by a signal yields
    // -1 or the shell's code above 128, so a crash cannot pass for the 0, 1 or 2 the tests expect.
    // The arguments reach the shell as they are, so paths must go through Q.
    int Run(const std::string &arguments) {
        const std::string command = std::string("\"") + MVARC_PATH + "\" " + arguments + " >/dev/null 2>&1";
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The double quotes protect spaces, as in "empty folder". Characters special inside them are
    // not escaped, so test paths must not contain a quote, dollar sign or backquote.
    std::string Q(const fs::path &p) { return "\"" + p.string() + "\""; }
};

} // namespace

TEST_F(Cli, PacksListsAndExtractsByteForByte) {
    const fs::path src = Dir / "data";
    WriteFileBytes(src / "img/obj/object.png", GameLike(40000, 1));
    WriteFileBytes(src / "img/empty.bin", {});
    WriteFileBytes(src / "画像/表示.txt", GameLike(5000, 2));
    WriteFileBytes(src / "big.dat", GameLike(1 << 20, 3));
    fs::create_directories(src / "empty folder");
    const std::string variants[] = {"", "--key mva --charset 932", "--no-key --huffman-kb 1 --head-raw",
                                    "--no-lz --huffman-all --charset 1200", "--no-huffman --key longerkey"};
    int n = 0;
    for (const std::string &options : variants) {
        // The archive and its output folder share one number; n is raised only on the next line,
        // after both names have used it.
        const fs::path archive = Dir / ("data" + std::to_string(n) + ".mva");
        const fs::path out = Dir / ("out" + std::to_string(n++));
        ASSERT_EQ(Run("pack " + Q(src) + " " + Q(archive) + " " + options), 0) << options;
        std::string key;
        const size_t k = options.find("--key ");
        // Listing and extraction need just the key, so it is cut out of the packing options. In
        // "--key mva --charset 932" k is 0, the next space is at 9, and 9 - 0 - 6 gives the 3
        // letters of mva. With the key last, find returns npos; the count is then huge and substr
        // stops at the end. "--no-key" does not match, having no "--key " in it.
        if (k != std::string::npos) key = " --key " + options.substr(k + 6, options.find(' ', k + 6) - k - 6);
        EXPECT_EQ(Run("list " + Q(archive) + key), 0) << options;
        ASSERT_EQ(Run("extract " + Q(archive) + " " + Q(out) + key), 0) << options;
        EXPECT_EQ(ReadFolder<std::string>(out), ReadFolder<std::string>(src)) << options;
        EXPECT_TRUE(fs::is_directory(out / "empty folder"));
    }
    // The archive written inside the packed folder is not packed into itself.
    ASSERT_EQ(Run("pack " + Q(src) + " " + Q(src / "self.mva")), 0);
    ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(src / "self.mva", "", &error));
    for (const ArchiveItem &item : reader.Items()) EXPECT_NE(reader.DisplayPath(item), "self.mva");
}

// The same folder packs to the same bytes whatever its files' access times: the three times of
// every entry are its modification time, or SOURCE_DATE_EPOCH when that is set.
TEST_F(Cli, PackingIsReproducible) {
    const fs::path src = Dir / "data";
    WriteFileBytes(src / "img/obj/object.png", GameLike(3000, 1));
    WriteFileBytes(src / "notes.txt", GameLike(200, 2));
    // The index decides the modification time set below: notes.txt is 1 and img is 3, and the
    // expected values further down rely on that order.
    const fs::path paths[] = {src / "img/obj/object.png", src / "notes.txt", src / "img/obj", src / "img"};
    // Changes the access time while each path keeps its own modification time, 1500000000 + i
    // seconds and 500 ns. An ASSERT in here leaves only the lambda, so the test itself would go
    // on.
    auto setTimes = [&](time_t access) {
        for (size_t i = 0; i < sizeof(paths) / sizeof(paths[0]); i++) {
            const struct timespec times[2] = {{access, 0}, {static_cast<time_t>(1500000000 + i), 500}};
            ASSERT_EQ(utimensat(AT_FDCWD, paths[i].c_str(), times, 0), 0);
        }
    };
    auto read = [](const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Every entry's three times, by path.
    auto entryTimes = [](const fs::path &archive) {
        std::map<std::string, std::vector<uint64_t>> times;
        ArchiveReader reader;
        std::string error;
        EXPECT_TRUE(reader.Open(archive, "", &error)) << error;
        for (const ArchiveItem &item : reader.Items())
            times[reader.DisplayPath(item)] = {item.Entry.CreationTime, item.Entry.LastAccessTime, item.Entry.LastWriteTime};
        return times;
    };
    // Entry times count 100 ns steps from 1601, as Windows file times do. Unix is the count at the
    // start of 1970 and Second the number of steps in a second, so the 500 ns set above become the
    // 5 added in the expected values.
    constexpr uint64_t Unix = 116444736000000000ull, Second = 10000000ull;
    setTimes(1000000000);
    ASSERT_EQ(Run("pack " + Q(src) + " " + Q(Dir / "first.mva")), 0);
    setTimes(1600000000);
    ASSERT_EQ(Run("pack " + Q(src) + " " + Q(Dir / "second.mva")), 0);
    // Compared as a plain condition, so that a mismatch prints the message and not both archives
    // byte by byte.
    EXPECT_TRUE(read(Dir / "second.mva") == read(Dir / "first.mva")) << "the access times changed the archive";
    const auto modified = entryTimes(Dir / "second.mva");
    // Two files and two folders; the packed folder itself is not listed as an item.
    ASSERT_EQ(modified.size(), 4u);
    EXPECT_EQ(modified.at("notes.txt"), std::vector<uint64_t>(3, Unix + 1500000001 * Second + 5));
    EXPECT_EQ(modified.at("img"), std::vector<uint64_t>(3, Unix + 1500000003 * Second + 5));

    // The tool inherits the variable from this process. Both results are kept and checked only
    // after unsetenv, because an assertion that failed in between would leave the variable set for
    // the tests that follow.
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
    const int fixed = Run("pack " + Q(src) + " " + Q(Dir / "fixed.mva"));
    // A value that is not a number is refused with code 2, and no archive may be left behind.
    setenv("SOURCE_DATE_EPOCH", "soon", 1);
    const int refused = Run("pack " + Q(src) + " " + Q(Dir / "refused.mva"));
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(fixed, 0);
    for (const auto &entry : entryTimes(Dir / "fixed.mva"))
        EXPECT_EQ(entry.second, std::vector<uint64_t>(3, Unix + 1700000000 * Second)) << entry.first;
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(fs::exists(Dir / "refused.mva"));
}

TEST_F(Cli, ErrorsGiveMessagesAndExitCodes) {
    WriteFileBytes(Dir / "in/a.txt", {'a'});
    ASSERT_EQ(Run("pack " + Q(Dir / "in") + " " + Q(Dir / "a.mva") + " --key abc"), 0);
    const Bytes image = [&] {
        std::ifstream in(Dir / "a.mva", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // Dropping 5 bytes damages the end while the start still looks like an archive. It is listed
    // with the right key below, so the key cannot be what makes it fail.
    WriteFileBytes(Dir / "truncated.mva", Bytes(image.begin(), image.end() - 5));
    WriteFileBytes(Dir / "notarchive.mva", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string Arguments;
        int Exit;
    };
    // Code 2 means the command line itself was rejected: a missing operand, an unknown command or
    // option, a value out of range, or options that exclude each other. Code 1 means the command
    // was understood but its work failed, as with an absent file or a wrong key.
    const Case cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"pack " + Q(Dir / "in"), 2},
        {"pack " + Q(Dir / "in") + " " + Q(Dir / "b.mva") + " --huffman-kb 0", 2},
        {"pack " + Q(Dir / "in") + " " + Q(Dir / "b.mva") + " --charset 1234", 2},
        {"pack " + Q(Dir / "in") + " " + Q(Dir / "b.mva") + " --key k --no-key", 2},
        {"pack " + Q(Dir / "in") + " " + Q(Dir / "b.mva") + " --bogus", 2},
        {"pack " + Q(Dir / "missing") + " " + Q(Dir / "b.mva"), 1},
        {"list " + Q(Dir / "missing.mva"), 1},
        {"list " + Q(Dir / "notarchive.mva"), 1},
        {"list " + Q(Dir / "truncated.mva") + " --key abc", 1},
        {"list " + Q(Dir / "a.mva") + " --key abd", 1},
        {"list " + Q(Dir / "a.mva") + " --key abc", 0},
        {"extract " + Q(Dir / "a.mva"), 2},
        {"extract " + Q(Dir / "a.mva") + " " + Q(Dir / "x"), 1},
    };
    for (const Case &c : cases) EXPECT_EQ(Run(c.Arguments), c.Exit) << c.Arguments;
    // Each pack command in the table names b.mva as its output or names none, so a rejected or
    // failed pack must not have created it.
    EXPECT_FALSE(fs::exists(Dir / "b.mva"));
}

TEST_F(Cli, ExtractKeepsHostileNamesInsideTheDestination) {
    // The tree is built by hand as root, a folder named "..", and a file evil in it. Nodes are
    // copied into their parent's Children, so each must be complete before it is added: evil
    // first, then up.
    PackNode root;
    root.IsDirectory = true;
    PackNode up;
    up.Name = {'.', '.'};
    up.IsDirectory = true;
    PackNode evil;
    evil.Name = {'e', 'v', 'i', 'l'};
    evil.HasContent = true;
    evil.Content = {'x'};
    up.Children.push_back(evil);
    root.Children = {up};
    MemorySink sink;
    ASSERT_TRUE(WriteArchive(root, PackOptions(), sink).Ok);
    WriteFileBytes(Dir / "hostile.mva", sink.Bytes);
    // From out/inner the stored path ../evil would lead to out/evil. Extraction must report the
    // item with code 1 and leave that place empty.
    EXPECT_EQ(Run("extract " + Q(Dir / "hostile.mva") + " " + Q(Dir / "out/inner")), 1);
    EXPECT_FALSE(fs::exists(Dir / "out/evil"));
}

namespace {

// A file that cannot be opened reads as empty. The callers expect at least one byte, so a missing
// file still fails their comparison.
Bytes ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Links already inside the destination are never followed, existing files are replaced only with
// --force (and then never through a link), and the write times go to the files written.
TEST_F(Cli, ExtractNeverWritesThroughLinksNorOverFiles) {
    WriteFileBytes(Dir / "in/sub/a.txt", {'n', 'e', 'w'});
    WriteFileBytes(Dir / "in/a.txt", {'t', 'o', 'p'});
    ASSERT_EQ(Run("pack " + Q(Dir / "in") + " " + Q(Dir / "a.mva")), 0);
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        const char *Name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and
        // receive both folders as arguments.
        void (*Prepare)(const fs::path &dest, const fs::path &outside);
        // Appended directly to the command, so a value that is not empty must begin with a space.
        const char *Force;
        int Exit;
        const char *Outside;    // a file outside the destination that must keep its old bytes
        const char *Inside;     // a file inside the destination and the bytes it must hold
        const char *Content;
    };
    // The archive holds a.txt ("top") and sub/a.txt ("new"). Where one of them is blocked by a
    // link, the other must still be written, and the exit code is 1. --force changes the outcome
    // for an ordinary file but not for a link. A folder that already exists is no conflict.
    const Case cases[] = {
        {"folder link", [](const fs::path &d, const fs::path &o) { fs::create_directory_symlink(o, d / "sub"); }, "", 1,
         "a.txt", "a.txt", "top"},
        {"folder link, forced", [](const fs::path &d, const fs::path &o) { fs::create_directory_symlink(o, d / "sub"); },
         " --force", 1, "a.txt", "a.txt", "top"},
        {"file link", [](const fs::path &d, const fs::path &o) { fs::create_symlink(o / "a.txt", d / "a.txt"); }, "", 1,
         "a.txt", "sub/a.txt", "new"},
        {"file link, forced", [](const fs::path &d, const fs::path &o) { fs::create_symlink(o / "a.txt", d / "a.txt"); },
         " --force", 1, "a.txt", "sub/a.txt", "new"},
        {"dangling link", [](const fs::path &d, const fs::path &o) { fs::create_symlink(o / "made.txt", d / "a.txt"); },
         " --force", 1, nullptr, "sub/a.txt", "new"},
        {"existing file", [](const fs::path &d, const fs::path &) { WriteFileBytes(d / "a.txt", {'o', 'l', 'd'}); }, "", 1,
         nullptr, "a.txt", "old"},
        {"existing file, forced", [](const fs::path &d, const fs::path &) { WriteFileBytes(d / "a.txt", {'o', 'l', 'd'}); },
         " --force", 0, nullptr, "a.txt", "top"},
        {"existing folders", [](const fs::path &d, const fs::path &) { fs::create_directories(d / "sub"); }, "", 0, nullptr,
         "sub/a.txt", "new"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path dest = Dir / ("out" + std::to_string(n));
        const fs::path outside = Dir / ("outside" + std::to_string(n++));
        fs::create_directories(dest);
        WriteFileBytes(outside / "a.txt", old);
        // Taken after the file is written and before extraction. Comparing it later catches a
        // write time applied through a link, which the comparison of bytes would miss.
        const auto outsideTime = fs::last_write_time(outside / "a.txt");
        c.Prepare(dest, outside);
        EXPECT_EQ(Run("extract " + Q(Dir / "a.mva") + " " + Q(dest) + c.Force), c.Exit) << c.Name;
        EXPECT_EQ(ReadBytes(outside / "a.txt"), old) << c.Name;
        EXPECT_TRUE(fs::last_write_time(outside / "a.txt") == outsideTime) << c.Name;
        EXPECT_FALSE(fs::exists(outside / "made.txt")) << c.Name;
        const std::string content = c.Content;
        EXPECT_EQ(ReadBytes(dest / c.Inside), Bytes(content.begin(), content.end())) << c.Name;
    }
}

// Two items of one name in a folder (the library finds only the first): the first is written,
// the second reported; and the hostile empty name is refused.
TEST_F(Cli, ExtractReportsDuplicateAndEmptyNames) {
    PackOptions options;
    // Without key, scrambled table, LZ or Huffman, the names and entries lie in the image as plain
    // fields that can be patched in place.
    options.NoKey = true;
    options.HeadRaw = true;
    options.HuffmanKB = 0;
    options.Lz = false;
    const Bytes image = Pack({{"one.txt", {'1'}}, {"two.txt", {'2'}}, {"zzz.txt", {'3'}}}, options);
    ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(image.data(), image.size(), "", &error));
    const Morva::ArchiveHeader h = reader.Header();
    // The patches address items by index and assume the order given to Pack: one.txt, two.txt,
    // zzz.txt.
    const std::vector<ArchiveItem> &items = reader.Items();
    ASSERT_EQ(items.size(), 3u);
    // EntryOffset counts from the file table, whose offset counts from HeadStart. The sum is the
    // entry's position in the image, and the entry begins with its name offset, itself counted
    // from HeadStart.
    auto nameField = [&](const ArchiveItem &item) { return static_cast<size_t>(h.HeadStart + h.FileTableOffset + item.EntryOffset); };
    Bytes dup = image;
    Morva::WriteLe64(dup.data() + nameField(items[1]), items[0].Entry.NameOffset);   // two.txt is named one.txt
    // zzz.txt gets a name entry of one unit that starts with a zero byte: an empty name.
    Bytes empty = dup;
    const uint64_t zName = h.HeadStart + items[2].Entry.NameOffset;
    // Bytes 0 to 3 of a name entry are two 16-bit numbers, the first being the length in 4-byte
    // units. With a length of 1, bytes 4 to 7 are the upper-case form and 8 to 11 the name as
    // written; both are cleared.
    for (int i = 4; i < 12; i++) empty[static_cast<size_t>(zName) + i] = 0;
    Morva::WriteLe16(empty.data() + zName, 1);
    Morva::WriteLe16(empty.data() + zName + 2, 0);
    WriteFileBytes(Dir / "dup.mva", dup);
    WriteFileBytes(Dir / "empty.mva", empty);
    for (const char *name : {"dup", "empty"}) {
        const fs::path dest = Dir / (std::string(name) + "-out");
        EXPECT_EQ(Run("list " + Q(Dir / (std::string(name) + ".mva"))), 0) << name;
        EXPECT_EQ(Run("extract " + Q(Dir / (std::string(name) + ".mva")) + " " + Q(dest)), 1) << name;
        EXPECT_EQ(ReadBytes(dest / "one.txt"), Bytes({'1'})) << name;
        // For dup, one.txt and zzz.txt come out. For empty, zzz.txt has lost its name, which
        // leaves one.txt alone.
        EXPECT_EQ(ReadFolder<std::string>(dest).size(), std::string(name) == "dup" ? 2u : 1u) << name;
    }
}

// A chain of 5000 nested folders: listing and extraction take memory in proportion to the tree
// (copying every folder's path for each item took 700 MB here), and extraction goes below the
// length a single path may have.
TEST_F(Cli, DeepTreesListAndExtractInLinearMemory) {
    // Written field by field: the packer walks folders recursively.
    const int depth = 5000;
    // Three names of 12 bytes make 36. There are 5002 file entries of 72 bytes (root, 5000
    // folders, one file), or 360144, and 5001 directory entries of 32 bytes, or 160032. The head
    // is therefore 520212 bytes.
    const uint64_t names = 36, files = 72 * (depth + 2), dirs = 32 * (depth + 1);
    // The image is 64 header bytes, 4 bytes of file data and the head. It starts zeroed, and
    // fields not written below, such as the entries' times, rely on that.
    Bytes image(64 + 4 + names + files + dirs, 0);
    uint8_t *h = image.data();
    h[0] = 'M';
    h[1] = 'V';
    Morva::WriteLe16(h + 2, 8);
    Morva::WriteLe32(h + 4, static_cast<uint32_t>(names + files + dirs));   // HeadSize
    Morva::WriteLe64(h + 8, 64);                                             // DataStart
    Morva::WriteLe64(h + 16, 68);                                            // HeadStart
    // The file table follows the names and the directory table follows the files. Both offsets
    // count from HeadStart: 36 and 360180.
    Morva::WriteLe64(h + 24, names);
    Morva::WriteLe64(h + 32, names + files);
    Morva::WriteLe32(h + 40, 65001);
    Morva::WriteLe32(h + 44, 3);   // nothing scrambled, the table raw
    memcpy(h + 64, "deep", 4);
    uint8_t *block = h + 68;
    // Names: "" at 0, "d" at 12, "f" at 24 (one unit each: upper case, then as written).
    for (const auto &n : {std::make_pair(12, 'd'), std::make_pair(24, 'f')}) {
        Morva::WriteLe16(block + n.first, 1);
        // For 'd' (100) this is 68, the code of 'D', equal to the single upper-case byte written
        // next. The name cleared in ExtractReportsDuplicateAndEmptyNames has 0 here for the same
        // reason.
        Morva::WriteLe16(block + n.first + 2, static_cast<uint16_t>(n.second - 32));
        block[n.first + 4] = static_cast<uint8_t>(n.second - 32);
        block[n.first + 8] = static_cast<uint8_t>(n.second);
    }
    Morva::WriteLe16(block, 1);
    // File entries: the root, the folders 1..depth, the file; folder i has directory entry i.
    auto entry = [&](int i, uint64_t name, uint64_t attributes, uint64_t dataOffset, uint64_t size) {
        // Writes file entry i. For a folder dataOffset is the position of its directory entry in
        // that table; for a file it counts from DataStart, so offset 0 and size 4 select the bytes
        // "deep".
        uint8_t *e = block + names + 72 * i;
        Morva::WriteLe64(e, name);
        Morva::WriteLe64(e + 8, attributes);
        Morva::WriteLe64(e + 40, dataOffset);
        Morva::WriteLe64(e + 48, size);
        Morva::WriteLe64(e + 56, Morva::ArchiveAllOnes);
        Morva::WriteLe64(e + 64, Morva::ArchiveAllOnes);
    };
    entry(0, 0, 0x10, 0, 0);
    for (int i = 1; i <= depth; i++) entry(i, 12, 0x10, 32 * i, 0);
    entry(depth + 1, 24, 0x20, 0, 4);
    // Directory entry i has one child, file entry i + 1, which forms the chain. Entry 5000 points
    // to file entry 5001, the file f. The root has no parent, which is marked with all ones.
    for (int i = 0; i <= depth; i++) {
        uint8_t *d = block + names + files + 32 * i;
        Morva::WriteLe64(d, 72 * i);                                               // its own entry
        Morva::WriteLe64(d + 8, i == 0 ? Morva::ArchiveAllOnes : 32 * (i - 1));   // its parent
        Morva::WriteLe64(d + 16, 1);
        Morva::WriteLe64(d + 24, 72 * (i + 1));
    }
    WriteFileBytes(Dir / "deep.mva", image);
    // The sanitizer's run-time ends the tool when it grows past this many megabytes.
    const std::string limit = "ASAN_OPTIONS=hard_rss_limit_mb=400 ";
    EXPECT_EQ(system((limit + "\"" + MVARC_PATH + "\" list " + Q(Dir / "deep.mva") + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(system((limit + "\"" + MVARC_PATH + "\" extract " + Q(Dir / "deep.mva") + " " + Q(Dir / "out") + " >/dev/null 2>&1").c_str()), 0);
    // Down the chain one folder at a time: the whole path is longer than the system takes at once.
    int fd = open((Dir / "out").c_str(), O_RDONLY | O_DIRECTORY);
    // Each parent is closed once its child is open, so no more than two descriptors are in use. A
    // failed openat leaves -1, which ends the loop and is caught by the assertion after it.
    for (int i = 0; i < depth && fd >= 0; i++) {
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int file = openat(fd, "f", O_RDONLY);
    close(fd);
    ASSERT_GE(file, 0);
    // Zero-filled and longer than the file: the read shows that the file has exactly 4 bytes, and
    // the rest ends the string.
    char bytes[8] = {};
    EXPECT_EQ(read(file, bytes, sizeof(bytes)), 4);
    close(file);
    EXPECT_EQ(std::string(bytes), "deep");
    // Taken apart from the top (the test folder's removal would meet the same path length): the
    // second level moves up in place of the first, one level at a time.
    const int out = open((Dir / "out").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(out, 0);
    // Each round renames out/d to t, lifts t/d to out/d and removes the emptied t. In the last
    // folder there is no d to lift, and f is deleted instead. Those two calls may fail, so their
    // results are ignored; the next rename then finds no d and ends the loop. A folder that is not
    // empty stops the test at the removal.
    while (renameat(out, "d", out, "t") == 0) {
        const int t = openat(out, "t", O_RDONLY | O_DIRECTORY);
        renameat(t, "d", out, "d");
        unlinkat(t, "f", 0);
        close(t);
        ASSERT_EQ(unlinkat(out, "t", AT_REMOVEDIR), 0);
    }
    close(out);
}

// embed: the C++ string it writes decodes (text packing, LZ) to an archive image of the folder.
TEST_F(Cli, EmbedsAFolderAsATextPackedImage) {
    WriteFileBytes(Dir / "pack/sub/vs.bin", GameLike(3000, 21));
    WriteFileBytes(Dir / "pack/ps.bin", GameLike(10, 22));
    ASSERT_EQ(Run("embed " + Q(Dir / "pack") + " " + Q(Dir / "pack.inc") + " --name ShaderPack"), 0);
    std::ifstream in(Dir / "pack.inc", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(source.find("const char ShaderPack[] ="), std::string::npos);
    // The string literal pieces, with their octal escapes.
    std::string text;
    // Starting after the equals sign skips quotes that might stand earlier in the source.
    size_t at = source.find("=\n");
    while ((at = source.find('"', at)) != std::string::npos) {
        for (at++; source[at] != '"'; at++) {
            if (source[at] == '\\') {
                // Escapes are read as exactly three octal digits, so "\101" gives 65, the letter
                // A. The index moves over the digits here and over the last of the four characters
                // in the loop's own step.
                text.push_back(static_cast<char>(std::stoi(source.substr(at + 1, 3), nullptr, 8)));
                at += 3;
            } else {
                text.push_back(source[at]);
            }
        }
        at++;
    }
    // Without a destination the decoder only returns the size. The second call then fills a buffer
    // of that size and must return the same number. LzDecode is used in the same two steps below.
    const int64_t lzSize = Morva::DecodeTextPackedImage(text.c_str(), nullptr);
    ASSERT_GT(lzSize, 0);
    Bytes lz(static_cast<size_t>(lzSize));
    ASSERT_EQ(Morva::DecodeTextPackedImage(text.c_str(), lz.data()), lzSize);
    Bytes image(static_cast<size_t>(Morva::LzDecode(lz.data(), lz.size(), nullptr, 0)));
    ASSERT_EQ(Morva::LzDecode(lz.data(), lz.size(), image.data(), image.size()), static_cast<int64_t>(image.size()));
    ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.OpenMemory(image.data(), image.size(), "", &error)) << error;
    // No character set was named on the command line, so this is the one embed uses by default.
    EXPECT_EQ(reader.CharCodeFormat(), 932);
    EXPECT_EQ(ReadAll(reader), (std::map<std::string, Bytes>{{"ps.bin", GameLike(10, 22)}, {"sub/vs.bin", GameLike(3000, 21)}}));
    // The image is compressed as a whole, and its members must be stored without coding of their
    // own.
    for (const ArchiveItem &item : reader.Items()) EXPECT_FALSE(Morva::ArchiveMemberIsPacked(item.Entry));
}
