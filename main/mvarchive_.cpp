// Archives standing in for folders: the archive-aware FileSystemOps, the cache of open archives,
// archive members as files (plain members read straight from the archive, packed members decoded
// whole at open), finds inside archives, and archives held in memory images.
#include "mvarchive.h"

namespace Morva {

// Serves file opens, reads and searches from either plain files or the members of archives, so
// that an archive C:\DATA.MVA can answer for C:\DATA\IMG\A.PNG. An open walks the folders of the
// path, takes an open archive from the cache or loads it, finds the member in its table and stores
// the result in a slot whose index becomes the handle; later calls go from handle to slot. An open
// member and a search inside an archive both hold a reference on the cache entry, and
// ReleaseUnusedArchives closes entries without one. Opening functions hold the lock of this shared
// state while helpers take it again, so the lock must be recursive.
ArchiveStateRecord ArchiveState;

// The records behind the manager's pointers.
struct ArchiveCacheEntry {
    // Zero does not close the archive: the entry stays cached for the next open until
    // ReleaseUnusedArchives runs.
    int RefCount;
    Archive Arc;   // Arc.Path is the entry's archive file path
};

// One open member in one of three forms: decoded whole in Content, read from the archive's memory
// image, or read piecewise from the archive file through File. ReadArchiveMember tests for them in
// that order.
struct ArchiveMember {
    Archive *Arc;
    ArchiveFileEntry Entry;
    uint8_t *Content;          // decoded content of a packed member
    size_t ContentCapacity;
    uint8_t *Stored;           // stored bytes waiting to be decoded
    size_t StoredCapacity;
    uint64_t StoredSize;
    FileHandleValue File;      // the member's own plain file on the archive (file archives)
    int NoKey;
    uint8_t Key[ArchiveKeyBytesCount];
    int EofFlag;
    int Broken;                // deferred decoding failed: reads deliver nothing
    // Offset within the member's decoded content. It is separate from FilePosition, which is an
    // absolute offset in the archive file, so a seek costs nothing until the next read.
    uint64_t Position;
    int Async;
    int Pending;               // 0 none, 1 decoding deferred, 2 unscrambling of the last read deferred
    uint64_t FilePosition;     // archive file position after the last read
    // The caller's own buffer of the last read. It has to stay valid until the deferred
    // unscrambling has run, because CompleteArchiveMember writes to it.
    uint8_t *PendingDest;
    uint64_t PendingLength;
    uint64_t PendingPosition;  // archive file position of the deferred bytes
};

// Kind decides which half is in use: Plain for 0, CacheIndex and Member for 1. After a failed
// attempt the other half may hold leftovers, so test Kind before touching either.
struct ArchiveFileSlot {
    int Kind;                  // 0 operating-system file, 1 archive member
    FileHandleValue Plain;
    int CacheIndex;
    ArchiveMember Member;
};

namespace {

// Marks a handle as a slot index: slot 5 gives 0xF0000005. Slot 0 therefore differs from handle 0,
// which means a failed open.
constexpr uint32_t SlotTag = 0xF0000000u;
constexpr size_t InsidePathBytes = 1536 + 4;   // the path inside an archive and its terminator

// Behind every find handle of the archive-aware table.
struct ArchiveFind {
    int InArchive;
    int CacheIndex;
    FileHandleValue Find;      // the plain find
    uint64_t DirOffset;
    ArchiveDirEntry Dir;
    // Counts through the directory's entries and then on to the pseudo-entries "." and "..", so a
    // search resumes where the last match left it.
    uint64_t Next;
    uint8_t Pattern[InsidePathBytes];
    size_t PatternBytes;
};

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void EnsureArchives() {
    if (!ArchiveState.Initialized) InitializeArchives();
}


// ---- Work buffers --------------------------------------------------------------------------------
// Packed members are decoded into buffers of their own size. Fresh memory costs its first touch on
// every open (under some systems far more than decoding it), so buffers given back are kept, the
// most recent ones up to SpareMaxBytes, and handed out again, smallest fit first.

constexpr size_t SpareMaxBytes = 64u << 20;

// The buffer may be larger than asked for and still hold old data: with spares of 1000 and 4000
// bytes, a request for 900 gets the one of 1000. The caller must keep the capacity returned here
// and hand it to GiveBuffer, since the limit on spare memory is computed from it.
uint8_t *TakeBuffer(size_t size, size_t *capacity) {
    ScopedLock lock(&ArchiveState.Lock);
    SpareBuffer *spares = ArchiveState.Spares;
    int best = -1;
    for (int i = 0; i < ArchiveSpareMax; i++)
        if (spares[i].Data != nullptr && spares[i].Capacity >= size && (best < 0 || spares[i].Capacity < spares[best].Capacity))
            best = i;
    if (best >= 0) {
        uint8_t *data = spares[best].Data;
        *capacity = spares[best].Capacity;
        // The place is emptied before the lock is released, so no second caller can be given the
        // same buffer.
        spares[best] = SpareBuffer{};
        return data;
    }
    *capacity = size;
    return static_cast<uint8_t *>(MV_ALLOC(size != 0 ? size : 1));
}

// Takes over ownership of the buffer: it is either kept as a spare or freed, and the caller must
// not use it again. Null is accepted, so callers can pass buffers they never got.
void GiveBuffer(uint8_t *data, size_t capacity) {
    if (data == nullptr) return;
    if (capacity > SpareMaxBytes) {
        MV_FREE(data);
        return;
    }
    ScopedLock lock(&ArchiveState.Lock);
    SpareBuffer *spares = ArchiveState.Spares;
    // The oldest spares go until this one fits.
    for (;;) {
        // Each round frees one spare and counts again. With spares of 30 (the oldest) and 20 MiB,
        // giving back 25 would make 75, above the limit of 64; the 30 is freed and 45 fits. The
        // loop ends because a buffer within the limit fits once the other places are empty.
        size_t kept = 0;
        int empty = -1, oldest = -1;
        for (int i = 0; i < ArchiveSpareMax; i++) {
            if (spares[i].Data == nullptr) {
                empty = i;
                continue;
            }
            kept += spares[i].Capacity;
            // The signed difference keeps the order right when SpareClock wraps: age 0xFFFFFFFF
            // against age 1 gives -2, so it counts as the older one.
            if (oldest < 0 || static_cast<int32_t>(spares[i].Age - spares[oldest].Age) < 0) oldest = i;
        }
        if (empty >= 0 && kept + capacity <= SpareMaxBytes) {
            spares[empty] = SpareBuffer{data, capacity, ++ArchiveState.SpareClock};
            return;
        }
        MV_FREE(spares[oldest].Data);
        spares[oldest] = SpareBuffer{};
    }
}

// SpareClock keeps running, since only differences between ages matter.
void FreeSpareBuffers() {
    for (SpareBuffer &spare : ArchiveState.Spares) {
        if (spare.Data != nullptr) MV_FREE(spare.Data);
        spare = SpareBuffer{};
    }
}

// ---- Open archives -----------------------------------------------------------------------------

bool ReadArchiveBytes(Archive *a, uint64_t offset, void *dest, size_t size) {
    // The offset is tested first so that the subtraction cannot wrap, and offset plus size is
    // never added up, so it cannot overflow either. With Size 100 and offset 90, a request for 20
    // fails because only 10 bytes remain.
    if (offset > a->Size || a->Size - offset < size) return false;
    if (size == 0) return true;
    if (a->Image != nullptr) {
        memcpy(dest, a->Image + offset, size);
        return true;
    }
    return PlainSeekFile(a->File, static_cast<int64_t>(offset), 0) == 0 && PlainReadFileData(dest, 1, size, a->File) == size;
}

// A null or empty key string means the built-in default key string (as mvarc takes it).
void SetArchiveKey(Archive *a, const char *keyString) {
    const char *key = keyString != nullptr && keyString[0] != 0 ? keyString : ArchiveDefaultKeyString;
    size_t length = 0;
    while (length < static_cast<size_t>(ArchiveKeyStringMax) && key[length] != 0) length++;
    memcpy(a->KeyString, key, length);
    a->KeyString[length] = 0;
    a->KeyStringLength = static_cast<int>(length);
    // Key is for the table block. Members get their own keys, made from KeyString by
    // ArchiveMemberKey, so both forms are kept.
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>(a->KeyString), length, a->Key);
}

// Header and table block; on failure everything allocated here is freed again.
// How an archive is named in messages.
const wchar_t *ArchiveName(const Archive *a) { return a->Path[0] != 0 ? a->Path : LogTranslate(L"(メモリ上のアーカイブ)"); }

enum class TableLoad { Ok, Damaged, NoMemory };

// Damaged data (or a wrong key) is reported; a missing archive or member, or a memory shortage
// (which the memory manager reports), is not.
TableLoad LoadArchiveTable(Archive *a, bool fromMemory) {
    // The order matters: parsing needs the bytes, and the check needs the parsed header. The
    // message uses Path, so callers fill it in before loading.
    if (!ReadArchiveBytes(a, 0, a->HeaderBytes, ArchiveHeaderBytes) || !ParseArchiveHeader(a->HeaderBytes, &a->Header) ||
        !CheckArchiveHeader(a->Header, a->Size)) {
        LogErrorFormat(FileErrorArchive, L"アーカイブ %s のヘッダが正しくありません", ArchiveName(a));
        return TableLoad::Damaged;
    }
    ArchiveHeader &h = a->Header;
    a->NoKey = (h.Flags & ArchiveFlagNoKey) ? 1 : 0;
    if (fromMemory) {
        // Images always name their members in code page 932.
        h.CharCodeFormat = 0;
        memset(a->HeaderBytes + 40, 0, 4);
        a->CharCodeFormat = CharCodeFormat::ShiftJis;
    } else {
        a->CharCodeFormat = ArchiveCharCodeFormatInUse(h.CharCodeFormat);
    }
    const uint64_t storedSize = ArchiveTableStoredSize(h, a->Size);
    // A table this large is treated like a memory shortage, so it is neither logged nor remembered
    // as damage.
    if (storedSize > 0x7FFFFFFFu) return TableLoad::NoMemory;
    uint8_t *stored = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(storedSize) + 1));
    if (stored == nullptr) return TableLoad::NoMemory;
    bool ok = ReadArchiveBytes(a, h.HeadStart, stored, static_cast<size_t>(storedSize));
    // Works on the copy, never on the source, so a memory image is unchanged if the load fails.
    // The table is scrambled from position 0 with the archive's key, while members start at
    // position DataSize with keys of their own.
    if (ok && !a->NoKey) ScrambleBytes(stored, static_cast<size_t>(storedSize), 0, a->Key);
    // A negative size means the stored streams were rejected; zero is a valid size, which is why
    // one byte is added to the allocation below.
    const int64_t scratchSize = ok ? ArchiveTableScratchSize(h, stored, static_cast<size_t>(storedSize)) : -1;
    // The block of HeadSize bytes is made only once the stored streams are seen to announce it.
    uint8_t *scratch = scratchSize >= 0 ? static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(scratchSize) + 1)) : nullptr;
    // Keeps a failed allocation apart from bad data. Only bad data may be logged and reported as
    // Damaged, because a damaged archive is not tried again until its file or the key changes.
    bool memory = scratchSize >= 0 && scratch == nullptr;
    ok = scratch != nullptr &&
         PrepareArchiveTableBlock(h, stored, static_cast<size_t>(storedSize), scratch, static_cast<size_t>(scratchSize));
    if (ok) {
        a->Block = static_cast<uint8_t *>(MV_ALLOC(h.HeadSize));
        memory = a->Block == nullptr;
        ok = !memory && DecodeArchiveTableBlock(h, stored, static_cast<size_t>(storedSize), scratch,
                                                static_cast<size_t>(scratchSize), a->Block);
    }
    MV_FREE(stored);
    if (scratch != nullptr) MV_FREE(scratch);
    if (ok) {
        a->Table = ArchiveTable{a->Block, h.HeadSize, h.FileTableOffset, h.DirTableOffset, a->CharCodeFormat};
        ok = ValidateArchiveTable(a->Table);
    }
    if (!ok && !memory) LogErrorFormat(FileErrorArchive, L"アーカイブ %s のファイル情報を展開できません(鍵が違うか、データが壊れています)", ArchiveName(a));
    // The block can exist although decoding or validation failed. It is freed here because the
    // callers clear the whole record on failure and would lose the pointer.
    if (!ok && a->Block != nullptr) {
        MV_FREE(a->Block);
        a->Block = nullptr;
    }
    return ok ? TableLoad::Ok : memory ? TableLoad::NoMemory : TableLoad::Damaged;
}

