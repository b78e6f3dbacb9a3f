// The installed file-system table and its selection, the file access start-up and full-path
// conversion (the stream tables are in mvstream.cpp).
#include "mvfile.h"

namespace Morva {

// Both tables are filled by position from the macro, so its order must match the member order of
// FileSystemOps. FileOps is a copy of one of them, not a pointer to it.
const FileSystemOps PlainFileSystemOps = MV_FILE_OPS_TABLE(Plain);
const FileSystemOps ArchiveFileSystemOps = MV_FILE_OPS_TABLE(Archive);
// Constant-initialised, so it is usable before any code runs.
FileSystemOps FileOps = MV_FILE_OPS_TABLE(Archive);
FileAccessStateRecord FileAccessState;

namespace {

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
inline bool IsAsciiAlnum(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

} // namespace

namespace {

// Closing a "File" handle closes its file or releases its image.
int ReleaseFileHandle(HandleRecord *record) {
    FileHandleData *f = reinterpret_cast<FileHandleData *>(record);
    // A Kind 0 file is closed through whichever table is installed now. File values belong to the
    // implementation that opened them, so the table must not change while such handles are open.
    if (f->Kind == 0) {
        if (f->File != 0) FileOps.CloseFile(f->File);
        f->File = 0;
    } else if (f->Image != nullptr) {
        // The release operation runs while the image still exists, and the image is freed after
        // it. Clearing Image afterwards keeps a second call from releasing it again.
        if (f->ReleaseImage != nullptr) f->ReleaseImage(f->ReleaseArgument);
        f->ReleaseArgument = nullptr;
        if (f->OwnsImage) MV_FREE(f->Image);
        f->Image = nullptr;
    }
    return 0;
}

} // namespace

int InitializeFileAccess() {
    if (FileAccessState.Initialized) return -1;
    LogText(L"ファイルアクセス処理の初期化...");
    RegisterHandleType(HandleType_File, sizeof(FileHandleData), FileHandleMax, nullptr, ReleaseFileHandle, L"File");
    FillStreamOps();
    FileAccessState.Initialized = 1;
    LogText(L"成功\n");
    return 0;
}

int EndFileAccess() {
    if (HandleTables[HandleType_File].Registered) TerminateHandleType(HandleType_File);
    FileAccessState.Initialized = 0;
    return 0;
}

int InstallFileSystemOps() {
    // The value 1 alone selects the plain table; any other setting gives the archive-aware one.
    FileOps = FileAccessState.ArchiveDisabled == 1 ? PlainFileSystemOps : ArchiveFileSystemOps;
    return 0;
}

// With current "C:\game\data", the source "..\img/a.png" first copies the current directory, then
// ".." cuts it to "C:\game", and the two names make "C:\game\img\a.png".
int BuildFullPath(const wchar_t *current, const wchar_t *source, wchar_t *dest, size_t destChars) {
    if (destChars == 0) return -1;
    dest[0] = 0;
    size_t n = 0;
    auto put = [&](wchar_t c) {
        // One element stays free for the terminator, so dest[n] at the end is in range.
        if (n + 1 >= destChars) return false;
        dest[n++] = IsSeparator(c) ? L'\\' : c;
        return true;
    };
    auto putCurrent = [&](size_t count) {
        for (size_t i = 0; i < count; i++)
            if (!put(current[i])) return false;
        return true;
    };
    const size_t currentLength = current != nullptr ? wcslen(current) : 0;
    bool ok = true;
    const wchar_t *p = source != nullptr ? source : L"";
    if (IsSeparator(p[0]) && p[1] == p[0]) {
        // A network path: every component adds its backslash after this one.
        ok = put(L'\\');
        p += 2;
    } else {
        size_t run = 0;
        while (IsAsciiAlnum(p[run])) run++;
        // A drive may have a name of several letters or digits. What follows the colon is taken
        // from the root: "C:a" becomes "C:\a".
        if (run > 0 && p[run] == L':') {
            for (size_t i = 0; ok && i <= run; i++) ok = put(p[i]);
            p += run + 1;
            if (IsSeparator(*p)) p++;
        } else if (IsSeparator(p[0])) {
            ok = putCurrent(currentLength < 2 ? currentLength : 2);   // the drive of the current directory
            p++;
        } else {
            size_t keep = currentLength;
            // A root such as "C:\" loses its separator here, because each component puts its own
            // in front.
            if (keep > 0 && IsSeparator(current[keep - 1])) keep--;
            ok = putCurrent(keep);
        }
    }
    while (ok && *p != 0) {
        while (IsSeparator(*p)) p++;
        size_t length = 0;
        while (p[length] != 0 && !IsSeparator(p[length])) length++;
        if (length == 0) break;
        if (length > static_cast<size_t>(FileComponentMaxChars)) {
            ok = false;
        } else if (length == 1 && p[0] == L'.') {
            // stays
        } else if (length == 2 && p[0] == L'.' && p[1] == L'.') {
            // Back to and including the last separator; a drive's colon stays.
            while (n > 0 && dest[n - 1] != L':') {
                const wchar_t c = dest[--n];
                if (c == L'\\') break;
            }
        } else {
            // With nothing written yet no separator is added, so an empty current directory leaves
            // "a\b" relative.
            if (n > 0) ok = put(L'\\');
            for (size_t i = 0; ok && i < length; i++) ok = put(p[i]);
        }
        p += length;
    }
    if (!ok) {
        dest[0] = 0;
        return -1;
    }
    dest[n] = 0;
    return 0;
}

int ConvertFullPath(const wchar_t *source, wchar_t *dest, size_t destBytes) {
    wchar_t current[FilePathChars];
    // Stays empty when the installed table has neither query.
    current[0] = 0;
    if (FileOps.GetCurrentDirBounded != nullptr) {
        FileOps.GetCurrentDirBounded(current, sizeof(current));
    } else if (FileOps.GetCurrentDir != nullptr) {
        FileOps.GetCurrentDir(current);
    }
    // The size changes from bytes to characters here; a buffer too small for one character counts
    // as 0 and fails with dest untouched.
    return BuildFullPath(current, source, dest, destBytes / sizeof(wchar_t));
}

} // namespace Morva
