// The ring buffer. Growth: a buffer that cannot take the new bytes becomes
// add size + held size * 3 / 2 + 1000 bytes, with the held bytes moved to its start.
#include "mvringbuffer.h"

namespace Morva {

// Keeps a byte queue in one heap block, with DataSize telling a full buffer from an empty one when
// both offsets meet. Writing reserves room first, and growth unwraps the held bytes into a new
// block; reading copies in up to two pieces. A buffer must be initialised before its first use,
// and initialising one that still holds a block would leak it.
void InitRingBuffer(RingBuffer *b) { *b = RingBuffer{}; }

void NormalizeRingBuffer(RingBuffer *b) {
    if (b->ReadOffset == b->BufferSize) b->ReadOffset = 0;
    if (b->WriteOffset == b->BufferSize) b->WriteOffset = 0;
}

int ReserveRingBuffer(RingBuffer *b, int addSize) {
    NormalizeRingBuffer(b);
    if (addSize < 0) return -1;
    // The sum is taken in 64 bits so that a large request cannot wrap and seem to fit.
    if (static_cast<int64_t>(b->BufferSize) >= static_cast<int64_t>(b->DataSize) + addSize) return 0;
    // With 2000 bytes held and 500 to add, the new size is 500 + 3000 + 1000 = 4500.
    const int64_t newSize = static_cast<int64_t>(addSize) + static_cast<int64_t>(b->DataSize) * 3 / 2 + 1000;
    uint8_t *grown = newSize <= 0x7FFFFFFF ? static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(newSize))) : nullptr;
    if (grown == nullptr) {
        if (b->Data != nullptr) MV_FREE(b->Data);
        InitRingBuffer(b);
        LogFormat(L"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                  static_cast<int>(newSize > 0x7FFFFFFF ? 0x7FFFFFFF : newSize));
        return -1;
    }
    if (b->DataSize > 0) {
        // Held bytes that wrap are joined in reading order: with size 1000, read offset 900 and
        // 300 held, 100 come from the end, then 200 from the start.
        if (b->ReadOffset + b->DataSize > b->BufferSize) {
            const int first = b->BufferSize - b->ReadOffset;
            memcpy(grown, b->Data + b->ReadOffset, static_cast<size_t>(first));
            memcpy(grown + first, b->Data, static_cast<size_t>(b->DataSize - first));
        } else {
            memcpy(grown, b->Data + b->ReadOffset, static_cast<size_t>(b->DataSize));
        }
    }
    if (b->Data != nullptr) MV_FREE(b->Data);
    b->Data = grown;
    b->ReadOffset = 0;
    b->WriteOffset = b->DataSize;
    b->BufferSize = static_cast<int32_t>(newSize);
    return 0;
}

int ReadRingBuffer(RingBuffer *b, void *dest, int length, int peek) {
    // Checked before anything changes, so a refused read leaves the buffer as it was.
    if (length < 0 || b->DataSize < length) return -1;
    NormalizeRingBuffer(b);
    uint8_t *out = static_cast<uint8_t *>(dest);
    if (length > 0) {
        if (b->ReadOffset + length > b->BufferSize) {
            const int first = b->BufferSize - b->ReadOffset;
            memcpy(out, b->Data + b->ReadOffset, static_cast<size_t>(first));
            memcpy(out + first, b->Data, static_cast<size_t>(length - first));
        } else {
            memcpy(out, b->Data + b->ReadOffset, static_cast<size_t>(length));
        }
    }
    if (!peek) {
        b->DataSize -= length;
        b->ReadOffset += length;
        if (b->ReadOffset >= b->BufferSize) b->ReadOffset -= b->BufferSize;
    }
    return 0;
}

// The data must not lie in the buffer's own block, since growth frees that block before the copy.
int WriteRingBuffer(RingBuffer *b, const void *data, int length) {
    if (length < 0 || ReserveRingBuffer(b, length) < 0) return -1;
    NormalizeRingBuffer(b);
    const uint8_t *in = static_cast<const uint8_t *>(data);
    if (length > 0) {
        // The first piece stops at the block's end: at write offset 950 of 1000, 120 bytes split
        // into 50 and 70. Without a wrap the second copy has length 0.
        const int first = b->BufferSize - b->WriteOffset < length ? b->BufferSize - b->WriteOffset : length;
        memcpy(b->Data + b->WriteOffset, in, static_cast<size_t>(first));
        memcpy(b->Data, in + first, static_cast<size_t>(length - first));
    }
    b->WriteOffset += length;
    if (b->WriteOffset >= b->BufferSize) b->WriteOffset -= b->BufferSize;
    b->DataSize += length;
    return 0;
}

void ReleaseRingBuffer(RingBuffer *b) {
    if (b->Data != nullptr) MV_FREE(b->Data);
    // Clearing the pointer makes a second release harmless and leaves the buffer ready for new
    // writes.
    InitRingBuffer(b);
}

} // namespace Morva
