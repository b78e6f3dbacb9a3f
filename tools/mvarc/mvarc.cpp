// mvarc: packs a folder into an archive the library reads in its place, lists archives and
// extracts them again.
//
//   mvarc pack FOLDER ARCHIVE [--key K | --no-key] [--huffman-kb N | --huffman-all | --no-huffman]
//                             [--no-lz] [--head-raw] [--charset N] [--always]
//   mvarc list ARCHIVE [--key K]
//   mvarc extract ARCHIVE DEST [--key K] [--force]
//   mvarc embed FOLDER OUTPUT [--name NAME]
//
// embed writes a C++ source fragment holding the folder as an archive image the library opens
// from memory (unscrambled, members stored as they are, names in code page 932), LZ-packed and
// then packed as text (DecodeTextPackedImage, LzDecode, OpenArchiveFromMemory read it back).
//
// Every entry's three times (creation, last access, last write) are its modification time, or
// SOURCE_DATE_EPOCH (seconds since 1970) when that is set, so the same folder packs to the same bytes.
//
// Exit codes: 0 success, 1 a file or archive could not be read, written or decoded, 2 bad arguments.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "mvarccharset.h"
#include "mvarcencode.h"
#include "mvarcextract.h"
#include "mvarcreader.h"
#include "mvarcwriter.h"

namespace fs = std::filesystem;
using namespace MvArc;

namespace {

// Fail and BadUsage hand these back as their result, so a command can report and stop in one
// statement such as return Fail(message). The value travels up through Run to the process exit
// code.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// BadUsage prints this to stderr after its message, while the help command prints it to stdout and
// succeeds. The options are parsed by hand in Pack, OpenArchiveArgs and Embed, so a change there
// has to be repeated here. The list of character codes also stands a second time in Pack's
// --charset message.
const char Usage[] =
    "usage:\n"
    "  mvarc pack FOLDER ARCHIVE [--key K | --no-key] [--huffman-kb N | --huffman-all | --no-huffman]\n"
    "                            [--no-lz] [--head-raw] [--charset N] [--always]\n"
    "  mvarc list ARCHIVE [--key K]\n"
    "  mvarc extract ARCHIVE DEST [--key K] [--force]\n"
    "  mvarc embed FOLDER OUTPUT [--name NAME]   (a C++ string of the folder's archive, text-packed)\n"
    "\n"
    "  --key K          key string for scrambling (the library's SetArchiveKeyString); default: built-in key\n"
    "  --no-key         do not scramble\n"
    "  --huffman-kb N   Huffman-code the first and last N KiB of each member (1..254)\n"
    "  --huffman-all    Huffman-code whole members (the default)\n"
    "  --no-huffman     no Huffman coding\n"
    "  --no-lz          no LZ packing\n"
    "  --head-raw       store the table of names unpacked\n"
    "  --charset N      character code of the names: 932, 936, 949, 950, 1200, 1201, 1252, 32764,\n"
    "                   32766, 32767 or 65001 (default 65001)\n"
    "  --always         keep the codings even for members they do not make smaller\n"
    "  --force          extract: replace files that exist (links in DEST are never followed)\n"
    "\n"
    "  Entry times are the files' modification times, or SOURCE_DATE_EPOCH (seconds since 1970) when set.\n";

int Fail(const std::string &message) {
    fprintf(stderr, "mvarc: %s\n", message.c_str());
    return ExitFailure;
}

// For mistakes in the call itself: the reason, a blank line, then the usage text. Failures met
// while working on files go through Fail instead, which leaves the usage text out and returns 1
// rather than 2.
int BadUsage(const std::string &message) {
    fprintf(stderr, "mvarc: %s\n\n%s", message.c_str(), Usage);
    return ExitUsage;
}

// Arguments given in UTF-8 on every host.
fs::path PathArg(const std::string &arg) {
#ifdef _WIN32
    // With a length of -1 the count includes the closing zero, so "ab" gives 3. A failed
    // conversion gives 0, and the buffer then still gets one element so that &wide[0] below has
    // something to point at.
    const int n = MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, &wide[0], n);
    // Cuts the closing zero off again. Left in, it would become part of the path. After a failed
    // conversion this yields an empty path.
    wide.resize(wcslen(wide.c_str()));
    return fs::path(wide);
#else
    return fs::path(arg);
#endif
}

