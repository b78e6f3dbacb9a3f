// The driver's picture end to end: the sample image in every format the decoders read, drawn on
// the front screen and never presented by the program, shows in the window pixel for pixel; and
// the driver itself shows it when its folder is served by an archive packed with its key.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvbaseimage.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11state.h"
#include "windows/mvwindow.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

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

int WaitUntilShown(const Picture &picture, int tolerance, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (static_cast<int>(GetTickCount() - start) < timeoutMs) {
        MorvaTest::PumpFor(30);
        if (Difference(CaptureWindow(picture.Width, picture.Height), picture, tolerance).empty()) return 0;
    }
    return -1;
}

// A file of the sample picture and the tool that writes it from object.png.
struct Format {
    const wchar_t *Name;
    const wchar_t *Make;   // shell command, {in} and {out} standing for the two files; null: the test writes it
    int Tolerance;         // per channel: the device decodes block-compressed texels its own way
};

std::wstring Replaced(std::wstring text, const std::wstring &key, const std::wstring &value) {
    for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

bool MakeFormats(const TempFolder &folder, const std::vector<Format> &formats) {
    for (const Format &format : formats) {
        if (format.Make == nullptr) continue;
        const std::wstring command = Replaced(Replaced(format.Make, L"{in}", folder.Linux + L"/object.png"), L"{out}",
                                              folder.Linux + L"/" + format.Name);
        if (!MorvaTest::RunShell(command + L" >/dev/null 2>&1")) {
            ADD_FAILURE() << "could not write " << std::string(command.begin(), command.end());
            return false;
        }
    }
    return true;
}

// The second mip level of a block-compressed file as the library decodes it; empty without levels.
Picture SecondLevel(const std::wstring &path) {
    BaseImage image = {};
    if (LoadBaseImageFile(path.c_str(), &image) != 0) return Picture();
    Picture p;
    if (image.Format.Kind != 0 && image.MipLevels >= 2 && DecodeBlockBaseImage(&image, 1) == 0) {
        BaseImage level = image;
        level.Width = image.Width / 2;
        level.Height = image.Height / 2;
        level.Pitch = static_cast<uint32_t>(level.Width) * 4;
        level.MipLevels = 0;
        level.Pixels = static_cast<uint8_t *>(image.Pixels) + GetBaseImageLevelSize(&image, 0);
        p = FromBaseImage(level);
    }
    ReleaseBaseImage(&image);
    return p;
}

// Each file drawn on the front screen at (0, 0) and never presented by the program shows as the
// library decodes it (within the format's tolerance). With fileLevels the texture holds the
// file's own mip levels: drawn at half size it shows the second one.
void ExpectEachShows(const TempFolder &folder, const std::vector<Format> &formats, bool fileLevels = false) {
    for (const Format &format : formats) {
        const std::wstring path = folder.Windows + L"\\" + format.Name;
        const Picture expected = Decoded(path);
        ASSERT_EQ(expected.Width, 160) << format.Name;
        const int graph = GraphLoadFile(path.c_str());
        ASSERT_GE(graph, 0) << format.Name;
        ASSERT_EQ(ScreenGetTarget(), ScreenFrontHandle);
        ASSERT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
        EXPECT_EQ(WaitUntilShown(expected, format.Tolerance, 20000), 0)
            << format.Name << ": " << Difference(CaptureWindow(160, 120), expected, format.Tolerance);
        const Picture half = SecondLevel(path);
        if (fileLevels && half.Width > 0) {
            ASSERT_EQ(ScreenClear(), 0);
            ASSERT_EQ(GraphDrawStretch(0, 0, half.Width, half.Height, graph, 0), 0);
            EXPECT_EQ(WaitUntilShown(half, format.Tolerance, 20000), 0)
                << format.Name << " at half size: " << Difference(CaptureWindow(half.Width, half.Height), half, format.Tolerance);
        }
        GraphDelete(graph);
    }
}

// Block-compressed files as ImageMagick and nvcompress write them: DXT1, DXT3 and DXT5, with the
// full chain of mip levels and without (ImageMagick writes no levels for sizes that are not
// powers of two, nor DXT3, and DXT5 only for pictures with alpha).
const std::vector<Format> BlockFormats = {
    {L"im_dxt1.dds", L"convert {in} -define dds:compression=dxt1 -define dds:mipmaps=0 DDS:{out}", 8},
    {L"im_dxt5.dds", L"convert {in} -alpha set -define dds:compression=dxt5 DDS:{out}", 8},
    {L"nv_dxt1.dds", L"nvcompress -bc1 {in} {out}", 8},
    {L"nv_dxt1_nomips.dds", L"nvcompress -nomips -bc1 {in} {out}", 8},
    {L"nv_dxt3.dds", L"nvcompress -bc2 {in} {out}", 8},
    {L"nv_dxt3_nomips.dds", L"nvcompress -nomips -bc2 {in} {out}", 8},
    {L"nv_dxt5.dds", L"nvcompress -bc3 {in} {out}", 8},
    {L"nv_dxt5_nomips.dds", L"nvcompress -nomips -bc3 {in} {out}", 8},
};

UINT WithoutBlockFormats(DXGI_FORMAT format, UINT support) {
    return BackendD3D11_IsBlockCompressedFormat(format) ? 0 : support;
}

} // namespace

