// The two stream tables: file streams forward to the installed file-system table, memory streams
// read a block the caller owns.
#include "mvfile.h"

namespace Morva {

namespace {

// ---- File streams: each call goes to the table installed at that moment -----------------------
int64_t FileStreamTell(FileHandleValue h) { return FileOps.TellFile(h); }
int FileStreamSeek(FileHandleValue h, int64_t offset, int origin) { return FileOps.SeekFile(h, offset, origin); }
size_t FileStreamRead(void *buffer, size_t size, size_t count, FileHandleValue h) {
    return FileOps.ReadFileData(buffer, size, count, h);
}
int FileStreamEof(FileHandleValue h) { return FileOps.EofFile(h); }
int FileStreamIdle(FileHandleValue h) { return FileOps.IdleFile(h); }
int FileStreamClose(FileHandleValue h) { return FileOps.CloseFile(h); }

// ---- Memory streams ---------------------------------------------------------------------------
inline MemoryStream *AsMemory(FileHandleValue h) { return reinterpret_cast<MemoryStream *>(h); }

int64_t MemoryStreamTell(FileHandleValue h) { return AsMemory(h)->Position; }

int MemoryStreamSeek(FileHandleValue h, int64_t offset, int origin) {
    MemoryStream *m = AsMemory(h);
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(m->Position) + offset; break;
    case 2: target = static_cast<int64_t>(m->Size) + offset; break;
    default: target = 0; break;
    }
    if (target < 0) target = 0;
    if (target > static_cast<int64_t>(m->Size)) target = m->Size;
    m->Position = static_cast<uint32_t>(target);
    m->EofFlag = 0;
    return 0;
}

// Whole elements are counted. Bytes of a trailing partial element are delivered and passed over
// without being counted, and the read reports the end (as archive members do), so a short read is
// never taken for a complete one.
size_t MemoryStreamRead(void *buffer, size_t size, size_t count, FileHandleValue h) {
    MemoryStream *m = AsMemory(h);
    if (size == 0) return 0;
    const uint32_t left = m->Size - m->Position;
    if (left == 0) {
        m->EofFlag = 1;
        return 0;
    }
    const uint8_t *from = static_cast<const uint8_t *>(m->Data) + m->Position;
    if (count > left / size) {
        count = left / size;
        if (count == 0) {
            memcpy(buffer, from, left);
            m->Position = m->Size;
            m->EofFlag = 1;
            return 0;
        }
    }
    const size_t bytes = size * count;
    memcpy(buffer, from, bytes);
    m->Position += static_cast<uint32_t>(bytes);
    m->EofFlag = 0;
    return count;
}

int MemoryStreamEof(FileHandleValue h) { return AsMemory(h)->EofFlag; }
int MemoryStreamIdle(FileHandleValue) { return 1; }
int MemoryStreamClose(FileHandleValue h) { return MV_FREE(AsMemory(h)); }

} // namespace

// Both tables are filled by position and must keep the field order of StreamOps.
StreamOps FileStreamOps = {FileStreamTell, FileStreamSeek, FileStreamRead, FileStreamEof, FileStreamIdle, FileStreamClose};
StreamOps MemoryStreamOps = {MemoryStreamTell, MemoryStreamSeek, MemoryStreamRead, MemoryStreamEof, MemoryStreamIdle,
                             MemoryStreamClose};

MemoryStream *CreateMemoryStream(const void *data, size_t size) {
    if ((static_cast<uint64_t>(size) >> 31 >> 1) != 0) return nullptr;   // 4 GiB or more
    MemoryStream *m = static_cast<MemoryStream *>(MV_ALLOC(sizeof(MemoryStream)));
    if (m == nullptr) return nullptr;
    m->Data = data;
    m->Size = static_cast<uint32_t>(size);
    m->Position = 0;
    m->EofFlag = 0;
    return m;
}

void FillStreamOps() {
    FileStreamOps = StreamOps{FileStreamTell, FileStreamSeek, FileStreamRead, FileStreamEof, FileStreamIdle, FileStreamClose};
    MemoryStreamOps = StreamOps{MemoryStreamTell, MemoryStreamSeek, MemoryStreamRead, MemoryStreamEof,
                                MemoryStreamIdle, MemoryStreamClose};
}

} // namespace Morva