// Reads a decimal number from min to max, both included. The whole text must be used up, so "12a"
// is refused at the "a", as is text without digits. strtol's own leniency stays: leading blanks
// and a sign are accepted. On false, *value is left as it was.
bool ParseNumber(const std::string &text, long min, long max, long *value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // A number too large for long comes back as the largest or smallest long, which the range
    // check then refuses for the limits used in this program.
    const long v = strtol(text.c_str(), &end, 10);
    if (*end != 0 || v < min || v > max) return false;
    *value = v;
    return true;
}

// ---- File times and attributes --------------------------------------------------------------------

// The same folder packs into the same bytes: the three times of an entry are its modification
// time (reading a file changes its access time, copying it its creation time), or one fixed
// time for every entry when SOURCE_DATE_EPOCH is set.
struct EntryTimes {
    // Tells whether Time replaces the files' own times. While it is false, ReadFileInfo ignores
    // Time.
    bool Fixed = false;
    // Counted in units of 100 nanoseconds, hence the factor 10000000 wherever seconds are
    // converted.
    uint64_t Time = 0;   // file time
};

// SOURCE_DATE_EPOCH (decimal seconds since 1970) when it is set; false when it is not such a number.
bool ReadSourceDateEpoch(EntryTimes *times) {
    const char *text = getenv("SOURCE_DATE_EPOCH");
    // Unset and empty count the same: success with Fixed still false, so the files' modification
    // times are used.
    if (text == nullptr || *text == 0) return true;
    uint64_t seconds = 0;
    for (const char *c = text; *c != 0; c++) {
        // Signs, blanks and fractions are refused too, as they are not digits. The index check
        // refuses a 13th digit: twelve nines times 10000000 is just under 10 to the 19th, which
        // with the 1970 offset still fits 64 unsigned bits.
        if (*c < '0' || *c > '9' || c - text >= 12) return false;   // 12 digits fit a file time
        seconds = seconds * 10 + static_cast<uint64_t>(*c - '0');
    }
    times->Fixed = true;
    // File times count from 1601, so the distance to 1970 is added. A setting of 1 gives
    // UnixEpochInFileTime + 10000000.
    times->Time = UnixEpochInFileTime + seconds * 10000000ull;
    return true;
}

// Fills the attributes and the three times of one entry, leaving its name and content to Collect.
// When the system cannot tell about the path, the entry keeps the plain attributes set first and
// the time 0, unless a fixed time is given. The attributes stay the file's own even with a fixed
// time.
void ReadFileInfo(const fs::path &path, bool isDirectory, const EntryTimes &times, PackNode *node) {
    // Windows attribute bits on every host: 0x10 marks a directory, 0x20 an ordinary file with the
    // archive bit.
    node->Attributes = isDirectory ? 0x10 : 0x20;
    uint64_t modified = 0;
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        node->Attributes = data.dwFileAttributes;
        // The high half must be widened to 64 bits before the shift, since shifting a 32-bit value
        // by 32 is undefined.
        modified = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    }
#else
    struct stat st;
    // stat follows links, as the directory tests in Collect do, so a linked file is packed with
    // the times and write permission of its target.
    if (stat(path.c_str(), &st) == 0) {
        // Seconds become 100-nanosecond units and the nanoseconds are divided by 100. One second
        // and 500 nanoseconds after 1970 adds 10000005, and what is finer than 100 nanoseconds is
        // dropped.
        modified = UnixEpochInFileTime + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                   static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
        // The owner's write bit alone decides; the group's and others' bits have no effect.
        if (!(st.st_mode & S_IWUSR)) node->Attributes |= 0x01;   // read-only
    }
#endif
    const uint64_t time = times.Fixed ? times.Time : modified;
    node->CreationTime = node->LastAccessTime = node->LastWriteTime = time;
}

// ---- pack ------------------------------------------------------------------------------------------