// A file archive; *damaged tells a damaged archive (or a wrong key) from a missing one or a
// memory shortage.
int OpenArchiveFile(Archive *a, const wchar_t *path, const char *keyString, bool *damaged) {
    memset(a, 0, sizeof(*a));
    *damaged = false;
    if (path == nullptr || wcslen(path) >= static_cast<size_t>(FilePathChars)) return -1;
    a->File = PlainOpenFile(path, FileNoCache, FileReserved, FileWaitForReads);
    if (a->File == 0) return -1;
    // Set before the table is loaded, so that a message about damage can name the archive. The
    // length test above makes the copy fit.
    wcscpy(a->Path, path);
    a->Size = reinterpret_cast<PlainFile *>(a->File)->Size;
    SetArchiveKey(a, keyString);
    const TableLoad loaded = LoadArchiveTable(a, false);
    if (loaded != TableLoad::Ok) {
        *damaged = loaded == TableLoad::Damaged;
        PlainCloseFile(a->File);
        // Leaves File, Block and Image empty, so a later CloseArchive on this record finds nothing
        // to release.
        memset(a, 0, sizeof(*a));
        return -1;
    }
    return 0;
}

// ---- Archives that failed ------------------------------------------------------------------------
// A damaged archive (or one the key does not open) is remembered with its size, its write time
// and the key string tried, so that later opens under it neither decode its table again nor log
// it again until one of them changes.

} // namespace

// An empty Path marks a record that no longer applies. It stays allocated until the ring comes
// round to it again or ForgetFailures frees it.
struct FailedArchive {
    wchar_t Path[FilePathChars];
    uint64_t Size;
    FileDate WriteTime;
    char KeyString[ArchiveKeyStringMax + 1];
};

