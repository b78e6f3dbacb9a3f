// Draw info: which texture pieces a graph's rectangle covers, where each visible part starts in
// its texture and on the graph, and records that grow past four entries.
#include "mvgraph.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morva;

namespace {

// An orig of the given size cut into pieces by the two lists of piece lengths.
struct FakeOrig {
    GraphOrig Orig = {};
    std::vector<OrigTexture> Pieces;

    FakeOrig(int width, int height, std::vector<int> widths, std::vector<int> heights) {
        Orig.Width = width;
        Orig.Height = height;
        Orig.RefCount = 1;
        int y = 0;
        for (int h : heights) {
            int x = 0;
            for (int w : widths) {
                OrigTexture piece = {};
                piece.X = x;
                piece.Y = y;
                piece.TexWidth = w;
                piece.TexHeight = h;
                piece.UsedWidth = width - x < w ? width - x : w;
                piece.UsedHeight = height - y < h ? height - y : h;
                Pieces.push_back(piece);
                x += w;
            }
            y += h;
        }
        Orig.Pieces = Pieces.data();
        Orig.TextureNum = static_cast<int>(Pieces.size());
    }
};

std::vector<TextureDrawInfo> Compute(const FakeOrig &orig, float x, float y, float w, float h, int useFloats) {
    std::vector<TextureDrawInfo> out(orig.Pieces.size());
    const int n = ComputeDrawInfo(&orig.Orig, x, y, w, h, useFloats, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(DrawInfo, WholeGraphOnOnePieceMapsToItsUsedPart) {
    FakeOrig orig(300, 200, {512}, {256});
    const std::vector<TextureDrawInfo> info = Compute(orig, 0, 0, 300, 200, 0);
    ASSERT_EQ(info.size(), 1u);
    const TextureDrawInfo &d = info[0];
    EXPECT_EQ(d.Texture, &orig.Pieces[0]);
    EXPECT_EQ(d.Width, 300);
    EXPECT_EQ(d.Height, 200);
    const float expected[4][4] = {{0, 0, 0, 0}, {300, 0, 300.0f / 512, 0}, {0, 200, 0, 200.0f / 256},
                                  {300, 200, 300.0f / 512, 200.0f / 256}};
    for (int c = 0; c < 4; c++) {
        EXPECT_FLOAT_EQ(d.Vertex[c].x, expected[c][0]) << c;
        EXPECT_FLOAT_EQ(d.Vertex[c].y, expected[c][1]) << c;
        EXPECT_FLOAT_EQ(d.Vertex[c].u, expected[c][2]) << c;
        EXPECT_FLOAT_EQ(d.Vertex[c].v, expected[c][3]) << c;
    }
    // Top-left lies above the anti-diagonal, bottom-right below it; the other two lie on it.
    EXPECT_EQ(d.BelowAntiDiagonal[0], 1);
    EXPECT_EQ(d.BelowAntiDiagonal[1], 1);
    EXPECT_EQ(d.BelowAntiDiagonal[2], 1);
    EXPECT_EQ(d.BelowAntiDiagonal[3], 0);
}

TEST(DrawInfo, RegionsAcrossPiecesSplitAtTheirEdges) {
    // A 2500 x 300 image on a device of 2048: pieces 2048 and 512 across, 512 down.
    FakeOrig orig(2500, 300, {2048, 512}, {512});
    struct Case {
        float X, Y, W, H;
        std::vector<std::vector<int>> Parts;   // piece, DrawX, TexX, Width, DrawY, TexY, Height
    };
    const Case cases[] = {
        {0, 0, 2500, 300, {{0, 0, 0, 2048, 0, 0, 300}, {1, 2048, 0, 452, 0, 0, 300}}},
        {2000, 10, 100, 50, {{0, 0, 2000, 48, 0, 10, 50}, {1, 48, 0, 52, 0, 10, 50}}},
        {2100, 0, 32, 32, {{1, 0, 52, 32, 0, 0, 32}}},
        {100, 290, 16, 16, {{0, 0, 100, 16, 0, 290, 10}}},   // cut at the image's bottom edge
    };
    for (const Case &c : cases) {
        const std::vector<TextureDrawInfo> info = Compute(orig, c.X, c.Y, c.W, c.H, 0);
        ASSERT_EQ(info.size(), c.Parts.size()) << c.X;
        for (size_t i = 0; i < info.size(); i++) {
            const std::vector<int> &p = c.Parts[i];
            const TextureDrawInfo &d = info[i];
            EXPECT_EQ(d.Texture, &orig.Pieces[static_cast<size_t>(p[0])]) << c.X << " part " << i;
            EXPECT_EQ(d.DrawX, p[1]) << c.X << " part " << i;
            EXPECT_EQ(d.TexX, p[2]) << c.X << " part " << i;
            EXPECT_EQ(d.Width, p[3]) << c.X << " part " << i;
            EXPECT_EQ(d.DrawY, p[4]) << c.X << " part " << i;
            EXPECT_EQ(d.TexY, p[5]) << c.X << " part " << i;
            EXPECT_EQ(d.Height, p[6]) << c.X << " part " << i;
            const float texWidth = static_cast<float>(d.Texture->TexWidth);
            EXPECT_FLOAT_EQ(d.Vertex[0].u, static_cast<float>(p[2]) / texWidth);
            EXPECT_FLOAT_EQ(d.Vertex[3].u, static_cast<float>(p[2] + p[3]) / texWidth);
            EXPECT_FLOAT_EQ(d.Vertex[0].x, static_cast<float>(p[1]));
        }
    }
    EXPECT_EQ(ComputeDrawInfo(&orig.Orig, 2600, 0, 10, 10, 0, nullptr, 0), 0);   // beside the image
}

TEST(DrawInfo, FloatRegionsKeepTheirFractions) {
    FakeOrig orig(64, 64, {64}, {64});
    const std::vector<TextureDrawInfo> info = Compute(orig, 10.5f, 4.25f, 20.5f, 8.0f, 1);
    ASSERT_EQ(info.size(), 1u);
    const TextureDrawInfo &d = info[0];
    EXPECT_EQ(d.TexX, 10);
    EXPECT_EQ(d.Width, 21);   // 20.5 is rounded up within the piece
    EXPECT_EQ(d.Height, 8);
    EXPECT_FLOAT_EQ(d.Vertex[0].u, 10.5f / 64);
    EXPECT_FLOAT_EQ(d.Vertex[3].u, 31.0f / 64);
    EXPECT_FLOAT_EQ(d.Vertex[3].v, 12.25f / 64);
    const std::vector<TextureDrawInfo> edge = Compute(orig, 40.5f, 0, 23.5f, 4, 1);
    EXPECT_EQ(edge[0].TexX + edge[0].Width, 64);   // up to the piece's edge, not past it
}

class GraphRecordGrowth : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RegisterGraphHandleTypes(), 0); }
    void TearDown() override { EndGraphHandleTypes(); }
};

