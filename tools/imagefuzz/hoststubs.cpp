// Stand-ins for the library services the pure image code uses, so that it builds natively on
// Linux for fuzzing with sanitizers: memory straight from the C runtime, the log to stderr when
// MORVA_FUZZ_LOG is set, no file system and no operating-system drawing.
#include "mvbaseimage.h"

#include <stdio.h>
#include <stdlib.h>

namespace Morva {

// Backs the image code with the C runtime and with streams over memory that the caller owns.
// Allocations of zero bytes ask for one, so a null result means failure. CreateMemoryStream makes
// a small header whose address serves as the stream handle, and the functions in MemoryStreamOps
// cast the handle back to reach the shared position and end flag. Opening a file gives handle 0.
void *AllocMemoryAligned(size_t size, size_t, const char *, int) { return malloc(size ? size : 1); }
void *AllocMemory(size_t size, const char *file, int line) { return AllocMemoryAligned(size, 0, file, line); }
void *CallocMemory(size_t size, const char *, int) { return calloc(size ? size : 1, 1); }
void *ReallocMemory(void *pointer, size_t size, const char *, int) { return realloc(pointer, size); }
int FreeMemory(void *pointer) {
    free(pointer);
    return 0;
}

int LogText(const wchar_t *text) {
    if (getenv("MORVA_FUZZ_LOG") != nullptr) fprintf(stderr, "%ls", text);
    return 0;
}

int LogErrorText(int, const wchar_t *text) {
    LogText(text);
    return -1;
}

int LogErrorFormat(int, const wchar_t *format, ...) {
    // Logs the format string as it stands, without filling in the arguments.
    LogText(format);
    return -1;
}

int LogPlaceholder(const wchar_t *name) { return LogText(name); }

// No files; memory streams as the file layer makes them.
namespace {
FileHandleValue NoOpen(const wchar_t *, int, int, int) { return 0; }
MemoryStream *AsMemory(FileHandleValue h) { return reinterpret_cast<MemoryStream *>(h); }
int64_t MemoryTell(FileHandleValue h) { return AsMemory(h)->Position; }
int MemorySeek(FileHandleValue h, int64_t offset, int origin) {
    MemoryStream *m = AsMemory(h);
    // Origins 0, 1 and 2 count from the start, the position and the end. The result is clamped to
    // the data: in a stream of 100 bytes, origin 2 with -10 gives 90, and with 10 gives 100.
    int64_t target = origin == 0 ? offset : origin == 1 ? m->Position + offset : origin == 2 ? m->Size + offset : 0;
    if (target < 0) target = 0;
    if (target > m->Size) target = m->Size;
    m->Position = uint32_t(target);
    m->EofFlag = 0;
    return 0;
}
size_t MemoryRead(void *buffer, size_t size, size_t count, FileHandleValue h) {
    MemoryStream *m = AsMemory(h);
    if (size == 0) return 0;
    if (m->Position >= m->Size) {
        // The flag is set only by a read that starts at the end; one that just reaches the end
        // leaves it clear.
        m->EofFlag = 1;
        return 0;
    }
    const size_t left = m->Size - m->Position;
    // Dividing avoids an overflow in size * count. With 10 bytes left, 5 elements of 4 bytes
    // become 2.
    if (count > left / size) count = left / size;
    size_t bytes = size * count, result = count;
    if (count == 0) bytes = left, result = 1;
    memcpy(buffer, static_cast<const uint8_t *>(m->Data) + m->Position, bytes);
    m->Position += uint32_t(bytes);
    m->EofFlag = 0;
    return result;
}
int MemoryEof(FileHandleValue h) { return AsMemory(h)->EofFlag; }
int MemoryIdle(FileHandleValue) { return 1; }
// Frees the header only; the data stays with the caller.
int MemoryClose(FileHandleValue h) { return FreeMemory(AsMemory(h)); }
} // namespace
FileSystemOps FileOps = {NoOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
StreamOps FileStreamOps = {};
StreamOps MemoryStreamOps = {MemoryTell, MemorySeek, MemoryRead, MemoryEof, MemoryIdle, MemoryClose};
MemoryStream *CreateMemoryStream(const void *data, size_t size) {
    // Size and Position are kept in 32 bits.
    if (size > 0xFFFFFFFFu) return nullptr;
    MemoryStream *m = static_cast<MemoryStream *>(AllocMemory(sizeof(MemoryStream), __FILE__, __LINE__));
    if (m == nullptr) return nullptr;
    // Only the pointer is kept, so the data must outlive the stream.
    m->Data = data;
    m->Size = uint32_t(size);
    m->Position = 0;
    m->EofFlag = 0;
    return m;
}

int DrawDibToRgb8BaseImage(const void *, const void *, BaseImage *image) {
    memset(image, 0, sizeof(*image));
    return -1;
}

} // namespace Morva
