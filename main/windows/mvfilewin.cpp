// Plain operating-system files. Only the current-directory operations exist so far; the
// file operations fail until the file layer is built.
#include "mvwin.h"
#include "../mvfile.h"

namespace Morva {

FileHandleValue PlainOpenFile(const wchar_t *, int, int, int) { return 0; }
int PlainCloseFile(FileHandleValue) { return -1; }
int64_t PlainTellFile(FileHandleValue) { return -1; }
int PlainSeekFile(FileHandleValue, int64_t, int) { return -1; }
size_t PlainReadFileData(void *, size_t, size_t, FileHandleValue) { return 0; }
int PlainEofFile(FileHandleValue) { return 1; }
int PlainIdleFile(FileHandleValue) { return 1; }
int PlainIsArchiveFile(FileHandleValue) { return -1; }
FileHandleValue PlainFindFirstFile(const wchar_t *, FileFindRecord *) { return -1; }
int PlainFindNextFile(FileHandleValue, FileFindRecord *) { return -1; }
int PlainFindCloseFile(FileHandleValue) { return -1; }

int PlainSetCurrentDir(const wchar_t *path) {
    Os().SetCurrentDirectoryW(path);
    return 0;
}

int PlainGetCurrentDirBounded(wchar_t *buffer, size_t bufferBytes) {
    const DWORD chars = static_cast<DWORD>(bufferBytes / sizeof(wchar_t));
    if (chars == 0) return 0;
    const DWORD n = Os().GetCurrentDirectoryW(chars, buffer);
    if (n == 0 || n >= chars) buffer[0] = 0;
    return 0;
}

int PlainGetCurrentDir(wchar_t *buffer) { return PlainGetCurrentDirBounded(buffer, MAX_PATH * sizeof(wchar_t)); }

} // namespace Morva