namespace {

// The key string an open uses: the configured one, or the default.
const char *KeyStringInUse() {
    const ArchiveStateRecord &state = ArchiveState;
    // Read when an archive enters the cache, which copies it. Archives already cached keep the key
    // they were opened with when the setting changes.
    return state.ArchiveKeyEnabled == 1 && state.ArchiveKeyString[0] != 0 ? state.ArchiveKeyString : ArchiveDefaultKeyString;
}

// Gets size and write time through a plain find, so the file need not be opened. The find is
// closed at once, as one record is enough.
bool FileStamp(const wchar_t *path, uint64_t *size, FileDate *writeTime) {
    FileFindRecord record;
    const FileHandleValue find = PlainFindFirstFile(path, &record);
    if (find == -1) return false;
    PlainFindCloseFile(find);
    *size = record.Size;
    *writeTime = record.LastWriteTime;
    return true;
}

FailedArchive *FindFailed(const wchar_t *path) {
    for (FailedArchive *f : ArchiveState.Failed)
        if (f != nullptr && wcscmp(f->Path, path) == 0) return f;
    return nullptr;
}

// True when the archive failed before with the same file and key (only then is the file looked at).
bool KnownToFail(const wchar_t *path) {
    const FailedArchive *f = FindFailed(path);
    if (f == nullptr) return false;
    uint64_t size;
    FileDate time;
    // FileStamp comes first because size and time are unset until it succeeds. A file that has
    // vanished counts as not known to fail, and the open then finds out for itself.
    return FileStamp(path, &size, &time) && size == f->Size && memcmp(&time, &f->WriteTime, sizeof(time)) == 0 &&
           strcmp(f->KeyString, KeyStringInUse()) == 0;
}

void RememberFailure(const wchar_t *path) {
    FailedArchive *f = FindFailed(path);
    if (f == nullptr) {
        // A reference to the array place, so that a record allocated below lands in the ring. Once
        // all the places are used, the record here is overwritten: after place 63 the ring goes on
        // at 0.
        FailedArchive *&next = ArchiveState.Failed[ArchiveState.FailedNext];
        if (next == nullptr) next = static_cast<FailedArchive *>(MV_ALLOC(sizeof(FailedArchive)));
        f = next;
        if (f == nullptr) return;
        ArchiveState.FailedNext = (ArchiveState.FailedNext + 1) % ArchiveFailedMax;
    }
    // Both ways out of this function write Path, so a newly allocated record is never compared
    // with its name unset. If the file cannot be looked at, the empty name leaves nothing to
    // match.
    if (!FileStamp(path, &f->Size, &f->WriteTime)) {
        f->Path[0] = 0;
        return;
    }
    wcscpy(f->Path, path);
    strcpy(f->KeyString, KeyStringInUse());
}

void ForgetFailures() {
    for (FailedArchive *&f : ArchiveState.Failed) {
        if (f != nullptr) MV_FREE(f);
        f = nullptr;
    }
    ArchiveState.FailedNext = 0;
}

// Scrambles (or unscrambles: the same operation) every member of a memory image in place.
void ScrambleImageMembers(Archive *a) {
    // The callback captures nothing, so the archive reaches it through the context pointer. The
    // table has to be loaded, since it supplies the entries and the key of each member.
    ForEachArchiveFile(
        a->Table,
        [](void *context, uint64_t dirOffset, uint64_t entryOffset, const ArchiveFileEntry &e) {
            Archive *arc = static_cast<Archive *>(context);
            // Members whose ranges fail the check are passed over. The test depends only on the
            // table and header, so open and close pass over the same ones and the image returns to
            // its first state.
            if (e.DataSize == 0 || !CheckArchiveMember(e, arc->Header.HuffmanKB, arc->Header.DataStart, arc->Size)) return;
            uint8_t key[ArchiveKeyBytesCount];
            ArchiveMemberKey(arc->Table, dirOffset, entryOffset, reinterpret_cast<const uint8_t *>(arc->KeyString),
                             static_cast<size_t>(arc->KeyStringLength), key);
            const uint64_t stored = ArchiveMemberStoredSize(e, arc->Header.HuffmanKB);
            ScrambleBytes(arc->Image + arc->Header.DataStart + e.DataOffset, static_cast<size_t>(stored), e.DataSize, key);
        },
        a);
}

// ---- The cache -----------------------------------------------------------------------------------

int OpenCachedArchive(const wchar_t *path, int hint) {
    // Returns a cache index with one reference taken, or -1. Called with the archive lock held.
    // The caller must give the reference back with DropReference.
    ArchiveCacheEntry **cache = ArchiveState.Cache;
    // The hint may be out of date, as the entry can have been closed and its place reused, so the
    // path is compared before it is believed.
    if (hint >= 0 && hint < ArchiveCacheMax && cache[hint] != nullptr && wcscmp(cache[hint]->Arc.Path, path) == 0) {
        cache[hint]->RefCount++;
        return hint;
    }
    for (int i = 0; i < ArchiveCacheMax; i++) {
        if (cache[i] != nullptr && wcscmp(cache[i]->Arc.Path, path) == 0) {
            cache[i]->RefCount++;
            return i;
        }
    }
    // Archives without references are closed only when the cache is full. If all entries are in
    // use, the open fails.
    if (ArchiveState.CacheCount >= ArchiveCacheMax) {
        ReleaseUnusedArchives();
        if (ArchiveState.CacheCount >= ArchiveCacheMax) return -1;
    }
    if (KnownToFail(path)) return -1;
    ArchiveCacheEntry *entry = static_cast<ArchiveCacheEntry *>(MV_CALLOC(sizeof(ArchiveCacheEntry)));
    if (entry == nullptr) return -1;
    bool damaged;
    if (OpenArchiveFile(&entry->Arc, path, KeyStringInUse(), &damaged) < 0) {
        MV_FREE(entry);
        if (damaged) RememberFailure(path);
        return -1;
    }
    if (FailedArchive *failed = FindFailed(path)) failed->Path[0] = 0;   // it opens now
    // Ends within the array because CacheCount is the number of occupied places and was just seen
    // to be below the maximum.
    int index = 0;
    while (cache[index] != nullptr) index++;
    entry->RefCount = 1;
    cache[index] = entry;
    ArchiveState.CacheCount++;
    return index;
}

void DropReference(int index) {
    ArchiveCacheEntry *entry = index >= 0 && index < ArchiveCacheMax ? ArchiveState.Cache[index] : nullptr;
    if (entry != nullptr && entry->RefCount > 0) entry->RefCount--;
}

int CopyWide(wchar_t *dest, size_t at, size_t destChars, const wchar_t *text, size_t count) {
    // Equality is refused too, as the terminator needs a place: with destChars 10, 3 characters at
    // 6 fit and end at 9, while 4 do not.
    if (at + count >= destChars) return -1;
    memcpy(dest + at, text, count * sizeof(wchar_t));
    dest[at + count] = 0;
    return static_cast<int>(at + count);
}

// Finds the archive standing in for one of the path's folders: its cache index (one reference
// taken) and the rest of the path, upper-cased, in the archive's character code.
bool FindArchiveFolder(const wchar_t *path, int *index, uint8_t *inside, size_t *insideBytes) {
    wchar_t full[FilePathChars];
    wchar_t upper[FilePathChars];
    if (ConvertFullPath(path, full, sizeof(full)) < 0) return false;
    size_t length = wcslen(full);
    // Only a to z are folded; the bound includes the terminator, so upper is a complete string of
    // the same length and offsets found in one text hold for the other.
    for (size_t i = 0; i <= length; i++) upper[i] = full[i] >= L'a' && full[i] <= L'z' ? full[i] - L'a' + L'A' : full[i];
    // ArchivePathCaseKept governs only the archive's own path. The part inside the archive is
    // taken from the upper-cased text in either case.
    const wchar_t *names = ArchiveState.ArchivePathCaseKept ? full : upper;
    LastArchiveRecord &last = ArchiveState.LastArchive;
    int found = -1;
    size_t insideStart = 0;
    // The length test keeps the index below in range, and the separator test stops C:\DATA from
    // also matching C:\DATA2\A.PNG. A hit skips the walk over the shallower folders, and if this
    // archive no longer opens, the search ends without that walk.
    if (last.Set && static_cast<size_t>(last.FolderChars) < length &&
        wcsncmp(names, last.Path, static_cast<size_t>(last.FolderChars)) == 0 &&
        IsSeparator(names[last.FolderChars])) {
        found = OpenCachedArchive(last.Path, last.Index);
        if (found < 0) return false;
        insideStart = static_cast<size_t>(last.FolderChars) + 1;
    } else {
        const wchar_t *extension = ArchiveState.UseArchiveExtension ? ArchiveState.ArchiveExtension
                                   : ArchiveState.ArchivePathCaseKept ? L"mva"
                                                                      : L"MVA";
        const size_t extensionLength = wcslen(extension);
        wchar_t candidate[FilePathChars];
        size_t n = 0, i = 0;
        // Keeps the two leading separators of a network path, which would otherwise read as an
        // empty first component and end the search.
        if (names[0] == L'\\' && names[1] == L'\\') {
            candidate[0] = candidate[1] = L'\\';
            n = i = 2;
        }
        // From the shallowest folder to the deepest; the last component names the file.
        for (;;) {
            const size_t start = i;
            while (names[i] != 0 && !IsSeparator(names[i])) i++;
            // An empty component ends the search, and so does reaching the end of the text,
            // because the last component is a file name and must not be tried as an archive. For
            // C:\DATA\IMG\A.PNG the candidates are C:.MVA, C:\DATA.MVA and C:\DATA\IMG.MVA, in
            // that order.
            if (i == start || names[i] == 0) return false;
            int end = CopyWide(candidate, n, FilePathChars, names + start, i - start);
            if (end < 0) return false;
            n = static_cast<size_t>(end);
            // n is not moved past the extension, so it still marks the end of the folder name.
            if (CopyWide(candidate, n, FilePathChars, L".", 1) < 0 ||
                CopyWide(candidate, n + 1, FilePathChars, extension, extensionLength) < 0)
                return false;
            found = OpenCachedArchive(candidate, -1);
            // If C:\DATA.MVA opened for C:\DATA\IMG\A.PNG, FolderChars is 7 and insideStart is 8,
            // which leaves IMG\A.PNG as the path inside.
            if (found >= 0) {
                last.Set = 1;
                wcscpy(last.Path, candidate);
                last.FolderChars = static_cast<int>(n);
                last.Index = found;
                insideStart = i + 1;
                break;
            }
            candidate[n++] = L'\\';
            i++;
        }
    }
    const int bytes = WideToArchiveName(ArchiveState.Cache[found]->Arc.CharCodeFormat, upper + insideStart, inside, InsidePathBytes);
    if (bytes < 0) {
        // The reference came with OpenCachedArchive; without this the archive could never be
        // released.
        DropReference(found);
        return false;
    }
    *index = found;
    *insideBytes = static_cast<size_t>(bytes);
    return true;
}

// ---- Members ---------------------------------------------------------------------------------

void LogDamagedMember(const Archive *a, const wchar_t *path) {
    LogErrorFormat(FileErrorArchive, L"アーカイブ %s の中のファイル %s のデータが正しくありません", ArchiveName(a), path != nullptr ? path : L"");
}

// Decodes unscrambled stored bytes into a new Content buffer, made only once the stored streams are
// seen to announce the member's size. 1 decoded, 0 the stored bytes are damaged, -1 no memory.
int DecodeMember(ArchiveMember *m, const uint8_t *stored) {
    const ArchiveFileEntry &e = m->Entry;
    const int kb = m->Arc->Header.HuffmanKB;
    const uint64_t scratchSize = ArchiveMemberScratchSize(e);
    uint8_t *scratch = nullptr;
    size_t scratchCapacity = 0;
    if (scratchSize > 0) {
        scratch = TakeBuffer(static_cast<size_t>(scratchSize), &scratchCapacity);
        if (scratch == nullptr) return -1;
    }
    int result = 0;
    if (PrepareArchiveMember(stored, m->StoredSize, e, kb, scratch)) {
        m->Content = TakeBuffer(static_cast<size_t>(e.DataSize), &m->ContentCapacity);
        // When decoding fails, Content stays allocated although its data is useless. The caller
        // has to free it with FreeMemberBuffers, either at once or when the member is closed.
        result = m->Content == nullptr ? -1 : DecodeArchiveMember(stored, m->StoredSize, e, kb, m->Content, scratch) ? 1 : 0;
    }
    GiveBuffer(scratch, scratchCapacity);
    return result;
}

// The same for stored bytes read from the archive file, unscrambled first.
int DecodeStored(ArchiveMember *m) {
    // Changes Stored in place, so it must run once per read: a second pass would scramble the
    // bytes again.
    if (!m->NoKey) ScrambleBytes(m->Stored, static_cast<size_t>(m->StoredSize), m->Entry.DataSize, m->Key);
    return DecodeMember(m, m->Stored);
}

void FreeMemberBuffers(ArchiveMember *m) {
    GiveBuffer(m->Content, m->ContentCapacity);
    GiveBuffer(m->Stored, m->StoredCapacity);
    m->Content = nullptr;
    m->Stored = nullptr;
}

// 1 when nothing is pending (doing the deferred work now), 0 while the member's file is busy.
int CompleteArchiveMember(ArchiveMember *m) {
    if (m->Pending == 0) return 1;
    // Until the background read has ended, the buffers below are still being filled and must not
    // be touched.
    if (m->File != 0 && PlainIdleFile(m->File) == 0) return 0;
    if (m->Pending == 1) {
        const int decoded = DecodeStored(m);
        // Covers damage and memory shortage alike. The open has already reported success by then,
        // so the failure shows as reads that deliver nothing.
        if (decoded != 1) m->Broken = 1;
        if (decoded == 0) LogDamagedMember(m->Arc, L"");
        GiveBuffer(m->Stored, m->StoredCapacity);
        m->Stored = nullptr;
    } else if (!m->NoKey) {
        const uint64_t memberStart = m->Arc->Header.DataStart + m->Entry.DataOffset;
        // The key position is DataSize plus the offset in the member, as in a read that is not
        // deferred: for a member of 1000 bytes read at 200 it is 1200.
        ScrambleBytes(m->PendingDest, static_cast<size_t>(m->PendingLength),
                      m->Entry.DataSize + (m->PendingPosition - memberStart), m->Key);
    }
    m->Pending = 0;
    return 1;
}

void FinishArchiveMember(ArchiveMember *m) {
    while (!CompleteArchiveMember(m)) SleepMilliseconds(1);
}

// The caller holds a reference on the cache entry, which keeps the archive pointer stored here
// valid. That reference is not dropped on failure; this remains the caller's task.
bool OpenArchiveMember(ArchiveMember *m, int cacheIndex, const uint8_t *inside, size_t insideBytes, int async,
                       const wchar_t *path) {
    memset(m, 0, sizeof(*m));
    Archive *a = &ArchiveState.Cache[cacheIndex]->Arc;
    m->Arc = a;
    m->Async = async;
    // A position no read can have, so that the first read seeks to the member's start.
    m->FilePosition = ArchiveAllOnes;
    uint64_t dirOffset, entryOffset;
    if (!FindArchiveEntry(a->Table, inside, insideBytes, &dirOffset, &entryOffset) ||
        !GetArchiveFileEntry(a->Table, entryOffset, &m->Entry))
        return false;
    if (!CheckArchiveMember(m->Entry, a->Header.HuffmanKB, a->Header.DataStart, a->Size)) {
        LogDamagedMember(a, path);
        return false;
    }
    // Each member opens the archive file again, so that members have independent file positions
    // and background reads.
    if (a->Image == nullptr) {
        // With Async the member's file works in thread mode, so its reads can run in the background.
        m->File = PlainOpenFile(a->Path, FileNoCache, FileReserved, async);
        if (m->File == 0) return false;
    }
    m->NoKey = a->NoKey;
    if (!m->NoKey)
        ArchiveMemberKey(a->Table, dirOffset, entryOffset, reinterpret_cast<const uint8_t *>(a->KeyString),
                         static_cast<size_t>(a->KeyStringLength), m->Key);
    const ArchiveFileEntry &e = m->Entry;
    // Plain members need no buffer. An empty packed member needs none either, since its first read
    // is already at the end.
    if (!ArchiveMemberIsPacked(e) || e.DataSize == 0) return true;
    bool ok = false;
    bool damaged = false;   // as opposed to short of memory
    const uint64_t start = a->Header.DataStart + e.DataOffset;
    // Set before any decoding, as both the read below and the decoder take the stored length from
    // here.
    m->StoredSize = ArchiveMemberStoredSize(e, a->Header.HuffmanKB);
    if (static_cast<uint64_t>(static_cast<size_t>(e.DataSize)) != e.DataSize ||
        static_cast<uint64_t>(static_cast<size_t>(m->StoredSize)) != m->StoredSize) {
        // Too large for this process's address space.
    } else if (a->Image != nullptr) {
        // Memory images were unscrambled at open; decode straight from the image.
        const int decoded = DecodeMember(m, a->Image + start);
        ok = decoded == 1;
        damaged = decoded == 0;
    } else {
        m->Stored = TakeBuffer(static_cast<size_t>(m->StoredSize), &m->StoredCapacity);
        if (m->Stored != nullptr && PlainSeekFile(m->File, static_cast<int64_t>(start), 0) == 0 &&
            PlainReadFileData(m->Stored, static_cast<size_t>(m->StoredSize), 1, m->File) == 1) {
            if (async) {
                // Damage cannot be seen yet, so the open succeeds and CompleteArchiveMember finds
                // out later. Stored must live until then.
                m->Pending = 1;   // decoded once the read has arrived
                ok = true;
            } else {
                const int decoded = DecodeStored(m);
                ok = decoded == 1;
                damaged = decoded == 0;
                GiveBuffer(m->Stored, m->StoredCapacity);
                m->Stored = nullptr;
            }
        }
    }
    if (damaged) LogDamagedMember(a, path);
    // Everything taken since the file was opened is undone here, as the slot of a failed open is
    // reused for a plain file or freed.
    if (!ok) {
        FreeMemberBuffers(m);
        if (m->File != 0) PlainCloseFile(m->File);
        m->File = 0;
    }
    return ok;
}

void CloseArchiveMember(ArchiveMember *m) {
    // Must come first: a read still running would write into a buffer that had already been given
    // to another member, or into the caller's memory after the close.
    FinishArchiveMember(m);
    FreeMemberBuffers(m);
    if (m->File != 0) PlainCloseFile(m->File);
    m->File = 0;
}

uint64_t ReadArchiveMember(ArchiveMember *m, void *dest, uint64_t bytes) {
    // Only one piece of work can be pending, so the last read is completed before the fields are
    // used again.
    if (m->Async) FinishArchiveMember(m);
    if (m->EofFlag) return 0;
    const ArchiveFileEntry &e = m->Entry;
    // The end is flagged by a read that starts there, not by the one that reaches it. For 10
    // bytes, a read of 10 returns 10 with the flag clear, and the next one returns 0 and sets it.
    // Broken is tested before Content is used, since that buffer may be half decoded.
    if (m->Position >= e.DataSize || m->Broken) {
        m->EofFlag = 1;
        return 0;
    }
    if (bytes > e.DataSize - m->Position) bytes = e.DataSize - m->Position;
    const Archive *a = m->Arc;
    const uint64_t memberStart = a->Header.DataStart + e.DataOffset;
    if (m->Content != nullptr) {
        memcpy(dest, m->Content + m->Position, static_cast<size_t>(bytes));
    } else if (a->Image != nullptr) {
        memcpy(dest, a->Image + memberStart + m->Position, static_cast<size_t>(bytes));
    } else {
        const uint64_t at = memberStart + m->Position;
        // Reads that follow on from the last one need no seek. A failed seek delivers nothing but
        // does not count as the end.
        if (m->FilePosition != at && PlainSeekFile(m->File, static_cast<int64_t>(at), 0) != 0) return 0;
        bytes = PlainReadFileData(dest, 1, static_cast<size_t>(bytes), m->File);
        m->FilePosition = at + bytes;
        if (!m->NoKey) {
            if (m->Async) {
                // The bytes may still be on their way, so unscrambling waits. The caller's buffer
                // holds usable data only after a later call on this handle, such as the idle test,
                // has completed it.
                m->Pending = 2;
                m->PendingDest = static_cast<uint8_t *>(dest);
                m->PendingLength = bytes;
                m->PendingPosition = at;
            } else {
                ScrambleBytes(static_cast<uint8_t *>(dest), static_cast<size_t>(bytes), e.DataSize + m->Position, m->Key);
            }
        }
    }
    m->Position += bytes;
    m->EofFlag = 0;
    return bytes;
}

// ---- Slots ---------------------------------------------------------------------------------------

// Handles are 32-bit values: the slot index with the top four bits set.
ArchiveFileSlot *SlotOf(FileHandleValue handle) {
    const uint64_t raw = static_cast<uint64_t>(static_cast<uintptr_t>(handle));
    const uint32_t value = static_cast<uint32_t>(raw);
    // Rejects 0 and plain pointers above 32 bits. A handle of -1 fails as well: even as a 32-bit
    // value its index part, 0x0FFFFFFF, is far beyond the slot array.
    if ((raw >> 31 >> 1) != 0 || (value & 0xF0000000u) != SlotTag) return nullptr;
    const uint32_t index = value & 0x0FFFFFFFu;
    return index < static_cast<uint32_t>(ArchiveSlotMax) ? ArchiveState.Slots[index] : nullptr;
}

bool TryArchiveOpen(ArchiveFileSlot *slot, const wchar_t *path, int async) {
    int index;
    uint8_t inside[InsidePathBytes];
    size_t insideBytes;
    if (!FindArchiveFolder(path, &index, inside, &insideBytes)) return false;
    // On success the reference passes to the slot and is dropped in ArchiveCloseFile.
    if (!OpenArchiveMember(&slot->Member, index, inside, insideBytes, async, path)) {
        DropReference(index);
        return false;
    }
    slot->Kind = 1;
    slot->CacheIndex = index;
    return true;
}

bool TryPlainOpen(ArchiveFileSlot *slot, const wchar_t *path, int useCache, int reserved, int async) {
    slot->Plain = PlainOpenFile(path, useCache, reserved, async);
    slot->Kind = 0;
    return slot->Plain != 0;
}

// ---- Finds inside archives ------------------------------------------------------------------

void FillArchiveFindRecord(const Archive *a, const ArchiveFileEntry &e, const ArchiveNameView &name, FileFindRecord *r) {
    memset(r, 0, sizeof(*r));
    const size_t bytes = ArchiveStringBytes(a->CharCodeFormat, name.Name, name.UnitCount * 4);
    // A name that cannot be converted leaves an empty name, but the entry is still reported with
    // its size and dates.
    if (ArchiveNameToWide(a->CharCodeFormat, name.Name, bytes, r->Name, 260) < 0) r->Name[0] = 0;
    r->IsDirectory = (e.Attributes & ArchiveAttributeDirectory) ? 1 : 0;
    r->Size = r->IsDirectory ? 0 : e.DataSize;
    FileTimeToFileDate(e.CreationTime, &r->CreationTime);
    FileTimeToFileDate(e.LastWriteTime, &r->LastWriteTime);
}

int NextArchiveMatch(ArchiveFind *find, FileFindRecord *record) {
    const Archive *a = &ArchiveState.Cache[find->CacheIndex]->Arc;
    const int f = a->CharCodeFormat;
    for (;;) {
        // Advanced before the entry is examined, so both a match and a mismatch move on. With 3
        // entries, 0 to 2 are files and folders, 3 is "." and 4 is ".." unless this is the root;
        // beyond that the search ends.
        const uint64_t i = find->Next++;
        if (i < find->Dir.EntryCount) {
            ArchiveFileEntry e;
            ArchiveNameView name;
            if (!GetArchiveFileEntry(a->Table, find->Dir.FirstEntryOffset + i * ArchiveFileEntryBytes, &e) ||
                !GetArchiveName(a->Table, e.NameOffset, &name))
                return -1;
            const size_t upperBytes = ArchiveStringBytes(f, name.Upper, name.UnitCount * 4);
            // Compares the upper-case form of the name, since the pattern was upper-cased by
            // FindArchiveFolder. The record gets the name in its stored case.
            if (!MatchWildcard(f, find->Pattern, find->PatternBytes, name.Upper, upperBytes)) continue;
            if (record != nullptr) FillArchiveFindRecord(a, e, name, record);
            return 0;
        }
        // The pseudo-entries "." and, below the root, "..".
        const int dots = i == find->Dir.EntryCount ? 1 : (i == find->Dir.EntryCount + 1 && find->DirOffset != 0) ? 2 : 0;
        if (dots == 0) return -1;
        uint8_t name[8];
        size_t n = 0;
        for (int k = 0; k < dots; k++) n += static_cast<size_t>(ArchiveWriteAscii(f, '.', name + n));
        if (!MatchWildcard(f, find->Pattern, find->PatternBytes, name, n)) continue;
        if (record != nullptr) {
            memset(record, 0, sizeof(*record));
            record->Name[0] = L'.';
            record->Name[1] = dots == 2 ? L'.' : 0;
            record->IsDirectory = 1;
        }
        return 0;
    }
}

bool StartArchiveFind(ArchiveFind *find, const uint8_t *inside, size_t insideBytes) {
    const Archive *a = &ArchiveState.Cache[find->CacheIndex]->Arc;
    const int f = a->CharCodeFormat;
    // Splits the path at its last separator: IMG\*.PNG gives the folder IMG and the pattern *.PNG.
    // Without a separator the whole text is the pattern and the folder is the root.
    const int64_t separator = ArchiveLastSeparator(f, inside, insideBytes, true);
    uint64_t dir = 0;
    size_t patternStart = 0;
    if (separator >= 0) {
        // The separator's own width is measured, as it takes more than one byte in some character
        // codes.
        patternStart = static_cast<size_t>(separator) +
                       static_cast<size_t>(ArchiveCharBytes(f, inside + separator, insideBytes - static_cast<size_t>(separator)));
        if (separator > 0 && !ChangeArchiveDir(a->Table, 0, inside, static_cast<size_t>(separator), &dir)) return false;
    }
    find->DirOffset = dir;
    if (!GetArchiveDirEntry(a->Table, dir, &find->Dir)) return false;
    find->PatternBytes = insideBytes - patternStart;
    // Fits because the pattern is part of a path that came from a buffer of the same size. It is
    // stored without a terminator, so PatternBytes must go with it.
    memcpy(find->Pattern, inside + patternStart, find->PatternBytes);
    find->Next = 0;
    return true;
}

} // namespace