bool Collect(const fs::path &folder, const fs::path &skip, int charset, const EntryTimes &times, PackNode *node,
             std::string *error) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        *error = "cannot read the folder " + folder.u8string() + ": " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            *error = "cannot read the folder " + folder.u8string() + ": " + ec.message();
            return false;
        }
        const fs::path path = it->path();
        const bool isDirectory = it->is_directory(ec);
        const bool isFile = !isDirectory && it->is_regular_file(ec);
        // Skipped without a message, so such entries do not make the packing fail. Both tests
        // follow links, so a link to a file or folder is taken as what it points to.
        if (!isDirectory && !isFile) continue;   // sockets, devices, broken links
        std::error_code same;
        // Compares the files themselves rather than the spelling of their paths, so ARCHIVE may
        // lie inside FOLDER under another relative path. This needs the archive to exist already,
        // which is why Pack creates it before collecting. A failed comparison counts as "not the
        // same" and the file is packed. An empty skip, as Embed passes, turns the check off.
        if (isFile && !skip.empty() && fs::equivalent(path, skip, same)) continue;   // the archive being written
        PackNode child;
        // A name that cannot be written in the chosen character code ends the whole collection,
        // rather than being dropped or altered. With --charset 932, for example, one file name
        // outside that code page is enough.
        if (!EncodeArchiveName(path.filename(), charset, &child.Name)) {
            *error = "the name " + path.filename().u8string() + " has no form in character code " + std::to_string(charset);
            return false;
        }
        child.IsDirectory = isDirectory;
        ReadFileInfo(path, isDirectory, times, &child);
        if (isDirectory) {
            // The recursion fills child before it is attached, and the message of an inner failure
            // comes up unchanged through error.
            if (!Collect(path, skip, charset, times, &child, error)) return false;
        } else {
            // Just the path is kept here. No content is read while collecting, so the tree stays
            // small however large the files are.
            child.Source = path;
        }
        node->Children.push_back(std::move(child));
    }
    return true;
}

// Parses the options, collects the folder into a tree of PackNode and lets WriteArchive write it.
// Options and positional arguments may be mixed in any order. Bad arguments are found before the
// archive is created, so they leave an existing ARCHIVE untouched.
int Pack(const std::vector<std::string> &args) {
    std::vector<std::string> positional;
    PackOptions options;
    bool keyGiven = false, huffmanGiven = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        // Takes the argument after the option. It advances the loop's own i, captured by
        // reference, so the value is not parsed again as an option or a path. A value may
        // therefore begin with a dash: after --key, "--no-lz" is the key string.
        auto value = [&](std::string *out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        long number;
        if (a == "--key") {
            if (!value(&v) || v.empty()) return BadUsage("--key needs a key string");
            // One flag serves both key options, so giving --key twice is refused as well as mixing
            // it with --no-key.
            if (keyGiven) return BadUsage("give one of --key and --no-key");
            options.Key = v;
            keyGiven = true;
        } else if (a == "--no-key") {
            if (keyGiven) return BadUsage("give one of --key and --no-key");
            options.NoKey = true;
            keyGiven = true;
        } else if (a == "--huffman-kb") {
            if (!value(&v) || !ParseNumber(v, 1, 254, &number)) return BadUsage("--huffman-kb needs a number from 1 to 254");
            if (huffmanGiven) return BadUsage("give one of --huffman-kb, --huffman-all and --no-huffman");
            options.HuffmanKB = static_cast<int>(number);
            huffmanGiven = true;
        } else if (a == "--huffman-all" || a == "--no-huffman") {
            if (huffmanGiven) return BadUsage("give one of --huffman-kb, --huffman-all and --no-huffman");
            // 255 stands for whole members and 0 for no coding, which is why --huffman-kb stops at
            // 254.
            options.HuffmanKB = a == "--huffman-all" ? 255 : 0;
            huffmanGiven = true;
        } else if (a == "--no-lz") {
            options.Lz = false;
        } else if (a == "--head-raw") {
            options.HeadRaw = true;
        } else if (a == "--always") {
            options.Always = true;
        } else if (a == "--charset") {
            // The range check comes first and keeps the cast to int harmless;
            // IsArchiveCharCodeFormat then decides which codes are accepted.
            if (!value(&v) || !ParseNumber(v, 0, 65535, &number) || !IsArchiveCharCodeFormat(static_cast<int>(number)))
                return BadUsage("--charset needs one of 932, 936, 949, 950, 1200, 1201, 1252, 32764, 32766, 32767, 65001");
            options.CharCodeFormat = static_cast<int>(number);
        } else if (a.size() > 1 && a[0] == '-') {
            // A dash by itself is not an option and falls through to the positional arguments.
            return BadUsage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return BadUsage("pack needs a FOLDER and an ARCHIVE");
    const fs::path folder = PathArg(positional[0]);
    const fs::path archive = PathArg(positional[1]);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail("no such folder: " + positional[0]);
    EntryTimes times;
    if (!ReadSourceDateEpoch(&times)) return BadUsage("SOURCE_DATE_EPOCH must be a number of seconds since 1970");

    FILE *file =
#ifdef _WIN32
        _wfopen(archive.c_str(), L"w+b");
#else
        fopen(archive.c_str(), "w+b");
#endif
    // From here on an earlier file of that name has been emptied, and a failure further down
    // removes it.
    if (file == nullptr) return Fail("cannot create " + positional[1]);
    PackNode root;
    // The root stands for FOLDER itself. Its children become the top level of the archive, and the
    // folder's own name is not recorded.
    root.IsDirectory = true;
    std::string error;
    PackResult result;
    // When Collect fails, WriteArchive is skipped and result keeps its initial state. The check of
    // result.Ok below relies on that state not being Ok.
    if (Collect(folder, archive, options.CharCodeFormat, times, &root, &error)) {
        FileSink sink(file);
        result = WriteArchive(root, options, sink);
        error = result.Error;
    }
    // Closing writes out what is still buffered, so a full disk may show up here first. The call
    // stands on its own line so that the file is closed even after a failure, and before
    // fs::remove, because Windows does not delete a file held open this way.
    const bool closed = fclose(file) == 0;
    if (!result.Ok || !closed) {
        fs::remove(archive, ec);
        // The text is empty when the writing went well and just the close failed, so a general
        // message takes its place.
        return Fail(error.empty() ? "cannot write " + positional[1] : error);
    }
    size_t lz = 0, huffman = 0;
    for (const PackedMember &m : result.Members) {
        lz += m.Lz;
        huffman += m.Huffman;
    }
    // The percentage is the archive's size relative to the content: 1000 bytes packed into 250
    // show as 25.0%. A folder without content shows 100.0% instead of dividing by zero.
    printf("%zu files, %llu bytes -> %llu bytes (%.1f%%); LZ %zu, Huffman %zu\n", result.Members.size(),
           static_cast<unsigned long long>(result.ContentBytes), static_cast<unsigned long long>(result.ArchiveBytes),
           result.ContentBytes ? 100.0 * static_cast<double>(result.ArchiveBytes) / static_cast<double>(result.ContentBytes) : 100.0,
           lz, huffman);
    return 0;
}

// ---- list and extract ------------------------------------------------------------------------------

// The arguments of list and extract (the archive first, then positionalWanted - 1 more, --key and,
// with force given, --force); opens the archive. Returns 0 when it is open, else the exit code.
int OpenArchiveArgs(const std::vector<std::string> &args, size_t positionalWanted, std::vector<std::string> *positional,
                    ArchiveReader *reader, bool *force = nullptr) {
    std::string key, error;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--key") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return BadUsage("--key needs a key string");
            key = args[++i];
        } else if (args[i] == "--force" && force != nullptr) {
            *force = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // list passes no force pointer, so --force given to list ends up here as an unknown
            // option.
            return BadUsage("unknown option " + args[i]);
        } else {
            positional->push_back(args[i]);
        }
    }
    // Has to come before the archive is opened, as the next statement reads the first positional
    // argument.
    if (positional->size() != positionalWanted)
        return BadUsage(positionalWanted == 1 ? "list needs an ARCHIVE" : "extract needs an ARCHIVE and a DEST folder");
    if (!reader->Open(PathArg((*positional)[0]), key, &error)) return Fail((*positional)[0] + ": " + error);
    return 0;
}

