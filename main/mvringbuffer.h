// A growable circular byte buffer (the network handles keep their received and outgoing data in one).
#ifndef MVRINGBUFFER_H
#define MVRINGBUFFER_H

#include "mvlib.h"

namespace Morva {

// The held bytes run from ReadOffset for DataSize bytes, wrapping at BufferSize; an offset may
// stand at BufferSize until the next normalisation.
struct RingBuffer {
    uint8_t *Data;
    int32_t ReadOffset;
    int32_t WriteOffset;
    int32_t DataSize;
    int32_t BufferSize;
};

void InitRingBuffer(RingBuffer *buffer);
void NormalizeRingBuffer(RingBuffer *buffer);
// Room for addSize more bytes; on a failed growth the held data is lost and -1 returned.
int ReserveRingBuffer(RingBuffer *buffer, int addSize);
// Copies length bytes from the read side; unless peek, consumes them. -1 when fewer are held.
int ReadRingBuffer(RingBuffer *buffer, void *dest, int length, int peek);
// Appends bytes (reserve, then write at the write offset, wrapping); 0 or -1.
int WriteRingBuffer(RingBuffer *buffer, const void *data, int length);
void ReleaseRingBuffer(RingBuffer *buffer);

} // namespace Morva

#endif
