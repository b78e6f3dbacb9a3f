// Temporary text conversion and formatting through the system and the C runtime, until the
// library's own converters and formatter replace them.
#include "mvwin.h"

#include <stdio.h>

namespace Morva {

int OsOemCodePage() { return static_cast<int>(Os().GetOEMCP()); }

int ConvertToWide(int charCodeFormat, const char *text, wchar_t *dest, int destChars) {
    if (destChars <= 0) return 0;
    int n = 0;
    if (charCodeFormat == 32765) {
        for (; n < destChars - 1 && text[n] != 0; n++) dest[n] = static_cast<unsigned char>(text[n]);
    } else {
        n = MultiByteToWideChar(static_cast<UINT>(charCodeFormat), 0, text, -1, dest, destChars);
        if (n <= 0) {
            n = 0;
        } else {
            n--;
        }
    }
    dest[n] = 0;
    return n;
}

int ConvertWideToUtf8(const wchar_t *text, int count, char *dest, int destBytes) {
    if (count == 0) return 0;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, count, dest, destBytes, nullptr, nullptr);
    return n > 0 ? n : -1;
}

int FormatStringV(int wideFormat, int outputSet, int, int, void *buffer, int sizeInUnits, const void *format,
                  va_list args) {
    if (sizeInUnits <= 0) return 0;
    int n;
    if (wideFormat && outputSet == 1200) {
        wchar_t *out = static_cast<wchar_t *>(buffer);
        n = _vsnwprintf(out, static_cast<size_t>(sizeInUnits - 1), static_cast<const wchar_t *>(format), args);
        if (n < 0 || n > sizeInUnits - 1) n = sizeInUnits - 1;
        out[n] = 0;
    } else {
        char *out = static_cast<char *>(buffer);
        n = _vsnprintf(out, static_cast<size_t>(sizeInUnits - 1), static_cast<const char *>(format), args);
        if (n < 0 || n > sizeInUnits - 1) n = sizeInUnits - 1;
        out[n] = 0;
    }
    return n;
}

int FormatWideBounded(wchar_t *buffer, int sizeInUnits, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatStringV(1, 1200, NarrowCharCodeFormat, 1200, buffer, sizeInUnits, format, args);
    va_end(args);
    return n;
}

} // namespace Morva
