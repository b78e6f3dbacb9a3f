// Plain operating-system files. Direct mode reads with the calling thread; thread mode hands
// every command to a worker thread of the file (optionally with a read-ahead cache), so reads can
// run asynchronously.
#include "mvwin.h"
#include "../mvfile.h"

namespace Morva {

namespace {

// Writes and the commands for the worker are cut to this size too. It is 1 GiB, so a 2.5 GiB read
// goes out as 1, 1 and 0.5 GiB, each within a DWORD.
constexpr DWORD ReadPiece = 0x40000000;   // largest single OS read

inline HANDLE H(void *p) { return static_cast<HANDLE>(p); }
// A file handle is the address of its PlainFile record turned into a number, so 0 becomes the null
// that the public functions test for.
inline PlainFile *AsFile(FileHandleValue file) { return reinterpret_cast<PlainFile *>(file); }

// Sharing is for reading only: the open fails while another program holds the file open for
// writing, and none can start writing while it stays open.
HANDLE OpenOsFile(const wchar_t *path) {
    return Os().CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool OsFileSize(HANDLE file, uint64_t *size) {
    DWORD high = 0;
    const DWORD low = Os().GetFileSize(file, &high);
    // 0xFFFFFFFF is also a valid low half, as in a file of 0x1FFFFFFFF bytes, so only the last
    // error tells it from a failure.
    if (low == INVALID_FILE_SIZE && Os().GetLastError() != NO_ERROR) return false;
    *size = static_cast<uint64_t>(high) << 32 | low;
    return true;
}

// Moves to an absolute position, split into two halves: 0x100000010 is sent as high 1 and low
// 0x10. As with the size, a low result of 0xFFFFFFFF needs the last error to be judged.
bool SetOsPointer(HANDLE file, uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    const DWORD low = Os().SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && Os().GetLastError() != NO_ERROR);
}

// Reads up to `bytes` (in pieces the OS accepts); the bytes actually read.
uint64_t ReadOs(HANDLE file, void *dest, uint64_t bytes) {
    uint64_t done = 0;
    while (done < bytes) {
        const DWORD want = bytes - done > ReadPiece ? ReadPiece : static_cast<DWORD>(bytes - done);
        DWORD got = 0;
        // An error and the end of the file both end the loop, and the caller sees only a smaller
        // count.
        if (!Os().ReadFile(file, static_cast<uint8_t *>(dest) + done, want, &got, nullptr) || got == 0) break;
        done += got;
        if (got < want) break;
    }
    return done;
}

// DoneEvent is reset by hand, so waiting does not use it up, and repeated waits on an idle worker
// return at once.
void WaitDone(PlainFile *f) { Os().WaitForSingleObject(H(f->DoneEvent), INFINITE); }

// Hands a command to the worker: only once it is idle, then starts it.
void StartCommand(PlainFile *f, int command) {
    // The order matters. The command and its parameters must be in place before the worker wakes,
    // and DoneEvent must be reset first, or the next WaitDone could pass on the previous command's
    // completion.
    f->Command = command;
    Os().ResetEvent(H(f->DoneEvent));
    Os().SetEvent(H(f->CommandEvent));
}

// DoneEvent is not enough before freeing the record, because the worker still writes ThreadEnded
// after setting it. This waits until the thread itself is gone.
void WaitThreadExit(PlainFile *f, DWORD pollMs) {
    DWORD code = STILL_ACTIVE;
    while (Os().GetExitCodeThread(H(f->Thread), &code) && code == STILL_ACTIVE) Os().Sleep(pollMs);
}

// Copes with a partly built set, as after a failed thread start. The worker must have ended or
// never have started. The handles are not cleared, so the record is to be freed afterwards.
void ReleaseThreadResources(PlainFile *f) {
    if (f->Cache != nullptr) MV_FREE(f->Cache);
    f->Cache = nullptr;
    if (f->Thread != nullptr) Os().CloseHandle(H(f->Thread));
    if (f->CommandEvent != nullptr) Os().CloseHandle(H(f->CommandEvent));
    if (f->DoneEvent != nullptr) Os().CloseHandle(H(f->DoneEvent));
}

// Runs on the worker. ReadSize carries the requested bytes in and the bytes delivered out. With
// 300 bytes cached at 1000, a read of 500 at 1000 copies 300, reads 200 from the system at 1300,
// and leaves an empty cache starting at 1500.
void ThreadRead(PlainFile *f, HANDLE file) {
    uint8_t *dest = static_cast<uint8_t *>(f->ReadDest);
    uint32_t left = f->ReadSize;
    uint64_t position = f->ReadPosition;
    uint32_t done = 0;
    // Strictly sequential reads take what the cache holds first.
    if (f->Cache != nullptr && position == f->CacheStart && f->CacheValid > 0) {
        const uint32_t n = left < f->CacheValid ? left : static_cast<uint32_t>(f->CacheValid);
        memcpy(dest, f->Cache, n);
        dest += n;
        position += n;
        left -= n;
        done += n;
        f->CacheStart += n;
        f->CacheValid -= n;
        // The rest moves to the front, so the cache's first byte always belongs to CacheStart. The
        // ranges can overlap, hence memmove.
        memmove(f->Cache, f->Cache + n, static_cast<size_t>(f->CacheValid));
    }
    if (left != 0) {
        uint64_t got = 0;
        if (SetOsPointer(file, position)) got = ReadOs(file, dest, left);
        done += static_cast<uint32_t>(got);
        if (f->Cache != nullptr) {
            // The cache restarts empty right behind this read, which is where the idle loop
            // continues reading ahead.
            f->CacheStart = position + got;
            f->CacheValid = 0;
        }
    }
    f->ReadSize = done;
}

// The worker's loop: wait for a command, carry it out, signal DoneEvent. The cache and its bounds
// are touched only here and in ThreadRead once the thread runs, so they need no lock. The caller
// changes the command fields only while the worker is idle.
DWORD WINAPI FileAccessThread(void *parameter) {
    PlainFile *f = static_cast<PlainFile *>(parameter);
    HANDLE file = INVALID_HANDLE_VALUE;
    OsApiTable &os = Os();
    for (;;) {
        if (f->Cache != nullptr) {
            // With a cache the wait ends every 100 ms so that idle time can be spent reading
            // ahead. A command arriving during a top-up is served once that read returns.
            if (os.WaitForSingleObject(H(f->CommandEvent), 100) == WAIT_TIMEOUT) {
                // Idle: top the read-ahead cache up from where it ends.
                if (file != INVALID_HANDLE_VALUE && f->CacheValid < PlainFileCacheBytes &&
                    SetOsPointer(file, f->CacheStart + f->CacheValid)) {
                    f->CacheValid += ReadOs(file, f->Cache + f->CacheValid, PlainFileCacheBytes - f->CacheValid);
                }
                continue;
            }
        } else {
            os.WaitForSingleObject(H(f->CommandEvent), INFINITE);
        }
        // The event does not reset itself. It is cleared before DoneEvent is signalled, because
        // the caller may send the next command right after that, and a later reset would wipe it
        // out.
        os.ResetEvent(H(f->CommandEvent));
        os.ResetEvent(H(f->DoneEvent));
        bool leave = false;
        switch (f->Command) {
        case FileCommandOpen:
            file = OpenOsFile(f->Path);
            if (file == INVALID_HANDLE_VALUE) {
                // Set before the loop is left and DoneEvent signalled, so StartFileThread sees the
                // failure as soon as its wait ends. No exit command is needed then.
                f->OpenFailed = 1;
                leave = true;
            }
            f->ThreadOsHandle = file;
            break;
        case FileCommandRead:
            ThreadRead(f, file);
            break;
        case FileCommandSeek:
            SetOsPointer(file, f->SeekPosition);
            // Read-ahead data from the old place is dropped, and the idle loop starts filling from
            // the new position.
            if (f->Cache != nullptr) {
                f->CacheStart = f->SeekPosition;
                f->CacheValid = 0;
            }
            break;
        case FileCommandExit:
            if (file != INVALID_HANDLE_VALUE) os.CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
            f->ThreadOsHandle = nullptr;
            leave = true;
            break;
        default:
            break;   // unknown commands are acknowledged
        }
        if (leave) break;
        os.SetEvent(H(f->DoneEvent));
    }
    // Leaving the loop skips the usual signal, so this one releases the caller waiting on the exit
    // or on the failed open.
    os.SetEvent(H(f->DoneEvent));
    f->ThreadEnded = 1;
    return 1;
}

// Thread mode: the worker opens the file itself.
bool StartFileThread(PlainFile *f, const wchar_t *path) {
    OsApiTable &os = Os();
    // The cache has to exist before the thread starts, since the worker chooses between the timed
    // and the endless wait by looking at it.
    if (f->UseCache) {
        f->Cache = static_cast<uint8_t *>(MV_ALLOC(PlainFileCacheBytes));
        if (f->Cache == nullptr) {
            LogErrorFormat(FileErrorMemory, L"ファイル読み込みキャッシュ用メモリの確保に失敗しました");
            return false;
        }
    }
    // Both events are reset by hand. DoneEvent starts signalled, which stands for an idle worker.
    f->CommandEvent = os.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    f->DoneEvent = os.CreateEventA(nullptr, TRUE, TRUE, nullptr);
    DWORD id = 0;
    if (f->CommandEvent != nullptr && f->DoneEvent != nullptr)
        f->Thread = os.CreateThread(nullptr, 0, FileAccessThread, f, 0, &id);
    if (f->Thread == nullptr) {
        ReleaseThreadResources(f);
        LogErrorFormat(FileErrorThread, L"ファイルアクセス専用スレッドの作成に失敗しました");
        return false;
    }
    os.SetThreadPriority(H(f->Thread), THREAD_PRIORITY_LOWEST);
    // The worker reads Path only after the open command, so copying it after the thread was
    // created is early enough.
    wcsncpy(f->Path, path, FilePathChars - 1);
    f->Path[FilePathChars - 1] = 0;
    StartCommand(f, FileCommandOpen);
    WaitDone(f);
    if (f->OpenFailed) {
        WaitThreadExit(f, 0);
        ReleaseThreadResources(f);
        LogErrorFormat(FileErrorOpen, L"ファイルのオープンに失敗しました");
        return false;
    }
    return true;
}

// Fills the caller's record for both find functions; a null record means that the details are not
// wanted. Clearing it first leaves a terminator behind a name cut at 259 units.
void FillFindRecord(const WIN32_FIND_DATAW &data, FileFindRecord *record) {
    if (record == nullptr) return;
    memset(record, 0, sizeof(*record));
    wcsncpy(record->Name, data.cFileName, 259);
    record->IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    record->Size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    auto time = [](const FILETIME &t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    FileTimeToFileDate(time(data.ftCreationTime), &record->CreationTime);
    FileTimeToFileDate(time(data.ftLastWriteTime), &record->LastWriteTime);
}

struct PlainFind {
    HANDLE Find;
};

} // namespace

// Converts a 64-bit system file time in UTC to local calendar fields. If either conversion fails,
// the date is all zeros.
void FileTimeToFileDate(uint64_t fileTime, FileDate *date) {
    FILETIME utc, local;
    utc.dwLowDateTime = static_cast<DWORD>(fileTime);
    utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    SYSTEMTIME t = {};
    if (!Os().FileTimeToLocalFileTime(&utc, &local) || !Os().FileTimeToSystemTime(&local, &t)) {
        *date = FileDate{};
        return;
    }
    *date = FileDate{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

void SleepMilliseconds(uint32_t milliseconds) { Os().Sleep(milliseconds); }

// Writes into a neighbouring file with a suffix and then moves it over the target, so an
// interrupted write does not leave a half-written target. The folder must therefore allow a second
// file. Empty data gives an empty file.
int WritePlainFile(const wchar_t *fullPath, const void *data, size_t size) {
    static const wchar_t Suffix[] = L".mvpart";
    const size_t length = fullPath != nullptr ? wcslen(fullPath) : 0;
    // The suffix counts 8 units with its terminator, so the path may have at most FilePathChars -
    // 8.
    if (length == 0 || length + sizeof(Suffix) / sizeof(Suffix[0]) > static_cast<size_t>(FilePathChars)) return -1;
    wchar_t part[FilePathChars];
    memcpy(part, fullPath, length * sizeof(wchar_t));
    memcpy(part + length, Suffix, sizeof(Suffix));
    OsApiTable &os = Os();
    HANDLE file = os.CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    bool written = true;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (size_t done = 0; written && done < size;) {
        const DWORD piece = size - done < ReadPiece ? static_cast<DWORD>(size - done) : ReadPiece;
        DWORD wrote = 0;
        // A short write counts as failure, for example when the disk is full.
        written = os.WriteFile(file, bytes + done, piece, &wrote, nullptr) && wrote == piece;
        done += wrote;
    }
    // CloseHandle stands first so that the file is closed even after a failed write. It must be
    // closed before the move, because it was opened without sharing.
    written = os.CloseHandle(file) && written;
    if (written && os.MoveFileExW(part, fullPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
    os.DeleteFileW(part);
    return -1;
}

// Returns 0 on failure. The first open proves that the file exists and reads its size, which stays
// fixed from then on. Direct mode keeps that handle; thread mode closes it and lets the worker
// open its own.
FileHandleValue PlainOpenFile(const wchar_t *path, int useCache, int, int async) {
    if (path == nullptr || wcslen(path) >= static_cast<size_t>(FilePathChars)) return 0;
    PlainFile *f = static_cast<PlainFile *>(MV_CALLOC(sizeof(PlainFile)));
    if (f == nullptr) return 0;
    f->Async = async;
    f->UseCache = useCache;
    // A cache alone also needs the worker, since it is the worker that fills it while idle.
    f->UseThread = useCache != 0 || async != 0;
    HANDLE file = OpenOsFile(path);
    if (file == INVALID_HANDLE_VALUE || !OsFileSize(file, &f->Size)) {
        if (file != INVALID_HANDLE_VALUE) Os().CloseHandle(file);
        MV_FREE(f);
        return 0;
    }
    if (!f->UseThread) {
        f->OsHandle = file;
        return reinterpret_cast<FileHandleValue>(f);
    }
    Os().CloseHandle(file);
    if (!StartFileThread(f, path)) {
        MV_FREE(f);
        return 0;
    }
    return reinterpret_cast<FileHandleValue>(f);
}

int PlainCloseFile(FileHandleValue file) {
    PlainFile *f = AsFile(file);
    if (f == nullptr) return -1;
    if (!f->UseThread) {
        if (!Os().CloseHandle(H(f->OsHandle))) return -1;
        MV_FREE(f);
        return 0;
    }
    // A pending asynchronous read finishes before the worker is told to leave.
    WaitDone(f);
    StartCommand(f, FileCommandExit);
    WaitDone(f);
    // The worker may still be writing to the record after its last signal, so the record is freed
    // only after the thread has ended.
    WaitThreadExit(f, 1);
    ReleaseThreadResources(f);
    MV_FREE(f);
    return 0;
}

// Gives the position kept in the record, which already includes an asynchronous read that is still
// running.
int64_t PlainTellFile(FileHandleValue file) {
    PlainFile *f = AsFile(file);
    return f == nullptr ? -1 : static_cast<int64_t>(f->Position);
}

// Origins 0, 1 and 2 count from the start, the current position and the end. The target is kept
// within the file: with a size of 100, 10 past the end gives 100, and 50 back from 30 gives 0.
int PlainSeekFile(FileHandleValue file, int64_t offset, int origin) {
    PlainFile *f = AsFile(file);
    if (f == nullptr) return -1;
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(f->Position) + offset; break;
    case 2: target = static_cast<int64_t>(f->Size) + offset; break;
    default: return -1;
    }
    uint64_t position = target < 0 ? 0 : static_cast<uint64_t>(target);
    if (position > f->Size) position = f->Size;
    if (!f->UseThread) {
        if (!SetOsPointer(H(f->OsHandle), position)) return -1;
    } else {
        // A pending read has to finish before the worker can take another command. The seek itself
        // is not waited for; the next command does that.
        WaitDone(f);
        f->SeekPosition = position;
        StartCommand(f, FileCommandSeek);
    }
    f->Position = position;
    // A successful seek clears the end mark, even when it lands at the end; the next read sets it
    // again.
    f->EofFlag = 0;
    return 0;
}

// Returns whole elements read, like fread. With 10 bytes left and elements of 4, a request for 5
// reads 8 bytes and returns 2. The next call finds no whole element left, sets the end mark and
// returns 0.
size_t PlainReadFileData(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue file) {
    PlainFile *f = AsFile(file);
    if (f == nullptr || elementSize == 0) return 0;
    if (f->Position >= f->Size) {
        f->EofFlag = 1;
        return 0;
    }
    // Whole elements only; the count is limited before multiplying, so it cannot overflow.
    const uint64_t wholeLeft = (f->Size - f->Position) / elementSize;
    uint64_t count = elementCount;
    if (count > wholeLeft) {
        count = wholeLeft;
        if (count == 0) {
            f->EofFlag = 1;
            return 0;
        }
    }
    uint64_t bytes = count * elementSize;
    if (!f->UseThread) {
        bytes = ReadOs(H(f->OsHandle), buffer, bytes);
    } else {
        // The worker takes at most 4 GiB - 1 per command; only the last piece may stay pending.
        uint64_t done = 0;
        while (done < bytes) {
            const uint32_t piece = bytes - done > ReadPiece ? ReadPiece : static_cast<uint32_t>(bytes - done);
            // The fields below belong to the worker while a command runs, so the previous piece
            // must be finished before they are rewritten.
            WaitDone(f);
            f->ReadDest = static_cast<uint8_t *>(buffer) + done;
            f->ReadPosition = f->Position + done;
            f->ReadSize = piece;
            StartCommand(f, FileCommandRead);
            done += piece;
            // An asynchronous read returns with its last piece under way, so the buffer must stay
            // valid until PlainIdleFile reports 1.
            if (!f->Async || done < bytes) WaitDone(f);
        }
    }
    f->Position += bytes;
    return static_cast<size_t>(bytes / elementSize);
}

// The mark is set by a read that finds no whole element left, not by one that ends exactly at the
// end of the file. Both the end and a null handle give -1.
int PlainEofFile(FileHandleValue file) {
    PlainFile *f = AsFile(file);
    if (f == nullptr) return -1;
    return f->EofFlag ? -1 : 0;
}

int PlainIdleFile(FileHandleValue file) {
    PlainFile *f = AsFile(file);
    if (f == nullptr) return -1;
    if (!f->UseThread) return 1;
    // A zero timeout only looks at the event without waiting. Direct mode is always idle, because
    // its reads finish before they return.
    return Os().WaitForSingleObject(H(f->DoneEvent), 0) == WAIT_OBJECT_0 ? 1 : 0;
}

int PlainIsArchiveFile(FileHandleValue) { return 0; }

int PlainSetCurrentDir(const wchar_t *path) {
    Os().SetCurrentDirectoryW(path);
    return 0;
}

int PlainGetCurrentDirBounded(wchar_t *buffer, size_t bufferBytes) {
    const DWORD chars = static_cast<DWORD>(bufferBytes / sizeof(wchar_t));
    if (chars == 0) return 0;
    const DWORD n = Os().GetCurrentDirectoryW(chars, buffer);
    // When the buffer is too small, the system returns the size it needs instead of a length, so a
    // result of chars or more gives an empty string.
    if (n == 0 || n >= chars) buffer[0] = 0;
    return 0;
}

// The caller gives no size: at most 1024 units are written, which every caller's buffer holds.
int PlainGetCurrentDir(wchar_t *buffer) { return PlainGetCurrentDirBounded(buffer, 1024 * sizeof(wchar_t)); }

// Failure is -1 here, not 0 as with PlainOpenFile. A valid handle owns a record and a system
// search, which PlainFindCloseFile must release.
FileHandleValue PlainFindFirstFile(const wchar_t *path, FileFindRecord *record) {
    PlainFind *find = static_cast<PlainFind *>(MV_CALLOC(sizeof(PlainFind)));
    if (find == nullptr) return -1;
    WIN32_FIND_DATAW data;
    find->Find = Os().FindFirstFileW(path, &data);
    if (find->Find == INVALID_HANDLE_VALUE) {
        MV_FREE(find);
        return -1;
    }
    FillFindRecord(data, record);
    return reinterpret_cast<FileHandleValue>(find);
}

// Returns -1 both at the end of the matches and on an error. The handle stays open in either case
// and still has to be closed.
int PlainFindNextFile(FileHandleValue handle, FileFindRecord *record) {
    PlainFind *find = reinterpret_cast<PlainFind *>(handle);
    if (find == nullptr || handle == -1) return -1;
    WIN32_FIND_DATAW data;
    if (!Os().FindNextFileW(find->Find, &data)) return -1;
    FillFindRecord(data, record);
    return 0;
}

int PlainFindCloseFile(FileHandleValue handle) {
    PlainFind *find = reinterpret_cast<PlainFind *>(handle);
    // The -1 from a failed PlainFindFirstFile is turned away here, before it could be used as a
    // pointer.
    if (find == nullptr || handle == -1) return -1;
    if (!Os().FindClose(find->Find)) return -1;
    MV_FREE(find);
    return 0;
}

} // namespace Morva