// ---- Names ---------------------------------------------------------------------------------------

// Through the character code tables; a character the set cannot hold would be cut or changed, so
// the result must convert back to the same text.
int WideToArchiveName(int f, const wchar_t *text, uint8_t *dest, size_t destBytes) {
    const int unit = ArchiveCharUnitSize(f);
    if (destBytes < static_cast<size_t>(unit) || destBytes > 0x7FFFFFFF) return -1;
    // ConvertString takes the source's character code first and the target's after the buffer
    // size. The length -1 stands for zero-terminated text, and the result counts the terminator.
    const int written = ConvertString(CharCodeFormat::Utf16Le, dest, static_cast<int>(destBytes), f, text, -1);
    if (written < unit) return -1;
    wchar_t back[FilePathChars];
    // Catches both a replaced character and a name cut short; either could otherwise match the
    // wrong member.
    if (ConvertString(f, back, sizeof(back), CharCodeFormat::Utf16Le, dest, -1) <= 0 || wcscmp(back, text) != 0) return -1;
    return written - unit;
}

int ArchiveNameToWide(int f, const uint8_t *name, size_t bytes, wchar_t *dest, size_t destChars) {
    if (destChars == 0) return -1;
    dest[0] = 0;
    const int unit = ArchiveCharUnitSize(f);
    const size_t maxBytes = destChars * sizeof(wchar_t);
    // The length is passed in units, not bytes: a name of 12 bytes in a code with 2-byte units is
    // 6.
    const int written = ConvertString(f, dest, static_cast<int>(maxBytes > 0x7FFFFFFF ? 0x7FFFFFFF : maxBytes),
                                      CharCodeFormat::Utf16Le, name, static_cast<int>(bytes / static_cast<size_t>(unit)));
    // Turns bytes into characters without the terminator: with a 2-byte wchar_t, 14 bytes written
    // are 6 characters.
    return written > 0 ? written / static_cast<int>(sizeof(wchar_t)) - 1 : -1;
}

