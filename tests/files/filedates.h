// File dates in the tests of the file layer and the archives: a local date as the system's UTC
// file time, and comparing and printing the dates finds report.
#ifndef MORVA_FILEDATES_H
#define MORVA_FILEDATES_H

#include <stdio.h>

#include <string>

#include "mvfile.h"

namespace MorvaTest {

// The UTC file time (100 ns units since 1601) of a local date and time.
inline uint64_t UtcFileTimeOf(const Morva::FileDate &date) {
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(date.Year);
    local.wMonth = static_cast<WORD>(date.Mon);
    local.wDay = static_cast<WORD>(date.Day);
    local.wHour = static_cast<WORD>(date.Hour);
    local.wMinute = static_cast<WORD>(date.Min);
    local.wSecond = static_cast<WORD>(date.Sec);
    FILETIME localTime = {}, utc = {};
    if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) return 0;
    return static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime;
}

inline bool SameDate(const Morva::FileDate &a, const Morva::FileDate &b) {
    return a.Year == b.Year && a.Mon == b.Mon && a.Day == b.Day && a.Hour == b.Hour && a.Min == b.Min && a.Sec == b.Sec;
}

inline std::string DateText(const Morva::FileDate &d) {
    char text[64];
    snprintf(text, sizeof(text), "%d-%d-%d %d:%d:%d", d.Year, d.Mon, d.Day, d.Hour, d.Min, d.Sec);
    return text;
}

} // namespace MorvaTest

#endif
