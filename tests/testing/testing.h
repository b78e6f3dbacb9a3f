// Helpers shared by the test executables: reading the log, resetting library state.
#ifndef MORVA_TESTING_H
#define MORVA_TESTING_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace MorvaTest {

std::vector<unsigned char> ReadFileBytes(const wchar_t *path);
bool FileExists(const wchar_t *path);
void DeleteFileIfAny(const wchar_t *path);

// The log file as UTF-16 text after its byte-order mark (a UTF-8 log is converted).
std::wstring ReadLog(const wchar_t *path = L"Log.txt");

// One logged line, split into its time stamp, indent and text.
struct LogLine {
    bool HasStamp;
    int Stamp;
    int Indent;
    std::wstring Text;
};
std::vector<LogLine> ReadLogLines(const wchar_t *path = L"Log.txt");
// The index of the first line at or after `from` whose text starts with `prefix`; -1 if none.
int FindLine(const std::vector<LogLine> &lines, const std::wstring &prefix, int from = 0);

// Deletes Log.txt and makes the next entry create it anew with default settings.
void StartFreshLog();

// True when the text holds Japanese: kana, CJK ideographs and symbols, full-width forms.
bool HasJapanese(const std::wstring &text);
// Expects an English log (SetLogEnglish) to have the outline of the Japanese log of the same run:
// as many lines, each with or without its time stamp as there and at the same indent, and no
// Japanese in any line.
void ExpectEnglishOutline(const std::vector<LogLine> &japanese, const std::vector<LogLine> &english);

// Runs one test of this executable in a child process with MORVA_CHILD=<role> in its
// environment (the test checks IsChild(role) to do its child part) and returns the exit code.
// Use it for code that ends the process, such as fatal errors and heap halts.
unsigned long RunSelfAsChild(const char *gtestFilter, const wchar_t *role, unsigned long timeoutMs = 60000);
// The same with another program (such as a copy of this one elsewhere), in the current directory
// given (null: this one's).
unsigned long RunProgramAsChild(const std::wstring &program, const char *gtestFilter, const wchar_t *role,
                                const wchar_t *currentDir, unsigned long timeoutMs = 60000);
bool IsChild(const wchar_t *role);

} // namespace MorvaTest

#endif
