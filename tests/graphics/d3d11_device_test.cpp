// The back end on a real device: its start-up log, the format table against a device narrowed by
// the test hook, the release order and the report of objects still alive.
#include "d3d11testing.h"

#include "testing.h"
#include "windowtesting.h"

using namespace Morva;
using namespace MorvaTest;

namespace {

// The lines between the report's opening line and its sum.
std::vector<std::wstring> ReportLines(const std::vector<LogLine> &lines, int *sum) {
    // Returns an empty list both when the report names no objects and when there is no report at
    // all; the sum tells the two apart, as it stays -1 unless a total line is found.
    std::vector<std::wstring> report;
    *sum = -1;
    int at = -1;
    // There is no break here, so the last opening line wins and the report of the latest run is
    // read when the log holds several.
    for (int i = 0; i < static_cast<int>(lines.size()); i++)
        if (lines[i].Text == L"Direct3D11 のオブジェクト数を出力") at = i;
    if (at < 0) return report;
    for (int i = at + 1; i < static_cast<int>(lines.size()); i++) {
        const std::wstring &text = lines[i].Text;
        const std::wstring total = L"Direct3D11 のオブジェクト合計数 : ";
        // A prefix test: the number after the colon is the sum, and the total line ends the report
        // without being added to it.
        if (text.compare(0, total.size(), total) == 0) {
            *sum = std::stoi(text.substr(total.size()));
            break;
        }
        report.push_back(text);
    }
    return report;
}

// The back end has to be shut down before the log is read, because the last expected steps are the
// library releases and the object report.
TEST(D3D11Device, StartsLogsAndReleasesEverything) {
    ASSERT_TRUE(StartBackend());
    EXPECT_EQ(BackendD3D11_Active(), 1);
    EXPECT_EQ(BackendD3D11_Setup(), 0);   // already running
    EXPECT_GE(D3D11.FeatureLevel, D3D_FEATURE_LEVEL_11_0);
    EXPECT_EQ(D3D11DeviceLimits.MaxTextureSize, 16384);
    EXPECT_GT(D3D11Counters.PixelShader, 200);
    EndBackend();
    EXPECT_EQ(BackendD3D11_Active(), 0);

    const std::vector<LogLine> lines = ReadLogLines();
    // The steps are listed in the order they must be logged. The feature level entry stops after
    // "11_" so that the minor level is left open.
    const wchar_t *steps[] = {
        L"d3d11.dll の読み込み.... 成功",
        L"dxgi.dll の読み込み.... 成功",
        L"API CreateDXGIFactory1 のアドレスを取得します.... 成功",
        L"IDXGIFactory1 を作成します.... 成功",
        L"API D3D11CreateDevice のアドレスを取得します.... 成功",
        L"IDXGIAdapter を取得します.... 成功",
        L"Direct3D 11 FeatureLevel 11_0 以上を対象とします",
        L"ID3D11Device オブジェクトを取得します.... 成功",
        L"IDXGIDevice1 を取得します.... 成功",
        L"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました",
        L"[ウインドウモード 320x240]",
        L"IDXGISwapChain を作成します.... 成功",
        L"IDXGIFactory->CreateSwapChain の戻り値：0x00000000",
        L"Graphics Device:",
        L"画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
        L"使用する機能レベル:D3D_FEATURE_LEVEL_11_",
        L"同時にレンダリングできるバッファの数:8",
        L"最大テクスチャサイズ　幅:16384 高さ:16384",
        L"標準描画用の頂点バッファの作成.... 成功",
        L"シェーダーコード関係の初期化.... 成功",
        L"各種シェーダー用定数バッファの作成.... 成功",
        L"各種 ID3D11InputLayout の作成.... 成功",
        L"画像の単純転送処理の初期化... 成功",
        L"深度バッファを作成します.... 成功",
        L"d3d11.dll の解放 1",
        L"dxgi.dll の解放 1",
        L"Direct3D11 のオブジェクト数を出力",
    };
    int at = 0;
    for (const wchar_t *step : steps) {
        const int found = FindLine(lines, step, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << testing::PrintToString(std::wstring(step));
        // The next search starts after the line just found, which is what checks the order. A
        // missing step leaves the position alone, so the later steps are still checked from the
        // last good one.
        if (found >= 0) at = found + 1;
    }
    int sum = 0;
    // ReportLines sets the sum to -1 first, so a log without a report fails the check for 0 below.
    EXPECT_TRUE(ReportLines(lines, &sum).empty());
    EXPECT_EQ(sum, 0);
}

TEST(D3D11Device, ReportNamesObjectsLeftAlive) {
    ASSERT_TRUE(StartBackend());
    TestOrig *orig = MakeOrig(16, 16, 9);
    ASSERT_NE(orig, nullptr);
    // End without releasing the graph's texture and view.
    BackendD3D11_Terminate();
    // The back end is already gone. With its pieces cleared, the orig has no textures left to
    // release and only its own memory is freed.
    orig->Pieces.clear();
    FreeOrig(orig);
    EndLibraryAndReset();
    int sum = 0;
    const std::vector<std::wstring> report = ReportLines(ReadLogLines(), &sum);
    // One orig of a single piece owns one texture and one view of it, so two lines of 1 and a sum
    // of 2 are expected.
    EXPECT_EQ(report, (std::vector<std::wstring>{L"ID3D11Texture2D : 1", L"ID3D11ShaderResourceView : 1"}));
    EXPECT_EQ(sum, 2);
    // The next run starts counting anew.
    ASSERT_TRUE(StartBackend());
    EndBackend();
    ReportLines(ReadLogLines(), &sum);
    EXPECT_EQ(sum, 0);
}

// Stands in for the device's answer about a format: two formats report no support at all, the
// others keep what the device said.
UINT WithoutB5G6R5(DXGI_FORMAT format, UINT support) {
    return format == DXGI_FORMAT_B5G6R5_UNORM || format == DXGI_FORMAT_BC2_UNORM ? 0 : support;
}

// Coordinates must stay below 32 so that no channel leaves its byte: x = 31 gives red 248 and blue
// 7.
uint32_t Gradient(int x, int y) { return 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | uint32_t(255 - x * 8); }

TEST(D3D11Device, NarrowedDeviceFallsBackAndStillDraws) {
    D3D11FormatSupportHook = WithoutB5G6R5;
    const bool started = StartBackend();
    // The hook is global, so it is cleared before the assertion; a failed start would otherwise
    // return early and leave later tests with the narrowed device.
    D3D11FormatSupportHook = nullptr;
    ASSERT_TRUE(started);
    EXPECT_EQ(D3D11.Formats.Texture[6], DXGI_FORMAT_B5G5R5A1_UNORM);
    EXPECT_EQ(D3D11.Formats.Texture[7], DXGI_FORMAT_B8G8R8X8_UNORM);
    EXPECT_EQ(D3D11.Formats.Texture[14], DXGI_FORMAT_R8G8B8A8_UNORM);   // S3TC kind 3 without BC2
    // A 16-bit graph on the fallback format keeps its picture (5 bits per channel).
    TestOrig *orig = MakeOrig(32, 32, 6);
    ASSERT_NE(orig, nullptr);
    EXPECT_EQ(orig->Records[0].Format, DXGI_FORMAT_B5G5R5A1_UNORM);
    BaseImage image = MakeImage(32, 32, Gradient);
    ASSERT_EQ(Upload(orig, image), 0);
    // There is no fixture here, so the test picks the draw target and clears it itself.
    BackendD3D11_SetRenderTarget(0, nullptr);
    BackendD3D11_ClearTarget(0);
    State_SetTexture(&orig->Pieces[0]);
    const BackendDrawState state = DrawState(0);
    State_Apply(DrawFlag2D, &state);
    DrawQuad(0, 0, 32, 32);
    const std::vector<uint32_t> pixels = ReadTarget(0, 0, 32, 32);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // The tolerance covers the loss to 5 bits: red 240 (x = 30) keeps 30 of 31 steps, which reads
    // back as 247, 7 away.
    for (int y = 0; y < 32; y += 3)
        for (int x = 0; x < 32; x += 3)
            EXPECT_TRUE(Near(pixels[y * 32 + x], Gradient(x, y), 8)) << x << "," << y << " " << Hex(pixels[y * 32 + x]);
    State_SetTexture(nullptr);
    FreeOrig(orig);
    ReleaseBaseImage(&image);
    EndBackend();
}

} // namespace
