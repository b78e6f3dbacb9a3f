// The present path: the screen copied into the window's buffer at its size, or scaled keeping
// its aspect ratio and centred on the background colour, and what reaches the X screen.
#include "d3d11testing.h"

#include "testing.h"
#include "windowtesting.h"
#include "mvwindowhooks.h"
#include "windows/mvwindow.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

// One library run with a 160 x 120 screen for the whole suite.
class D3D11Present : public ::testing::Test {
  public:
    static void SetUpTestSuite() { Started = StartBackend(160, 120); }
    static void TearDownTestSuite() { EndBackend(); }

  protected:
    void SetUp() override {
        if (!Started) GTEST_SKIP() << "the Direct3D 11 back end did not start";
    }
    void TearDown() override { ScreenState.BackgroundColor = 0; }
    static bool Started;
};
bool D3D11Present::Started;

// Scales the main window so that its client area is width x height.
bool SetClientSize(int width, int height) {
    int screenWidth, screenHeight;
    GetScreenSize(&screenWidth, &screenHeight);
    SetWindowSizeExtendRate(static_cast<double>(width) / screenWidth, static_cast<double>(height) / screenHeight);
    PumpFor(50);
    RECT client = {};
    GetClientRect(WindowState.MainWindow, &client);
    return client.right == width && client.bottom == height;
}

std::vector<uint32_t> ReadWindow(int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    BaseImage image = {};
    if (BackendD3D11_ReadWindowBuffer(x, y, width, height, &image) != 0) return pixels;
    for (int row = 0; row < height; row++) {
        const uint32_t *line = reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(image.Pixels) + row * image.Pitch);
        pixels.insert(pixels.end(), line, line + width);
    }
    ReleaseBaseImage(&image);
    return pixels;
}

// The screen: left half red, right half blue, a green pixel at the top-left corner.
void DrawHalves(int width, int height) {
    BackendD3D11_ClearTarget(0);
    const BackendDrawState state = DrawState(0);
    State_Apply(DrawFlag2D, &state);
    DrawBox(0, 0, static_cast<float>(width / 2), static_cast<float>(height), 0xFFFF0000);
    DrawBox(static_cast<float>(width / 2), 0, static_cast<float>(width / 2), static_cast<float>(height), 0xFF0000FF);
    DrawBox(0, 0, 1, 1, 0xFF00FF00);
}

TEST_F(D3D11Present, SameSizeCopiesTheScreenPixelForPixel) {
    ASSERT_TRUE(SetClientSize(160, 120));
    DrawHalves(160, 120);
    ASSERT_EQ(BackendD3D11_ComposeWindowBuffer(), 0);
    const std::vector<uint32_t> row = ReadWindow(0, 0, 160, 1);
    ASSERT_EQ(row.size(), 160u);
    EXPECT_EQ(row[0] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(row[79] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row[80] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(BackendD3D11_Present(0), 0);
}

TEST_F(D3D11Present, LargerWindowKeepsAspectAndCentres) {
    ScreenState.BackgroundColor = 0x336699;
    ASSERT_TRUE(SetClientSize(400, 200));
    DrawHalves(160, 120);
    ASSERT_EQ(BackendD3D11_ComposeWindowBuffer(), 0);
    // Scale min(400 / 160, 200 / 120) = 5 / 3: 267 x 200 at x = 66.
    const std::vector<uint32_t> row = ReadWindow(0, 100, 400, 1);
    ASSERT_EQ(row.size(), 400u);
    EXPECT_EQ(row[0] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(row[65] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(row[67] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row[196] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row[202] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(row[331] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(row[334] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(row[399] & 0xFFFFFF, 0x336699u);
    // The top-left screen pixel became a block of about 5 / 3 pixels.
    const std::vector<uint32_t> corner = ReadWindow(66, 0, 2, 1);
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_EQ(corner[0] & 0xFFFFFF, 0x00FF00u);
    // A taller window centres vertically instead.
    ASSERT_TRUE(SetClientSize(160, 240));
    ASSERT_EQ(BackendD3D11_ComposeWindowBuffer(), 0);
    const std::vector<uint32_t> column = ReadWindow(10, 0, 1, 240);
    ASSERT_EQ(column.size(), 240u);
    EXPECT_EQ(column[59] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(column[60] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(column[179] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(column[180] & 0xFFFFFF, 0x336699u);
}

TEST_F(D3D11Present, PresentedPictureReachesTheScreen) {
    ASSERT_TRUE(SetClientSize(160, 120));
    DrawHalves(160, 120);
    POINT origin = {0, 0};
    ClientToScreen(WindowState.MainWindow, &origin);
    const std::wstring file = L"/tmp/morva-shot-" + std::to_wstring(GetCurrentProcessId()) + L".rgb";
    const std::wstring shot = L"xwd -root -silent | convert xwd:- -crop 160x1+" + std::to_wstring(origin.x) + L"+" +
                              std::to_wstring(origin.y + 60) + L" -depth 8 rgb:" + file;
    // The device finishes a present on its own thread: the picture shows up a little later. Each
    // present shows the same screen again (its pixels outlive a present).
    std::vector<unsigned char> rgb;
    const DWORD start = GetTickCount();
    do {
        ASSERT_EQ(BackendD3D11_Present(0), 0);
        PumpFor(100);
        ASSERT_TRUE(RunShell(shot));
        rgb = ReadFileBytes((L"Z:" + file).c_str());
        ASSERT_EQ(rgb.size(), 160u * 3u);
    } while (!(rgb[10 * 3] == 255 && rgb[150 * 3 + 2] == 255) && GetTickCount() - start < 15000);
    DeleteFileIfAny((L"Z:" + file).c_str());
    EXPECT_EQ(rgb[10 * 3], 255);
    EXPECT_EQ(rgb[10 * 3 + 2], 0);
    EXPECT_EQ(rgb[150 * 3], 0);
    EXPECT_EQ(rgb[150 * 3 + 2], 255);
}

} // namespace