// ---- Start-up, end, settings ---------------------------------------------------------------------

int InitializeArchives() {
    if (ArchiveState.Initialized) return 0;
    InitializeDebugCriticalSection(&ArchiveState.Lock);
    // Has to be set before the next call, which comes back here through EnsureArchives and would
    // otherwise recurse without end.
    ArchiveState.Initialized = 1;
    ReleaseUnusedArchives();
    return 0;
}

int EndArchives() {
    if (!ArchiveState.Initialized) return 0;
    // Runs while Initialized is still set and the lock exists, as it needs both. Archives still in
    // use are not closed, so files and searches should be closed before this.
    ReleaseUnusedArchives();
    ForgetFailures();
    FreeSpareBuffers();
    DeleteDebugCriticalSection(&ArchiveState.Lock);
    ArchiveState.Initialized = 0;
    return 0;
}

int ReleaseUnusedArchives() {
    EnsureArchives();
    ScopedLock lock(&ArchiveState.Lock);
    int looked = 0;
    for (int i = 0; i < ArchiveCacheMax; i++) {
        ArchiveCacheEntry *&entry = ArchiveState.Cache[i];
        if (entry == nullptr) continue;
        looked++;
        // Closed entries leave holes; the others are not moved up, because open slots and searches
        // refer to them by index.
        if (entry->RefCount > 0) continue;
        CloseArchive(&entry->Arc);
        MV_FREE(entry);
        entry = nullptr;
        ArchiveState.CacheCount--;
    }
    FreeSpareBuffers();
    return looked;
}

