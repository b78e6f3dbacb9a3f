// Loading graphs on the software path, where the pixels of every graph sit in a plain image the
// test can read: plain, divided and asynchronous loads, derived graphs, the transparent colour
// and its edge bleeding, sizes, deletion with shared pixels, and the restore of every graph.
#include "windowtesting.h"

#include "graphtest.h"
#include "mvasyncload.h"
#include "mvbaseimage.h"
#include "testing.h"

#include <gtest/gtest.h>

using namespace Morva;
using namespace GraphTest;

namespace {

// One start of the library for all: each test leaves no graph and the default settings behind.
class SoftwareGraphs : public ::testing::Test {
protected:
    // The result is only stored here; SetUp asserts it, and a fatal failure there keeps the test
    // body from running without a library.
    static void SetUpTestSuite() { Started = StartGraphics(true); }
    static void TearDownTestSuite() { EndGraphics(); }
    void SetUp() override {
        ASSERT_TRUE(Started);
        ASSERT_EQ(GetGraphicsBackend(), 0);
    }
    // This runs even when a test stopped at an ASSERT. Deleting every graph matters to the tests
    // that count handles, such as the one expecting a graph count of 0 after a failed load.
    void TearDown() override {
        GraphDeleteAll();
        ResetGraphLoadSettings();
        ResetDrawState();
    }
    static bool Started;
};
bool SoftwareGraphs::Started;

// The picture a load makes of an opaque picture: black turns transparent.
Picture WithTransparentBlack(Picture p) {
    // The alpha byte is masked out of the comparison, so opaque black matches. The match becomes
    // 0, with alpha cleared as well. The picture came by value, so the caller's stays as it was.
    for (uint32_t &c : p.Pixels)
        if ((c & 0xFFFFFF) == 0) c = 0;
    return p;
}

// Exact in all four channels, alpha included, because most of these tests are about transparency
// or shared pixels.
bool Same(const Picture &a, const Picture &b) { return Difference(a, b, 0, true).empty(); }

// Counts the graphs that share one set of pixels. The handle must belong to a ready graph, as the
// result of ReadyGraph is used unchecked.
int Refs(int graph) { return ReadyGraph(graph)->Orig->RefCount; }

} // namespace

