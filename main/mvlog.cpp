// The log: line assembly, time stamps, indentation, the error record and every entry point.
#include "mvlog.h"
#include "mvfile.h"

namespace Morva {

int LogIndent;
int LogFileCreated;
int LogDisabled;
int LogNoTimeStamp;
int LogDateFileName;
wchar_t LogFileNameSetting[256];
wchar_t LogFolderSetting[1536];
wchar_t LogFileName[256];
int LogStartTime;
int LogLineOpen;
int LogUtf8;
int LastErrorCode;
wchar_t LastErrorMessage[8192 / sizeof(wchar_t)];
ScreenLogState ScreenLog;
std::atomic<int> ScreenLogDrawEnabled;

namespace {

constexpr int LogPathChars = 3072 / sizeof(wchar_t);

// The lock of the on-screen lines, made by the first start and kept for the process: a loader
// thread may be adding a line while the library ends.
DebugCriticalSection ScreenLogLock;
std::atomic<int> ScreenLogLockReady;

int WideLength(const wchar_t *text) {
    int n = 0;
    if (text != nullptr)
        while (text[n] != 0) n++;
    return n;
}

// Copies src into dest of destChars units (terminator included), cut when longer.
void CopyWide(wchar_t *dest, int destChars, const wchar_t *src) {
    int n = 0;
    if (src != nullptr)
        for (; n < destChars - 1 && src[n] != 0; n++) dest[n] = src[n];
    dest[n] = 0;
}

// Appends the decimal digits of value.
int AppendDecimal(wchar_t *dest, int value) {
    wchar_t digits[12];
    int count = 0;
    unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int n = 0;
    if (value < 0) dest[n++] = L'-';
    while (count > 0) dest[n++] = digits[--count];
    return n;
}

// The folder setting or the current directory, a separator, then the file name.
void BuildLogPath(wchar_t *path) {
    if (LogFolderSetting[0] != 0) {
        CopyWide(path, LogPathChars, LogFolderSetting);
    } else {
        path[0] = 0;
        FileOps.GetCurrentDirBounded(path, LogPathChars * sizeof(wchar_t));
    }
    int n = WideLength(path);
    if (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/' && n < LogPathChars - 1) path[n++] = L'\\';
    CopyWide(path + n, LogPathChars - n, LogFileName);
}

void ChooseLogFileName() {
    if (LogFileNameSetting[0] != 0) {
        CopyWide(LogFileName, 256, LogFileNameSetting);
    } else if (LogDateFileName) {
        int fields[6];
        LogLocalTime(fields);
        int n = 0;
        LogFileName[n++] = L'L'; LogFileName[n++] = L'o'; LogFileName[n++] = L'g';
        for (int i = 0; i < 6; i++) {
            if (i > 0) LogFileName[n++] = L'_';
            n += AppendDecimal(LogFileName + n, fields[i]);
        }
        CopyWide(LogFileName + n, 256 - n, L".txt");
    } else {
        CopyWide(LogFileName, 256, L"Log.txt");
    }
}

// Converts narrow text of a character set and writes it; the local buffer serves short texts.
int LogNarrowText(int charCodeFormat, const char *text) {
    size_t length = text != nullptr ? strlen(text) : 0;
    wchar_t local[512];
    wchar_t *wide = local;
    int units = 512;
    if (length + 16 > 512) {
        wide = static_cast<wchar_t *>(MV_ALLOC((length + 16) * sizeof(wchar_t)));
        if (wide == nullptr) return -1;
        units = static_cast<int>(length + 16);
    }
    ConvertToWide(charCodeFormat, text != nullptr ? text : "", wide, units);
    int result = LogWrite(0, wide);
    if (wide != local) MV_FREE(wide);
    return result;
}

// Formats a wide format into units characters, appends a line feed and writes it.
int LogFormattedWide(int code, int units, const wchar_t *format, va_list args) {
    wchar_t local[2048 + 2];
    if (NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    int n = FormatStringV(1, 1200, NarrowCharCodeFormat, 1200, local, units, LogTranslate(format), args);
    if (n < 0) return -1;
    local[n] = L'\n';
    local[n + 1] = 0;
    return LogWrite(code, local);
}

} // namespace

void LogIndentUp() { LogIndent++; }

void LogIndentDown() {
    if (LogIndent > 0) LogIndent--;
}

int CreateLogFile() {
    if (LogFileCreated || LogDisabled) return 0;
    if (NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    ChooseLogFileName();
    LogUtf8 = NarrowCharCodeFormat == 65001;
    wchar_t path[LogPathChars];
    BuildLogPath(path);
    static const unsigned char Utf8Mark[3] = {0xEF, 0xBB, 0xBF};
    static const unsigned char Utf16Mark[2] = {0xFF, 0xFE};
    // A failure here is not reported: later entries write against the same path.
    if (LogUtf8)
        LogCreateFileWithMark(path, Utf8Mark, 3);
    else
        LogCreateFileWithMark(path, Utf16Mark, 2);
    LogIndent = 0;
    LogLineOpen = 0;
    LogStartTime = LogClock();
    LogFileCreated = 1;
    return 0;
}

int LogWrite(int code, const wchar_t *text) {
    const int result = code != 0 ? -1 : 0;
    text = LogTranslate(text);
    if (code != 0) {
        LastErrorCode = code;
        CopyWide(LastErrorMessage, sizeof(LastErrorMessage) / sizeof(wchar_t), text);
    }
    if (LogDisabled) return result;
    if (!LogFileCreated && CreateLogFile() != 0) return -1;

    const int length = WideLength(text);
    const int indent = LogIndent > 0 ? LogIndent : 0;
    const long long needed = indent + 2LL * (length + 8);
    wchar_t local[1024];
    wchar_t *line = local;
    if (needed > 1023) {
        line = static_cast<wchar_t *>(AllocMemory(static_cast<size_t>(needed) * 2 * sizeof(wchar_t), nullptr, 0));
        if (line == nullptr) return -1;
    }

    int n = 0;
    if (!LogLineOpen) {
        if (!LogNoTimeStamp) {
            n += AppendDecimal(line + n, LogClock() - LogStartTime);
            line[n++] = L':';
        }
        for (int i = 0; i < indent; i++) line[n++] = L'\t';
    }
    // Line feeds become CR LF until the first line feed that already follows a carriage
    // return (a line feed at the very start does not count); the rest is copied unchanged.
    bool convert = true;
    for (int i = 0; i < length; i++) {
        const wchar_t c = text[i];
        if (c == L'\n' && convert && i > 0 && text[i - 1] == L'\r') convert = false;
        if (c == L'\n' && convert) line[n++] = L'\r';
        line[n++] = c;
    }
    line[n] = 0;
    if (n > 0) LogLineOpen = line[n - 1] != L'\n';

    if (ScreenLogDrawEnabled) ScreenLogAddText(text);
    wchar_t path[LogPathChars];
    BuildLogPath(path);
    const int written = LogAppendToFile(path, line, n);
    if (line != local) FreeMemory(line);
    if (written < 0) return -1;
    return result;
}

int LogText(const wchar_t *text) { return LogWrite(0, text); }

int LogErrorText(int code, const wchar_t *text) { return LogWrite(code, text); }

int LogTextShiftJis(const char *text) { return LogNarrowText(932, text); }

int LogTextSystem(const char *text) {
    if (NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    return LogNarrowText(NarrowCharCodeFormat, text);
}

int LogFormat(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogFormattedWide(0, 1024, format, args);
    va_end(args);
    return result;
}

int LogErrorFormat(int code, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogFormattedWide(code, 1024, format, args);
    va_end(args);
    return result;
}

int LogPrintf(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogFormattedWide(0, 2048, format, args);
    va_end(args);
    return result;
}

int LogFormatShiftJis(const char *format, ...) {
    char local[2048 + 2];
    va_list args;
    va_start(args, format);
    const int n = FormatStringV(0, 932, 932, 932, local, 2048, format, args);
    va_end(args);
    if (n < 0) return -1;
    local[n] = '\n';
    local[n + 1] = 0;
    return LogTextShiftJis(local);
}

int GetLastErrorCode() { return LastErrorCode; }

const wchar_t *GetLastErrorMessage() { return LastErrorMessage; }

// ---- On-screen log ------------------------------------------------------------------------------

int StartScreenLog() {
    if (!ScreenLogAvailable()) return -1;
    if (ScreenLog.Started) return 0;
    if (!ScreenLogLockReady) {
        InitializeDebugCriticalSection(&ScreenLogLock);
        ScreenLogLockReady = 1;
    }
    MV_ENTER(&ScreenLogLock);
    ScreenLog.LineHeight = 16;
    ScreenLog.FontHandle = -1;
    ScreenLog.FontWanted = 1;
    ScreenLog.LineCount = 0;
    ScreenLog.WriteX = 0;
    ScreenLog.WriteY = 0;
    memset(ScreenLog.Text, 0, sizeof(ScreenLog.Text));
    ScreenLog.Started = 1;
    LeaveDebugCriticalSection(&ScreenLogLock);
    return 0;
}

void ScreenLogAddText(const wchar_t *text) {
    if (!ScreenLog.Started || text == nullptr) return;
    MV_ENTER(&ScreenLogLock);
    for (int i = 0; ScreenLog.Started && text[i] != 0; i++) {
        if (ScreenLog.LineCount == 0) ScreenLog.LineCount = 1;
        if (ScreenLog.WriteY >= ScreenLogLines) {
            // Every line is used: the oldest goes.
            memmove(ScreenLog.Text[0], ScreenLog.Text[1], sizeof(ScreenLog.Text[0]) * (ScreenLogLines - 1));
            memset(ScreenLog.Text[ScreenLogLines - 1], 0, sizeof(ScreenLog.Text[0]));
            ScreenLog.WriteY = ScreenLogLines - 1;
        }
        if (ScreenLog.WriteY + 1 > ScreenLog.LineCount) ScreenLog.LineCount = ScreenLog.WriteY + 1;
        const wchar_t c = text[i];
        if (c == L'\n') {
            ScreenLog.WriteX = 0;
            ScreenLog.WriteY++;
            continue;
        }
        if (c == L'\r') continue;
        if (ScreenLog.WriteX < ScreenLogLineChars - 1) ScreenLog.Text[ScreenLog.WriteY][ScreenLog.WriteX++] = c == L'\t' ? L' ' : c;
    }
    LeaveDebugCriticalSection(&ScreenLogLock);
}

int CopyScreenLogLines(wchar_t (*dest)[ScreenLogLineChars], int lines) {
    if (!ScreenLog.Started || lines <= 0) return 0;
    MV_ENTER(&ScreenLogLock);
    if (lines > ScreenLog.LineCount) lines = ScreenLog.LineCount;
    memcpy(dest, ScreenLog.Text[ScreenLog.LineCount - lines], sizeof(ScreenLog.Text[0]) * static_cast<size_t>(lines));
    LeaveDebugCriticalSection(&ScreenLogLock);
    return lines;
}

int SetScreenLogDraw(int flag) {
    ScreenLogDrawEnabled = flag != 0;
    return 0;
}

int CreateScreenLogFont() {
    if (!ScreenLog.Started && StartScreenLog() != 0) return -1;
    if (!ScreenLog.FontWanted || ScreenLog.FontHandle == -2) return 0;
    // Deleting the font sets FontWanted again, so it is made anew on the next flip.
    ScreenLog.FontHandle = CreateScreenLogFontHandle(ScreenLog.LineHeight, &ScreenLog.FontWanted);
    if (ScreenLog.FontHandle < 0) {
        ScreenLog.FontHandle = -2;
        return -1;
    }
    ScreenLog.FontWanted = 0;
    return 0;
}

int EndScreenLog() {
    if (ScreenLog.Started && ScreenLog.FontHandle >= 0) DeleteScreenLogFontHandle(ScreenLog.FontHandle);
    ScreenLog.FontHandle = -1;
    ScreenLog.FontWanted = 1;
    if (!ScreenLog.Started) return 0;
    MV_ENTER(&ScreenLogLock);
    ScreenLog.Started = 0;
    LeaveDebugCriticalSection(&ScreenLogLock);
    return 0;
}

} // namespace Morva
