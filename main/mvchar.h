// Internal declarations of the character code sets, the conversion tables and the formatter.
// Platform-free: host tools build these sources too (with main/host/ in place of main/windows/).
#ifndef MVCHAR_H
#define MVCHAR_H

#include "morva.h"

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace Morva {

// One code set's tables: set code -> UTF-16 unit and UTF-16 unit -> set code, 0 meaning none.
struct CodeTable {
    uint16_t Forward[65536];
    uint16_t Reverse[65536];
};

// The code page sets that have tables: 932, 936, 949, 950, 1252 and 32764.
constexpr int CodeTableCount = 6;

// ---- The character code state (mvchar.cpp, mvcharconv.cpp) ------------------------------------
// Any thread may be the first to ask for the sets (the log works before start-up), so they are
// atomic; DefaultCharSet is written last and tells that the others are set.
struct CharCodeStateRecord {
    // The library's current sets (chosen once by InitializeCharCodeFormats) and the default
    // character set number: 1 Shift-JIS, 2 Korean, 3 Big5, 4 GBK, 5 Western, 6 Latin-9.
    std::atomic<int> NarrowCharCodeFormat;
    std::atomic<int> WideCharCodeFormat;
    std::atomic<int> DefaultCharSet;
    // The tables live for the whole run; their pages are only touched for the sets in use.
    CodeTable Tables[CodeTableCount];
    std::atomic<int> TableState[CodeTableCount];   // 0 not built, 1 being built, 2 ready
};
extern CharCodeStateRecord CharCodeState;

// FormatStringV's first argument: whether the format string is wide (UTF-16) or narrow text.
constexpr int NarrowFormatText = 0;
constexpr int WideFormatText = 1;

// Chooses the sets from the system's OEM code page; once (0).
int InitializeCharCodeFormats();
int OsOemCodePage();
// Converts zero-terminated text of a character code set to UTF-16 (the library's wide text),
// cut to destChars units including the terminator; returns the units written without it.
int ConvertToWide(int charCodeFormat, const char *text, wchar_t *dest, int destChars);
// Converts count UTF-16 units to UTF-8 (no terminator); returns the bytes written, -1 if they do not fit.
int ConvertWideToUtf8(const wchar_t *text, int count, char *dest, int destBytes);

// The table of a set (932, 936, 949, 950, 1252, 32764), built on the first call; null for
// other sets or when the system conversion is missing.
const CodeTable *GetCodeTable(int format);
int BuildCodeTable(int format, CodeTable *table);
bool IsTableCharCodeFormat(int format);

// The platform's code page conversion behind the tables: converts the zero-terminated byte
// string (strict: invalid sequences fail) into at most outUnits UTF-16 units including the
// terminator; returns the units written including the terminator, 0 on failure.
int SystemCodePageToUtf16(int codePage, const char *bytes, char16_t *out, int outUnits);

// Reads one character without passing the terminator or `available` bytes (-1: no bound).
// Truncated and unreadable sequences give code 0 with length 0; the counter gets the units read.
uint32_t ReadCharCodeBounded(const void *bytes, int format, ptrdiff_t available, int *byteLength,
                             int *unitCounter);

// ConvertString through the character-by-character path only, for checking the dedicated loops.
int ConvertStringGeneric(int sourceFormat, void *dest, int destBytes, int destFormat, const void *source,
                         int sourceUnits);

// The call-site name that the formatter's work allocations carry.
extern const char FormatterSourcePath[];

} // namespace Morva

#endif