TEST(DriverPicture, EveryImageFormatShowsOnTheFrontScreenWithoutAPresent) {
    TempFolder folder(L"formats");
    ASSERT_TRUE(MakeObjectPng(folder));
    // The other formats by ImageMagick, the library's raw format by the test.
    const std::vector<Format> formats = {{L"object.png", nullptr, 0},
                                         {L"object.bmp", L"convert {in} BMP3:{out}", 0},
                                         {L"object.jpg", L"convert {in} JPEG:{out}", 0},
                                         {L"object.tga", L"convert {in} TGA:{out}", 0},
                                         {L"object.dds", L"convert {in} -define dds:compression=none DDS:{out}", 0},
                                         {L"object.bgra", nullptr, 0}};
    ASSERT_TRUE(MakeFormats(folder, formats));
    WriteBgra(folder.Windows + L"\\object.bgra", Decoded(folder.Windows + L"\\object.png"));

    // A 32-bit screen: at the driver's default of 16 bits, pictures without alpha become 16-bit
    // textures, in which the sample's pure colours survive exactly but a JPEG's in-between ones not.
    ASSERT_TRUE(StartGraphics(false, 640, 480, 32));
    ExpectEachShows(folder, formats);
    EndGraphics();
}

TEST(DriverPicture, BlockCompressedFilesShowOnBlockTexturesAndDecoded) {
    TempFolder folder(L"blocks");
    ASSERT_TRUE(MakeObjectPng(folder));
    ASSERT_TRUE(MakeFormats(folder, BlockFormats));
    // The library's decode, which the pictures are compared with, is near the sample itself.
    const Picture sample = Decoded(folder.Windows + L"\\object.png");
    for (const Format &format : BlockFormats) {
        const Picture decoded = Decoded(folder.Windows + L"\\" + format.Name);
        ASSERT_EQ(decoded.Pixels.size(), sample.Pixels.size()) << format.Name;
        int distant = 0;
        for (size_t i = 0; i < sample.Pixels.size(); i++)
            for (int shift = 0; shift < 24; shift += 8)
                if (abs(int(decoded.Pixels[i] >> shift & 255) - int(sample.Pixels[i] >> shift & 255)) > 64) {
                    distant++;
                    break;
                }
        EXPECT_LT(distant, 160 * 120 / 50) << format.Name;   // a few pixels of blocks with three colours
    }

    // Blocks straight into block-compressed textures.
    ASSERT_TRUE(StartGraphics(false, 640, 480, 32));
    ASSERT_EQ(D3D11.Formats.Texture[12], DXGI_FORMAT_BC1_UNORM);
    ASSERT_EQ(D3D11.Formats.Texture[16], DXGI_FORMAT_BC3_UNORM);
    ExpectEachShows(folder, BlockFormats, true);
    EndGraphics();

    // A device without block formats: the blocks are decoded into plain textures (16-bit ones
    // for DXT1, whose 5-bit channels take more of the tolerance).
    D3D11FormatSupportHook = WithoutBlockFormats;
    const bool started = StartGraphics(false, 640, 480, 32);
    D3D11FormatSupportHook = nullptr;
    ASSERT_TRUE(started);
    EXPECT_NE(D3D11.Formats.Texture[12], DXGI_FORMAT_BC1_UNORM);
    ExpectEachShows(folder, BlockFormats);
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
