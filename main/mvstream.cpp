// File and memory streams.
#include "mvstream.h"

namespace Morva {

namespace {

// The file operations look up FileOps on each call, so a table installed later also serves streams
// that were set up earlier.
int64_t FileStreamTell(FileHandleValue handle) { return FileOps.TellFile(handle); }
int FileStreamSeek(FileHandleValue handle, int64_t offset, int origin) { return FileOps.SeekFile(handle, offset, origin); }
size_t FileStreamRead(void *buffer, size_t size, size_t count, FileHandleValue handle) {
    return FileOps.ReadFileData(buffer, size, count, handle);
}
int FileStreamEof(FileHandleValue handle) { return FileOps.EofFile(handle); }
int FileStreamIdle(FileHandleValue handle) { return FileOps.IdleFile(handle); }
int FileStreamClose(FileHandleValue handle) { return FileOps.CloseFile(handle); }

// A memory stream's handle is its record's address in disguise, so it may be used only with
// MemoryStreamOps.
MemoryStream *AsMemory(FileHandleValue handle) { return reinterpret_cast<MemoryStream *>(handle); }

int64_t MemoryStreamTell(FileHandleValue handle) { return AsMemory(handle)->Position; }

// Offsets count from the start (0), the position (1) or the end (2); another origin leaves the
// target at 0. The result is clamped: with Size 100, origin 2 and offset -20 give 80, offset 5
// gives 100.
int MemoryStreamSeek(FileHandleValue handle, int64_t offset, int origin) {
    MemoryStream *stream = AsMemory(handle);
    int64_t target = 0;
    if (origin == 0) target = offset;
    else if (origin == 1) target = static_cast<int64_t>(stream->Position) + offset;
    else if (origin == 2) target = static_cast<int64_t>(stream->Size) + offset;
    if (target < 0) target = 0;
    if (target > stream->Size) target = stream->Size;
    stream->Position = static_cast<uint32_t>(target);
    stream->EofFlag = 0;
    return 0;
}

size_t MemoryStreamRead(void *buffer, size_t size, size_t count, FileHandleValue handle) {
    MemoryStream *stream = AsMemory(handle);
    if (size == 0) return 0;
    // The end flag rises on a read that starts at the end, not on one that just reaches it.
    if (stream->Position >= stream->Size) {
        stream->EofFlag = 1;
        return 0;
    }
    const size_t left = stream->Size - stream->Position;
    // Dividing avoids the overflow that size * count could give. With 20 bytes left and 8-byte
    // elements, a request for 4 becomes 2.
    if (count > left / size) count = left / size;
    size_t bytes = size * count;
    size_t result = count;
    if (count == 0) {
        // Less than one element left: hand over what remains as one element.
        bytes = left;
        result = 1;
    }
    memcpy(buffer, static_cast<const unsigned char *>(stream->Data) + stream->Position, bytes);
    stream->Position += static_cast<uint32_t>(bytes);
    stream->EofFlag = 0;
    return result;
}

int MemoryStreamEof(FileHandleValue handle) { return AsMemory(handle)->EofFlag; }
// Reads finish within the call, so the answer is constant and the handle is not looked at.
int MemoryStreamIdle(FileHandleValue) { return 1; }
int MemoryStreamClose(FileHandleValue handle) {
    MV_FREE(AsMemory(handle));
    return 0;
}

} // namespace

// Both tables are filled by position and must keep the field order of StreamOps.
StreamOps FileStreamOps = {FileStreamTell, FileStreamSeek, FileStreamRead, FileStreamEof, FileStreamIdle, FileStreamClose};
StreamOps MemoryStreamOps = {MemoryStreamTell, MemoryStreamSeek, MemoryStreamRead, MemoryStreamEof, MemoryStreamIdle,
                             MemoryStreamClose};

MemoryStream *CreateMemoryStream(const void *data, size_t size) {
    // Size and Position are 32-bit, so a block of 4 GiB or more is refused.
    if (size > 0xFFFFFFFFu) return nullptr;
    MemoryStream *stream = static_cast<MemoryStream *>(MV_ALLOC(sizeof(MemoryStream)));
    if (stream == nullptr) return nullptr;
    stream->Data = data;
    stream->Size = static_cast<uint32_t>(size);
    stream->Position = 0;
    stream->EofFlag = 0;
    return stream;
}

} // namespace Morva
