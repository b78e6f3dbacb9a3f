// Listing paths and extraction: one folder open at a time, entered and left one level at a time.
#include "mvarcextract.h"

#include <stdio.h>
#include <string.h>

#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "mvarccharset.h"

namespace fs = std::filesystem;
using namespace Morva;

namespace MvArc {

const std::string &ItemPaths::Next(const ArchiveReader &reader, const ArchiveItem &item) {
    // The items come folder before contents, so the folder part at this depth is already built.
    if (item.Depth + 1 < Lengths.size()) Lengths.resize(item.Depth + 1);
    Path.resize(item.Depth < Lengths.size() ? Lengths[item.Depth] : Path.size());
    Path += ArchiveNameForDisplay(item.Name.data(), item.Name.size(), reader.CharCodeFormat());
    if (item.IsDirectory) {
        Path += '/';
        Lengths.resize(item.Depth + 1);
        Lengths.push_back(Path.size());
    }
    // The reference is to the one shared buffer, so the text holds only until the next call.
    return Path;
}

namespace {

enum class Outcome { Ok, Exists, Link, Failed };

#ifdef _WIN32

// The folder being written into, as a path grown and cut one component at a time.
class OutputFolder {
public:
    bool Open(const fs::path &dest) {
        Path = dest.wstring();
        Lengths.assign(1, Path.size());
        return true;
    }
    size_t Depth() const { return Lengths.size() - 1; }
    // Only the strings change here. The caller must make sure Depth() is above 0, because entry 0
    // is the destination itself and has to stay.
    bool Up() {
        Lengths.pop_back();
        Path.resize(Lengths.back());
        return true;
    }
    Outcome Down(const fs::path &name) {
        const std::wstring full = Path + L"\\" + name.wstring();
        DWORD attributes = GetFileAttributesW(full.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryW(full.c_str(), nullptr)) return Outcome::Failed;
            // The attributes are read again after creation, so the tests below judge what is
            // really at the path, whether it was new or already there.
            attributes = GetFileAttributesW(full.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) return Outcome::Failed;
        // A link to a folder carries the directory attribute too, so this test has to come before
        // the directory test.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Outcome::Link;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Outcome::Exists;
        Path = full;
        Lengths.push_back(Path.size());
        return Outcome::Ok;
    }
    Outcome Write(const fs::path &name, const std::vector<uint8_t> &data, uint64_t writeTime, bool force) {
        const std::wstring full = Path + L"\\" + name.wstring();
        const DWORD attributes = GetFileAttributesW(full.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Outcome::Link;
            if (!force || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Outcome::Exists;
            // DeleteFileW refuses a read-only file, so the attributes are reset before the
            // deletion.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(full.c_str())) return Outcome::Failed;
        }
        // CREATE_NEW makes the call fail if something has taken the name since the check above,
        // instead of opening it.
        HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? Outcome::Exists : Outcome::Failed;
        bool ok = true;
        for (size_t done = 0; ok && done < data.size();) {
            // WriteFile takes a 32-bit length, so larger content goes out in pieces of at most 1
            // GiB.
            const DWORD piece = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
            DWORD written = 0;
            ok = WriteFile(file, data.data() + done, piece, &written, nullptr) && written == piece;
            done += written;
        }
        if (ok && writeTime != 0) {
            FILETIME t;
            t.dwLowDateTime = static_cast<DWORD>(writeTime);
            t.dwHighDateTime = static_cast<DWORD>(writeTime >> 32);
            SetFileTime(file, nullptr, nullptr, &t);
        }
        // CloseHandle stands first so that the handle is closed even when a write failed. A time
        // that could not be set does not count as a failure.
        return CloseHandle(file) && ok ? Outcome::Ok : Outcome::Failed;
    }

private:
    std::wstring Path;
    // Length of Path at each depth: with the destination "out", stepping into "a" gives "out\a"
    // and the entries 3 and 5.
    std::vector<size_t> Lengths;
};

#else

// The folder being written into, held open; a step down opens the child without following a
// link, a step up opens ".." and checks it is the folder that was left.
class OutputFolder {
public:
    ~OutputFolder() {
        if (Fd >= 0) close(Fd);
    }
    bool Open(const fs::path &dest) {
        // O_NOFOLLOW is absent here, so the destination itself may be a symbolic link; only the
        // steps below it refuse links.
        Fd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return Fd >= 0 && Remember(Fd);
    }
    size_t Depth() const { return Ids.size() - 1; }
    bool Up() {
        const int parent = openat(Fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // The last entry of Ids is the current folder and the one before it is the parent, so at
        // least two must be present. If the current folder was moved meanwhile, ".." leads
        // elsewhere, the numbers differ, and Up fails with Fd and Ids unchanged.
        if (parent < 0 || fstat(parent, &st) != 0 || st.st_dev != Ids[Ids.size() - 2].Dev ||
            st.st_ino != Ids[Ids.size() - 2].Ino) {
            if (parent >= 0) close(parent);
            return false;
        }
        close(Fd);
        Fd = parent;
        Ids.pop_back();
        return true;
    }
    Outcome Down(const fs::path &name) {
        // A name that already exists is no error yet: an existing folder is reused, and the open
        // below finds out whether it is one.
        if (mkdirat(Fd, name.c_str(), 0777) != 0 && errno != EEXIST) return Outcome::Failed;
        const int child = openat(Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The link test comes first because opening a link with these flags can also report
        // ENOTDIR, which would otherwise be taken for a plain file in the way.
        if (child < 0) return IsLink(name) ? Outcome::Link : errno == ENOTDIR ? Outcome::Exists : Outcome::Failed;
        // Fd is replaced only after the identity is stored, so on failure the current folder stays
        // open and Ids still matches it.
        if (!Remember(child)) {
            close(child);
            return Outcome::Failed;
        }
        close(Fd);
        Fd = child;
        return Outcome::Ok;
    }
    Outcome Write(const fs::path &name, const std::vector<uint8_t> &data, uint64_t writeTime, bool force) {
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        // With O_EXCL an existing name, even a dangling link, gives EEXIST, so old content is
        // never opened or truncated.
        int file = openat(Fd, name.c_str(), flags, 0666);
        if (file < 0 && errno == EEXIST) {
            // Replaced only when asked, and never through a link: the old file goes, a new one is made.
            struct stat st;
            if (IsLink(name)) return Outcome::Link;
            if (!force || fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return Outcome::Exists;
            if (unlinkat(Fd, name.c_str(), 0) != 0) return Outcome::Failed;
            // The flags still hold O_EXCL, so a name that reappeared after the removal fails here.
            // As the file is a new one, other hard links to the old file keep their content.
            file = openat(Fd, name.c_str(), flags, 0666);
        }
        if (file < 0) return errno == ELOOP || IsLink(name) ? Outcome::Link : Outcome::Failed;
        bool ok = true;
        for (size_t done = 0; ok && done < data.size();) {
            // write may take fewer bytes than asked; the loop goes on from where it stopped, and a
            // result of 0 or less ends it as a failure.
            const ssize_t n = write(file, data.data() + done, data.size() - done);
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        // Times count 100 ns units; those before the Unix epoch, including 0, leave the file with
        // its current time. A remainder of 15000000 units becomes 1 s and 500000000 ns. This
        // follows the writes because each of them would update the modification time.
        if (ok && writeTime >= UnixEpochInFileTime) {
            const uint64_t since = writeTime - UnixEpochInFileTime;
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(since / 10000000ull);
            times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((since % 10000000ull) * 100);
            futimens(file, times);
        }
        return close(file) == 0 && ok ? Outcome::Ok : Outcome::Failed;
    }

private:
    // Device and inode number together identify a folder, whatever path leads to it.
    struct Id {
        dev_t Dev;
        ino_t Ino;
    };
    bool Remember(int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        Ids.push_back({st.st_dev, st.st_ino});
        return true;
    }
    bool IsLink(const fs::path &name) const {
        struct stat st;
        return fstatat(Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    int Fd = -1;
    std::vector<Id> Ids;   // the folders from the destination down to the current one
};

#endif

// A name from an archive becomes a file name only when it names one thing inside its folder.
bool SafeName(const std::vector<uint8_t> &name, int format, fs::path *out) {
    if (name.empty() || !DecodeArchiveName(name.data(), name.size(), format, out)) return false;
    // Rejects "a/b" (has a parent path), "/a" (has a root) and the two names that mean the folder
    // itself or its parent.
    return !out->has_parent_path() && !out->has_root_path() && out->filename() == *out && *out != "." && *out != "..";
}

// The name as the library compares it ('a'..'z' upper-cased), so names it cannot tell apart count as one.
std::string LookupKey(const std::vector<uint8_t> &name, int format) {
    ArchiveNameKey key;
    // A name for which no key can be built is compared by its raw bytes, so only exact repeats of
    // it count as duplicates.
    if (BuildArchiveNameKey(format, name.data(), name.size(), &key) < 0) return std::string(name.begin(), name.end());
    return std::string(reinterpret_cast<const char *>(key.Upper), key.UnitCount * 4);
}

} // namespace

// Returns the number of failed items, with 0 for complete success. Problems with single items go
// to stderr and the loop continues; *error is set only on the two early returns. The open folder
// in out, the name sets in seen and the path in paths all follow the item depth, which relies on
// each folder coming directly before its contents.
size_t ExtractArchive(ArchiveReader &reader, const fs::path &dest, const ExtractOptions &options, std::string *error) {
    std::error_code ec;
    fs::create_directories(dest, ec);
    OutputFolder out;
    // The result of create_directories is not looked at; what counts is whether a folder is there
    // now and can be opened.
    if (!fs::is_directory(dest, ec) || !out.Open(dest)) {
        *error = "cannot create the folder " + dest.u8string();
        return 1;
    }
    const std::vector<ArchiveItem> &items = reader.Items();
    const int format = reader.CharCodeFormat();
    std::vector<uint8_t> skipped(items.size(), 0);
    std::vector<std::set<std::string>> seen(1);   // names written in each folder from the top to here
    ItemPaths paths;
    size_t failures = 0;
    std::vector<uint8_t> content;
    for (size_t i = 0; i < items.size(); i++) {
        const ArchiveItem &item = items[i];
        // Must run for skipped items too, since it builds each path from the ones before.
        const std::string &shown = paths.Next(reader, item);
        if (item.Parent != NoParent && skipped[item.Parent]) {
            // Marking the item as well carries the skip down to deeper levels, while failures
            // counts the reported folder only once.
            skipped[i] = 1;   // inside a folder already reported
            continue;
        }
        auto skip = [&](const std::string &why) {
            fprintf(stderr, "mvarc: %s: %s\n", shown.c_str(), why.c_str());
            skipped[i] = 1;
            failures++;
        };
        // After an item in "a/b", one at depth 0 takes two steps up. The open folder cannot be too
        // shallow, because an item whose folder was not entered has already been skipped above.
        while (out.Depth() > item.Depth) {
            if (!out.Up()) {
                *error = "a folder in " + dest.u8string() + " changed during the extraction";
                // The current item and all later ones count as failed: with 10 items, i = 7 and 2
                // earlier failures the result is 5.
                return failures + items.size() - i;
            }
        }
        // Forgets the names of folders that were left, so the same name may occur again in a
        // sibling folder.
        seen.resize(item.Depth + 1);
        fs::path name;
        if (!SafeName(item.Name, format, &name)) {
            skip("the name cannot be a file name here; skipped");
            continue;
        }
        // The name is recorded before anything is written, so a later duplicate is refused even if
        // the first item fails.
        if (!seen[item.Depth].insert(LookupKey(item.Name, format)).second) {
            skip("a second item of this name (the library reads only the first); skipped");
            continue;
        }
        if (item.IsDirectory) {
            switch (out.Down(name)) {
            // The new empty set belongs to the folder just entered; in the other cases out stays
            // where it was and skip keeps the contents from being written there.
            case Outcome::Ok: seen.emplace_back(); break;
            case Outcome::Link: skip("a symbolic link in the destination; not followed"); break;
            case Outcome::Exists: skip("exists and is not a folder; skipped"); break;
            case Outcome::Failed: skip("cannot create the folder"); break;
            }
            continue;
        }
        std::string readError;
        if (!reader.ReadMember(item, &content, &readError)) {
            skip(readError);
            continue;
        }
        switch (out.Write(name, content, item.Entry.LastWriteTime, options.Force)) {
        case Outcome::Ok: break;
        case Outcome::Link: skip("a symbolic link in the destination; not written through"); break;
        case Outcome::Exists: skip("exists; not replaced (--force replaces files)"); break;
        case Outcome::Failed: skip("cannot write the file"); break;
        }
    }
    return failures;
}

} // namespace MvArc
