// The log in English (SetLogEnglish): a start-up, a set of failures and the end, logged once in
// Japanese and once in English, give logs of the same outline with no Japanese left in the
// English one, in its lines or in the error record; Japanese stays the default.
#include <windows.h>

#include "mvarchive.h"
#include "mvlib.h"
#include "testing.h"

using namespace MorvaTest;

namespace {

const unsigned char NotAnImage[] = "neither BMP, PNG, JPEG, TGA, DDS nor BGRA";
// A BMP file header and the first 16 of the 40 bytes of its information header.
const unsigned char CutBmp[30] = {'B', 'M', 80, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4};
// A DDS header of 0 x 0 pixels.
const unsigned char EmptyDds[128] = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 7, 0x10};
const unsigned char NotFontData[] = "not font data at all";

void LoadImage(const unsigned char *bytes, size_t size) {
    Morva::BaseImage image;
    EXPECT_EQ(Morva::LoadBaseImageMemory(bytes, size, &image), -1);
}

// Each makes the library log a failure (and, for images, keep it as the last error).
const struct Failure {
    const char *Name;
    void (*Provoke)();
} Failures[] = {
    {"unknown image data", [] { LoadImage(NotAnImage, sizeof(NotAnImage)); }},
    {"cut BMP", [] { LoadImage(CutBmp, sizeof(CutBmp)); }},
    {"empty DDS", [] { LoadImage(EmptyDds, sizeof(EmptyDds)); }},
    {"missing image file", [] {
         Morva::BaseImage image;
         EXPECT_EQ(Morva::LoadBaseImageFile(L"no-such-picture.png", &image), -1);
     }},
    {"missing graph file", [] { EXPECT_EQ(Morva::GraphLoadFile(L"no-such-picture.png"), -1); }},
    {"damaged archive", [] {
         HANDLE file = CreateFileW(L"broken.mva", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         DWORD written = 0;
         WriteFile(file, NotAnImage, sizeof(NotAnImage), &written, nullptr);
         CloseHandle(file);
         EXPECT_EQ(Morva::GraphLoadFile(L"broken\\picture.png"), -1);
         DeleteFileW(L"broken.mva");
     }},
    {"damaged archive in memory", [] {
         unsigned char image[64] = {'M', 'V', 9};
         Morva::Archive archive;
         EXPECT_NE(Morva::OpenArchiveFromMemory(&archive, image, sizeof(image), nullptr, nullptr), 0);
     }},
    {"font data", [] { EXPECT_EQ(Morva::LoadFontDataFromMemory(NotFontData, sizeof(NotFontData)), -1); }},
    {"font type", [] { EXPECT_EQ(Morva::CreateFontToHandle(nullptr, 16, 6, 0x7F), -1); }},
};

struct LoggedRun {
    std::vector<LogLine> Lines;
    std::vector<std::wstring> Errors;   // the last error's message after each failure
};

LoggedRun LogStartFailuresAndEnd(int english) {
    Morva::ChangeWindowMode(0);   // so that both runs log the switch to window mode
    StartFreshLog();
    EXPECT_EQ(Morva::SetLogEnglish(english), 0);
    Morva::ChangeWindowMode(1);
    EXPECT_EQ(Morva::InitializeLibrary(), 0);
    LoggedRun run;
    for (const Failure &failure : Failures) {
        SCOPED_TRACE(failure.Name);
        failure.Provoke();
        run.Errors.push_back(Morva::GetLastErrorMessage());
    }
    Morva::EndLibrary();
    run.Lines = ReadLogLines();
    StartFreshLog();
    return run;
}

} // namespace

TEST(LogEnglish, StartFailuresAndEndKeepTheOutlineOfTheJapaneseLog) {
    const LoggedRun japanese = LogStartFailuresAndEnd(0);
    const LoggedRun english = LogStartFailuresAndEnd(1);
    ExpectEnglishOutline(japanese.Lines, english.Lines);
    ASSERT_EQ(english.Errors.size(), japanese.Errors.size());
    for (size_t i = 0; i < english.Errors.size(); i++) {
        SCOPED_TRACE(Failures[i].Name);
        EXPECT_FALSE(english.Errors[i].empty());
        EXPECT_FALSE(HasJapanese(english.Errors[i])) << testing::PrintToString(english.Errors[i]);
    }
    // A reason put into its line, and the default left byte for byte.
    EXPECT_EQ(japanese.Errors[1], L"BMP 画像の読み込みに失敗しました: ヘッダが欠けています\n");
    EXPECT_EQ(english.Errors[1], L"BMP image load failed: the header is cut short\n");
    EXPECT_GE(FindLine(english.Lines, L"The header of the archive (archive in memory) is not valid"), 0);
    EXPECT_GE(FindLine(japanese.Lines, L"アーカイブ (メモリ上のアーカイブ) のヘッダが正しくありません"), 0);
}
