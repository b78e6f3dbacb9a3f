// The fuzzer's view of the host stand-ins.
#ifndef TEXTINPUTFUZZ_HOST_PLATFORM_H
#define TEXTINPUTFUZZ_HOST_PLATFORM_H

#include <wchar.h>

namespace Morva {

constexpr int HostClipboardUnits = 256;

struct HostInput {
    int Shift;
    wchar_t Clipboard[HostClipboardUnits];
};
extern HostInput Host;

} // namespace Morva

#endif
