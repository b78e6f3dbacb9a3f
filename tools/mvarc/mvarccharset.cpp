// Character sets for the packer, through the library's own conversion (its code tables come from
// the system's code pages on Windows and from iconv on Linux). Host file names are UTF-8 on Linux
// and UTF-16 on Windows.
#include "mvarccharset.h"

#include <string.h>

#include "morva.h"

namespace MvArc {

namespace {

#ifdef _WIN32
constexpr int HostFormat = Morva::CharCodeFormat::Utf16Le;
#else
constexpr int HostFormat = Morva::CharCodeFormat::Utf8;
#endif

int UnitSize(int format) { return Morva::GetCharCodeUnitSize(format); }

// Converts `units` units of text (or up to its terminator with -1) into bytes of another set,
// without the terminator; false when the set has no place for a character: the conversion then
// cuts or changes the text, so the result must convert back to the same units.
bool Convert(int from, const void *text, int units, int to, std::vector<uint8_t> *out) {
    out->clear();
    const int needed = Morva::ConvertString(from, nullptr, 0, to, text, units);
    if (needed <= 0) return false;
    std::vector<uint8_t> result(static_cast<size_t>(needed));
    const int written = Morva::ConvertString(from, result.data(), needed, to, text, units);
    if (written < UnitSize(to)) return false;
    result.resize(static_cast<size_t>(written - UnitSize(to)));
    const int backNeeded = Morva::ConvertString(to, nullptr, 0, from, result.data(),
                                                static_cast<int>(result.size()) / UnitSize(to));
    if (backNeeded <= 0) return false;
    std::vector<uint8_t> back(static_cast<size_t>(backNeeded));
    const int backWritten = Morva::ConvertString(to, back.data(), backNeeded, from, result.data(),
                                                 static_cast<int>(result.size()) / UnitSize(to));
    const size_t sourceBytes =
        units >= 0 ? static_cast<size_t>(units) * static_cast<size_t>(UnitSize(from))
                   : static_cast<size_t>(Morva::StringLength(text, from)) * static_cast<size_t>(UnitSize(from));
    // An empty name may come as a null pointer, which memcmp must not be given.
    if (backWritten < UnitSize(from) || static_cast<size_t>(backWritten - UnitSize(from)) != sourceBytes ||
        (sourceBytes != 0 && memcmp(back.data(), text, sourceBytes) != 0))
        return false;
    out->swap(result);
    return true;
}

} // namespace

bool IsArchiveCharCodeFormat(int f) {
    switch (f) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
        return true;
    default:
        return false;
    }
}

bool EncodeArchiveName(const std::filesystem::path &name, int f, std::vector<uint8_t> *out) {
    const auto &native = name.native();
    if (native.empty()) {
        out->clear();
        return true;
    }
    return Convert(HostFormat, native.c_str(), static_cast<int>(native.size()), f, out);
}

bool DecodeArchiveName(const uint8_t *bytes, size_t size, int f, std::filesystem::path *out) {
    if (size == 0 || size % static_cast<size_t>(UnitSize(f)) != 0) return false;
    std::vector<uint8_t> host;
    if (!Convert(f, bytes, static_cast<int>(size) / UnitSize(f), HostFormat, &host)) return false;
#ifdef _WIN32
    *out = std::filesystem::path(std::wstring(reinterpret_cast<const wchar_t *>(host.data()), host.size() / 2));
#else
    *out = std::filesystem::path(std::string(host.begin(), host.end()));
#endif
    return true;
}

std::string ArchiveNameForDisplay(const uint8_t *bytes, size_t size, int f) {
    std::vector<uint8_t> utf8;
    const int units = static_cast<int>(size) / UnitSize(f);
    if (Convert(f, bytes, units, Morva::CharCodeFormat::Utf8, &utf8)) return std::string(utf8.begin(), utf8.end());
    std::string shown;
    for (size_t i = 0; i < size; i++) shown.push_back(bytes[i] >= 0x20 && bytes[i] < 0x80 ? static_cast<char>(bytes[i]) : '?');
    return shown;
}

} // namespace MvArc