TEST_F(SoftwareGraphs, FileLoadsKeepTheirPixelsAndSize) {
    Picture picture = Pattern(37, 23);
    // Pattern makes no black itself, so this is the one pixel expected to turn transparent.
    picture.At(3, 4) = 0xFF000000u;   // black: the default transparent colour
    WriteBmp24(L"plain.bmp", picture);
    const int graph = GraphLoadFile(L"plain.bmp");
    ASSERT_GE(graph, 0);
    int w = 0, h = 0;
    EXPECT_EQ(GraphQuerySize(graph, &w, &h), 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_TRUE(Same(SoftPixels(graph), WithTransparentBlack(picture)));
    EXPECT_EQ(GraphQuerySize(ScreenBackHandle, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // No graph has been given the next handle value, so it stands for an invalid one.
    EXPECT_EQ(GraphQuerySize(graph + 1, &w, &h), -1);
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 1), 0);   // the software path draws nothing and succeeds
    EXPECT_EQ(GraphDrawAt(0, 0, graph + 1, 1), -1);
}

TEST_F(SoftwareGraphs, TransparentColourAndItsSwitch) {
    Picture picture = Pattern(8, 8);
    picture.At(1, 1) = 0xFFFF00FFu;
    WriteBmp24(L"magenta.bmp", picture);
    SetTransColor(255, 0, 255);
    const int keyed = GraphLoadFile(L"magenta.bmp");
    // The colour and the switch are read when a graph is loaded: keyed was loaded before this call
    // and keeps its transparent pixel.
    SetUseTransColor(0);
    const int plain = GraphLoadFile(L"magenta.bmp");
    ASSERT_GE(keyed, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(SoftPixels(keyed).At(1, 1) >> 24, 0u);
    EXPECT_EQ(SoftPixels(keyed).At(2, 1) >> 24, 255u);
    EXPECT_EQ(SoftPixels(plain).At(1, 1), 0xFFFF00FFu);
}

TEST_F(SoftwareGraphs, BledEdgesTakeTheirNeighboursColourWithoutSpreading) {
    // Row: red, key, green, key, key. The key between red and green takes green (the later
    // write); the last key has no opaque neighbour and stays as it was.
    Picture picture;
    picture.Width = 5;
    picture.Height = 2;
    const uint32_t key = 0xFFFF00FFu;
    picture.Pixels = {0xFFFF0000u, key, 0xFF00FF00u, key, key, key, key, key, key, key};
    WriteBmp24(L"bleed.bmp", picture);
    SetTransColor(255, 0, 255);
    SetBleedTransColorEdges(1);
    const int graph = GraphLoadFile(L"bleed.bmp");
    ASSERT_GE(graph, 0);
    const Picture got = SoftPixels(graph);
    EXPECT_EQ(got.At(0, 0), 0xFFFF0000u);
    // Only the colour is taken over; alpha stays 0, so the pixel remains invisible.
    EXPECT_EQ(got.At(1, 0), 0x0000FF00u);
    EXPECT_EQ(got.At(2, 0), 0xFF00FF00u);
    // This pixel turns green but stays transparent, so it does not pass the colour on to its
    // right-hand neighbour.
    EXPECT_EQ(got.At(3, 0), 0x0000FF00u);
    EXPECT_EQ(got.At(4, 0), 0x00FF00FFu);   // two steps from green: not reached
    EXPECT_EQ(got.At(0, 1), 0x00FF0000u);   // below red
    EXPECT_EQ(got.At(2, 1), 0x0000FF00u);
    EXPECT_EQ(got.At(4, 1), 0x00FF00FFu);
}

TEST_F(SoftwareGraphs, MissingFilesFailWithTheirFullPath) {
    MorvaTest::StartFreshLog();
    EXPECT_EQ(GraphLoadFile(L"no such.png"), -1);
    wchar_t full[MAX_PATH];
    // The load was given a relative name while the message carries the full path, so the expected
    // text is built from the current directory.
    GetFullPathNameW(L"no such.png", MAX_PATH, full, nullptr);
    const auto lines = MorvaTest::ReadLogLines();
    EXPECT_GE(MorvaTest::FindLine(lines, std::wstring(L"画像ファイル ") + full + L" のオープンに失敗しました"), 0);
}

TEST_F(SoftwareGraphs, DividedCellsShareOnePictureAndItsSource) {
    const Picture picture = Pattern(64, 32);
    WriteBmp24(L"sheet.bmp", picture);
    int cells[7];
    // Seven cells of a grid of eight are asked for, filled row by row: cell 6 is column 2 of row
    // 1, at (32, 16).
    ASSERT_EQ(GraphLoadFileDivided(L"sheet.bmp", 7, 4, 2, 16, 16, cells), 0);
    for (int i = 0; i < 7; i++) {
        ASSERT_GE(cells[i], 0);
        EXPECT_TRUE(Same(SoftPixels(cells[i]), Crop(picture, (i % 4) * 16, (i / 4) * 16, 16, 16))) << i;
        EXPECT_EQ(ReadyGraph(cells[i])->Orig, ReadyGraph(cells[0])->Orig);
        EXPECT_EQ(ReadyGraph(cells[i])->RestoreSource, ReadyGraph(cells[0])->RestoreSource);
    }
    EXPECT_EQ(Refs(cells[0]), 7);   // the hidden parent is gone
    EXPECT_EQ(ReadyGraph(cells[0])->RestoreSource->RefCount, 7);

    // Deleting cells keeps the others whole; the last one takes the pixels with it.
    int lost = 0;
    // The library writes 1 through this pointer when the graph is deleted, so lost has to outlive
    // cell 6.
    GraphSetLostFlag(cells[6], &lost);
    for (int i = 0; i < 6; i++) EXPECT_EQ(GraphDelete(cells[i]), 0);
    EXPECT_EQ(Refs(cells[6]), 1);
    EXPECT_TRUE(Same(SoftPixels(cells[6]), Crop(picture, 32, 16, 16, 16)));
    EXPECT_EQ(GraphDelete(cells[6]), 0);
    EXPECT_EQ(lost, 1);
    // The handle is no longer valid after the first deletion, and a second one is refused instead
    // of touching freed pixels.
    EXPECT_EQ(GraphDelete(cells[6]), -1);
}

TEST_F(SoftwareGraphs, DividedLoadsLargerThanThePictureFail) {
    WriteBmp24(L"small.bmp", Pattern(40, 20));
    MorvaTest::StartFreshLog();
    // Filled with values other than -1, so the check below proves that the failing call wrote
    // every entry.
    int cells[4] = {1, 2, 3, 4};
    EXPECT_EQ(GraphLoadFileDivided(L"small.bmp", 4, 2, 2, 16, 16, cells), -1);   // 32 rows needed
    for (int cell : cells) EXPECT_EQ(cell, -1);
    const auto lines = MorvaTest::ReadLogLines();
    EXPECT_GE(MorvaTest::FindLine(lines, L"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定"), 0);
    EXPECT_GE(MorvaTest::FindLine(lines, L"画像ファイル "), 0);
    EXPECT_EQ(HandleTables[HandleType_Graph].Count, 0);   // nothing half made is left
    // Two by two cells of 8 pixels fit into 40 x 20, so only the count of 5 can be the cause of
    // this failure.
    EXPECT_EQ(GraphLoadFileDivided(L"small.bmp", 5, 2, 2, 8, 8, cells), -1);   // more cells than the grid
}

TEST_F(SoftwareGraphs, DerivedGraphsShowTheirRectangle) {
    const Picture picture = Pattern(50, 40);
    WriteBmp24(L"derive.bmp", picture);
    const int source = GraphLoadFile(L"derive.bmp");
    ASSERT_GE(source, 0);
    const int inner = GraphDeriveRegion(10, 5, 20, 20, source);
    ASSERT_GE(inner, 0);
    EXPECT_TRUE(Same(SoftPixels(inner), Crop(picture, 10, 5, 20, 20)));
    const int clipped = GraphDeriveRegion(40, 30, 20, 20, source);   // cut at the right and bottom
    int w, h;
    GraphQuerySize(clipped, &w, &h);
    // Starting at 40 with 20 wanted, only 10 of the 50 columns remain; likewise 10 of the 40 rows
    // from 30.
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    // The position counts from the corner of inner, not of the picture: 10 + 5 and 5 + 5 give (15,
    // 10).
    const int nested = GraphDeriveRegion(5, 5, 5, 5, inner);
    EXPECT_TRUE(Same(SoftPixels(nested), Crop(picture, 15, 10, 5, 5)));
    EXPECT_EQ(ReadyGraph(nested)->ImageOriginX, 15);
    // The source, inner, clipped and nested all hold the same pixels, even the one derived from a
    // derived graph.
    EXPECT_EQ(Refs(source), 4);
    // 50 and 40 are the first column and row past the picture. The last case would lie inside the
    // source, but inner is only 20 wide, and the limits are those of the graph passed in.
    for (const int bad : {GraphDeriveRegion(-1, 0, 5, 5, source), GraphDeriveRegion(50, 0, 5, 5, source),
                          GraphDeriveRegion(0, 40, 5, 5, source), GraphDeriveRegion(0, 0, 0, 5, source),
                          GraphDeriveRegion(0, 0, 5, 5, -1), GraphDeriveRegionF(49.5f, 0, 1, 1, inner)})
        EXPECT_EQ(bad, -1);
    EXPECT_GE(GraphDeriveRegionF(0.5f, 0.25f, 3.5f, 2, source), 0);
}

TEST_F(SoftwareGraphs, RestoreRebuildsEveryKindOfSource) {
    std::vector<SourceGraph> graphs;
    ASSERT_TRUE(LoadEverySource(&graphs));
    // Switched off only after the other graphs are loaded, so that unkept alone has nothing to be
    // restored from. TearDown sets it back.
    SetKeepRestoreSource(0);
    const int unkept = GraphLoadFile(L"source_file.bmp");
    ASSERT_GE(unkept, 0);
    graphs.push_back({unkept, Picture()});
    for (const SourceGraph &graph : graphs) {
        // What a lost device leaves behind.
        BaseImage *soft = static_cast<BaseImage *>(ReadyGraph(graph.Graph)->Orig->SoftImage);
        // Overwrites whole rows up to the pitch. Graphs that share pixels have them overwritten
        // more than once, which does no harm.
        memset(soft->Pixels, 0x5A, static_cast<size_t>(soft->Pitch) * static_cast<size_t>(soft->Height));
    }
    MorvaTest::StartFreshLog();
    ASSERT_EQ(RestoreAllGraphs(), 0);
    // Takes unkept out of the comparison, as it was added with an empty expected picture.
    graphs.pop_back();
    for (const SourceGraph &graph : graphs) EXPECT_TRUE(Same(SoftPixels(graph.Graph), graph.Expected)) << graph.Graph;
    // Neighbouring pixels of the pattern differ, so equal ones show that the fill value is still
    // there.
    EXPECT_EQ(SoftPixels(unkept).At(0, 0), SoftPixels(unkept).At(1, 0));   // left as the loss left it
    const auto lines = MorvaTest::ReadLogLines();
    const int start = MorvaTest::FindLine(lines, L"グラフィックを復帰します");
    EXPECT_GE(start, 0);
    // The search begins at the start message, so the completion message must follow it in the log.
    EXPECT_GT(MorvaTest::FindLine(lines, L"グラフィックの復帰が完了しました", start), start);
}

TEST_F(SoftwareGraphs, RestoreReportsFilesThatWentAway) {
    WriteBmp24(L"gone.bmp", Pattern(4, 4));
    const int graph = GraphLoadFile(L"gone.bmp");
    ASSERT_GE(graph, 0);
    // Restoring reads the file again, so removing it makes that one graph fail. The overall
    // restore still returns 0 and the failure appears only in the log.
    DeleteFileW(L"gone.bmp");
    MorvaTest::StartFreshLog();
    EXPECT_EQ(RestoreAllGraphs(), 0);
    EXPECT_GE(MorvaTest::FindLine(MorvaTest::ReadLogLines(), L"Image File Load Error : "), 0);
}

TEST_F(SoftwareGraphs, AsynchronousLoadsFinishOnTheLoaderThreads) {
    const Picture picture = Pattern(64, 48, 11);
    WriteBmp24(L"async.bmp", picture);
    SetUseAsyncLoad(1);
    const int graph = GraphLoadFile(L"async.bmp");
    int cells[6];
    const int divided = GraphLoadFileDivided(L"async.bmp", 6, 3, 2, 16, 16, cells);
    const int missing = GraphLoadFile(L"missing.bmp");
    // Switched off before the assertions, because one of them could end the test with the setting
    // still on for the tests after it.
    SetUseAsyncLoad(0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(divided, 0);
    ASSERT_GE(missing, 0);   // the failure shows when the load has run
    EXPECT_EQ(WaitHandleAsyncLoad(graph), 0);
    for (int cell : cells) EXPECT_EQ(WaitHandleAsyncLoad(cell), 0);
    WaitHandleAsyncLoad(missing);
    // A failed load removes its own graph, so the test waits until the handle has no record at
    // all.
    EXPECT_TRUE(MorvaTest::PumpUntil([&] { return ReadyGraph(missing) == nullptr && GraphRecordOf(missing) == nullptr; }));
    EXPECT_EQ(IsHandleAsyncLoading(graph), 0);
    // The pattern has no black, so the transparent colour changes nothing and the picture can be
    // compared as it is.
    EXPECT_TRUE(Same(SoftPixels(graph), picture));
    for (int i = 0; i < 6; i++) EXPECT_TRUE(Same(SoftPixels(cells[i]), Crop(picture, (i % 3) * 16, (i / 3) * 16, 16, 16))) << i;
    EXPECT_EQ(GraphDrawAt(0, 0, graph, 0), 0);
}

TEST_F(SoftwareGraphs, DeletingALoadingGraphCancelsOrAwaitsItsLoad) {
    WriteBmp24(L"cancel.bmp", Pattern(16, 16));
    SetUseAsyncLoad(1);
    const int graph = GraphLoadFile(L"cancel.bmp");
    SetUseAsyncLoad(0);
    ASSERT_GE(graph, 0);
    // The loader thread may or may not have begun this load by now, so only the state afterwards
    // is checked: no record and nothing left in the queue.
    EXPECT_EQ(GraphDelete(graph), 0);
    EXPECT_EQ(GraphRecordOf(graph), nullptr);
    EXPECT_EQ(AsyncLoadQueuedCount(), 0);
}

// This needs neither the fixture nor a started library, as the mode is only stored.
TEST(ScreenMode, OnlySupportedDepthsAreStored) {
    EXPECT_EQ(ScreenSetMode(800, 600, 24, 0), -1);
    EXPECT_EQ(ScreenSetMode(0, 600, 32, 0), -1);
    // A depth of 0 is accepted and stored as 16, while 24 and a width of 0 are refused.
    EXPECT_EQ(ScreenSetMode(800, 600, 0, 0), 0);
    int w, h, bits;
    ScreenGetMode(&w, &h, &bits);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(bits, 16);
    // The mode is global, so it is put back to the 640 x 480 with 16 bits that EndGraphics also
    // leaves.
    ScreenSetMode(640, 480, 16, 0);
}
