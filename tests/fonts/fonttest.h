// Shared helpers of the font tests: the fixture that starts the font system over the software
// screen, GDI's own rendering of a string for comparison, and picture comparisons.
#ifndef MORVA_FONTS_FONTTEST_H
#define MORVA_FONTS_FONTTEST_H

// The system headers in the order the library includes them.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "softscreen.h"

namespace FontTest {

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The font's record (the test owns the handle).
Morva::FontHandleData *Font(int handle);
// Draws text white on a black screen (edge black) and returns the screen.
std::vector<uint32_t> DrawOnScreen(int font, const std::wstring &text, int x = 10, int y = 10, uint32_t edge = 0);
// GDI's rendering of the same text with the font's face: white on black into a DIB section, each
// character placed by GDI's own advance plus GDI's kerning amount, top-left at (x, y - leading / 2).
// antialiased: the face made again with antialiased quality.
std::vector<uint32_t> GdiOnScreen(int font, const std::wstring &text, bool antialiased, int x = 10, int y = 10);
// Largest per-channel difference and the mean absolute difference of the grey levels.
struct Difference {
    int Largest = 0;
    double Mean = 0;
    int Differing = 0;   // pixels that differ at all
    int Ink = 0;         // pixels that are not black in either picture
};
Difference Compare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
// Antialiased pictures whose grey levels follow different curves (GDI brightens its levels): the
// pixels inked in only one of them, and the mean distance of the pixels of b from the mean that
// b has for the same level of a (the curve itself is allowed to differ).
struct LevelDifference {
    int InkedInOne = 0;         // faint pixels (levels up to 96) may be dropped by one of them
    int StrongInkedInOne = 0;   // pixels above 96 in one picture and empty in the other
    int Ink = 0;
    double MeanOffCurve = 0;
};
LevelDifference CompareLevels(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
// Writes a picture as a PGM file (for looking at a failure).
void SavePgm(const std::vector<uint32_t> &pixels, const char *path);
// Path of the generator built with the tests.
std::wstring GeneratorPath();
// Runs the generator with the arguments; returns its exit code.
unsigned long RunGenerator(const std::wstring &arguments);
std::vector<uint8_t> ReadBytes(const std::wstring &path);
// A CreateFontW that makes no face at all (for the operating-system table).
HFONT WINAPI NoFace(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR);

} // namespace FontTest

#endif
