// The fuzz cases. Buffers are exactly as large as the library is told, so AddressSanitizer sees
// any access past them; sources given with a length have no terminator at all.
#include "cases.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mvchar.h"

using namespace Morva;

namespace {

const int Sets[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32765, 32766, 32767, 65001, 0, 437};
constexpr int SetCount = sizeof(Sets) / sizeof(Sets[0]);

// Terminated in every unit size, so any %s reads a proper string whatever its set.
const char SafeText[] = "ab\x82\xa0\0\0\0\0\0\0\0";

int CallFormatter(int output, int wide, int narrow, int wideSet, void *buffer, int units, const void *format) {
    const void *p = SafeText;
    // On x86-64 the doubles travel in their own registers: every argument a conversion may take
    // from the general list is a pointer to SafeText, whatever it is read as.
    return FormatStringBounded(output, wide, narrow, wideSet, buffer, units, format, 1.5, -2.25, 1e300, NAN, INFINITY,
                               5e-324, 0.1, 123.456, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                               p, p, p, p, p, p, p, p, p, p);
}

} // namespace

void RunFormatCase(const uint8_t *data, size_t size) {
    if (size < 5) return;
    const int output = Sets[data[0] % SetCount];
    const int narrow = Sets[data[1] % SetCount];
    const int wideSet = Sets[data[2] % SetCount];
    const int wide = data[3] & 1;
    const int units = data[4] % 200;
    data += 5;
    size -= 5;
    // Each directive takes at most three arguments; keep within the 32 given.
    // A '%' also comes from the longer UTF-8 forms of it (C0 A5, E0 80 A5, ...): count their leads.
    int percents = 0;
    for (size_t i = 0; i < size; i++)
        percents += data[i] == '%' || data[i] == 0xC0 || data[i] == 0xE0 || data[i] == 0xF0 || data[i] == 0xF8 || data[i] == 0xFC;
    if (percents > 10) return;
    std::vector<uint8_t> format(data, data + size);
    format.resize(((size + 3) & ~size_t(3)) + 4, 0);
    const int unit = GetCharCodeUnitSize(output);
    uint8_t *buffer = static_cast<uint8_t *>(malloc(unit > 0 && units > 0 ? static_cast<size_t>(units) * unit : 1));
    const int n = CallFormatter(output, wide, narrow, wideSet, buffer, units, format.data());
    if (unit < 0) {
        if (n != -1) abort();
    } else if (units == 0) {
        if (n != 0) abort();
    } else {
        if (n < 0 || n >= units) abort();
        for (int i = 0; i < unit; i++)
            if (buffer[static_cast<size_t>(n) * unit + i] != 0) abort();
    }
    free(buffer);
}

void RunConvertCase(const uint8_t *data, size_t size) {
    if (size < 4) return;
    const int from = Sets[data[0] % SetCount];
    const int to = Sets[data[1] % SetCount];
    const int destBytes = data[2] % 128 - 1;  // -1: measure only
    const bool counted = data[3] & 1;
    data += 4;
    size -= 4;
    const int unit = GetCharCodeUnitSize(from);
    const int units = unit > 0 ? static_cast<int>(size) / unit : 0;

    // A counted source has no terminator; any other is terminated in every unit size.
    const size_t padded = ((size + 3) & ~size_t(3)) + 4;
    uint8_t *source = static_cast<uint8_t *>(malloc(counted ? (size > 0 ? size : 1) : padded));
    memcpy(source, data, size);
    if (!counted) memset(source + size, 0, padded - size);
    std::vector<uint8_t> a(destBytes > 0 ? destBytes : 1), b(a.size());
    const int ra = ConvertString(from, destBytes < 0 ? nullptr : a.data(), destBytes, to, source, counted ? units : -1);
    const int rb =
        ConvertStringGeneric(from, destBytes < 0 ? nullptr : b.data(), destBytes, to, source, counted ? units : -1);
    if (ra != rb || a != b) abort();
    if (destBytes >= 0 && ra > destBytes) abort();

    if (!counted && unit > 0) {
        const int needed = StringToCodes(source, from, nullptr);
        if (needed < 4 || static_cast<size_t>(needed) > 4 * (size + 1)) abort();
        std::vector<uint32_t> codes(static_cast<size_t>(needed) / 4);
        StringToCodes(source, from, codes.data());
        const int length = StringLength(source, from);
        if (length < 0 || static_cast<size_t>(length) * unit >= padded) abort();
        std::vector<uint8_t> copy(static_cast<size_t>(destBytes > 0 ? destBytes : 1));
        CopyStringBounded(copy.data(), destBytes, source, from);
        CopyCharsBounded(copy.data(), destBytes, source, destBytes, from);
        AppendStringBounded(copy.data(), destBytes, source, from);
        FindSubString(source, source + (size > static_cast<size_t>(unit) ? unit : 0), from);
        FindCharCode(source, from, 'a');
        UpperCaseAscii(source, from);
        for (uint8_t *p = source;;) {
            int bytes;
            if (ReadCharCode(p, from, &bytes, nullptr) == 0) break;
            p += bytes;
        }
    }
    free(source);
}
