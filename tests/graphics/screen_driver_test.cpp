// The driver's picture end to end: the sample image in every format the decoders read, drawn on
// the front screen and never presented by the program, shows in the window pixel for pixel; and
// the driver itself shows it when its folder is served by an archive packed with its key.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvbaseimage.h"
#include "testing.h"
#include "windows/mvwindow.h"

#include <gtest/gtest.h>

#include <string.h>

using namespace Morva;
using namespace GraphTest;

namespace {

std::wstring Wide(const char *text) { return std::wstring(text, text + strlen(text)); }

// A Linux path as Wine sees it on drive Z:.
std::wstring OnDriveZ(const std::wstring &linux) {
    std::wstring out = L"Z:";
    for (wchar_t c : linux) out.push_back(c == L'/' ? L'\\' : c);
    return out;
}

// This run's part of names under /tmp: Wine numbers its processes per prefix, so the process id
// alone is shared by test runs of other prefixes on the same machine.
std::wstring RunSuffix() {
    static LARGE_INTEGER start = [] {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now;
    }();
    return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(start.QuadPart);
}

// A folder under /tmp seen from both sides: its Linux path and its Windows path.
struct TempFolder {
    std::wstring Linux, Windows;
    explicit TempFolder(const wchar_t *name) {
        Linux = L"/tmp/morva-" + std::wstring(name) + L"-" + RunSuffix();
        Windows = OnDriveZ(Linux);
        MorvaTest::RunShell(L"rm -rf " + Linux + L" && mkdir -p " + Linux + L"/data/img/obj");
    }
    ~TempFolder() { MorvaTest::RunShell(L"rm -rf " + Linux); }
};

// The driver's sample picture, drawn by its own script.
bool MakeObjectPng(const TempFolder &folder) {
    return MorvaTest::RunShell(L"bash " + Wide(MORVA_SOURCE_DIR) + L"/driver/make-object-png.sh " + folder.Linux +
                               L"/object.png >/dev/null 2>&1");
}

Picture Decoded(const std::wstring &path) {
    BaseImage image = {};
    if (LoadBaseImageFile(path.c_str(), &image) != 0) return Picture();
    Picture p = FromBaseImage(image);
    ReleaseBaseImage(&image);
    return p;
}

int WaitUntilShown(const Picture &picture, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (static_cast<int>(GetTickCount() - start) < timeoutMs) {
        MorvaTest::PumpFor(30);
        if (Difference(CaptureWindow(picture.Width, picture.Height), picture).empty()) return 0;
    }
    return -1;
}

} // namespace

TEST(DriverPicture, EveryImageFormatShowsOnTheFrontScreenWithoutAPresent) {
    TempFolder folder(L"formats");
    ASSERT_TRUE(MakeObjectPng(folder));
    // The other formats by ImageMagick, the library's raw format by the test.
    struct Format {
        const wchar_t *Name;
        const wchar_t *Convert;   // ImageMagick's output format and options, or null
    };
    const Format formats[] = {{L"object.png", nullptr},
                              {L"object.bmp", L"BMP3:"},
                              {L"object.jpg", L"JPEG:"},
                              {L"object.tga", L"TGA:"},
                              {L"object.dds", L"-define dds:compression=none DDS:"},
                              {L"object.bgra", nullptr}};
    for (const Format &format : formats) {
        if (format.Convert == nullptr) continue;
        ASSERT_TRUE(MorvaTest::RunShell(L"convert " + folder.Linux + L"/object.png " + format.Convert + folder.Linux +
                                        L"/" + format.Name))
            << format.Name;
    }
    WriteBgra(folder.Windows + L"\\object.bgra", Decoded(folder.Windows + L"\\object.png"));

    // A 32-bit screen: at the driver's default of 16 bits, pictures without alpha become 16-bit
    // textures, in which the sample's pure colours survive exactly but a JPEG's in-between ones not.
    ASSERT_TRUE(StartGraphics(false, 640, 480, 32));
    for (const Format &format : formats) {
        const std::wstring path = folder.Windows + L"\\" + format.Name;
        const Picture expected = Decoded(path);
        ASSERT_EQ(expected.Width, 160) << format.Name;
        const int graph = GraphLoadFile(path.c_str());
        ASSERT_GE(graph, 0) << format.Name;
        ASSERT_EQ(ScreenGetTarget(), ScreenFrontHandle);
        ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
        EXPECT_EQ(WaitUntilShown(expected, 20000), 0) << format.Name << ": "
                                                       << Difference(CaptureWindow(160, 120), expected);
        GraphDelete(graph);
    }
    EndGraphics();
}

