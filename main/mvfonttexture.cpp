// The texture side of the glyph cache through graphs: the cache is an empty graph filled by
// rectangle uploads from the CPU-side cache image, and a string's glyphs are one run of its
// rectangles, each with the text or edge colour. Without a device back end (the software path)
// fonts keep their glyphs in the CPU-side image only (text can be measured).
#include "mvfont.h"
#include "mvgraph.h"
#include "mvscreen.h"
#include "mvwindowhooks.h"
#include "mvgraphbackend.h"

namespace Morva {

namespace {

int DeviceReady() {
    return GraphicsState.Initialized && HandleTables[HandleType_Graph].Registered && BackendDeviceActive() ? 1 : 0;
}
int MaxTextureSize() { return GraphCaps.MaxTextureSize > 0 ? GraphCaps.MaxTextureSize : 2048; }
int ScreenBits() { return ScreenSettings.ColorBits > 0 ? ScreenSettings.ColorBits : 32; }
// Two-level caches also get a texture with a full alpha channel: their alpha is 0 or 255.
int CreateCacheGraph(int width, int height, int) { return GraphCreateEmpty(width, height, 1); }
int Derive(int x, int y, int width, int height, int source) {
    return DeriveGraph(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
                       source, IntegerPositions);
}
int Upload(int graph, const BaseImage *image, int x, int y, int width, int height) {
    return TransferImageRectToGraph(graph, x, y, image, x, y, width, height, nullptr, NoTransColor, OnMainThread);
}

// Glyph colours travel in the vertices: the draw state is left as it is.
int DrawRegions(int graph, const GraphRegion *regions, int count, uint32_t rgb, const GraphRegionUnder *under) {
    return GraphDrawRegions(graph, regions, count, WithTransparency, rgb, under);
}
int ClipEmpty() {
    const DrawStateRecord &s = CurrentDrawState;
    return s.ClipRight <= s.ClipLeft || s.ClipBottom <= s.ClipTop ? 1 : 0;
}
uint32_t Bright() { return CurrentDrawState.BrightColor & 0xFFFFFF; }

} // namespace

void InstallGraphFontTexture() {
    FontTexture.DeviceReady = DeviceReady;
    FontTexture.MaxTextureSize = MaxTextureSize;
    FontTexture.ScreenBits = ScreenBits;
    FontTexture.ScreenSize = GetScreenSize;
    FontTexture.CreateCacheGraph = CreateCacheGraph;
    FontTexture.DeriveGraph = Derive;
    FontTexture.GraphFromImage = GraphFromBaseImage;
    FontTexture.DeleteGraph = GraphDelete;
    FontTexture.SetGraphLostFlag = GraphSetLostFlag;
    FontTexture.GraphTextureSize = GraphQueryTextureSize;
    FontTexture.GraphSize = GraphQuerySize;
    FontTexture.Upload = Upload;
    FontTexture.DrawRegions = DrawRegions;
    FontTexture.ClipEmpty = ClipEmpty;
    FontTexture.BrightColor = Bright;
}

} // namespace Morva
