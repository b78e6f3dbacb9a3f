// The log: line assembly, time stamps, indentation, the error record and every entry point.
#include "mvlog.h"
#include "mvchar.h"
#include "mvfile.h"

namespace Morva {

// Turns wide, Shift-JIS and system-encoded texts and formats into entries of one log file, and
// keeps the last error and a scrolling on-screen copy. The entry points convert or format their
// text and end in LogWrite, which records the error, creates the file on first use, assembles the
// line and appends it. File name, indent, start time and the open-line flag live in LogState and
// carry over from one entry to the next. The on-screen part must be started by StartScreenLog
// before it takes text, and its lines are guarded by its own lock.
LogStateRecord LogState;

namespace {

constexpr int LogPathChars = 3072 / sizeof(wchar_t);

int WideLength(const wchar_t *text) {
    int n = 0;
    if (text != nullptr)
        while (text[n] != 0) n++;
    return n;
}

// Copies src into dest of destChars units (terminator included), cut when longer.
void CopyWide(wchar_t *dest, int destChars, const wchar_t *src) {
    // destChars must be at least 1, because the terminator is written even when src is null or
    // empty.
    int n = 0;
    if (src != nullptr)
        for (; n < destChars - 1 && src[n] != 0; n++) dest[n] = src[n];
    dest[n] = 0;
}

// Appends the decimal digits of value.
int AppendDecimal(wchar_t *dest, int value) {
    // Digits come out lowest first and are then written in reverse. For -305 the array holds 5, 0,
    // 3 and dest receives "-305", with 4 returned. No terminator is written, so the caller
    // continues at the returned offset. Negating as unsigned keeps the smallest int, whose
    // magnitude has no int form, well defined; it takes 11 units, the longest result.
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
    if (LogState.LogFolderSetting[0] != 0) {
        CopyWide(path, LogPathChars, LogState.LogFolderSetting);
    } else {
        // The path starts out empty, so if the call leaves the buffer untouched, no separator is
        // added and the bare file name is used.
        path[0] = 0;
        FileOps.GetCurrentDirBounded(path, LogPathChars * sizeof(wchar_t));
    }
    int n = WideLength(path);
    // A separator is added only while a unit remains for the terminator, which keeps the size
    // passed to the next CopyWide at 1 or more.
    if (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/' && n < LogPathChars - 1) path[n++] = L'\\';
    CopyWide(path + n, LogPathChars - n, LogState.LogFileName);
}

void ChooseLogFileName() {
    if (LogState.LogFileNameSetting[0] != 0) {
        CopyWide(LogState.LogFileName, 256, LogState.LogFileNameSetting);
    } else if (LogState.LogDateFileName) {
        // The six numbers are joined without zero padding: 2024, 3, 7, 9, 5, 0 gives
        // "Log2024_3_7_9_5_0.txt".
        int fields[6];
        LogLocalTime(fields);
        int n = 0;
        LogState.LogFileName[n++] = L'L'; LogState.LogFileName[n++] = L'o'; LogState.LogFileName[n++] = L'g';
        for (int i = 0; i < 6; i++) {
            if (i > 0) LogState.LogFileName[n++] = L'_';
            n += AppendDecimal(LogState.LogFileName + n, fields[i]);
        }
        CopyWide(LogState.LogFileName + n, 256 - n, L".txt");
    } else {
        CopyWide(LogState.LogFileName, 256, L"Log.txt");
    }
}

// Converts narrow text of a character set and writes it; the local buffer serves short texts.
int LogNarrowText(int charCodeFormat, const char *text) {
    size_t length = text != nullptr ? strlen(text) : 0;
    wchar_t local[512];
    wchar_t *wide = local;
    int units = 512;
    // The buffer is sized at one unit per source byte plus 16 spare. A text of 496 bytes still
    // fits the local array; 497 bytes need 513 units and go to the heap.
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
    // units may be at most 2048: the two extra elements hold the line feed and the terminator
    // appended after the formatted text.
    wchar_t local[2048 + 2];
    const int n = FormatLogText(local, units, format, args);
    if (n < 0) return -1;
    local[n] = L'\n';
    local[n + 1] = 0;
    return LogWrite(code, local);
}

} // namespace

int FormatLogText(wchar_t *dest, int units, const wchar_t *format, va_list args) {
    // The narrow character set is handed to the formatter below, so it has to be chosen first; 0
    // means that has not happened yet.
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    return FormatStringV(WideFormatText, CharCodeFormat::Utf16Le, CharCodeState.NarrowCharCodeFormat, CharCodeFormat::Utf16Le,
                         dest, units, LogTranslate(format), args);
}

void LogIndentUp() { LogState.LogIndent++; }

// Never below 0, even when two threads close a section at once.
void LogIndentDown() {
    // A failed exchange reloads indent with the current value, and the loop tests it again. If two
    // threads both read 1, one stores 0, the other then sees 0 and stops without subtracting.
    int indent = LogState.LogIndent;
    while (indent > 0 && !LogState.LogIndent.compare_exchange_weak(indent, indent - 1)) {
    }
}

int CreateLogFile() {
    if (LogState.LogFileCreated || LogState.LogDisabled) return 0;
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    // The name is chosen once, before the path is built from it. With a dated name, choosing again
    // would start a different file.
    ChooseLogFileName();
    LogState.LogUtf8 = CharCodeState.NarrowCharCodeFormat == CharCodeFormat::Utf8;
    wchar_t path[LogPathChars];
    BuildLogPath(path);
    static const unsigned char Utf8Mark[3] = {0xEF, 0xBB, 0xBF};
    static const unsigned char Utf16Mark[2] = {0xFF, 0xFE};
    // A failure here is not reported: later entries write against the same path.
    if (LogState.LogUtf8)
        LogCreateFileWithMark(path, Utf8Mark, 3);
    else
        LogCreateFileWithMark(path, Utf16Mark, 2);
    // An indent raised before the file existed is dropped here, and time stamps count from this
    // moment.
    LogState.LogIndent = 0;
    LogState.LogLineOpen = 0;
    LogState.LogStartTime = LogClock();
    LogState.LogFileCreated = 1;
    return 0;
}

int LogWrite(int code, const wchar_t *text) {
    // An error entry returns -1 even when it is written successfully, so a caller can return this
    // result directly as its own failure.
    const int result = code != 0 ? -1 : 0;
    text = LogTranslate(text);
    // The error is recorded before the disabled check, so GetLastErrorCode and GetLastErrorMessage
    // work with logging off. The message is already translated and is cut to the size of its
    // field.
    if (code != 0) {
        LogState.LastErrorCode = code;
        CopyWide(LogState.LastErrorMessage, sizeof(LogState.LastErrorMessage) / sizeof(wchar_t), text);
    }
    if (LogState.LogDisabled) return result;
    if (!LogState.LogFileCreated && CreateLogFile() != 0) return -1;

    const int length = WideLength(text);
    const int indentNow = LogState.LogIndent;
    const int indent = indentNow > 0 ? indentNow : 0;
    // Worst case for the assembled line: one tab per indent level, each character doubled by an
    // added carriage return, and 16 units for the stamp (at most 11 digits and sign, plus the
    // colon) and the terminator. Indent 2 with 500 characters needs 1018 and stays local; 503
    // characters need 1024 and go to the heap.
    const long long needed = indent + 2LL * (length + 8);
    wchar_t local[1024];
    wchar_t *line = local;
    if (needed > 1023) {
        line = static_cast<wchar_t *>(AllocMemory(static_cast<size_t>(needed) * 2 * sizeof(wchar_t), nullptr, 0));
        if (line == nullptr) return -1;
    }

    int n = 0;
    // Stamp and tabs are written only at the start of a line. An entry that did not end in a line
    // feed leaves the line open, and the next one continues it.
    if (!LogState.LogLineOpen) {
        if (!LogState.LogNoTimeStamp) {
            n += AppendDecimal(line + n, LogClock() - LogState.LogStartTime);
            line[n++] = L':';
        }
        for (int i = 0; i < indent; i++) line[n++] = L'\t';
    }
    // Line feeds become CR LF until the first line feed that already follows a carriage
    // return (a line feed at the very start does not count); the rest is copied unchanged.
    bool convert = true;
    // For example "a\nb\r\nc\n" becomes "a\r\nb\r\nc\n": the first line feed gains a carriage
    // return, the second ends the conversion, and the last is copied as it is.
    for (int i = 0; i < length; i++) {
        const wchar_t c = text[i];
        if (c == L'\n' && convert && i > 0 && text[i - 1] == L'\r') convert = false;
        if (c == L'\n' && convert) line[n++] = L'\r';
        line[n++] = c;
    }
    line[n] = 0;
    // An entry that produced no characters leaves the open-line state as it was.
    if (n > 0) LogState.LogLineOpen = line[n - 1] != L'\n';

    // The screen receives the translated text without stamp, tabs or added carriage returns, and
    // does so even if the file write below fails.
    if (LogState.ScreenLogDrawEnabled) ScreenLogAddText(text);
    wchar_t path[LogPathChars];
    BuildLogPath(path);
    const int written = LogAppendToFile(path, line, n);
    if (line != local) FreeMemory(line);
    if (written < 0) return -1;
    return result;
}

int LogText(const wchar_t *text) { return LogWrite(0, text); }

int LogErrorText(int code, const wchar_t *text) { return LogWrite(code, text); }

int LogTextShiftJis(const char *text) { return LogNarrowText(CharCodeFormat::ShiftJis, text); }

int LogTextSystem(const char *text) {
    if (CharCodeState.NarrowCharCodeFormat == 0) InitializeCharCodeFormats();
    return LogNarrowText(CharCodeState.NarrowCharCodeFormat, text);
}

int LogFormatV(const wchar_t *format, va_list args) { return LogFormattedWide(0, 1024, format, args); }

int LogErrorFormatV(int code, const wchar_t *format, va_list args) { return LogFormattedWide(code, 1024, format, args); }

int LogPrintfV(const wchar_t *format, va_list args) { return LogFormattedWide(0, 2048, format, args); }

// Unlike the wide forms, the format itself is not translated here; LogWrite looks up the finished
// text instead.
int LogFormatShiftJisV(const char *format, va_list args) {
    char local[2048 + 2];
    const int n = FormatStringV(NarrowFormatText, CharCodeFormat::ShiftJis, CharCodeFormat::ShiftJis,
                                CharCodeFormat::ShiftJis, local, 2048, format, args);
    if (n < 0) return -1;
    local[n] = '\n';
    local[n + 1] = 0;
    return LogTextShiftJis(local);
}

int LogFormat(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogFormatV(format, args);
    va_end(args);
    return result;
}

int LogErrorFormat(int code, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogErrorFormatV(code, format, args);
    va_end(args);
    return result;
}

int LogPrintf(const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogPrintfV(format, args);
    va_end(args);
    return result;
}

int LogFormatShiftJis(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int result = LogFormatShiftJisV(format, args);
    va_end(args);
    return result;
}

int GetLastErrorCode() { return LogState.LastErrorCode; }

// The pointer refers to the shared record, so the next error entry overwrites the text behind it.
const wchar_t *GetLastErrorMessage() { return LogState.LastErrorMessage; }

// ---- On-screen log ------------------------------------------------------------------------------

namespace {
ScreenLogState &OnScreen = LogState.ScreenLog;
}

int StartScreenLog() {
    if (!ScreenLogAvailable()) return -1;
    if (OnScreen.Started) return 0;
    // The lock is initialized once and outlives EndScreenLog, so a later start reuses it.
    if (!OnScreen.LockReady) {
        InitializeDebugCriticalSection(&OnScreen.Lock);
        OnScreen.LockReady = 1;
    }
    ScopedLock lock(&OnScreen.Lock);
    OnScreen.LineHeight = 16;
    OnScreen.FontHandle = -1;
    OnScreen.FontWanted = 1;
    OnScreen.LineCount = 0;
    OnScreen.WriteX = 0;
    OnScreen.WriteY = 0;
    memset(OnScreen.Text, 0, sizeof(OnScreen.Text));
    OnScreen.Started = 1;
    return 0;
}

void ScreenLogAddText(const wchar_t *text) {
    if (!OnScreen.Started || text == nullptr) return;
    ScopedLock lock(&OnScreen.Lock);
    // Started is tested again under the lock because EndScreenLog may have cleared it while this
    // thread was waiting.
    for (int i = 0; OnScreen.Started && text[i] != 0; i++) {
        if (OnScreen.LineCount == 0) OnScreen.LineCount = 1;
        // A line feed only moves WriteY on; scrolling waits for the next character. A text ending
        // in a line feed therefore does not push the oldest line out for an empty last one.
        if (OnScreen.WriteY >= ScreenLogLines) {
            // Every line is used: the oldest goes.
            memmove(OnScreen.Text[0], OnScreen.Text[1], sizeof(OnScreen.Text[0]) * (ScreenLogLines - 1));
            memset(OnScreen.Text[ScreenLogLines - 1], 0, sizeof(OnScreen.Text[0]));
            OnScreen.WriteY = ScreenLogLines - 1;
        }
        if (OnScreen.WriteY + 1 > OnScreen.LineCount) OnScreen.LineCount = OnScreen.WriteY + 1;
        const wchar_t c = text[i];
        if (c == L'\n') {
            OnScreen.WriteX = 0;
            OnScreen.WriteY++;
            continue;
        }
        if (c == L'\r') continue;
        // Characters beyond the line width are dropped, not wrapped. The last unit of each row is
        // never written and stays 0, which terminates the row.
        if (OnScreen.WriteX < ScreenLogLineChars - 1) OnScreen.Text[OnScreen.WriteY][OnScreen.WriteX++] = c == L'\t' ? L' ' : c;
    }
}

int CopyScreenLogLines(wchar_t (*dest)[ScreenLogLineChars], int lines) {
    if (!OnScreen.Started || lines <= 0) return 0;
    ScopedLock lock(&OnScreen.Lock);
    if (lines > OnScreen.LineCount) lines = OnScreen.LineCount;
    // Copies the newest lines, oldest of them first: with 10 lines present and 4 asked for, rows 6
    // to 9. dest must have room for the number of lines requested.
    memcpy(dest, OnScreen.Text[OnScreen.LineCount - lines], sizeof(OnScreen.Text[0]) * static_cast<size_t>(lines));
    return lines;
}

int SetScreenLogDraw(int flag) {
    // This only switches whether LogWrite passes text on; without StartScreenLog the text is still
    // ignored.
    LogState.ScreenLogDrawEnabled = flag != 0;
    return 0;
}

int CreateScreenLogFont() {
    if (!OnScreen.Started && StartScreenLog() != 0) return -1;
    if (!OnScreen.FontWanted || OnScreen.FontHandle == -2) return 0;
    // Deleting the font sets FontWanted again, so it is made anew on the next flip.
    OnScreen.FontHandle = CreateScreenLogFontHandle(OnScreen.LineHeight, &OnScreen.FontWanted);
    // -2 marks a failed creation, so later calls return at once instead of retrying. EndScreenLog
    // puts it back to -1.
    if (OnScreen.FontHandle < 0) {
        OnScreen.FontHandle = -2;
        return -1;
    }
    OnScreen.FontWanted = 0;
    return 0;
}

int EndScreenLog() {
    if (OnScreen.Started && OnScreen.FontHandle >= 0) DeleteScreenLogFontHandle(OnScreen.FontHandle);
    OnScreen.FontHandle = -1;
    OnScreen.FontWanted = 1;
    if (!OnScreen.Started) return 0;
    // Taking the lock lets a thread that is adding or copying lines finish before Started is
    // cleared.
    ScopedLock lock(&OnScreen.Lock);
    OnScreen.Started = 0;
    return 0;
}

} // namespace Morva
