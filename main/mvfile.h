// The file access layer: the replaceable table of file-system operations, plain operating-system
// files, the stream interface and full-path conversion.
#ifndef MVFILE_H
#define MVFILE_H

#include "mvhandle.h"

namespace Morva {

// Opaque handle values owned by the implementation that made them; 0 is never a valid file.
typedef intptr_t FileHandleValue;

struct FileDate {
    int32_t Year, Mon, Day, Hour, Min, Sec;
};

struct FileFindRecord {
    wchar_t Name[260];
    int32_t IsDirectory;
    uint64_t Size;             // 8-byte aligned: 4 bytes of padding precede it
    FileDate CreationTime;
    FileDate LastWriteTime;
};

// Paths are held in 3072-byte buffers.
constexpr int FilePathChars = 3072 / static_cast<int>(sizeof(wchar_t));
constexpr int FileComponentMaxChars = 1535;

// OpenFile's switches, in their order: a read-ahead cache on the file's own thread, the reserved
// argument (every implementation ignores it), and reads that return at once.
constexpr int FileNoCache = 0, FileReadAhead = 1;
constexpr int FileReserved = 0;
constexpr int FileWaitForReads = 0, FileAsyncReads = 1;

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

// ---- Plain files --------------------------------------------------------------------------------
// Thread mode gives each file a worker thread that takes one command at a time; with UseCache it
// keeps reading ahead into a 128 KiB cache while idle.
constexpr uint32_t PlainFileCacheBytes = 131072;
enum FileCommand { FileCommandOpen = 0, FileCommandRead = 2, FileCommandSeek = 3, FileCommandExit = 4 };

struct PlainFile {
    int32_t EofFlag;
    uint64_t Position;
    uint64_t Size;
    int32_t Async;
    void *OsHandle;                 // direct mode
    int32_t UseThread;
    int32_t UseCache;
    void *Thread;
    void *ThreadOsHandle;           // the file as the worker thread holds it
    void *CommandEvent;             // manual reset; set to start a command
    void *DoneEvent;                // manual reset; set while the worker is idle
    // Shared with the worker thread: the command it takes, and what it reports back.
    std::atomic<int32_t> Command;
    std::atomic<int32_t> ThreadEnded;
    std::atomic<int32_t> OpenFailed;
    wchar_t Path[FilePathChars];
    void *ReadDest;
    uint64_t ReadPosition;
    std::atomic<uint32_t> ReadSize; // receives the byte count actually read
    uint64_t SeekPosition;
    uint8_t *Cache;
    uint64_t CacheStart;
    uint64_t CacheValid;
};

// Writes a whole plain file at a full path (ConvertFullPath's), replacing one of that name only
// once the new one is complete: the bytes go to a file beside it that then takes its name. 0, or
// -1 with nothing written (the file of that name as it was).
int WritePlainFile(const wchar_t *fullPath, const void *data, size_t size);

// Operating-system file times (100 ns since 1601, UTC) as local calendar fields.
void FileTimeToFileDate(uint64_t fileTime, FileDate *date);
void SleepMilliseconds(uint32_t milliseconds);

// ---- Streams ------------------------------------------------------------------------------------
struct StreamOps {
    int64_t (*Tell)(FileHandleValue handle);
    int (*Seek)(FileHandleValue handle, int64_t offset, int origin);
    size_t (*Read)(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue handle);
    int (*Eof)(FileHandleValue handle);
    int (*Idle)(FileHandleValue handle);
    int (*Close)(FileHandleValue handle);
};

// The operations and the handle they apply to.
struct StreamData {
    StreamOps Ops;
    FileHandleValue Handle;
};

// A read-only stream over a block the caller owns.
struct MemoryStream {
    const void *Data;
    uint32_t Size;
    uint32_t Position;
    int32_t EofFlag;
};

// File streams forward to the FileSystemOps installed at the moment of each call.
extern StreamOps FileStreamOps;
extern StreamOps MemoryStreamOps;
// Puts the library's operations into both tables again (file access start-up).
void FillStreamOps();
// Null when memory is short or the block is 4 GiB or larger; its Close frees only the record.
MemoryStream *CreateMemoryStream(const void *data, size_t size);
inline StreamData MakeStream(const StreamOps &ops, FileHandleValue handle) { return StreamData{ops, handle}; }

// ---- "File" handles ----------------------------------------------------------------------------
// Kind 0 holds a file opened through the installed FileSystemOps; Kind 1 an image held in memory,
// released through its release operation (and freed when the handle owns it).
struct FileHandleData {
    HandleRecord Header;
    int32_t Kind;
    void (*ReleaseImage)(void *argument);
    void *ReleaseArgument;
    FileHandleValue File;
    int32_t OwnsImage;
    void *Image;
};
constexpr int FileHandleMax = 32768;

// ---- Full paths ---------------------------------------------------------------------------------
// The full path of source (null: the current directory) with backslashes only, no trailing
// separator, "." and ".." resolved (never above a drive); 0, or -1 when it does not fit.
int ConvertFullPath(const wchar_t *source, wchar_t *dest, size_t destBytes);
// The same against a given current directory.
int BuildFullPath(const wchar_t *currentDir, const wchar_t *source, wchar_t *dest, size_t destChars);

// The installed table; before library initialisation the archive-aware one is in place.
extern FileSystemOps FileOps;
extern const FileSystemOps PlainFileSystemOps;
extern const FileSystemOps ArchiveFileSystemOps;

// ---- The file access layer's state (mvfile.cpp) --------------------------------------------
struct FileAccessStateRecord {
    int ArchiveDisabled;           // setting: 1 makes InstallFileSystemOps choose the plain table
    int Initialized;               // the "File" handle type and the stream tables are set up
};
extern FileAccessStateRecord FileAccessState;

// Registers the "File" handle type and fills the stream tables; once per library run (-1 when
// done already). Its end ends the handle type.
int InitializeFileAccess();
int EndFileAccess();
// Installs the plain or the archive-aware table as ArchiveDisabled says.
int InstallFileSystemOps();

} // namespace Morva

#endif
