// The file access layer: the replaceable table of file-system operations and the stream interface.
#ifndef MVFILE_H
#define MVFILE_H

#include "mvlib.h"

namespace Morva {

// Opaque handle values owned by the implementation that made them; 0 is never a valid file.
typedef intptr_t FileHandleValue;

struct FileDate {
    int32_t Year, Mon, Day, Hour, Min, Sec;
};

struct FileFindRecord {
    wchar_t Name[260];
    int32_t IsDirectory;
    uint64_t Size;
    FileDate CreationTime;
    FileDate LastWriteTime;
};

struct FileSystemOps {
    FileHandleValue (*OpenFile)(const wchar_t *path, int useCache, int reserved, int async);
    int (*CloseFile)(FileHandleValue file);
    int64_t (*TellFile)(FileHandleValue file);
    int (*SeekFile)(FileHandleValue file, int64_t offset, int origin);
    size_t (*ReadFileData)(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue file);
    int (*EofFile)(FileHandleValue file);
    int (*IdleFile)(FileHandleValue file);
    int (*IsArchiveFile)(FileHandleValue file);
    int (*SetCurrentDir)(const wchar_t *path);
    int (*GetCurrentDir)(wchar_t *buffer);
    int (*GetCurrentDirBounded)(wchar_t *buffer, size_t bufferBytes);
    FileHandleValue (*FindFirstFile)(const wchar_t *path, FileFindRecord *record);
    int (*FindNextFile)(FileHandleValue find, FileFindRecord *record);
    int (*FindCloseFile)(FileHandleValue find);
};

// The two implementations. Plain: operating-system files only. Archive: archive files stand in
// for folders, with plain files as the fallback.
#define MV_FILE_OPS_DECLARE(prefix)                                                                  \
    FileHandleValue prefix##OpenFile(const wchar_t *path, int useCache, int reserved, int async);     \
    int prefix##CloseFile(FileHandleValue file);                                                      \
    int64_t prefix##TellFile(FileHandleValue file);                                                   \
    int prefix##SeekFile(FileHandleValue file, int64_t offset, int origin);                          \
    size_t prefix##ReadFileData(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue file); \
    int prefix##EofFile(FileHandleValue file);                                                        \
    int prefix##IdleFile(FileHandleValue file);                                                       \
    int prefix##IsArchiveFile(FileHandleValue file);                                                  \
    int prefix##SetCurrentDir(const wchar_t *path);                                                   \
    int prefix##GetCurrentDir(wchar_t *buffer);                                                       \
    int prefix##GetCurrentDirBounded(wchar_t *buffer, size_t bufferBytes);                            \
    FileHandleValue prefix##FindFirstFile(const wchar_t *path, FileFindRecord *record);               \
    int prefix##FindNextFile(FileHandleValue find, FileFindRecord *record);                           \
    int prefix##FindCloseFile(FileHandleValue find);
#define MV_FILE_OPS_TABLE(prefix)                                                                     \
    {prefix##OpenFile, prefix##CloseFile, prefix##TellFile, prefix##SeekFile, prefix##ReadFileData,   \
     prefix##EofFile, prefix##IdleFile, prefix##IsArchiveFile, prefix##SetCurrentDir,                \
     prefix##GetCurrentDir, prefix##GetCurrentDirBounded, prefix##FindFirstFile,                    \
     prefix##FindNextFile, prefix##FindCloseFile}
MV_FILE_OPS_DECLARE(Plain)
MV_FILE_OPS_DECLARE(Archive)

// The installed table; before library initialisation the archive-aware one is in place.
extern FileSystemOps FileOps;
extern const FileSystemOps PlainFileSystemOps;
extern const FileSystemOps ArchiveFileSystemOps;
extern int ArchiveDisabled;

} // namespace Morva

#endif
