// Failures and their reasons: every failing call that logs why leaves its own code and message as
// the last error, whatever failed before it (the library on Direct3D 11, for the device's limits).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "graphtest.h"
#include "testing.h"
#include "mvarchive.h"
#include "mvbaseimage.h"

using namespace Morva;
using namespace GraphTest;

namespace {

// One library run serves the whole suite. The size-limit cases below read GraphCaps, so the
// library has to be running before any failure is listed.
class LastErrors : public ::testing::Test {
protected:
    // The back end is asked for only after a successful start. A library running on another back
    // end counts as not started, so the suite fails at once instead of testing other limits.
    static void SetUpTestSuite() { Started = StartGraphics(false, 320, 240) && GetGraphicsBackend() == 2; }
    static void TearDownTestSuite() { EndGraphics(); }
    // A fatal failure in SetUp keeps the test body from running, so nothing below touches a
    // library that did not start.
    void SetUp() override { ASSERT_TRUE(Started) << "the library starts on Direct3D 11"; }
    static bool Started;
};
bool LastErrors::Started;

struct Failure {
    const char *Name;
    // Runs more than once, so it must give the same failure each time. Any clean-up inside it has
    // to leave the last error of the tested call in place.
    std::function<bool()> Fail;   // true when the call failed as it should
    int Code;
    // Only searched for within the message, so the wording around it may change. Where the call
    // has a name or a size of its own, that is the piece, which ties the message to this very
    // call.
    std::wstring InMessage;       // a piece of the logged reason
};

} // namespace

TEST_F(LastErrors, EachFailureReportsItsOwnReasonAfterAnother) {
    WriteBmp24(L"cells.bmp", Pattern(16, 16));
    // The lambdas below hold this by reference, so it has to outlive the failures list.
    const std::vector<uint8_t> junk(64, 0x5A);
    const std::vector<uint8_t> damagedArchive(256, 0x11);
    {
        // CREATE_ALWAYS replaces a file left by an aborted run. The share mode 0 locks out other
        // opens, so the handle must be closed before the archive case opens the file.
        HANDLE file = CreateFileW(L"damaged.mva", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, damagedArchive.data(), static_cast<DWORD>(damagedArchive.size()), &written, nullptr);
        CloseHandle(file);
    }
    // One past the device's own limit, so the request is too large on whatever device runs the
    // test.
    const int tooWide = GraphCaps.MaxTextureSize + 1;
    // Fails when the device limits were never filled in: a limit of 0 would give 1, a size that is
    // no error.
    ASSERT_GT(tooWide, 1);
    std::vector<Failure> failures = {
        {"a graph of a missing file", [] { return GraphLoadFile(L"missing graph.png") == -1; }, GraphErrorOpen,
         L"missing graph.png"},
        {"a screen larger than any device", [] { return ScreenSetMode(65536, 32768, 32, 0) == -1; }, ScreenErrorSize,
         L"65536"},
        {"a missing font data file", [] { return LoadFontDataFile(L"missing font.fntf") == -1; }, FontErrorOpen,
         L"missing font.fntf"},
        {"a render target wider than a texture", [tooWide] { return GraphCreateRenderTarget(tooWide, 16, 0) == -1; },
         GraphErrorSize, std::to_wstring(tooWide)},
        {"an image of a missing file",
         [] {
             BaseImage image = {};
             return LoadBaseImageFile(L"missing image.bmp", &image) == -1;
         },
         ImageErrorOpen, L"missing image.bmp"},
        {"a part of a render target as draw target",
         [] {
             // The part must exist before the refusal means anything, hence the check of its
             // handle. Both deletes run after the refused call and must not replace its error.
             const int target = GraphCreateRenderTarget(32, 32, 0), part = GraphDeriveRegion(0, 0, 16, 16, target);
             const bool refused = part >= 0 && ScreenSetTarget(part) == -1;
             GraphDelete(part);
             GraphDelete(target);
             return refused;
         },
         ScreenErrorTarget, L"描画可能グラフィックの一部分"},
        {"divided cells larger than their image",
         [] {
             int cells[4];
             // Two by two cells of 10 x 10 need 20 x 20 pixels, and cells.bmp has 16 x 16.
             return GraphLoadFileDivided(L"cells.bmp", 4, 2, 2, 10, 10, cells) == -1;
         },
         GraphErrorDivide, L"分割"},
        {"font data that is none",
         [&junk] { return LoadFontDataFromMemory(junk.data(), static_cast<int>(junk.size())) == -1; }, FontErrorData,
         L"フォントデータファイルを読み込めません"},
        {"an empty graph beyond any image", [] { return GraphCreateEmpty(40000, 8, 0) == -1; }, GraphErrorSize,
         L"40000"},
        {"a graph of data no decoder knows",
         [&junk] { return GraphLoadMemory(junk.data(), junk.size()) == -1; }, ImageErrorUnknown, L"画像データの形式"},
        {"a font type that does not exist", [] { return CreateFontToHandle(L"DejaVu Sans", 16, 6, 0x05) == -1; },
         FontErrorType, L"0x5"},
        {"an archive that is damaged",
         [] {
             Archive archive = {};
             return OpenArchive(&archive, L"damaged.mva", nullptr) != 0;
         },
         FileErrorArchive, L"damaged.mva"},
        {"text drawn with no font", [] { return DrawTextWithFont(0, 0, L"x", -1, 0xFFFFFF, 12345) == -1; },
         FontErrorHandle, L"フォントハンドル"},
    };
    // Neighbours differ in code: each failure comes right after a failure of another kind.
    for (size_t i = 0; i < failures.size(); i++) {
        // Wraps round, so the first failure follows the last one. The size is added before 1 is
        // taken away because i is unsigned and 0 - 1 would wrap to a huge index.
        const Failure &before = failures[(i + failures.size() - 1) % failures.size()];
        const Failure &now = failures[i];
        SCOPED_TRACE(std::string(now.Name) + ", after " + before.Name);
        // With equal codes, an error left over from the earlier call would pass for the new one.
        ASSERT_NE(before.Code, now.Code);
        EXPECT_TRUE(before.Fail());
        // Checked before the second call, so the old error is known to be there for the new one to
        // replace.
        EXPECT_EQ(GetLastErrorCode(), before.Code);
        EXPECT_TRUE(now.Fail());
        EXPECT_EQ(GetLastErrorCode(), now.Code);
        const std::wstring message = GetLastErrorMessage();
        EXPECT_NE(message.find(now.InMessage), std::wstring::npos) << std::string(message.begin(), message.end());
    }
    DeleteFileW(L"damaged.mva");
}