TEST_F(GraphRecordGrowth, MorePiecesThanFourEnlargeTheRecord) {
    // The orig must outlive the graph's deletion, which drops one reference: keep a second one.
    FakeOrig orig(100, 100, {32, 32, 32, 4}, {64, 36});
    orig.Orig.RefCount = 2;
    const int handle = CreateHandle(HandleType_Graph, 0, -1);
    ASSERT_GE(handle, 0);
    GraphRecord *graph = GraphRecordOf(handle);
    graph->Orig = &orig.Orig;
    graph->Width = graph->Height = 100;
    graph->WidthF = graph->HeightF = 100.0f;
    ASSERT_EQ(BuildTextureDrawInfo(handle, 0), 0);
    graph = GraphRecordOf(handle);
    EXPECT_EQ(graph->DrawInfoNum, 8);
    EXPECT_EQ(graph->Head.RecordSize, GraphRecordSizeFor(8));
    const TextureDrawInfo *info = graph->DrawInfo;   // the record holds eight now
    for (int i = 0; i < 8; i++) EXPECT_EQ(info[i].Texture, &orig.Pieces[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(info[7].DrawX, 96);
    EXPECT_EQ(info[7].DrawY, 64);

    // A smaller rectangle shrinks it back to the room of four.
    graph->OrigX = graph->OrigY = 0;
    graph->Width = graph->Height = 10;
    ASSERT_EQ(BuildTextureDrawInfo(handle, 0), 0);
    graph = GraphRecordOf(handle);
    EXPECT_EQ(graph->DrawInfoNum, 1);
    EXPECT_EQ(graph->Head.RecordSize, static_cast<int>(sizeof(GraphRecord)));
    ASSERT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(orig.Orig.RefCount, 1);
}
