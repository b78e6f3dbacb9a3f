// The log file on Windows: creation, appending with the busy-file retry, the clock, and the
// network log entry.
#include "mvwin.h"
#include "../mvchar.h"
#include "../mvlog.h"

namespace Morva {

int LogClock() {
    OsApiTable &os = Os();
    if (os.timeGetTime == nullptr) return -1;
    return static_cast<int>(os.timeGetTime() & 0x7FFFFFFFu);
}

void LogLocalTime(int fields[6]) {
    SYSTEMTIME now = {};
    Os().GetLocalTime(&now);
    fields[0] = now.wYear;
    fields[1] = now.wMonth;
    fields[2] = now.wDay;
    fields[3] = now.wHour;
    fields[4] = now.wMinute;
    fields[5] = now.wSecond;
}

int LogCreateFileWithMark(const wchar_t *path, const void *mark, int markBytes) {
    OsApiTable &os = Os();
    os.DeleteFileW(path);
    HANDLE file = os.CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    os.WriteFile(file, mark, static_cast<DWORD>(markBytes), &written, nullptr);
    os.CloseHandle(file);
    return 0;
}

int LogAppendToFile(const wchar_t *path, const wchar_t *line, int count) {
    OsApiTable &os = Os();
    if (os.timeGetTime == nullptr) return -1;

    // The file is opened without sharing; while another writer holds it, retry for 5 seconds.
    const int firstTry = LogClock();
    HANDLE file;
    for (;;) {
        file = os.CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        if (LogClock() - firstTry >= 5000) return 0;
        os.Sleep(1);
    }
    os.SetFilePointer(file, 0, nullptr, FILE_END);

    DWORD written = 0;
    if (LogState.LogUtf8) {
        // Converted piece by piece on the stack: the log must keep working while the heaps are
        // out of memory (the allocation dump is written then).
        constexpr int PieceUnits = 256;
        char utf8[PieceUnits * 3 + 8];
        for (int at = 0; at < count;) {
            int units = count - at < PieceUnits ? count - at : PieceUnits;
            // A surrogate pair stays in one piece.
            if (at + units < count && line[at + units - 1] >= 0xD800 && line[at + units - 1] <= 0xDBFF) units--;
            const int n = ConvertWideToUtf8(line + at, units, utf8, sizeof(utf8));
            if (n > 0) os.WriteFile(file, utf8, static_cast<DWORD>(n), &written, nullptr);
            at += units;
        }
    } else {
        os.WriteFile(file, line, static_cast<DWORD>(count * sizeof(wchar_t)), &written, nullptr);
    }
    os.OutputDebugStringW(line);
    os.CloseHandle(file);
    return 0;
}

int LogNetworkFormat(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogNetworkFormatV(format, args);
    va_end(args);
    return result;
}

int LogNetworkFormatV(const wchar_t *format, va_list args) {
    wchar_t text[512];
    const int n = FormatLogText(text, 512, format, args);
    if (n < 0) text[0] = 0;
    OsApiTable &os = Os();
    LogFormat(L"ネットワークログ。%s[%d]", text, os.WSAGetLastError != nullptr ? os.WSAGetLastError() : 0);
    return -1;
}

} // namespace Morva
