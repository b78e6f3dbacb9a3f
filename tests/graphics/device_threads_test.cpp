// Device work stays on the main thread: while the loader threads load graphs, divided graphs (some
// of them failing), multisampled render targets and font data, a main thread that draws and reads
// back every frame sees every picture right, and no device call comes from any other thread.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvfontdata.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11.h"

#include <gtest/gtest.h>

using namespace Morva;
using namespace GraphTest;

namespace {

class DeviceThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartGraphics(false, 320, 240)); }
    void TearDown() override { EndGraphics(); }
};

// The loads of one frame, each of a kind that ends in device work on its loader thread.
struct FrameLoads {
    std::vector<int> Handles;      // graphs and fonts still to finish
    void Queue(const std::vector<uint8_t> &fontData) {
        SetUseAsyncLoad(1);
        Handles.push_back(GraphLoadFile(L"threads_picture.bmp"));
        int cells[4];
        if (GraphLoadFileDivided(L"threads_sheet.bmp", 4, 4, 1, 16, 16, cells) == 0)
            Handles.insert(Handles.end(), cells, cells + 4);
        // Cells larger than the picture: the whole picture becomes a graph first, then the load fails.
        int tooLarge[4];
        if (GraphLoadFileDivided(L"threads_sheet.bmp", 4, 4, 1, 32, 32, tooLarge) == 0)
            Handles.insert(Handles.end(), tooLarge, tooLarge + 4);
        // A multisampled render target.
        GraphLoadSettings.Params.DrawValid = 1;
        GraphLoadSettings.Params.DrawValidMultiSampleCount = 4;
        Handles.push_back(GraphLoadFile(L"threads_picture.bmp"));
        GraphLoadSettings.Params.DrawValid = 0;
        GraphLoadSettings.Params.DrawValidMultiSampleCount = 0;
        SetUseAsyncLoad(0);
        Handles.push_back(LoadFontDataFromMemory(fontData.data(), static_cast<int>(fontData.size()), 1, 1));
    }
    // Deletes what has finished (a failed load's handle is gone already); the number left.
    size_t DeleteFinished() {
        std::vector<int> left;
        for (int handle : Handles) {
            const int loading = IsHandleAsyncLoading(handle);
            if (loading == 1) left.push_back(handle);
            else if (loading == 0 && DeleteFontHandle(handle) != 0) GraphDelete(handle);
        }
        Handles = left;
        return Handles.size();
    }
};

} // namespace

TEST_F(DeviceThreads, LoaderThreadsLeaveTheDeviceToTheMainThread) {
    WriteBmp24(L"threads_picture.bmp", Pattern(48, 40, 7));
    WriteBmp24(L"threads_sheet.bmp", Pattern(64, 16, 8));
    const std::vector<uint8_t> fontData(DefaultFontDataFile, DefaultFontDataFile + DefaultFontDataFileBytes);
    const Picture one = Pattern(8, 8, 1), two = Pattern(8, 8, 2);
    BaseImage oneImage = ToBaseImage(one), twoImage = ToBaseImage(two);
    const int graphs[2] = {GraphFromBaseImage(&oneImage), GraphFromBaseImage(&twoImage)};
    ReleaseBaseImage(&oneImage);
    ReleaseBaseImage(&twoImage);
    ASSERT_GE(graphs[0], 0);
    ASSERT_GE(graphs[1], 0);
    // Every frame draws a checkerboard of the two graphs: each draw closes a batch.
    constexpr int Columns = 40, Rows = 30;
    Picture expected = Filled(Columns * 8, Rows * 8, 0);
    for (int y = 0; y < expected.Height; y++)
        for (int x = 0; x < expected.Width; x++)
            expected.At(x, y) = ((x / 8 + y / 8) % 2 == 0 ? one : two).At(x % 8, y % 8);

    ScreenSetTarget(ScreenBackHandle);
    const int before = BackendD3D11_OffThreadCalls();
    FrameLoads loads;
    int frames = 0, wrong = 0;
    std::string firstWrong;
    for (; frames < 200; frames++) {
        loads.Queue(fontData);
        ScreenClear();
        for (int row = 0; row < Rows; row++)
            for (int column = 0; column < Columns; column++)
                GraphDrawAt(column * 8, row * 8, graphs[(column + row) % 2], 0);
        const std::string difference = Difference(ReadTarget(0, 0, expected.Width, expected.Height), expected);
        if (!difference.empty() && wrong++ == 0) firstWrong = "frame " + std::to_string(frames) + ": " + difference;
        ScreenPresent();
        ProcessWindowMessages();
        loads.DeleteFinished();
    }
    EXPECT_TRUE(MorvaTest::PumpUntil([&] { return loads.DeleteFinished() == 0; }, 60000));
    EXPECT_EQ(wrong, 0) << "of " << frames << " frames; first " << firstWrong;
    EXPECT_EQ(BackendD3D11_OffThreadCalls() - before, 0);

    // The loads did their work: a graph loaded meanwhile shows its picture.
    SetUseAsyncLoad(1);
    const int loaded = GraphLoadFile(L"threads_picture.bmp");
    SetUseAsyncLoad(0);
    ASSERT_EQ(WaitHandleAsyncLoad(loaded), 0);
    ScreenClear();
    ASSERT_EQ(GraphDrawAt(0, 0, loaded, 0), 0);
    EXPECT_EQ(Difference(ReadTarget(0, 0, 48, 40), Pattern(48, 40, 7)), "");
}