// A key of 64 or more bytes is cut to its first 63 bytes. A null or empty key restores the default
// key string: member keys derived from an empty string would leave every member scrambled.
int SetArchiveKeyString(const char *key) {
    memset(ArchiveState.ArchiveKeyString, 0, sizeof(ArchiveState.ArchiveKeyString));
    const bool given = key != nullptr && key[0] != 0;
    ArchiveState.ArchiveKeyEnabled = given ? 1 : 0;
    // Copies at most 63 bytes, so the last of the zeros written above remains as the terminator.
    if (given) strncpy(ArchiveState.ArchiveKeyString, key, sizeof(ArchiveState.ArchiveKeyString) - 1);
    return 0;
}

int SetArchiveDisabled(int flag) {
    // Lives in FileAccessState, not in ArchiveState; the open and find functions here do not test
    // it.
    FileAccessState.ArchiveDisabled = flag;
    return 0;
}

int SetPlainFileFirst(int flag) {
    // Only the value 1 puts plain files first; any other value tries archives first.
    ArchiveState.PlainFileFirst = flag;
    return 0;
}

int SetArchiveExtension(const wchar_t *extension) {
    const bool given = extension != nullptr && extension[0] != 0;
    ArchiveState.UseArchiveExtension = given ? 1 : 0;
    ArchiveState.ArchiveExtension[0] = 0;
    if (given) {
        // Given without its dot, which FindArchiveFolder adds. The case is kept as given, even
        // when the rest of the path is folded to upper case.
        wcsncpy(ArchiveState.ArchiveExtension, extension, 63);
        ArchiveState.ArchiveExtension[63] = 0;
    }
    return 0;
}

