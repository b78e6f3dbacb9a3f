// The file-system table for host (Linux) builds of the platform-free sources: no file opens, so
// loads read memory streams only (mvstream.cpp).
#include "../mvfile.h"

namespace Morva {

namespace {

FileHandleValue NoOpen(const wchar_t *, int, int, int) { return 0; }

} // namespace

FileSystemOps FileOps = {NoOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace Morva
