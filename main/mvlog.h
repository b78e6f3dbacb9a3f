// The log's state (the settings, the file, the open line, the error record and the on-screen
// log), its start-up and the on-screen log's entry points, and what the log core needs from the
// platform: the file itself and the clock.
#ifndef MVLOG_H
#define MVLOG_H

#include "mvlib.h"

namespace Morva {

// On-screen log: 80 lines of 255 UTF-16 characters drawn over the screen by the flip. Any thread
// may add log text while the main thread draws: the lines are changed and read under a lock.
constexpr int ScreenLogLines = 80;
constexpr int ScreenLogLineChars = 255;
struct ScreenLogState {
    std::atomic<int> Started;
    int LineHeight;
    int FontHandle;                // -1 none, -2 creation failed (not tried again)
    int FontWanted;
    std::atomic<int> LineCount;    // read without the lock to see whether there is anything to draw
    int WriteX, WriteY;
    wchar_t Text[ScreenLogLines][ScreenLogLineChars];
    // Made by the first start and kept for the process: a loader thread may be adding a line
    // while the library ends.
    DebugCriticalSection Lock;
    std::atomic<int> LockReady;
};

// ---- The log's state (mvlog.cpp) -----------------------------------------------------------
// Entries run on whatever thread calls them: what they change on the way is atomic.
struct LogStateRecord {
    // Settings, 0 or empty by default.
    int LogDisabled;
    int LogNoTimeStamp;
    int LogDateFileName;
    int LogEnglish;                // SetLogEnglish: texts go through LogTranslate
    wchar_t LogFileNameSetting[256];
    wchar_t LogFolderSetting[1536];

    // The file of this run.
    std::atomic<int> LogFileCreated;
    wchar_t LogFileName[256];
    int LogStartTime;
    int LogUtf8;
    std::atomic<int> LogIndent;    // tab characters in front of each new line
    std::atomic<int> LogLineOpen;  // the last text did not end its line: the next one goes on with it

    // The last entry with an error code.
    std::atomic<int> LastErrorCode;
    wchar_t LastErrorMessage[8192 / sizeof(wchar_t)];

    // The on-screen log; ScreenLogDrawEnabled (SetScreenLogDraw) also sends the lines to it.
    ScreenLogState ScreenLog;
    std::atomic<int> ScreenLogDrawEnabled;
};
extern LogStateRecord LogState;

int CreateLogFile();
// Formats a wide format, in the log's language, into dest of units characters (terminator
// included) with the library's sets; the characters written, -1 on failure.
int FormatLogText(wchar_t *dest, int units, const wchar_t *format, va_list args);

// The on-screen log: its start (only with a main window and a graphics device), the font the flip
// makes, and the end.
int StartScreenLog();
int CreateScreenLogFont();
int EndScreenLog();
// Adds log text to the on-screen lines (a line feed ends a line; the oldest line goes when all 80 are used).
void ScreenLogAddText(const wchar_t *text);
// Copies the last `lines` lines of the on-screen log (all of them when it holds fewer) into dest,
// oldest first; their count.
int CopyScreenLogLines(wchar_t (*dest)[ScreenLogLineChars], int lines);
// Hooks of the on-screen log into graphics and fonts.
int ScreenLogAvailable();          // a main window and a graphics device exist
int CreateScreenLogFontHandle(int size, int *lostFlag);
int DeleteScreenLogFontHandle(int handle);

// Deletes any file at path and creates it holding only the byte-order mark.
int LogCreateFileWithMark(const wchar_t *path, const void *mark, int markBytes);
// Appends count UTF-16 units to the file at path (as UTF-8 when LogState.LogUtf8), retrying a busy file
// for 5 seconds, then sends the line to the debugger output. -1 when it could not write at all.
int LogAppendToFile(const wchar_t *path, const wchar_t *line, int count);
// The local date and time: year, month, day, hour, minute, second.
void LogLocalTime(int fields[6]);

} // namespace Morva

#endif