int SetArchivePathCaseKept(int flag) {
    ArchiveState.ArchivePathCaseKept = flag;
    return 0;
}

// ---- Archive records --------------------------------------------------------------------------------

int OpenArchive(Archive *a, const wchar_t *path, const char *keyString) {
    bool damaged;
    // Bypasses the cache and the record of failures: every call loads the table anew, and the
    // caller owns the archive until CloseArchive.
    return OpenArchiveFile(a, path, keyString, &damaged);
}

int OpenArchiveFromMemory(Archive *a, void *image, size_t imageSize, const char *keyString, const wchar_t *name) {
    memset(a, 0, sizeof(*a));
    if (image == nullptr) return -1;
    // The image is borrowed, not copied. It must be writable, because its members are unscrambled
    // in place, and it must outlive the archive.
    a->Image = static_cast<uint8_t *>(image);
    a->Size = imageSize;
    if (name != nullptr) {
        wcsncpy(a->Path, name, FilePathChars - 1);
        a->Path[FilePathChars - 1] = 0;
    }
    SetArchiveKey(a, keyString);
    if (LoadArchiveTable(a, true) != TableLoad::Ok) {
        memset(a, 0, sizeof(*a));
        return -1;
    }
    if (!a->NoKey) ScrambleImageMembers(a);
    return 0;
}

int CloseArchive(Archive *a) {
    if (a == nullptr) return -1;
    // Must precede freeing Block, since the table that lists the members lies in it.
    if (a->Image != nullptr && a->Block != nullptr && !a->NoKey) ScrambleImageMembers(a);   // the image as it came
    if (a->Block != nullptr) MV_FREE(a->Block);
    if (a->File != 0) PlainCloseFile(a->File);
    memset(a, 0, sizeof(*a));
    return 0;
}

int LocateMemoryArchiveMember(Archive *a, const char *name, uint64_t *offset, uint64_t *size) {
    if (a == nullptr || a->Block == nullptr || name == nullptr) return -1;
    uint64_t dirOffset, entryOffset;
    ArchiveFileEntry e;
    // Packed members are refused because their bytes in the image are not the content. For the
    // others the image already holds the unscrambled data, so the caller can use it in place until
    // CloseArchive.
    if (!FindArchiveEntry(a->Table, reinterpret_cast<const uint8_t *>(name), strlen(name), &dirOffset, &entryOffset) ||
        !GetArchiveFileEntry(a->Table, entryOffset, &e) || ArchiveMemberIsPacked(e) ||
        !CheckArchiveMember(e, a->Header.HuffmanKB, a->Header.DataStart, a->Size))
        return -1;
    *offset = a->Header.DataStart + e.DataOffset;
    *size = e.DataSize;
    return 0;
}

void *GetArchiveImage(Archive *a) { return a != nullptr ? a->Image : nullptr; }

// ---- ArchiveFileSystemOps ----------------------------------------------------------------------

FileHandleValue ArchiveOpenFile(const wchar_t *path, int useCache, int reserved, int async) {
    if (path == nullptr) return 0;
    EnsureArchives();
    ScopedLock lock(&ArchiveState.Lock);
    if (ArchiveState.OpenCount >= ArchiveSlotMax) {
        LogErrorFormat(FileErrorTooMany, L"同時に開けるファイルの数が限界を超えました");
        return 0;
    }
    // The count tested above guarantees a free place, so the search ends. The hint points behind
    // the slot last handed out and wraps from 32767 to 0.
    int index = ArchiveState.FreeSlotHint;
    while (ArchiveState.Slots[index] != nullptr) index = (index + 1) % ArchiveSlotMax;
    ArchiveFileSlot *slot = static_cast<ArchiveFileSlot *>(MV_CALLOC(sizeof(ArchiveFileSlot)));
    if (slot == nullptr) {
        LogErrorFormat(FileErrorMemory, L"ファイルの情報を格納するメモリの確保に失敗しました");
        return 0;
    }
    // The second attempt runs only when the first fails. A member that is missing or damaged
    // therefore falls back to a plain file of the same path.
    const bool ok = ArchiveState.PlainFileFirst == 1
                        ? TryPlainOpen(slot, path, useCache, reserved, async) || TryArchiveOpen(slot, path, async)
                        : TryArchiveOpen(slot, path, async) || TryPlainOpen(slot, path, useCache, reserved, async);
    if (!ok) {
        MV_FREE(slot);
        return 0;
    }
    // The slot becomes reachable only when it is complete, so a failed open leaves no trace in the
    // array or the count.
    ArchiveState.Slots[index] = slot;
    ArchiveState.OpenCount++;
    ArchiveState.FreeSlotHint = (index + 1) % ArchiveSlotMax;
    return static_cast<FileHandleValue>(static_cast<uint32_t>(index) | SlotTag);
}

