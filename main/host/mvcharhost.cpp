// The system side of the character code sets for host (Linux) tools: the code page conversion
// through glibc's iconv, so that host tools build the same code tables as the library.
#include <iconv.h>
#include <mutex>
#include <string.h>

#include "../mvchar.h"

namespace Morva {

int OsOemCodePage() { return 0; }

namespace {

// glibc's names of the code pages; one descriptor each, opened on first use and kept.
const char *const IconvNames[] = {"CP932", "CP936", "CP949", "CP950", "CP1252"};
iconv_t Descriptors[5];
bool Opened[5];
std::mutex IconvLock;

int IconvIndex(int codePage) {
    switch (codePage) {
    case CharCodeFormat::ShiftJis: return 0;
    case CharCodeFormat::Gbk: return 1;
    case CharCodeFormat::Uhc: return 2;
    case CharCodeFormat::Big5: return 3;
    case CharCodeFormat::Windows1252:
    case CharCodeFormat::Latin9: return 4;
    default: return -1;
    }
}

// Bytes that the Windows conversion maps to the code point of the same value, where glibc has
// no mapping: the five unassigned positions of 1252 and the single byte 0x80 of 932 and 949.
// (The user-defined areas of 936, 949 and 950, which Windows maps to private-use characters,
// stay unmapped here.)
bool SameValueByte(int codePage, unsigned char b) {
    if (codePage == CharCodeFormat::Windows1252 || codePage == CharCodeFormat::Latin9) return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    return b == 0x80 && (codePage == CharCodeFormat::ShiftJis || codePage == CharCodeFormat::Uhc);
}

int ConvertWithIconv(int index, const char *bytes, char16_t *out, int outUnits) {
    std::lock_guard<std::mutex> hold(IconvLock);
    if (!Opened[index]) {
        Descriptors[index] = iconv_open("UTF-16LE", IconvNames[index]);
        if (Descriptors[index] == reinterpret_cast<iconv_t>(-1)) return -1;
        Opened[index] = true;
    }
    iconv_t cd = Descriptors[index];
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(bytes);
    size_t inLeft = strlen(bytes);
    char buffer[64];
    char *to = buffer;
    size_t toLeft = sizeof(buffer);
    const size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return 0;
    // As the Windows conversion with a length of -1: the units and the terminator.
    const int units = static_cast<int>((to - buffer) / 2);
    if (units + 1 > outUnits) return 0;
    for (int i = 0; i < units; i++)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                       (static_cast<unsigned char>(buffer[2 * i + 1]) << 8));
    out[units] = 0;
    return units + 1;
}

} // namespace

int SystemCodePageToUtf16(int codePage, const char *bytes, char16_t *out, int outUnits) {
    const int index = IconvIndex(codePage);
    if (index < 0 || outUnits < 1) return 0;
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first != 0 && SameValueByte(codePage, first)) {
        if (outUnits < 2) return 0;
        const int rest = SystemCodePageToUtf16(codePage, bytes + 1, out + 1, outUnits - 1);
        if (rest <= 0) return rest;
        out[0] = first;
        return rest + 1;
    }
    return ConvertWithIconv(index, bytes, out, outUnits);
}

} // namespace Morva
