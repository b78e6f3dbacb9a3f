// A stand-in for the vendor's Core library, built by the tests in several kinds that differ only
// in the names they export (see tests/CMakeLists.txt). Each function answers its place in the
// binding order plus the kind's number times 100, so a test can tell which library and which
// function a bound address belongs to.
#include <stdint.h>

#include "mvlive2dcubism4.h"

namespace {
enum {
#define MV_STANDIN_INDEX(name, bytes) Index_##name,
    MV_CORE_FUNCTION_LIST(MV_STANDIN_INDEX)
};
} // namespace

#define MV_STANDIN_FUNCTION(name, bytes) \
    extern "C" uintptr_t Standin_##name() { return STANDIN_KIND * 100 + Index_##name; }
MV_CORE_FUNCTION_LIST(MV_STANDIN_FUNCTION)