namespace {

// One run of the driver in the folder: whether its window showed the picture, its exit code, its log.
struct DriverRun {
    bool Shown = false;
    DWORD ExitCode = 1;
    std::vector<MorvaTest::LogLine> Log;
};

DriverRun RunDriver(const TempFolder &folder, const wchar_t *arguments, const Picture &expected) {
    DriverRun run;
    std::wstring command = L"\"" + OnDriveZ(Wide(MORVA_DRIVER_EXE)) + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    EXPECT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.Windows.c_str(), &startup,
                               &process));
    if (process.hProcess == nullptr) return run;
    CloseHandle(process.hThread);
    // Whatever fails below, the driver does not outlive the run (a second one would not start).
    struct Ender {
        HANDLE Process;
        ~Ender() {
            if (WaitForSingleObject(Process, 0) != WAIT_OBJECT_0) TerminateProcess(Process, 9);
            CloseHandle(Process);
        }
    } ender = {process.hProcess};
    HWND window = nullptr;
    for (int i = 0; i < 600 && window == nullptr; i++) {
        Sleep(50);
        window = FindWindowW(nullptr, L"Morva");
    }
    EXPECT_NE(window, nullptr);
    const unsigned long x = window != nullptr ? MorvaTest::XWindowOf(window) : 0;
    EXPECT_NE(x, 0ul);
    if (x == 0) return run;
    // The driver never presents: the front screen's timer brings its drawing to the window.
    const std::wstring capture = L"/tmp/morva-driver-capture-" + RunSuffix() + L".bmp";
    for (int i = 0; i < 120 && !run.Shown; i++) {
        Sleep(250);
        if (!MorvaTest::RunShell(L"xwd -id " + std::to_wstring(x) + L" -silent | convert xwd:- -crop 160x120+0+0 +repage BMP3:" +
                                 capture))
            continue;
        run.Shown = Difference(Decoded(OnDriveZ(capture)), expected).empty();
    }
    MorvaTest::RunShell(L"rm -f " + capture);
    MorvaTest::Xdo(L"windowfocus --sync " + std::to_wstring(x));
    MorvaTest::Xdo(L"keydown space");
    Sleep(300);
    MorvaTest::Xdo(L"keyup space");
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
    run.Log = MorvaTest::ReadLogLines((folder.Windows + L"\\Log.txt").c_str());
    return run;
}

} // namespace

// The driver shows its picture from DATA.MVA; with --english it logs the same outline in English.
TEST(DriverPicture, TheDriverShowsItFromAnArchivePackedWithItsKey) {
    TempFolder folder(L"driver");
    ASSERT_TRUE(MakeObjectPng(folder));
    ASSERT_TRUE(MorvaTest::RunShell(L"mv " + folder.Linux + L"/object.png " + folder.Linux + L"/data/img/obj/object.png"));
    // DATA.MVA stands in for the data folder, which goes.
    std::wstring pack = L"\"" + OnDriveZ(Wide(MVARC_EXE)) + L"\" pack " + folder.Windows + L"\\data " + folder.Windows +
                        L"\\DATA.MVA --key mva";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &pack[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                               &process));
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const Picture expected = Decoded(folder.Windows + L"\\data\\img\\obj\\object.png");
    ASSERT_EQ(expected.Width, 160);
    ASSERT_TRUE(MorvaTest::RunShell(L"rm -rf " + folder.Linux + L"/data && test -f " + folder.Linux + L"/DATA.MVA"));

    const DriverRun japanese = RunDriver(folder, L"", expected);
    EXPECT_TRUE(japanese.Shown);
    EXPECT_EQ(japanese.ExitCode, 0u);
    EXPECT_GE(MorvaTest::FindLine(japanese.Log, L"Direct3D11 のオブジェクト合計数 : 0"), 0);

    const DriverRun english = RunDriver(folder, L" --english", expected);
    EXPECT_TRUE(english.Shown);
    EXPECT_EQ(english.ExitCode, 0u);
    EXPECT_GE(MorvaTest::FindLine(english.Log, L"Direct3D11 objects in all : 0"), 0);
    MorvaTest::ExpectEnglishOutline(japanese.Log, english.Log);
}
