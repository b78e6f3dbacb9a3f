// Helpers over the library's wide text (wchar_t, UTF-16 on Windows): formatting in the process's
// wide set and the conversions the log and the system information use.
#include "mvchar.h"
#include "mvlib.h"

namespace Morva {

// ConvertToWide counts two bytes per wchar_t and passes Utf16Le as the set, so any other width
// must stop the build.
static_assert(sizeof(wchar_t) == 2, "the library's wide text is UTF-16");

namespace {

// A set number of 0 means not chosen yet. Callers run this as its own statement first, because
// they then read the set numbers as arguments.
void ChooseSetsOnce() {
    if (CharCodeState.NarrowCharCodeFormat == 0 || CharCodeState.WideCharCodeFormat == 0) InitializeCharCodeFormats();
}

} // namespace

int FormatWideV(wchar_t *buffer, const wchar_t *format, va_list args) {
    ChooseSetsOnce();
    // The size is fixed at 2048 units whatever the buffer really holds, so callers must provide
    // that much room.
    return FormatStringV(1, CharCodeState.WideCharCodeFormat, CharCodeState.NarrowCharCodeFormat, CharCodeState.WideCharCodeFormat, buffer, 2048, format, args);
}

int FormatWideUnboundedV(wchar_t *buffer, const wchar_t *format, va_list args) {
    // The largest int stands in for a size, which leaves the caller to make the buffer big enough.
    return FormatWideBoundedV(buffer, 0x7FFFFFFF, format, args);
}

int FormatWideBoundedV(wchar_t *buffer, int sizeInUnits, const wchar_t *format, va_list args) {
    ChooseSetsOnce();
    return FormatStringV(1, CharCodeState.WideCharCodeFormat, CharCodeState.NarrowCharCodeFormat, CharCodeState.WideCharCodeFormat, buffer, sizeInUnits,
                         format, args);
}

int FormatWide(wchar_t *buffer, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatWideUnboundedV(buffer, format, args);
    va_end(args);
    return n;
}

int FormatWideBounded(wchar_t *buffer, int sizeInUnits, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatWideBoundedV(buffer, sizeInUnits, format, args);
    va_end(args);
    return n;
}

wchar_t *IntToWideString(int value, wchar_t *buffer) {
    ChooseSetsOnce();
    return static_cast<wchar_t *>(IntToString(CharCodeState.WideCharCodeFormat, value, buffer));
}

int ConvertToWide(int charCodeFormat, const char *text, wchar_t *dest, int destChars) {
    if (destChars <= 0 || dest == nullptr) return 0;
    // Doubling 0x40000000 would overflow int, so counts from there on are capped at the largest
    // even int.
    const int destBytes = destChars < 0x40000000 ? destChars * 2 : 0x7FFFFFFE;
    const int bytes = ConvertString(charCodeFormat, dest, destBytes, CharCodeFormat::Utf16Le, text, -1);
    // A failure or a result without a whole unit leaves an empty string.
    if (bytes < 2) {
        dest[0] = 0;
        return 0;
    }
    // The terminator is not counted: "abc" takes 8 bytes, and 8 / 2 - 1 gives 3.
    return bytes / 2 - 1;
}

int ConvertWideToUtf8(const wchar_t *text, int count, char *dest, int destBytes) {
    // Returns before dest is touched, so it gets no terminator here.
    if (count == 0) return 0;
    // The result needs one more byte for the terminator that ConvertString always writes.
    const int needed = ConvertString(CharCodeFormat::Utf16Le, nullptr, 0, CharCodeFormat::Utf8, text, count);
    if (needed < 1 || needed > destBytes) return -1;
    return ConvertString(CharCodeFormat::Utf16Le, dest, destBytes, CharCodeFormat::Utf8, text, count) - 1;
}

} // namespace Morva
