// Archives standing in for folders: settings, open archives (from files or memory images), the
// archive cache and the conversions of names between wide text and an archive's character code.
#ifndef MVARCHIVE_H
#define MVARCHIVE_H

#include "mvarchiveformat.h"
#include "mvfile.h"

namespace Morva {

// ---- Open archives --------------------------------------------------------------------------------
struct Archive {
    uint8_t HeaderBytes[ArchiveHeaderBytes];   // as read
    ArchiveHeader Header;
    int CharCodeFormat;                         // in use
    FileHandleValue File;                       // file archives: a plain file open for the archive's life
    uint8_t *Image;                             // memory archives: the caller's image
    uint64_t Size;                              // bytes of the archive
    uint8_t *Block;                             // the decoded table block
    ArchiveTable Table;
    wchar_t Path[FilePathChars];
    int NoKey;
    uint8_t Key[ArchiveKeyBytesCount];
    char KeyString[64];
    int KeyStringLength;
};

// ---- The archive manager's state (mvarchive_.cpp) ---------------------------------------------
constexpr int ArchiveCacheMax = 4096;
constexpr int ArchiveSlotMax = 32768;
constexpr int ArchiveFailedMax = 64;
constexpr int ArchiveSpareMax = 4;

struct ArchiveCacheEntry;   // an open archive and its reference count
struct ArchiveFileSlot;     // behind each handle of the archive-aware table
struct FailedArchive;       // a damaged archive, not decoded again until it changes

// The archive that served the last open: the next open under the same folder tries it first.
struct LastArchiveRecord {
    int Set;
    wchar_t Path[FilePathChars];
    int FolderChars;   // the path without the extension and its dot
    int Index;
};

// A decoding buffer given back, kept for the next packed member.
struct SpareBuffer {
    uint8_t *Data;
    size_t Capacity;
    uint32_t Age;   // when it was given back
};

struct ArchiveStateRecord {
    // Settings.
    int ArchiveKeyEnabled;
    char ArchiveKeyString[64];
    int PlainFileFirst;
    int UseArchiveExtension;
    wchar_t ArchiveExtension[64];
    int ArchivePathCaseKept;

    // The manager: its lock guards everything below.
    DebugCriticalSection Lock;
    int Initialized;
    ArchiveCacheEntry *Cache[ArchiveCacheMax];
    int CacheCount;
    LastArchiveRecord LastArchive;
    ArchiveFileSlot *Slots[ArchiveSlotMax];
    int OpenCount;
    int FreeSlotHint;
    FailedArchive *Failed[ArchiveFailedMax];
    int FailedNext;                // the record replaced next once all are used
    SpareBuffer Spares[ArchiveSpareMax];
    uint32_t SpareClock;
};
extern ArchiveStateRecord ArchiveState;

// Start-up (creates the lock; harmless when it exists) and end (closes unused archives, deletes it).
int InitializeArchives();
int EndArchives();

// A file archive, opened through the plain file operations (so archives inside archives are not
// found); a null key string means the built-in default key string.
int OpenArchive(Archive *archive, const wchar_t *path, const char *keyString);
// An image in memory: names are read as code page 932, and unless the archive is unscrambled
// (NoKey) every member is unscrambled in place until CloseArchive scrambles the image back.
int OpenArchiveFromMemory(Archive *archive, void *image, size_t imageSize, const char *keyString, const wchar_t *name);
int CloseArchive(Archive *archive);
// Offset (from the image start) and size of a member stored as it is; -1 when it is missing or packed.
int LocateMemoryArchiveMember(Archive *archive, const char *name, uint64_t *offset, uint64_t *size);
void *GetArchiveImage(Archive *archive);
// Closes every cached archive no open file or search uses; returns the entries looked at.
int ReleaseUnusedArchives();

// ---- Names ----------------------------------------------------------------------------------------
// Wide text (zero-terminated) in an archive's set, terminated with a zero unit; the bytes without
// the terminator, or -1 when it does not fit or a character has no mapping.
int WideToArchiveName(int charCodeFormat, const wchar_t *text, uint8_t *dest, size_t destBytes);
// An archive name of `bytes` bytes as wide text within destChars units (terminator included).
int ArchiveNameToWide(int charCodeFormat, const uint8_t *name, size_t bytes, wchar_t *dest, size_t destChars);

} // namespace Morva

#endif
