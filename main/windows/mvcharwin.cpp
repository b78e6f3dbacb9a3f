// The system side of the character code sets: the OEM code page and the code page conversion
// that the code tables are built from.
#include "mvwin.h"
#include "../mvchar.h"

namespace Morva {

int OsOemCodePage() {
    OsApiTable &os = Os();
    return os.GetOEMCP != nullptr ? static_cast<int>(os.GetOEMCP()) : 0;
}

int SystemCodePageToUtf16(int codePage, const char *bytes, char16_t *out, int outUnits) {
    OsApiTable &os = Os();
    if (os.MultiByteToWideChar == nullptr) return -1;
    // The library's Latin-9 set is built from code page 1252 by the table code.
    const UINT page = static_cast<UINT>(codePage == CharCodeFormat::Latin9 ? CharCodeFormat::Windows1252 : codePage);
    const int n =
        os.MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, -1, reinterpret_cast<wchar_t *>(out), outUnits);
    return n > 0 ? n : 0;
}

} // namespace Morva