int ArchiveCloseFile(FileHandleValue file) {
    EnsureArchives();
    ScopedLock lock(&ArchiveState.Lock);
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return -1;
    if (slot->Kind == 1) {
        // Dropped while the member still uses the archive. The lock held here stops another
        // thread's ReleaseUnusedArchives from closing it before the member is closed.
        DropReference(slot->CacheIndex);
        CloseArchiveMember(&slot->Member);
    } else {
        PlainCloseFile(slot->Plain);
    }
    ArchiveState.Slots[static_cast<uint32_t>(file) & 0x0FFFFFFFu] = nullptr;
    MV_FREE(slot);
    ArchiveState.OpenCount--;
    return 0;
}

int64_t ArchiveTellFile(FileHandleValue file) {
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return -1;
    if (slot->Kind == 0) return PlainTellFile(slot->Plain);
    // Waits for a running read, so this can block on an asynchronous member. The calls on an open
    // handle do not take the archive lock: the caller must not use a handle while another thread
    // closes it.
    FinishArchiveMember(&slot->Member);
    return static_cast<int64_t>(slot->Member.Position);
}

int ArchiveSeekFile(FileHandleValue file, int64_t offset, int origin) {
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return -1;
    if (slot->Kind == 0) return PlainSeekFile(slot->Plain, offset, origin);
    ArchiveMember *m = &slot->Member;
    FinishArchiveMember(m);
    const int64_t size = static_cast<int64_t>(m->Entry.DataSize);
    // Origin 1 counts from the current position, 2 from the end, and any other value from the
    // start. The result is clamped without an error: in a member of 100 bytes, 30 past the end
    // becomes 100.
    int64_t target = origin == 1 ? static_cast<int64_t>(m->Position) + offset : origin == 2 ? size + offset : offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    m->Position = static_cast<uint64_t>(target);
    // Cleared even when the target is the end; the next read there sets it again.
    m->EofFlag = 0;
    return 0;
}

size_t ArchiveReadFileData(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue file) {
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return 0;
    if (slot->Kind == 0) return PlainReadFileData(buffer, elementSize, elementCount, slot->Plain);
    // Avoids the division by zero below.
    if (elementSize == 0) return 0;
    ArchiveMember *m = &slot->Member;
    FinishArchiveMember(m);
    // A product too large for 64 bits becomes the largest value, which ReadArchiveMember cuts to
    // what is left. For 5 elements of 4 bytes with 10 bytes left, 10 are delivered and 2 elements
    // reported.
    uint64_t want = elementCount > UINT64_MAX / elementSize ? UINT64_MAX : static_cast<uint64_t>(elementSize) * elementCount;
    if (want > SIZE_MAX) want = SIZE_MAX;   // no buffer is larger
    // Bytes of a trailing partial element are delivered and passed over, but not counted.
    return static_cast<size_t>(ReadArchiveMember(m, buffer, want) / elementSize);
}

int ArchiveEofFile(FileHandleValue file) {
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return -1;
    if (slot->Kind == 0) return PlainEofFile(slot->Plain);
    FinishArchiveMember(&slot->Member);
    // The value -1 stands for the end as well as for an unknown handle.
    return slot->Member.EofFlag ? -1 : 0;
}

int ArchiveIdleFile(FileHandleValue file) {
    ArchiveFileSlot *slot = SlotOf(file);
    if (slot == nullptr) return -1;
    if (slot->Kind == 0) return PlainIdleFile(slot->Plain);
    // Returns 0 while the read is running and 1 when the data is ready. The deferred decoding or
    // unscrambling happens inside this call, so the one that returns 1 can take noticeable time.
    return CompleteArchiveMember(&slot->Member);
}

int ArchiveIsArchiveFile(FileHandleValue file) {
    ArchiveFileSlot *slot = SlotOf(file);
    return slot == nullptr ? -1 : slot->Kind;
}

int ArchiveSetCurrentDir(const wchar_t *path) { return PlainSetCurrentDir(path); }

// The process's current directory, at most 1024 UTF-16 units.
int ArchiveGetCurrentDir(wchar_t *buffer) { return PlainGetCurrentDirBounded(buffer, 1024 * sizeof(wchar_t)); }

int ArchiveGetCurrentDirBounded(wchar_t *buffer, size_t bufferBytes) {
    return PlainGetCurrentDirBounded(buffer, bufferBytes < 1024 * sizeof(wchar_t) ? bufferBytes : 1024 * sizeof(wchar_t));
}

// Searches run under the archive lock too: they take and drop references in the shared cache.
FileHandleValue ArchiveFindFirstFile(const wchar_t *path, FileFindRecord *record) {
    if (path == nullptr) return -1;
    EnsureArchives();
    ArchiveFind *find = static_cast<ArchiveFind *>(MV_CALLOC(sizeof(ArchiveFind)));
    if (find == nullptr) return -1;
    {
        ScopedLock lock(&ArchiveState.Lock);
        int index;
        uint8_t inside[InsidePathBytes];
        size_t insideBytes;
        // On success the search owns the reference, which keeps the entry in place for later calls
        // and is dropped by ArchiveFindCloseFile.
        if (FindArchiveFolder(path, &index, inside, &insideBytes)) {
            // A failure inside a found archive is final.
            find->InArchive = 1;
            find->CacheIndex = index;
            if (!StartArchiveFind(find, inside, insideBytes) || NextArchiveMatch(find, record) != 0) {
                DropReference(index);
                MV_FREE(find);
                return -1;
            }
            return reinterpret_cast<FileHandleValue>(find);
        }
    }
    // Reached with the lock released and InArchive still zero from the allocation, which marks the
    // search as a plain one.
    find->Find = PlainFindFirstFile(path, record);
    if (find->Find == -1) {
        MV_FREE(find);
        return -1;
    }
    return reinterpret_cast<FileHandleValue>(find);
}

int ArchiveFindNextFile(FileHandleValue handle, FileFindRecord *record) {
    ArchiveFind *find = reinterpret_cast<ArchiveFind *>(handle);
    // Both values must be refused before the handle is used as a pointer: unlike file handles, a
    // find handle is the address of its record.
    if (find == nullptr || handle == -1) return -1;
    if (!find->InArchive) return PlainFindNextFile(find->Find, record);
    return NextArchiveMatch(find, record);
}

int ArchiveFindCloseFile(FileHandleValue handle) {
    ArchiveFind *find = reinterpret_cast<ArchiveFind *>(handle);
    if (find == nullptr || handle == -1) return -1;
    int result = 0;
    if (find->InArchive) {
        // The reference count is shared with opens on other threads, so the lock is needed for
        // this step; freeing the search's own record is not covered by it.
        ScopedLock lock(&ArchiveState.Lock);
        DropReference(find->CacheIndex);
    } else if (PlainFindCloseFile(find->Find) != 0) {
        result = -1;
    }
    MV_FREE(find);
    return result;
}

} // namespace Morva
