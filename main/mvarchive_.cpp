// Archives standing in for folders. Placeholder: the archive manager's start-up and end log their
// names, and every file operation goes straight to plain files.
#include "mvfile.h"

namespace Morva {

namespace {
int ArchiveKeySet;
char ArchiveKeyString[64];
} // namespace

int InitializeArchives() { return LogPlaceholder(L"InitializeArchives"); }
int EndArchives() { return LogPlaceholder(L"EndArchives"); }

// A key of 64 or more bytes is cut to its first 63 bytes.
int SetArchiveKeyString(const char *key) {
    ArchiveKeySet = 1;
    memset(ArchiveKeyString, 0, sizeof(ArchiveKeyString));
    if (key != nullptr) strncpy(ArchiveKeyString, key, sizeof(ArchiveKeyString) - 1);
    return 0;
}

FileHandleValue ArchiveOpenFile(const wchar_t *path, int useCache, int reserved, int async) {
    return PlainOpenFile(path, useCache, reserved, async);
}
int ArchiveCloseFile(FileHandleValue file) { return PlainCloseFile(file); }
int64_t ArchiveTellFile(FileHandleValue file) { return PlainTellFile(file); }
int ArchiveSeekFile(FileHandleValue file, int64_t offset, int origin) { return PlainSeekFile(file, offset, origin); }
size_t ArchiveReadFileData(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue file) {
    return PlainReadFileData(buffer, elementSize, elementCount, file);
}
int ArchiveEofFile(FileHandleValue file) { return PlainEofFile(file); }
int ArchiveIdleFile(FileHandleValue file) { return PlainIdleFile(file); }
int ArchiveIsArchiveFile(FileHandleValue file) { return PlainIsArchiveFile(file); }
int ArchiveSetCurrentDir(const wchar_t *path) { return PlainSetCurrentDir(path); }
int ArchiveGetCurrentDir(wchar_t *buffer) { return PlainGetCurrentDir(buffer); }
int ArchiveGetCurrentDirBounded(wchar_t *buffer, size_t bufferBytes) {
    return PlainGetCurrentDirBounded(buffer, bufferBytes);
}
FileHandleValue ArchiveFindFirstFile(const wchar_t *path, FileFindRecord *record) {
    return PlainFindFirstFile(path, record);
}
int ArchiveFindNextFile(FileHandleValue find, FileFindRecord *record) { return PlainFindNextFile(find, record); }
int ArchiveFindCloseFile(FileHandleValue find) { return PlainFindCloseFile(find); }

} // namespace Morva