int List(const std::vector<std::string> &args) {
    std::vector<std::string> positional;
    ArchiveReader reader;
    // An exit code other than 0 counts as true, and the message has already been printed by then.
    if (const int exitCode = OpenArchiveArgs(args, 1, &positional, &reader)) return exitCode;
    const int kb = reader.Header().HuffmanKB;
    uint64_t total = 0, stored = 0;
    size_t files = 0;
    ItemPaths paths;
    for (const ArchiveItem &item : reader.Items()) {
        // Asked for directories too, before they are skipped below, so that the path helper sees
        // the items in archive order without gaps.
        const std::string &path = paths.Next(reader, item);
        if (item.IsDirectory) {
            printf("%12s %12s  %-6s %s\n", "-", "-", "dir", path.c_str());
            continue;
        }
        const Morva::ArchiveFileEntry &e = item.Entry;
        const uint64_t s = Morva::ArchiveMemberStoredSize(e, kb);
        // A size of all ones marks a coding that was not used for the member. Both sizes present
        // give "lz+huf", both all ones give "plain".
        const bool lz = e.LzSize != Morva::ArchiveAllOnes, huffman = e.HuffmanSize != Morva::ArchiveAllOnes;
        printf("%12llu %12llu  %-6s %s\n", static_cast<unsigned long long>(e.DataSize), static_cast<unsigned long long>(s),
               lz && huffman ? "lz+huf" : lz ? "lz" : huffman ? "huf" : "plain", path.c_str());
        // Directories have left the loop body by now, so the totals and the file count cover files
        // alone.
        total += e.DataSize;
        stored += s;
        files++;
    }
    printf("%zu files, %llu bytes stored as %llu bytes; names in character code %d\n", files,
           static_cast<unsigned long long>(total), static_cast<unsigned long long>(stored), reader.CharCodeFormat());
    return 0;
}

