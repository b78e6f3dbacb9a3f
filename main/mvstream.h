// The stream interface through which readers get their bytes: a table of six operations and the
// handle they act on. File streams forward to the installed file-system table; memory streams
// read a block owned by the caller.
#ifndef MVSTREAM_H
#define MVSTREAM_H

#include "mvfile.h"

namespace Morva {

struct StreamOps {
    int64_t (*Tell)(FileHandleValue handle);
    int (*Seek)(FileHandleValue handle, int64_t offset, int origin);
    size_t (*Read)(void *buffer, size_t elementSize, size_t elementCount, FileHandleValue handle);
    int (*Eof)(FileHandleValue handle);
    int (*Idle)(FileHandleValue handle);
    int (*Close)(FileHandleValue handle);
};

// A copy of the operations followed by the handle they are applied to.
struct StreamData {
    StreamOps Ops;
    FileHandleValue Handle;
};

struct MemoryStream {
    const void *Data;
    uint32_t Size;
    uint32_t Position;
    int32_t EofFlag;
};

extern StreamOps FileStreamOps;
extern StreamOps MemoryStreamOps;

// A memory stream over data (owned by the caller); null when memory is short. Its Close frees
// only the stream record.
MemoryStream *CreateMemoryStream(const void *data, size_t size);

} // namespace Morva

#endif
