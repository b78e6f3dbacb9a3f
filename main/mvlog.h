// What the log core needs from the platform: the file itself and the clock.
#ifndef MVLOG_H
#define MVLOG_H

#include "mvlib.h"

namespace Morva {

// Deletes any file at path and creates it holding only the byte-order mark.
int LogCreateFileWithMark(const wchar_t *path, const void *mark, int markBytes);
// Appends count UTF-16 units to the file at path (as UTF-8 when LogUtf8), retrying a busy file
// for 5 seconds, then sends the line to the debugger output. -1 when it could not write at all.
int LogAppendToFile(const wchar_t *path, const wchar_t *line, int count);
// The local date and time: year, month, day, hour, minute, second.
void LogLocalTime(int fields[6]);

} // namespace Morva

#endif