int Extract(const std::vector<std::string> &args) {
    std::vector<std::string> positional;
    ArchiveReader reader;
    ExtractOptions options;
    // Handing over the address of options.Force is what makes --force an accepted option here.
    if (const int exitCode = OpenArchiveArgs(args, 2, &positional, &reader, &options.Force)) return exitCode;
    std::string error;
    const size_t failures = ExtractArchive(reader, PathArg(positional[1]), options, &error);
    if (!error.empty()) fprintf(stderr, "mvarc: %s\n", error.c_str());
    // A single failed entry is enough for exit code 1, even if others were extracted.
    if (failures > 0) return Fail(std::to_string(failures) + " entries could not be extracted");
    return 0;
}

// ---- embed -------------------------------------------------------------------------------------

int Embed(const std::vector<std::string> &args) {
    std::vector<std::string> positional;
    std::string name = "EmbeddedArchive";
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--name") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return BadUsage("--name needs a name");
            name = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return BadUsage("unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return BadUsage("embed needs a FOLDER and an OUTPUT file");
    const fs::path folder = PathArg(positional[0]);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail("no such folder: " + positional[0]);
    EntryTimes times;
    if (!ReadSourceDateEpoch(&times)) return BadUsage("SOURCE_DATE_EPOCH must be a number of seconds since 1970");
    PackOptions options;
    // The format is fixed rather than open to options. Members stay uncoded because LzEncode packs
    // the finished image below, where repetitions between different files can be used too.
    options.NoKey = true;
    options.Lz = false;
    options.HuffmanKB = 0;
    options.HeadRaw = true;
    options.CharCodeFormat = 932;
    PackNode root;
    root.IsDirectory = true;
    std::string error;
    // The names must have a form in the code page chosen above, otherwise the command stops here.
    // No archive file is being written, so there is no path to skip.
    if (!Collect(folder, fs::path(), options.CharCodeFormat, times, &root, &error)) return Fail(error);
    MemorySink image;
    const PackResult packed = WriteArchive(root, options, image);
    if (!packed.Ok) return Fail(packed.Error);
    const std::vector<uint8_t> lz = LzEncode(image.Bytes.data(), image.Bytes.size());
    // An empty result is LzEncode's sign of failure, reported here as a size problem.
    if (lz.empty()) return Fail("the folder is too large to embed");
    const std::string text = EncodeTextPackedImage(lz.data(), lz.size());
    const std::string out = "// " + std::to_string(packed.Members.size()) + " files, " +
                            std::to_string(image.Bytes.size()) + " bytes as an archive image; made by mvarc embed.\n" +
                            CppStringDefinition(name, text);
    // Opened after the stages that can fail, so a folder that cannot be embedded leaves an earlier
    // OUTPUT as it was. Binary mode keeps the line ends the same on Windows and elsewhere.
    std::ofstream file(PathArg(positional[1]), std::ios::binary | std::ios::trunc);
    if (!file || !file.write(out.data(), static_cast<std::streamsize>(out.size()))) return Fail("cannot write " + positional[1]);
    printf("%zu files, archive image %zu bytes, LZ %zu bytes, text %zu characters\n", packed.Members.size(),
           image.Bytes.size(), lz.size(), text.size());
    return 0;
}

// Takes the arguments without the program name, in UTF-8, and returns the process exit code. The
// command must come first; what follows it is passed on, so each command counts its own arguments
// from 0.
int Run(const std::vector<std::string> &args) {
    if (args.empty()) return BadUsage("no command given");
    const std::string &command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "pack") return Pack(rest);
    if (command == "list") return List(rest);
    if (command == "extract") return Extract(rest);
    if (command == "embed") return Embed(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        printf("%s", Usage);
        return 0;
    }
    return BadUsage("unknown command " + command);
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16. They are turned into UTF-8 here so that the code
// above works on the same kind of string on every host, and PathArg turns the paths back.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &utf8[0], n, nullptr, nullptr);
        // The count n included the closing zero, so "abc" gave a buffer of 4 that is cut to 3
        // here. An argument that could not be converted becomes an empty string.
        utf8.resize(strlen(utf8.c_str()));
        args.push_back(utf8);
    }
    return Run(args);
}
#else
int main(int argc, char **argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
